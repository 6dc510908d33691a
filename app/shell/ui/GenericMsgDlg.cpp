/*
 * Shows a message box built from members the caller fills in before DoModal. OnInitDialog copies
 * the texts, icon and tint into the controls, and the first and third buttons end the dialog with
 * IDOK and IDCANCEL. The check box state is written back to m_bDontAsk at each click, so the
 * caller can read it after DoModal returns.
 */
#include "GenericMsgDlg.h"

IMPLEMENT_DYNAMIC(GenericMsgDlg, CDialog)

BEGIN_MESSAGE_MAP(GenericMsgDlg, CDialog)
    ON_BN_CLICKED(IDC_GENMSG_BUTTON1, &GenericMsgDlg::OnButton1)
    ON_BN_CLICKED(IDC_GENMSG_BUTTON2, &GenericMsgDlg::OnButton2)
    ON_BN_CLICKED(IDC_GENMSG_BUTTON3, &GenericMsgDlg::OnButton3)
    ON_BN_CLICKED(IDC_GENMSG_DONTASK, &GenericMsgDlg::OnDontAsk)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

namespace {
const COLORREF kTint = RGB(220, 220, 240);
}

GenericMsgDlg::GenericMsgDlg(CWnd* pParent, int nStyle)
    : CDialog(IDD_GENERIC_MSG, pParent), m_bDontAsk(FALSE), m_bTinted(false), m_nStyle(nStyle), m_nIconID(IDI_GENMSG),
      m_crBack(::GetSysColor(COLOR_BTNFACE))
{
}

void GenericMsgDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GENMSG_ICON, m_icon);
    DDX_Control(pDX, IDC_GENMSG_TEXT1, m_text1);
    DDX_Control(pDX, IDC_GENMSG_TEXT2, m_text2);
    // The local value keeps what goes in and comes out to 0 or 1, whatever nonzero value
    // m_bDontAsk was given.
    int nCheck = m_bDontAsk ? 1 : 0;
    DDX_Check(pDX, IDC_GENMSG_DONTASK, nCheck);
    m_bDontAsk = nCheck != 0;
}

BOOL GenericMsgDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_icon, m_text1 and m_text2; they have no
    // window before it.
    CDialog::OnInitDialog();
    if (m_bTinted)
    {
        m_crBack = kTint;
        // Frees the brush of an earlier DoModal on the same object, since a CBrush must be empty
        // before it creates another.
        m_brBack.DeleteObject();
        m_brBack.CreateSolidBrush(m_crBack);
    }
    if (m_nStyle == STYLE_QUESTION)
    {
        // A question uses the outer two buttons, so No is the third button and ends with IDCANCEL.
        CString str;
        if (CWnd* p = GetDlgItem(IDC_GENMSG_BUTTON2))
            p->ShowWindow(SW_HIDE);
        str.LoadString(IDS_GENMSG_YES);
        SetDlgItemText(IDC_GENMSG_BUTTON1, str);
        str.LoadString(IDS_GENMSG_NO);
        SetDlgItemText(IDC_GENMSG_BUTTON3, str);
    }
    SetWindowText(m_strTitle);
    m_text1.SetWindowText(m_strText1);
    m_text2.SetWindowText(m_strText2);
    if (CWnd* pCheck = GetDlgItem(IDC_GENMSG_DONTASK))
    {
        pCheck->SetWindowText(m_strCheckText);
        if (m_strCheckText.IsEmpty())
            pCheck->ShowWindow(SW_HIDE);
    }
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(m_nIconID), RT_GROUP_ICON);
    HICON hIcon = ::LoadIconW(hInst, MAKEINTRESOURCE(m_nIconID));
    if (hIcon != NULL)
        m_icon.SetIcon(hIcon);
    return TRUE;
}

void GenericMsgDlg::OnButton1()
{
    EndDialog(IDOK);
}

void GenericMsgDlg::OnButton3()
{
    EndDialog(IDCANCEL);
}

void GenericMsgDlg::OnDontAsk()
{
    // Needed at each click because EndDialog, unlike CDialog::OnOK, does not fetch the control
    // values.
    UpdateData(TRUE);
}

HBRUSH GenericMsgDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (m_bTinted && m_brBack.GetSafeHandle() != NULL)
    {
        // The text background must match the brush, or the labels would show as differently
        // coloured boxes. The brush stays owned by the dialog.
        pDC->SetBkColor(m_crBack);
        return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}
