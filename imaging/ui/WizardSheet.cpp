// What the imaging tool's wizards share: sheet, page background, progress page's job run, the
// device trees' items and check boxes.
#define KEST_THIS_FILE L"..\\imaging\\ui\\WizardSheet"
#include "WizardSheet.h"
#include <commctrl.h>
#include <ctime>
#include <string>
#include "Engine/CEngine.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "ScriptSelection.h"

namespace {

// Carries the wizards' common mechanics: moving between pages, running a job on the engine's
// worker thread, and filling trees with disks and volumes. The sheet forwards its buttons to the
// current page, which moves the page set itself; the sheet then reads the new index, activates
// that page and adjusts the buttons. A job runs from BeginJob through timer ticks to the worker's
// callback, which posts a message so that EndJob works on the window's thread. Its state is 0
// while running, then 1 for success, 2 for aborted or 3 for failed. Tree items point into the
// device records, so the records must outlive them.
const UINT WM_JOB_DONE = WM_APP + 1;  // the worker's completion, run on the window's thread

}  // namespace

// ---- Device trees
void PostCheckOnClick(CWnd* pPage, CTreeCtrl& tree, UINT msg)
{
    TVHITTESTINFO hit = {};
    // The click notification carries no position, so the one of the current message is used.
    const DWORD pos = ::GetMessagePos();
    // The casts keep the sign: on a monitor left of the primary one 0xFFF6 means -10, not 65526.
    hit.pt.x = static_cast<short>(LOWORD(pos));
    hit.pt.y = static_cast<short>(HIWORD(pos));
    tree.ScreenToClient(&hit.pt);
    tree.SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    // Posted, not sent, because the tree switches the box only after this notification; the
    // handler then reads the new state. Clicks on the text or icon are ignored.
    if (hit.hItem && (hit.flags & TVHT_ONITEMSTATEICON))
        pPage->PostMessage(msg, 0, reinterpret_cast<LPARAM>(hit.hItem));
}

void PostCheckOnSpace(CWnd* pPage, CTreeCtrl& tree, const NMHDR* pNMHDR, UINT msg)
{
    const NMTVKEYDOWN* key = reinterpret_cast<const NMTVKEYDOWN*>(pNMHDR);
    // As with the click, the box has not changed yet when the key is reported, hence the posted
    // message.
    if (key->wVKey != VK_SPACE || !(tree.GetStyle() & TVS_CHECKBOXES))
        return;
    if (HTREEITEM item = tree.GetSelectedItem())
        pPage->PostMessage(msg, 0, reinterpret_cast<LPARAM>(item));
}

// Works on two levels. A disk hands its check to all its volumes; clearing one volume clears the
// disk but leaves the other volumes alone. Checking the last volume does not check the disk.
void PropagateCheck(CTreeCtrl& tree, HTREEITEM item)
{
    if (item == NULL)
        return;
    const BOOL checked = tree.GetCheck(item);
    HTREEITEM parent = tree.GetParentItem(item);
    if (parent == NULL) {
        for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            tree.SetCheck(child, checked);
    } else if (!checked) {
        tree.SetCheck(parent, FALSE);
    }
}

HTREEITEM InsertDeviceItem(CTreeCtrl& tree, HTREEITEM parent, const std::wstring& text, const void* pRecord, bool bCheck)
{
    TVINSERTSTRUCTW ins = {};
    ins.hParent = parent ? parent : TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    if (bCheck) {
        // Every item starts with an unchecked box (some tree controls give none until told).
        ins.item.mask |= TVIF_STATE;
        ins.item.state = INDEXTOSTATEIMAGEMASK(1);
        ins.item.stateMask = TVIS_STATEIMAGEMASK;
    }
    ins.item.pszText = const_cast<LPWSTR>(text.c_str());
    // 0 is the disk picture and 1 the volume picture, in the order in which CreateDeviceImages
    // adds them.
    ins.item.iImage = ins.item.iSelectedImage = parent ? 1 : 0;
    // Only the address is kept, so the record must stay in place as long as the item exists.
    ins.item.lParam = reinterpret_cast<LPARAM>(pRecord);
    return tree.InsertItem(&ins);
}

