// The small dialogs: the password prompt refuses an empty password (button and Enter), a field
// check keeps the focus, the credentials dialog returns what was typed (its password edit is a
// password field), the message dialog follows its style and check-box text, styled text draws
// with its static's styles.
#include <gtest/gtest.h>
#include "CDlgAccess.h"
#include "CEncryptPromptDlg.h"
#include "CFolderName.h"
#include "GenericMsgDlg.h"
#include "StyleText.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitTestIds.h"

namespace {

// A picture that cannot be saved fails the test with the reason but lets it run on.
void Shot(HWND hWnd, const wchar_t* name)
{
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(hWnd, vyxtest::ShotPath(name), &error)) << CStringA(error.c_str()).GetString();
}

TEST(EncryptPromptDlg, ReturnsThePasswordTypedAndRefusesAnEmptyOne)
{
    // Answers the refusal's message box with OK. Without it the box would wait for a user and
    // block the test.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    CEncryptPromptDlg dlg;
    // Both flags start with the value the test does not expect, so a callback that never ran fails
    // the checks after the dialog.
    bool okInitiallyEnabled = true;
    BOOL enterSwallowed = FALSE;
    // PromptPassword does not return until the dialog closes, so everything done to the open
    // dialog has to happen in this callback.
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        HWND h = pWnd->m_hWnd;
        okInitiallyEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDOK)) != FALSE;
        EXPECT_EQ(20, static_cast<int>(::SendDlgItemMessageW(h, IDC_ENCRYPT_PASSWORD, EM_GETLIMITTEXT, 0, 0)));
        EXPECT_NE(0, ::GetWindowLongW(::GetDlgItem(h, IDC_ENCRYPT_PASSWORD), GWL_STYLE) & ES_PASSWORD);
        // Enter in the empty field is refused before the dialog sees it.
        ::SetFocus(::GetDlgItem(h, IDC_ENCRYPT_PASSWORD));
        // The key message is built by hand and given straight to PreTranslateMessage, so only that
        // filter is tested and nothing is dispatched to the edit.
        MSG msg = {::GetDlgItem(h, IDC_ENCRYPT_PASSWORD), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
        enterSwallowed = dlg.PreTranslateMessage(&msg);
        // OK pressed anyway on an empty field: told, and the dialog stays.
        dlg.SendMessage(WM_COMMAND, IDOK, 0);
        // The command was sent past the disabled button, so it is the handler itself that has to
        // refuse the empty field.
        EXPECT_TRUE(::IsWindow(h));
        vyxtest::TypeText(h, IDC_ENCRYPT_PASSWORD, L"s3cret");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDOK)));
        Shot(h, L"EncryptPromptDlg");
        vyxtest::Click(h, IDOK);
    });
    CString password = L"untouched";
    EXPECT_EQ(IDOK, dlg.PromptPassword(password));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_FALSE(okInitiallyEnabled);
    EXPECT_TRUE(enterSwallowed);
    // One box for two attempts: the forced OK reports the empty field, while Enter is swallowed
    // without a message.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(L"Please enter a password.", boxes.Boxes()[0].text);
    EXPECT_EQ(L"s3cret", std::wstring(password.GetString()));
}

TEST(EncryptPromptDlg, CancelLeavesTheCallersText)
{
    CEncryptPromptDlg dlg;
    vyxtest::ModalDriver driver([](CWnd* pWnd) {
        vyxtest::TypeText(pWnd->m_hWnd, IDC_ENCRYPT_PASSWORD, L"typed");
        vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
    });
    CString password = L"before";
    // The typed text must be dropped, because the caller's string may change only when the dialog
    // ends with OK.
    EXPECT_EQ(IDCANCEL, dlg.PromptPassword(password));
    EXPECT_EQ(L"before", std::wstring(password.GetString()));
}

