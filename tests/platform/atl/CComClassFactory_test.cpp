// The ordinary and the singleton class factories, as the object map makes them.
#include <gtest/gtest.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

// Makes the factory from the class's own pair of creators: the factory creator is given the object
// creator as an untyped function pointer. A failure is recorded as non-fatal and an empty pointer
// comes back, as ASSERT cannot be used in a function that returns a value.
template <class T>
ATL::CComPtr<IClassFactory> FactoryOf()
{
    ATL::CComPtr<IClassFactory> cf;
    EXPECT_EQ(S_OK, T::_ClassFactoryCreatorClass::CreateInstance(reinterpret_cast<void*>(T::_CreatorClass::CreateInstance),
                                                                 IID_IClassFactory, reinterpret_cast<void**>(&cf)));
    return cf;
}

// Returns -1 when the object has no IWidget.
LONG InstanceOf(IUnknown* unk)
{
    ATL::CComQIPtr<IWidget> w(unk);
    LONG id = -1;
    if (w)
        w->get_InstanceId(&id);
    return id;
}

class ClassFactoryTest : public ::testing::Test
{
protected:
    atltest::ComScope com;
};

TEST_F(ClassFactoryTest, TheOrdinaryFactoryMakesANewObjectEachTime)
{
    // The lock count belongs to the whole process, so the tests compare against a starting value
    // and not against 0.
    const LONG locks = _AtlModule.GetLockCount();
    ATL::CComPtr<IClassFactory> cf = FactoryOf<CWidget>();
    ASSERT_TRUE(cf);
    EXPECT_EQ(locks, _AtlModule.GetLockCount()) << "a factory does not keep the server alive";

    ATL::CComPtr<IWidget> one, two;
    ASSERT_EQ(S_OK, cf->CreateInstance(NULL, IID_IWidget, reinterpret_cast<void**>(&one)));
    ASSERT_EQ(S_OK, cf->CreateInstance(NULL, IID_IWidget, reinterpret_cast<void**>(&two)));
    EXPECT_NE(InstanceOf(one), InstanceOf(two));
    EXPECT_FALSE(one.IsEqualObject(two));
    // One lock for each live object and none for the factory.
    EXPECT_EQ(locks + 2, _AtlModule.GetLockCount());

    ATL::CComPtr<IUnknown> none;
    // The interface is asked of the widget, not of the factory, and a widget has no IClassFactory.
    // The unchanged lock count shows that the object made for the request was destroyed.
    EXPECT_EQ(E_NOINTERFACE, cf->CreateInstance(NULL, IID_IClassFactory, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none.p);
    EXPECT_EQ(locks + 2, _AtlModule.GetLockCount()) << "an object that could not be handed out is gone";
}

TEST_F(ClassFactoryTest, AggregationIsRefused)
{
    const struct { ATL::CComPtr<IClassFactory> cf; const char* name; } factories[] = {
        { FactoryOf<CWidget>(), "ordinary" },
        { FactoryOf<CSharedWidget>(), "singleton" },
    };
    ATL::CComPtr<IWidget> outer;
    // A real outer object, so the refusal is due to aggregation itself and not to a bad argument.
    ASSERT_EQ(S_OK, CWidget::CreateInstance(&outer));
    for (const auto& f : factories) {
        // A non-null marker, never dereferenced, that shows whether the factory clears the out
        // pointer on failure.
        IUnknown* inner = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CLASS_E_NOAGGREGATION, f.cf->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)))
            << f.name;
        EXPECT_EQ(nullptr, inner) << f.name;
    }
}

// Locks nest: two calls with TRUE need two with FALSE before the count is back at its start.
TEST_F(ClassFactoryTest, LockServerCountsOnTheModule)
{
    ATL::CComPtr<IClassFactory> cf = FactoryOf<CWidget>();
    const LONG locks = _AtlModule.GetLockCount();
    EXPECT_EQ(S_OK, cf->LockServer(TRUE));
    EXPECT_EQ(S_OK, cf->LockServer(TRUE));
    EXPECT_EQ(locks + 2, _AtlModule.GetLockCount());
    EXPECT_EQ(S_OK, cf->LockServer(FALSE));
    EXPECT_EQ(S_OK, cf->LockServer(FALSE));
    EXPECT_EQ(locks, _AtlModule.GetLockCount());
}

// Two holds are told apart: the factory's reference keeps the object alive, while clients'
// references keep the module locked. With two clients the lock count is up by 1, not 2; after both
// release it is back, yet the object is still counted as live.
TEST_F(ClassFactoryTest, TheSingletonFactoryHandsOutOneObjectWhileItLives)
{
    const LONG locks = _AtlModule.GetLockCount();
    const LONG live = WidgetCounters::live;
    ATL::CComPtr<IClassFactory> cf = FactoryOf<CSharedWidget>();
    ASSERT_TRUE(cf);

    ATL::CComPtr<IWidget> one, two;
    ASSERT_EQ(S_OK, cf->CreateInstance(NULL, IID_IWidget, reinterpret_cast<void**>(&one)));
    ASSERT_EQ(S_OK, cf->CreateInstance(NULL, IID_IWidget, reinterpret_cast<void**>(&two)));
    EXPECT_TRUE(one.IsEqualObject(two));
    const LONG id = InstanceOf(one);
    EXPECT_EQ(id, InstanceOf(two));
    EXPECT_EQ(live + 1, WidgetCounters::live);
    EXPECT_EQ(locks + 1, _AtlModule.GetLockCount()) << "clients holding the object lock the module once";

    one.Release();
    two.Release();
    EXPECT_EQ(locks, _AtlModule.GetLockCount()) << "the factory's own hold does not keep the server alive";
    EXPECT_EQ(live + 1, WidgetCounters::live) << "the object stays for the next activation";

    ATL::CComPtr<IWidget> three;
    ASSERT_EQ(S_OK, cf->CreateInstance(NULL, IID_IWidget, reinterpret_cast<void**>(&three)));
    // The same id proves that the object was kept over the time without clients and not made anew.
    EXPECT_EQ(id, InstanceOf(three)) << "still the one object";
    three.Release();

    // No client holds the object any more, so the factory's reference is the last one and its
    // release destroys the object.
    cf.Release();
    EXPECT_EQ(live, WidgetCounters::live) << "the object ends with its factory";
}

} // namespace
