/*
 * Connects the framework's script commands and the tab's buttons to the copy job that lives in
 * m_pane; Script() is that job, not a copy. Commands that need a complete job first call Validate,
 * which also moves the selection on screen into the job. The destination text is not bound to the
 * job, so code that changes the destination calls UpdateDeviceText afterwards.
 */
#include "CCopyView.h"
#include "AppUtils.h"
#include "CEstimate.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "Vyxw32sup.h"
#include "CMsgBox.h"
#include "CSelectDevice.h"
#include "StartJobNow.h"
#include "ShellIds.h"
#include "ViewsIds.h"
#include "options/OptionSheets.h"
#include "schedule/CScheduleOptDlg.h"
#include "ResourceText.h"

IMPLEMENT_DYNAMIC(CCopyView, CViewFramework)

BEGIN_MESSAGE_MAP(CCopyView, CViewFramework)
    ON_BN_CLICKED(IDC_COPY_RUN_NOW, &CCopyView::OnRunNow)
    ON_BN_CLICKED(IDC_COPY_SCHEDULE, &CCopyView::OnSchedule)
    ON_BN_CLICKED(IDC_COPY_OPTIONS, &CCopyView::OnOptions)
    ON_BN_CLICKED(IDC_COPY_ESTIMATE, &CCopyView::OnEstimate)
    ON_BN_CLICKED(IDC_COPY_CHOOSE_DEVICE, &CCopyView::OnChooseDevice)
END_MESSAGE_MAP()

namespace {
// Every device type but the engine's online device (type 10) takes copies.
const int kCopyDestinationTypes = -1025;
const int kCopyChooserMode = 3;

} // namespace

CCopyView::CCopyView() : CViewFramework(VIEW_COPY, IDS_TAB_COPY, 20, 0), m_pane(this), m_bLayoutDone(FALSE)
{
    SetCommandTexts({IDS_COPY_CMD_NEW, IDS_COPY_CMD_OPEN, IDS_COPY_CMD_RUN, IDS_COPY_CMD_SAVE, IDS_COPY_CMD_SAVE_AS});
}

CCopyView::~CCopyView()
{
}

// Prepared for repeated calls: the pane is created only while it has no window, and the flag keeps
// the controls from being registered for resizing twice.
void CCopyView::InitializeView()
{
    if (!m_pane.GetSafeHwnd())
        m_pane.Create(this, IDC_COPY_PANE);
    if (!m_bLayoutDone) {
        m_bLayoutDone = TRUE;
        m_resize.AddControl(IDC_COPY_PANE, 0, 0, 1, 1);
        for (UINT id : {IDC_COPY_CHOOSE_DEVICE, IDC_COPY_DEVICE_TEXT})
            m_resize.AddControl(id, 0, 1, 0, 1);
        for (UINT id : {IDC_COPY_ESTIMATE, IDC_COPY_OPTIONS, IDC_COPY_SCHEDULE, IDC_COPY_RUN_NOW})
            m_resize.AddControl(id, 1, 1, 1, 1);
    }
    GetDlgItem(IDC_COPY_SCHEDULE)->EnableWindow(TRUE);
    GetDlgItem(IDC_COPY_OPTIONS)->EnableWindow(TRUE);
    UpdateDeviceText();
}

void CCopyView::UpdateDeviceText()
{
    CString text;
    Script().GetDevicePath(text);
    SetDlgItemText(IDC_COPY_DEVICE_TEXT, text);
}

void CCopyView::NewScript()
{
    m_pane.NewScript();
    UpdateDeviceText();
}

void CCopyView::Refresh()
{
    m_pane.Pane().Reload();
    // Applies the list's visibility and the mark mode of the copy type again after the reload.
    m_pane.ShowCopyType();
}

BOOL CCopyView::LoadScript(LPCTSTR lpszPath, CJobScript* pScript)
{
    // Without a script the call is refused before the current job is touched. The path, in
    // contrast, may be NULL.
    if (pScript == NULL)
        return FALSE;
    m_pane.LoadScript(lpszPath, *pScript);
    UpdateDeviceText();
    return TRUE;
}

