/*
 * Keeps the tab's fields and one job script in step; the script lives in m_pane and is reached
 * through Script(). The name field runs ahead of the script until TakeJobName copies it back, so
 * saving, running and scheduling each validate the pane, take the name and only then let the
 * script be written. Device changes go the other way: they are made in the script, and
 * UpdateDeviceText then shows them. InitializeView has to run first, since it creates the pane.
 */
#include "CBackupView.h"
#include "CEngineAccess.h"
#include "CEstimate.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "AppUtils.h"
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
#include "options/OptionsCommon.h"
#include "schedule/CScheduleOptDlg.h"
#include "ResourceText.h"

IMPLEMENT_DYNAMIC(CBackupView, CViewFramework)

BEGIN_MESSAGE_MAP(CBackupView, CViewFramework)
    ON_BN_CLICKED(IDC_BACKUP_RUN_NOW, &CBackupView::OnRunNow)
    ON_BN_CLICKED(IDC_BACKUP_SCHEDULE, &CBackupView::OnSchedule)
    ON_BN_CLICKED(IDC_BACKUP_OPTIONS, &CBackupView::OnOptions)
    ON_BN_CLICKED(IDC_BACKUP_ESTIMATE, &CBackupView::OnEstimate)
    ON_BN_CLICKED(IDC_BACKUP_CHOOSE_DEVICE, &CBackupView::OnChooseDevice)
    ON_EN_CHANGE(IDC_BACKUP_JOB_NAME, &CBackupView::OnJobNameChange)
    ON_EN_CHANGE(IDC_BACKUP_DEVICE_TEXT, &CBackupView::OnDeviceTextChange)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

namespace {
const int kMaxJobName = 60;

// The device chooser of the option pages: the Backup view's chooser on the page's job.
INT_PTR ChooseBackupDevice(CJobScript* pScript, int nTypeMask, CWnd* pParent)
{
    CSelectDevice dlg(pScript, nTypeMask, pParent);
    dlg.m_nMode = 0;
    return dlg.DoModal();
}
} // namespace

CBackupView::CBackupView()
    : CViewFramework(VIEW_BACKUP, IDS_TAB_BACKUP, 30, 0), m_pane(this, FALSE, this), m_bLayoutDone(FALSE), m_bOnlineDevice(FALSE)
{
    SetCommandTexts({IDS_CMD_NEW_BACKUP, IDS_CMD_OPEN_BACKUP, IDS_CMD_RUN_BACKUP, IDS_CMD_SAVE_BACKUP, IDS_CMD_SAVE_AS_BACKUP});
}

CBackupView::~CBackupView()
{
}

void CBackupView::InitializeView()
{
    m_pane.m_bPredefinedFilters = FALSE;  // the Backup tree shows shell folders and plug-in objects
    if (!m_pane.GetSafeHwnd())
        m_pane.Create(this, IDC_BACKUP_PANE);
    // The controls are registered with m_resize once, even if InitializeView runs again. The steps
    // after this block run on each call, so another call also starts a new job.
    if (!m_bLayoutDone) {
        m_bLayoutDone = TRUE;
        for (UINT id : {IDC_BACKUP_JOB_NAME_LABEL, IDC_BACKUP_JOB_NAME, IDC_BACKUP_SELECT_LABEL})
            m_resize.AddControl(id, 0, 0, 0, 0);
        for (UINT id : {IDC_BACKUP_CHOOSE_DEVICE, IDC_BACKUP_DEVICE_TEXT})
            m_resize.AddControl(id, 0, 1, 0, 1);
        for (UINT id : {IDC_BACKUP_ESTIMATE, IDC_BACKUP_OPTIONS, IDC_BACKUP_SCHEDULE, IDC_BACKUP_RUN_NOW})
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_resize.AddControl(IDC_BACKUP_PANE, 0, 0, 1, 1);
        SendDlgItemMessage(IDC_BACKUP_JOB_NAME, EM_LIMITTEXT, kMaxJobName);
    }
    // The option pages' device button opens this view's chooser.
    options::SetDeviceChooser(ChooseBackupDevice);
    NewScript();
    GetDlgItem(IDC_BACKUP_RUN_NOW)->EnableWindow(TRUE);
    GetDlgItem(IDC_BACKUP_OPTIONS)->EnableWindow(TRUE);
    GetDlgItem(IDC_BACKUP_SCHEDULE)->ShowWindow(SW_SHOW);
    GetDlgItem(IDC_BACKUP_SCHEDULE)->EnableWindow(TRUE);
    UpdateDeviceText();
}

