// The restore wizard: sheet, introduction and progress pages.
#define KEST_THIS_FILE L"..\\imaging\\ui\\RestoreWizard"
#include "RestoreWizard.h"
#include <ctime>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"

// ---- Introduction
namespace {

// Ties the restore wizard's three pages together and runs its last step. The progress page copies
// the choices held by the selection page into a summary when it is shown, and Next then hands the
// work to the engine thread. While the job runs, the timer polls its progress; at the end a posted
// message leads to OnJobDone, which writes the job log and the report. The summary must be built
// before a job starts, because the job reuses the target mode and the texts stored with it.
CString RestoreIntroBody()
{
    return Res(IDS_RINTRO_1) + L"\n\n" + Res(IDS_RINTRO_2) + L"\n\n" + Res(IDS_RINTRO_3) + L"\n\n\n" + Res(IDS_RINTRO_4) + L"\n\n" + Res(IDS_RINTRO_5) + L"\n\n" + Res(IDS_RINTRO_6);
}

// The body is given as a function, so its strings are loaded when the page is initialised and not
// during static initialisation.
const IntroPage::Ids kRestoreIntro = { IDC_RINTRO_TITLE, IDC_RINTRO_BODY, IDS_RINTRO_TITLE,
                                       L"Rst INTRO Page activated, smile for the camera!\n", &RestoreIntroBody };

}  // namespace

RestorePageIntro::RestorePageIntro(DlgRestoreSheet* pSheet) : IntroPage(IDD_RESTORE_INTRO, pSheet, kRestoreIntro)
{
}

// ---- Progress
namespace {

const ProgressPage::Ids kRestoreProgress = { IDC_RPROC_TITLE, IDC_RPROC_INTRO, IDC_RPROC_STATUS, IDC_RPROC_ELAPSED,
                                              IDC_RPROC_PROGRESS, IDC_RPROC_SUMMARY, IDC_RPROC_ABORT,
                                              IDS_RPROC_TITLE, IDS_RESTORE_ABORT, IDS_RPROC_ASK_ABORT };

// Cuts a path to 259 characters, which with the terminating null fill a MAX_PATH buffer of 260.
std::wstring Limited(const CString& path)
{
    std::wstring s(static_cast<LPCWSTR>(path));
    if (s.size() > 259)
        s.resize(259);
    return s;
}

}  // namespace

RestorePageProcess::RestorePageProcess(DlgRestoreSheet* pSheet)
    : ProgressPage(IDD_RESTORE_PROCESS, pSheet, kRestoreProgress), m_pSheet(pSheet), m_bFileTarget(false), m_bComplete(false),
      m_bNoJob(false)
{
}

BOOL RestorePageProcess::OnSetActive()
{
    // Rebuilt at each activation, so a choice changed after going back shows up here.
    ShowSummary();
    ::OutputDebugStringW(L"Rst PROCESS Page activated\n");
    return TRUE;
}

int RestorePageProcess::OnWizardNext()
{
    m_pSheet->HideStatus();
    StartJob();
    // The page index stays the same, so the sheet does not activate this page again and the
    // summary is left alone.
    return 1;
}

void RestorePageProcess::ShowSummary()
{
    RestorePageSelect& sel = m_pSheet->GetSelectPage();
    m_source = sel.m_sourceText;
    m_source.Trim();
    m_target = sel.m_targetText;
    m_target.Trim();
    CString summary;
    summary.Format(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_JOB_SOURCE)), static_cast<LPCWSTR>(m_source));
    summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_JOB_TARGET)), static_cast<LPCWSTR>(m_target));
    // The engine gets this flag here and not in StartJob, which relies on the summary having run.
    App()->GetEngine().SetMirFlag(sel.m_nMir != 0);
    m_bFileTarget = sel.m_nFileTarget != 0;
    // The file target wins: with both options set the text names the file, although the flag above
    // was still passed on.
    m_optionText = Res(m_bFileTarget ? IDS_RPROC_TO_FILE : (sel.m_nMir != 0 ? IDS_RPROC_MIR : IDS_RPROC_NO_MIR));
    summary.AppendFormat(L"%s\n\t%s\n", static_cast<LPCWSTR>(Res(IDS_RPROC_OPTIONS)), static_cast<LPCWSTR>(m_optionText));
    ShowSummaryText(summary, IDS_RPROC_INTRO, IDS_RPROC_READY);
}

