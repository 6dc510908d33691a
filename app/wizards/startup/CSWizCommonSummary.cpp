// The start-up wizard's summary page: the display, the size estimate and Finish.
#include "CSWizCommonSummary.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CBackupSettings.h"
#include "CEstimate.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "CSuperWiz.h"
#include "OptionsIds.h"
#include "schedule/SchedulePages.h"
#include "StartJobNow.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <shlobj.h>

namespace {

// Shows what the wizard has collected and, on Finish, turns it into a saved job. The display is
// rebuilt from the job script and the schedule page's record each time the page becomes active,
// with the captions and the visible fields depending on the wizard path. Finish works in a fixed
// order: file selection, script, schedule, removal of what the old name left behind, then the
// start of the job. The first three can stop it with -1, and steps already done are not undone.
// The two tables pair up by index, caption with value.
const UINT kCaptions[5] = {IDC_SWIZ_SUM_CAPTION1, IDC_SWIZ_SUM_CAPTION2, IDC_SWIZ_SUM_CAPTION3, IDC_SWIZ_SUM_CAPTION4, IDC_SWIZ_SUM_CAPTION5};
const UINT kValues[5] = {IDC_SWIZ_SUM_VALUE1, IDC_SWIZ_SUM_VALUE2, IDC_SWIZ_SUM_VALUE3, IDC_SWIZ_SUM_VALUE4, IDC_SWIZ_SUM_VALUE5};

void Show(CWnd* pPage, UINT nId, BOOL bShow)
{
    if (CWnd* pWnd = pPage->GetDlgItem(nId))
        pWnd->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

} // namespace

CSWizCommonSummary::CSWizCommonSummary(CSuperWiz* pWizard, CBackupSettings* pSelection)
    : CEmbeddedDialog(IDD_SWIZ_SUMMARY, NULL), m_bNeedsRefresh(FALSE), m_bNewJob(FALSE), m_bRunNow(FALSE), m_pWizard(pWizard),
      m_pSelection(pSelection), m_bAnchorsAdded(FALSE), m_nWizardPath(0)
{
}

BOOL CSWizCommonSummary::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_SUM_TITLE, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_SUM_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_SUM_TITLE);
    for (int i = 0; i < 5; i++) {
        if (CWnd* pCaption = GetDlgItem(kCaptions[i]))
            pCaption->SetFont(m_pWizard->GetWizardFont(3));
        if (CWnd* pValue = GetDlgItem(kValues[i]))
            pValue->SetFont(m_pWizard->GetWizardFont(4));
    }
    SetDlgItemText(IDC_SWIZ_SUM_ESTIMATE, LoadText(IDS_SWIZ_ESTIMATE));
    if (m_help.SubclassDlgItem(IDC_SWIZ_SUM_HELP, this)) {
        m_help.SetWindowText(LoadText(IDS_SWIZ_IMAGE_HELP));
        if (IAppContext* pApp = AppContext())
            m_help.SetItemUrl(0, pApp->HelpUrl());
    }
    // Until the page has been activated the path is still 0; OnSetActive takes the real one from
    // the wizard and refreshes again.
    RefreshDisplay();
    return TRUE;
}

BOOL CSWizCommonSummary::OnSetActive()
{
    // Each activation turns the immediate start on again, so code that wants the job saved without
    // running must clear the flag after this.
    m_bRunNow = TRUE;
    m_nWizardPath = m_pWizard->m_nWizardPath;
    RefreshDisplay();
    return 1;
}

