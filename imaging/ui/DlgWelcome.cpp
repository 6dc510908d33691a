// The welcome pane of the main window.
#include "DlgWelcome.h"
#include <commctrl.h>
#include "ProcessLauncher.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"

namespace {

// The Windows folder's command interpreter, started without waiting (the window stays alive).
void StartPrompt()
{
    CRekovoApp* app = static_cast<CRekovoApp*>(AfxGetApp());
    const std::wstring cmd = app->GetWindowsFolder() + L"\\System32\\cmd.exe";
    ProcessLauncher::Launch(0, cmd.c_str(), NULL, NULL);
}

// OnPromptLink starts the prompt through this pointer. It belongs to the source file rather than
// to a pane, so a replacement holds for every DlgWelcome.
void (*g_prompt)() = &StartPrompt;

}  // namespace

BEGIN_MESSAGE_MAP(DlgWelcome, CDialog)
    ON_WM_CTLCOLOR()
    ON_NOTIFY(NM_CLICK, IDC_WELCOME_HELP, &DlgWelcome::OnHelpLink)
    ON_NOTIFY(NM_RETURN, IDC_WELCOME_HELP, &DlgWelcome::OnHelpLink)
    ON_NOTIFY(NM_CLICK, IDC_WELCOME_PROMPT, &DlgWelcome::OnPromptLink)
    ON_NOTIFY(NM_RETURN, IDC_WELCOME_PROMPT, &DlgWelcome::OnPromptLink)
END_MESSAGE_MAP()

DlgWelcome::DlgWelcome() : CDialog(IDD_WELCOME), m_back(RGB(250, 250, 250))
{
}

void DlgWelcome::SetPromptStarter(void (*pfn)())
{
    // A null argument is turned into StartPrompt here, which lets OnPromptLink call the pointer
    // without a check.
    g_prompt = pfn ? pfn : &StartPrompt;
}

BOOL DlgWelcome::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_brush.CreateSolidBrush(m_back);
    m_title.SubclassDlgItem(IDC_WELCOME_TITLE, this);
    m_body.SubclassDlgItem(IDC_WELCOME_BODY, this);
    m_title.SetTextFont(16, TRUE);
    m_title.SetTextColor(RGB(0, 60, 127));
    m_title.SetText(LoadResString(IDS_WELCOME_TITLE));
    // Seven strings make four paragraphs: 1, 2+3, 4+5 and 6+7. The joined pairs get no separator,
    // so a space between them has to be part of the strings.
    CString body = LoadResString(IDS_WELCOME_1) + L"\n\n" + LoadResString(IDS_WELCOME_2) + LoadResString(IDS_WELCOME_3) + L"\n\n\n" + LoadResString(IDS_WELCOME_4) +
                   LoadResString(IDS_WELCOME_5) + L"\n\n\n" + LoadResString(IDS_WELCOME_6) + LoadResString(IDS_WELCOME_7);
    m_body.SetTextFont(16, FALSE);
    m_body.SetTextColor(RGB(0, 0, 0));
    m_body.SetText(body);
    CString link;
    // The <a> tags mark the clickable part of the link control; a click on it or Enter arrives as
    // NM_CLICK or NM_RETURN.
    link.Format(L"<a>%s</a>", static_cast<LPCWSTR>(LoadResString(IDS_WELCOME_LINK_HELP)));
    SetDlgItemText(IDC_WELCOME_HELP, link);
    CRekovoApp* app = static_cast<CRekovoApp*>(AfxGetApp());
    if (app && app->IsWinPE()) {
        link.Format(L"<a>%s</a>", static_cast<LPCWSTR>(LoadResString(IDS_WELCOME_LINK_PROMPT)));
        SetDlgItemText(IDC_WELCOME_PROMPT, link);
    } else {
        GetDlgItem(IDC_WELCOME_PROMPT)->ShowWindow(SW_HIDE);
    }
    return TRUE;
}

HBRUSH DlgWelcome::OnCtlColor(CDC* pDC, CWnd*, UINT)
{
    // The text background has to match the brush, or the text would stand in boxes of another
    // colour. The brush stays owned by m_brush and must live as long as the pane's window.
    pDC->SetBkColor(m_back);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void DlgWelcome::OnHelpLink(NMHDR*, LRESULT* pResult)
{
    static_cast<CRekovoApp*>(AfxGetApp())->ShowHelp();
    *pResult = 0;
}

void DlgWelcome::OnPromptLink(NMHDR*, LRESULT* pResult)
{
    g_prompt();
    *pResult = 0;
}
