// The start-up wizard's window: pages, paths, buttons, the step panel and the online device.
#include "CSuperWiz.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "AppContext.h"
#include "AppCommands.h"
#include "CMainFrame.h"
#include "FileSystem/Files.h"
#include "ErrorHandler/Exception.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <memory>

namespace {

// Runs the wizard as a state machine: m_nPage is the current page, and OnNext and OnBack choose
// its successor from the wizard path, the job kind and the choices made on the pages. After a move
// they show the page and bring the buttons and the step panel into line with it. The job pages
// share m_selection and the restore pages m_restore. Choosing a job marks the job pages as out of
// date through ResetPages, and they catch up later. In sign-up mode the first show jumps straight
// to making the online device.
const UINT kStepLabels[6] = {IDC_SWIZ_STEP1, IDC_SWIZ_STEP2, IDC_SWIZ_STEP3, IDC_SWIZ_STEP4, IDC_SWIZ_STEP5, IDC_SWIZ_STEP6};
const UINT kButtons[6] = {IDC_SWIZ_BACK, IDC_SWIZ_NEXT, IDC_SWIZ_FINAL_BACK, IDC_SWIZ_FINISH_RUN, IDC_SWIZ_FINISH, IDC_SWIZ_BACK_OR_CLOSE};

// The step of each page and its text (step -1: the step stays, the text is empty).
struct StepOfPage
{
    int nStep;
    UINT nText;
};
// Indexed by m_nPage, so the rows must stay in the same order as the pages array in OnInitDialog.
// Row 4, for example, is the file selection page and belongs to step 3.
const StepOfPage kSteps[CSuperWiz::kPageCount] = {
    {0, 0},
    {1, IDS_SWIZ_STEP_START},
    {2, IDS_SWIZ_STEP_KIND},
    {2, IDS_SWIZ_STEP_OPEN},
    {3, IDS_SWIZ_STEP_FILES},
    {3, IDS_SWIZ_STEP_FILES},
    {4, IDS_SWIZ_STEP_DEST},
    {5, IDS_SWIZ_STEP_SCHEDULE},
    {6, IDS_SWIZ_STEP_FINISH},
    {2, IDS_SWIZ_STEP_RESTORE_SEL},
    {3, IDS_SWIZ_STEP_RESTORE_DEST},
    {-1, 0},
    {3, IDS_SWIZ_STEP_FILES},
};

HBITMAP LoadWizardBitmap(UINT nId)
{
    return static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(nId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

void SetStaticBitmap(CWnd* pWnd, UINT nId)
{
    if (pWnd == NULL)
        return;
    // STM_SETIMAGE hands back the image it replaces. A new bitmap is loaded at each step change,
    // so without the delete below the old ones would pile up.
    HBITMAP hOld = reinterpret_cast<HBITMAP>(pWnd->SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(LoadWizardBitmap(nId))));
    if (hOld != NULL)
        ::DeleteObject(hOld);
}

} // namespace

namespace {
// Windows gives the same message number to every process that registers this string. The number is
// known only at run time, hence the ON_REGISTERED_MESSAGE entry instead of a constant.
const UINT kTerminateApp = ::RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
} // namespace

BEGIN_MESSAGE_MAP(CSuperWiz, CResizeDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_WINDOWPOSCHANGING()
    ON_REGISTERED_MESSAGE(kTerminateApp, &CSuperWiz::OnTerminateApp)
END_MESSAGE_MAP()

LRESULT CSuperWiz::OnTerminateApp(WPARAM, LPARAM)
{
    // The application is told to close (the service stops): the wizard goes first.
    EndDialog(IDCANCEL);
    return 0;
}

CSuperWiz::CSuperWiz(BOOL bStartAtWelcome)
    : CResizeDialog(IDD_SWIZ, NULL, 0), m_bStartAtWelcome(bStartAtWelcome), m_bSignUp(FALSE), m_nPage(0), m_nWizardPath(kNoPath),
      m_selection(NULL, FALSE, NULL), m_restore(NULL), m_welcome(this), m_main(this), m_kind(this), m_opener(this, &m_selection),
      m_fileSel(this, &m_selection), m_fileTree(this, &m_selection), m_dest(this, &m_selection), m_schedule(this, &m_selection),
      m_summary(this, &m_selection), m_restoreSel(&m_restore), m_restoreDest(&m_restore), m_image(&m_selection), m_bAnchorsAdded(FALSE),
      m_nJobKind(0), m_bFromOpener(FALSE), m_nStep(0), m_nButtonLayout(-1), m_bEndedInShow(FALSE)
{
    // The seven captions are loaded from consecutive string ids, and ShowButton turns an id back
    // into an index by subtraction. A gap or a new order in the ids would put wrong captions on
    // the buttons.
    for (int i = 0; i < 7; i++)
        m_strLabels[i] = LoadText(IDS_SWIZ_BTN_BACK + i);
}

CSuperWiz::~CSuperWiz()
{
}

BOOL CSuperWiz::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    IAppContext* pApp = AppContext();
    CString strTitle;
    strTitle.Format(LoadText(IDS_SWIZ_CAPTION), pApp != NULL ? pApp->Oem().oemProductName : L"");
    SetWindowText(strTitle);

    // The position in this array is the page number that ShowPage receives, so it must agree with
    // the page constants and with kSteps.
    CEmbeddedDlg* pages[kPageCount] = {&m_welcome, &m_main, &m_kind, &m_opener, &m_fileSel, &m_fileTree, &m_dest, &m_schedule,
                                       &m_summary, &m_restoreSel, &m_restoreDest, &m_getDevice, &m_image};
    for (CEmbeddedDlg* pPage : pages)
        if (pPage != NULL)
            m_pages.AddPage(pPage, this, IDC_SWIZ_PAGE);
    for (CEmbeddedDlg* pPage : pages)
        if (pPage != NULL)
            pPage->SetPageSet(&m_pages);
    m_nPage = m_bStartAtWelcome ? kWelcome : kMain;

    // Fonts: 0 the buttons' (16 pixels, bold), 1 and 2 headings, 3 and 4 the summary's captions
    // and values (10 points), and the step labels' (7 points, bold).
    CClientDC dc(this);
    const int nPerInch = dc.GetDeviceCaps(LOGPIXELSY);
    // A positive height is that of the character cell, a negative one that of the characters
    // alone. Points become pixels as points * dpi / 72: at 96 dpi, 10 points give 13 pixels and 7
    // points give 9. The heights 16, -12 and -17 are pixels and do not follow the dpi.
    const struct
    {
        int nHeight;
        int nWeight;
    } fonts[5] = {{16, FW_BOLD}, {-12, FW_BOLD}, {-17, FW_BOLD}, {-MulDiv(10, nPerInch, 72), FW_BOLD}, {-MulDiv(10, nPerInch, 72), FW_NORMAL}};
    for (int i = 0; i < 5; i++)
        m_fonts[i].CreateFont(fonts[i].nHeight, 0, 0, 0, fonts[i].nWeight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                              CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    m_stepFont.CreateFont(-MulDiv(7, nPerInch, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                          CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    for (UINT nId : kButtons)
        if (CWnd* pButton = GetDlgItem(nId))
            pButton->SetFont(&m_fonts[0]);
    for (UINT nId : kStepLabels)
        if (CWnd* pLabel = GetDlgItem(nId))
            pLabel->SetFont(&m_stepFont);
    if (CWnd* pLabel = GetDlgItem(IDC_SWIZ_STEP_RESTORE))
        pLabel->SetFont(&m_stepFont);
    SetDlgItemText(IDC_SWIZ_NEXT, m_strLabels[1]);
    SetDlgItemText(IDC_SWIZ_BACK, m_strLabels[0]);
    SetDlgItemText(IDC_SWIZ_FINAL_BACK, m_strLabels[0]);
    SetDlgItemText(IDC_SWIZ_FINISH, m_strLabels[2]);

    UpdateButtons(m_nPage);
    UpdateSteps(FALSE);
    m_pages.ShowPage(m_nPage);

    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_PAGE, 0, 0, 1, 1);
        m_resize.AddControl(IDC_SWIZ_BACK, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SWIZ_NEXT, 1, 1, 1, 1);
        m_bAnchorsAdded = TRUE;
    }
    SetStaticBitmap(GetDlgItem(IDC_SWIZ_BANNER), IDB_SWIZ_BANNER);

    if (m_help.SubclassDlgItem(IDC_SWIZ_HELP, this)) {
        m_help.SetWindowText(LoadText(IDS_SWIZ_HELP));
        if (pApp != NULL)
            m_help.SetItemUrl(0, pApp->HelpUrl());
    }
    return TRUE;
}

BOOL CSuperWiz::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        // The run button shares the path of Next: OnNext lets the current page act first and then
        // closes the wizard, on the summary as on the last restore page.
        case IDC_SWIZ_NEXT:
        case IDC_SWIZ_FINISH_RUN:
            OnNext();
            return TRUE;
        case IDC_SWIZ_BACK:
        case IDC_SWIZ_FINAL_BACK:
            OnBack();
            return TRUE;
        case IDC_SWIZ_FINISH:
            OnFinishWithoutRun();
            return TRUE;
        case IDC_SWIZ_BACK_OR_CLOSE:
            OnBackOrClose();
            return TRUE;
        default:
            break;
        }
    }
    return CResizeDialog::OnCommand(wParam, lParam);
}

