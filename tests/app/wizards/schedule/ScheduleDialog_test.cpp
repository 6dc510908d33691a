// The schedule dialog: the page and frequency it opens with, the script combo of each mode, the
// time-out, the account and what Cancel restores, the refusals of texts the engine's record cannot
// hold, and the record the engine stores on OK.
#include "ScheduleTestSupport.h"
#include "AppUtils.h"
#include "CMsgBox.h"
#include "StartJobNow.h"
#include "OptionsIds.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "Vyxw32sup.h"
#include "WizardsIds.h"
#include <afxdlgs.h>
#include <time.h>

using namespace schedtest;

namespace {

// Passed as the dialog's mode when a test is about the controls alone: OK then fills the caller's
// record, which the test reads back after RunDialog returns.
const int kDialogStoreNothing = 9;

// The file dialogs of the test answer with this path (empty: cancelled).
std::wstring g_chosenScheduleFile;
// Counts the file dialogs the hook has answered, cancelled ones included. SetUp sets it to 0, and
// a test with several steps resets it itself, so that "one dialog" can be checked for each step.
int g_fileDialogs = 0;
// The flags and the open or save form are those of the last dialog answered. SetUp does not reset
// them, so they mean something only after g_fileDialogs has shown that a dialog came up.
DWORD g_fileDialogFlags = 0;
BOOL g_fileDialogOpen = FALSE;

// Takes the place of the modal file dialog, which would wait for a user. It writes the path into
// the dialog's own OPENFILENAME buffer, where the caller looks for the choice after IDOK.
INT_PTR AnswerScheduleFileDialog(CFileDialog* pDialog)
{
    ++g_fileDialogs;
    g_fileDialogFlags = pDialog->m_ofn.Flags;
    g_fileDialogOpen = pDialog->m_bOpenFileDialog;
    if (g_chosenScheduleFile.empty())
        return IDCANCEL;
    // With _TRUNCATE a path longer than nMaxFile is cut to fit and stays terminated; without it
    // wcsncpy_s would treat the overflow as an invalid parameter.
    wcsncpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosenScheduleFile.c_str(), _TRUNCATE);
    return IDOK;
}

class ScheduleDialogTest : public ScheduleTest
{
protected:
    // The base fixture comes first. A fatal failure in it only returns from the base's own SetUp,
    // so it has to be asked for here before anything is built on top of it.
    void SetUp() override
    {
        ScheduleTest::SetUp();
        if (HasFatalFailure())
            return;
        m_pfnOldHook = VyxSetFileDialogHook(AnswerScheduleFileDialog);
        g_chosenScheduleFile.clear();
        g_fileDialogs = 0;
        m_script.reset(new CJobScript);
    }
    // Puts the former hook back before the base fixture is taken down. GoogleTest also calls this
    // when SetUp stopped early; m_pfnOldHook is then still NULL, which is why it has an initial
    // value.
    void TearDown() override
    {
        VyxSetFileDialogHook(m_pfnOldHook);
        ScheduleTest::TearDown();
    }
    // Gives the text of the selected list entry, or an empty string when nothing is selected
    // (CB_GETCURSEL answers -1). An empty result therefore never says which of the two it was.
    std::wstring ComboText(HWND hDlg, int nId)
    {
        HWND hCombo = ::GetDlgItem(hDlg, nId);
        const int sel = static_cast<int>(::SendMessageW(hCombo, CB_GETCURSEL, 0, 0));
        if (sel < 0)
            return std::wstring();
        // CB_GETLBTEXTLEN does not count the terminator, hence the extra character. The reported
        // length may also be larger than the text, so the string is cut at its terminator
        // afterwards.
        std::wstring text(static_cast<size_t>(::SendMessageW(hCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0)) + 1, L'\0');
        ::SendMessageW(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(wcslen(text.c_str()));
        return text;
    }

    VYX_FILEDIALOG_HOOK m_pfnOldHook = NULL;
    // Held by pointer so that a test can go on with a blank script by reset. RunDialog takes it by
    // reference, so it must not be reset while a dialog is open.
    std::unique_ptr<CJobScript> m_script;
    vyxtest::TempDir m_dir;
};

} // namespace