void CreateDeviceImages(CImageList& images)
{
    // A second call, such as after the page has been created again, keeps the existing list.
    if (images.GetSafeHandle() != NULL)
        return;
    images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (UINT icon : { IDI_DISK, IDI_VOLUME }) {
        HICON h = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
        // The image list takes a copy, so the icon can be destroyed right after.
        ImageList_AddIcon(images.GetSafeHandle(), h);
        ::DestroyIcon(h);
    }
}

void DeviceList::Release()
{
    // The records are released one by one before the arrays that hold them, as they could not be
    // reached afterwards.
    for (ULONG i = 0; m_pDisks && i < m_nDisks; ++i)
        oocode::FreeDiskRecord(&m_pDisks[i], false);
    for (ULONG i = 0; m_pVolumes && i < m_nVolumes; ++i)
        oocode::FreeVolumeRecord(&m_pVolumes[i], false);
    ::CoTaskMemFree(m_pDisks);
    ::CoTaskMemFree(m_pVolumes);
    // Cleared so that a repeated Release does nothing and no loop runs over freed arrays.
    m_pDisks = NULL;
    m_pVolumes = NULL;
    m_nDisks = m_nVolumes = 0;
}

void DeviceList::FillTree(CTreeCtrl& tree, bool bCheck, UINT nFailText)
{
    // The old items go first because they point into the records that Release frees below.
    tree.DeleteAllItems();
    try {
        IDrDevice* device = App()->GetEngine().GetDevice();
        // A missing device becomes an error code, so it takes the same path to the log and the
        // message box as a failed activation.
        HRESULT hr = device ? device->ActivateLocalEngine() : E_POINTER;
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"ActivateLocalEngine", hr));
        LONG status = 0;
        device->SelectDeviceKind(2, &status);
        // Enumeration overwrites both pointers, so the previous arrays have to be freed before it.
        Release();
        hr = device->EnumDrives(1, &m_nDisks, &m_pDisks);
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"EnumDrives", hr));
        if (m_nDisks) {
            hr = device->EnumVolumes(1, &m_nVolumes, &m_pVolumes);
            if (FAILED(hr))
                KEST_RAISE(KestException::HResultException(L"EnumVolumes", hr));
        }
        for (ULONG d = 0; d < m_nDisks; ++d) {
            HTREEITEM disk = InsertDeviceItem(tree, NULL, oocode::CEngine::FormatDiskText(&m_pDisks[d]), &m_pDisks[d], bCheck);
            for (ULONG v = 0; v < m_nVolumes; ++v) {
                // A volume appears under the disk with its number; one that matches no listed disk
                // gets no item.
                if (rekovo::VolumeDiskNumber(m_pVolumes[v]) == m_pDisks[d].DiskNumber)
                    InsertDeviceItem(tree, disk, oocode::CEngine::FormatVolumeText(&m_pVolumes[v]), &m_pVolumes[v], bCheck);
            }
            tree.Expand(disk, TVE_EXPAND);
        }
    } catch (KestException::Exception& e) {
        // Errors of this kind end here and do not reach the caller. Items are inserted only after
        // both enumerations, so a failure in either leaves the tree empty.
        CString text;
        text.Format(L"%s : %s", static_cast<LPCWSTR>(LoadResString(nFailText)), e.GetMessage().c_str());
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        oocode::ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONERROR);
    }
}

// ---- Pages
BEGIN_MESSAGE_MAP(WizardPage, CEmbeddedDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

WizardPage::WizardPage(UINT nTemplate, WizardSheet* pWizard)
    : CEmbeddedDialog(nTemplate, NULL), m_pWizard(pWizard), m_back(RGB(250, 250, 250)), m_bAnchored(false)
{
}

BOOL WizardPage::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    // The dialog can be initialised more than once in the object's lifetime; the brush is created
    // only the first time.
    if (m_brush.GetSafeHandle() == NULL)
        m_brush.CreateSolidBrush(m_back);
    return TRUE;
}

HBRUSH WizardPage::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (pWnd && OwnColors(static_cast<UINT>(pWnd->GetDlgCtrlID())))
        return CEmbeddedDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    // The text background must match the returned brush, or labels would show as boxes of another
    // colour.
    pDC->SetBkColor(m_back);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

void WizardPage::SetTitle(StyleText& title, UINT nId, UINT nText)
{
    // The control has to be attached first, since the calls below act on its window.
    title.SubclassDlgItem(nId, this);
    title.SetTextFont(16, TRUE);
    title.SetTextColor(RGB(0, 60, 127));
    title.SetText(LoadResString(nText));
}