BOOL CSuperWiz::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader != NULL && pHeader->idFrom == IDC_SWIZ_HELP && (pHeader->code == NM_CLICK || pHeader->code == NM_RETURN)) {
        // Help opens through the main window's help command, at the address the link holds.
        IAppContext* pApp = AppContext();
        if (pApp != NULL && pApp->MainFrame() != NULL)
            pApp->MainFrame()->SendMessage(WM_COMMAND, ID_HELP, 0);
        *pResult = 0;
        return TRUE;
    }
    return CResizeDialog::OnNotify(wParam, lParam, pResult);
}

void CSuperWiz::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CResizeDialog::OnShowWindow(bShow, nStatus);
    // The main and kind pages are skipped by pretending that the kind page is current; the sign-up
    // branch of OnNext then makes the device and goes on to the file selection. As m_nPage leaves
    // kMain here, a later show does not repeat the jump.
    if (bShow && m_bSignUp && m_nPage == kMain) {
        m_nPage = kKind;
        OnNext();
        // No online device was made and the wizard has ended: the show under way does not put it
        // on the screen only to take it off again.
        m_bEndedInShow = !ContinueModal();
    }
}

void CSuperWiz::OnWindowPosChanging(WINDOWPOS* pPos)
{
    CResizeDialog::OnWindowPosChanging(pPos);
    // ShowWindow sends WM_SHOWWINDOW before WM_WINDOWPOSCHANGING, so the flag set in OnShowWindow
    // is in time to drop the show bit here.
    if (m_bEndedInShow)
        pPos->flags &= ~SWP_SHOWWINDOW;
}

