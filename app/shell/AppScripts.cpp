// The application's file commands on job scripts: New, Open, Save, Save As, the recent files and
// the command that runs a script file, and the main window's title that names the active script.
#include "CKestBackXApp.h"
#include "AppUtils.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "ShellServicesIds.h"
#include "StartJobNow.h"
#include <afxdlgs.h>
#include "ResourceText.h"


namespace {

} // namespace

// Opening and saving each run through one method: OpenScript finds the view for a script's job
// type and settles that view's unsaved changes before loading, and SaveViewScript serves both Save
// and Save As. Both clear the view's modified flag and add the path to the recent files before
// UpdateTitle, which reads the current view's path and flag. The title uses the file name without
// folder and extension, and a path that has none gives no name. The command handlers at the end
// only forward to these methods.
BOOL GetFileTitleFromPath(LPCTSTR lpszPath, CString& strName)
{
    if (lpszPath == NULL || *lpszPath == 0)
        return FALSE;
    wchar_t drive[32] = L"", folder[1024] = L"", name[255] = L"", ext[32] = L"";
    if (_wsplitpath_s(lpszPath, drive, 32, folder, 1024, name, 255, ext, 32) != 0 || name[0] == 0)
        return FALSE;
    strName = name;
    return TRUE;
}

CString CKestBackXApp::GetScriptFilter() const
{
    CString filter;
    // The text resource must take three strings in this order: the product name, then the
    // extension twice.
    filter.Format(LoadText(IDS_SCRIPT_FILTER), m_oem.oemProductName, m_oem.oemScriptExt, m_oem.oemScriptExt);
    return filter;
}

BOOL CKestBackXApp::OpenScript(LPCTSTR lpszPath)
{
    if (m_pMainFrame == NULL || lpszPath == NULL || *lpszPath == 0)
        return FALSE;
    // The file is read here first because its job type decides the view. A file that cannot be
    // read, or has a type without a view such as 6, is refused before any view is touched.
    CJobScript script;
    if (script.LoadScript(lpszPath) != 0)
        return FALSE;
    int nViewId = 0;
    switch (script.JobType) {
    case 1:
        nViewId = VIEW_BACKUP;
        break;
    case 3:
        nViewId = VIEW_RESTORE;
        break;
    case 5:
        nViewId = VIEW_COPY;
        break;
    default:
        return FALSE;
    }
    CViewFramework* pView = m_pMainFrame->FindView(nViewId);
    if (pView == NULL)
        return FALSE;
    // The question concerns the view that will receive the script, which need not be the active
    // one. Cancelling, or a save that fails, leaves that view as it was.
    if (pView->IsModified()) {
        const int nAnswer = theMsgBox.Question(IDS_ASK_SAVE_VIEW, NULL, MB_YESNOCANCEL);
        if (nAnswer == IDCANCEL)
            return FALSE;
        // Yes saves the view whose script is about to be replaced, whichever view is active.
        if (nAnswer == IDYES && !SaveViewScript(pView, FALSE))
            return FALSE;
    }
    pView->SetModified(FALSE);
    SetLoading(TRUE);
    const BOOL bLoaded = pView->LoadScript(lpszPath, &script);
    if (!bLoaded)
        pView->NewScript();
    SetLoading(FALSE);
    AddToRecentFileList(lpszPath);
    // The view is activated before the title is updated, because the title describes the current
    // view.
    m_pMainFrame->ActivateView(pView);
    UpdateTitle();
    return TRUE;
}

// Starts in the current view's script folder, or the application's when there is no view. strPath
// is changed only when the user confirms.
BOOL CKestBackXApp::AskScriptToOpen(CString& strPath)
{
    CViewFramework* pView = m_pMainFrame != NULL ? m_pMainFrame->GetCurrentView() : NULL;
    CString folder;
    if (pView != NULL)
        pView->GetScriptFolder(folder);
    else
        folder = GetScriptFolder();
    CFileDialog dlg(TRUE, m_oem.oemScriptExt, NULL, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, GetScriptFilter(), NULL, 0, TRUE);
    // The structure keeps only a pointer, so folder must stay alive and unchanged until DoModal
    // returns.
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return FALSE;
    strPath = dlg.GetPathName();
    return TRUE;
}

BOOL CKestBackXApp::OnFileOpen()
{
    CString path;
    return AskScriptToOpen(path) && OpenScript(path);
}

BOOL CKestBackXApp::OnFileMru(UINT nID)
{
    // The menu commands are numbered consecutively, so ID_FILE_MRU_FILE1 + 2 means entry 2 of the
    // list, counted from 0.
    const int nIndex = static_cast<int>(nID) - ID_FILE_MRU_FILE1;
    if (m_pRecentFileList == NULL || nIndex < 0 || nIndex >= m_pRecentFileList->GetSize())
        AfxThrowInvalidArgException();
    const CString path = (*m_pRecentFileList)[nIndex];
    // The file may have been moved or deleted since it was listed, so this is checked before
    // OpenScript, which would fail without a message.
    if (path.IsEmpty() || ::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        AfxMessageBox(IDS_RECENT_FILE_MISSING, MB_ICONEXCLAMATION);
        return FALSE;
    }
    OpenScript(path);
    return TRUE;
}

