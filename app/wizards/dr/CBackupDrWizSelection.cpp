/*
 * Lets the user choose between the wizard's own pages and a separate imaging program, with the
 * program preselected. OnWizardNext acts on the choice: it either runs the program through
 * RunImagingTool and stays on this page, or shows the next page, wrapped in engine notifications
 * that begin and end a wait display. RunImagingTool returns only after the program has ended, with
 * the main window minimised in the meantime.
 */
#include "CBackupDrWizSelection.h"
#include "CEngineAccess.h"
#include "CBackupSettings.h"
#include "CEmbeddedPageSet.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "ResourceText.h"
#include "RekovoHandOff.h"
#include "VyxLanguage.h"
#include "WizardsIds.h"
#include <shellapi.h>
#include <VyxEngineNotify.h>

namespace {

// Without a current engine control the notification is silently dropped, so callers needn't check.
// The texts are passed as writable buffers.
void Notify(int nCode, wchar_t* pFirst, wchar_t* pThird)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine != NULL)
        pEngine->JbrNotify(nCode, pFirst, NULL, pThird, NULL);
}

// The system's text for an error code, or its number when the system has none.
CString SystemReason(DWORD dwError)
{
    LPWSTR pszText = NULL;
    CString reason;
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, dwError, 0,
                         reinterpret_cast<LPWSTR>(&pszText), 0, NULL) != 0 && pszText != NULL) {
        // System messages end with a line break, which is trimmed so the reason closes the message
        // box text neatly.
        reason = pszText;
        reason.TrimRight();
    }
    // FormatMessage allocated this buffer and leaves it to the caller to free; reason already
    // holds its own copy.
    if (pszText != NULL)
        ::LocalFree(pszText);
    if (reason.IsEmpty())
        reason.Format(L"%lu", dwError);
    return reason;
}

} // namespace

CBackupDrWizSelection::CBackupDrWizSelection(CBackupSettings* pOwner)
    : CEmbeddedDialog(IDD_DRWIZ_SELECTION, NULL), m_pOwner(pOwner), m_bAnchors(FALSE)
{
}

BOOL CBackupDrWizSelection::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    SetDlgItemText(IDC_DRWIZ_SELECTION_TEXT, LoadText(IDS_DRWIZ_SELECTION_TEXT));
    SetDlgItemText(IDC_DRWIZ_IN_WIZARD, LoadText(IDS_DRWIZ_IN_WIZARD));
    SetDlgItemText(IDC_DRWIZ_IMAGING_TOOL, LoadText(IDS_DRWIZ_IMAGING_TOOL));
    if (!m_bAnchors) {
        for (UINT nId : {IDC_DRWIZ_SELECTION_TEXT, IDC_DRWIZ_IN_WIZARD, IDC_DRWIZ_IMAGING_TOOL})
            m_resize.AddControl(nId, 0, 0, 0, 0);
        m_bAnchors = TRUE;
    }
    CheckRadioButton(IDC_DRWIZ_IN_WIZARD, IDC_DRWIZ_IMAGING_TOOL, IDC_DRWIZ_IMAGING_TOOL);
    return TRUE;
}

BOOL CBackupDrWizSelection::ExchangePageData(BOOL)
{
    return TRUE;
}

// Every activation goes back to the imaging tool, so an earlier choice of the wizard is not
// remembered.
BOOL CBackupDrWizSelection::OnSetActive()
{
    CheckRadioButton(IDC_DRWIZ_IN_WIZARD, IDC_DRWIZ_IMAGING_TOOL, IDC_DRWIZ_IMAGING_TOOL);
    return TRUE;
}

