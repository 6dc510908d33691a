// The log, run-as, security, virus and network-credential pages: their load and OK mappings, the
// update options hidden for job sheets and edition 9, e-mail logging refused without usable
// settings, the secret-key rules, and the account check through the engine.
#include "AccountPages.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"
#include "TestFiles.h"

#include <memory>

using namespace optest;
using vyxtest::GetCheck;
using vyxtest::GetText;

namespace {

// Each test fills the script, builds pages on it and runs them in a property sheet. The callback
// works the controls and copies their states into locals; after RunSheet returns, those locals and
// what the pages wrote back to the script are checked. One script serves a whole test, so tests
// that loop over cases set the fields they depend on again in every pass.
class AccountPagesTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
    }
    void TearDown() override
    {
        // The edition is set outside the script and would carry over into the next test. Resetting
        // it here also covers a test that ended early on a failed ASSERT.
        options::SetOemId(0xFFFFFFFF);
        m_script.reset();
        WindowTest::TearDown();
    }
    CJobScript& Script() { return *m_script; }
    // Fills in mail settings the log page accepts. It leaves EmailLog alone, so a test decides
    // itself whether mailing is on.
    void ValidEmail()
    {
        CJobScript& s = Script();
        s.EmailSendTo = L"ops@example.com";
        s.EmailSender = L"backup@example.com";
        s.EmailSenderName = L"Backup";
        s.SMTPHost = L"127.0.0.1";
        s.Retries = 1;
        s.Timeout = 5;
    }
    std::unique_ptr<CJobScript> m_script;
};

TEST_F(AccountPagesTest, LogPageMapsLevelsAndNotifications)
{
    // Nothing is clicked, so each row shows what loading and storing alone do. The last two rows
    // hold values without a button of their own: level 1 shows as detail and is stored as 3,
    // notification 9 shows as always and is stored as 3.
    struct Case
    {
        int writeOpt, notifyOpt;
        int levelButton, notifyButton;
        int storedWrite, storedNotify;
    } const cases[] = {{0, 0, IDC_LOG_NONE, IDC_LOG_NOTIFY_MESSAGES, 0, 0},
                       {2, 1, IDC_LOG_SUMMARY, IDC_LOG_NOTIFY_WARNINGS, 2, 1},
                       {3, 2, IDC_LOG_DETAIL, IDC_LOG_NOTIFY_ERRORS, 3, 2},
                       {1, 3, IDC_LOG_DETAIL, IDC_LOG_NOTIFY_ALWAYS, 3, 3},
                       {3, 9, IDC_LOG_DETAIL, IDC_LOG_NOTIFY_ALWAYS, 3, 3}};
    for (const Case& c : cases) {
        CJobScript& s = Script();
        s.LogWriteOpt = c.writeOpt;
        s.LogNotifyOpt = c.notifyOpt;
        CPropLog page(&s, false);
        // 0 equals BST_UNCHECKED, so a callback that never ran cannot pass for a checked button.
        int level = 0, notify = 0;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            level = ::IsDlgButtonChecked(h, c.levelButton);
            notify = ::IsDlgButtonChecked(h, c.notifyButton);
        });
        EXPECT_EQ(BST_CHECKED, level) << c.writeOpt;
        EXPECT_EQ(BST_CHECKED, notify) << c.notifyOpt;
        EXPECT_EQ(c.storedWrite, s.LogWriteOpt) << c.writeOpt;
        EXPECT_EQ(c.storedNotify, s.LogNotifyOpt) << c.notifyOpt;
    }
}