// Asks the current page for consent, picks the next page, then shows it and activates it. A
// negative answer from the page is returned with nothing changed, and a choice or job kind without
// a case returns 0 and stays on the page. Otherwise the result is that of the new page's
// OnSetActive.
int CSuperWiz::OnNext()
{
    CEmbeddedDlg* pCurrent = Page(m_nPage);
    if (pCurrent != NULL) {
        const int nConsent = pCurrent->OnWizardNext();
        if (nConsent < 0)
            return nConsent;
    }
    IAppCommands* pApp = AppCommands();
    // A lambda rather than a stored value, because the answer can change between the two calls
    // around CreateOnlineDevice.
    auto hasOnline = [&] { return pApp != NULL && pApp->HasOnlineDevice(); };
    switch (m_nPage) {
    case kWelcome:
        // EndDialog only marks the modal loop to end; the code after it still runs, here and in
        // the other cases.
        if (m_welcome.m_nChoice == 1)
            EndDialog(IDCANCEL);
        m_nPage = kMain;
        break;
    case kMain:
        switch (m_main.m_nChoice) {
        case 0:
            m_nPage = kKind;
            break;
        case 1:
            m_nPage = kOpener;
            break;
        case 2:
            m_nWizardPath = kRestore;
            m_nPage = kRestoreSel;
            break;
        default:
            return 0;
        }
        break;
    case kKind:
    case kOpener:
        if (m_bSignUp) {
            m_nWizardPath = kOnline;
            // The result of CreateOnlineDevice is not used; asking again whether a device exists
            // decides. In sign-up mode no device means the end of the wizard, as there is no
            // earlier page to return to.
            if (!hasOnline())
                CreateOnlineDevice();
            if (!hasOnline())
                EndDialog(IDCANCEL);
            else
                m_nPage = kFileSel;
            ResetPages(TRUE);
            m_bFromOpener = FALSE;
        } else {
            // Both values must be taken before the switch below overwrites m_nPage. m_bFromOpener
            // also tells OnBack later which of the two pages to return to.
            const BOOL bNew = m_nPage == kKind;
            m_bFromOpener = m_nPage == kOpener;
            switch (m_nJobKind) {
            case 1:
                m_nWizardPath = kBackup;
                m_nPage = kFileSel;
                break;
            case 2:
                m_nWizardPath = kOnline;
                // An existing online device is used as it is. If none exists and none gets made,
                // m_nPage stays put and the same page is shown again, so the user can choose anew.
                if (!hasOnline())
                    CreateOnlineDevice();
                if (hasOnline())
                    m_nPage = kFileSel;
                break;
            case 3:
                m_nWizardPath = kCopy;
                m_nPage = kFileSel;
                break;
            case 4:
                m_nWizardPath = kImagePath;
                m_nPage = kImage;
                break;
            default:
                return 0;
            }
            // From the kind page the job starts blank; from the opener the selection is kept and
            // the pages are only told to reload it.
            ResetPages(bNew);
        }
        break;
    case kFileSel:
        // The tree page is an optional stop between file selection and destination; OnBack tests
        // the same choice so that both directions take the same route.
        m_nPage = m_fileSel.m_nViewChoice == CSWizCommonFSel::kChoiceTree ? kFileTree : kDest;
        break;
    case kFileTree:
    case kImage:
        m_nPage = kDest;
        break;
    case kDest:
        m_nPage = kSchedule;
        break;
    case kSchedule:
        m_nPage = kSummary;
        break;
    case kSummary:
        EndDialog(IDCANCEL);  // the summary has saved the job
        break;
    case kRestoreSel:
        m_nPage = kRestoreDest;
        ResetRestorePages();
        break;
    case kRestoreDest:
        m_nWizardPath = kRestore;
        EndDialog(IDCANCEL);
        break;
    // This page is entered only through OnBack, from the file selection of the online path when
    // there is no online device.
    case kGetDevice:
        m_nPage = kFileSel;
        break;
    default:
        break;
    }
    m_pages.ShowPage(m_nPage);
    UpdateButtons(m_nPage);
    UpdateSteps(TRUE);
    // Activation comes last, when the page, the buttons and the steps are already in place. OnBack
    // makes no such call.
    CEmbeddedDlg* pNew = Page(m_nPage);
    return pNew != NULL ? pNew->OnSetActive() : 0;
}

