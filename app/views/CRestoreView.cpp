// The Restore view: the pane's host, its commands and its activation.
#include "CRestoreView.h"
#include "CImportJob.h"
#include "AppUtils.h"
#include "AppContext.h"
#include "Vyxw32sup.h"
#include "CViewFramework.h"
#include "CJobScript.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "ViewsIds.h"
#include "ShellIds.h"
#include "StartJobNow.h"
#include "options/OptionSheets.h"
#include "ResourceText.h"

namespace {

// One flag for the whole process, not one per view: the first activation of whichever Restore view
// comes first clears it, and only ResetFirstActivation sets it again.
BOOL g_bFirstActivation = TRUE;

} // namespace

BEGIN_MESSAGE_MAP(CRestoreView, CViewFramework)
    ON_BN_CLICKED(IDC_RESTORE_VIEW_RUN, &CRestoreView::OnRunNow)
    ON_BN_CLICKED(IDC_RESTORE_VIEW_OPTIONS, &CRestoreView::OnOptions)
    ON_BN_CLICKED(IDC_RESTORE_VIEW_IMPORT, &CRestoreView::OnImport)
    ON_BN_CLICKED(IDC_RESTORE_VIEW_ESTIMATE, &CRestoreView::OnEstimate)
    ON_BN_CLICKED(IDC_RESTORE_VIEW_DEVICE, &CRestoreView::OnDevice)
END_MESSAGE_MAP()

CRestoreView::CRestoreView() : CViewFramework(IDD_RESTORE_VIEW, IDS_TAB_RESTORE, 40, 0), m_pane(this), m_bLayoutDone(FALSE)
{
    SetCommandTexts({IDS_RESTORE_CMD_NEW, IDS_RESTORE_CMD_OPEN, IDS_RESTORE_CMD_RUN, IDS_RESTORE_CMD_SAVE, IDS_RESTORE_CMD_SAVE_AS});
}

CRestoreView::~CRestoreView() {}

void CRestoreView::ResetFirstActivation()
{
    g_bFirstActivation = TRUE;
}

void CRestoreView::GetScriptFolder(CString& strFolder)
{
    strFolder = GetPathMap(SVC_FOLDER_RESTORE_JOBS);
}


// Creates the pane before handing it the device controls and before the base class's initial
// update. The layout step is guarded, so a repeated call does not register the same controls with
// the resizer twice; the hiding and disabling below is redone on each call.
void CRestoreView::InitializeView()
{
    m_pane.Create(this, IDC_RESTORE_VIEW_PANE);
    m_pane.SetDeviceControls(GetDlgItem(IDC_RESTORE_VIEW_DEVICE_TEXT), GetDlgItem(IDC_RESTORE_VIEW_DEVICE));
    CViewFramework::OnInitialUpdate();
    if (!m_bLayoutDone) {
        m_resize.AddControl(IDC_RESTORE_VIEW_LABEL, 0, 0, 0, 0);
        m_resize.AddControl(IDC_RESTORE_VIEW_DEVICE_TEXT, 0, 1, 0, 1);
        m_resize.AddControl(IDC_RESTORE_VIEW_DEVICE, 0, 1, 0, 1);
        for (UINT nId : {IDC_RESTORE_VIEW_IMPORT, IDC_RESTORE_VIEW_OPTIONS, IDC_RESTORE_VIEW_RUN, IDC_RESTORE_VIEW_ESTIMATE})
            m_resize.AddControl(nId, 1, 1, 1, 1);
        m_resize.AddControl(IDC_RESTORE_VIEW_PANE, 0, 0, 1, 1);
        m_bLayoutDone = TRUE;
    }
    for (UINT nId : {IDC_RESTORE_VIEW_DEVICE, IDC_RESTORE_VIEW_DEVICE_TEXT, IDC_RESTORE_VIEW_ESTIMATE})
        if (CWnd* p = GetDlgItem(static_cast<int>(nId)))
            p->ShowWindow(SW_HIDE);
    if (CWnd* p = GetDlgItem(IDC_RESTORE_VIEW_DEVICE))
        p->EnableWindow(FALSE);
}

void CRestoreView::NewScript()
{
    m_pane.NewScript();
    if (CWnd* p = GetDlgItem(IDC_RESTORE_VIEW_DEVICE))
        p->EnableWindow(FALSE);
}

