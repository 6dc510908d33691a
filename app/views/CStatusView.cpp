// The Status view: polling, the display pass, the job messages and the pause, resume and stop.
#include "CStatusView.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "COperationStop.h"
#include "ShellIds.h"
#include "ViewsIds.h"
#include <shlwapi.h>
#include "ResourceText.h"
#include "Strings/tstring.h"
#include <VyxEngineNotify.h>

namespace {

// No record holds these: the first display pass sets every control that depends on them.
const long kNoJobType = -0x7FFFFFFF;
const long kNoState = -0x7FFFFFFF;
// Nor this value of a count, a size or a time: the first pass writes each of them, also a 0.
const long kNotShown = -0x7FFFFFFF;

// Engine stop modes.
const int kStopAtOnce = 1;
const int kPause = 3;
const int kResume = 4;
const int kStopAfterObject = 5;

// The counts and their captions, hidden for import jobs together with the main bar.
const int kCountControls[] = {IDC_STATUS_FILES_SELECTED,    IDC_STATUS_BYTES_SELECTED,   IDC_STATUS_FILES_PROCESSED,
                              IDC_STATUS_BYTES_PROCESSED,   IDC_STATUS_FILES_OPEN,       IDC_STATUS_BYTES_OPEN,
                              IDC_STATUS_FILES_CAPTION,     IDC_STATUS_BYTES_CAPTION,    IDC_STATUS_SELECTED_CAPTION,
                              IDC_STATUS_PROCESSED_CAPTION, IDC_STATUS_OPEN_CAPTION,     IDC_STATUS_REMAINING_CAPTION,
                              IDC_STATUS_COMPLETION_CAPTION, IDC_STATUS_PROGRESS};

const long kImportJob = 4;

// Disaster-recovery image and restore and the retention job: no pause, no byte counts, no
// percentage of bytes, no cancel broadcast.
bool IsImagingType(long nJobType)
{
    return nJobType == 6 || nJobType == 7 || nJobType == 8;
}

// A file name with its first "&" doubled, so that it is not taken as a mnemonic.
CString WithoutMnemonic(const CString& strName)
{
    CString text = strName;
    const int nAmp = text.Find(L'&');
    if (nAmp >= 0)
        text.Insert(nAmp, L'&');
    return text;
}

// The path shortened to fit the control. The shell's routine takes paths of MAX_PATH characters
// at most and cuts longer ones at their end, which loses the file name: a longer path is first
// brought down to its root, "..." and as much of its end as fits, from a separator on.
void SetPathText(HWND hDlg, int nId, const CString& strPath)
{
    if (strPath.GetLength() < MAX_PATH) {
        ::PathSetDlgItemPathW(hDlg, nId, strPath);
        return;
    }
    const CString root = strPath.Left(3);
    const int nKeep = MAX_PATH - 1 - root.GetLength() - 3;
    CString tail = strPath.Right(nKeep);
    const int nSeparator = tail.Find(L'\\');
    if (nSeparator > 0)
        tail = tail.Mid(nSeparator);
    ::PathSetDlgItemPathW(hDlg, nId, root + L"..." + tail);
}

CString Decimal(__int64 nValue)
{
    CString text;
    text.Format(L"%I64d", nValue);
    return text;
}

} // namespace

IMPLEMENT_DYNAMIC(CStatusView, CViewFramework)

BEGIN_MESSAGE_MAP(CStatusView, CViewFramework)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_STATUS_STOP, &CStatusView::OnStop)
    ON_BN_CLICKED(IDC_STATUS_PAUSE, &CStatusView::OnPause)
    ON_BN_CLICKED(IDC_STATUS_RESUME, &CStatusView::OnResume)
END_MESSAGE_MAP()

UINT CStatusView::GetCancelledMessage()
{
    static const UINT nMessage = ::RegisterWindowMessageW(L"WM_KESTRKVO_CANCELLED");
    return nMessage;
}

CStatusView::CStatusView()
    : CViewFramework(VIEW_STATUS, IDS_TAB_STATUS, 80, 0), m_nRefreshMs(kRefreshMs), m_bAnchorsSet(FALSE), m_bTimerRunning(FALSE),
      m_nShownJobType(kNoJobType), m_nShownState(kNoState), m_nShownFilesSelected(kNotShown), m_nShownBytesSelected(kNotShown),
      m_nShownFilesProcessed(kNotShown), m_nShownBytesProcessed(kNotShown), m_nShownFilesOpen(kNotShown), m_nShownBytesOpen(kNotShown),
      m_nShownElapsed(kNotShown), m_nShownRate(kNotShown), m_nShownRemaining(kNotShown), m_nShownCompletion(kNotShown), m_nLastPercent(0),
      m_bImagingProgress(FALSE)
{
    memset(&m_status, 0, sizeof(m_status));
}