// Walks the same routes in reverse without asking the page for consent. On a page without a case,
// such as the welcome page, m_nPage stays and the display is merely refreshed.
void CSuperWiz::OnBack()
{
    switch (m_nPage) {
    case kMain:
        if (m_bStartAtWelcome)
            m_nPage = kWelcome;
        break;
    case kKind:
    case kOpener:
    case kRestoreSel:
        m_nPage = kMain;
        break;
    case kFileSel: {
        IAppCommands* pApp = AppCommands();
        const BOOL bOnline = pApp != NULL && pApp->HasOnlineDevice();
        // Three outcomes: on the online path without a device, the sign-up page; in sign-up mode
        // with one, the end of the wizard, since the earlier pages were skipped; otherwise the
        // page where the job was chosen.
        if (m_nWizardPath == kOnline && !bOnline)
            m_nPage = kGetDevice;
        else if (m_nWizardPath == kOnline && m_bSignUp)
            EndDialog(IDCANCEL);
        else
            m_nPage = m_bFromOpener ? kOpener : kKind;
        break;
    }
    case kFileTree:
        m_nPage = kFileSel;
        break;
    case kDest:
        if (m_nWizardPath == kImagePath)
            m_nPage = kImage;
        else
            m_nPage = m_fileSel.m_nViewChoice == CSWizCommonFSel::kChoiceTree ? kFileTree : kFileSel;
        break;
    case kSchedule:
        m_nPage = kDest;
        break;
    case kSummary:
        m_nPage = kSchedule;
        break;
    case kRestoreDest:
        m_nPage = kRestoreSel;
        break;
    case kGetDevice:
        if (m_bSignUp)
            EndDialog(IDCANCEL);
        m_nPage = m_bFromOpener ? kOpener : kKind;
        break;
    case kImage:
        m_nPage = m_bFromOpener ? kOpener : kKind;
        break;
    default:
        break;
    }
    UpdateButtons(m_nPage);
    UpdateSteps(FALSE);
    m_pages.ShowPage(m_nPage);
}

