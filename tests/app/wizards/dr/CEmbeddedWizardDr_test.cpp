// The disaster-recovery wizard as the welcome page runs it (modal, no parent), driven by Next,
// Back and the step links: the page shown, Back, Next's caption, the bold step link and the help
// texts of each step; both panels beside the page, also after a resize; the imaging tool started
// from step 0 and the engine's clients told around the first enumeration.
#include "DrWizTestSupport.h"
#include "AppTestSupport.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "WizardsIds.h"
#include "VyxLanguage.h"
#include "ViewsIds.h"
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <mutex>

using drtest::DrWizTest;

namespace {

// This lock guards g_notes. RecordNote holds it while it appends, and the enumeration test holds
// it while it clears, counts or copies the list, so a notification may arrive on another thread
// than the one reading.
std::mutex g_notesLock;
// A note owns copies of the texts, so it can still be read after the callback has returned and its
// pointers are gone. The callback's second text is not kept.
struct Note
{
    int code;
    std::wstring first, third;
};
std::vector<Note> g_notes;

// A NULL text is stored as an empty one, because a std::wstring must not be built from a null
// pointer.
long RecordNote(CControl*, int nCode, wchar_t* pFirst, wchar_t*, wchar_t* pThird)
{
    std::lock_guard<std::mutex> guard(g_notesLock);
    g_notes.push_back(Note{nCode, pFirst != NULL ? pFirst : L"", pThird != NULL ? pThird : L""});
    return 0x7FFFFFFF;
}

// Watches from a thread of its own whether a window is ever minimised while it lives.
class MinimisedWatch
{
public:
    // The event is manual-reset and starts unsignalled, so once it is set it stays set for the
    // waiting thread. The thread starts in the constructor's body, when the handles and the flag
    // it reads are already initialised.
    explicit MinimisedWatch(HWND hWnd) : m_hWnd(hWnd), m_hStop(::CreateEventW(NULL, TRUE, FALSE, NULL)), m_bSaw(false)
    {
        m_thread = std::thread([this] {
            // The window is looked at once before the first wait and then about every 2 ms until
            // the stop event is set. A minimise and restore that fits between two looks can be
            // missed, so Saw() returning true is proof while false is not.
            do
                if (::IsIconic(m_hWnd))
                    m_bSaw = true;
            while (::WaitForSingleObject(m_hStop, 2) == WAIT_TIMEOUT);
        });
    }
    ~MinimisedWatch()
    {
        ::SetEvent(m_hStop);
        // The join has to come before the handle is closed, since the thread waits on that handle
        // until it ends. Destroying a std::thread that is still joinable would also terminate the
        // process.
        m_thread.join();
        ::CloseHandle(m_hStop);
    }
    bool Saw() const { return m_bSaw; }

private:
    HWND m_hWnd;
    HANDLE m_hStop;
    // Atomic because the watching thread writes it while the test's thread may be reading it
    // through Saw().
    std::atomic<bool> m_bSaw;
    std::thread m_thread;
};

class WizardTest : public DrWizTest
{
protected:
    void TearDown() override
    {
        // The engine can be missing when the set-up stopped early. The callback is removed before
        // the base class tears down, so RecordNote does not stay registered beyond the test that
        // set it.
        if (Engine() != NULL)
            Engine()->JbrSetNotification(NULL);
        DrWizTest::TearDown();
    }
    // What a step shows, as the user reads it.
    struct State
    {
        // Used just as the trace label, so that a failure inside Expect names the step of the
        // table that led to it.
        const char* action;
        int page;
        bool back;
        // This and the ids below are string ids that Expect looks up through Language(), so the
        // comparison holds in whichever language the test runs.
        UINT next;
        UINT bold;
        UINT help[3];
    };
    void Expect(CEmbeddedWizardDr& wizard, const State& s)
    {
        SCOPED_TRACE(s.action);
        EXPECT_EQ(s.page, wizard.GetCurrentStep());
        // The wizard keeps a step number and the page container keeps an index of its own; the two
        // must agree, or the buttons would act on another page than the one shown.
        EXPECT_EQ(s.page, wizard.Pages().GetCurrentIndex());
        HWND hPage = ShownPage(wizard);
        // A failed ASSERT returns from this helper alone. The calling test goes on with its next
        // action.
        ASSERT_NE(static_cast<HWND>(NULL), hPage) << "a page is shown";
        EXPECT_EQ(s.back, ::IsWindowEnabled(::GetDlgItem(wizard.GetSafeHwnd(), IDC_DRWIZ_BACK)) != FALSE);
        EXPECT_EQ(std::wstring(Language().Text(s.next)), vyxtest::GetText(wizard.GetSafeHwnd(), IDC_DRWIZ_NEXT));
        EXPECT_EQ(std::wstring(Language().Text(s.bold)), BoldLink(wizard.StepsGroup()));
        // The help panel must hold exactly these four items in this order. The last is a bare line
        // break, which is the same for each step and therefore not part of State.
        const std::vector<std::wstring> help = {std::wstring(Language().Text(s.help[0])), std::wstring(Language().Text(s.help[1])),
                                                std::wstring(Language().Text(s.help[2])), L"\n"};
        EXPECT_EQ(help, Texts(wizard.HelpGroup()));
        // The comparison above does not stop on failure, so the count is asserted before items 0
        // and 1 are fetched. The second item, the tip's heading, is the bold one.
        ASSERT_GE(wizard.HelpGroup()->GetItems()->GetCount(), 2);
        EXPECT_TRUE(wizard.HelpGroup()->GetItems()->GetAt(1)->IsBold());
        EXPECT_FALSE(wizard.HelpGroup()->GetItems()->GetAt(0)->IsBold());
        // The current step's link shows the current-step icon; the others none.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(i == s.page ? CEmbeddedWizardDr::CurrentStepIcon() : -1, wizard.StepsGroup()->GetItems()->GetAt(i)->GetIconIndex());
    }
    // The rectangles are brought into the wizard's client coordinates before they are compared.
    // The step panel follows the client height, while the help panel keeps its top at 50 and its
    // bottom at 500 whatever the wizard's size, so the same numbers serve before and after a
    // resize.
    void ExpectPanelsBesidePage(CEmbeddedWizardDr& wizard)
    {
        // The page area is measured by its placeholder control, not by the page dialog laid over
        // it.
        CRect page, steps, help, client;
        ::GetWindowRect(::GetDlgItem(wizard.GetSafeHwnd(), IDC_DRWIZ_PAGE), &page);
        wizard.ScreenToClient(&page);
        wizard.StepPanel().GetWindowRect(&steps);
        wizard.ScreenToClient(&steps);
        wizard.HelpPanel().GetWindowRect(&help);
        wizard.ScreenToClient(&help);
        wizard.GetClientRect(&client);
        EXPECT_EQ(0, steps.left);
        EXPECT_EQ(180, steps.right);
        EXPECT_EQ(client.Height(), steps.Height());
        EXPECT_LE(steps.right, page.left) << "the step panel covers no page";
        EXPECT_GE(help.left, page.right) << "the help panel stays right of the page area";
        EXPECT_EQ(50, help.top);
        EXPECT_EQ(500, help.bottom);
        EXPECT_EQ(180, help.Width());
        EXPECT_LE(help.right, client.right) << "the help panel is inside the wizard";
        for (int nId : {IDC_DRWIZ_BACK, IDC_DRWIZ_NEXT, IDC_DRWIZ_CANCEL, IDC_DRWIZ_HELP}) {
            CRect button;
            ::GetWindowRect(::GetDlgItem(wizard.GetSafeHwnd(), nId), &button);
            wizard.ScreenToClient(&button);
            EXPECT_GE(button.top, help.bottom) << "button " << nId << " below the help panel";
            EXPECT_LE(button.bottom, client.bottom) << "button " << nId;
        }
    }
    // nDrive counts the tree's root items from 0. With 1 the loop steps to the next sibling once
    // and stops at the second disk; a number past the last disk leaves h NULL and fails the
    // assertion.
    void Check(CEmbeddedWizardDr& wizard, int nDrive)
    {
        CTreeCtrl& tree = wizard.DrivePage().Tree();
        HTREEITEM h = tree.GetRootItem();
        while (h != NULL && nDrive-- > 0)
            h = tree.GetNextSiblingItem(h);
        ASSERT_NE(static_cast<HTREEITEM>(NULL), h);
        tree.SetCheck(h, TRUE);
        // The handler is called directly after the check is set from code, so the page's selection
        // is up to date whether or not the tree reports the change itself.
        wizard.DrivePage().Drives().OnCheckChanged(h);
    }
};

} // namespace

