// The password and secret-key relay: the request file as the engine writes it, the dialogs driven
// as a user does, the answers in the file (secrets only in the enciphered form), the signal file,
// and the requests that get no answer.
#include "TrayTest.h"
#include "CTrayDlg.h"
#include "RelayDialogs.h"
#include "TrayIds.h"
#include "TrayRelay.h"
#include "TestTempDir.h"
#include "Vyxw32sup.h"
#include <functional>
#include <memory>

namespace {

int g_sleeps = 0;
// Lets a test change the request file between two reads; it gets the number of pauses so far, the
// current one included.
std::function<void(int)> g_onSleep;
// Replaces the relay's pause: it checks the length asked for and returns at once, so a full round
// of reads takes no real waiting time.
void CountSleep(DWORD milliseconds)
{
    EXPECT_EQ(kRelayReadPauseMs, milliseconds);
    ++g_sleeps;
    if (g_onSleep)
        g_onSleep(g_sleeps);
}

// Here the test plays the engine's part: it writes the request file, calls the dialog's
// OnRelayTray directly and reads the answer from the files. The relay folder is the real one of
// this session, so leftovers of an earlier test must be removed first.
class RelayTest : public TrayTest
{
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        if (HasFatalFailure())
            return;
        m_dlg.reset(new CTrayDlg(NULL));
        App().m_pTrayDlg = m_dlg.get();
        g_sleeps = 0;
        g_onSleep = nullptr;
        m_oldSleep = SetRelaySleepFunction(CountSleep);
        char folder[SVC_MAX_PATH] = "";
        ASSERT_EQ(0u, SvcGetRelayFolder(RelaySession(), folder));
        ASSERT_EQ(0u, SvcCreateDirectory(0, folder, TRUE));
        m_folder = vyxtest::FromU8(folder);
        // An old request would be answered as if it were new, and an old signal file would pass
        // for the signal of this test.
        DeleteFileW(Request().c_str());
        DeleteFileW(Signal().c_str());
    }
    void TearDown() override
    {
        SetRelaySleepFunction(m_oldSleep);
        // The function may hold references to locals of the test that has just ended.
        g_onSleep = nullptr;
        App().m_pTrayDlg = NULL;
        m_dlg.reset();
        TrayTest::TearDown();
    }
    std::wstring Request() const { return m_folder + L"\\TRelay.tmp"; }
    std::wstring Signal() const { return m_folder + L"\\TRelay.sig"; }
    // Writes the keys into the section RCTray, where the relay looks for its question. Keys
    // already in the file and not named here stay, which the tests that write twice rely on.
    void WriteRequest(std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        HSVCPROFILE p = NULL;
        ASSERT_EQ(0u, SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, vyxtest::U8(Request()).c_str(), SVC_PROFILE_WRITE, &p));
        for (const auto& k : keys)
            EXPECT_EQ(0u, SvcPutProfileString(p, "RCTray", k.first, k.second));
        // Released before the relay opens the same file.
        SvcReleaseProfile(p);
    }
    // A key of the request file; "<missing>" when it is not there.
    std::string Read(const std::wstring& file, const char* section, const char* key, bool encoded = false)
    {
        HSVCPROFILE p = NULL;
        if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, vyxtest::U8(file).c_str(), SVC_PROFILE_READ, &p) != 0)
            return "<no file>";
        char value[1024] = "";
        const DWORD rc = encoded ? SvcGetProfileEncodedString(p, section, key, "<missing>", sizeof(value), value)
                                 : SvcGetProfileString(p, section, key, "<missing>", sizeof(value), value);
        SvcReleaseProfile(p);
        return rc == 0 ? value : "<error>";
    }
    // Nowhere below the data root is the text in the clear (UTF-8 or UTF-16).
    void ExpectNowhereInClear(const std::string& secret)
    {
        const std::wstring wide = vyxtest::FromU8(secret);
        // The same secret as it would lie in a UTF-16 file: eight ASCII letters are 8 bytes in the
        // first search and 16 in this one.
        const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
        // A std::function because the lambda calls itself for subfolders, which an auto variable
        // could not do.
        std::function<void(const std::wstring&)> walk = [&](const std::wstring& dir) {
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
            if (h == INVALID_HANDLE_VALUE)
                return;
            do {
                const std::wstring name = fd.cFileName;
                // Following these two entries would make the walk go round without end.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = dir + L"\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    walk(path);
                    continue;
                }
                const std::string bytes = vyxtest::ReadBytes(path);
                EXPECT_EQ(std::string::npos, bytes.find(secret)) << vyxtest::U8(path);
                EXPECT_EQ(std::string::npos, bytes.find(utf16)) << vyxtest::U8(path);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        };
        // With an empty root the walk would start at the top of the current drive.
        ASSERT_FALSE(EngineSession().DataRoot().empty());
        walk(EngineSession().DataRoot());
    }
    std::unique_ptr<CTrayDlg> m_dlg;
    RelaySleepFunction m_oldSleep = NULL;
    std::wstring m_folder;
};