void CSuperWiz::OnFinishWithoutRun()
{
    // On the restore path this button closes the wizard directly, so the page's OnWizardNext is
    // not called.
    if (m_nWizardPath == kRestore) {
        EndDialog(IDCANCEL);
        return;
    }
    // Must be cleared before OnNext, which calls the summary page's OnWizardNext.
    m_summary.m_bRunNow = FALSE;
    OnNext();
}

void CSuperWiz::OnBackOrClose()
{
    // One button serves two purposes: layout 2 labels it as close, layout 1 as back. UpdateButtons
    // sets caption and layout together, so the test matches what the user sees.
    if (m_nButtonLayout == 2)
        EndDialog(IDCANCEL);
    else
        OnBack();
}

// Index 3 and any value out of range give m_fonts[3], so the result is never null. The fonts
// belong to the wizard; callers must not delete them or keep them beyond its life.
CFont* CSuperWiz::GetWizardFont(int nIndex)
{
    switch (nIndex) {
    case 0:
    case 1:
    case 2:
    case 4:
        return &m_fonts[nIndex];
    default:
        return &m_fonts[3];
    }
}

void CSuperWiz::ResetPages(BOOL bNewJob)
{
    // The selection is emptied before the pages are flagged, so that a refresh reads the new
    // state. The image page has its own flag, m_bRecheckPending, which its next show consumes.
    if (bNewJob)
        m_selection.ResetToNewJob();
    m_fileSel.m_bNewJob = bNewJob;
    m_fileSel.m_bNeedsRefresh = TRUE;
    m_dest.m_bNewJob = bNewJob;
    m_dest.m_bNeedsRefresh = TRUE;
    m_schedule.m_bNewJob = bNewJob;
    m_schedule.m_bNeedsRefresh = TRUE;
    m_image.m_bNewJob = bNewJob;
    m_image.m_bRecheckPending = TRUE;
    m_summary.m_bNewJob = bNewJob;
    m_summary.m_bNeedsRefresh = TRUE;
}

void CSuperWiz::ResetRestorePages()
{
    m_restoreSel.m_bNeedsRefresh = TRUE;
    m_restoreDest.m_bNeedsRefresh = TRUE;
}

void CSuperWiz::CreateOnlineDevice()
{
    CSWizGetDevice::CreateOnlineDevice();
}

