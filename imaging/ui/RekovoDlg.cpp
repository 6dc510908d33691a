// The imaging tool's main window.
#include "RekovoDlg.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "RekovoBootIds.h"

namespace {

// Parallel to kTexts and m_buttons. The first four entries also follow the order of m_panes, so
// OnInitDialog can disable button i when pane i is missing; the fifth, IDOK, ends the tool through
// OnOK.
const UINT kButtons[5] = { IDC_MAIN_WELCOME, IDC_MAIN_BACKUP, IDC_MAIN_RESTORE, IDC_MAIN_BOOTMEDIA, IDOK };
const UINT kTexts[5] = { IDS_MAIN_WELCOME, IDS_MAIN_BACKUP, IDS_MAIN_RESTORE, IDS_MAIN_BOOTMEDIA, IDS_MAIN_EXIT };

}  // namespace

BEGIN_MESSAGE_MAP(CRekovoDlg, CDialogEx)
    ON_WM_CLOSE()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
END_MESSAGE_MAP()

CRekovoDlg::CRekovoDlg(CWnd* pParent) : CDialogEx(IDD_REKOVO_MAIN, pParent), m_pCurrent(NULL)
{
    // Loaded without LR_SHARED, so the window owns the icon and the destructor has to destroy it.
    m_hIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_REKOVO), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    for (int i = 0; i < kPanes; ++i) {
        m_panes[i] = NULL;
        m_templates[i] = 0;
    }
    m_panes[0] = &m_welcome;
    m_templates[0] = IDD_WELCOME;
    m_panes[1] = &m_backup;
    m_templates[1] = IDD_BACKUP_SHEET;
    m_panes[2] = &m_restore;
    m_templates[2] = IDD_RESTORE_SHEET;
    m_panes[3] = &m_bootMedia;
    m_templates[3] = IDD_BOOT_SHEET;
}

CRekovoDlg::~CRekovoDlg()
{
    if (m_hIcon)
        ::DestroyIcon(m_hIcon);
}

void CRekovoDlg::SetPane(int nIndex, CWnd* pPane, UINT nTemplate)
{
    // Index 0 is refused because OnInitDialog creates m_welcome directly. The pane is stored, not
    // owned, and must outlive the window.
    if (nIndex > 0 && nIndex < kPanes) {
        m_panes[nIndex] = pPane;
        m_templates[nIndex] = nTemplate;
    }
}

BOOL CRekovoDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    SetBackgroundColor(RGB(0, 0, 0), TRUE);
    for (int i = 0; i < 5; ++i)
        SetDlgItemText(kButtons[i], LoadResString(kTexts[i]));
    SetDlgItemText(IDC_MAIN_HIDDEN, LoadResString(IDS_MAIN_HIDDEN));
    m_theme.SetBackColor(RGB(0, 0, 0));
    for (int i = 0; i < 5; ++i) {
        m_buttons[i].SubclassDlgItem(kButtons[i], this);
        m_buttons[i].SetTheme(&m_theme);
    }
    GetDlgItem(IDC_MAIN_HIDDEN)->ShowWindow(SW_HIDE);
    // The welcome pane first: its size is the wizard area the sheets are made for.
    m_welcome.Create(IDD_WELCOME, this);
    ShowPane(0);
    for (int i = 1; i < kPanes; ++i) {
        // The cast is unchecked, so a pane given to SetPane must derive from CDialog. A missing
        // pane and a failed Create both end with a disabled button, and the window still opens.
        CDialog* pane = static_cast<CDialog*>(m_panes[i]);
        if (pane == NULL || !pane->Create(m_templates[i], this))
            GetDlgItem(kButtons[i])->EnableWindow(FALSE);
    }
    if (CRekovoApp* app = App())
        app->GetEngine().SetCurrentOperation(0);
    return TRUE;
}

void CRekovoDlg::PlacePane(CWnd* pPane)
{
    CRect a, b;
    GetDlgItem(IDC_MAIN_PLACEHOLDER)->GetWindowRect(&a);
    ScreenToClient(&a);
    GetWindowRect(&b);
    ScreenToClient(&b);
    // Both rectangles are in client coordinates here. With the placeholder's right edge at 150 and
    // the window's at 800, the width is 630: the pane runs from 155 to 785 and leaves 15 pixels to
    // the window's outer edge.
    const int width = b.right - a.right - 20, height = a.Height();
    pPane->MoveWindow(a.right + 5, a.top, width, height, TRUE);
    if (CWnd* frame = pPane->GetDlgItem(IDC_PANE_FRAME))
        frame->SetWindowPos(NULL, 1, 1, width - 2, height - 2, SWP_NOZORDER);
    if (CRekovoApp* app = App())
        app->SetWizardArea(width, height);
}

void CRekovoDlg::ShowPane(int nIndex)
{
    CRekovoApp* app = App();
    if (app && app->IsBusy()) {
        app->ShowBusyMessage();
        return;
    }
    // An index out of range, an empty slot or a pane whose window was not created leaves the
    // current pane showing.
    CWnd* pane = nIndex >= 0 && nIndex < kPanes ? m_panes[nIndex] : NULL;
    if (pane == NULL || pane->m_hWnd == NULL)
        return;
    if (m_pCurrent && m_pCurrent != pane)
        m_pCurrent->ShowWindow(SW_HIDE);
    PlacePane(pane);
    pane->ShowWindow(SW_SHOW);
    m_pCurrent = pane;
}

BOOL CRekovoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_MAIN_WELCOME && id <= IDC_MAIN_BOOTMEDIA) {
        // The four button ids must stay consecutive and in pane order, since the subtraction gives
        // the index: 1002 - 1001 = 1, the backup wizard. IDOK lies outside the range and goes on
        // to the base class.
        ShowPane(static_cast<int>(id - IDC_MAIN_WELCOME));
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_MAIN_HIDDEN)
        return TRUE;
    return CDialogEx::OnCommand(wParam, lParam);
}

void CRekovoDlg::OnOK()
{
    // The busy test comes before the base call because that call ends the dialog, which must not
    // happen under a running job.
    if (App() && App()->IsBusy())
        return App()->ShowBusyMessage();
    CDialogEx::OnOK();
}

void CRekovoDlg::OnCancel()
{
    if (App() && App()->IsBusy())
        return App()->ShowBusyMessage();
    CDialogEx::OnCancel();
}

void CRekovoDlg::OnClose()
{
    // The system menu and Alt+F4 arrive as WM_CLOSE, so the test of OnOK and OnCancel is needed
    // here too.
    if (App() && App()->IsBusy())
        return App()->ShowBusyMessage();
    CDialogEx::OnClose();
}

void CRekovoDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        CRect r;
        GetClientRect(&r);
        const int cx = ::GetSystemMetrics(SM_CXICON), cy = ::GetSystemMetrics(SM_CYICON);
        // Centres the icon in the client area: 36 pixels of width and a 32 pixel icon give (36 -
        // 32 + 1) / 2 = 2.
        dc.DrawIcon((r.Width() - cx + 1) / 2, (r.Height() - cy + 1) / 2, m_hIcon);
        return;
    }
    CDialogEx::OnPaint();
}

HCURSOR CRekovoDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}
