// CComPtr, CComQIPtr and CComGITPtr: references held and handed over, interfaces asked for,
// and an interface fetched from the Global Interface Table in another apartment.
#include <gtest/gtest.h>
#include <atlbase.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

// Reads the count from what Release returns: with 2 references held, AddRef makes 3 and Release
// reports 2. The caller must hold a reference, otherwise this Release would destroy the object.
ULONG RefsOf(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

// Fetches the interface from the Global Interface Table in a single-threaded apartment of a new
// thread and calls Add(40, 2) through it.
struct GitCall
{
    // cookie is the input; the thread fills in the other fields, which the starter reads after
    // waiting for it.
    DWORD cookie;
    HRESULT hr;
    LONG sum;
    bool proxy;
};

DWORD WINAPI CallFromAnotherApartment(void* pv)
{
    GitCall* a = static_cast<GitCall*>(pv);
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    {
        // The inner block makes the smart pointers release their interfaces before CoUninitialize
        // closes the apartment.
        ATL::CComGITPtr<IDispatch> there(a->cookie);
        ATL::CComPtr<IDispatch> d;
        a->hr = there.CopyTo(&d);
        if (SUCCEEDED(a->hr)) {
            ATL::CComPtr<IMarshal> marshal;
            // A standard proxy answers to IMarshal, which serves here to tell it from the widget
            // itself.
            a->proxy = SUCCEEDED(d->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)));
            VARIANT v[2];
            // Arguments are passed last one first, so 2 is the first parameter and 40 the second;
            // the sum is 42 in either order.
            v[0].vt = VT_I4;
            v[0].lVal = 40;
            v[1].vt = VT_I4;
            v[1].lVal = 2;
            DISPPARAMS dp = { v, NULL, 2, 0 };
            ATL::CComVariant result;
            a->hr = d->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, NULL, NULL);
            a->sum = result.lVal;
        }
        // Otherwise the destructor would revoke the entry that the test still owns and later
        // revokes itself.
        there.Detach();   // the registration stays with its owner
    }
    CoUninitialize();
    return 0;
}

class CComPtrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ATL::CComObject<CWidget>* p = NULL;
        ASSERT_EQ(S_OK, ATL::CComObject<CWidget>::CreateInstance(&p));
        raw = p;
        // CreateInstance leaves the count at 0, so this makes it 1, the base of all counts below.
        raw->AddRef();   // the test's own reference
    }
    // Gives back the test's reference; 0 proves it was the last one. The fixture's members still
    // exist here, so COM is still initialized.
    void TearDown() override { EXPECT_EQ(0u, raw->Release()) << "every smart pointer gave its reference back"; }

    atltest::ComScope com;
    IWidget* raw = NULL;
};

// The test's own reference counts as 1 throughout, so a alone gives 2, and a with b gives 3.
TEST_F(CComPtrTest, HoldsOneReferencePerPointer)
{
    {
        ATL::CComPtr<IWidget> a(raw);
        EXPECT_EQ(2u, RefsOf(raw));
        ATL::CComPtr<IWidget> b = a;
        EXPECT_EQ(3u, RefsOf(raw));
        ATL::CComPtr<IWidget> c(std::move(b));
        EXPECT_EQ(nullptr, b.p);
        EXPECT_EQ(3u, RefsOf(raw)) << "a move hands the reference over";
        // c already holds the same object: one reference is added and one dropped, so the count
        // stays at 3.
        c = a;
        EXPECT_EQ(3u, RefsOf(raw));
        c = c;   // self-assignment
        EXPECT_EQ(3u, RefsOf(raw));
        c.Release();
        EXPECT_EQ(2u, RefsOf(raw));
        EXPECT_TRUE(!c);
        IWidget* out = NULL;
        EXPECT_EQ(S_OK, a.CopyTo(&out));
        EXPECT_EQ(3u, RefsOf(raw));
        out->Release();
        // Detach empties a without a Release. The count stays at 2, with taken now standing for
        // that reference until c adopts it.
        IWidget* taken = a.Detach();
        EXPECT_EQ(raw, taken);
        EXPECT_EQ(2u, RefsOf(raw));
        c.Attach(taken);
        EXPECT_EQ(2u, RefsOf(raw)) << "Attach takes the caller's reference";
    }
    EXPECT_EQ(1u, RefsOf(raw));
}

TEST_F(CComPtrTest, QueryInterfaceThroughThePointers)
{
    ATL::CComPtr<IWidget> w(raw);
    ATL::CComPtr<IConnectionPointContainer> cpc;
    EXPECT_EQ(S_OK, w.QueryInterface(&cpc));
    EXPECT_TRUE(cpc);
    ATL::CComPtr<IDispatch> disp;
    disp = w;   // a different interface: asked for
    EXPECT_TRUE(disp);
    // Goes from IDispatch to the container and must arrive at the same pointer as the direct query
    // from IWidget.
    ATL::CComQIPtr<IConnectionPointContainer> viaQI(disp);
    EXPECT_EQ(cpc.p, viaQI.p);
    ATL::CComQIPtr<IClassFactory> none(w);
    EXPECT_TRUE(!none) << "an interface the object lacks leaves the pointer empty";
    // Passing an IUnknown forces a query by the given IID, which has to lead back to the original
    // interface pointer.
    ATL::CComQIPtr<IWidget, &IID_IWidget> byIid(static_cast<IUnknown*>(disp.p));
    EXPECT_EQ(raw, byIid.p);
    EXPECT_TRUE(w.IsEqualObject(disp));
}

TEST_F(CComPtrTest, AGlobalInterfaceTableEntryIsFetchedInAnotherApartment)
{
    ATL::CComQIPtr<IDispatch> disp(raw);
    ASSERT_TRUE(disp);
    ATL::CComGITPtr<IDispatch> git(disp.p);
    ASSERT_NE(0u, git.GetCookie());
    // Starts with a failure code, so a thread that never got to the call cannot look like a
    // success.
    GitCall args = { git.GetCookie(), E_FAIL, 0, false };
    HANDLE thread = CreateThread(NULL, 0, CallFromAnotherApartment, &args, 0, NULL);
    ASSERT_NE(nullptr, thread);
    // Blocking is possible because the widget lives in the multithreaded apartment: the proxy's
    // call is served by an RPC thread, not by this one.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(S_OK, args.hr) << std::hex << args.hr;
    EXPECT_EQ(42, args.sum);
    EXPECT_TRUE(args.proxy) << "the other apartment got a proxy, not the object itself";

    // Revoked only after the thread is done with the entry. The cookie drops to 0, and a fetch
    // without a cookie is refused.
    EXPECT_EQ(S_OK, git.Revoke());
    EXPECT_EQ(0u, git.GetCookie());
    ATL::CComPtr<IDispatch> after;
    EXPECT_EQ(E_INVALIDARG, git.CopyTo(&after));
}

} // namespace