TEST_F(WizardTest, NextBackAndTheStepLinksMoveBetweenTheSteps)
{
    // The Next with nothing checked opens a message box inside the wizard's modal loop. It is
    // answered with OK and its text is kept for the check at the end.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        const State start = {"start", 0, false, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_HOW, {IDS_DRWIZ_HELP_HOW, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_HOW_MORE}};
        Expect(wizard, start);
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL)) << "the imaging tool is the first choice";
        ExpectPanelsBesidePage(wizard);
        Shot(wizard.GetSafeHwnd(), L"step0");

        struct Step
        {
            State state;
            std::function<void()> act;
        };
        // The order of the rows matters: each action starts from the state the row before it left.
        // "Back", for example, expects step 1 because the row above it reached step 2.
        const Step steps[] = {
            {{"Next with the wizard chosen", 1, true, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_DRIVES, {IDS_DRWIZ_HELP_DRIVES, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_DRIVES_MORE}},
             [&] {
                 // Both choices are set explicitly, so that one of them is checked and the other
                 // is not, without relying on the radio group to clear its partner.
                 vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL, BST_UNCHECKED);
                 vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IN_WIZARD, BST_CHECKED);
                 Press(wizard, IDC_DRWIZ_NEXT);
             }},
            {{"Next with nothing checked", 1, true, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_DRIVES, {IDS_DRWIZ_HELP_DRIVES, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_DRIVES_MORE}},
             [&] { Press(wizard, IDC_DRWIZ_NEXT); }},
            {{"Next with a disk checked", 2, true, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_NAME, {IDS_DRWIZ_HELP_NAME, IDS_DRWIZ_HELP_NAME_TIP, IDS_DRWIZ_HELP_NAME_MORE}},
             [&] {
                 Check(wizard, 0);
                 Press(wizard, IDC_DRWIZ_NEXT);
             }},
            {{"Back", 1, true, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_DRIVES, {IDS_DRWIZ_HELP_DRIVES, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_DRIVES_MORE}},
             [&] { Press(wizard, IDC_DRWIZ_BACK); }},
            {{"the link of the last step", 3, true, IDS_DRWIZ_FINISH, IDS_DRWIZ_STEP_SCHEDULE, {IDS_DRWIZ_HELP_SCHEDULE, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_SCHEDULE_MORE}},
             [&] { ClickStepLink(wizard, 3); }},
            {{"Back from the last step", 2, true, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_NAME, {IDS_DRWIZ_HELP_NAME, IDS_DRWIZ_HELP_NAME_TIP, IDS_DRWIZ_HELP_NAME_MORE}},
             [&] { Press(wizard, IDC_DRWIZ_BACK); }},
            {{"the link of the first step", 0, false, IDS_DRWIZ_NEXT, IDS_DRWIZ_STEP_HOW, {IDS_DRWIZ_HELP_HOW, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_HOW_MORE}},
             [&] { ClickStepLink(wizard, 0); }},
        };
        // The start was already saved as step0, so the seven rows become step1 to step7.
        int n = 1;
        for (const Step& step : steps) {
            step.act();
            Expect(wizard, step.state);
            Shot(wizard.GetSafeHwnd(), (L"step" + std::to_wstring(n++)).c_str());
        }
        // Only the refused Next spoke: nothing checked.
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_NOTHING_SELECTED)), boxes.Boxes()[0].text);
        // Cancel ends the modal loop that RunWizard is waiting in; without it DoModal would not
        // return from this test.
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}

