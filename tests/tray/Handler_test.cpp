// The tray's engine notification handler, called as the client library calls it (from another
// thread), with the tray dialog on the test's thread: what each code does and answers.
#include "TrayTest.h"
#include "CTrayDlg.h"
#include "TrayIds.h"
#include "TrayNotify.h"
#include <atomic>
#include <memory>
#include <thread>

namespace {

// The handler's answer for a notification it leaves alone. It differs from the real answers
// checked below (0, 1, 2 and IDCANCEL), so a refusal can't pass for an answer.
const long kNotHandled = 0x7FFFFFFF;

class HandlerTest : public TrayTest
{
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so this one has
        // to stop by itself.
        if (HasFatalFailure())
            return;
        m_dlg.reset(new CTrayDlg(NULL));
        App().m_pTrayDlg = m_dlg.get();
    }
    void TearDown() override
    {
        // The application's pointer is cleared before the dialog is deleted, so nothing reached
        // through App() sees a freed object.
        App().m_pTrayDlg = NULL;
        m_dlg.reset();
        TrayTest::TearDown();
    }
    // Calls the handler on a thread of its own (as the engine does) while this thread pumps.
    long Notify(int code, const wchar_t* t1 = NULL, const wchar_t* t2 = NULL, const wchar_t* t3 = NULL)
    {
        // The texts are copied into writable, zero-filled buffers of 512 characters, since the
        // handler gets them as plain pointers. NULL stays NULL and is not turned into an empty
        // text; the tests of 460 pass both.
        std::wstring a = t1 ? t1 : L"", b = t2 ? t2 : L"", c = t3 ? t3 : L"";
        std::vector<wchar_t> b1(a.begin(), a.end()), b2(b.begin(), b.end()), b3(c.begin(), c.end());
        b1.resize(512, 0), b2.resize(512, 0), b3.resize(512, 0);
        std::atomic<bool> done(false);
        long result = 0;
        // The handler may need the window's thread before it can answer, as the timed question of
        // 458 does. Joining at once would block the thread it waits for, so this thread pumps
        // until done is set.
        std::thread worker([&] {
            result = TrayNotificationHandler(Engine(), code, t1 ? b1.data() : NULL, t2 ? b2.data() : NULL, t3 ? b3.data() : NULL);
            done = true;
        });
        vyxtest::PumpUntil([&] { return done.load(); }, vyxtest::budget::kModalMs);
        // The join also orders the worker's write of result before the read below.
        worker.join();
        Settle();
        return result;
    }
    std::unique_ptr<CTrayDlg> m_dlg;
};

TEST_F(HandlerTest, CodesOutsideTheTraysRangeAreNotHandled)
{
    struct Case { int code; long result; };
    // 399 and 500 lie just outside the four hundreds, while 404, 455 and 499 lie inside and are
    // refused as well. The three texts are filled in, so the refusal comes from the code and not
    // from a missing argument.
    for (const Case& c : {Case{0, kNotHandled}, Case{399, kNotHandled}, Case{500, kNotHandled}, Case{100, kNotHandled},
                          Case{499, kNotHandled}, Case{404, kNotHandled}, Case{455, kNotHandled}})
        EXPECT_EQ(c.result, Notify(c.code, L"a", L"b", L"c")) << c.code;
    EXPECT_TRUE(Toasts().empty());
}

TEST_F(HandlerTest, AnimationAndIconFollowTheEngine)
{
    EXPECT_EQ(0, Notify(450));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return m_dlg->m_trayIcon.IsAnimating() == TRUE; }, vyxtest::budget::kWindowMs, "animation on"));
    // A running flag alone would not show movement, so the test waits for a frame other than this
    // one.
    const int frame = m_dlg->m_trayIcon.GetAnimationFrame();
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return m_dlg->m_trayIcon.GetAnimationFrame() != frame; }, vyxtest::budget::kWindowMs, "next frame"));
    EXPECT_EQ(0, Notify(451));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return m_dlg->m_trayIcon.IsAnimating() == FALSE; }, vyxtest::budget::kWindowMs, "animation off"));
    // Zero is not the expected icon, so the wait below can end only when the refresh has set the
    // id.
    m_dlg->m_nIconId = 0;
    EXPECT_EQ(0, Notify(452));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return m_dlg->m_nIconId == static_cast<UINT>(IDI_TRAY_NO_LOG); }, vyxtest::budget::kWindowMs, "icon refreshed"));
}

