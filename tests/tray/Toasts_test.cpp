// The toast manager: the items of each kind, stacking, dragging, the replaced failed-log toast,
// the ticks and what they write, the answer links and the log link.
#include "TrayTest.h"
#include "TrayIds.h"
#include "Vyxw32sup.h"
#include <fstream>

namespace {

// Puts real toasts on the screen through the shared ThePopupControl() and checks where they sit,
// what their items do and what a click leaves behind. ShowKind sets the options and size and shows
// one toast; the tests then read the returned control, click its items by id, and compare the list
// from Toasts(), the messaging settings and a named event. The tests work on one manager, so its
// last position, ticks and stored answer carry over from one toast to the next within a test.
class ToastTest : public TrayTest
{
protected:
    // Options, size and offset are set before Show, which builds the toast from them. The result
    // is NULL when Show refuses, so callers assert on it before use. Kind 3 gets 160 pixels of
    // height, the others 130, and ToastKindTest expects the same figures.
    CXTPPopupControl* ShowKind(int nKind, const wchar_t* text = L"Backup of Documents finished: 12 files, no errors.", int showDelay = 60000)
    {
        CPopupControl& popup = ThePopupControl();
        popup.SetOptions(text, 2, 350, showDelay, TRUE);
        popup.m_nWidth = 200;
        popup.m_nHeight = nKind == 3 ? 160 : 130;
        popup.m_nOffsetX = 0;
        if (!popup.Show(nKind))
            return NULL;
        return popup.m_pCurrent;
    }
    // GetPopupPos gives the bottom-right corner, so the size is subtracted to get the top left: a
    // 200x130 toast at (1000, 800) covers (800, 670) to (1000, 800).
    static CRect RectOf(CXTPPopupControl* p)
    {
        const CPoint pos = p->GetPopupPos();
        const CSize size = p->GetPopupSize();
        return CRect(pos.x - size.cx, pos.y - size.cy, pos.x, pos.y);
    }
    // Waits for the show state, for tests that go on to take a picture or send mouse messages.
    bool Shown(CXTPPopupControl* p)
    {
        return vyxtest::WaitUntil([&] { return p->GetPopupState() == xtpPopupStateShow; }, vyxtest::budget::kWindowMs, "the toast shown");
    }
};

// One row per toast kind; the height has to agree with what ShowKind sets for that kind.
struct KindCase
{
    int kind;
    int height;
    std::vector<int> ids;  // the item ids the kind has, besides the close item
    const wchar_t* name;
};

class ToastKindTest : public ToastTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ToastKindTest, ShowsItsItemsAtTheCorner)
{
    const KindCase& c = GetParam();
    CXTPPopupControl* p = ShowKind(c.kind, c.kind == 2 ? L"Backup of Documents failed." : L"Backup of Documents finished: 12 files, no errors.");
    ASSERT_NE(nullptr, p);
    ASSERT_TRUE(Shown(p));
    EXPECT_EQ(CSize(200, c.height), p->GetPopupSize());
    EXPECT_NE(nullptr, p->FindItem(-1)) << "close item";
    for (int id : c.ids)
        EXPECT_NE(nullptr, p->FindItem(id)) << "item " << id;
    // The toast sits in the work area's bottom-right corner, on top.
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Holds only while no other toast is open, as a second one would be stacked above the first.
    EXPECT_EQ(CPoint(work.right, work.bottom), p->GetPopupPos());
    EXPECT_TRUE((GetWindowLongW(p->m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    // The caption is the kind's: status texts for 1 and 2, the product for 3, the question's for 4.
    CString caption;
    if (c.kind == 3)
        caption = App().m_oemInfo.oemProductName;
    else
        caption.LoadString(c.kind == 4 ? IDS_TOAST_PURGE_CAPTION : IDS_TOAST_STATUS_CAPTION);
    // The caption is searched for by its text and bold weight among all items, so the test does
    // not depend on its index or id.
    bool found = false;
    for (int i = 0; i < p->GetItemCount(); i++)
        found = found || (p->GetItem(i)->GetCaption() == caption && p->GetItem(i)->IsBold());
    EXPECT_TRUE(found) << "caption " << vyxtest::U8(caption.GetString());
    Shot(p->m_hWnd, c.name);
}

// The negative numbers are item ids: kind 2, for example, must offer -10 and -9 besides the close
// item -1, while kind 1 has nothing more to look for.
INSTANTIATE_TEST_SUITE_P(Kinds, ToastKindTest,
                         ::testing::Values(KindCase{1, 130, {}, L"status"}, KindCase{2, 130, {-10, -9}, L"failed"},
                                           KindCase{3, 160, {-4, -6}, L"online"}, KindCase{4, 130, {-11, -12}, L"purge"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return vyxtest::U8(info.param.name); });

// The operation's toast comes for every kind of job the engine runs: its caption names none of
// them, so that a restore's or a copy's toast is not called a backup's.
TEST_F(ToastTest, TheOperationCaptionFitsEveryKindOfJob)
{
    const wchar_t* ends[] = {L"Backup job completed successfully", L"Restore job completed successfully", L"Copy job completed with warnings",
                             L"Verify job ended with errors", L"Retention job completed successfully"};
    const wchar_t* kinds[] = {L"Backup", L"Restore", L"Copy", L"Verify", L"Retention"};
    for (const wchar_t* text : ends) {
        CXTPPopupControl* p = ShowKind(1, text);
        ASSERT_NE(nullptr, p);
        std::wstring caption;
        // The caption is the bold item that does not carry the message itself.
        for (int i = 0; i < p->GetItemCount(); i++)
            if (p->GetItem(i)->IsBold() && p->GetItem(i)->GetCaption() != text)
                caption = p->GetItem(i)->GetCaption().GetString();
        ASSERT_FALSE(caption.empty()) << vyxtest::U8(text);
        for (const wchar_t* kind : kinds) {
            // A message starts with its own kind, and that word is allowed in the caption. For
            // "Restore job completed successfully" the caption is checked against Backup, Copy,
            // Verify and Retention.
            if (wcsncmp(text, kind, wcslen(kind)) != 0) {
                EXPECT_EQ(std::wstring::npos, caption.find(kind)) << "the toast of \"" << vyxtest::U8(text) << "\" is captioned \""
                                                                  << vyxtest::U8(caption) << "\"";
            }
        }
    }
}

// Each new toast's bottom edge is the top edge of the one before it. The third is of another kind,
// which shows that the stack is shared between kinds.
TEST_F(ToastTest, ASecondToastRisesAboveTheFirst)
{
    CXTPPopupControl* first = ShowKind(1, L"First");
    CXTPPopupControl* second = ShowKind(1, L"Second");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const CRect a = RectOf(first), b = RectOf(second);
    EXPECT_EQ(a.top, b.bottom);
    EXPECT_EQ(a.right, b.right);
    CXTPPopupControl* third = ShowKind(4);
    ASSERT_NE(nullptr, third);
    EXPECT_EQ(b.top, RectOf(third).bottom);
    EXPECT_EQ(3u, Toasts().size());
    ASSERT_TRUE(Shown(third));
    Shot(first->m_hWnd, L"first");
}

TEST_F(ToastTest, TheNextToastStartsWhereTheUserDroppedOne)
{
    CXTPPopupControl* first = ShowKind(1, L"Drag me");
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(Shown(first));
    const CPoint before = first->GetPopupPos();
    // Drag by the caption band (no item reacts there) 300 pixels left and 200 up.
    HWND h = first->m_hWnd;
    // Mouse positions are relative to the toast's window: from (100, 40) to (-200, -160) is 300
    // left and 200 up. The button-up repeats the last position and must not move the toast a
    // second time.
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 40));
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-200), static_cast<WORD>(-160)));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-200), static_cast<WORD>(-160)));
    const CPoint dropped = first->GetPopupPos();
    EXPECT_EQ(CPoint(before.x - 300, before.y - 200), dropped);
    // The manager keeps the dropped corner in m_ptLast, and the next toast takes its start from
    // there.
    EXPECT_EQ(dropped.x, ThePopupControl().m_ptLast.x);
    EXPECT_EQ(dropped.y, ThePopupControl().m_ptLast.y);
    CXTPPopupControl* second = ShowKind(1, L"Next");
    ASSERT_NE(nullptr, second);
    // It starts at the dropped corner and rises above the dragged toast it would cover.
    EXPECT_EQ(dropped.x, second->GetPopupPos().x);
    EXPECT_EQ(RectOf(first).top, RectOf(second).bottom);
}