// Frequencies count from 1 in the record and from 0 in the list, so mode 4 selects entry 3. Modes
// outside 1 to 6 (here 0 and 9) open on entry 0, and Cancel must still leave the odd value in the
// record.
TEST_F(ScheduleDialogTest, OpensOnThePageOfTheRecordsFrequency)
{
    struct OpenCase
    {
        int nMode;
        int nIndex;
        // A control that only the expected page has, which identifies the page. 0 stands for the
        // first page, which is recognised by what it lacks.
        int nShownControl;
    };
    const OpenCase cases[] = {{4, 3, IDC_SCHEDULE_DAYS}, {0, 0, 0}, {9, 0, 0}, {2, 1, IDC_SCHEDULE_MINUTES}, {6, 5, IDC_SCHEDULE_DAY_NUMBER}};
    m_script->SetScriptPath(L"C:\\scripts\\open.scr");
    m_script->RunAsLoggedIn = 1;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.nMode);
        JBR_SCHEDULE record = MakeRecord(c.nMode, _time64(NULL) + 3600);
        int selected = -1;
        bool pageShown = false;
        HWND hPageOfOnce = NULL;
        RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
            selected = static_cast<int>(::SendDlgItemMessageW(hDlg, IDC_SCHEDULE_FREQUENCY, CB_GETCURSEL, 0, 0));
            HWND hPage = ShownPage(hDlg);
            // With no control to look for, the page has to lack both the minutes and the days
            // edit; otherwise the named control has to be on it. A missing page fails in either
            // case.
            pageShown = hPage != NULL && (c.nShownControl == 0 ? ::GetDlgItem(hPage, IDC_SCHEDULE_MINUTES) == NULL &&
                                                                      ::GetDlgItem(hPage, IDC_SCHEDULE_DAYS) == NULL
                                                                : ::GetDlgItem(hPage, c.nShownControl) != NULL);
            hPageOfOnce = hPage;
            if (c.nMode == 4)
                Shot(hDlg, L"daily");
            vyxtest::Click(hDlg, IDCANCEL);
        });
        EXPECT_EQ(c.nIndex, selected);
        EXPECT_TRUE(pageShown);
        EXPECT_EQ(c.nMode, record.schMode) << "Cancel leaves the mode";
    }
}