TEST_F(HandlerTest, OperationStatusToastUnlessSuppressed)
{
    // The settings change between calls on the same dialog, which shows that the handler goes by
    // the value in force at the notification.
    WriteMessaging("SuppressOperationStatus", 1);
    EXPECT_EQ(0, Notify(456, L"Backup finished"));
    EXPECT_TRUE(Toasts().empty());
    WriteMessaging("SuppressOperationStatus", 0);
    WriteMessaging("OperationStatusToastTimeOut", 7);
    EXPECT_EQ(0, Notify(456, L"Backup finished"));
    ASSERT_EQ(1u, Toasts().size());
    // The setting is in seconds and the delay in milliseconds: 7 becomes 7000.
    EXPECT_EQ(7000, Toasts()[0]->GetShowDelay());
    EXPECT_EQ(7, App().m_nOperationStatusToastTimeOut);
    // The failed-log toast takes the status toast's time when its tick is set.
    WriteMessaging("TimeOutFailedLogToast", 1);
    EXPECT_EQ(0, Notify(462, L"Backup failed", L"C:\\logs\\1.log"));
    // The status toast is still in the list, so the failed-log toast is the second, at index 1.
    ASSERT_EQ(2u, Toasts().size());
    EXPECT_EQ(7000, Toasts()[1]->GetShowDelay());
    EXPECT_EQ(CString(L"C:\\logs\\1.log"), ThePopupControl().m_strLinkTarget);
}

TEST_F(HandlerTest, PurgeQuestionToastAndItsAnswer)
{
    // With the question switched off the answer is 1 at once and no toast appears; switched on,
    // the answer is 0 and the toast asks.
    WriteMessaging("PurgeMissedSchedulesToast", 0);
    EXPECT_EQ(1, Notify(457));
    EXPECT_TRUE(Toasts().empty());
    WriteMessaging("PurgeMissedSchedulesToast", 1);
    EXPECT_EQ(0, Notify(457));
    ASSERT_EQ(1u, Toasts().size());
    // 900000 ms are 15 minutes.
    EXPECT_EQ(900000, Toasts()[0]->GetShowDelay());
    // The event is opened by name, not created, so this succeeds only if the handler has made it.
    // SYNCHRONIZE is enough for the wait below.
    HANDLE hEvent = OpenEventW(SYNCHRONIZE, FALSE, kResponseEventName);
    ASSERT_NE(nullptr, hEvent) << "the handler made the event";
    EXPECT_EQ(0, Notify(463)) << "no answer yet";
    ASSERT_TRUE(ClickItem(Toasts()[0], -11));
    // A wait of 0 ms only looks at the state: the click must have set the event already.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hEvent, 0));
    // 463 fetches the answer: 0 while there is none, 2 after the click on item -11, then 0 again
    // because reading it resets it.
    EXPECT_EQ(2, Notify(463));
    EXPECT_EQ(0, Notify(463)) << "the answer is reset once read";
    CloseHandle(hEvent);
}

TEST_F(HandlerTest, OnlineDeviceToast)
{
    EXPECT_EQ(0, Notify(454));
    ASSERT_EQ(1u, Toasts().size());
    EXPECT_EQ(CSize(200, 160), Toasts()[0]->GetPopupSize());
    EXPECT_EQ(-1, Toasts()[0]->GetShowDelay());
    EXPECT_NE(nullptr, Toasts()[0]->FindItem(-6));
}

TEST_F(HandlerTest, UpdateRequestIsLeftToTheTimer)
{
    App().m_bUpdateRequested = 0;
    // The notification only raises the flag, and the test lowers it again so that the request does
    // not outlive it.
    EXPECT_EQ(0, Notify(453));
    EXPECT_EQ(1, App().m_bUpdateRequested);
    App().m_bUpdateRequested = 0;
}