// A field check: the first field accepts only "ok".
class CTestValidDlg : public CValidDlg
{
public:
    CTestValidDlg() : CValidDlg(IDD_TEST_VALID) {}
    // Records the id before judging it, so the test can see which fields were checked and in what
    // order, whatever the verdict was. All fields but the first are accepted.
    BOOL ValidateField(UINT nID) override
    {
        m_checked.push_back(nID);
        if (nID != IDC_TEST_FIELD1)
            return TRUE;
        CString s;
        GetDlgItemText(IDC_TEST_FIELD1, s);
        return s == L"ok";
    }
    std::vector<UINT> m_checked;
};

TEST(ValidDlg, TabOutOfARefusedFieldKeepsTheFocusAndCancelDoesNotCheck)
{
    CTestValidDlg dlg;
    // Created modeless, so the test can move the focus and pass in messages itself, with no modal
    // loop running.
    ASSERT_TRUE(dlg.Create(IDD_TEST_VALID));
    dlg.ShowWindow(SW_SHOW);
    HWND hField = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_FIELD1);
    ::SetFocus(hField);
    vyxtest::TypeText(dlg.m_hWnd, IDC_TEST_FIELD1, L"bad");
    MSG tab = {hField, WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    // TRUE means the message was consumed, so the dialog's own Tab handling does not get to move
    // the focus.
    EXPECT_TRUE(dlg.PreTranslateMessage(&tab)) << "the Tab key is kept from the dialog";
    EXPECT_EQ(hField, ::GetFocus());

    // Leaving for Cancel is not checked; leaving for another field is.
    dlg.m_checked.clear();
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDCANCEL));
    // Pending messages are run before looking, so that a check which was posted rather than made
    // at once would show up too.
    vyxtest::PumpPending();
    EXPECT_TRUE(dlg.m_checked.empty()) << "checked " << dlg.m_checked.size();
    ::SetFocus(hField);
    ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_TEST_FIELD2));
    vyxtest::PumpPending();
    // Has to be fatal, since the next line reads element 0.
    ASSERT_FALSE(dlg.m_checked.empty());
    // The id is that of the field being left, not of the one receiving the focus.
    EXPECT_EQ(static_cast<UINT>(IDC_TEST_FIELD1), dlg.m_checked[0]);

    vyxtest::TypeText(dlg.m_hWnd, IDC_TEST_FIELD1, L"ok");
    ::SetFocus(hField);
    dlg.PreTranslateMessage(&tab);
    EXPECT_NE(hField, ::GetFocus()) << "an accepted field lets Tab move on";
    // No modal loop ends this dialog, so its window is destroyed here before the object goes out
    // of scope.
    dlg.DestroyWindow();
}

TEST(DlgAccess, ShowsTheValuesAndReturnsWhatWasTyped)
{
    CDlgAccess dlg;
    dlg.m_strUser = L"backup";
    dlg.m_strPassword = L"old";
    dlg.m_strDomain = L"WORKGROUP";
    // The members are filled before Create, because the controls get their first texts from them
    // while the dialog is initialized.
    ASSERT_TRUE(dlg.Create(IDD_CREDENTIALS, NULL));
    HWND h = dlg.m_hWnd;
    EXPECT_EQ(L"Credentials", vyxtest::GetText(h));
    EXPECT_EQ(L"User name:", vyxtest::GetText(h, IDC_CRED_LABEL_USER));
    EXPECT_EQ(L"Password:", vyxtest::GetText(h, IDC_CRED_LABEL_PASSWORD));
    EXPECT_EQ(L"backup", vyxtest::GetText(h, IDC_CRED_USER));
    EXPECT_EQ(L"WORKGROUP", vyxtest::GetText(h, IDC_CRED_DOMAIN));
    EXPECT_NE(0, ::GetWindowLongW(::GetDlgItem(h, IDC_CRED_PASSWORD), GWL_STYLE) & ES_PASSWORD) << "the password is hidden";
    vyxtest::TypeText(h, IDC_CRED_USER, L"admin");
    vyxtest::TypeText(h, IDC_CRED_PASSWORD, L"n3w pass");
    vyxtest::TypeText(h, IDC_CRED_DOMAIN, L"OFFICE");
    Shot(h, L"DlgAccess");
    vyxtest::Click(h, IDOK);
    EXPECT_EQ(L"admin", std::wstring(dlg.m_strUser.GetString()));
    EXPECT_EQ(L"n3w pass", std::wstring(dlg.m_strPassword.GetString()));
    EXPECT_EQ(L"OFFICE", std::wstring(dlg.m_strDomain.GetString()));
    // Ending a modeless dialog only hides its window, so it may still exist after OK and is then
    // destroyed here.
    if (dlg.m_hWnd)
        dlg.DestroyWindow();
}