TEST_F(RelayTest, APasswordRequestIsAnsweredInTheEncipheredForm)
{
    WriteRequest({{"Job", "pswd"}, {"User", "OFFICE\\bob"}});
    std::wstring shownUser;
    // The accented letter in the password shows that characters beyond ASCII survive the way from
    // the edit to the file. The picture is taken before OK, while the window still exists.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        shownUser = vyxtest::GetText(pDlg->m_hWnd, IDC_RETRY_USER);
        EXPECT_TRUE((GetWindowLongW(vyxtest::FindControl(pDlg->m_hWnd, IDC_RETRY_PASSWORD), GWL_STYLE) & ES_PASSWORD) != 0);
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_PASSWORD, L"S3cr\u00e9t-Pa55");
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_CONFIRM, L"S3cr\u00e9t-Pa55");
        Shot(pDlg->m_hWnd);
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    // The dialog runs modally inside this call, so the files hold the answer when it returns.
    EXPECT_EQ(0, m_dlg->OnRelayTray(0, 0));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(L"OFFICE\\bob", shownUser);
    EXPECT_EQ(1, g_sleeps) << "the read that found the request is followed by its pause too";
    // Question and answer use separate sections: the engine's keys stand in RCTray, the tray's
    // answer in JBRCtrl.
    EXPECT_EQ("OFFICE\\bob", Read(Request(), "JBRCtrl", "User"));
    EXPECT_EQ(vyxtest::U8(L"S3cr\u00e9t-Pa55"), Read(Request(), "JBRCtrl", "Pswd", true));
    EXPECT_EQ("yes", Read(Request(), "JBRCtrl", "Response"));
    // A "yes" is written to JBRCtrl, while a "no" goes to RCTray; the other section stays without
    // a Response.
    EXPECT_EQ("<missing>", Read(Request(), "RCTray", "Response"));
    EXPECT_EQ("pswd", Read(Request(), "RCTray", "Job")) << "the engine's keys stay";
    // The signal file is written for a "yes" and for a "no", so whoever waits can stop in both
    // cases.
    EXPECT_EQ("yes", Read(Signal(), "Test", "Test"));
    ExpectNowhereInClear(vyxtest::U8(L"S3cr\u00e9t-Pa55"));
}