TEST_F(AccountPagesTest, LogLevelNoneStoresNoPrintOrMail)
{
    // The mail settings are usable, so EmailLog can only be lost here through the level, not
    // because the settings were refused.
    ValidEmail();
    CJobScript& s = Script();
    s.LogWriteOpt = 3;
    s.EmailLog = 1;
    s.EmailLogAttachment = 1;
    s.PrintLog = 1;
    CPropLog page(&s, false);
    bool enabledAtDetail = false, disabledAtNone = false;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        enabledAtDetail = IsEnabled(h, IDC_LOG_PRINT) && IsEnabled(h, IDC_LOG_ATTACH) && IsEnabled(h, IDC_LOG_NOTIFY_ALWAYS);
        Shot(sheet.m_hWnd);
        // The old level is cleared before the new one is set, so that a single radio button of the
        // group is on when the page reads them.
        vyxtest::SetCheck(h, IDC_LOG_DETAIL, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_LOG_NONE, BST_CHECKED);
        disabledAtNone = !IsEnabled(h, IDC_LOG_PRINT) && !IsEnabled(h, IDC_LOG_EMAIL) && !IsEnabled(h, IDC_LOG_EMAIL_SETTINGS) &&
                         !IsEnabled(h, IDC_LOG_NOTIFY_MESSAGES);
    });
    EXPECT_TRUE(enabledAtDetail);
    EXPECT_TRUE(disabledAtNone);
    // All of these started non-zero: choosing no log clears the print and mail choices in the
    // script as well as disabling their controls.
    EXPECT_EQ(0, s.LogWriteOpt);
    EXPECT_EQ(0, s.PrintLog);
    EXPECT_EQ(0, s.EmailLog);
    EXPECT_EQ(0, s.EmailLogAttachment);
}

TEST_F(AccountPagesTest, UpdateOptionsHiddenForJobsAndEditionNineButWritten)
{
    // The options show only when the page is asked to show them and the edition is not 9; either
    // condition alone hides them.
    struct Case
    {
        bool show;
        DWORD oem;
        bool visible;
    } const cases[] = {{true, 1, true}, {false, 1, false}, {true, 9, false}};
    for (const Case& c : cases) {
        options::SetOemId(c.oem);
        CJobScript& s = Script();
        // The previous pass stored the opposite values in the same script. Starting again from 0
        // and 1 makes the checks below prove that this pass wrote them.
        s.UpdateNotify = 0;
        s.UpdateAutorun = 1;
        CPropLog page(&s, c.show);
        // Starts as the opposite of what is expected, so the case fails if the callback does not
        // run.
        bool visible = !c.visible;
        std::wstring text;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            visible = IsVisible(h, IDC_LOG_UPDATE_NOTIFY) && IsVisible(h, IDC_LOG_UPDATE_AUTORUN) && IsVisible(h, IDC_LOG_UPDATE_GROUP);
            text = GetText(h, IDC_LOG_UPDATE_NOTIFY);
            // Both boxes are changed even when hidden: notify goes from 0 to 1 and autorun from 1
            // to 0, and both must reach the script.
            vyxtest::SetCheck(h, IDC_LOG_UPDATE_NOTIFY, BST_CHECKED);
            vyxtest::SetCheck(h, IDC_LOG_UPDATE_AUTORUN, BST_UNCHECKED);
            if (c.visible)
                Shot(sheet.m_hWnd, L"global");
        });
        EXPECT_EQ(c.visible, visible) << c.show << " " << c.oem;
        EXPECT_EQ(LangText(IDS_LOG_UPDATE_NOTIFY), text);
        EXPECT_EQ(1, s.UpdateNotify) << "written also when hidden";
        EXPECT_EQ(0, s.UpdateAutorun);
    }
}