void CStatusView::InitializeView()
{
    // The frame has given the form its initial update; the first time, the buttons are anchored.
    memset(&m_status, 0, sizeof(m_status));
    if (!m_bAnchorsSet) {
        m_progress.SubclassDlgItem(IDC_STATUS_PROGRESS, this);
        m_subProgress.SubclassDlgItem(IDC_STATUS_SUB_PROGRESS, this);
        m_progress.SetRange(0, 100);
        m_subProgress.SetRange(0, 100);
        m_resize.AddControl(IDC_STATUS_STOP, 1, 1, 1, 1);
        m_resize.AddControl(IDC_STATUS_PAUSE, 1, 1, 1, 1);
        m_resize.AddControl(IDC_STATUS_RESUME, 1, 1, 1, 1);
        m_bAnchorsSet = TRUE;
    }
    Refresh();
}

void CStatusView::Refresh()
{
    if (GetSafeHwnd() == NULL)
        return;
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL || pEngine->JbrJobGetStatus(&m_status) != 0)
        memset(&m_status, 0, sizeof(m_status));
    if (m_status.state != 0) {
        if (!m_bTimerRunning) {
            SetTimer(kTimerId, static_cast<UINT>(m_nRefreshMs), NULL);
            m_bTimerRunning = TRUE;
        }
    } else if (m_bTimerRunning) {
        // The job has ended: its device's quota is read again.
        KillTimer(kTimerId);
        m_bTimerRunning = FALSE;
        m_bImagingProgress = FALSE;
        if (IAppCommands* pApp = AppCommands())
            pApp->RefreshQuotaDisplay();
    }
    if (m_bImagingProgress)
        wcsncpy_s(m_status.status, _countof(m_status.status), m_strImagingText, _TRUNCATE);
    DisplayPass();
}

void CStatusView::DisplayStatus(const JBR_JOBSTATUS& status)
{
    m_status = status;
    DisplayPass();
}

void CStatusView::OnTimer(UINT_PTR nIDEvent)
{
    CViewFramework::OnTimer(nIDEvent);
    if (nIDEvent != kTimerId)
        return;
    if (m_nShownState == 1 || m_nShownState == 5) {
        int nPos = m_subProgress.GetPos() + 5;
        if (nPos > 100)
            nPos = 0;
        m_subProgress.SetPos(nPos);
    }
    Refresh();
}