TEST_F(ToastTest, ASecondFailedLogToastReplacesTheFirstOnly)
{
    CXTPPopupControl* failed = ShowKind(2, L"Backup failed");
    CXTPPopupControl* status = ShowKind(1, L"Restore finished");
    ASSERT_NE(nullptr, failed);
    ASSERT_NE(nullptr, status);
    CXTPPopupControl* again = ShowKind(2, L"Backup failed again");
    ASSERT_NE(nullptr, again);
    // Two toasts remain, not three: the status toast moves to the front of the list and the new
    // failed-log toast joins at the end.
    const std::vector<CXTPPopupControl*> toasts = Toasts();
    ASSERT_EQ(2u, toasts.size());
    EXPECT_EQ(status, toasts[0]);
    EXPECT_EQ(again, toasts[1]);
    Settle();  // the closed toast is deleted once its notification has returned
}

TEST_F(ToastTest, FailedLogToastStaysUntilClosedUntilItsTickIsSet)
{
    WriteMessaging("TimeOutFailedLogToast", 0);
    // The manager works from a value it has read earlier, so the setting is written first and then
    // read in again.
    ThePopupControl().ReadTimeOutFailedLogToast();
    CXTPPopupControl* p = ShowKind(2, L"Backup failed", 5000);
    ASSERT_NE(nullptr, p);
    // The 5000 asked for is overridden: with the setting at 0, a failed-log toast gets -1, which
    // means no time-out.
    EXPECT_EQ(-1, p->GetShowDelay());
    EXPECT_EQ(static_cast<UINT>(IDB_TOAST_UNTICKED), p->FindItem(-10)->GetBitmapId());
    // This tick is written at once, unlike the online toast's, and takes effect on the next
    // failed-log toast.
    ASSERT_TRUE(ClickItem(p, -10));
    EXPECT_EQ(1, ReadMessaging("TimeOutFailedLogToast", -1));
    EXPECT_EQ(static_cast<UINT>(IDB_TOAST_TICKED), p->FindItem(-10)->GetBitmapId());
    // Showing this toast closes the first one, so p must not be used from here on.
    CXTPPopupControl* next = ShowKind(2, L"Backup failed again", 5000);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(5000, next->GetShowDelay());
    ASSERT_TRUE(ClickItem(next, -10));
    EXPECT_EQ(0, ReadMessaging("TimeOutFailedLogToast", -1));
}