// Goes through the three modes with one record, which Cancel ends each time. Steps that need a
// script without a path start with a new CJobScript, because a path chosen in one step stays in
// the script object.
TEST_F(ScheduleDialogTest, TheScriptComboOfEachMode)
{
    // ComboText also returns an empty string for "nothing selected", so an empty prompt would let
    // the comparisons below pass for the wrong reason.
    const std::wstring prompt(Language().Text(IDS_SCHEDULE_CHOOSE_SCRIPT).GetString());
    ASSERT_FALSE(prompt.empty());
    JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);

    // Mode 0 with a path: the path, and the combo cannot be used.
    m_script->SetScriptPath(L"C:\\scripts\\mine.scr");
    RunDialog(*m_script, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        EXPECT_EQ(L"C:\\scripts\\mine.scr", ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        vyxtest::Click(hDlg, IDCANCEL);
    });

    // Mode 0 without a path: the prompt; a file chosen becomes the script's path, nothing saved.
    m_script.reset(new CJobScript);
    // This file is never created. The mode must accept a name that does not exist yet, and the
    // check after the dialog shows that it still does not exist.
    const std::wstring newFile = m_dir.Path() + L"\\chosen.scr";
    g_chosenScheduleFile = newFile;
    CString path;
    RunDialog(*m_script, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        EXPECT_EQ(prompt, ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_DROPDOWN), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        vyxtest::PumpPending();  // the drop-down posts the browse command
        EXPECT_EQ(1, g_fileDialogs);
        EXPECT_FALSE(g_fileDialogOpen) << "the save form of the file dialog";
        // The mask keeps five bits and ignores all others. Here every one of them but 0x1000 must
        // be set; the open form in mode 1 expects just 0x1000 and 0x4 of the same five.
        EXPECT_EQ(0x2806u, g_fileDialogFlags & 0x3806u);
        EXPECT_EQ(newFile, ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        vyxtest::Click(hDlg, IDCANCEL);
    });
    // The dialog was left with Cancel, and yet the chosen path is in the script: choosing takes
    // effect at once and is not undone.
    EXPECT_TRUE(m_script->GetScriptPath(path));
    EXPECT_EQ(newFile, std::wstring(path.GetString()));
    EXPECT_FALSE(vyxtest::Exists(newFile)) << "choosing a file saves nothing";

    // Mode 1: the chosen script is loaded with its account.
    CJobScript saved;
    saved.RunAsLoggedIn = 0;
    saved.RunAsDomain = L"CORP";
    saved.RunAsUser = L"operator";
    // The dialog shows no media name in the checks below, so finding this value in m_script
    // afterwards proves that the whole file was loaded and not just its path and account.
    saved.MediaName = L"FromFile";
    CString savedPath(std::wstring(m_dir.Path() + L"\\saved.scr").c_str());
    ASSERT_EQ(0u, saved.SaveScript(savedPath));
    m_script.reset(new CJobScript);
    g_chosenScheduleFile = savedPath.GetString();
    // The mode 0 step has left a 1 here.
    g_fileDialogs = 0;
    RunDialog(*m_script, record, CScheduleOptDlg::kModeChooseScript, [&](HWND hDlg) {
        EXPECT_EQ(prompt, ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        // Unlike the drop-down above, the selection change browses before SendMessage returns, so
        // the messages need no pumping before the checks.
        EXPECT_EQ(1, g_fileDialogs);
        EXPECT_EQ(0x1004u, g_fileDialogFlags & 0x3806u);
        EXPECT_EQ(std::wstring(savedPath.GetString()), ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        EXPECT_EQ(L"operator", vyxtest::GetText(hDlg, IDC_SCHEDULE_USER));
        EXPECT_EQ(L"CORP", vyxtest::GetText(hDlg, IDC_SCHEDULE_DOMAIN));
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hDlg, IDC_SCHEDULE_RUNAS_ACCOUNT));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_SCHEDULE_USER)));
        vyxtest::Click(hDlg, IDCANCEL);
    });
    EXPECT_EQ(L"FromFile", std::wstring(m_script->MediaName.GetString()));

    // Mode 1: a file that does not load is reported and not taken.
    const std::wstring broken = m_dir.Path() + L"\\broken.scr";
    vyxtest::WriteBytes(broken, std::string("<?xml version=\"1.0\"?><nothing/>"));
    m_script.reset(new CJobScript);
    g_chosenScheduleFile = broken;
    // Answers each message box with OK and keeps its text. It must exist before the dialog runs,
    // since an unanswered box would block the test.
    vyxtest::MessageBoxAnswerer answers(IDOK);
    RunDialog(*m_script, record, CScheduleOptDlg::kModeChooseScript, [&](HWND hDlg) {
        ::SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDC_SCHEDULE_SCRIPT, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        EXPECT_EQ(prompt, ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        vyxtest::Click(hDlg, IDOK);  // no script: refused with 3857
        vyxtest::Click(hDlg, IDCANCEL);
    });
    // The order matters: first the failed load, whose text names the file, then the refusal of OK
    // because there is still no script.
    ASSERT_EQ(2u, answers.Boxes().size());
    EXPECT_NE(std::wstring::npos, answers.Boxes()[0].text.find(broken));
    EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_NO_SCRIPT).GetString()), answers.Boxes()[1].text);
    // Either form of "no path" is fine: the call may return false, or it may succeed with an empty
    // text.
    EXPECT_FALSE(m_script->GetScriptPath(path) && !path.IsEmpty());
    EXPECT_EQ("<?xml version=\"1.0\"?><nothing/>", vyxtest::ReadBytes(broken)) << "the file is left alone";

    // Mode 2: the schedule's path, disabled.
    m_script.reset(new CJobScript);
    m_script->SetScriptPath(savedPath);
    RunDialog(*m_script, record, CScheduleOptDlg::kModeModify, [&](HWND hDlg) {
        EXPECT_EQ(std::wstring(savedPath.GetString()), ComboText(hDlg, IDC_SCHEDULE_SCRIPT));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_SCHEDULE_SCRIPT)));
        Shot(hDlg, L"modify");
        vyxtest::Click(hDlg, IDCANCEL);
    });
}