TEST_F(RelayTest, AMismatchKeepsTheDialogOpenAndACancelAnswersNo)
{
    WriteRequest({{"Job", "pswd"}, {"User", "bob"}});
    // The dialog's complaints are answered here; a real box would hold up the driver's action.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    int calls = 0;
    bool stayed = false;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        ++calls;
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_PASSWORD, L"one");
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_CONFIRM, L"two");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
        // Looked at inside the action, because the window is gone once OnRelayTray returns.
        stayed = IsWindow(pDlg->m_hWnd) && IsWindowVisible(pDlg->m_hWnd);
        // Two empty entries match each other but are refused as incomplete, which gives the second
        // message box.
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_PASSWORD, L"");
        vyxtest::TypeText(pDlg->m_hWnd, IDC_RETRY_CONFIRM, L"");
        vyxtest::Click(pDlg->m_hWnd, IDOK);
        // Ends the modal loop, which both refused entries have left running.
        vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
    });
    m_dlg->OnRelayTray(0, 0);
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(L"Password entry incomplete or mismatched. Please correct your entry.", boxes.Boxes()[0].text);
    EXPECT_TRUE((boxes.Boxes()[0].type & MB_ICONINFORMATION) != 0);
    EXPECT_EQ("no", Read(Request(), "RCTray", "Response"));
    EXPECT_EQ("<missing>", Read(Request(), "JBRCtrl", "Response"));
    EXPECT_EQ("<missing>", Read(Request(), "JBRCtrl", "Pswd"));
    EXPECT_EQ("yes", Read(Signal(), "Test", "Test"));
}

// A question without its text, or with a text longer than the relay's values, is answered "no"
// at once without a dialog (the engine then stops waiting); the question itself stays.
TEST_F(RelayTest, RequestsWithoutTheirKeyOrWithAnOverlongOneAnswerNo)
{
    // 300 characters are more than a value of the relay may have.
    const std::string overlong(300, 'u');
    // One unanswerable question; a null key means that the request holds nothing but its Job.
    struct Case
    {
        const char* job;
        const char* key;
        const char* value;
    };
    const Case cases[] = {{"pswd", nullptr, nullptr}, {"skey", nullptr, nullptr}, {"pswd", "User", overlong.c_str()},
                          {"skey", "Type", overlong.c_str()}, {"skey", "Hint", overlong.c_str()}};
    for (const Case& c : cases) {
        // Without this the keys, the "no" and the signal of the previous case would still be there
        // and could satisfy the checks of this one.
        DeleteFileW(Request().c_str());
        DeleteFileW(Signal().c_str());
        g_sleeps = 0;
        // The key under test is written last and replaces the good value of the same name: in the
        // third case User is first "bob" and then the overlong text.
        if (c.key)
            WriteRequest({{"Job", c.job}, {"User", "bob"}, {"Type", "QT_QUERY_SECRET_KEY"}, {c.key, c.value}});
        else
            WriteRequest({{"Job", c.job}});
        // Should a dialog appear after all, it is closed and counted, so the case fails instead of
        // hanging.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDOK); });
        m_dlg->OnRelayTray(0, 0);
        const std::string what = std::string(c.job) + " " + (c.key ? c.key : "without its key");
        EXPECT_EQ(0, driver.Calls()) << what << ": no dialog";
        EXPECT_EQ(1, g_sleeps) << what << ": answered at the first read";
        EXPECT_EQ("no", Read(Request(), "RCTray", "Response")) << what;
        EXPECT_EQ(c.job, Read(Request(), "RCTray", "Job")) << what;
        EXPECT_EQ("yes", Read(Signal(), "Test", "Test")) << what;
    }
}

TEST_F(RelayTest, NoRequestWithinSixtyReadsWritesNothing)
{
    // The job's name is compared with its case, so "PSWD" is no request and the relay keeps
    // reading until its reads are used up.
    WriteRequest({{"Job", "PSWD"}, {"User", "bob"}});
    vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDCANCEL); });
    m_dlg->OnRelayTray(0, 0);
    EXPECT_EQ(kRelayReads, g_sleeps);
    EXPECT_EQ(0, driver.Calls());
    EXPECT_EQ("<missing>", Read(Request(), "RCTray", "Response"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Signal().c_str())) << "no signal after a time-out";
}