TEST_F(ToastTest, DontShowAgainIsWrittenWhenTheOnlineToastCloses)
{
    WriteMessaging("SuppressToast_OnlineDevices", 0);
    CXTPPopupControl* p = ShowKind(3, L"No online device", -1);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-1, p->GetShowDelay());
    ASSERT_TRUE(ClickItem(p, -4));
    // Until the toast closes, the tick lives only in this member and in the item's picture.
    EXPECT_TRUE(ThePopupControl().m_bDontShowAgain);
    EXPECT_EQ(static_cast<UINT>(IDB_TOAST_TICKED), p->FindItem(-4)->GetBitmapId());
    EXPECT_EQ(0, ReadMessaging("SuppressToast_OnlineDevices", -1)) << "written only when the toast goes";
    ASSERT_TRUE(ClickItem(p, -1));
    EXPECT_EQ(1, ReadMessaging("SuppressToast_OnlineDevices", -1));
    EXPECT_TRUE(Toasts().empty());
    Settle();
}

TEST_F(ToastTest, AnAnswerLinkStoresTheAnswerAndSignalsTheEvent)
{
    struct Case { int id; int answer; };
    for (const Case& c : {Case{-11, 2}, Case{-12, 1}}) {
        // The event exists before the click, so the toast's code can signal it by name. It is
        // auto-reset and starts unsignalled.
        HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, kResponseEventName);
        ASSERT_NE(nullptr, hEvent);
        CXTPPopupControl* p = ShowKind(4);
        ASSERT_NE(nullptr, p);
        ASSERT_TRUE(ClickItem(p, c.id));
        // A wait of zero passes only if the event was already set when ClickItem returned.
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hEvent, 0)) << c.id;
        EXPECT_EQ(c.answer, ThePopupControl().TakeAnswer()) << c.id;
        // TakeAnswer clears what it returns, and 0 stands for no answer. Item -11 stores 2 and
        // item -12 stores 1.
        EXPECT_EQ(0, ThePopupControl().TakeAnswer()) << "read once";
        EXPECT_TRUE(Toasts().empty());
        CloseHandle(hEvent);
    }
    // Closed with the close item: no answer.
    HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, kResponseEventName);
    CXTPPopupControl* p = ShowKind(4);
    ASSERT_TRUE(ClickItem(p, -1));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(hEvent, 0));
    EXPECT_EQ(0, ThePopupControl().TakeAnswer());
    CloseHandle(hEvent);
}

