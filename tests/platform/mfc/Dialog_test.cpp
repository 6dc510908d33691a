// Dialogs from templates: data exchange both ways with its checks and messages, modal runs
// driven through the modal seam, and a picture of the dialog.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxdialogex.h>
#include <string>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// A dialog with one member for each kind of exchange, used by the modeless tests and by most modal
// ones. Creating it fills the lists and then copies the members into the controls;
// UpdateData(TRUE) or OK copies them back through the same DoDataExchange. The tests act on the
// controls and compare the members, or the other way round. The counters tell how often the dialog
// was initialised and how often the name field reported a change.
class CDdxDialog : public CDialog
{
public:
    CDdxDialog() : CDialog(IDD_TEST_DDX) {}
    CString m_name = L"Documents";
    int m_count = 12;
    // Larger than 32 bits can hold, so a conversion that cuts the value would show.
    LONGLONG m_size = 5000000000LL;
    int m_check = 1;
    // A zero-based index into the radio group: 2 means that the third button is checked.
    int m_radio = 2;
    CString m_combo = L"Tape";
    int m_list = 1;
    CEdit m_nameEdit;
    int m_nChanges = 0;
    int m_nInit = 0;

protected:
    BOOL OnInitDialog() override
    {
        ++m_nInit;
        // The lists are filled before the base class runs, because its OnInitDialog loads the
        // data. With empty lists there would be no "Tape" and no item 1 to select.
        CComboBox* pCombo = static_cast<CComboBox*>(GetDlgItem(IDC_DDX_COMBO));
        for (LPCTSTR item : {L"Disk", L"Tape", L"Online"})
            pCombo->AddString(item);
        CListBox* pList = static_cast<CListBox*>(GetDlgItem(IDC_DDX_LIST));
        for (LPCTSTR item : {L"First", L"Second", L"Third"})
            pList->AddString(item);
        return CDialog::OnInitDialog();
    }
    // Runs in both directions, depending on pDX. Each check follows directly after the exchange of
    // the value it checks. When saving, a refused value ends the pass, so the members further down
    // keep their old values.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, IDC_DDX_NAME, m_nameEdit);
        DDX_Text(pDX, IDC_DDX_NAME, m_name);
        DDV_MaxChars(pDX, m_name, 10);
        DDX_Text(pDX, IDC_DDX_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 0, 1000);
        DDX_Text(pDX, IDC_DDX_SIZE, m_size);
        DDX_Check(pDX, IDC_DDX_CHECK, m_check);
        DDX_Radio(pDX, IDC_DDX_RADIO1, m_radio);
        DDX_CBString(pDX, IDC_DDX_COMBO, m_combo);
        DDX_LBIndex(pDX, IDC_DDX_LIST, m_list);
    }
    afx_msg void OnNameChange() { ++m_nChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDdxDialog, CDialog)
    ON_EN_CHANGE(IDC_DDX_NAME, &CDdxDialog::OnNameChange)
END_MESSAGE_MAP()

class ModelessDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.Create(IDD_TEST_DDX)) << "Create failed, error " << GetLastError();
    }
    void TearDown() override
    {
        // The handle is NULL when Create failed, and then there is nothing to destroy. m_dlg is a
        // member of the fixture, so destroying the window does not free the object.
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
    }
    HWND Dlg() const { return m_dlg.m_hWnd; }
    CDdxDialog m_dlg;
};