TEST_F(AccountPagesTest, MailingTheLogNeedsUsableSettings)
{
    CJobScript& s = Script();
    s.LogWriteOpt = 3;
    s.EmailLog = 0;
    CPropLog page(&s, false);
    // The settings are checked when the log page is left, so the sheet needs a second page to
    // switch to.
    CPropVirus other(&s);
    vyxtest::MessageBoxAnswerer boxes(IDRETRY);
    int stayed = -1, emailAfterCancel = -1;
    RunSheet({&page, &other}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::SetCheck(h, IDC_LOG_EMAIL, BST_CHECKED);
        // First attempt, answered with Retry: the switch is refused and the active index stays 0.
        sheet.SetActivePage(1);
        vyxtest::PumpPending();
        stayed = sheet.GetActiveIndex();
        // The second attempt meets the same box, but Cancel now clears the check box instead of
        // keeping the user at it.
        boxes.SetAnswer(IDCANCEL);
        sheet.SetActivePage(1);
        vyxtest::PumpPending();
        emailAfterCancel = GetCheck(h, IDC_LOG_EMAIL);
    });
    // One box for each attempt and none when the sheet closes, because mailing is already off by
    // then.
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_EMAIL_SETTINGS_INVALID), boxes.Boxes()[0].text);
    // The mask leaves only the button set, so an icon flag in the type does not matter.
    EXPECT_EQ(static_cast<UINT>(MB_RETRYCANCEL), boxes.Boxes()[0].type & MB_TYPEMASK);
    EXPECT_EQ(0, stayed) << "Retry keeps the page";
    EXPECT_EQ(BST_UNCHECKED, emailAfterCancel) << "Cancel turns mailing the log off";
    EXPECT_EQ(0, s.EmailLog);

    // With usable settings the choice is stored.
    ValidEmail();
    // A new page on the same script, which now holds usable settings; no box is expected to stand
    // in the way.
    CPropLog again(&s, false);
    RunSheet({&again}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, again);
        vyxtest::SetCheck(h, IDC_LOG_EMAIL, BST_CHECKED);
        vyxtest::SetCheck(h, IDC_LOG_ATTACH, BST_CHECKED);
    });
    EXPECT_EQ(1, s.EmailLog);
    EXPECT_EQ(1, s.EmailLogAttachment);
}

TEST_F(AccountPagesTest, EmailSettingsThatAreNotUsableTurnMailingOff)
{
    ValidEmail();
    CJobScript& s = Script();
    s.LogWriteOpt = 2;
    s.EmailLog = 1;
    s.EmailLogAttachment = 1;
    CPropLog page(&s, false);
    bool dialogShown = false;
    int email = -1;
    // The first callback works the page, the second the dialog its settings button opens. The
    // check box is read after that click, when the dialog has been dealt with.
    RunSheet(
        {&page},
        [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            vyxtest::Click(h, IDC_LOG_EMAIL_SETTINGS);
            email = GetCheck(h, IDC_LOG_EMAIL);
        },
        [&](CWnd* pDialog) {
            // Clear the settings and take them: nothing left to mail with.
            dialogShown = true;
            vyxtest::Click(pDialog->m_hWnd, IDC_EM_CLEAR);
            vyxtest::Click(pDialog->m_hWnd, IDOK);
        });
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(BST_UNCHECKED, email);
    EXPECT_EQ(0, s.EmailLog);
    EXPECT_EQ(0, s.EmailLogAttachment);
    // The cleared settings themselves must reach the script, not just the mailing flag that
    // depends on them.
    EXPECT_TRUE(s.SMTPHost.IsEmpty());
}