TEST_F(ToastTest, AToastClosesByItselfAfterItsShowTime)
{
    CXTPPopupControl* p = ShowKind(1, L"Short", 300);
    ASSERT_NE(nullptr, p);
    // With a show time of 300 ms and no click, the toast has to leave the manager's list by
    // itself.
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Toasts().empty(); }, vyxtest::budget::kWindowMs, "the toast closed"));
}

TEST_F(ToastTest, TheLogLinkOpensOnlyLogFilesOfTheLogsFolder)
{
    char logs[SVC_MAX_PATH] = "";
    ASSERT_EQ(0u, SvcGetPathMap(SVC_FOLDER_LOGS, logs));
    wchar_t folder[SVC_MAX_PATH] = L"";
    SvcUtf8ToUnicode(folder, SVC_MAX_PATH, logs);
    // The folder may not exist yet, and the two files below need it.
    SvcCreateDirectory(0, logs, TRUE);
    const std::wstring log = std::wstring(folder) + L"\\0000abcd.log";
    const std::wstring text = std::wstring(folder) + L"\\notes.txt";
    // Both files really exist, so notes.txt can only be refused for its name, not for being
    // absent.
    ASSERT_TRUE(vyxtest::WriteBytes(log, "log"));
    ASSERT_TRUE(vyxtest::WriteBytes(text, "text"));
    EXPECT_TRUE(CPopupControl::IsEngineLogFile(log.c_str()));
    EXPECT_FALSE(CPopupControl::IsEngineLogFile(text.c_str()));
    EXPECT_FALSE(CPopupControl::IsEngineLogFile((std::wstring(folder) + L"\\missing.log").c_str()));
    EXPECT_FALSE(CPopupControl::IsEngineLogFile((std::wstring(folder) + L"\\..\\Logs2\\0000abcd.log").c_str()));
    EXPECT_FALSE(CPopupControl::IsEngineLogFile(L"C:\\windows\\system32\\calc.exe"));
    EXPECT_FALSE(CPopupControl::IsEngineLogFile(L""));
    // The path is judged after its ".." is resolved: "sub\.." leads back into the logs folder, so
    // the file is accepted, while the "..\Logs2" path above leads out of it.
    EXPECT_TRUE(CPopupControl::IsEngineLogFile((std::wstring(folder) + L"\\sub\\..\\0000abcd.log").c_str()));
}

} // namespace