TEST_F(ModelessDialog, InitialisationFillsTheControlsFromTheMembers)
{
    EXPECT_EQ(1, m_dlg.m_nInit);
    EXPECT_EQ(L"Documents", vyxtest::GetText(Dlg(), IDC_DDX_NAME));
    EXPECT_EQ(L"12", vyxtest::GetText(Dlg(), IDC_DDX_COUNT));
    EXPECT_EQ(L"5000000000", vyxtest::GetText(Dlg(), IDC_DDX_SIZE));
    EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(Dlg(), IDC_DDX_CHECK));
    EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(Dlg(), IDC_DDX_RADIO1));
    // m_radio starts as 2, which selects the third button and leaves the first one clear.
    EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(Dlg(), IDC_DDX_RADIO3));
    EXPECT_EQ(L"Tape", vyxtest::GetText(Dlg(), IDC_DDX_COMBO));
    EXPECT_EQ(1, ::SendDlgItemMessageW(Dlg(), IDC_DDX_LIST, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(::GetDlgItem(Dlg(), IDC_DDX_NAME), m_dlg.m_nameEdit.m_hWnd) << "DDX_Control attaches the member";
    EXPECT_EQ(10, ::SendDlgItemMessageW(Dlg(), IDC_DDX_NAME, EM_GETLIMITTEXT, 0, 0)) << "DDV_MaxChars limits the edit";
    // Setting the text of an edit raises EN_CHANGE, but the dialog holds back control
    // notifications while UpdateData runs.
    EXPECT_EQ(0, m_dlg.m_nChanges) << "no change notifications while the data is being loaded";
}

TEST_F(ModelessDialog, WhatTheUserEntersComesBackIntoTheMembers)
{
    ASSERT_TRUE(vyxtest::TypeText(Dlg(), IDC_DDX_NAME, L"Music"));
    // One notification is expected for the whole word, not one for each letter.
    EXPECT_EQ(1, m_dlg.m_nChanges) << "typing notifies the dialog";
    // The blanks around the number must not stop it from being read as 42.
    vyxtest::TypeText(Dlg(), IDC_DDX_COUNT, L" 42 ");
    vyxtest::TypeText(Dlg(), IDC_DDX_SIZE, L"-9000000000");
    // The box starts checked, so one click clears it and m_check comes back as 0.
    vyxtest::Click(Dlg(), IDC_DDX_CHECK);
    vyxtest::Click(Dlg(), IDC_DDX_RADIO1);
    vyxtest::SelectString(Dlg(), IDC_DDX_COMBO, L"Online");
    vyxtest::SelectItem(Dlg(), IDC_DDX_LIST, 2);

    ASSERT_TRUE(m_dlg.UpdateData(TRUE));
    EXPECT_EQ(L"Music", m_dlg.m_name);
    EXPECT_EQ(42, m_dlg.m_count);
    EXPECT_EQ(-9000000000LL, m_dlg.m_size);
    EXPECT_EQ(0, m_dlg.m_check);
    EXPECT_EQ(0, m_dlg.m_radio);
    EXPECT_EQ(L"Online", m_dlg.m_combo);
    EXPECT_EQ(2, m_dlg.m_list);
}

TEST_F(ModelessDialog, RefusedValuesAreReportedAndKeepTheFocus)
{
    // A text that is not a number leaves the member; a number out of range has already been
    // stored when the range check refuses it (as MFC does).
    struct Case
    {
        int control;
        const wchar_t* text;
        const wchar_t* message;
        // The value of m_count after the refusal, also in the row for the size field. There the
        // count is exchanged first and passes, so it is still 12 when the size is refused.
        int countAfter;
    } cases[] = {
        {IDC_DDX_COUNT, L"12x", L"Please enter an integer.", 12},
        {IDC_DDX_COUNT, L"", L"Please enter an integer.", 12},
        {IDC_DDX_COUNT, L"99999999999", L"Please enter an integer.", 12},
        {IDC_DDX_COUNT, L"1001", L"Please enter an integer between 0 and 1000.", 1001},
        {IDC_DDX_SIZE, L"1e5", L"Please enter an integer.", 12},
    };
    for (const Case& c : cases) {
        // Puts valid values back into all controls. Otherwise the 1001 left by the fourth row
        // would be refused again in the fifth, before the exchange reached the size field.
        m_dlg.m_count = 12;
        m_dlg.UpdateData(FALSE);
        // Must exist before UpdateData, which would otherwise stop at a message box nobody
        // answers. A new one in each round starts with an empty list.
        vyxtest::MessageBoxAnswerer boxes;
        vyxtest::TypeText(Dlg(), c.control, c.text);
        EXPECT_FALSE(m_dlg.UpdateData(TRUE)) << "text '" << CStringA(c.text).GetString() << "'";
        // An assertion that ends the test, because the lines below read the first box.
        ASSERT_EQ(1u, boxes.Boxes().size()) << "text '" << CStringA(c.text).GetString() << "'";
        EXPECT_EQ(c.message, boxes.Boxes()[0].text);
        EXPECT_EQ(L"Window Tests", boxes.Boxes()[0].caption);
        // The type also holds the button flags, so only the icon bits are compared.
        EXPECT_EQ(static_cast<UINT>(MB_ICONEXCLAMATION), boxes.Boxes()[0].type & MB_ICONMASK);
        EXPECT_EQ(::GetDlgItem(Dlg(), c.control), ::GetFocus()) << "the refused field has the focus";
        EXPECT_EQ(c.countAfter, m_dlg.m_count) << "text '" << CStringA(c.text).GetString() << "'";
    }
}

TEST_F(ModelessDialog, TooLongTextIsRefused)
{
    // The edit is limited while loading; a text set past the limit is still checked on saving.
    ::SendDlgItemMessageW(Dlg(), IDC_DDX_NAME, EM_LIMITTEXT, 100, 0);
    vyxtest::MessageBoxAnswerer boxes;
    // Eleven characters, one more than DDV_MaxChars allows.
    vyxtest::TypeText(Dlg(), IDC_DDX_NAME, L"ElevenChars");
    EXPECT_FALSE(m_dlg.UpdateData(TRUE));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(L"Please enter no more than 10 characters.", boxes.Boxes()[0].text);
    EXPECT_EQ(::GetDlgItem(Dlg(), IDC_DDX_NAME), ::GetFocus());
}

TEST_F(ModelessDialog, PictureShowsTheControls)
{
    ::SetWindowPos(Dlg(), NULL, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    // Lets the waiting paint messages run, so that the controls are drawn before the picture is
    // taken.
    vyxtest::PumpPending();
    const std::wstring path = vyxtest::ShotPath(L"ModelessDialog.PictureShowsTheControls");
    std::wstring error;
    ASSERT_TRUE(vyxtest::SaveWindowPng(Dlg(), path, &error)) << CStringA(error.c_str()).GetString();
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_GT(data.nFileSizeLow, 1000u) << "PNG " << CStringA(path.c_str()).GetString();
    printf("picture: %ls\n", path.c_str());

    // The edits are drawn white on the grey face, with their text in a dark colour (the count
    // field: the name field shows its text selected).
    std::vector<DWORD> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(vyxtest::CaptureWindow(Dlg(), pixels, width, height));
    CRect rcEdit;
    ::GetWindowRect(::GetDlgItem(Dlg(), IDC_DDX_SIZE), rcEdit);
    ::MapWindowPoints(NULL, Dlg(), reinterpret_cast<LPPOINT>(&rcEdit), 2);
    int white = 0, dark = 0;
    // Leaving out two pixels on each side keeps the border of the edit out of the counts.
    for (int y = rcEdit.top + 2; y < rcEdit.bottom - 2; y++)
        for (int x = rcEdit.left + 2; x < rcEdit.right - 2; x++) {
            // The pixels lie row after row, width to a row, so (x, y) is at y * width + x. The
            // mask drops the top byte and leaves the three colour bytes.
            const DWORD p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF;
            if (p == 0xFFFFFF)
                ++white;
            else if ((p & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60)
                ++dark;
        }
    // Lower bounds instead of exact counts, since the number of text pixels depends on the font
    // and its smoothing.
    EXPECT_GT(white, 100) << "edit background";
    EXPECT_GT(dark, 10) << "edit text";
}

// --- modal ---

TEST(ModalDialog, DrivenDialogEndsWithOkAndTheEnteredData)
{
    CDdxDialog dlg;
    // Set up before DoModal, which does not return until the dialog has ended. The click on OK has
    // to come from inside that call.
    vyxtest::ModalDriver driver([](CWnd* pWnd) {
        EXPECT_TRUE(pWnd->IsWindowVisible()) << "shown before the driver gets it";
        vyxtest::TypeText(pWnd->m_hWnd, IDC_DDX_NAME, L"Pictures");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(1, driver.Calls());
    // The window no longer exists here, so the text must have been saved into the member when OK
    // was handled.
    EXPECT_EQ(L"Pictures", dlg.m_name);
    EXPECT_EQ(nullptr, dlg.m_hWnd) << "the window is gone after DoModal";
}

TEST(ModalDialog, OkWithRefusedDataKeepsTheDialogOpenUntilCancel)
{
    CDdxDialog dlg;
    vyxtest::MessageBoxAnswerer boxes;
    int okClicks = 0;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        // "many" is not a number, so the exchange fails and OK returns without ending the dialog.
        // Cancel then closes it without saving, which is why m_count is still 12 and only one
        // message box appears.
        vyxtest::TypeText(pWnd->m_hWnd, IDC_DDX_COUNT, L"many");
        vyxtest::Click(pWnd->m_hWnd, IDOK);
        ++okClicks;
        EXPECT_TRUE(::IsWindow(pWnd->m_hWnd)) << "still open after the refused OK";
        vyxtest::Click(pWnd->m_hWnd, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ(1, okClicks);
    EXPECT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(12, dlg.m_count);
}

TEST(ModalDialog, OwnerIsDisabledWhileTheDialogRuns)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, NULL, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL));
    CDdxDialog dlg;
    // The constructor of CDdxDialog takes no parent, so the owner is set here, before DoModal
    // reads it.
    dlg.m_pParentWnd = &owner;
    BOOL enabledDuring = TRUE;
    HWND ownerSeen = NULL;
    vyxtest::ModalDriver driver([&](CWnd* pWnd) {
        // Both values are taken while the dialog runs, because the owner is enabled again by the
        // time DoModal returns.
        enabledDuring = owner.IsWindowEnabled();
        ownerSeen = ::GetWindow(pWnd->m_hWnd, GW_OWNER);
        // Posted, not sent: the command is handled by the modal loop after this callback has
        // returned.
        pWnd->PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_FALSE(enabledDuring);
    EXPECT_EQ(owner.m_hWnd, ownerSeen);
    EXPECT_TRUE(owner.IsWindowEnabled()) << "enabled again afterwards";
    // The owner lives on the stack, so its window is destroyed while the object still exists.
    owner.DestroyWindow();
}

class CEndsAtOnce : public CDialog
{
public:
    CEndsAtOnce() : CDialog(IDD_TEST_DDX) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Ends the dialog before its modal loop has begun. DoModal must notice this and still
        // answer 4711.
        EndDialog(4711);
        return TRUE;
    }
};

TEST(ModalDialog, EndDialogDuringInitialisationSkipsTheLoop)
{
    CEndsAtOnce dlg;
    vyxtest::ModalDriver driver([](CWnd*) { ADD_FAILURE() << "no modal loop expected"; }, 3000);
    EXPECT_EQ(4711, dlg.DoModal());
    EXPECT_EQ(0, driver.Calls());
}

// Ended while it is being shown, as a wizard whose first step runs as it appears and fails: the
// loop ends with the dialog's answer and never waits for input.
class CEndsWhenShown : public CDialog
{
public:
    CEndsWhenShown() : CDialog(IDD_TEST_DDX) {}

protected:
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus)
    {
        CDialog::OnShowWindow(bShow, nStatus);
        // WM_SHOWWINDOW also arrives when the window is hidden. The test on bShow keeps that from
        // ending the dialog a second time.
        if (bShow)
            EndDialog(4712);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEndsWhenShown, CDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TEST(ModalDialog, EndDialogWhileTheDialogIsShownEndsTheLoopWithoutWaitingForInput)
{
    CEndsWhenShown dlg;
    // If the dialog did wait for input, the posted Cancel would let the test finish, with IDCANCEL
    // instead of 4712 and one call counted.
    vyxtest::ModalDriver driver([](CWnd* pWnd) { pWnd->PostMessage(WM_COMMAND, IDCANCEL); }, 3000);
    EXPECT_EQ(4712, dlg.DoModal());
    EXPECT_EQ(0, driver.Calls()) << "the ended dialog was offered as one waiting for input";
}

TEST(ModalDialog, MissingTemplateAnswersMinusOne)
{
    CDialog dlg(static_cast<UINT>(9999));
    // The resources have no template 9999. The answer is -1, which differs from the button ids a
    // dialog normally ends with.
    EXPECT_EQ(-1, dlg.DoModal());
}

TEST(ModalDialog, DialogExPaintsItsBackgroundColour)
{
    CDialogEx dlg(IDD_TEST_DDX);
    ASSERT_TRUE(dlg.Create(IDD_TEST_DDX));
    dlg.SetBackgroundColor(RGB(0, 128, 0));
    HDC hdc = ::GetDC(dlg.m_hWnd);
    // Sends the message the system sends before it paints a dialog's background. The answer is a
    // brush that still belongs to the dialog, so the test only reads its colour and does not
    // delete it.
    LRESULT brush = dlg.SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(dlg.m_hWnd));
    ::ReleaseDC(dlg.m_hWnd, hdc);
    ASSERT_NE(0, brush);
    LOGBRUSH lb = {};
    ::GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof(lb), &lb);
    EXPECT_EQ(RGB(0, 128, 0), lb.lbColor);
    std::vector<DWORD> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(vyxtest::CaptureWindow(dlg.m_hWnd, pixels, width, height));
    // Two full rows and two pixels lead to (2, 2). Pure green has the same value, 0x008000,
    // whether red or blue is the lowest byte.
    EXPECT_EQ(0x008000u, pixels[static_cast<size_t>(width) * 2 + 2] & 0xFFFFFF) << "the face colour at (2, 2)";
    dlg.DestroyWindow();
}

} // namespace
