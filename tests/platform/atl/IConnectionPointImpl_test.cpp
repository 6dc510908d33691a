// The connection point container, its connection point, and the connection enumerators.
#include <gtest/gtest.h>
#include <algorithm>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

// Gives each test a new widget with the connection point for its events. Tests make sinks with
// Sink, connect them with Advise and raise an event with Fire, which calls the widget and brings
// back the text after the sinks have changed it.
class ConnectionPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, CWidget::CreateInstance(&widget));
        // Assigning to the smart pointer queries the widget for the container interface; the check
        // after it catches a widget without one.
        cpc = widget;
        ASSERT_TRUE(cpc);
        ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_DWidgetEvents, &cp));
        ASSERT_TRUE(cp);
    }

    // Make hands over a pointer that already carries a reference. Attach takes that reference
    // over; a plain assignment would add a second one, and the sink would never be freed.
    ATL::CComPtr<CTestSink> Sink(const wchar_t* tag, LONG answer = 0)
    {
        CTestSink* raw = NULL;
        EXPECT_EQ(S_OK, CTestSink::Make(tag, answer, &raw));
        ATL::CComPtr<CTestSink> sink;
        sink.Attach(raw);
        return sink;
    }
    // cookie starts at 0, which is never a valid cookie, so a failed call cannot be taken for a
    // connection.
    DWORD Advise(CTestSink* sink)
    {
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, cp->Advise(static_cast<IDispatch*>(sink), &cookie));
        return cookie;
    }
    // Fires code with text; returns the text as the sinks left it.
    std::wstring Fire(LONG code, const wchar_t* text, LONG* delivered)
    {
        ATL::CComBSTR b(text);
        EXPECT_EQ(S_OK, widget->Fire(code, &b, delivered));
        // An empty text may be a null BSTR, which std::wstring cannot take as a pointer, so it is
        // replaced by L"" with length 0.
        return std::wstring(b.m_str ? b.m_str : L"", b.Length());
    }

    // Members are destroyed in reverse order, so standing first makes this one outlast the
    // interface pointers below it.
    atltest::ComScope com;
    ATL::CComPtr<IWidget> widget;
    ATL::CComQIPtr<IConnectionPointContainer> cpc;
    ATL::CComPtr<IConnectionPoint> cp;
};

TEST_F(ConnectionPointTest, TheContainerFindsTheConnectionPointOfTheEventInterface)
{
    ATL::CComPtr<IConnectionPoint> again;
    EXPECT_EQ(S_OK, cp->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(cp.p, again.p);
    ATL::CComPtr<IUnknown> unk;
    EXPECT_EQ(S_OK, cp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)));
    EXPECT_EQ(static_cast<IUnknown*>(cp.p), unk.p) << "the connection point is an object of its own";
    ATL::CComPtr<IWidget> notHere;
    // Only the container offers IWidget. If the connection point answered too, it would seem to be
    // the same COM object as the widget.
    EXPECT_EQ(E_NOINTERFACE, cp->QueryInterface(IID_IWidget, reinterpret_cast<void**>(&notHere)));

    IID iid = IID_NULL;
    EXPECT_EQ(S_OK, cp->GetConnectionInterface(&iid));
    EXPECT_TRUE(InlineIsEqualGUID(iid, DIID_DWidgetEvents));
    ATL::CComPtr<IConnectionPointContainer> owner;
    EXPECT_EQ(S_OK, cp->GetConnectionPointContainer(&owner));
    // The two pointers are of different interfaces and may differ in value; IsEqualObject compares
    // the objects' IUnknown instead.
    EXPECT_TRUE(widget.IsEqualObject(owner));

    ATL::CComPtr<IConnectionPoint> other;
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cpc->FindConnectionPoint(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other.p);
    EXPECT_EQ(E_POINTER, cpc->FindConnectionPoint(DIID_DWidgetEvents, NULL));
}