TEST_F(RelayTest, ARequestFoundByTheLastReadIsAnswered)
{
    // "wait" is not a job the relay answers, so it goes on reading.
    WriteRequest({{"Job", "wait"}, {"User", "bob"}});
    // With sixty reads, pause 59 follows read 59; the request changed there is found by read 60,
    // the last. That read has its pause too, hence the full count below. User remains from the
    // first write, so the question is complete.
    g_onSleep = [&](int n) {
        if (n == kRelayReads - 1)
            WriteRequest({{"Job", "pswd"}});
    };
    vyxtest::ModalDriver driver([&](CWnd* pDlg) { vyxtest::Click(pDlg->m_hWnd, IDCANCEL); });
    m_dlg->OnRelayTray(0, 0);
    EXPECT_EQ(kRelayReads, g_sleeps);
    EXPECT_EQ(1, driver.Calls());
    EXPECT_EQ("no", Read(Request(), "RCTray", "Response"));
    EXPECT_EQ("yes", Read(Signal(), "Test", "Test"));
}

TEST_F(RelayTest, AMissingRequestFileIsLeftAlone)
{
    m_dlg->OnRelayTray(0, 0);
    // Without the file the relay gives up before its first pause, and it creates neither file.
    EXPECT_EQ(0, g_sleeps);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Request().c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Signal().c_str()));
}

// One row of the question-type table: the type text as the engine sends it and how the key dialog
// must look for it.
struct KeyCase
{
    const char* type;
    UINT prompt;      // 0: the template's text
    bool saveShown;
    bool saveTicked;
    bool skipShown;
};

// Adds the table row to RelayTest, so the parameterised test gets the same folder, dialog and
// pause function.
class RelayKeyTest : public RelayTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RelayKeyTest, TheKeyDialogFollowsTheQuestionType)
{
    const KeyCase& c = GetParam();
    WriteRequest({{"Job", "skey"}, {"Type", c.type}, {"Hint", "The key of the office backup"}});
    std::wstring prompt, hint;
    bool saveShown = false, skipShown = false, saveTicked = false;
    // The state is copied out while the dialog lives and compared after it has closed.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        HWND h = pDlg->m_hWnd;
        prompt = vyxtest::GetText(h, IDC_KEY_PROMPT);
        hint = vyxtest::GetText(h, IDC_KEY_HINT);
        // The visibility is read, not the mere presence: a control that doesn't suit the question
        // is hidden.
        saveShown = IsWindowVisible(vyxtest::FindControl(h, IDC_KEY_SAVE_DEFAULT)) != FALSE;
        skipShown = IsWindowVisible(vyxtest::FindControl(h, IDC_KEY_SKIP)) != FALSE;
        saveTicked = vyxtest::GetCheck(h, IDC_KEY_SAVE_DEFAULT) == BST_CHECKED;
        EXPECT_EQ(vyxtest::FindControl(h, IDC_KEY_EDIT), GetFocus());
        // The key contains the type, so the value found in the file belongs to this row.
        vyxtest::TypeText(h, IDC_KEY_EDIT, L"k3y-of-" + vyxtest::FromU8(c.type));
        Shot(h);
        vyxtest::Click(h, IDOK);
    });
    m_dlg->OnRelayTray(0, 0);
    EXPECT_EQ(1, driver.Calls());
    CString expected;
    // A known type loads its prompt from the string table; an unknown one leaves the text of the
    // dialog template.
    if (c.prompt != 0)
        expected.LoadString(c.prompt);
    else
        expected = L"Enter the encryption key of the backup.";
    EXPECT_EQ(std::wstring(expected.GetString()), prompt);
    EXPECT_EQ(L"The key of the office backup", hint);
    // For the unknown type only the prompt is compared here; its tick still shows in SaveAsDefault
    // below.
    if (c.prompt != 0) {
        EXPECT_EQ(c.saveShown, saveShown);
        EXPECT_EQ(c.skipShown, skipShown);
        EXPECT_EQ(c.saveTicked, saveTicked);
    }
    EXPECT_EQ(std::string("k3y-of-") + c.type, Read(Request(), "JBRCtrl", "SKey", true));
    // OK writes Skipped as "no" even when the Skip button was not offered.
    EXPECT_EQ("no", Read(Request(), "JBRCtrl", "Skipped"));
    // The condition covers both sides of the "or": the unknown type and QT_CURRENT_KEY_INVALID
    // expect "yes", QT_OLD_KEY_INVALID with its cleared tick expects "no".
    EXPECT_EQ(c.prompt == 0 || c.saveTicked ? "yes" : "no", Read(Request(), "JBRCtrl", "SaveAsDefault"));
    EXPECT_EQ("yes", Read(Request(), "JBRCtrl", "Response"));
    EXPECT_EQ("yes", Read(Signal(), "Test", "Test"));
    ExpectNowhereInClear(std::string("k3y-of-") + c.type);
}