TEST_F(AccountPagesTest, RunAsPageWritesTheAccountAsItChanges)
{
    CJobScript& s = Script();
    // Starting with the logged-on user shows the account fields disabled first; choosing an
    // account then has to enable them.
    s.RunAsLoggedIn = 1;
    s.RunAsUser = L"";
    CPropRunAs page(&s);
    bool disabled = false, enabled = false, password = false;
    std::wstring first;
    // Answers the box that the account check raises, which would otherwise wait for a user.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        first = GetText(h, IDC_RUNAS_LOGGED_ON);
        disabled = !IsEnabled(h, IDC_RUNAS_USER) && !IsEnabled(h, IDC_RUNAS_CHECK);
        password = HasStyle(h, IDC_RUNAS_PASSWORD, ES_PASSWORD);
        vyxtest::SetCheck(h, IDC_RUNAS_LOGGED_ON, BST_UNCHECKED);
        vyxtest::SetCheck(h, IDC_RUNAS_ACCOUNT, BST_CHECKED);
        enabled = IsEnabled(h, IDC_RUNAS_USER) && IsEnabled(h, IDC_RUNAS_CHECK);
        // The account is typed before the check button is clicked, so that the engine is asked
        // about this account.
        vyxtest::TypeText(h, IDC_RUNAS_DOMAIN, L"WORKGROUP");
        vyxtest::TypeText(h, IDC_RUNAS_USER, L"nobody-here");
        vyxtest::TypeText(h, IDC_RUNAS_PASSWORD, L"wrong-Pa55");
        vyxtest::Click(h, IDC_RUNAS_CHECK);  // the engine refuses an unknown account
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ(LangText(IDS_RUNAS_LOGGED_ON), first);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(password);
    // Exactly one box, from the check. The refusal does not undo the entry: the account and its
    // password are still in the script below.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_RUNAS_REJECTED), boxes.Boxes()[0].text);
    EXPECT_EQ(0, s.RunAsLoggedIn);
    EXPECT_EQ(L"WORKGROUP", std::wstring(s.RunAsDomain));
    EXPECT_EQ(L"nobody-here", std::wstring(s.RunAsUser));
    EXPECT_EQ(L"wrong-Pa55", std::wstring(s.RunAsPassword));
}

TEST_F(AccountPagesTest, SecretKeyRules)
{
    // The accepted keys have 8 and 20 characters, the two ends of the range, and 7 is refused. The
    // last row differs only in the case of one letter and still counts as a mismatch. An empty
    // confirmation is reported as empty rather than as a mismatch, with the red line at the
    // confirmation field.
    struct Case
    {
        const wchar_t* key;
        const wchar_t* confirm;
        bool leaves;
        UINT message;    // the message box, 0 for none
        UINT errorLine;  // the red line shown, 0 for none
    } const cases[] = {{L"12345678", L"12345678", true, 0, 0},
                       {L"12345678901234567890", L"12345678901234567890", true, 0, 0},
                       {L"1234567", L"1234567", false, IDS_SEC_KEY_LENGTH, IDS_SEC_KEY_LENGTH_LINE},
                       {L"Secret-Key1", L"Secret-Key2", false, IDS_SEC_KEY_MISMATCH, 0},
                       {L"", L"", false, IDS_SEC_KEY_EMPTY, IDS_SEC_KEY_EMPTY_LINE},
                       {L"Secret-Key1", L"", false, IDS_SEC_KEY_EMPTY, IDS_SEC_CONFIRM_LINE},
                       {L"Secret-Key1", L"secret-Key1", false, IDS_SEC_KEY_MISMATCH, 0}};
    for (const Case& c : cases) {
        CJobScript& s = Script();
        // A cipher has to be on for the key rules to apply, and a page that is left successfully
        // must keep this value.
        s.BackupEncryptFiles = 11;
        // A row that passes stores its key in the shared script; clearing it keeps that key out of
        // the next row.
        s.SecretKey = L"";
        CPropSecurity page(&s);
        CPropVirus other(&s);
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        int active = -1;
        std::wstring keyLine, confirmLine;
        RunSheet({&page, &other}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            vyxtest::TypeText(h, IDC_SEC_KEY, c.key);
            vyxtest::TypeText(h, IDC_SEC_CONFIRM, c.confirm);
            // Switching pages triggers the key check; index 1 afterwards means that the key was
            // accepted, 0 that the page held on.
            sheet.SetActivePage(1);
            vyxtest::PumpPending();
            active = sheet.GetActiveIndex();
            // The text counts only while the line is visible, since a hidden control can still
            // hold a text.
            keyLine = IsVisible(h, IDC_SEC_KEY_ERROR) ? GetText(h, IDC_SEC_KEY_ERROR) : L"";
            confirmLine = IsVisible(h, IDC_SEC_CONFIRM_ERROR) ? GetText(h, IDC_SEC_CONFIRM_ERROR) : L"";
            if (c.errorLine == IDS_SEC_KEY_LENGTH_LINE)
                Shot(sheet.m_hWnd, L"refused");
            // A page that refuses its key would also refuse OK, so the sheet is left by Cancel.
            if (!c.leaves)
                vyxtest::Click(sheet.m_hWnd, IDCANCEL);
        });
        EXPECT_EQ(c.leaves ? 1 : 0, active) << c.key << "/" << c.confirm;
        if (c.message) {
            ASSERT_FALSE(boxes.Boxes().empty()) << c.key;
            EXPECT_EQ(LangText(c.message), boxes.Boxes()[0].text) << c.key;
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.key;
        }
        // At most one red line may show. If both did, the joined text would match neither expected
        // line.
        const std::wstring line = keyLine + confirmLine;
        EXPECT_EQ(c.errorLine ? LangText(c.errorLine) : L"", line) << c.key << "/" << c.confirm;
        if (c.leaves) {
            EXPECT_EQ(std::wstring(c.key), std::wstring(s.SecretKey));
            EXPECT_EQ(11, s.BackupEncryptFiles);
        }
    }
}