void CSWizCommonSummary::RefreshDisplay()
{
    // An image job has a note and a help link in place of the size line and its estimate button.
    const BOOL bImage = m_nWizardPath == CSuperWiz::kImagePath;
    const BOOL bCopy = m_nWizardPath == CSuperWiz::kCopy;
    Show(this, IDC_SWIZ_SUM_HELP, bImage);
    Show(this, IDC_SWIZ_SUM_IMAGE_NOTE, bImage);
    Show(this, IDC_SWIZ_SUM_CAPTION1, !bImage);
    Show(this, IDC_SWIZ_SUM_VALUE1, !bImage);
    Show(this, IDC_SWIZ_SUM_ESTIMATE, !bImage);
    SetPageTitle(m_title, bCopy ? IDS_SWIZ_SUM_COPY_TITLE : IDS_SWIZ_SUM_TITLE);
    SetDlgItemText(IDC_SWIZ_SUM_CAPTION2, LoadText(bCopy ? IDS_SWIZ_COPY_FROM : IDS_SWIZ_JOB_NAME_CAPTION));
    Show(this, IDC_SWIZ_SUM_CAPTION4, !bCopy);
    Show(this, IDC_SWIZ_SUM_VALUE4, !bCopy);
    SetDlgItemText(IDC_SWIZ_SUM_CAPTION1, LoadText(IDS_SWIZ_SIZE));
    SetDlgItemText(IDC_SWIZ_SUM_CAPTION3, LoadText(IDS_SWIZ_DESTINATION));
    SetDlgItemText(IDC_SWIZ_SUM_CAPTION4, LoadText(IDS_SWIZ_BACKUP_TYPE));
    SetDlgItemText(IDC_SWIZ_SUM_CAPTION5, LoadText(IDS_SWIZ_SCHEDULE));

    const CJobScript& job = m_pSelection->Script();
    // A placeholder until OnEstimate fills in a figure. Every refresh puts it back, so an earlier
    // estimate isn't shown for a selection that may have changed.
    SetDlgItemText(IDC_SWIZ_SUM_VALUE1, L"xxx GB");
    SetDlgItemText(IDC_SWIZ_SUM_VALUE2, job.SessionName);
    SetDlgItemText(IDC_SWIZ_SUM_VALUE3, job.DeviceUnit);
    // The model text needs both a schedule and backup model 1. Without a schedule the type reads
    // as full, even if the job still carries model 1.
    SetDlgItemText(IDC_SWIZ_SUM_VALUE4, LoadText(job.WizUseScheduler == 1 && job.WizBackupModel == 1 ? IDS_SWIZ_MODEL : IDS_BKTYPE_FULL));
    UINT nSchedule = IDS_SWIZ_NO_SCHEDULE;
    if (job.WizUseScheduler != 0) {
        switch (m_pWizard->m_schedule.Record().schMode) {
        case kScheduleDaily:
            nSchedule = IDS_SCHEDULE_DAILY;
            break;
        case kScheduleWeekly:
            nSchedule = IDS_SCHEDULE_WEEKLY;
            break;
        case kScheduleMonthly:
            nSchedule = IDS_SCHEDULE_MONTHLY;
            break;
        // An opened schedule that kept a frequency of its own ends up here, as it is none of the
        // three above.
        default:
            nSchedule = IDS_WELCOME_DEFS_MISSING;
            break;
        }
    }
    SetDlgItemText(IDC_SWIZ_SUM_VALUE5, LoadText(nSchedule));
}

BOOL CSWizCommonSummary::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_SUM_ESTIMATE && HIWORD(wParam) == BN_CLICKED) {
        OnEstimate();
        return TRUE;
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}

BOOL CSWizCommonSummary::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    // Takes the link by mouse and by keyboard, and sends the main frame its help command.
    // Returning TRUE ends the handling of the notification here.
    if (pHeader != NULL && pHeader->idFrom == IDC_SWIZ_SUM_HELP && (pHeader->code == NM_CLICK || pHeader->code == NM_RETURN)) {
        IAppContext* pApp = AppContext();
        if (pApp != NULL && pApp->MainFrame() != NULL)
            pApp->MainFrame()->SendMessage(WM_COMMAND, ID_HELP, 0);
        *pResult = 0;
        return TRUE;
    }
    return CEmbeddedDialog::OnNotify(wParam, lParam, pResult);
}