TEST_F(WizardTest, ThePanelsStayBesideThePageWhenTheWizardGrows)
{
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        CRect before;
        wizard.GetWindowRect(&before);
        // SWP_NOMOVE makes the two zeros meaningless: the wizard grows by 200 by 120 pixels and
        // its corner stays in place.
        wizard.SetWindowPos(NULL, 0, 0, before.Width() + 200, before.Height() + 120, SWP_NOMOVE | SWP_NOZORDER);
        // Pending messages are handled first, so that the layout is measured after it has settled.
        vyxtest::PumpPending();
        ExpectPanelsBesidePage(wizard);
        CRect page;
        ::GetWindowRect(ShownPage(wizard), &page);
        CRect placeholder;
        ::GetWindowRect(::GetDlgItem(wizard.GetSafeHwnd(), IDC_DRWIZ_PAGE), &placeholder);
        // Both rectangles come from GetWindowRect in screen coordinates and can be compared
        // without conversion.
        EXPECT_EQ(placeholder, page) << "the page follows its placeholder";
        Shot(wizard.GetSafeHwnd());
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}

TEST_F(WizardTest, TheEnginesClientsHearOfTheFirstEnumeration)
{
    // The callback is registered before the list is emptied, so notes from an earlier run cannot
    // be counted in this one.
    Engine()->JbrSetNotification(RecordNote);
    {
        std::lock_guard<std::mutex> guard(g_notesLock);
        g_notes.clear();
    }
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL, BST_UNCHECKED);
        vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IN_WIZARD, BST_CHECKED);
        Press(wizard, IDC_DRWIZ_NEXT);
        EXPECT_EQ(1, wizard.GetCurrentStep());
        // The tool's two disks with their volumes.
        CTreeCtrl& tree = wizard.DrivePage().Tree();
        HTREEITEM hFirst = tree.GetRootItem();
        ASSERT_NE(static_cast<HTREEITEM>(NULL), hFirst);
        EXPECT_EQ(L"Disk 0", std::wstring(tree.GetItemText(hFirst)));
        EXPECT_EQ(L"0[||?|disk#0", std::wstring(wizard.DrivePage().Drives().GetKey(hFirst)));
        // The sibling of the first child is the second entry below Disk 0, which is why its key
        // begins with 0.1 where the disk's own begins with 0.
        EXPECT_EQ(L"0.1[||?|Volume{1}", std::wstring(wizard.DrivePage().Drives().GetKey(tree.GetNextSiblingItem(tree.GetChildItem(hFirst)))));
        EXPECT_EQ(L"Disk 1", std::wstring(tree.GetItemText(tree.GetNextSiblingItem(hFirst))));
        // The command line is read from the log in the tool's folder, and the path must be the
        // hand-off file the fixture got from the application's own function.
        EXPECT_NE(std::wstring::npos, ToolCommandLine().find(L"-input \"" + m_handOff + L"\"")) << "the hand-off, command 2";
        Shot(wizard.GetSafeHwnd());
        // Back and Next again: no second enumeration, no second round of notifications.
        DeleteFileW((m_program.Path() + L"\\DR\\seen.log").c_str());
        // The log was deleted just before. If Next started the tool again the file would reappear,
        // so its absence afterwards shows that the disks were remembered.
        Press(wizard, IDC_DRWIZ_BACK);
        vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL, BST_UNCHECKED);
        vyxtest::SetCheck(ShownPage(wizard), IDC_DRWIZ_IN_WIZARD, BST_CHECKED);
        EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(wizard.SelectionPage().GetSafeHwnd(), IDC_DRWIZ_IMAGING_TOOL));
        Press(wizard, IDC_DRWIZ_NEXT);
        EXPECT_FALSE(vyxtest::Exists(m_program.Path() + L"\\DR\\seen.log")) << "the disks are asked for once";
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
    const std::wstring wait(Language().Text(IDS_DRWIZ_ENUM_WAIT));
    // The notes may still be on their way when the wizard has closed, so the test waits. Six notes
    // with codes 350 to 352 make two rounds of three.
    EXPECT_TRUE(vyxtest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(g_notesLock);
            return std::count_if(g_notes.begin(), g_notes.end(), [](const Note& n) { return n.code >= 350 && n.code <= 352; }) >= 6;
        },
        vyxtest::budget::kEngineEventMs, "two rounds of 350, 351 and 352"));
    // The waiting condition released the lock each time it returned, so it is taken again here and
    // held while the notes are copied.
    std::lock_guard<std::mutex> guard(g_notesLock);
    // Other codes may lie between these. Filtering keeps the order of arrival, so entries 0 to 2
    // are the first round.
    std::vector<Note> dr;
    for (const Note& n : g_notes)
        if (n.code >= 350 && n.code <= 352)
            dr.push_back(n);
    ASSERT_GE(dr.size(), 3u);
    EXPECT_EQ(350, dr[0].code);
    EXPECT_EQ(L"hide-btn", dr[0].third);
    EXPECT_EQ(351, dr[1].code);
    EXPECT_EQ(wait, dr[1].first);
    EXPECT_EQ(352, dr[2].code);
}