void CRestoreView::Refresh()
{
    m_pane.Reset();
}

// Decides between a full reload of the pane and a mere update of its refresh link. The mode is
// sampled first because reading the stored view mode, or SwitchView, may change what IsSingleView
// answers.
void CRestoreView::OnViewActivated()
{
    const BOOL bWasMediaView = !m_pane.IsSingleView();
    // The stored view mode is read on the first activation only; later ones keep the mode the pane
    // is in.
    if (!m_pane.IsViewModeRead()) {
        m_pane.ReadViewMode();
        if (m_pane.IsSingleView())
            m_pane.SwitchView(FALSE);
    }
    // A changed medium reloads the pane if it was in media view on entry, or if the script's
    // auto-refresh option is set. With a change, single view and the option off, only the link is
    // updated.
    if (m_pane.IsMediaChanged() && (bWasMediaView || m_pane.Script().AutoRefreshRstOnTabSwitch))
        m_pane.Reset();
    else
        m_pane.UpdateRefreshLink();
    if (g_bFirstActivation) {
        // Cleared even when the pane is in single view, so that a later switch to media view does
        // not bring this initial load back.
        g_bFirstActivation = FALSE;
        if (!m_pane.IsSingleView())
            m_pane.Reset();
    }
}

BOOL CRestoreView::LoadScript(LPCTSTR lpszPath, CJobScript* pScript)
{
    m_pane.LoadScript(lpszPath, pScript);
    return TRUE;
}

BOOL CRestoreView::SaveScript(LPCTSTR lpszPath)
{
    // A local copy, because the pane's SaveScript takes a CString, which OnRunNow uses to get a
    // path back. The pane answers 0 for success, turned here into TRUE.
    CString path = lpszPath;
    return m_pane.SaveScript(path) == 0;
}

BOOL CRestoreView::CanSaveScript()
{
    return m_pane.CheckSelection();
}

void CRestoreView::GetScriptPath(CString& strPath)
{
    m_pane.GetScriptPath(strPath);
}

void CRestoreView::OnPaneChanged(int nPane)
{
    (void)nPane;
    if (CWnd* p = GetDlgItem(IDC_RESTORE_VIEW_LABEL))
        p->ShowWindow(SW_HIDE);
}

void CRestoreView::SetMediaChanged()
{
    m_pane.SetMediaChanged();
}

// Each result is a set of bits: 547 is 512 + 32 + 2 + 1, and 208 is 128 + 64 + 16. A type without
// a case, such as 3 or 8, gets -1, which has all bits set.
int CRestoreView::DeviceMaskFor(int nMediaType)
{
    switch (nMediaType) {
    case 0:
    case 1:
    case 5:
    case 9:
        return 547;
    case 2:
        return 4;
    case 4:
    case 6:
    case 7:
        return 208;
    case 10:
        return 1024;
    case 11:
        return 2048;
    case 12:
        return 4096;
    default:
        return -1;
    }
}

void CRestoreView::OnRunNow()
{
    if (!m_pane.CheckSelection())
        return;
    IAppContext* pApp = AppContext();
    // Without an application context the state of the job cannot be asked, so it is treated like a
    // running job and nothing is saved or started.
    if (pApp == NULL || pApp->IsJobRunning()) {
        AfxMessageBox(IDS_RESTORE_JOB_RUNNING, MB_ICONEXCLAMATION);
        return;
    }
    // A script that could not be saved is not run: the engine would run an older one or none.
    CString path;
    const DWORD rc = m_pane.SaveScript(path);
    if (rc != 0) {
        theMsgBox.ErrorCode(rc, this);
        return;
    }
    StartJobNow(path, TRUE);
}

void CRestoreView::OnOptions()
{
    if (RunOptionSheet(OPTIONS_RESTORE, &m_pane.Script(), this) != IDOK)
        return;
    // Reached only after OK. The sheet was given the pane's own script, so the checks are
    // refreshed from it and the view is marked as modified.
    m_pane.KeepRestoreOptions();
    m_pane.RefreshChecks();
    SetModified(TRUE);
}

void CRestoreView::OnImport()
{
    CImportJob job;
    job.Start();
}

void CRestoreView::OnEstimate()
{
}

void CRestoreView::OnDevice()
{
}
