// The e-mail settings dialog: what it shows of the script, the checks of OK (a refused OK writes
// nothing), the field count that enables the test button, and the test mail sent with the values
// as typed to SMTP peers on 127.0.0.1, in plain text and over verified TLS.
#include "CConfigEmailOptDlg.h"
#include "MailPeers.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"
#include "ShellIds.h"

#include <functional>
#include <memory>

using namespace optest;
using vyxtest::GetText;

namespace {

// Each test fills a job script, opens the modal e-mail dialog on it and drives the controls from a
// callback that runs while DoModal blocks. What the controls show is copied into locals there, and
// the script is checked after the dialog has closed. Most tests go through Run, which cancels a
// dialog that its action left open, so a result of IDCANCEL after a click on OK means that OK was
// refused. Objects that answer message boxes have to exist before Run, because the boxes appear
// inside it.
class EmailDialogTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
    }
    void TearDown() override
    {
        m_script.reset();
        WindowTest::TearDown();
    }
    CJobScript& Script() { return *m_script; }
    // A complete set of settings without a login. Retries of 2 and a time-out of 10 differ from
    // the 1 and 5 that a cleared dialog stores, so tests can tell untouched values from reset
    // ones.
    void Filled()
    {
        CJobScript& s = Script();
        s.EmailSendTo = L"ops@example.com";
        s.EmailSendCC = L"audit@example.com";
        s.EmailSender = L"backup@example.com";
        s.EmailSenderName = L"Backup";
        s.SMTPHost = L"127.0.0.1";
        s.SMTPPort = 587;
        s.Retries = 2;
        s.Timeout = 10;
    }
    // Runs the dialog; the action drives it and presses its buttons; a dialog still open after
    // the action is cancelled (okRefused tells that OK had been pressed in vain).
    INT_PTR Run(const std::function<void(HWND)>& action)
    {
        CConfigEmailOptDlg dialog(&Script(), NULL);
        // Created before DoModal, which does not return until the dialog has closed; nothing could
        // drive it afterwards.
        vyxtest::ModalDriver driver([&](CWnd* pWnd) {
            action(pWnd->m_hWnd);
            // Messages still waiting are handled first, so a dialog that the action has closed is
            // really gone before the check below.
            vyxtest::PumpPending();
            // Both checks are needed: the window may be destroyed already, or the dialog may have
            // ended and be hidden but not yet destroyed.
            if (::IsWindow(pWnd->m_hWnd) && ::IsWindowVisible(pWnd->m_hWnd))
                vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
        });
        const INT_PTR result = dialog.DoModal();
        EXPECT_FALSE(driver.TimedOut());
        return result;
    }
    std::unique_ptr<CJobScript> m_script;
};

// The example of the test library's notes (tests/support/README.md): the mouse puts the focus
// into the field and the keys type the address.
TEST_F(EmailDialogTest, TheAddressesTypedAreKept)
{
    // This test uses its own script and driver instead of Run, because it closes the dialog itself
    // with a mouse click on Cancel.
    CJobScript script;
    CConfigEmailOptDlg dialog(&script, NULL);
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        const HWND h = pDlg->m_hWnd;
        EXPECT_TRUE(vyxtest::ClickControl(h, IDC_EM_TO));
        EXPECT_TRUE(vyxtest::TypeKeys(L"ops@example.com"));
        EXPECT_EQ(L"ops@example.com", vyxtest::GetText(h, IDC_EM_TO));
        Shot(h);
        EXPECT_TRUE(vyxtest::ClickControl(h, IDCANCEL));
    });
    // The dialog is cancelled, so the address is checked in the field above and not in the script.
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_FALSE(driver.TimedOut());
}