TEST_F(WizardTest, TheImagingToolStartsWithItsLogFolderAndLanguage)
{
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL));
        // The window thread waits for the tool: another thread watches the main window meanwhile.
        MinimisedWatch watch(AfxGetMainWnd()->GetSafeHwnd());
        Press(wizard, IDC_DRWIZ_NEXT);
        EXPECT_TRUE(watch.Saw()) << "the main window is minimised while the tool runs";
        // The tool has ended (the wizard waited for it): its command line, the main window back.
        const std::wstring line = ToolCommandLine();
        // The expected text comes from the function that builds the parameters. The literal check
        // of the log folder below it does not depend on that function, so a mistake inside it
        // would still show.
        CString expected = CBackupDrWizSelection::ToolParameters(theApp.AppFolder(CKestBackXApp::kFolderData), GetLanguageId());
        EXPECT_NE(std::wstring::npos, line.find(std::wstring(expected))) << std::string(vyxtest::U8(line));
        EXPECT_NE(std::wstring::npos, line.find(L"-logpath=\"" + m_program.Path() + L"\\Data\\Logs\" -lang="));
        EXPECT_FALSE(AfxGetMainWnd()->IsIconic()) << "the main window is restored";
        EXPECT_EQ(0, wizard.GetCurrentStep()) << "the wizard stays on step 0";
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(ShownPage(wizard), IDC_DRWIZ_IMAGING_TOOL));
        EXPECT_TRUE(boxes.Boxes().empty());

        // A tool that is not there: the user reads why.
        ASSERT_TRUE(DeleteFileW(ToolPath().c_str()));
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(0u, boxes.Boxes()[0].text.find(std::wstring(Language().Text(IDS_DRWIZ_TOOL_NOT_STARTED))));
        EXPECT_NE(std::wstring::npos, boxes.Boxes()[0].text.find(ToolPath()));
        // The box must hold more than the message and the path: with 30 and 40 characters, for
        // instance, 75 is the least that passes. The 4 leaves room for separators, so the rest has
        // to be the reason.
        EXPECT_GT(boxes.Boxes()[0].text.size(), std::wstring(Language().Text(IDS_DRWIZ_TOOL_NOT_STARTED)).size() + ToolPath().size() + 4)
            << "with the system's reason";
        EXPECT_FALSE(AfxGetMainWnd()->IsIconic());
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}