void CBackupView::UpdateDeviceText()
{
    CString text;
    Script().GetDevicePath(text);
    // In a single-line edit, setting the text sends EN_CHANGE, so OnDeviceTextChange then brings
    // the quota display up to date.
    SetDlgItemText(IDC_BACKUP_DEVICE_TEXT, text);
}

void CBackupView::NewScript()
{
    CWaitCursor wait;
    // The reset comes first because both fields below are filled from the pane's script.
    m_pane.ResetToNewJob();
    SetDlgItemText(IDC_BACKUP_JOB_NAME, Script().SessionName);
    UpdateDeviceText();
}

void CBackupView::Refresh()
{
    m_pane.Reload();
}

BOOL CBackupView::LoadScript(LPCTSTR lpszPath, CJobScript* pScript)
{
    if (pScript == NULL)
        return FALSE;
    m_pane.LoadScript(*pScript, lpszPath);
    SetDlgItemText(IDC_BACKUP_JOB_NAME, Script().SessionName);
    UpdateDeviceText();
    return TRUE;
}

void CBackupView::TakeJobName()
{
    CString name;
    GetDlgItemText(IDC_BACKUP_JOB_NAME, name);
    // EM_LIMITTEXT limits typing, not text set by SetDlgItemText, so a loaded name of 70
    // characters is cut to 60 here.
    Script().SessionName = name.Left(kMaxJobName);
}

BOOL CBackupView::SaveScript(LPCTSTR lpszPath)
{
    if (!m_pane.Validate())
        return FALSE;
    // The name must be in the script before the pane writes it, or the file would keep the
    // previous one.
    TakeJobName();
    CString path(lpszPath != NULL ? lpszPath : L"");
    const DWORD rc = m_pane.SaveScript(path);
    if (rc != 0) {
        theMsgBox.ErrorCode(rc);
        return FALSE;
    }
    return TRUE;
}

BOOL CBackupView::CanSaveScript()
{
    return m_pane.Validate();
}

void CBackupView::GetScriptPath(CString& strPath)
{
    m_pane.GetScriptPath(strPath);
}

void CBackupView::GetScriptFolder(CString& strFolder)
{
    strFolder = GetPathMap(SVC_FOLDER_BACKUP_JOBS);
}

void CBackupView::GetSuggestedFileName(CString& strName)
{
    // Read from the field rather than the script, so a name just typed is suggested before any
    // save.
    GetDlgItemText(IDC_BACKUP_JOB_NAME, strName);
}

void CBackupView::OnRunNow()
{
    if (!m_pane.Validate())
        return;
    if (AppContext()->IsJobRunning()) {
        theMsgBox.Error(IDS_JOB_RUNNING);
        return;
    }
    TakeJobName();
    // Saved under a new name for this one run; the engine removes it afterwards. The job's own
    // path stays as it was.
    CString keep;
    // FALSE means the job has no path of its own yet; the path is then set back to empty after the
    // run's save.
    const BOOL bHadPath = m_pane.GetScriptPath(keep);
    // Goes in empty and comes back with the file the pane wrote, which is what StartJobNow runs.
    CString path;
    const DWORD rc = m_pane.SaveScript(path);
    // Done before rc is looked at, so a failed save leaves the job's own path unchanged too.
    Script().SetScriptPath(bHadPath ? static_cast<LPCWSTR>(keep) : L"");
    if (rc != 0) {
        // Nothing is started from a script that was not written.
        theMsgBox.ErrorCode(rc);
        return;
    }
    m_strLastRunScript = path;
    StartJobNow(path, TRUE);
}

