// The language libraries: found and loaded by the programs' loader, their texts and the UI
// kit's templates found by number, with the controls the kit's dialogs expect.
#include <gtest/gtest.h>
#include <afxwin.h>
#include "TestPrograms.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitIds.h"
#include "VyxUtils.h"
#include "WindowTestApp.h"

namespace {

// Loads the programs' language libraries and checks what can then be fetched from them by number:
// strings, dialog templates, an icon, a cursor, a bitmap and an HTML resource. LoadAppResources
// makes the library the current resource handle, and CString::LoadString and CDialog look there,
// so a test has to load before it fetches. That handle is shared by the tests; the fixture
// therefore frees it in TearDown, which also runs when an ASSERT has ended a test early. The
// engine's library is loaded and freed by its own pair of functions, which the fixture does not
// cover.
class LanguageLibrary : public testing::Test
{
protected:
    void TearDown() override { FreeAppResources(); }
};

TEST_F(LanguageLibrary, LoaderMakesTheLibraryTheResourceHandle)
{
    ASSERT_TRUE(LoadAppResources(L"Zelq_Online_Backup", vyxtest::ProgramFolder().c_str()));
    HMODULE hLib = GetAppResourceHandle();
    ASSERT_NE(nullptr, hLib);
    EXPECT_EQ(hLib, AfxGetResourceHandle());

    CString text;
    EXPECT_TRUE(text.LoadString(5213));
    EXPECT_EQ(L"Credentials", text) << "a text of the library";
    EXPECT_TRUE(text.LoadString(IDS_TEST_TEXT));
    EXPECT_EQ(L"Text from the program", text) << "a text the library lacks comes from the program";
    // AfxFindResourceHandle tells which module holds a resource. The credentials template has to
    // come from the library, while the test's own template below is found in the program.
    EXPECT_EQ(hLib, AfxFindResourceHandle(MAKEINTRESOURCE(IDD_CREDENTIALS), RT_DIALOG));
    EXPECT_EQ(AfxGetInstanceHandle(), AfxFindResourceHandle(MAKEINTRESOURCE(IDD_TEST_DDX), RT_DIALOG));

    // TearDown calls this a second time, so FreeAppResources has to accept a call when nothing is
    // loaded any more.
    FreeAppResources();
    EXPECT_EQ(AfxGetInstanceHandle(), AfxGetResourceHandle()) << "back to the program's own resources";
}

TEST_F(LanguageLibrary, MissingLibraryIsReportedAndChangesNothing)
{
    // Taken before the failed load, so that the last check compares with the handle that was
    // really in force.
    HINSTANCE hBefore = AfxGetResourceHandle();
    EXPECT_FALSE(LoadAppResources(L"NoSuchProgram", vyxtest::ProgramFolder().c_str()));
    EXPECT_EQ(nullptr, GetAppResourceHandle());
    EXPECT_EQ(hBefore, AfxGetResourceHandle());
}

TEST_F(LanguageLibrary, EveryProgramsLibraryLoads)
{
    struct Case
    {
        const wchar_t* program;
        const wchar_t* folder;  // below the program folder
        UINT stringId;
        const wchar_t* text;
    } cases[] = {
        {L"Zelq_Online_Backup", L"", 3028, L"The backup engine could not be started."},
        {L"VyxCtrl", L"", 3716, L"The product information of the backup engine could not be read."},
        {L"Rekovo", L"\\DR\\Resources", 5210, L"User name:"},
    };
    // The rounds load one library after another with no FreeAppResources between them, and each
    // text is expected from the library loaded last.
    for (const Case& c : cases) {
        // A subfolder brings its own leading backslash, so the empty entry leaves the program
        // folder as it is.
        const std::wstring folder = vyxtest::ProgramFolder() + c.folder;
        ASSERT_TRUE(LoadAppResources(c.program, folder.c_str())) << CStringA(c.program).GetString();
        CString text;
        EXPECT_TRUE(text.LoadString(c.stringId)) << CStringA(c.program).GetString();
        EXPECT_EQ(c.text, text) << CStringA(c.program).GetString();
    }
    // TearDown frees only the application's library, so the engine's is freed here. The EXPECT on
    // the text lets the test reach that call even when the text is wrong.
    ASSERT_TRUE(LoadEngineResources(vyxtest::ProgramFolder().c_str()));
    EXPECT_EQ(L"English", ZBQSS_get(1));
    FreeEngineResources();
}

struct Expected
{
    int id;
    // Window class name, compared without regard to case.
    const wchar_t* cls;
    DWORD styleBits;  // all of these must be set
};

struct TemplateCase
{
    UINT templateId;
    std::vector<Expected> controls;
};

// Creates each template as a plain CDialog and looks up its controls by ID, so a control that was
// renumbered, removed or given another class shows up here and not first in a dialog of the kit.
TEST_F(LanguageLibrary, UiKitTemplatesHoldTheControlsTheKitUses)
{
    ASSERT_TRUE(LoadAppResources(L"Zelq_Online_Backup", vyxtest::ProgramFolder().c_str()));
    const TemplateCase cases[] = {
        {IDD_ANIMATE_WAIT, {{IDC_WAIT_STATUS, L"Static", 0}, {IDC_WAIT_LINE1, L"Static", 0}, {IDC_WAIT_LINE2, L"Static", 0},
                            {IDC_WAIT_HIDE, L"Button", 0}, {IDCANCEL, L"Button", 0}}},
        {IDD_DOWNLOAD_PROGRESS, {{IDC_DOWNLOAD_STATUS, L"Static", 0}, {IDC_DOWNLOAD_PROGRESS, L"msctls_progress32", 0}, {IDCANCEL, L"Button", 0}}},
        {IDD_ENCRYPT_PROMPT, {{IDC_ENCRYPT_PASSWORD, L"Edit", ES_PASSWORD}, {IDOK, L"Button", BS_DEFPUSHBUTTON}, {IDCANCEL, L"Button", 0}}},
        {IDD_FOLDER_NAME, {{IDC_FOLDER_NAME_TEXT, L"Edit", 0}, {IDC_FOLDER_NAME_LOCATION, L"Edit", ES_READONLY}, {IDOK, L"Button", 0}}},
        {IDD_GENERIC_MSG, {{IDC_GENMSG_ICON, L"Static", SS_ICON}, {IDC_GENMSG_TEXT1, L"Static", 0}, {IDC_GENMSG_TEXT2, L"Static", 0},
                           {IDC_GENMSG_BUTTON1, L"Button", 0}, {IDC_GENMSG_BUTTON2, L"Button", 0}, {IDC_GENMSG_BUTTON3, L"Button", 0},
                           {IDC_GENMSG_DONTASK, L"Button", BS_AUTOCHECKBOX}}},
        {IDD_HTML_PANEL, {{IDC_HTML_ADDRESS, L"Edit", 0}, {IDC_HTML_APPLY, L"Button", 0}}},
        {IDD_CREDENTIALS, {{IDC_CRED_LABEL_INFO, L"Static", 0}, {IDC_CRED_LABEL_USER, L"Static", 0}, {IDC_CRED_LABEL_PASSWORD, L"Static", 0},
                           {IDC_CRED_LABEL_DOMAIN, L"Static", 0}, {IDC_CRED_USER, L"Edit", 0}, {IDC_CRED_PASSWORD, L"Edit", ES_PASSWORD},
                           {IDC_CRED_DOMAIN, L"Edit", 0}}},
    };
    for (const TemplateCase& c : cases) {
        CDialog dlg(c.templateId);
        // Create makes a modeless dialog with all its controls at once, so they can be examined
        // without a modal loop. DestroyWindow at the end of the round closes it.
        ASSERT_TRUE(dlg.Create(c.templateId)) << "template " << c.templateId;
        for (const Expected& e : c.controls) {
            HWND hCtrl = ::GetDlgItem(dlg.m_hWnd, e.id);
            // An ASSERT, because the class name and style below can only be read from an existing
            // window.
            ASSERT_NE(nullptr, hCtrl) << "template " << c.templateId << " control " << e.id;
            EXPECT_EQ(0, _wcsicmp(e.cls, vyxtest::ClassName(hCtrl).c_str()))
                << "template " << c.templateId << " control " << e.id << " is " << CStringA(vyxtest::ClassName(hCtrl).c_str()).GetString();
            const DWORD style = static_cast<DWORD>(::GetWindowLongW(hCtrl, GWL_STYLE));
            // With ES_PASSWORD (0x20) the masked style must be 0x20 again; with 0 both sides are 0
            // and the style does not matter.
            EXPECT_EQ(e.styleBits, style & e.styleBits) << "template " << c.templateId << " control " << e.id;
        }
        // WM_GETFONT answers NULL for a dialog without a font of its own. GetObject then fails and
        // lf stays zeroed, so a height of 0 means the template has no font.
        LOGFONTW lf = {};
        ::GetObjectW(reinterpret_cast<HFONT>(dlg.SendMessage(WM_GETFONT)), sizeof(lf), &lf);
        EXPECT_NE(0, lf.lfHeight) << "template " << c.templateId << " has its font";
        dlg.DestroyWindow();
    }
    // Icon, cursor and HTML page are asked from the library's handle directly, so a resource of
    // the same number in the program cannot stand in for them.
    EXPECT_NE(nullptr, ::LoadIconW(GetAppResourceHandle(), MAKEINTRESOURCEW(IDI_GENMSG)));
    EXPECT_NE(nullptr, ::LoadCursorW(GetAppResourceHandle(), MAKEINTRESOURCEW(IDC_HAND_CURSOR)));
    CBitmap checks;
    // bm is not initialised and is filled only by GetBitmap, so the test must stop here if the
    // bitmap is not there.
    ASSERT_TRUE(checks.LoadBitmap(IDB_CHECKS));
    BITMAP bm;
    checks.GetBitmap(&bm);
    EXPECT_EQ(16, bm.bmHeight) << "16-pixel check pictures";
    EXPECT_NE(nullptr, ::FindResourceW(GetAppResourceHandle(), MAKEINTRESOURCEW(IDR_HTML_PANEL), RT_HTML));
}

TEST_F(LanguageLibrary, PictureOfTheCredentialsDialog)
{
    ASSERT_TRUE(LoadAppResources(L"Zelq_Online_Backup", vyxtest::ProgramFolder().c_str()));
    CDialog dlg(IDD_CREDENTIALS);
    ASSERT_TRUE(dlg.Create(IDD_CREDENTIALS));
    // Relies on the four label IDs being consecutive and in the same order as strings 5209 to
    // 5212: for i = 1 the label IDC_CRED_LABEL_INFO + 1 gets string 5210.
    for (int i = 0; i < 4; i++) {
        CString text;
        text.LoadString(5209 + i);
        dlg.SetDlgItemText(IDC_CRED_LABEL_INFO + i, text);
    }
    dlg.SetDlgItemText(IDC_CRED_USER, L"backup");
    dlg.SetDlgItemText(IDC_CRED_PASSWORD, L"secret");
    dlg.ShowWindow(SW_SHOW);
    // Lets the dialog handle its waiting messages, painting among them, before the picture is
    // taken.
    vyxtest::PumpPending();
    const std::wstring path = vyxtest::ShotPath(L"LanguageLibrary.PictureOfTheCredentialsDialog");
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(dlg.m_hWnd, path, &error)) << CStringA(error.c_str()).GetString();
    printf("picture: %ls\n", path.c_str());
    WCHAR shown[32] = L"";
    ::GetWindowTextW(::GetDlgItem(dlg.m_hWnd, IDC_CRED_PASSWORD), shown, 32);
    EXPECT_STREQ(L"secret", shown) << "the text is kept; the control shows only its password character";
    // EM_GETPASSWORDCHAR answers 0 for an edit control that shows its text in the clear.
    EXPECT_NE(0, ::SendDlgItemMessageW(dlg.m_hWnd, IDC_CRED_PASSWORD, EM_GETPASSWORDCHAR, 0, 0));
    dlg.DestroyWindow();
}

} // namespace