// Global because the print function is a plain function pointer and has no argument for a context.
std::vector<std::wstring> g_printed;
BOOL RecordPrint(const wchar_t* commandLine)
{
    g_printed.push_back(commandLine);
    // Reports success without starting a process.
    return TRUE;
}

TEST_F(HandlerTest, PrintingALogRunsNotepadOfTheSystemFolderOnTheQuotedPath)
{
    g_printed.clear();
    TrayPrintFunction old = SetTrayPrintFunction(RecordPrint);
    EXPECT_EQ(kNotHandled, Notify(461, L"C:\\Program Files\\Logs\\0000001a.log"));
    // A quote inside the path would close the quoted argument early and turn the rest into further
    // arguments, so such a path is not run.
    EXPECT_EQ(kNotHandled, Notify(461, L"C:\\x\" & calc.exe \"y.log"));
    EXPECT_EQ(kNotHandled, Notify(461, L""));
    // Put back before the ASSERT below, which would leave the test with the recorder still
    // installed.
    SetTrayPrintFunction(old);
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_EQ(1u, g_printed.size()) << "a path with a quote or none is not printed";
    EXPECT_EQ(L"\"" + std::wstring(system) + L"\\notepad.exe\" /p \"C:\\Program Files\\Logs\\0000001a.log\"", g_printed[0]);
}

TEST_F(HandlerTest, RelayRequestOfAnotherSessionIsLeftToItsTray)
{
    // The text must be the number of the tray's own session as a whole; an empty text, NULL and
    // digits followed by a letter don't count.
    EXPECT_EQ(kNotHandled, Notify(460, L"9999"));
    EXPECT_EQ(kNotHandled, Notify(460, L""));
    EXPECT_EQ(kNotHandled, Notify(460, NULL));
    EXPECT_EQ(kNotHandled, Notify(460, L"1x"));
}

// The timed question of 458 runs on the window's thread and its button is the answer.
TEST_F(HandlerTest, TimedQuestionAnswersWithTheButton)
{
    // Nobody presses a button here, so the question ends itself while Notify pumps.
    EXPECT_EQ(IDCANCEL, Notify(458, L"Retry the job?", L"1")) << "ended by the time-out";
}

} // namespace

namespace {

struct MenuSeen
{
    // The value GetMenuDefaultItem gives when a menu has no default, so the check for 0 also fails
    // if the menu was never tracked.
    UINT defaultPosition = static_cast<UINT>(-1);
    std::wstring firstText;
};
MenuSeen g_menuSeen;
// Stands in for the tracking of the menu: it reads the menu while its handle is valid and returns
// 0, as when no command was chosen, so ShowMenu comes back without a user.
UINT RecordMenu(HMENU hMenu, int, int, HWND)
{
    // TRUE asks for the position instead of the command id; flags of 0 pass over disabled items.
    g_menuSeen.defaultPosition = ::GetMenuDefaultItem(hMenu, TRUE, 0);
    wchar_t text[256] = {};
    ::GetMenuStringW(hMenu, 0, text, 256, MF_BYPOSITION);
    g_menuSeen.firstText = text;
    return 0;
}

}  // namespace

TEST_F(HandlerTest, TheMenusFirstItemIsItsDefaultItem)
{
    ASSERT_TRUE(m_dlg->Create(IDD_TRAY, NULL));
    g_menuSeen = MenuSeen();
    const TrayTrackMenuFunction old = SetTrayTrackMenuFunction(&RecordMenu);
    m_dlg->ShowMenu();
    SetTrayTrackMenuFunction(old);
    EXPECT_EQ(0u, g_menuSeen.defaultPosition) << "the open item is drawn bold, as a default item is";
    EXPECT_NE(std::wstring::npos, g_menuSeen.firstText.find(L"Open")) << vyxtest::U8(g_menuSeen.firstText);
    m_dlg->DestroyWindow();
}