// ---- Introductions
IntroPage::IntroPage(UINT nTemplate, WizardSheet* pWizard, const Ids& ids) : WizardPage(nTemplate, pWizard), m_ids(ids)
{
}

BOOL IntroPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    // The page object can outlive its window, so the controls are registered for resizing only
    // once.
    if (!m_bAnchored) {
        m_resize.AddControl(m_ids.title, 0, 0, 1, 0);
        m_resize.AddControl(m_ids.body, 0, 0, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, m_ids.title, m_ids.titleText);
    if (App())
        GetDlgItem(m_ids.body)->SetFont(&App()->GetNormalFont());
    SetDlgItemText(m_ids.body, m_ids.bodyText());
    return TRUE;
}

BOOL IntroPage::OnSetActive()
{
    ::OutputDebugStringW(m_ids.activated);
    return TRUE;
}

int IntroPage::OnWizardNext()
{
    const int index = m_pPageSet->GetCurrentIndex();
    // The selection page is prepared before it is shown. The sheet learns of the move by reading
    // the page index after this returns.
    m_pWizard->PrepareSelectPage();
    m_pPageSet->ShowPage(index + 1);
    return 1;
}

// ---- Progress pages
BEGIN_MESSAGE_MAP(ProgressPage, WizardPage)
    ON_WM_TIMER()
    ON_MESSAGE(WM_JOB_DONE, &ProgressPage::OnDoneMessage)
END_MESSAGE_MAP()

ProgressPage::ProgressPage(UINT nTemplate, WizardSheet* pWizard, const Ids& ids)
    : WizardPage(nTemplate, pWizard), m_ids(ids), m_nTimer(0), m_nState(1), m_nLastPercent(-1), m_nElapsed(0), m_startTime(0)
{
}

BOOL ProgressPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(m_ids.title, 0, 0, 1, 0);
        for (UINT id : { m_ids.progress, m_ids.status, m_ids.elapsed, m_ids.intro, m_ids.summary, m_ids.abort })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, m_ids.title, m_ids.titleText);
    m_summary.SubclassDlgItem(m_ids.summary, this);
    m_progress.SubclassDlgItem(m_ids.progress, this);
    SetDlgItemText(m_ids.abort, LoadResString(m_ids.abortText));
    return TRUE;
}

int ProgressPage::OnWizardBack()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    m_pWizard->HideStatus();
    return 1;
}

BOOL ProgressPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The button's id comes from the table given to the constructor, so a message map with
    // constant ids cannot route it.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == m_ids.abort) {
        OnAbort();
        return TRUE;
    }
    return WizardPage::OnCommand(wParam, lParam);
}

void ProgressPage::ShowSummaryText(CString summary, UINT nIntroText, UINT nReadyText)
{
    CRekovoApp* app = App();
    GetDlgItem(m_ids.intro)->SetFont(&app->GetNormalFont());
    SetDlgItemText(m_ids.intro, LoadResString(nIntroText));
    m_summary.SetFont(&app->GetNormalFont());
    m_summary.SetBackgroundColor(FALSE, RGB(240, 240, 240));
    // Edit controls break lines only at CR LF. The summary must come with bare line feeds, since
    // an existing CR LF would get a second CR.
    summary.Replace(L"\n", L"\r\n");
    m_summary.SetWindowText(summary);
    // The text keeps a margin from the control's border.
    CRect inner;
    m_summary.GetClientRect(&inner);
    inner.DeflateRect(6, 4);
    m_summary.SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&inner));
    SetDlgItemText(m_ids.status, L"");
    SetDlgItemText(m_ids.elapsed, L"");
    // During a job the status line and the progress bar are left to it, even if the summary is
    // shown again.
    if (!app->IsBusy()) {
        m_pWizard->SetStatusText(LoadResString(nReadyText));
        m_progress.ShowWindow(SW_HIDE);
    }
}

