// COM objects made with CComObject: the COM map, identity, construction and the module's lock.
#include <gtest/gtest.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

class CComObjectTest : public ::testing::Test
{
protected:
    atltest::ComScope com;
};

// Follows one object through its counts with a raw pointer, as a smart pointer would hide the
// initial zero.
TEST_F(CComObjectTest, CreateInstanceConstructsAndTheLastReleaseDestroys)
{
    const LONG liveBefore = WidgetCounters::live;
    const LONG locksBefore = _AtlModule.GetLockCount();
    ATL::CComObject<CWidget>* p = NULL;
    ASSERT_EQ(S_OK, ATL::CComObject<CWidget>::CreateInstance(&p));
    ASSERT_NE(nullptr, p);
    // Until the caller's first AddRef nobody owns the object, and nothing would destroy it.
    EXPECT_EQ(0, p->m_dwRef) << "CreateInstance leaves the first reference to the caller";
    EXPECT_EQ(liveBefore + 1, WidgetCounters::live) << "FinalConstruct ran";
    EXPECT_EQ(locksBefore + 1, _AtlModule.GetLockCount()) << "a live object locks the module";

    EXPECT_EQ(1u, p->AddRef());
    EXPECT_EQ(2u, p->AddRef());
    EXPECT_EQ(1u, p->Release());
    // The count goes 1, 2, 1, 0, and at 0 the object deletes itself. p dangles from here on, so
    // only the global counters are read.
    EXPECT_EQ(0u, p->Release());
    EXPECT_EQ(liveBefore, WidgetCounters::live) << "FinalRelease ran";
    EXPECT_EQ(locksBefore, _AtlModule.GetLockCount());
}

// Each row names an interface and the result that the widget's map must give for it.
TEST_F(CComObjectTest, QueryInterfaceFollowsTheComMap)
{
    ATL::CComPtr<IWidget> widget;
    ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));

    const struct { const IID* iid; HRESULT hr; const char* name; } cases[] = {
        { &IID_IUnknown, S_OK, "IUnknown" },
        { &IID_IDispatch, S_OK, "IDispatch" },
        { &IID_IWidget, S_OK, "IWidget" },
        { &IID_IConnectionPointContainer, S_OK, "IConnectionPointContainer" },
        { &IID_IClassFactory, E_NOINTERFACE, "IClassFactory" },
        { &DIID_DWidgetEvents, E_NOINTERFACE, "DWidgetEvents (outgoing, not implemented)" },
        { &IID_IConnectionPoint, E_NOINTERFACE, "IConnectionPoint (of the connection point only)" },
    };
    for (const auto& c : cases) {
        // Preset to a non-null marker so that a refused query has to clear it visibly.
        void* pv = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.hr, widget->QueryInterface(*c.iid, &pv)) << c.name;
        if (c.hr == S_OK) {
            ASSERT_NE(nullptr, pv) << c.name;
            // A successful query adds a reference, which must be given back or the widget would
            // outlive the test. The cast from void* works for any interface, since all of them
            // begin with the IUnknown methods.
            static_cast<IUnknown*>(pv)->Release();
        } else {
            EXPECT_EQ(nullptr, pv) << c.name << ": the out pointer is cleared";
        }
    }
    EXPECT_EQ(E_POINTER, widget->QueryInterface(IID_IUnknown, NULL));
}

// COM defines identity by the IUnknown pointer: whichever interface is asked, the answer must be
// the same address. Other interface pointers of one object may differ.
TEST_F(CComObjectTest, EveryInterfaceLeadsToTheSameIdentity)
{
    ATL::CComPtr<IWidget> widget;
    ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));
    ATL::CComQIPtr<IDispatch> disp(widget);
    ATL::CComQIPtr<IConnectionPointContainer> cpc(widget);
    ASSERT_TRUE(disp && cpc);

    ATL::CComPtr<IUnknown> a, b, c;
    widget->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&c));
    EXPECT_EQ(a.p, b.p);
    EXPECT_EQ(a.p, c.p);
    // The two pointers have different types and possibly different addresses, so the comparison
    // has to go through IUnknown.
    EXPECT_TRUE(widget.IsEqualObject(cpc));
    // The dual interface is reached as IDispatch without an adjustment.
    EXPECT_EQ(static_cast<void*>(static_cast<IDispatch*>(widget.p)), static_cast<void*>(disp.p));
}

TEST_F(CComObjectTest, MethodsRunOnTheObject)
{
    ATL::CComPtr<IWidget> widget;
    ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));
    LONG sum = 0;
    EXPECT_EQ(S_OK, widget->Add(40, 2, &sum));
    EXPECT_EQ(42, sum);
    // The check mark has no place in code page 1252, so a detour through that code page would lose
    // it.
    ATL::CComBSTR name(L"gr\u00fc\u00dfe \u2713");
    EXPECT_EQ(S_OK, widget->put_Name(name));
    ATL::CComBSTR back;
    EXPECT_EQ(S_OK, widget->get_Name(&back));
    EXPECT_TRUE(back == name) << "got " << (back.m_str ? back.m_str : L"(null)");
}

} // namespace