// The two texts travel in opposite directions: the location goes from member to control, the name
// from control to member when OK is pressed.
TEST(FolderName, ExchangesBothTexts)
{
    CFolderName dlg;
    dlg.m_strLocation = L"D:\\Backups";
    vyxtest::ModalDriver driver([](CWnd* pWnd) {
        EXPECT_EQ(L"D:\\Backups", vyxtest::GetText(pWnd->m_hWnd, IDC_FOLDER_NAME_LOCATION));
        vyxtest::TypeText(pWnd->m_hWnd, IDC_FOLDER_NAME_TEXT, L"Monthly");
        Shot(pWnd->m_hWnd, L"FolderName");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(L"Monthly", std::wstring(dlg.m_strName.GetString()));
}

TEST(GenericMsgDlg, QuestionStyleAndTheDontAskBox)
{
    // The first row ticks the box and answers Yes, the second has no check text and answers No,
    // and the third uses the plain style and leaves a visible box unticked.
    const struct { int style; const wchar_t* check; bool tick; int press; int result; bool checked; } cases[] = {
        {GenericMsgDlg::STYLE_QUESTION, L"Do not ask me again", true, IDC_GENMSG_BUTTON1, IDOK, true},
        {GenericMsgDlg::STYLE_QUESTION, L"", false, IDC_GENMSG_BUTTON3, IDCANCEL, false},
        {0, L"Never show this", false, IDC_GENMSG_BUTTON1, IDOK, false}};
    for (const auto& c : cases)
    {
        // Each row gets a new dialog, so no tick or result carries over to the next.
        GenericMsgDlg dlg(NULL, c.style);
        dlg.m_strTitle = L"Question";
        dlg.m_strText1 = L"The job is still running.";
        dlg.m_strText2 = L"Stop it now?";
        dlg.m_strCheckText = c.check;
        dlg.m_bTinted = true;
        vyxtest::ModalDriver driver([&](CWnd* pWnd) {
            HWND h = pWnd->m_hWnd;
            EXPECT_EQ(L"Question", vyxtest::GetText(h));
            EXPECT_EQ(L"Stop it now?", vyxtest::GetText(h, IDC_GENMSG_TEXT2));
            const bool checkVisible = (::GetWindowLongW(::GetDlgItem(h, IDC_GENMSG_DONTASK), GWL_STYLE) & WS_VISIBLE) != 0;
            // The check box is shown exactly when it has a text, so the empty string of the second
            // row must hide it.
            EXPECT_EQ(c.check[0] != 0, checkVisible) << "check text '" << CStringA(c.check).GetString() << "'";
            const bool middleVisible = (::GetWindowLongW(::GetDlgItem(h, IDC_GENMSG_BUTTON2), GWL_STYLE) & WS_VISIBLE) != 0;
            // The question style has two answers and hides the middle button; style 0 in the third
            // row keeps it visible.
            EXPECT_EQ(c.style != GenericMsgDlg::STYLE_QUESTION, middleVisible);
            if (c.style == GenericMsgDlg::STYLE_QUESTION)
            {
                EXPECT_EQ(L"&Yes", vyxtest::GetText(h, IDC_GENMSG_BUTTON1));
                EXPECT_EQ(L"&No", vyxtest::GetText(h, IDC_GENMSG_BUTTON3));
            }
            if (c.tick)
                vyxtest::SetCheck(h, IDC_GENMSG_DONTASK, 1);
            // True for the first row only, so the picture is taken once.
            if (c.style == GenericMsgDlg::STYLE_QUESTION && c.tick)
                Shot(h, L"GenericMsgDlg_question");
            vyxtest::Click(h, IDC_GENMSG_BUTTON2);  // does nothing
            EXPECT_TRUE(::IsWindow(h));
            vyxtest::Click(h, c.press);
        });
        // DoModal reports IDOK or IDCANCEL, not the id of the button pressed: button 1 gives IDOK
        // and button 3 gives IDCANCEL.
        EXPECT_EQ(c.result, dlg.DoModal());
        // Asked after the window has gone, so the dialog must have stored the tick before it
        // closed.
        EXPECT_EQ(c.checked, dlg.IsDontAskChecked() != FALSE);
    }
}

TEST(StyleText, DrawFlagsFollowTheStaticStyles)
{
    // The alignment is a value in the low bits of the style, not a set of flags, and the plain
    // left, centre and right types wrap words. SS_CENTERIMAGE replaces wrapping with
    // DT_SINGLELINE, which DT_VCENTER needs in order to work. The ellipsis styles drop wrapping as
    // well, although their alignment type is SS_LEFT.
    const struct { DWORD style; UINT flags; } cases[] = {
        {SS_LEFT, DT_WORDBREAK},
        {SS_CENTER | SS_CENTERIMAGE, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {SS_RIGHT | SS_NOPREFIX, DT_RIGHT | DT_NOPREFIX | DT_WORDBREAK},
        {SS_ENDELLIPSIS, DT_WORD_ELLIPSIS | DT_END_ELLIPSIS},
        {SS_PATHELLIPSIS, DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS},
        {SS_LEFTNOWORDWRAP, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, StyleText::DrawFlagsForStyle(c.style)) << "style 0x" << std::hex << c.style;
}

TEST(StyleText, PaintsItsTextInItsColours)
{
    CDialog host(IDD_TEST_STYLE);
    ASSERT_TRUE(host.Create(IDD_TEST_STYLE));
    StyleText text;
    // Attaches the object to the host's existing static, so the setters below act on a real
    // window.
    ASSERT_TRUE(text.SubclassDlgItem(IDC_TEST_STYLETEXT, &host));
    text.SetTextFont(22, TRUE);
    text.SetTextColor(RGB(200, 0, 0));
    text.SetBkColor(RGB(255, 255, 200));
    EXPECT_EQ(L"Backup finished", std::wstring(text.SetText(L"Backup finished").GetString()));
    LOGFONT lf;
    // Asks the control through WM_GETFONT, so the font checked is the one it reports as in use.
    ASSERT_NE(0, ::GetObjectW(reinterpret_cast<HFONT>(text.SendMessage(WM_GETFONT)), sizeof(lf), &lf));
    // A positive lfHeight is a cell height; a negative one would stand for a character height.
    EXPECT_EQ(22, lf.lfHeight);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_EQ(L"Tahoma", std::wstring(lf.lfFaceName));

    std::vector<DWORD> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(vyxtest::CaptureWindow(text.m_hWnd, pixels, w, h));
    size_t red = 0;
    // Captured pixels hold red in bits 16 to 23, the reverse of a COLORREF. The text colour (200,
    // 0, 0) arrives as 0xC80000 and passes with 200, 0 and 0, while the background (255, 255, 200)
    // fails on green. The limits are loose so that slightly blended edge pixels still count.
    for (DWORD px : pixels)
        if (((px >> 16) & 0xFF) > 150 && ((px >> 8) & 0xFF) < 60 && (px & 0xFF) < 60)
            ++red;
    EXPECT_GT(red, 20u) << "red text pixels in " << w << "x" << h;
    Shot(host.m_hWnd, L"StyleText");
    // Detached while the static still exists; the host destroys its child window on the next line.
    text.UnsubclassWindow();
    host.DestroyWindow();
}

} // namespace