int CBackupDrWizSelection::OnWizardNext()
{
    IAppContext* pApp = AppContext();
    if (IsDlgButtonChecked(IDC_DRWIZ_IMAGING_TOOL)) {
        // The tool is not started beside a running job; -1 keeps the user on this page.
        if (pApp != NULL && pApp->IsJobRunning()) {
            theMsgBox.Error(IDS_DRWIZ_JOB_RUNNING, this);
            return -1;
        }
        RunImagingTool();
        CWnd* pMain = AfxGetMainWnd();
        if (pMain != NULL && pMain->GetSafeHwnd() != NULL && pMain->IsIconic())
            pMain->ShowWindow(SW_RESTORE);
        return 1;
    }
    if (m_pPageSet == NULL)
        return 1;
    const int nNext = m_pPageSet->GetCurrentIndex() + 1;
    wchar_t hide[] = L"hide-btn";
    // The wait display has to be up before ShowPage, because a page may do slow work while it is
    // first shown, as the drive page does when it enumerates.
    Notify(VYX_NOTIFY_WAIT_BEGIN, NULL, hide);
    CString wait = LoadText(IDS_DRWIZ_ENUM_WAIT);
    Notify(VYX_NOTIFY_WAIT_TEXT, wait.GetBuffer(), NULL);
    wait.ReleaseBuffer();
    m_pPageSet->ShowPage(nNext);
    Notify(VYX_NOTIFY_WAIT_END, NULL, NULL);
    return 1;
}

// A data folder D:\My Data and language 1033 give -logpath="D:\My Data\Logs" -lang=1033. The
// quotes keep a path with spaces in one piece.
CString CBackupDrWizSelection::ToolParameters(LPCTSTR lpszDataFolder, int nLanguage)
{
    CString parameters;
    parameters.Format(L"-logpath=\"%s\\Logs\" -lang=%d", lpszDataFolder, nLanguage);
    return parameters;
}

BOOL CBackupDrWizSelection::RunImagingTool()
{
    IAppContext* pApp = AppContext();
    if (pApp == NULL)
        return FALSE;
    // The program the hand-off starts too.
    const CString program = GetRekovoProgram(pApp->ProgramFolder());
    const CString parameters = ToolParameters(pApp->AppFolder(IAppContext::kFolderData), static_cast<int>(GetLanguageId()));
    SHELLEXECUTEINFOW sei = {};
    sei.cbSize = sizeof(sei);
    // The first flag returns a process handle, which is needed for the wait and must be closed
    // here. The second suppresses the system's own error box, since a message is shown below.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    sei.lpVerb = L"open";
    sei.lpFile = program;
    sei.lpParameters = parameters;
    sei.nShow = SW_SHOWNORMAL;
    // The call can succeed without starting a new process; with no handle to wait for, that counts
    // as not started.
    const BOOL bStarted = ::ShellExecuteExW(&sei) && sei.hProcess != NULL;
    // Read at once, before another call can replace the error code.
    const DWORD dwError = bStarted ? 0 : ::GetLastError();
    CWnd* pMain = AfxGetMainWnd();
    HWND hMain = pMain != NULL ? pMain->GetSafeHwnd() : NULL;
    if (!bStarted) {
        // Nothing to wait for: the user hears why instead of a window that only blinks.
        theMsgBox.ErrorText(LoadText(IDS_DRWIZ_TOOL_NOT_STARTED) + L"\n" + program + L"\n\n" + SystemReason(dwError), this);
        return FALSE;
    }
    // Minimised only now that the program runs, so a failed start leaves the window in place for
    // its message. The wait that follows has no time limit and holds this thread until the program
    // ends.
    if (hMain != NULL)
        ::ShowWindow(hMain, SW_MINIMIZE);
    ::WaitForSingleObject(sei.hProcess, INFINITE);
    ::CloseHandle(sei.hProcess);
    CheckRadioButton(IDC_DRWIZ_IN_WIZARD, IDC_DRWIZ_IMAGING_TOOL, IDC_DRWIZ_IMAGING_TOOL);
    ::Sleep(1000);
    if (hMain != NULL)
        ::ShowWindow(hMain, SW_RESTORE);
    return TRUE;
}