// The account is checked by the engine's logon (Wine's own takes any password, so the support
// library's logon is replaced): a refused account is reported with 3741 by the check button and
// by OK, which then keeps the dialog open and stores nothing; the right password is taken, and
// the script holds it only encoded.
TEST_F(ScheduleDialogTest, ARefusedAccountIsReportedAndNothingIsStored)
{
    // This needs a real file, because OK writes the password into the script and the test loads it
    // again and searches its bytes.
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    job.RunAsLoggedIn = 0;
    job.RunAsDomain = L"CORP";
    job.RunAsUser = L"backup";
    job.RunAsPassword = L"wrong";
    // The list is shared between tests and compared as a whole at the end, so entries of an
    // earlier test have to go.
    g_logons.clear();
    const SvcLogonUserFunction previous = ExtSetLogonUserFunction(RecordedLogon);
    JBR_SCHEDULE record = MakeRecord(kScheduleOnce, _time64(NULL) + 3600);
    vyxtest::MessageBoxAnswerer answers(IDOK);
    // Each start value is the opposite of what is expected, or an impossible count such as 99, so
    // a dialog whose steps never ran cannot pass.
    bool openAfterRefusal = false, verifiedAfterRefusal = true, verifiedAfterRight = false;
    size_t storedAfterRefusal = 99;
    const INT_PTR result = RunDialog(job, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hDlg, IDC_SCHEDULE_RUNAS_ACCOUNT));
        vyxtest::Click(hDlg, IDC_SCHEDULE_CHECK_ACCOUNT);
        verifiedAfterRefusal = ::IsWindowVisible(::GetDlgItem(hDlg, IDC_SCHEDULE_VERIFIED)) != FALSE;
        // The password is still the wrong one. OK has to do its own logon and must not get by
        // because the check button was pressed before.
        vyxtest::Click(hDlg, IDOK);
        openAfterRefusal = ::IsWindowVisible(hDlg) != FALSE;
        storedAfterRefusal = Schedules().size();
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_PASSWORD, L"right");
        vyxtest::Click(hDlg, IDC_SCHEDULE_CHECK_ACCOUNT);
        verifiedAfterRight = ::IsWindowVisible(::GetDlgItem(hDlg, IDC_SCHEDULE_VERIFIED)) != FALSE;
        Shot(hDlg, L"verified");
        vyxtest::Click(hDlg, IDOK);
    });
    // Restored before the first ASSERT, which would leave the test at once and keep the replaced
    // logon for the tests that follow.
    ExtSetLogonUserFunction(previous);
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(2u, answers.Boxes().size()) << "the check and OK, each refused once";
    for (const auto& box : answers.Boxes())
        EXPECT_NE(std::wstring::npos, box.text.find(std::wstring(Language().Text(IDS_RUNAS_REJECTED).GetString()))) << vyxtest::U8(box.text);
    EXPECT_FALSE(verifiedAfterRefusal);
    EXPECT_TRUE(openAfterRefusal) << "a refused OK keeps the dialog";
    EXPECT_EQ(0u, storedAfterRefusal) << "nothing stored for a refused account";
    EXPECT_TRUE(verifiedAfterRight);
    // Four logons, written as user|domain|password: button and OK with the wrong password, then
    // button and OK with the right one. OK logs on again even when the button has just verified
    // the account.
    EXPECT_EQ((std::vector<std::wstring>{L"backup|CORP|wrong", L"backup|CORP|wrong", L"backup|CORP|right", L"backup|CORP|right"}), g_logons);
    const std::vector<JBR_SCHEDULE> stored = Schedules();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(L"CORP\\backup", std::wstring(stored[0].runAs));
    CJobScript saved;
    ASSERT_EQ(0u, saved.LoadScript(script.c_str()));
    EXPECT_EQ(L"right", std::wstring(saved.RunAsPassword.GetString()));
    const std::string bytes = vyxtest::ReadBytes(script);
    EXPECT_EQ(std::string::npos, bytes.find("right")) << "the password only encoded";
    // Searches for the text as UTF-16 as well: five characters of two bytes each. The length 10
    // has to be given, because a std::string made from the literal alone would end at the first
    // zero byte, after "r".
    EXPECT_EQ(std::string::npos, bytes.find(std::string("r\0i\0g\0h\0t\0", 10))) << "the password only encoded";
}