// The type text also names the test, and such a name may hold only letters, digits and
// underscores; a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Types, RelayKeyTest,
                         ::testing::Values(KeyCase{"QT_CURRENT_KEY_INVALID", IDS_KEY_CURRENT_INVALID, true, true, true},
                                           KeyCase{"QT_OLD_KEY_INVALID", IDS_KEY_OLD_INVALID, false, false, true},
                                           KeyCase{"QT_RESTORE_FILELIST_KEY_INVALID", IDS_KEY_RESTORE_INVALID, false, false, true},
                                           KeyCase{"QT_RESTORE_KEY_INVALID", IDS_KEY_RESTORE_INVALID, false, false, false},
                                           KeyCase{"QT_QUERY_SECRET_KEY", IDS_KEY_QUERY, false, false, false},
                                           KeyCase{"QT_ROC_ENTER_SECRET_KEY", IDS_KEY_ROC_ENTER, false, false, false},
                                           KeyCase{"Other_text", 0, true, true, true}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.type); });

TEST_F(RelayTest, AnEmptyKeyIsRefusedAndSkipAnswersNo)
{
    WriteRequest({{"Job", "skey"}, {"Type", "QT_CURRENT_KEY_INVALID"}});
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    bool stayed = false;
    // OK on the empty edit brings the message box and leaves the dialog open. A key is then typed
    // before Skip, to show that skipping drops what stands in the edit.
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        vyxtest::Click(pDlg->m_hWnd, IDOK);
        stayed = IsWindowVisible(pDlg->m_hWnd) != FALSE;
        vyxtest::TypeText(pDlg->m_hWnd, IDC_KEY_EDIT, L"not-sent");
        vyxtest::Click(pDlg->m_hWnd, IDC_KEY_SKIP);
    });
    m_dlg->OnRelayTray(0, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(1u, boxes.Boxes().size());
    CString empty;
    empty.LoadString(IDS_KEY_EMPTY);
    EXPECT_EQ(std::wstring(empty.GetString()), boxes.Boxes()[0].text);
    // Skip is answered like a cancel: "no" in RCTray and no key in JBRCtrl.
    EXPECT_EQ("no", Read(Request(), "RCTray", "Response"));
    EXPECT_EQ("<missing>", Read(Request(), "JBRCtrl", "SKey"));
    ExpectNowhereInClear("not-sent");
}

// Needs neither tray nor engine, so it has no fixture. The numbers follow the order of the table
// above, from 1 for the first type to 6 for the sixth; 0 stands for a text that is not known.
TEST(RelayQuestionTypes, TextsMapExactly)
{
    EXPECT_EQ(1, RelayQuestionType(L"QT_CURRENT_KEY_INVALID"));
    EXPECT_EQ(6, RelayQuestionType(L"QT_ROC_ENTER_SECRET_KEY"));
    // One trailing space is enough to make the text unknown; nothing is trimmed.
    EXPECT_EQ(0, RelayQuestionType(L"QT_ROC_ENTER_SECRET_KEY "));
    EXPECT_EQ(0, RelayQuestionType(L""));
    EXPECT_TRUE(IsRelayForThisSession(std::to_wstring(RelaySession()).c_str()));
    // The session number is held to the same exactness.
    EXPECT_FALSE(IsRelayForThisSession((std::to_wstring(RelaySession()) + L" ").c_str()));
}

TEST(RelayDialogBuffers, SecureClearEmptiesTheText)
{
    CString secret = L"wipe me";
    // Works on the caller's own string, which is left valid and empty.
    SecureClear(secret);
    EXPECT_TRUE(secret.IsEmpty());
}

} // namespace