void ProgressPage::BeginJob(ULONG nOperation)
{
    App()->GetEngine().SetCurrentOperation(nOperation);
    // Marks the job as running; JobDoneCallback changes the state only if it is still 0.
    m_nState = 0;
    // The first line no longer asks for Start while the job runs.
    SetDlgItemText(m_ids.intro, LoadResString(IDS_PROC_RUNNING));
    GetDlgItem(m_ids.abort)->ShowWindow(SW_SHOW);
    m_pWizard->EnableButtons(false);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    m_progress.ShowWindow(SW_SHOW);
    CRekovoApp::OnEngineProgress(0, false);
    // No percentage equals -1, so even a first reading of 0 updates the status text.
    m_nLastPercent = -1;
    m_nElapsed = 0;
    // One tick per second, which is why TickElapsed can count ticks as seconds.
    m_nTimer = SetTimer(1, 1000, NULL);
}

void ProgressPage::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 1)
        OnTimerTick();
}

void ProgressPage::TickElapsed()
{
    ++m_nElapsed;
    SetDlgItemText(m_ids.elapsed, CRekovoApp::FormatDuration(m_nElapsed));
}

void ProgressPage::OnAbort()
{
    if (oocode::ShowBox(static_cast<LPCWSTR>(LoadResString(m_ids.askAbortText)), MB_YESNO | MB_ICONQUESTION) == IDYES)
        AbortJob();
}

void ProgressPage::AbortJob()
{
    // Set before the abort request, so that a worker finishing at once cannot turn the state into
    // success.
    m_nState = 2;
    App()->GetOutputThread().Abort();
}

void ProgressPage::JobDoneCallback(void* pContext)
{
    ProgressPage* page = static_cast<ProgressPage*>(pContext);
    if (page == NULL)
        return;
    // Success is provisional here: EndJob changes it to 3 if the worker's result is not zero. An
    // abort (2) is left as it is.
    if (page->m_nState == 0)
        page->m_nState = 1;
    // The rest runs on the window's own thread, in order.
    page->PostMessage(WM_JOB_DONE, 0, 0);
}

LRESULT ProgressPage::OnDoneMessage(WPARAM, LPARAM)
{
    OnJobDone();
    return 0;
}

namespace {

// The system's own sentence for a status code (a system error also in its HRESULT form), empty
// when it has none.
CString StatusText(DWORD status)
{
    // The system's message table is looked up by the plain error number: 0x80070005 becomes 5.
    if (HRESULT_FACILITY(status) == FACILITY_WIN32 && (status & 0x80000000u) != 0)
        status = HRESULT_CODE(status);
    LPWSTR buffer = NULL;
    // The system allocates the buffer, which LocalFree returns below. Inserts are ignored because
    // no arguments are passed for them.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, status, 0,
                                     reinterpret_cast<LPWSTR>(&buffer), 0, NULL);
    CString text;
    if (n != 0 && buffer != NULL)
        text = CString(buffer, static_cast<int>(n));
    if (buffer != NULL)
        ::LocalFree(buffer);
    // System messages end with a line break, which would split the status line.
    text.Trim();
    return text;
}

}  // namespace

void ProgressPage::EndJob(CString& resultText, CString& error, UINT nLogonText)
{
    CRekovoApp* app = App();
    // Stopped first, so that no further tick overwrites the final texts.
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    const HRESULT result = app->GetEngineThread().GetResult();
    const LONG detail = app->GetEngineThread().GetDetail();
    error.Empty();
    // Any nonzero result is a failure, S_FALSE included, unless the user aborted. With a zero
    // result a state of 3 set beforehand by the caller stays, and the error text is empty.
    if (result != 0 && m_nState != 2) {
        m_nState = 3;
        CString format = LoadResString(IDS_JOB_ERROR);
        error.Format(format, static_cast<unsigned>(result), static_cast<unsigned>(detail));
        // For this one detail code the caller's own text replaces the system's sentence, provided
        // a text id was passed.
        if (nLogonText && static_cast<DWORD>(detail) == 0xC000006D)
            error += L" " + LoadResString(nLogonText);
        else if (detail != 0 && !StatusText(static_cast<DWORD>(detail)).IsEmpty())
            error += L" " + StatusText(static_cast<DWORD>(detail));
    }
    // Read only now, when the state is final.
    resultText = CRekovoApp::GetResultText(static_cast<DWORD>(m_nState));
    if (m_nState == 1)
        m_progress.SetPos(100);
    // A failure says why where the person looks, not only in the job log; the page no longer asks
    // for Start, and tells how long the job took also when it ended within its first second.
    SetDlgItemText(m_ids.status, error.IsEmpty() ? resultText : resultText + L" " + error);
    SetDlgItemText(m_ids.intro, LoadResString(IDS_PROC_ENDED));
    SetDlgItemText(m_ids.elapsed, CRekovoApp::FormatDuration(m_nElapsed));
    // The abort button goes; when it had the focus (the user pressed it), the focus moves to
    // Start over rather than to the next control, the summary, which would select all its text.
    CWnd* abort = GetDlgItem(m_ids.abort);
    // Asked before the button is hidden, because hiding it would move the focus.
    const bool abortFocused = ::GetFocus() == abort->GetSafeHwnd();
    // Only the restart button is enabled again; Back and Next stay disabled until UpdateButtons
    // runs.
    m_pWizard->SetRestartReady(abortFocused);
    abort->ShowWindow(SW_HIDE);
    // Without this, UpdateButtons would return early and the wizard could not be used again.
    app->SetBusy(false);
    app->GetEngine().SetCurrentOperation(0);
}