void CBackupView::OnSchedule()
{
    IAppCommands* pApp = AppCommands();
    if (IsModified()) {
        // The schedule runs the saved script: a changed job is saved first, or not scheduled.
        if (theMsgBox.Question(IDS_ASK_SAVE_BACKUP) != IDYES)
            return;
        if (pApp == NULL || !pApp->SaveActiveScript())
            return;
    }
    // The dialog saves the script it schedules: it holds the selection and the name on screen.
    if (!m_pane.Validate())
        return;
    TakeJobName();
    if (AddScheduleOfScript(&Script()) != IDOK)
        return;
    // The job counts as saved only after IDOK; when the dialog is cancelled the flag stays as it
    // was.
    SetModified(FALSE);
    if (pApp != NULL)
        pApp->UpdateTitle();
}

void CBackupView::OnOptions()
{
    ShowOptions();
}

void CBackupView::ShowOptions()
{
    UpdateDeviceQuota();
    // A sheet closed without OK skips the refresh below and does not mark the job as changed.
    if (RunOptionSheet(OPTIONS_BACKUP, &Script(), this) != IDOK)
        return;
    // The pages may have changed the device and the filter: the checks and the device text
    // follow the job.
    m_pane.RefreshChecks(-1);
    UpdateDeviceText();
    SetModified(TRUE);
}

void CBackupView::OnEstimate()
{
    CEstimate estimate(&Script(), NULL);
    estimate.DoModal();
}

void CBackupView::OnChooseDevice()
{
    CSelectDevice dlg(&Script(), -1, NULL);
    dlg.m_nMode = 0;
    if (dlg.DoModal() != IDOK)
        return;
    UpdateDeviceText();
    // Compression is switched off for tape, whatever the case of the class id. Going back to
    // another device does not switch it on again.
    if (Script().DeviceClassId.CompareNoCase(L"tape://") == 0)
        Script().BackupCompressFiles = 0;
    SetModified(TRUE);
}

void CBackupView::OnJobNameChange()
{
    SetModified(TRUE);
}

void CBackupView::OnDeviceTextChange()
{
    UpdateDeviceQuota();
}

void CBackupView::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CViewFramework::OnShowWindow(bShow, nStatus);
    // The engine is asked again each time the tab appears, as its devices may have changed
    // meanwhile.
    if (bShow)
        UpdateDeviceQuota();
}

void CBackupView::UpdateDeviceQuota()
{
    // Cleared first, so an empty field, no engine, a failed query or a device not in the list all
    // end as "not online".
    m_bOnlineDevice = FALSE;
    CString text;
    GetDlgItemText(IDC_BACKUP_DEVICE_TEXT, text);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (!text.IsEmpty() && pEngine != NULL) {
        JBR_DEVICES* pDevices = new JBR_DEVICES;
        memset(pDevices, 0, sizeof(*pDevices));
        if (pEngine->JbrGetDevices(-1, pDevices) == 0) {
            // At most 32 entries are looked at, whatever count the engine reports: with 40 devices
            // the last eight are not compared.
            for (int i = 0; i < pDevices->numDevices && i < 32; i++)
                if (text == pDevices->device[i].name) {
                    // The first device whose name equals the field's text, case included, decides
                    // by its class id.
                    m_bOnlineDevice = wcscmp(pDevices->device[i].classId, L"vlwb://") == 0;
                    break;
                }
        }
        delete pDevices;
    }
    // The status bar shows the online device's quota, and nothing for any other device.
    if (IAppCommands* pApp = AppCommands())
        pApp->ShowDeviceQuota(text, m_bOnlineDevice);
}

// Copies the four fields that describe the device and leaves the job's other settings alone. They
// belong together: a name with another device's class id or unit would mix two devices.
// SetModified is not called here.
void CBackupView::TakeDefaultDevice(const CJobScript& defaults)
{
    CJobScript& script = Script();
    script.DeviceName = defaults.DeviceName;
    script.DeviceClassId = defaults.DeviceClassId;
    script.DeviceUnit = defaults.DeviceUnit;
    script.DeviceId = defaults.DeviceId;
    UpdateDeviceText();
}