void CSuperWiz::DeleteScheduleOfScript(LPCTSTR lpszPath)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL || lpszPath == NULL)
        return;
    std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
    // Schedules are read by rising index until the engine answers other than 0. The path is
    // compared without regard to case, and a record with id 0 is passed over. The walk ends at the
    // first deletion, so at most one schedule goes per call.
    for (int i = 0; pEngine->JbrGetScheduleByIndex(i, record.get()) == 0; i++) {
        if (record->id != 0 && _wcsicmp(record->scriptPath, lpszPath) == 0) {
            pEngine->JbrDeleteSchedule(record->id);
            break;
        }
        // Clears the record so that nothing of one schedule is left over when the next is read
        // into it. This works only while JBR_SCHEDULE is a plain structure.
        memset(record.get(), 0, sizeof(JBR_SCHEDULE));
    }
}

void CSuperWiz::DeleteScriptFile(LPCTSTR lpszPath, BOOL bDeleteSchedule)
{
    try {
        // The file goes first: if its deletion throws, the schedule is left alone and still points
        // to an existing script. The user gets a message, the log gets the exception text, and the
        // caller is not told.
        Files::DeleteFile(lpszPath);
        if (bDeleteSchedule)
            DeleteScheduleOfScript(lpszPath);
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(LoadText(IDS_SWIZ_NOT_DELETED), lpszPath);
        AfxMessageBox(text, MB_ICONSTOP);
        CString trace;
        trace.Format(L"Could not delete file %s\n%s", lpszPath, e.ToString().c_str());
        WriteLogMessage(trace, 8);
    }
}

void CSuperWiz::ShowButton(UINT nId, UINT nLabel)
{
    CWnd* pButton = GetDlgItem(nId);
    if (pButton == NULL)
        return;
    // Label 0 keeps the caption the button already has, such as those set in OnInitDialog.
    // Otherwise IDS_SWIZ_BTN_BACK gives index 0, the next id index 1, and so on.
    if (nLabel != 0)
        pButton->SetWindowText(m_strLabels[nLabel - IDS_SWIZ_BTN_BACK]);
    pButton->ShowWindow(SW_SHOW);
}

// Hides all six buttons and then shows those of the layout, so nothing of the previous page
// remains. Layout 0 is back and next, 1 back alone, 2 close alone, and 3 to 5 are the final pages,
// which differ in the caption of the run button. With -1 no button is shown.
void CSuperWiz::UpdateButtons(int nPage)
{
    for (UINT nId : kButtons)
        if (CWnd* pButton = GetDlgItem(nId))
            pButton->ShowWindow(SW_HIDE);
    // Undoes any disabling done while an earlier page was shown.
    if (CWnd* pNext = GetDlgItem(IDC_SWIZ_NEXT))
        pNext->EnableWindow(TRUE);
    switch (nPage) {
    case kWelcome:
        m_nButtonLayout = 2;
        break;
    case kMain:
        m_nButtonLayout = m_bStartAtWelcome ? 1 : 2;
        break;
    // Next stays hidden on these pages, so the way forward has to come from the page itself.
    case kKind:
    case kFileSel:
        m_nButtonLayout = 1;
        break;
    case kSummary:
        if (m_nWizardPath == kBackup || m_nWizardPath == kOnline || m_nWizardPath == kImagePath)
            m_nButtonLayout = 3;
        else if (m_nWizardPath == kCopy)
            m_nButtonLayout = 4;
        else
            m_nButtonLayout = -1;
        break;
    case kRestoreDest:
        m_nButtonLayout = 5;
        break;
    default:
        m_nButtonLayout = 0;
        break;
    }
    switch (m_nButtonLayout) {
    case 0:
        ShowButton(IDC_SWIZ_BACK);
        ShowButton(IDC_SWIZ_NEXT);
        break;
    case 1:
        ShowButton(IDC_SWIZ_BACK_OR_CLOSE, IDS_SWIZ_BTN_BACK);
        break;
    case 2:
        ShowButton(IDC_SWIZ_BACK_OR_CLOSE, IDS_SWIZ_BTN_CLOSE);
        break;
    case 3:
    case 4:
    case 5:
        ShowButton(IDC_SWIZ_FINAL_BACK);
        ShowButton(IDC_SWIZ_FINISH_RUN, m_nButtonLayout == 3 ? IDS_SWIZ_BTN_FINISH_RUN
                                        : m_nButtonLayout == 4 ? IDS_SWIZ_BTN_FINISH_COPY : IDS_SWIZ_BTN_RESTORE);
        ShowButton(IDC_SWIZ_FINISH);
        break;
    default:
        break;
    }
}

