// The engine notification dispatcher: events from engine threads before and after accepting,
// the low 16 bits deciding, the actions of one event in their order on the UI thread, 602
// closing through the close procedure, unknown codes answered by the common handler.
#include "FrameTestSupport.h"
#include "AppTestSupport.h"
#include "ShellIds.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "VyxNotify.h"
#include <thread>

using namespace frametest;

namespace {

const DWORD kDispatchBudgetMs = 10000;

long Raise(int nCode, const wchar_t* pText1 = L"")
{
    long result = 0;
    std::thread engine([&] {
        wchar_t t1[512] = L"", t2[512] = L"", t3[512] = L"";
        wcscpy_s(t1, pText1);
        result = EngineNotificationCallback(NULL, nCode, t1, t2, t3);
    });
    engine.join();
    return result;
}

class DispatcherTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        for (int id : {VIEW_WELCOME, VIEW_COPY, VIEW_BACKUP, VIEW_RESTORE, VIEW_LOGS, VIEW_DELETE, VIEW_STATUS})
            m_views.push_back(AddTestView(id, IDS_TAB_WELCOME));
        Log().Take();
    }
    // Pumps until the queued actions ran (the log has n entries).
    std::vector<std::string> Actions(size_t n)
    {
        vyxtest::PumpUntil([&] { return Log().Get().size() >= n; }, kDispatchBudgetMs);
        vyxtest::PumpPending();
        return Log().Take();
    }
    std::vector<CTestView*> m_views;
};

TEST_F(DispatcherTest, BeforeStartUpEndsEventsAreAnsweredAndNothingRuns)
{
    EXPECT_EQ(0x7FFFFFFF, Raise(100));
    EXPECT_EQ(0x7FFFFFFF, Raise(999));
    vyxtest::PumpPending();
    EXPECT_TRUE(Log().Take().empty());
}

TEST_F(DispatcherTest, EachCodeRunsItsActionsInOrderOnTheUIThread)
{
    AppState(App()).Accepting() = TRUE;
    struct Case
    {
        int code;
        const wchar_t* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {100, L"", {"Refresh 3566", "Refresh 3601"}},
        {0x00010064, L"", {"Refresh 3566", "Refresh 3601"}},  // the low 16 bits decide
        {101, L"", {"Media 3594", "Refresh 3559"}},
        // no Device view registered; the online icon comes first (the services tests look at it)
        {102, L"", {"Media 3594", "Refresh 3558", "Refresh 3559", "Refresh 3601"}},
        {103, L"", {"Refresh 3598"}},
        {104, L"", {"Refresh 3598"}},
        {105, L"", {"Refresh 3601"}},
        {106, L"", {"Refresh 3601"}},  // no Schedule view registered
        {54, L"copying C:\\data", {"Job 3598 54 copying C:\\data"}},
        {200, L"started", {"Job 3598 200 started"}},
        {0x000200CB, L"ended", {"Job 3598 131275 ended"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0x7FFFFFFF, Raise(c.code, c.text)) << c.code;
        EXPECT_EQ(c.expected, Actions(c.expected.size())) << c.code;
    }
    // The view actions ran on this (the UI) thread, not the engine's.
    EXPECT_EQ(GetCurrentThreadId(), m_views[4]->m_dwRefreshThread);
}

// A view not made yet has nothing to refresh: the events of a view whose window the frame has not
// made leave it unmade (it reads everything when it is first shown).
TEST_F(DispatcherTest, AViewNotMadeYetIsLeftForItsFirstShow)
{
    AppState(App()).Accepting() = TRUE;
    CTestView* pSchedule = new CTestView(VIEW_SCHEDULE, IDS_TAB_WELCOME);
    ASSERT_TRUE(m_pFrame->AddView(pSchedule, FALSE));
    Log().Take();
    EXPECT_EQ(0x7FFFFFFF, Raise(106));
    EXPECT_EQ((std::vector<std::string>{"Refresh 3601"}), Actions(1));
    EXPECT_EQ(nullptr, pSchedule->GetSafeHwnd());
}

TEST_F(DispatcherTest, UnknownCodesGetTheCommonHandlersAnswer)
{
    AppState(App()).Accepting() = TRUE;
    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Raise(999));
    EXPECT_EQ(VYX_NOTIFY_NOT_HANDLED, Raise(453));
    // 350 opens the common wait window; 352 closes it.
    Raise(350, L"Reading disks");
    EXPECT_NE(nullptr, GetCommonWaitWindow());
    Raise(352);
    EXPECT_EQ(nullptr, GetCommonWaitWindow());
    vyxtest::PumpPending();
    EXPECT_TRUE(Log().Take().empty());
}

TEST_F(DispatcherTest, ManyEngineThreadsKeepTheOrderOfEachEvent)
{
    AppState(App()).Accepting() = TRUE;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++)
        threads.emplace_back([] {
            wchar_t t1[512] = L"", t2[512] = L"", t3[512] = L"";
            EngineNotificationCallback(NULL, 101, t1, t2, t3);
        });
    for (auto& t : threads)
        t.join();
    const auto entries = Actions(16);
    ASSERT_EQ(16u, entries.size());
    for (size_t i = 0; i < entries.size(); i += 2) {
        EXPECT_EQ("Media 3594", entries[i]);
        EXPECT_EQ("Refresh 3559", entries[i + 1]);
    }
    EXPECT_EQ(0, AppState(App()).ActiveCallbacks());
}

TEST_F(DispatcherTest, Code602ClosesThroughTheCloseProcedureAndNothingRunsAfter)
{
    AppState(App()).Accepting() = TRUE;
    HWND hFrame = m_pFrame->GetSafeHwnd();
    Raise(100);  // queued, not yet run: it runs before the views hear of the close
    EXPECT_EQ(0x7FFFFFFF, Raise(602));
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return !IsWindow(hFrame); }, kDispatchBudgetMs));
    AppState(App()).MainFrame() = NULL;
    App().m_pMainWnd = NULL;
    const auto entries = Log().Take();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ("Refresh 3566", entries[0]);
    EXPECT_EQ("Refresh 3601", entries[1]);
    EXPECT_EQ("Closing 3601", entries[2]);
    EXPECT_EQ(0x7FFFFFFF, Raise(100));
    vyxtest::PumpPending();
    EXPECT_TRUE(Log().Take().empty());
}

} // namespace