void CKestBackXApp::OnFileNew()
{
    CViewFramework* pView = m_pMainFrame != NULL ? m_pMainFrame->GetCurrentView() : NULL;
    if (pView == NULL)
        return;
    if (pView->IsModified()) {
        const int nAnswer = theMsgBox.Question(IDS_ASK_SAVE_VIEW, NULL, MB_YESNOCANCEL);
        if (nAnswer == IDCANCEL)
            return;
        if (nAnswer == IDYES)
            SaveActiveScript();
    }
    pView->NewScript();
    // A new script has no file name yet, so the title shows the product name alone.
    m_pMainFrame->SetWindowText(m_oem.oemProductName);
    pView->SetModified(FALSE);
    m_pMainFrame->UpdateWindow();
}

// Returns TRUE only when the script was written. Cancelling the dialog or a failed save leaves the
// modified flag, the recent files and the title alone.
BOOL CKestBackXApp::SaveViewScript(CViewFramework* pView, BOOL bAlwaysAsk)
{
    if (pView == NULL || !pView->CanSaveScript())
        return FALSE;
    CString path;
    pView->GetScriptPath(path);
    if (path.IsEmpty() || bAlwaysAsk) {
        // Save As: the view's folder, the name it suggests.
        CString folder, suggested;
        pView->GetScriptFolder(folder);
        pView->GetSuggestedFileName(suggested);
        CFileDialog dlg(FALSE, m_oem.oemScriptExt, NULL, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT,
                        GetScriptFilter(), NULL, 0, TRUE);
        wchar_t name[1024] = L"";
        // A suggestion that is too long is cut to fit. The dialog also writes the chosen path into
        // this buffer, so its size must agree with nMaxFile.
        wcsncpy_s(name, suggested, _TRUNCATE);
        dlg.m_ofn.lpstrFile = name;
        dlg.m_ofn.nMaxFile = 1024;
        dlg.m_ofn.lpstrInitialDir = folder;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        path = name;
    }
    if (path.IsEmpty() || !pView->SaveScript(path))
        return FALSE;
    pView->SetModified(FALSE);
    AddToRecentFileList(path);
    UpdateTitle();
    return TRUE;
}

BOOL CKestBackXApp::SaveActiveScript()
{
    // Without a main frame NULL is passed on, which SaveViewScript answers with FALSE.
    return SaveViewScript(m_pMainFrame != NULL ? m_pMainFrame->GetCurrentView() : NULL, FALSE);
}

BOOL CKestBackXApp::SaveActiveScriptAs()
{
    return SaveViewScript(m_pMainFrame != NULL ? m_pMainFrame->GetCurrentView() : NULL, TRUE);
}

// Starts the job straight from the file; no view loads the script, so unsaved changes in the views
// are not affected.
void CKestBackXApp::OnRunScriptFile()
{
    CString path;
    if (!AskScriptToOpen(path))
        return;
    if (::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
        StartJobNow(path, FALSE);
}

// A modified script from daily.sco gives the product name followed by " - daily*". A view without
// a script file shows the product name only, without the star.
void CKestBackXApp::UpdateTitle()
{
    if (m_pMainFrame == NULL || m_pMainFrame->GetSafeHwnd() == NULL)
        return;
    CString title = m_oem.oemProductName;
    CString name;
    if (GetActiveScriptName(name)) {
        title += L" - " + name;
        CViewFramework* pView = m_pMainFrame->GetCurrentView();
        if (pView != NULL && pView->IsModified())
            title += L"*";
    }
    m_pMainFrame->SetWindowText(title);
}

// FALSE means there is no view, or its script has no file yet; strName is then unchanged.
BOOL CKestBackXApp::GetActiveScriptName(CString& strName)
{
    CViewFramework* pView = m_pMainFrame != NULL ? m_pMainFrame->GetCurrentView() : NULL;
    if (pView == NULL)
        return FALSE;
    CString path;
    pView->GetScriptPath(path);
    return GetFileTitleFromPath(path, strName);
}

void CKestBackXApp::RefreshWindowTitle()
{
    UpdateTitle();
}

// ---------------------------------------------------------------------------------------------
// Commands

void CKestBackXApp::OnFileNewCommand()
{
    OnFileNew();
}

void CKestBackXApp::OnFileOpenCommand()
{
    OnFileOpen();
}

void CKestBackXApp::OnFileSave()
{
    SaveActiveScript();
}

void CKestBackXApp::OnFileSaveAs()
{
    SaveActiveScriptAs();
}

BOOL CKestBackXApp::OnFileMruCommand(UINT nID)
{
    // The result goes back to the command's caller: FALSE for an entry that is empty or whose file
    // is gone, TRUE otherwise.
    return OnFileMru(nID);
}

void CKestBackXApp::OnRunScriptCommand()
{
    OnRunScriptFile();
}