// While a job runs the imaging tool is not started (5103) and Finish on the first frequency, a
// run at once, is refused (3848); neither moves the wizard or stores anything.
TEST_F(WizardTest, ARunningJobKeepsTheToolAndTheFirstFrequencyBack)
{
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 40, 1000);
    PaceJobs(200);
    // The script is saved and its job started before the wizard opens, since both refusals depend
    // on a job that is running throughout.
    const std::wstring running = SaveBackupScript(dir.Path() + L"\\tree");
    ASSERT_FALSE(running.empty());
    std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
    wcsncpy_s(info->scriptPath, _countof(info->scriptPath), running.c_str(), _TRUNCATE);
    ASSERT_EQ(0u, Engine()->JbrJobStart(info.get()));
    // A successful start is not enough: the test waits until the application itself reports the
    // job as running.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return theApp.IsJobRunning() != FALSE; }, vyxtest::budget::kEngineEventMs, "the job running"));
    vyxtest::TempDir scripts;
    const std::wstring path = scripts.Path() + L"\\Busy." + std::wstring(theApp.Oem().oemScriptExt);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        // The imaging tool is the choice on opening, so a plain Next is an attempt to start it.
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_JOB_RUNNING)), boxes.Boxes()[0].text);
        EXPECT_FALSE(vyxtest::Exists(m_program.Path() + L"\\DR\\seen.log")) << "the tool was not started";
        EXPECT_EQ(0, wizard.GetCurrentStep());

        ChooseWizard(wizard);
        Check(wizard, 0);
        Press(wizard, IDC_DRWIZ_NEXT);
        TypeOnStep2(wizard, IDC_DRWIZ_NAME, L"Busy");
        TypeOnStep2(wizard, IDC_DRWIZ_DEST, L"T:\\Images");
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(3, wizard.GetCurrentStep());
        ChooseScript(wizard, path);
        // On step 3 the Next button carries the Finish caption, so this press is the attempt to
        // finish.
        Press(wizard, IDC_DRWIZ_NEXT);
        ASSERT_EQ(2u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_JOB_RUNNING)), boxes.Boxes()[1].text);
        EXPECT_EQ(3, wizard.GetCurrentStep());
        EXPECT_FALSE(vyxtest::Exists(path));
        EXPECT_TRUE(Schedules().empty());
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
    // The job is stopped after the wizard has closed, then the pace is reset for later tests and
    // the script is deleted.
    StopJob();
    PaceJobs(0);
    ::DeleteFileW(running.c_str());
}