// Two dialogs run one after the other on the same script: first with all fields and a login, then
// without host, port and login. The locals are reused, so the second set of checks sees only what
// the second run assigned.
TEST_F(EmailDialogTest, ShowsTheScriptsSettings)
{
    Filled();
    Script().SMTPAuth = 1;
    Script().EmailUserName = L"mailer";
    Script().EmailPassword = L"Mail-Pa55";
    Script().UseSSL = 1;
    std::wstring port, to, cc, heading, retries, timeout, password;
    bool testEnabled = false, loginEnabled = false, masked = false;
    int ssl = 0, auth = 0;
    Run([&](HWND h) {
        port = GetText(h, IDC_EM_PORT);
        to = GetText(h, IDC_EM_TO);
        cc = GetText(h, IDC_EM_CC);
        heading = GetText(h, IDC_EM_HEADING);
        retries = GetText(h, IDC_EM_RETRIES);
        timeout = GetText(h, IDC_EM_TIMEOUT);
        password = GetText(h, IDC_EM_PASSWORD);
        testEnabled = IsEnabled(h, IDC_EM_SEND_TEST);
        loginEnabled = IsEnabled(h, IDC_EM_USER) && IsEnabled(h, IDC_EM_PASSWORD);
        masked = HasStyle(h, IDC_EM_PASSWORD, ES_PASSWORD);
        ssl = vyxtest::GetCheck(h, IDC_EM_SSL);
        auth = vyxtest::GetCheck(h, IDC_EM_AUTH);
        Shot(h);
    });
    EXPECT_EQ(L"587", port);
    EXPECT_EQ(L"ops@example.com", to);
    EXPECT_EQ(L"audit@example.com", cc);
    // The heading is a format text with one argument, so the expected text is built from the same
    // two language strings.
    CString expected;
    expected.Format(LangText(IDS_EM_HEADING).c_str(), LangText(IDS_EM_HEADING_ARG).c_str());
    EXPECT_EQ(std::wstring(expected), heading);
    EXPECT_EQ(L"2", retries);
    EXPECT_EQ(L"10", timeout);
    EXPECT_EQ(L"Mail-Pa55", password);
    EXPECT_TRUE(testEnabled);
    EXPECT_TRUE(loginEnabled);
    EXPECT_TRUE(masked);
    EXPECT_EQ(BST_CHECKED, ssl);
    EXPECT_EQ(BST_CHECKED, auth);

    // A port of 0 stands for none set and is shown as 25.
    Script().SMTPPort = 0;
    Script().SMTPHost = L"";
    Script().SMTPAuth = 0;
    Run([&](HWND h) {
        port = GetText(h, IDC_EM_PORT);
        testEnabled = IsEnabled(h, IDC_EM_SEND_TEST);
        // Joined with "or", unlike the first run: one enabled field is enough to make the check
        // below fail.
        loginEnabled = IsEnabled(h, IDC_EM_USER) || IsEnabled(h, IDC_EM_PASSWORD);
    });
    EXPECT_EQ(L"25", port);
    EXPECT_FALSE(testEnabled);
    EXPECT_FALSE(loginEnabled);
}