// Another test program's engine service says TerminateApp to every window as it stops (it runs
// beside these tests): the frame stays, and the next dialog runs as it should.
TEST_F(ScheduleDialogTest, AServiceStoppingElsewhereLeavesTheFrameAndItsDialogs)
{
    // A registered message has the same number in every process that registers the same text, so
    // this sends exactly what the other program would send.
    const UINT nTerminate = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
    ::SendMessageW(m_pFrame->GetSafeHwnd(), nTerminate, 0, 0);
    // A close may be posted and not done at once. Pumping lets it happen before the frame is
    // looked at.
    vyxtest::PumpPending();
    ASSERT_TRUE(::IsWindow(m_pFrame->GetSafeHwnd())) << "the frame closed";
    m_script->SetScriptPath(L"C:\\scripts\\stays.scr");
    m_script->RunAsLoggedIn = 1;
    JBR_SCHEDULE record = MakeRecord(kScheduleHourly, _time64(NULL) + 3600);
    int selected = -1;
    const INT_PTR result = RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
        selected = static_cast<int>(::SendDlgItemMessageW(hDlg, IDC_SCHEDULE_FREQUENCY, CB_GETCURSEL, 0, 0));
        vyxtest::Click(hDlg, IDOK);
    });
    // A quit message left in the queue would end a modal loop early, and the result would then not
    // be the IDOK of the click.
    EXPECT_EQ(IDOK, result) << "the dialog ran its loop";
    EXPECT_EQ(2, selected);
}

// The record holds seconds and the dialog shows hours and minutes: 5400 seconds are 1 hour and 30
// minutes, and typing 1 and 30 gives 1 * 3600 + 30 * 60 = 5400 again. Typing 0 and 0 does not
// clear the value.
TEST_F(ScheduleDialogTest, TheTimeOutInHoursAndMinutes)
{
    m_script->SetScriptPath(L"C:\\scripts\\timeout.scr");
    m_script->RunAsLoggedIn = 1;
    JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);
    record.timeoutSecTicks = 5400;
    std::wstring hours, minutes;
    RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
        hours = vyxtest::GetText(hDlg, IDC_SCHEDULE_TIMEOUT_HOURS);
        minutes = vyxtest::GetText(hDlg, IDC_SCHEDULE_TIMEOUT_MINUTES);
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_HOURS, L"0");
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_MINUTES, L"0");
        vyxtest::Click(hDlg, IDOK);
    });
    EXPECT_EQ(L"1", hours);
    EXPECT_EQ(L"30", minutes);
    EXPECT_EQ(5400, record.timeoutSecTicks) << "0 and 0 leave the time-out";

    // A fresh record, so that the 5400 expected below can only come from the typed texts and not
    // from the first part.
    record = MakeRecord(1, _time64(NULL) + 3600);
    RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_HOURS, L"1");
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_MINUTES, L"30");
        vyxtest::Click(hDlg, IDOK);
    });
    EXPECT_EQ(5400, record.timeoutSecTicks);
}