// A tool that does not answer: message 5254 once, an empty tree, 3049 on every Next, and the
// disks are not asked for again.
TEST_F(WizardTest, AFailedEnumerationIsReportedOnceAndNotRetried)
{
    ToolMode("fail");
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunWizard([&](CEmbeddedWizardDr& wizard) {
        // ChooseWizard itself asserts that step 1 is reached, so a failed enumeration does not
        // hold the wizard on step 0.
        ChooseWizard(wizard);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_DRWIZ_ENUM_FAILED)), boxes.Boxes()[0].text);
        EXPECT_EQ(static_cast<HTREEITEM>(NULL), wizard.DrivePage().Tree().GetRootItem());
        for (int i = 0; i < 2; i++) {
            Press(wizard, IDC_DRWIZ_NEXT);
            // One box came from the enumeration, so the first refused Next makes two and the
            // second makes three.
            ASSERT_EQ(static_cast<size_t>(2 + i), boxes.Boxes().size());
            EXPECT_EQ(std::wstring(Language().Text(IDS_NOTHING_SELECTED)), boxes.Boxes().back().text);
            EXPECT_EQ(1, wizard.GetCurrentStep());
        }
        Shot(wizard.GetSafeHwnd());
        // That the log can be deleted also proves that the tool did run the first time.
        ASSERT_TRUE(DeleteFileW((m_program.Path() + L"\\DR\\seen.log").c_str()));
        Press(wizard, IDC_DRWIZ_BACK);
        ChooseWizard(wizard);
        EXPECT_FALSE(vyxtest::Exists(m_program.Path() + L"\\DR\\seen.log")) << "no second enumeration";
        // Still three boxes: coming back to the page does not repeat the failure message.
        EXPECT_EQ(3u, boxes.Boxes().size());
        Press(wizard, IDC_DRWIZ_CANCEL);
    });
}