void CSWizCommonSummary::OnEstimate()
{
    // The estimate works from the job script, so the file page's choice has to be applied to it
    // first.
    m_pWizard->m_fileSel.ApplyViewChoice();
    CEstimate estimate(&m_pSelection->Script(), NULL);
    estimate.DoModal();
    wchar_t size[64] = L"";
    FormatSizeText(estimate.Totals().m_nTotalSize, size);
    SetDlgItemText(IDC_SWIZ_SUM_VALUE1, size);
}

int CSWizCommonSummary::OnWizardNext()
{
    CJobScript& job = m_pSelection->Script();
    if (m_nWizardPath == CSuperWiz::kImagePath) {
        // The image path doesn't go through the file page's choice, so it has no filter that could
        // fail.
        job.MediaExtension = L"qxf";
    } else if (!m_pWizard->m_fileSel.ApplyViewChoice()) {
        // Without its filter the job would take nothing: nothing is saved or started.
        return -1;
    }
    job.WizardMode = 1;
    const CString strScript = m_pWizard->m_dest.m_strScriptPath;
    const CString& strNew = m_pWizard->m_dest.m_strNewPath;
    // The job goes to the new path if it was renamed, otherwise to its own. Both come from the
    // destination page, as does the path in the schedule record.
    CString strTarget = strNew.IsEmpty() ? strScript : strNew;
    const int nSlash = strTarget.ReverseFind(L'\\');
    // For C:\Jobs\a.x the last backslash is at index 7, which gives C:\Jobs. The result isn't
    // tested, since an existing folder also gives an error code; SaveScript reports whether the
    // file could be written.
    if (nSlash > 0)
        ::SHCreateDirectoryExW(NULL, strTarget.Left(nSlash), NULL);
    const DWORD dwSaved = m_pSelection->SaveScript(strTarget);
    if (dwSaved != 0) {
        theMsgBox.ErrorCode(dwSaved);
        return -1;
    }
    // The paths are compared without regard to case because Windows normally treats such names as
    // one file: going from Job.x to job.x must not count as a rename, or the script just saved
    // would be deleted.
    const BOOL bRenamed = !strNew.IsEmpty() && strScript.CompareNoCase(strTarget) != 0;
    IAppContext* pApp = AppContext();
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (job.WizUseScheduler != 0) {
        JBR_SCHEDULE& record = m_pWizard->m_schedule.Record();
        long nId = 0;
        // Stays in place when there is no engine, so a job that should be scheduled isn't reported
        // as finished without its schedule.
        DWORD rc = ERROR_NOT_READY;
        if (pEngine != NULL)
            rc = m_pWizard->m_schedule.m_bExistingSchedule ? pEngine->JbrModifySchedule(&record) : pEngine->JbrAddSchedule(&record, &nId);
        if (rc != 0) {
            // While a job is running, the user gets that as the explanation instead of the bare
            // error code.
            if (pApp != NULL && pApp->IsJobRunning())
                theMsgBox.ErrorText(LoadText(IDS_SCHEDULE_JOB_RUNNING));
            else
                theMsgBox.ErrorCode(rc);
            // The script is already saved at this point and, for a renamed job, the old one still
            // exists. Another Finish saves to the same target and tries the schedule again.
            return -1;
        }
    }
    // The old script of a renamed job goes only once its schedule has moved to the new one.
    if (bRenamed)
        m_pWizard->DeleteScriptFile(strScript, job.WizUseScheduler == 0);
    // An opened job that is no longer scheduled loses its schedule in the engine. It is looked up
    // by the old path, the one it was opened under; a new job has none to remove.
    if (job.WizUseScheduler == 0 && !m_bNewJob)
        m_pWizard->DeleteScheduleOfScript(strScript);
    // Comes last, so the job starts from the saved script and a refused schedule prevents the
    // start.
    if (m_bRunNow)
        StartJobNow(strTarget, FALSE);
    return 1;
}