void CStatusView::OnDestroy()
{
    if (m_bTimerRunning) {
        KillTimer(kTimerId);
        m_bTimerRunning = FALSE;
    }
    CViewFramework::OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// Display pass

void CStatusView::SetText(int nId, LPCTSTR lpszText)
{
    SetDlgItemText(nId, lpszText);
}

void CStatusView::ShowItem(int nId, BOOL bShow)
{
    if (CWnd* pItem = GetDlgItem(nId))
        pItem->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void CStatusView::EnableItem(int nId, BOOL bEnable)
{
    if (CWnd* pItem = GetDlgItem(nId))
        pItem->EnableWindow(bEnable);
}

void CStatusView::SetSubProgress(int nPos)
{
    if (m_subProgress.GetSafeHwnd() != NULL)
        m_subProgress.SetPos(nPos);
}

void CStatusView::SetMainProgress(__int64 nPercent)
{
    if (nPercent >= 0 && nPercent <= 100 && m_progress.GetSafeHwnd() != NULL)
        m_progress.SetPos(static_cast<int>(nPercent));
}

void CStatusView::ShowSubProgress(BOOL bShow)
{
    if (bShow)
        SetSubProgress(0);
    ShowItem(IDC_STATUS_SUB_LABEL, bShow);
    ShowItem(IDC_STATUS_SUB_PROGRESS, bShow);
}

CString CStatusView::SizeText(__int64 nBytes)
{
    wchar_t text[64] = L"";
    FormatSizeText(nBytes, text);
    return text;
}

CString CStatusView::TimeText(long nSeconds)
{
    return CString(FormatElapsedTime(nSeconds < 0 ? 0 : static_cast<unsigned long>(nSeconds)).c_str());
}

void CStatusView::DisplayPass()
{
    const JBR_JOBSTATUS& s = m_status;
    if (s.state == 0) {
        EnableItem(IDC_STATUS_STOP, FALSE);
        EnableItem(IDC_STATUS_PAUSE, FALSE);
        EnableItem(IDC_STATUS_RESUME, FALSE);
        SetText(IDC_STATUS_FILE, L"");
        SetText(IDC_STATUS_FILE_SIZE, L"");
        SetText(IDC_STATUS_RATE, L"");
        SetText(IDC_STATUS_REMAINING, L"");
        SetText(IDC_STATUS_COMPLETION, L"");
        // What was emptied is written again by the next job, whatever its first values are.
        m_nShownState = 0;
        m_strShownFile.Empty();
        m_nShownRate = kNotShown;
        m_nShownRemaining = kNotShown;
        m_nShownCompletion = kNotShown;
        // The engine keeps the last job's final record (its type, counts, elapsed time and last
        // status line) while it is idle: the end of a job shows what it did, not the last poll
        // while it ran.
        if (s.jobType != 0)
            DisplayCounts(s, TRUE);
    } else {
        const bool bImaging = IsImagingType(s.jobType);
        if (s.jobType != m_nShownJobType) {
            m_nShownJobType = s.jobType;
            for (int nId : kCountControls)
                ShowItem(nId, s.jobType != kImportJob);
        }
        if (s.state != m_nShownState) {
            m_nShownState = s.state;
            switch (s.state) {
            case 1:
                ShowSubProgress(TRUE);
                EnableItem(IDC_STATUS_STOP, TRUE);
                if (!bImaging) {
                    EnableItem(IDC_STATUS_PAUSE, TRUE);
                    EnableItem(IDC_STATUS_RESUME, FALSE);
                }
                break;
            case 2:
                EnableItem(IDC_STATUS_STOP, TRUE);
                EnableItem(IDC_STATUS_RESUME, TRUE);
                EnableItem(IDC_STATUS_PAUSE, FALSE);
                break;
            case 3:
            case 4:
                EnableItem(IDC_STATUS_STOP, FALSE);
                EnableItem(IDC_STATUS_PAUSE, FALSE);
                EnableItem(IDC_STATUS_RESUME, FALSE);
                break;
            case 5:
                // Preparing, which includes waiting for an answer (the password of the job's
                // account, asked through the tray): the job can be stopped while it waits.
                ShowSubProgress(TRUE);
                EnableItem(IDC_STATUS_STOP, TRUE);
                EnableItem(IDC_STATUS_PAUSE, FALSE);
                EnableItem(IDC_STATUS_RESUME, FALSE);
                break;
            default:
                break;
            }
        }
        DisplayCounts(s, FALSE);
        const CString file(s.filename, static_cast<int>(wcsnlen(s.filename, _countof(s.filename))));
        if (file != m_strShownFile) {
            m_strShownFile = file;
            SetPathText(m_hWnd, IDC_STATUS_FILE, WithoutMnemonic(file));
            SetText(IDC_STATUS_FILE_SIZE, s.filesize != 0 ? SizeText(s.filesize).GetString() : L"");
        }
        const unsigned long nRate = s.transferRate - s.transferRate % 1024;
        if (static_cast<__int64>(nRate) != m_nShownRate) {
            m_nShownRate = nRate;
            CString text;
            if (nRate != 0)
                text.Format(LoadText(IDS_STATUS_RATE), SizeText(nRate).GetString());
            SetText(IDC_STATUS_RATE, text);
        }
        if (s.estimatedRemaining != m_nShownRemaining) {
            m_nShownRemaining = s.estimatedRemaining;
            if (s.estimatedRemaining > 0)
                SetText(IDC_STATUS_REMAINING, TimeText(s.estimatedRemaining));
        }
        if (s.estimatedCompletion != m_nShownCompletion) {
            m_nShownCompletion = s.estimatedCompletion;
            SetText(IDC_STATUS_COMPLETION, s.estimatedCompletion != 0 ? FormatDateTime64(s.estimatedCompletion).GetString() : L"");
        }
    }
    if (m_nShownState != 1 && m_nShownState != 5) {
        ShowItem(IDC_STATUS_SUB_LABEL, FALSE);
        ShowItem(IDC_STATUS_SUB_PROGRESS, FALSE);
    }
}

void CStatusView::DisplayCounts(const JBR_JOBSTATUS& s, BOOL bEnded)
{
    const bool bImaging = IsImagingType(s.jobType);
    const struct
    {
        __int64 value;
        __int64* pShown;
        int nId;
    } files[] = {{s.files_selected, &m_nShownFilesSelected, IDC_STATUS_FILES_SELECTED},
                 {s.files_processed, &m_nShownFilesProcessed, IDC_STATUS_FILES_PROCESSED},
                 {s.files_processed - s.files_finished, &m_nShownFilesOpen, IDC_STATUS_FILES_OPEN}},
      bytes[] = {{s.bytes_selected, &m_nShownBytesSelected, IDC_STATUS_BYTES_SELECTED},
                 {s.bytes_processed, &m_nShownBytesProcessed, IDC_STATUS_BYTES_PROCESSED},
                 {s.bytes_processed - s.bytes_finished, &m_nShownBytesOpen, IDC_STATUS_BYTES_OPEN}};
    // A value of 0 is written as 0: the shown values start as a value no count has.
    for (const auto& f : files)
        if (f.value != *f.pShown) {
            *f.pShown = f.value;
            SetText(f.nId, Decimal(f.value));
        }
    for (const auto& b : bytes)
        if (b.value != *b.pShown) {
            *b.pShown = b.value;
            if (!bImaging)
                SetText(b.nId, SizeText(b.value));
        }
    const CString device(s.device, static_cast<int>(wcsnlen(s.device, _countof(s.device))));
    if (device != m_strShownDevice) {
        m_strShownDevice = device;
        SetPathText(m_hWnd, IDC_STATUS_DEVICE, device);
    }
    // While the job is paused the line says so (the engine's line still names what it last did).
    const CString status = s.state == 2 ? LoadText(IDS_STATUS_PAUSED)
                                        : CString(s.status, static_cast<int>(wcsnlen(s.status, _countof(s.status))));
    if (status != m_strShownStatus) {
        m_strShownStatus = status;
        SetText(IDC_STATUS_LINE, status);
    }
    if (!bImaging) {
        __int64 nPercent = m_nShownBytesSelected > 0 ? m_nShownBytesProcessed * 100 / m_nShownBytesSelected : 0;
        // A job that has dealt with everything it selected is full, also when it held no bytes.
        if (bEnded && s.files_processed >= s.files_selected && s.bytes_processed >= s.bytes_selected)
            nPercent = 100;
        if (nPercent != m_nLastPercent) {
            m_nLastPercent = nPercent;
            SetMainProgress(nPercent);
        }
    }
    if (s.elapsedTime != m_nShownElapsed) {
        m_nShownElapsed = s.elapsedTime;
        SetText(IDC_STATUS_ELAPSED, TimeText(s.elapsedTime));
    }
}

// ---------------------------------------------------------------------------------------------
// Job messages and the imaging percentage

void CStatusView::OnJobMessage(int nCode, LPCTSTR lpszText)
{
    const CString text = lpszText != NULL ? lpszText : L"";
    switch (nCode & 0xFFFF) {
    case VYX_NOTIFY_JOB_STATUS_LINE:
        SetText(IDC_STATUS_LINE, text);
        break;
    case VYX_NOTIFY_STEP_BEGIN:
        SetText(IDC_STATUS_SUB_LABEL, text);
        ShowSubProgress(TRUE);
        break;
    case VYX_NOTIFY_STEP_END:
        ShowSubProgress(FALSE);
        break;
    case VYX_NOTIFY_STEP_PERCENT:
        SetSubProgress(_wtoi(text));
        break;
    case VYX_NOTIFY_STEP_LABEL:
        SetText(IDC_STATUS_SUB_LABEL, text);
        break;
    default:
        break;
    }
}

void CStatusView::SetDrPercent(int nPercent)
{
    m_nLastPercent = nPercent;
    SetMainProgress(nPercent);
    m_bImagingProgress = m_status.state == 1 && nPercent >= 1 && nPercent <= 99;
    m_strImagingText.Format(LoadText(IDS_STATUS_IMAGING_PERCENT), nPercent);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CStatusView::OnPause()
{
    if (CControl* pEngine = CEngineAccess::CurrentControl())
        pEngine->JbrJobStop(kPause);
}

void CStatusView::OnResume()
{
    if (CControl* pEngine = CEngineAccess::CurrentControl())
        pEngine->JbrJobStop(kResume);
}

void CStatusView::OnStop()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return;
    // The job waits while the user chooses; the results are not checked: the display follows
    // the engine's next status.
    pEngine->JbrJobStop(kPause);
    int nChoice = -1;
    COperationStop dlg(&nChoice, this);
    dlg.DoModal();
    pEngine->JbrJobStop(kResume);
    if (nChoice == COperationStop::kStopAfterObject)
        pEngine->JbrJobStop(kStopAfterObject);
    else if (nChoice == COperationStop::kStopAtOnce)
        pEngine->JbrJobStop(kStopAtOnce);
    else
        return;  // cancelled: nothing stopped, so nothing to tell an imaging tool
    if (!IsImagingType(m_status.jobType)) {
        m_bImagingProgress = FALSE;
        // A hung top-level window is passed over instead of hanging the application.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(HWND_BROADCAST, GetCancelledMessage(), 0, 0, SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &result);
    }
}