CString ProgressPage::StartText() const
{
    wchar_t start[128] = {};
    const time_t started = static_cast<time_t>(m_startTime);
    // The # asks the Microsoft runtime for the long form of the local date and time.
    wcsftime(start, 128, L"%#c", localtime(&started));
    return start;
}

// ---- Sheet
BEGIN_MESSAGE_MAP(WizardSheet, CResizeDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

WizardSheet::WizardSheet(UINT nTemplate, const Ids& ids)
    : CResizeDialog(nTemplate, NULL, 1), m_ids(ids), m_back(RGB(250, 250, 250)), m_bAnchored(false), m_nCurrent(0), m_nCount(0)
{
}

void WizardSheet::SetPages(CEmbeddedDlg* pIntro, CEmbeddedDlg* pSelect, CEmbeddedDlg* pProcess)
{
    SetPages({ pIntro, pSelect, pProcess });
}

void WizardSheet::SetPages(std::initializer_list<CEmbeddedDlg*> pages)
{
    // The pages are not owned, and they must be set before the dialog is initialised, which adds
    // them to the page set.
    m_pageList.assign(pages.begin(), pages.end());
    m_nCount = static_cast<int>(m_pageList.size());
}

BOOL WizardSheet::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (m_brush.GetSafeHandle() == NULL)
        m_brush.CreateSolidBrush(m_back);
    LONG cx = 0, cy = 0;
    if (App())
        App()->GetWizardArea(cx, cy);
    // Leaves room for the frame and the buttons: an area of 800 x 600 gives pages of 780 x 530. A
    // smaller area than the margins keeps the template's size.
    if (cx > 20 && cy > 70)
        GetDlgItem(IDC_SHEET_PLACEHOLDER)->SetWindowPos(NULL, 0, 0, cx - 20, cy - 70, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < m_nCount; ++i) {
        m_pages.AddPage(m_pageList[i], this, IDC_SHEET_PLACEHOLDER);
        // Gives the page access to the set, through which its Next and Back handlers move on their
        // own.
        m_pageList[i]->SetPageSet(&m_pages);
    }
    m_pages.ShowPage(m_nCurrent);
    if (!m_bAnchored) {
        for (UINT id : { m_ids.back, m_ids.next, m_ids.cancel, m_ids.help, m_ids.status })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SHEET_FRAME, 0, 0, 1, 1);
        m_bAnchored = true;
    }
    SetDlgItemText(m_ids.back, LoadResString(IDS_SHEET_BACK));
    SetDlgItemText(m_ids.next, LoadResString(IDS_SHEET_NEXT));
    SetDlgItemText(m_ids.cancel, LoadResString(IDS_SHEET_CANCEL));
    SetDlgItemText(m_ids.help, LoadResString(IDS_SHEET_HELP));
    SetStatusText(L"");
    // Comes after the labels because it hides Cancel and Back on the first page and may relabel
    // Next.
    UpdateButtons();
    return TRUE;
}

BOOL WizardSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        // The ids differ between wizards, so they are compared here instead of in a message map.
        const UINT id = LOWORD(wParam);
        if (id == m_ids.back) {
            OnBack();
            return TRUE;
        }
        if (id == m_ids.next) {
            OnNext();
            return TRUE;
        }
        if (id == m_ids.cancel) {
            OnSheetCancel();
            return TRUE;
        }
        if (id == m_ids.help) {
            App()->ShowHelp();
            return TRUE;
        }
    }
    return CResizeDialog::OnCommand(wParam, lParam);
}