void CSuperWiz::SetStepText(UINT nLabelId, UINT nTextId)
{
    SetDlgItemText(nLabelId, nTextId != 0 ? LoadText(nTextId) : CString());
}

void CSuperWiz::UpdateSteps(BOOL bForwards)
{
    // m_nStep is still the step being left. Going forward its label stays: from step 3 to 4,
    // labels 4 to 6 are emptied and 4 is written below. Going back it is emptied too: from 4 to 3,
    // labels 4 to 6 are cleared and 3 is rewritten.
    int nFrom = bForwards ? m_nStep + 1 : m_nStep;
    if (nFrom < 1)
        nFrom = 1;
    for (int nStep = nFrom; nStep <= 6; nStep++) {
        SetStepText(kStepLabels[nStep - 1], 0);
        if (nStep == 2)
            SetStepText(IDC_SWIZ_STEP_RESTORE, 0);
    }
    const int nPage = m_nPage >= 0 && m_nPage < kPageCount ? m_nPage : 0;
    const BOOL bRestore = nPage == kRestoreSel || nPage == kRestoreDest;
    // The sign-up page has step -1 and so keeps the step of the page before it.
    const int nStep = kSteps[nPage].nStep < 0 ? m_nStep : kSteps[nPage].nStep;
    const UINT nText = kSteps[nPage].nText;
    // Sign-up never shows the kind page, so the label of step 2 would stay empty unless it is
    // filled here.
    if (m_bSignUp && (nPage == kFileSel || nPage == kFileTree || nPage == kImage))
        SetStepText(IDC_SWIZ_STEP2, IDS_SWIZ_STEP_KIND);
    // The restore path has its own label for step 2, shown in place of labels 3 and 4; the text of
    // its step 3 goes into the label of step 6.
    for (UINT nId : {static_cast<UINT>(IDC_SWIZ_STEP3), static_cast<UINT>(IDC_SWIZ_STEP4)})
        if (CWnd* pLabel = GetDlgItem(nId))
            pLabel->ShowWindow(bRestore ? SW_HIDE : SW_SHOW);
    if (CWnd* pLabel = GetDlgItem(IDC_SWIZ_STEP_RESTORE))
        pLabel->ShowWindow(bRestore ? SW_SHOW : SW_HIDE);

    CWnd* pPicture = GetDlgItem(IDC_SWIZ_STEP_PICTURE);
    // Stored only after the clearing loop, which needs the old step, and before the early return,
    // so that the welcome page resets it to 0.
    m_nStep = nStep;
    if (nStep <= 0) {
        if (pPicture != NULL)
            pPicture->ShowWindow(SW_HIDE);
        return;
    }
    // The step bitmaps must have consecutive ids: step 4 takes IDB_SWIZ_STEP1 + 3. The two restore
    // steps replace both picture and label.
    UINT nBitmap = IDB_SWIZ_STEP1 + (nStep - 1);
    UINT nLabel = kStepLabels[nStep - 1];
    if (bRestore && nStep == 2) {
        nBitmap = IDB_SWIZ_STEP_RESTORE2;
        nLabel = IDC_SWIZ_STEP_RESTORE;
    } else if (bRestore && nStep == 3) {
        nBitmap = IDB_SWIZ_STEP_RESTORE3;
        nLabel = IDC_SWIZ_STEP6;
    }
    SetStaticBitmap(pPicture, nBitmap);
    SetStepText(nLabel, nText);
    if (pPicture != NULL)
        pPicture->ShowWindow(SW_SHOW);
}