// Works on the language texts alone, without a page: the length message must differ from the
// password prompt and name both limits, 8 and 20.
TEST_F(AccountPagesTest, AKeyOfTheWrongLengthIsToldSoAndNotAskedForAPassword)
{
    const UINT kPasswordPrompt = 3868;  // the password prompt's "please enter a password"
    const std::wstring length = LangText(IDS_SEC_KEY_LENGTH);
    EXPECT_NE(LangText(kPasswordPrompt), length);
    EXPECT_NE(std::wstring::npos, length.find(L"8")) << vyxtest::U8(length);
    EXPECT_NE(std::wstring::npos, length.find(L"20")) << vyxtest::U8(length);
}

TEST_F(AccountPagesTest, NoCipherStoresNoKey)
{
    CJobScript& s = Script();
    s.BackupEncryptFiles = 1;
    s.SecretKey = L"OldSecret99";
    CPropSecurity page(&s);
    bool fieldsOff = false, passwords = false;
    std::wstring shownKey;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        shownKey = GetText(h, IDC_SEC_KEY);
        passwords = HasStyle(h, IDC_SEC_KEY, ES_PASSWORD) && HasStyle(h, IDC_SEC_CONFIRM, ES_PASSWORD);
        Shot(sheet.m_hWnd);
        // The script starts with a cipher and a key, so choosing none has something to remove.
        vyxtest::SelectString(h, IDC_SEC_CIPHER, L"None");
        fieldsOff = !IsEnabled(h, IDC_SEC_KEY) && !IsEnabled(h, IDC_SEC_CONFIRM);
        // Text put into the disabled field must not be stored either: the key ends up empty,
        // neither the old one nor "x".
        vyxtest::TypeText(h, IDC_SEC_KEY, L"x");
    });
    EXPECT_EQ(L"OldSecret99", shownKey);
    EXPECT_TRUE(passwords);
    EXPECT_TRUE(fieldsOff);
    EXPECT_EQ(0, s.BackupEncryptFiles);
    EXPECT_TRUE(s.SecretKey.IsEmpty());

    // A stored cipher the list does not offer is kept, and its key still has to pass.
    s.BackupEncryptFiles = 5;
    s.SecretKey = L"Kept-Key-1";
    // The key has 10 characters, inside the allowed 8 to 20, so the page can close with it
    // unchanged.
    CPropSecurity kept(&s);
    std::wstring selection = L"?";
    bool keyOn = false;
    RunSheet({&kept}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, kept);
        selection = ComboSelection(h, IDC_SEC_CIPHER);
        keyOn = IsEnabled(h, IDC_SEC_KEY);
    });
    // With nothing selected in the list, the page must not take the empty selection for no cipher:
    // the key field stays on, and both 5 and the key survive.
    EXPECT_EQ(L"", selection);
    EXPECT_TRUE(keyOn);
    EXPECT_EQ(5, s.BackupEncryptFiles);
    EXPECT_EQ(L"Kept-Key-1", std::wstring(s.SecretKey));
}