void WizardSheet::UpdateButtons()
{
    // During a job the buttons stay as BeginJob left them.
    if (App() && App()->IsBusy())
        return;
    const int show = m_nCurrent != 0 ? SW_SHOW : SW_HIDE;
    GetDlgItem(m_ids.cancel)->ShowWindow(show);
    GetDlgItem(m_ids.back)->ShowWindow(show);
    // The last page starts the work: with three pages that is index 2.
    SetDlgItemText(m_ids.next, LoadResString(m_nCurrent == m_nCount - 1 ? IDS_SHEET_START : IDS_SHEET_NEXT));
    if (m_nCurrent == 0) {
        // Takes back the restart label that SetRestartReady put on this button.
        SetDlgItemText(m_ids.cancel, LoadResString(IDS_SHEET_CANCEL));
        GetDlgItem(m_ids.back)->EnableWindow(FALSE);
        GetDlgItem(m_ids.next)->EnableWindow(TRUE);
    } else if (m_nCurrent == 1 || m_nCurrent == 2) {
        // Runs after the page's OnSetActive and so overrides a Next button that was disabled
        // there.
        GetDlgItem(m_ids.back)->EnableWindow(TRUE);
        GetDlgItem(m_ids.next)->EnableWindow(TRUE);
    }
}

void WizardSheet::EnableButtons(bool bEnable)
{
    // Help is left out and stays usable during a job.
    for (UINT id : { m_ids.next, m_ids.back, m_ids.cancel })
        GetDlgItem(id)->EnableWindow(bEnable);
}

void WizardSheet::EnableNext(bool bEnable)
{
    GetDlgItem(m_ids.next)->EnableWindow(bEnable);
}

void WizardSheet::SetRestartReady(bool bFocus)
{
    // The Cancel button serves as the restart button; a click still arrives in OnSheetCancel.
    SetDlgItemText(m_ids.cancel, LoadResString(IDS_SHEET_RESTART));
    CWnd* restart = GetDlgItem(m_ids.cancel);
    restart->EnableWindow(TRUE);
    if (bFocus)
        restart->SetFocus();
}

void WizardSheet::SetStatusText(const CString& text)
{
    SetDlgItemText(m_ids.status, text);
    GetDlgItem(m_ids.status)->ShowWindow(SW_SHOW);
    // Lets the text be painted before the caller goes on with longer work. Other handlers can run
    // inside this call.
    CRekovoApp::PumpMessages();
}

void WizardSheet::HideStatus()
{
    GetDlgItem(m_ids.status)->ShowWindow(SW_HIDE);
}

void WizardSheet::OnBack()
{
    if (m_nCurrent < 1)
        return;
    m_pages.GetPage(m_nCurrent)->OnWizardBack();
    // The page has moved the set itself, so the index is read back and not counted down here.
    m_nCurrent = m_pages.GetCurrentIndex();
    m_pages.GetPage(m_nCurrent)->OnSetActive();
    UpdateButtons();
}

void WizardSheet::OnNext()
{
    if (m_nCurrent >= m_nCount)
        return;
    // Any value but 1 means the page refuses to go on, and nothing changes.
    if (m_pages.GetPage(m_nCurrent)->OnWizardNext() != 1)
        return;
    const int before = m_nCurrent;
    m_nCurrent = m_pages.GetCurrentIndex();
    // Starting a job leaves the index as it was; activating the page again would rebuild its
    // summary and clear the status texts.
    if (m_nCurrent != before)
        m_pages.GetPage(m_nCurrent)->OnSetActive();
    UpdateButtons();
}

void WizardSheet::OnSheetCancel()
{
    // The derived wizard clears its choices before the introduction is shown again.
    ResetSelection();
    m_pages.ShowPage(0);
    HideStatus();
    // Must be set before UpdateButtons, which picks labels and visibility by this index.
    m_nCurrent = 0;
    UpdateButtons();
}

HBRUSH WizardSheet::OnCtlColor(CDC* pDC, CWnd*, UINT)
{
    pDC->SetBkColor(m_back);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