void RestorePageProcess::StartJob()
{
    RestorePageSelect& sel = m_pSheet->GetSelectPage();
    CRekovoApp* app = App();
    oocode::CEngine& engine = app->GetEngine();
    try {
        const ULONG operation = m_bFileTarget ? 3 : 2;
        m_bComplete = false;
        m_bNoJob = false;
        // Must come before Run: it sets the state to 0, and the completion callback turns only a 0
        // into success.
        BeginJob(operation);
        const std::wstring image = Limited(sel.m_imagePath);
        engine.SetImagePath(image.c_str(), image.size());
        m_startTime = _time64(NULL);
        app->GetLogger().StartJobLog(true);
        if (m_bFileTarget) {
            // Set before the worker starts, so that the sheet's UpdateButtons, called after this
            // returns, leaves the buttons disabled.
            app->SetBusy(true);
            const std::wstring target = Limited(sel.m_targetFile);
            engine.SetTargetFilePath(target.c_str(), target.size());
            // The context travels as void* and is cast back to ProgressPage*, so it has to be
            // converted to exactly that type here.
            app->GetEngineThread().Run(&engine, &ProgressPage::JobDoneCallback, static_cast<ProgressPage*>(this), 3, NULL, NULL);
            return;
        }
        const int index = sel.SourceIndex();
        // At most one of the two pointers is set; a target kind other than 0 or 1 leaves both null
        // and ends in the branch below.
        const DR_DISK* disk = sel.m_nTargetKind == 0 ? engine.GetDisk(0) : NULL;
        const DR_VOLUME* volume = sel.m_nTargetKind == 1 ? engine.GetVolume(0) : NULL;
        if (index < 0 || (disk == NULL && volume == NULL)) {
            // Nothing to restore onto: the page ends as failed without a job.
            m_nState = 3;
            m_bNoJob = true;
            OnJobDone();
            return;
        }
        engine.SetRestoreSourceIndex(static_cast<ULONG>(index));
        app->SetBusy(true);
        app->GetEngineThread().Run(&engine, &ProgressPage::JobDoneCallback, static_cast<ProgressPage*>(this), 2,
                                   const_cast<DR_VOLUME*>(volume), const_cast<DR_DISK*>(disk));
    } catch (KestException::Exception& e) {
        oocode::ShowBox(e.GetMessage(), MB_OK | MB_ICONERROR);
    }
}

void RestorePageProcess::OnTimerTick()
{
    // Once 100 has been seen the percentage is no longer read, but the elapsed time goes on
    // counting until EndJob stops the timer.
    if (!m_bComplete) {
        const LONG p = App()->GetProgress();
        // The controls are touched only when the value changes: 42 followed by 42 leaves them as
        // they are.
        if (p != m_nLastPercent) {
            m_nLastPercent = p;
            if (p >= 100) {
                m_status = Res(IDS_RPROC_DONE_PERCENT);
                m_progress.SetPos(100);
                m_bComplete = true;
            } else {
                m_status.Format(Res(IDS_RPROC_PERCENT), static_cast<int>(p));
                m_progress.SetPos(static_cast<int>(p));
            }
            SetDlgItemText(IDC_RPROC_STATUS, m_status);
        }
    }
    TickElapsed();
}

void RestorePageProcess::OnJobDone()
{
    CRekovoApp* app = App();
    CString resultText, error;
    // Comes first because it settles m_nState and fills both texts, which the log and the report
    // use. The 0 means there is no special logon message.
    EndJob(resultText, error, 0);
    if (m_bNoJob)
        error = Res(IDS_RSEL_NO_TARGET);  // not the worker's values of an earlier job

    RestorePageSelect& sel = m_pSheet->GetSelectPage();
    CString description;
    description.Format(L"%s\r\n%s %s\r\n%s %s", static_cast<LPCWSTR>(Res(m_bFileTarget ? IDS_RPROC_MODE_FILE : IDS_RPROC_MODE_RESTORE)),
                       static_cast<LPCWSTR>(Res(IDS_JOB_SOURCE)), static_cast<LPCWSTR>(m_source),
                       static_cast<LPCWSTR>(Res(IDS_JOB_TARGET)), static_cast<LPCWSTR>(m_target));
    app->LogJobSummary(description, m_optionText, StartText(), CRekovoApp::FormatJobDuration(m_nElapsed), resultText, error);
    ReportRecord report;
    report.jobKind = 0;
    report.imageChoice = m_bFileTarget ? 1 : 0;
    report.unused = 0;
    report.warnings = 0;
    // A failed job (3) and an aborted one (2) both count as one error.
    report.errors = m_nState != 1 ? 1 : 0;
    report.startTime = static_cast<DWORD>(m_startTime);
    report.elapsed = m_nElapsed;
    report.dataPath = static_cast<LPCWSTR>(sel.m_imagePath);
    report.basePath = L"";
    report.logPath = app->GetLogFolder();
    WriteReport(app->GetLogger(), report);
}

// ---- Sheet
namespace {

const WizardSheet::Ids kRestoreSheet = { IDC_RSHEET_BACK, IDC_RSHEET_NEXT, IDC_RSHEET_CANCEL, IDC_RSHEET_HELP, IDC_RSHEET_STATUS };

}  // namespace

DlgRestoreSheet::DlgRestoreSheet()
    : WizardSheet(IDD_RESTORE_SHEET, kRestoreSheet), m_intro(this), m_select(this), m_process(this)
{
    // The order fixes the page indices 0, 1 and 2. The sheet keeps plain pointers to these
    // members, which live as long as it does.
    SetPages(&m_intro, &m_select, &m_process);
}