TEST_F(ConnectionPointTest, EnumConnectionPointsListsTheMap)
{
    ATL::CComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, cpc->EnumConnectionPoints(&points));
    // Room for two where the map holds one: Next then returns S_FALSE with a count of 1, which
    // also proves that there is no second entry.
    IConnectionPoint* got[2] = { NULL, NULL };
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, points->Next(2, got, &fetched));
    ASSERT_EQ(1u, fetched);
    IID iid = IID_NULL;
    got[0]->GetConnectionInterface(&iid);
    EXPECT_TRUE(InlineIsEqualGUID(iid, DIID_DWidgetEvents));
    EXPECT_EQ(cp.p, got[0]);
    // Next gives out pointers with a reference added, and a plain array does not release them.
    got[0]->Release();
}

TEST_F(ConnectionPointTest, AdviseRefusesBadSinks)
{
    // A value other than 0, so the check below can tell that the failed call cleared the cookie.
    DWORD cookie = 77;
    EXPECT_EQ(E_POINTER, cp->Advise(NULL, &cookie));
    EXPECT_EQ(0u, cookie);
    ATL::CComPtr<CTestSink> sink = Sink(L"A");
    EXPECT_EQ(E_POINTER, cp->Advise(static_cast<IDispatch*>(sink.p), NULL));
    // An object that does not implement the event interface.
    cookie = 77;
    // The widget is a sound COM object but not a sink for its own events, so the refusal comes
    // from the query for the event interface and not from a bad pointer.
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, cp->Advise(widget, &cookie));
    EXPECT_EQ(0u, cookie);
}

TEST_F(ConnectionPointTest, EventsReachTheSinksInSlotOrder)
{
    ATL::CComPtr<CTestSink> a = Sink(L"A"), b = Sink(L"B");
    const DWORD ca = Advise(a), cb = Advise(b);
    EXPECT_EQ(1u, ca);
    EXPECT_EQ(2u, cb);

    LONG delivered = 0;
    // Each sink adds "|" and its tag to the one shared text: x becomes x|A, then x|A|B. The result
    // therefore shows the order of the calls as well as who was called.
    EXPECT_EQ(L"x|A|B", Fire(7, L"x", &delivered)) << "each sink sees the text the one before it left";
    EXPECT_EQ(2, delivered);
    ASSERT_EQ(1u, a->Calls().size());
    EXPECT_EQ(7, a->Calls()[0].first);
    EXPECT_EQ(L"x", a->Calls()[0].second);
    ASSERT_EQ(1u, b->Calls().size());
    EXPECT_EQ(L"x|A", b->Calls()[0].second);

    // Frees the first slot only. B keeps cookie 2 and is disconnected with it further down, so the
    // remaining entries must not move up.
    EXPECT_EQ(S_OK, cp->Unadvise(ca));
    EXPECT_EQ(L"y|B", Fire(8, L"y", &delivered));
    EXPECT_EQ(1, delivered);
    EXPECT_EQ(1u, a->Calls().size()) << "an unadvised sink gets nothing";
    EXPECT_EQ(S_OK, cp->Unadvise(cb));
    EXPECT_EQ(L"z", Fire(9, L"z", &delivered));
    EXPECT_EQ(0, delivered);
}

TEST_F(ConnectionPointTest, CookiesAreSlotsAndFreedSlotsAreReused)
{
    std::vector<ATL::CComPtr<CTestSink>> sinks;
    std::vector<DWORD> cookies;
    for (int i = 0; i < 9; ++i) {   // the slot array grows twice
        wchar_t tag[8];
        wsprintfW(tag, L"%d", i);
        sinks.push_back(Sink(tag));
        cookies.push_back(Advise(sinks.back()));
        // The cookie is the slot's index plus one, which leaves 0 free to mean no connection.
        EXPECT_EQ(static_cast<DWORD>(i + 1), cookies.back());
    }
    // Cookies 2 and 5 belong to the sinks tagged 1 and 4, as tags count from 0.
    EXPECT_EQ(S_OK, cp->Unadvise(2));
    EXPECT_EQ(S_OK, cp->Unadvise(5));
    ATL::CComPtr<CTestSink> late = Sink(L"L");
    EXPECT_EQ(2u, Advise(late)) << "the lowest free slot is taken";
    LONG delivered = 0;
    // The late sink is called second, in the slot it took over, and not last. Slot 5 is still
    // empty and is skipped: 9 sinks less 2 plus 1 make 8 deliveries.
    EXPECT_EQ(L"-|0|L|2|3|5|6|7|8", Fire(1, L"-", &delivered));
    EXPECT_EQ(8, delivered);
}