// The cases mark both ends of the rules: 5 retries and a time-out of 30 are accepted, while 6, 31,
// 0 and an empty field are refused. The last case is the accepted one and shows that all values
// typed reach the script.
TEST_F(EmailDialogTest, OkChecksEverythingBeforeItWritesAnything)
{
    struct Case
    {
        // Appended to the checks, so a failure names its case.
        const char* name;
        std::function<void(HWND)> input;
        UINT message;  // 0: accepted
    };
    const Case cases[] = {
        {"retries 6", [](HWND h) { vyxtest::TypeText(h, IDC_EM_RETRIES, L"6"); }, IDS_EM_RETRIES_RANGE},
        {"retries empty", [](HWND h) { vyxtest::TypeText(h, IDC_EM_RETRIES, L""); }, IDS_EM_RETRIES_RANGE},
        {"time-out 31", [](HWND h) { vyxtest::TypeText(h, IDC_EM_TIMEOUT, L"31"); }, IDS_EM_TIMEOUT_RANGE},
        {"time-out 0", [](HWND h) { vyxtest::TypeText(h, IDC_EM_TIMEOUT, L"0"); }, IDS_EM_TIMEOUT_RANGE},
        {"partly filled", [](HWND h) { vyxtest::TypeText(h, IDC_EM_HOST, L""); }, IDS_EM_INCOMPLETE},
        {"login without password", [](HWND h) {
             vyxtest::SetCheck(h, IDC_EM_AUTH, BST_CHECKED);
             vyxtest::TypeText(h, IDC_EM_USER, L"mailer"); }, IDS_EM_INCOMPLETE},
        {"retries 5, time-out 30", [](HWND h) {
             vyxtest::TypeText(h, IDC_EM_RETRIES, L"5");
             vyxtest::TypeText(h, IDC_EM_TIMEOUT, L"30");
             vyxtest::TypeText(h, IDC_EM_PORT, L"2525");
             vyxtest::SetCheck(h, IDC_EM_SSL, BST_CHECKED); }, 0},
    };
    for (const Case& c : cases) {
        // A new script for each case, since an accepted OK writes to it and would disturb the case
        // that follows.
        m_script.reset(new CJobScript());
        Filled();
        // A user name stored while the login is off serves as a probe: an accepted OK empties it,
        // so finding it afterwards proves that a refused OK wrote nothing.
        Script().SMTPAuth = 0;
        Script().EmailUserName = L"stored-user";
        // Lives for one case only, so the boxes counted below belong to this case. It answers each
        // box with OK, without which the click on OK would not return.
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        const INT_PTR result = Run([&](HWND h) {
            c.input(h);
            vyxtest::Click(h, IDOK);
            if (c.message == IDS_EM_INCOMPLETE && boxes.Boxes().size() == 1)
                Shot(h, L"refused");
        });
        // A refused OK leaves the dialog open and Run then cancels it, which is why refusal shows
        // as IDCANCEL.
        EXPECT_EQ(c.message ? IDCANCEL : IDOK, result) << c.name;
        if (c.message) {
            // Fatal on purpose, since the next lines read the first box.
            ASSERT_FALSE(boxes.Boxes().empty()) << c.name;
            EXPECT_EQ(LangText(c.message), boxes.Boxes()[0].text) << c.name;
            EXPECT_EQ(LangText(IDS_CAPTION_ERROR), boxes.Boxes()[0].caption) << c.name;
            EXPECT_EQ(0, Script().SMTPAuth) << c.name << ": nothing written";
            EXPECT_EQ(L"stored-user", std::wstring(Script().EmailUserName)) << c.name << ": nothing written";
            EXPECT_EQ(2, Script().Retries) << c.name;
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.name;
            EXPECT_EQ(5, Script().Retries);
            EXPECT_EQ(30, Script().Timeout);
            EXPECT_EQ(2525, Script().SMTPPort);
            EXPECT_EQ(1, Script().UseSSL);
            EXPECT_TRUE(Script().EmailUserName.IsEmpty()) << "no login, no user";
        }
    }
}