// The name in runAs is put together from the two edits. With a domain it is domain, backslash,
// user; with an empty domain it is the user alone, without a leading backslash.
TEST_F(ScheduleDialogTest, TheAccountNameAndWhatCancelRestores)
{
    struct AccountCase
    {
        const wchar_t* domain;
        const wchar_t* user;
        const wchar_t* runAs;
    };
    const AccountCase cases[] = {{L"", L"backup", L"backup"}, {L"CORP", L"backup", L"CORP\\backup"}};
    m_script->SetScriptPath(L"C:\\scripts\\account.scr");
    for (const AccountCase& c : cases) {
        // Set again in each pass, because the dialog writes the choice of account into the script
        // it is given.
        m_script->RunAsLoggedIn = 1;
        JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);
        RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_DOMAIN, c.domain);
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_USER, c.user);
            vyxtest::Click(hDlg, IDOK);
        });
        EXPECT_EQ(std::wstring(c.runAs), std::wstring(record.runAs));
    }

    // Cancel puts the three texts back, not the choice of account.
    m_script->RunAsLoggedIn = 0;
    m_script->RunAsDomain = L"HOME";
    m_script->RunAsUser = L"alice";
    m_script->RunAsPassword = L"secret";
    JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);
    std::wstring passwordStyle;
    RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(hDlg, IDC_SCHEDULE_RUNAS_ACCOUNT));
        EXPECT_TRUE((::GetWindowLongW(::GetDlgItem(hDlg, IDC_SCHEDULE_PASSWORD), GWL_STYLE) & ES_PASSWORD) != 0);
        // The texts are changed before the switch to the logged-on user, since that choice
        // disables the user edit. Cancel then has changed texts to put back.
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_USER, L"bob");
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_PASSWORD, L"other");
        vyxtest::Click(hDlg, IDC_SCHEDULE_RUNAS_LOGGED_ON);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(hDlg, IDC_SCHEDULE_USER)));
        // The check button does nothing while the logged-on user is chosen.
        vyxtest::Click(hDlg, IDC_SCHEDULE_CHECK_ACCOUNT);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(hDlg, IDC_SCHEDULE_VERIFIED)));
        vyxtest::Click(hDlg, IDCANCEL);
    });
    EXPECT_EQ(L"alice", std::wstring(m_script->RunAsUser.GetString()));
    EXPECT_EQ(L"HOME", std::wstring(m_script->RunAsDomain.GetString()));
    EXPECT_EQ(L"secret", std::wstring(m_script->RunAsPassword.GetString()));
    EXPECT_EQ(1, m_script->RunAsLoggedIn) << "the choice of account stays as the dialog left it";
}

// One text at a time goes over its limit. A long file name is only cut, as it merely gives the
// schedule its name; a long account, path or time-out would change what runs, so OK refuses it
// with a message of its own.
TEST_F(ScheduleDialogTest, TextsTheRecordCannotHoldAreRefusedOrCut)
{
    m_script->RunAsLoggedIn = 1;
    struct BoundCase
    {
        const char* name;
        std::wstring path;
        std::wstring user;
        const wchar_t* hours;
        UINT nMessage;  // 0: accepted
    };
    // Longer than the 99 characters that schName is expected to hold, while the whole path still
    // fits its own field.
    const std::wstring longName(150, L'n');
    // The sizes are well past the limits: the long path has 4107 characters, and 999999 hours are
    // 3599996400 seconds, more than the 2147483647 a signed 32-bit value can hold.
    const BoundCase cases[] = {
        {"LongName", L"C:\\scripts\\" + longName + L".scr", L"backup", L"1", 0},
        {"LongAccount", L"C:\\scripts\\a.scr", std::wstring(100, L'u'), L"1", IDS_SCHEDULE_RUNAS_TOO_LONG},
        {"LongPath", L"C:\\" + std::wstring(4100, L'p') + L".scr", L"backup", L"1", IDS_SCHEDULE_PATH_TOO_LONG},
        {"TimeOutOverflow", L"C:\\scripts\\a.scr", L"backup", L"999999", IDS_SCHEDULE_TIMEOUT_TOO_LONG},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_script->SetScriptPath(c.path.c_str());
        JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);
        // A value none of the cases types, so a refused OK that had written the time-out would
        // show.
        record.timeoutSecTicks = 60;
        vyxtest::MessageBoxAnswerer answers(IDOK);
        const INT_PTR result = RunDialog(*m_script, record, kDialogStoreNothing, [&](HWND hDlg) {
            // With an empty domain the account name is exactly the user text, so the 100
            // characters of LongAccount are what is measured.
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_DOMAIN, L"");
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_USER, c.user);
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_HOURS, c.hours);
            vyxtest::Click(hDlg, IDOK);
            // A refused OK leaves the dialog open, and RunDialog would not return without this
            // Cancel. An accepted one has closed it already.
            if (c.nMessage != 0)
                vyxtest::Click(hDlg, IDCANCEL);
        });
        if (c.nMessage == 0) {
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(99u, wcslen(record.schName));
            EXPECT_EQ(longName.substr(0, 99), std::wstring(record.schName));
            EXPECT_TRUE(answers.Boxes().empty());
        } else {
            EXPECT_EQ(IDCANCEL, result);
            ASSERT_EQ(1u, answers.Boxes().size());
            EXPECT_EQ(std::wstring(Language().Text(c.nMessage).GetString()), answers.Boxes()[0].text);
            // The fields are all or nothing: in the LongAccount case the script path would fit,
            // and still it is not written.
            EXPECT_EQ(0, record.scriptPath[0]) << "nothing is stored";
            EXPECT_EQ(0, record.runAs[0]);
            EXPECT_EQ(60, record.timeoutSecTicks);
        }
    }
}