TEST_F(AccountPagesTest, VirusPageKeepsAnUnknownAction)
{
    // Action 4 has no button: neither radio is checked, and the 4 must come back unchanged instead
    // of being replaced by one of the two known actions.
    struct Case
    {
        int stored;
        int skip, ignore;
        int after;
    } const cases[] = {{0, BST_CHECKED, BST_UNCHECKED, 0}, {1, BST_UNCHECKED, BST_CHECKED, 1}, {4, BST_UNCHECKED, BST_UNCHECKED, 4}};
    for (const Case& c : cases) {
        CJobScript& s = Script();
        // The pass before stored 0 here, and the page has to open with the check enabled for
        // switching it off to mean anything.
        s.VirusEnabled = 1;
        s.VirusAction = c.stored;
        CPropVirus page(&s);
        int skip = -1, ignore = -1;
        bool offDisables = false;
        RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            skip = GetCheck(h, IDC_VIRUS_SKIP);
            ignore = GetCheck(h, IDC_VIRUS_IGNORE);
            if (c.stored == 1)
                Shot(sheet.m_hWnd);
            vyxtest::SetCheck(h, IDC_VIRUS_ENABLE, BST_UNCHECKED);
            offDisables = !IsEnabled(h, IDC_VIRUS_SKIP) && !IsEnabled(h, IDC_VIRUS_IGNORE) && !IsEnabled(h, IDC_VIRUS_GROUP);
        });
        EXPECT_EQ(c.skip, skip) << c.stored;
        EXPECT_EQ(c.ignore, ignore) << c.stored;
        EXPECT_TRUE(offDisables);
        // Turning the virus check off clears only the enabled flag; the chosen action is kept for
        // when it is turned on again.
        EXPECT_EQ(c.after, s.VirusAction);
        EXPECT_EQ(0, s.VirusEnabled);
    }
}

TEST_F(AccountPagesTest, NetworkCredentialsRoundTrip)
{
    CJobScript& s = Script();
    s.DeviceDomain = L"OFFICE";
    s.DeviceUsername = L"nas-user";
    s.DevicePassword = L"Nas-Pa55";
    CPropNetworkCredentials page(&s);
    std::wstring domain, user, label;
    bool password = false;
    // The caption is read from the sheet's own tab control, which copies at most 64 characters,
    // terminator included, into this buffer.
    TCITEMW item = {};
    wchar_t tab[64] = {};
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        domain = GetText(h, IDC_NET_DOMAIN);
        user = GetText(h, IDC_NET_USER);
        label = GetText(h, IDC_NET_USER_LABEL);
        password = HasStyle(h, IDC_NET_PASSWORD, ES_PASSWORD);
        item.mask = TCIF_TEXT;
        item.pszText = tab;
        item.cchTextMax = 64;
        sheet.GetTabControl()->GetItem(0, &item);
        Shot(sheet.m_hWnd);
        // Only the user and password are changed, after the loaded values were read, so the test
        // sees both directions: script to controls and controls to script.
        vyxtest::TypeText(h, IDC_NET_USER, L"other");
        vyxtest::TypeText(h, IDC_NET_PASSWORD, L"New-Pa55");
    });
    EXPECT_EQ(L"OFFICE", domain);
    EXPECT_EQ(L"nas-user", user);
    EXPECT_EQ(LangText(IDS_NET_USER), label);
    EXPECT_EQ(LangText(IDS_NET_CAPTION), std::wstring(tab));
    EXPECT_TRUE(password);
    EXPECT_EQ(L"other", std::wstring(s.DeviceUsername));
    EXPECT_EQ(L"New-Pa55", std::wstring(s.DevicePassword));
}

} // namespace