// Clear also resets the numbers, which is why the checks expect port 25, 1 retry and a time-out of
// 5 in place of the 587, 2 and 10 from Filled.
TEST_F(EmailDialogTest, AllEmptyIsAcceptedAndTurnsMailingOff)
{
    Filled();
    const INT_PTR result = Run([&](HWND h) {
        vyxtest::Click(h, IDC_EM_CLEAR);
        vyxtest::Click(h, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_TRUE(Script().SMTPHost.IsEmpty());
    EXPECT_TRUE(Script().EmailSendTo.IsEmpty());
    EXPECT_EQ(25, Script().SMTPPort);
    EXPECT_EQ(1, Script().Retries);
    EXPECT_EQ(5, Script().Timeout);
    EXPECT_FALSE(Script().HasValidEmailSettings());
}

TEST_F(EmailDialogTest, LeavingAFieldCountsTheFieldsWithoutAMessage)
{
    Filled();
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // Each flag starts as the opposite of what is expected, so the test fails if the action never
    // runs.
    bool before = false, after = true, again = false;
    Run([&](HWND h) {
        before = IsEnabled(h, IDC_EM_SEND_TEST);
        vyxtest::TypeText(h, IDC_EM_TO, L"");  // an emptied field counts at once
        after = IsEnabled(h, IDC_EM_SEND_TEST);
        vyxtest::TypeText(h, IDC_EM_TO, L"x@example.com");  // the one missing field back
        again = IsEnabled(h, IDC_EM_SEND_TEST);
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(again);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Sends through four peers, one in plain text and three over TLS, of which only Starttls is
// expected to succeed. A failed send must show the failure text in the dialog and in the box, and
// must end before the login is sent.
TEST_F(EmailDialogTest, TestMailGoesToThePeerInPlainTextAndOverTls)
{
    mailtest::MailPeers peers;
    ASSERT_TRUE(peers.Load());
    // Has to come before the first send: the Starttls case relies on this root being trusted,
    // while Self and Wrong must fail in spite of it.
    ASSERT_TRUE(peers.TrustTestRoot());
    struct Case
    {
        const char* peer;
        // The session name under which the peer's transcript is looked up, which is not the same
        // string as the peer name used for the port.
        const wchar_t* session;
        bool ssl;
        UINT result;
    } const cases[] = {{"Plain", L"plain", false, IDS_EM_TEST_SENT},
                       {"Starttls", L"starttls", true, IDS_EM_TEST_SENT},
                       {"Self", L"self", true, IDS_EM_TEST_FAILED},
                       {"Wrong", L"wrong", true, IDS_EM_TEST_FAILED}};
    for (const Case& c : cases) {
        m_script.reset(new CJobScript());
        Filled();
        // Taken before the send, so that NewSession can tell the session of this case from those
        // of earlier ones.
        const auto before = peers.Sessions();
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        std::wstring line;
        bool testOn = false;
        Run([&](HWND h) {
            vyxtest::TypeText(h, IDC_EM_PORT, std::to_wstring(peers.Port(c.peer)));
            vyxtest::SetCheck(h, IDC_EM_SSL, c.ssl ? BST_CHECKED : BST_UNCHECKED);
            vyxtest::SetCheck(h, IDC_EM_AUTH, BST_CHECKED);
            vyxtest::TypeText(h, IDC_EM_USER, L"vyx");
            vyxtest::TypeText(h, IDC_EM_PASSWORD, L"s3cret");
            // Leaving the fields counts them: the test button comes on.
            ::SetFocus(::GetDlgItem(h, IDC_EM_PASSWORD));
            ::SetFocus(::GetDlgItem(h, IDC_EM_HOST));
            // Read before the click, because a disabled button would send nothing and the later
            // checks would fail without showing the cause.
            testOn = IsEnabled(h, IDC_EM_SEND_TEST);
            vyxtest::Click(h, IDC_EM_SEND_TEST);
            // Read straight after the click, so the send and its message box have to be finished
            // by the time the click returns.
            line = GetText(h, IDC_EM_RESULT);
            if (c.ssl)
                Shot(h, c.result == IDS_EM_TEST_SENT ? L"sent" : L"failed");
        });
        EXPECT_TRUE(testOn) << c.peer;
        EXPECT_EQ(LangText(c.result), line) << c.peer;
        ASSERT_EQ(1u, boxes.Boxes().size()) << c.peer;
        EXPECT_EQ(LangText(c.result), boxes.Boxes()[0].text);
        const std::string t = peers.NewSession(before, c.session);
        if (c.result == IDS_EM_TEST_SENT) {
            // The transcript notes whether the login arrived over TLS or in plain text, so a
            // silent fall back to plain text would fail here.
            EXPECT_NE(std::string::npos, t.find(c.ssl ? "tls AUTH PLAIN vyx ok" : "plain AUTH PLAIN vyx ok")) << t;
            EXPECT_NE(std::string::npos, t.find("Subject: " + vyxtest::U8(LangText(IDS_EM_TEST_SUBJECT)))) << t;
            // The copy address from Filled must be a recipient of its own, not just a header line.
            EXPECT_NE(std::string::npos, t.find("RCPT TO:<audit@example.com>")) << t;
        } else {
            // No login command at all may reach a peer whose connection was refused, so the
            // password stays on this side.
            EXPECT_EQ(std::string::npos, t.find("AUTH")) << t;
        }
        EXPECT_EQ(2, Script().Retries) << "the test mail stores nothing";
    }
}

} // namespace