TEST_F(ScheduleDialogTest, OkStoresTheScheduleWithTheDailyPagesTimeInTheEngine)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    CJobScript job;
    ASSERT_EQ(0u, job.LoadScript(script.c_str()));
    job.RunAsLoggedIn = 1;
    const SYSTEMTIME now = LocalOf(_time64(NULL));
    // Next year, so that the start lies ahead of now on whatever day the test runs.
    const int year = now.wYear + 1;
    JBR_SCHEDULE record = MakeRecord(1, _time64(NULL) + 3600);
    const INT_PTR result = RunDialog(job, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        // Boxes ticked on the daily page do not go with a weekly schedule ...
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 3);
        // ShownPage is asked again after each change of frequency, because each frequency has its
        // own page and a handle kept from before would be that of a hidden one.
        vyxtest::SetCheck(ShownPage(hDlg), IDC_SCHEDULE_MONDAY, BST_CHECKED);
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 4);
        // ... but with a daily one.
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 3);
        EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(ShownPage(hDlg), IDC_SCHEDULE_MONDAY));
        SYSTEMTIME value = {};
        value.wYear = static_cast<WORD>(year);
        value.wMonth = 6;
        value.wDay = 2;
        value.wHour = 5;
        value.wMinute = 15;
        value.wSecond = 0;
        // Both pickers get the same value; the date picker supplies the day and the time picker
        // the time of day, and the stored start joins the two.
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_DATE), value));
        ASSERT_TRUE(SetPicker(PageItem(hDlg, IDC_SCHEDULE_START_TIME), value));
        vyxtest::TypeText(ShownPage(hDlg), IDC_SCHEDULE_DAYS, L"2");
        vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_MINUTES, L"45");
        vyxtest::Click(hDlg, IDOK);
    });
    ASSERT_EQ(IDOK, result);
    const std::vector<JBR_SCHEDULE> stored = Schedules();
    ASSERT_EQ(1u, stored.size());
    const JBR_SCHEDULE& s = stored[0];
    EXPECT_EQ(script, std::wstring(s.scriptPath));
    CString title;
    GetFileTitleFromPath(script.c_str(), title);
    EXPECT_EQ(std::wstring(title.GetString()), std::wstring(s.schName));
    EXPECT_EQ(kScheduleDaily, s.schMode);
    EXPECT_EQ(StartOf(year, 6, 2, 5, 15, 0), s.startTime);
    EXPECT_EQ(2, s.intervalDays);
    // The mask starts with Sunday, so Monday is entry 1. Entry 0 is checked to see that only the
    // ticked day was set.
    EXPECT_EQ(1, s.dayOfWeekMask[1]);
    EXPECT_EQ(0, s.dayOfWeekMask[0]);
    EXPECT_EQ(45 * 60, s.timeoutSecTicks);

    // A weekly schedule does not take the daily page's boxes.
    record = MakeRecord(1, _time64(NULL) + 3600);
    RunDialog(job, record, CScheduleOptDlg::kModeCallerScript, [&](HWND hDlg) {
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 3);
        vyxtest::SetCheck(ShownPage(hDlg), IDC_SCHEDULE_FRIDAY, BST_CHECKED);
        vyxtest::SelectItem(hDlg, IDC_SCHEDULE_FREQUENCY, 4);
        vyxtest::Click(hDlg, IDOK);
    });
    const std::vector<JBR_SCHEDULE> both = Schedules();
    // The first schedule is still in the engine, so the new one is the second of the list.
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(kScheduleWeekly, both[1].schMode);
    for (int day : both[1].dayOfWeekMask)
        EXPECT_EQ(0, day);
}