BOOL CCopyView::SaveScript(LPCTSTR lpszPath)
{
    CString title;
    // The name has to be in the job before it is written. It stays changed even if the save then
    // fails.
    if (GetFileTitleFromPath(lpszPath, title))
        Script().SessionName = title;
    CString path(lpszPath != NULL ? lpszPath : L"");
    return m_pane.SaveScript(path) == 0;
}

BOOL CCopyView::CanSaveScript()
{
    // More than a query: it can show a message, and on success it replaces the job's selection and
    // filters with those of the pane.
    return m_pane.Validate();
}

void CCopyView::GetScriptPath(CString& strPath)
{
    Script().GetScriptPath(strPath);
}

void CCopyView::GetScriptFolder(CString& strFolder)
{
    strFolder = GetPathMap(SVC_FOLDER_COPY_JOBS);
}

void CCopyView::OnRunNow()
{
    // Emptied first, so each early return below leaves LastRunScript empty.
    m_strLastRunScript.Empty();
    if (!m_pane.Validate())
        return;
    IAppContext* pApp = AppContext();
    if (pApp == NULL || pApp->IsJobRunning()) {
        theMsgBox.Error(IDS_RESTORE_JOB_RUNNING);
        return;
    }
    // Saved under a new name for this one run; the engine removes it afterwards. The job's own
    // path stays as it was.
    CString keep;
    // Saving under a new name may change the path the job remembers, so the old one is kept here
    // and put back before rc is tested. A failed save therefore restores it too.
    const bool bHadPath = Script().GetScriptPath(keep);
    // Left empty, which asks SaveScript for a new name; the name comes back in this variable.
    CString path;
    const DWORD rc = m_pane.SaveScript(path);
    Script().SetScriptPath(bHadPath ? static_cast<LPCWSTR>(keep) : L"");
    if (rc != 0) {
        // Nothing is started from a script that was not written.
        theMsgBox.ErrorCode(rc);
        return;
    }
    m_strLastRunScript = path;
    StartJobNow(path, TRUE);
}

void CCopyView::OnSchedule()
{
    IAppCommands* pApp = AppCommands();
    if (IsModified() && theMsgBox.Question(IDS_ASK_SAVE_BACKUP) == IDYES) {
        // Yes saves the job and ends the command; No schedules the job as the dialog saves it.
        if (pApp != NULL)
            pApp->SaveActiveScript();
        return;
    }
    // Puts the pane's selection into the job, which the schedule dialog receives by pointer in the
    // next step.
    if (!m_pane.Validate())
        return;
    if (AddScheduleOfScript(&Script()) != IDOK)
        return;
    // Reached only after OK, when the dialog has saved the job; a cancelled dialog leaves the
    // modified state alone.
    SetModified(FALSE);
    if (pApp != NULL)
        pApp->UpdateTitle();
}

void CCopyView::OnOptions()
{
    ShowOptions();
}

void CCopyView::ShowOptions()
{
    if (RunOptionSheet(OPTIONS_COPY, &Script(), this) != IDOK)
        return;
    // The sheet works on the job itself and may have changed the copy type, so the pane is brought
    // into line with it.
    m_pane.ShowCopyType();
    SetModified(TRUE);
}

void CCopyView::OnEstimate()
{
    // What the selection on screen holds, whether a destination is chosen or not.
    CJobScript job;
    // Works on a copy, so an estimate neither changes the job nor marks it as modified.
    // CopySelectionInto is used instead of TakeSelection because it makes no checks.
    job.CopyFrom(Script());
    m_pane.CopySelectionInto(job);
    CEstimate estimate(&job, NULL);
    estimate.DoModal();
}

void CCopyView::OnChooseDevice()
{
    // The type mask -1025 has every bit set except bit 10, whose value is 1024. The dialog gets
    // the job itself, so after OK only the text and the modified state remain to be updated.
    CSelectDevice dlg(&Script(), kCopyDestinationTypes, NULL);
    dlg.m_nMode = kCopyChooserMode;
    if (dlg.DoModal() != IDOK)
        return;
    UpdateDeviceText();
    SetModified(TRUE);
}