TEST_F(ConnectionPointTest, UnadviseOfAnUnknownCookieFails)
{
    ATL::CComPtr<CTestSink> a = Sink(L"A");
    const DWORD cookie = Advise(a);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(0));
    // Covers the ranges in turn: 0 lies below the first slot, cookie + 1 is the slot after the
    // only one used, and 1000 is far beyond the array.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cookie + 1));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(1000));
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cookie)) << "twice";
}

TEST_F(ConnectionPointTest, TheConnectionPointHoldsItsSinksUntilUnadviseOrTheObjectsEnd)
{
    // The checks are relative to this count, so sinks that are still alive from elsewhere do not
    // disturb them.
    const LONG before = CTestSink::live;
    {
        ATL::CComPtr<CTestSink> a = Sink(L"A"), b = Sink(L"B");
        const DWORD ca = Advise(a);
        Advise(b);
        // Gives up the test's own references, so from here on the connection point alone keeps
        // both sinks alive.
        a.Release();
        b.Release();
        EXPECT_EQ(before + 2, CTestSink::live) << "advised sinks are held";
        EXPECT_EQ(S_OK, cp->Unadvise(ca));
        EXPECT_EQ(before + 1, CTestSink::live) << "Unadvise lets the sink go";
    }
    // All three pointers lead to the same widget, and it ends only when the last of them is
    // released. B was never unadvised, so its release has to come from that end.
    cp.Release();
    cpc.Release();
    widget.Release();
    EXPECT_EQ(before, CTestSink::live) << "the object's end releases the sinks still connected";
}

TEST_F(ConnectionPointTest, EnumConnectionsGivesTheSinksWithTheirCookies)
{
    ATL::CComPtr<CTestSink> a = Sink(L"A"), b = Sink(L"B"), c = Sink(L"C");
    Advise(a);
    const DWORD cb = Advise(b);
    Advise(c);
    // Empties the middle slot, so the enumerator has to pass over a gap and still report the
    // cookies 1 and 3 rather than positions.
    EXPECT_EQ(S_OK, cp->Unadvise(cb));

    ATL::CComPtr<IEnumConnections> en;
    ASSERT_EQ(S_OK, cp->EnumConnections(&en));
    CONNECTDATA cd[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, en->Next(3, cd, &fetched)) << "fewer than asked for";
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(1u, cd[0].dwCookie);
    EXPECT_EQ(3u, cd[1].dwCookie);
    EXPECT_TRUE(a.IsEqualObject(cd[0].pUnk));
    EXPECT_TRUE(c.IsEqualObject(cd[1].pUnk));
    // Each pUnk comes with a reference of its own, which the caller has to release.
    cd[0].pUnk->Release();
    cd[1].pUnk->Release();

    EXPECT_EQ(S_FALSE, en->Next(1, cd, &fetched));
    EXPECT_EQ(0u, fetched);
    EXPECT_EQ(S_OK, en->Reset());
    // After Reset, one step forward leaves the enumerator in front of the second connection,
    // cookie 3, and the clone must take over that position.
    EXPECT_EQ(S_OK, en->Skip(1));
    ATL::CComPtr<IEnumConnections> clone;
    ASSERT_EQ(S_OK, en->Clone(&clone));
    en.Release();   // the clone keeps the data alive
    // The count may be left out when one element is asked for, since S_OK alone then says that it
    // was delivered.
    EXPECT_EQ(S_OK, clone->Next(1, cd, NULL));
    EXPECT_EQ(3u, cd[0].dwCookie) << "the clone starts where the original stood";
    cd[0].pUnk->Release();
    // The clone has just given out its last element, so none of the five can be skipped, and
    // S_FALSE reports the shortfall.
    EXPECT_EQ(S_FALSE, clone->Skip(5));
    EXPECT_EQ(E_POINTER, clone->Next(2, cd, NULL)) << "more than one element needs a count";
}

} // namespace