// The three cases share one course: store a schedule, read it back, perhaps delete it behind the
// dialog's back, then press OK. An edit of a schedule that is gone must fail and must not add a
// new one.
TEST_F(ScheduleDialogTest, OkOfAnEditChangesTheEnginesScheduleOrSaysWhyItCannot)
{
    const std::wstring script = BackupScript();
    ASSERT_FALSE(script.empty());
    enum Outcome { kChanged, kEngineCode, kJobRuns };
    const struct { const char* name; Outcome outcome; } cases[] = {
        {"the engine takes the change", kChanged},
        {"the schedule is gone: the engine's code", kEngineCode},
        {"the schedule is gone while a job runs: the running job is named", kJobRuns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case counts the schedules afterwards, so none may be left from the case before.
        DeleteAllSchedules();
        const long id = AddSchedule(script, 1, _time64(NULL) + 7200, L"Edited");
        ASSERT_NE(0, id);
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        // The edit works on the engine's own copy, which carries the id that says which schedule
        // to change.
        ASSERT_EQ(0u, Engine()->JbrGetSchedule(id, record.get()));
        CJobScript job;
        ASSERT_EQ(0u, job.LoadScript(record->scriptPath));
        job.RunAsLoggedIn = 1;
        std::wstring tree;
        // The record keeps its id, which the engine no longer knows; this is how the failing cases
        // come about.
        if (c.outcome != kChanged) {
            ASSERT_EQ(0u, Engine()->JbrDeleteSchedule(id));
        }
        if (c.outcome == kJobRuns) {
            // The job has to be still running when OK is pressed. It is therefore slowed down, and
            // the dialog opens only once the application reports the job as running.
            tree = m_dir.Path() + L"\\busy";
            MakeTree(tree, 20, 4096);
            PaceJobs(500);
            // Has its own scope, so that a message from starting the job is not counted among
            // those of the dialog below.
            vyxtest::MessageBoxAnswerer started(IDOK);
            ASSERT_EQ(0u, StartJobNow(SaveBackupScript(tree).c_str(), FALSE));
            ASSERT_TRUE(vyxtest::WaitUntil([&] { return theApp.IsJobRunning() != FALSE; }, vyxtest::budget::kJobMs, "the paced job running"));
        }
        vyxtest::MessageBoxAnswerer answers(IDOK);
        bool stayed = false;
        const INT_PTR result = RunDialog(job, *record, CScheduleOptDlg::kModeModify, [&](HWND hDlg) {
            vyxtest::TypeText(hDlg, IDC_SCHEDULE_TIMEOUT_MINUTES, L"30");
            vyxtest::Click(hDlg, IDOK);
            // OK may have destroyed the window, so IsWindow is asked before its visibility. Only a
            // dialog that stayed needs the Cancel.
            stayed = ::IsWindow(hDlg) && ::IsWindowVisible(hDlg);
            if (stayed)
                vyxtest::Click(hDlg, IDCANCEL);
        });
        if (c.outcome == kChanged) {
            EXPECT_EQ(IDOK, result);
            EXPECT_TRUE(answers.Boxes().empty());
            const std::vector<JBR_SCHEDULE> stored = Schedules();
            ASSERT_EQ(1u, stored.size()) << "changed, not added";
            EXPECT_EQ(id, stored[0].id);
            EXPECT_EQ(30 * 60, stored[0].timeoutSecTicks);
            EXPECT_EQ(script, std::wstring(stored[0].scriptPath));
            continue;
        }
        EXPECT_TRUE(stayed) << "the dialog stays";
        EXPECT_EQ(IDCANCEL, result);
        EXPECT_TRUE(Schedules().empty()) << "nothing was added in its place";
        ASSERT_EQ(1u, answers.Boxes().size());
        EXPECT_EQ(std::wstring(Language().Text(IDS_CAPTION_ERROR).GetString()), answers.Boxes()[0].caption);
        if (c.outcome == kJobRuns) {
            EXPECT_EQ(std::wstring(Language().Text(IDS_SCHEDULE_JOB_RUNNING).GetString()), answers.Boxes()[0].text);
            // Ends the job and takes the slowing back, so that neither reaches the next test.
            StopJob();
            PaceJobs(0);
            RemoveBackupTraces();
        } else {
            // Position 0: the text has to begin with the word, not just contain it.
            EXPECT_EQ(0u, answers.Boxes()[0].text.find(L"Error ")) << "the engine's code: " << vyxtest::U8(answers.Boxes()[0].text);
        }
    }
    DeleteAllSchedules();
}
