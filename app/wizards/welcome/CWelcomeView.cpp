/*
 * Builds the start view and fills its lists in steps. InitializeView makes the controls and calls
 * Refresh, whose StartLoad resets m_load and posts the message that drives LoadStep through logs,
 * schedules and idle. Once both lists are filled, BuildRest adds the tooltip and the web panel,
 * and LayoutColumn places the left column. The panel's pictures come from a worker thread that
 * writes m_hMadeImages and m_nMadeIcon, so BuildImages joins it before reading them. A click on a
 * panel item ends in OnItemClick, which uses the item's group to decide what the item's data
 * means.
 */
#include "CWelcomeView.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "CViewFramework.h"
#include "CMainFrame.h"
#include "ResourceText.h"
#include "ShellIds.h"
#include "VyxEngine.h"
#include "VyxNotify.h"
#include "Vyxw32sup.h"
#include "WizardsIds.h"
#include "schedule/CScheduleOptDlg.h"

#include <wininet.h>
#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CWelcomeView, CViewFramework)

namespace {

// Posted to the view for each step of a refresh (wParam: the refresh's generation).
const UINT WM_WELCOME_LOAD_STEP = WM_APP + 0x135;

// A positive answer only says that Windows sees a connection, not that a given server answers;
// StartWebPanel tests its address separately. The flags are a required output and are not used.
BOOL InternetOnline()
{
    DWORD flags = 0;
    return InternetGetConnectedState(&flags, 0);
}

// Shared by all views of the process. It is never NULL, because SetOnlineCheck puts InternetOnline
// in place of NULL, so BuildRest can call it untested.
CWelcomeView::OnlineCheck s_online = InternetOnline;

// The scheme must stand at the very start: Find returns 0 there and a larger index when other text
// comes before it. Working on a lower-case copy lets a scheme in capitals pass too.
bool IsWebAddress(const CString& address)
{
    CString lower = address;
    lower.MakeLower();
    return lower.Find(L"http://") == 0 || lower.Find(L"https://") == 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CWelcomeView, CViewFramework)
    ON_WM_SIZE()
    ON_WM_COPYDATA()
    ON_MESSAGE(XTPWM_TASKPANEL_NOTIFY, &CWelcomeView::OnTaskPanelNotify)
    ON_MESSAGE(WM_WELCOME_LOAD_STEP, &CWelcomeView::OnLoadStep)
END_MESSAGE_MAP()

CWelcomeView::OnlineCheck CWelcomeView::SetOnlineCheck(OnlineCheck pfn)
{
    // The former check goes back to the caller, who can restore it later with a second call.
    OnlineCheck old = s_online;
    s_online = pfn ? pfn : InternetOnline;
    return old;
}

CWelcomeView::CWelcomeView()
    : CViewFramework(IDD_WELCOME_VIEW, IDS_TAB_WELCOME, 10, 0), m_bAnchorsAdded(false), m_bWebPanel(false),
      m_clrBack(::GetSysColor(COLOR_WINDOW)), m_pLogs(NULL), m_pSchedules(NULL), m_pOptions(NULL), m_pHelp(NULL),
      m_advance(this), m_hImageThread(NULL), m_hMadeImages(NULL), m_bGrow(true), m_bRestPending(false)
{
    // -1 stands for "no picture" until BuildImages copies the real indexes.
    for (int& i : m_nIcon)
        i = -1;
    for (int& i : m_nMadeIcon)
        i = -1;
}

CWelcomeView::~CWelcomeView()
{
    // The drawing thread writes into this object, so it has to end before the members go.
    JoinThread(m_hImageThread);
    // Still set only if BuildImages did not hand the list to m_images; after the handover it is
    // NULL, so the list is not destroyed twice.
    if (m_hMadeImages != NULL)
        ::ImageList_Destroy(m_hMadeImages);
    if (m_pWeb && m_pWeb->GetSafeHwnd())
        m_pWeb->DestroyWindow();
}

void CWelcomeView::DownloadFiles()
{
    m_advance.DownloadFiles();
}

namespace {

// The pictures of a schedule's states, drawn on a magenta ground (the list's mask colour): a
// clock for a schedule that waits for its time, a green arrow for one whose job runs, a grey
// bar for one that is switched off.
HBITMAP DrawSchedulePicture(int nIcon)
{
    // The caller owns the returned bitmap and must delete it; NULL means that the DC or the bitmap
    // could not be made.
    HDC hScreen = ::GetDC(NULL);
    HDC hDC = ::CreateCompatibleDC(hScreen);
    // Made from the screen's DC on purpose: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it would have no colours.
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, 16, 16);
    ::ReleaseDC(NULL, hScreen);
    if (hDC == NULL || hBitmap == NULL) {
        if (hDC)
            ::DeleteDC(hDC);
        if (hBitmap)
            ::DeleteObject(hBitmap);
        return NULL;
    }
    HGDIOBJ hOldBitmap = ::SelectObject(hDC, hBitmap);
    RECT all = {0, 0, 16, 16};
    // This colour must equal the mask colour MakeImages gives to ImageList_AddMasked, or the
    // ground would show around the picture.
    HBRUSH hGround = ::CreateSolidBrush(RGB(255, 0, 255));
    ::FillRect(hDC, &all, hGround);
    ::DeleteObject(hGround);
    COLORREF line = RGB(0, 0, 0), fill = RGB(255, 255, 255);
    switch (nIcon) {
    case CWelcomeView::ICON_SCHEDULE_IDLE: line = RGB(0, 70, 160); fill = RGB(255, 255, 255); break;
    case CWelcomeView::ICON_SCHEDULE_RUNNING: line = RGB(0, 110, 0); fill = RGB(40, 180, 40); break;
    default: line = RGB(90, 90, 90); fill = RGB(160, 160, 160); break;
    }
    HPEN hPen = ::CreatePen(PS_SOLID, 1, line);
    HBRUSH hFill = ::CreateSolidBrush(fill);
    HGDIOBJ hOldPen = ::SelectObject(hDC, hPen);
    HGDIOBJ hOldBrush = ::SelectObject(hDC, hFill);
    if (nIcon == CWelcomeView::ICON_SCHEDULE_RUNNING) {
        // A triangle pointing right: its upright edge runs at x = 4 from y = 2 to 14 and its tip
        // is at (13, 8).
        const POINT arrow[] = {{4, 2}, {13, 8}, {4, 14}};
        ::Polygon(hDC, arrow, 3);
    } else {
        ::Ellipse(hDC, 1, 1, 15, 15);
        if (nIcon == CWelcomeView::ICON_SCHEDULE_IDLE) {
            ::MoveToEx(hDC, 8, 8, NULL);
            ::LineTo(hDC, 8, 3);
            ::MoveToEx(hDC, 8, 8, NULL);
            ::LineTo(hDC, 12, 8);
        } else {
            // FillRect leaves out the right and bottom edges, so the bar is 8 pixels wide (4 to
            // 11) and 2 high (7 and 8).
            RECT bar = {4, 7, 12, 9};
            ::FillRect(hDC, &bar, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        }
    }
    ::SelectObject(hDC, hOldBrush);
    ::SelectObject(hDC, hOldPen);
    ::DeleteObject(hFill);
    ::DeleteObject(hPen);
    ::SelectObject(hDC, hOldBitmap);
    ::DeleteDC(hDC);
    return hBitmap;
}

} // namespace

// Runs as the thread's procedure or as a direct call from BuildImages. It touches no window and
// writes only m_hMadeImages and m_nMadeIcon, which the window's thread must leave alone until the
// join.
DWORD WINAPI CWelcomeView::MakeImages(void* pView)
{
    CWelcomeView& view = *static_cast<CWelcomeView*>(pView);
    HIMAGELIST hList = ::ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, ICON_COUNT, 0);
    view.m_hMadeImages = hList;
    // System pictures drawn small: success, warning, error, options and default; the schedule
    // states have pictures of their own.
    const LPCWSTR ids[ICON_COUNT] = {IDI_INFORMATION, IDI_WARNING, IDI_ERROR, IDI_APPLICATION, IDI_QUESTION, NULL, NULL, NULL};
    // The table is indexed by the ICON_ values, so its order must follow that enum; NULL marks a
    // picture drawn by DrawSchedulePicture. The list index is stored separately because a failed
    // picture takes no place: if ICON_ERROR (2) fails, ICON_OPTIONS (3) gets list index 2.
    for (int i = 0; i < ICON_COUNT; ++i) {
        view.m_nMadeIcon[i] = -1;
        if (hList == NULL)
            continue;
        if (ids[i] == NULL) {
            HBITMAP hPicture = DrawSchedulePicture(i);
            view.m_nMadeIcon[i] = hPicture ? ImageList_AddMasked(hList, hPicture, RGB(255, 0, 255)) : -1;
            // The image list keeps its own copy, so the bitmap is no longer needed.
            if (hPicture)
                ::DeleteObject(hPicture);
            continue;
        }
        // The system icon is shared and must not be destroyed; only the 16 by 16 copy belongs to
        // this code and is freed below.
        HICON big = ::LoadIconW(NULL, ids[i]);
        HICON small = big ? static_cast<HICON>(::CopyImage(big, IMAGE_ICON, 16, 16, 0)) : NULL;
        view.m_nMadeIcon[i] = small ? ::ImageList_AddIcon(hList, small) : -1;
        if (small)
            ::DestroyIcon(small);
    }
    return 0;
}

// Does nothing when the pictures are already taken over, being drawn or waiting to be taken over,
// so repeated calls start no second thread.
void CWelcomeView::StartImages()
{
    if (m_images.GetSafeHandle() == NULL && m_hImageThread == NULL && m_hMadeImages == NULL)
        m_hImageThread = ::CreateThread(NULL, 0, MakeImages, this, 0, NULL);
}

void CWelcomeView::BuildImages()
{
    if (m_images.GetSafeHandle())
        return;
    StartImages();
    // Only after this join may m_hMadeImages and m_nMadeIcon be read.
    JoinThread(m_hImageThread);
    if (m_hImageThread == NULL && m_hMadeImages == NULL)
        MakeImages(this);  // no thread could be started
    // Attach makes m_images the owner, hence the handle is cleared. If it fails, the handle stays
    // for the destructor to free and the icon indexes stay -1.
    if (m_hMadeImages != NULL && m_images.Attach(m_hMadeImages)) {
        m_hMadeImages = NULL;
        for (int i = 0; i < ICON_COUNT; ++i)
            m_nIcon[i] = m_nMadeIcon[i];
    }
}

// Can run again on a view already built: the window checks and m_bAnchorsAdded keep controls from
// being made twice. The order matters: the theme supplies the logo's background colour, and the
// logo's final size sets where the start page begins.
void CWelcomeView::InitializeView()
{
    // The panel's pictures are drawn meanwhile.
    StartImages();
    if (m_pages.AddPage(&m_advance, this, IDC_WELCOME_PLACEHOLDER) < 0 && m_advance.GetSafeHwnd() == NULL)
        return;
    if (!m_bAnchorsAdded) {
        m_bAnchorsAdded = true;
        m_resize.AddControl(IDC_WELCOME_PLACEHOLDER, 0, 0, 1, 1);
        m_resize.AddControl(IDC_WELCOME_LOGO, 0, 1, 0, 1);
    }
    if (!m_pTheme) {
        m_pTheme.reset(new CCustomTaskPanelExplorerTheme());
        m_pTheme->RefreshMetrics();
        m_clrBack = m_pTheme->GetBackColor();
    }
    if (m_logo.GetSafeHwnd() == NULL)
        m_logo.SubclassDlgItem(IDC_WELCOME_LOGO, this);
    m_logo.SetBitmaps(IDB_LOGO, RGB(255, 0, 255));
    m_logo.SetAlign(3);
    m_logo.SetPressedStyle(0);
    for (int state : {0, 2, 4})
        m_logo.SetColor(state, m_clrBack);
    m_logo.SizeToContent();
    m_logo.DrawBorder(FALSE);
    // The column is the logo's width and its foot the logo's height (the column's layout places
    // them): the resize keeps the logo at its picture's size, and the start page begins where the
    // column ends, so no strip of the template's places stays beside or under either.
    CRect logo;
    m_logo.GetWindowRect(&logo);
    if (CWnd* pPlace = GetDlgItem(IDC_WELCOME_PLACEHOLDER)) {
        CRect place;
        pPlace->GetWindowRect(&place);
        ScreenToClient(&place);
        // Only the left edge moves. With a logo 180 wide and a place from 150 to 600, the place
        // becomes 180 to 600, which is 420 wide. On a later call the edges already agree and
        // nothing is moved.
        if (place.left != logo.Width()) {
            pPlace->SetWindowPos(NULL, logo.Width(), place.top, place.right - logo.Width(), place.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
            m_resize.AddControl(IDC_WELCOME_PLACEHOLDER, 0, 0, 0, 0);
        }
    }
    m_resize.AddControl(IDC_WELCOME_LOGO, 0, 0, 0, 0);
    IAppContext* pApp = AppContext();
    const CString company = pApp ? CString(pApp->Oem().companyURL) : CString();
    m_logo.SetURL(company);
    m_logo.SetTooltipText(company);
    m_logo.SetBtnCursor(IDC_HAND_CURSOR);

    if (m_panel.GetSafeHwnd() == NULL) {
        m_panel.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP, CRect(0, 0, 180, 300), this, 0);
        m_panel.SetCustomTheme(m_pTheme.get());
        // As the owner, the view receives the panel's clicks in OnTaskPanelNotify.
        m_panel.SetOwner(this);
        // Must come before the items are added, since they take their pictures from m_nIcon, which
        // holds -1 until now.
        BuildImages();
        m_panel.SetImageList(&m_images, CSize(16, 16));
        m_pLogs = m_panel.AddGroup(IDS_WELCOME_LOGS);
        m_pSchedules = m_panel.AddGroup(IDS_WELCOME_SCHEDULES);
        m_pOptions = m_panel.AddGroup(IDS_WELCOME_OPTIONS);
        // The item data carries the command's id; OnItemClick compares it to tell the help items
        // apart.
        m_pOptions->GetItems()->AddLinkItem(IDS_OPTIONS_CAPTION, m_nIcon[ICON_OPTIONS])->SetItemData(IDS_OPTIONS_CAPTION);
        m_pOptions->SetExpanded(FALSE);
        m_pHelp = m_panel.AddGroup(IDS_HELP_POPUP);
        m_pHelp->GetItems()->AddLinkItem(IDS_HELP_POPUP, m_nIcon[ICON_DEFAULT])->SetItemData(IDS_HELP_POPUP);
        m_pHelp->GetItems()->AddLinkItem(ID_ABOUT_BOX, m_nIcon[ICON_DEFAULT])->SetItemData(ID_ABOUT_BOX);
        m_pHelp->SetExpanded(FALSE);
    }
    // The tooltip and the web panel follow once the lists are read (BuildRest).
    m_bRestPending = true;
    // m_bRestPending has to be set before this call: StartLoad uses it to read the first batches
    // at once and to run BuildRest itself when no message can be posted.
    Refresh();
    if (m_panel.GetSafeHwnd() == NULL)
        BuildRest();  // no panel, so no lists to read first
    LayoutColumn();
}

void CWelcomeView::BuildRest()
{
    // Cleared first, so that later refreshes reload the lists without coming back here.
    m_bRestPending = false;
    if (m_tooltip.GetSafeHwnd() == NULL && m_tooltip.Create(this)) {
        m_tooltip.Activate(TRUE);
        m_tooltip.SetDelayTime(TTDT_INITIAL, 80);
        m_tooltip.SetDelayTime(TTDT_RESHOW, 80);
    }
    // A page another program put there meanwhile stays.
    if (m_pWeb && m_pWeb->GetSafeHwnd())
        return;
    m_strQuery.Empty();
    // Set before StartWebPanel, which turns it off again when the configuration or the connection
    // test says no.
    m_bWebPanel = s_online() != FALSE;
    if (m_bWebPanel)
        StartWebPanel();
    LayoutColumn();
}

// Picks the address in order: a non-empty ActiveWindow setting wins, and one that starts with '0'
// switches the panel off; without a setting, the product's customer centre is used if it is marked
// with [UIL].
void CWelcomeView::StartWebPanel()
{
    CString address;
    bool overridden = false;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        char value[1024] = "";
        if (SvcGetProfileString(profile, "configuration", "ActiveWindow", "", sizeof(value), value) == 0 && value[0]) {
            overridden = true;
            if (value[0] == '0') {
                SvcReleaseProfile(profile);
                m_bWebPanel = false;
                return;
            }
            wchar_t wide[1024] = L"";
            // The setting is read as UTF-8. At most 1023 bytes and the terminator give at most
            // 1024 wide characters, so the result fits. If the conversion fails, the address stays
            // empty and no page is opened, as overridden already rules out the product's address.
            MultiByteToWideChar(CP_UTF8, 0, value, -1, wide, 1024);
            address = wide;
        }
        SvcReleaseProfile(profile);
    }
    IAppContext* pApp = AppContext();
    if (!overridden && pApp) {
        CString center = pApp->Oem().webCustomerCenter;
        // The mark is five characters long, so Mid(5) keeps what follows it; "[UIL] abc" gives
        // "abc" after the trim.
        if (center.Find(L"[UIL]") == 0) {
            address = center.Mid(5);
            address.Trim();
        }
    }
    if (address.IsEmpty())
        return;
    // Tries a real connection and holds up the window's thread meanwhile, so it is left until the
    // lists have been read.
    if (!InternetCheckConnectionW(address, FLAG_ICC_FORCE_CONNECTION, 0)) {
        m_bWebPanel = false;
        return;
    }
    // The page learns only the program's version and language.
    CString query;
    // The language is written as four hexadecimal digits: version 5.2 with a German (Germany)
    // interface gives "version=5.2&lang=0407".
    query.Format(L"version=%lu.%lu&lang=%04x", pApp ? static_cast<unsigned long>(pApp->Oem().oemMajorVersion.value) : 0UL,
                 pApp ? static_cast<unsigned long>(pApp->Oem().oemMinorVersion.value) : 0UL, static_cast<unsigned>(GetUserDefaultUILanguage()));
    m_strQuery = L"?" + query;
    ShowPage(address + m_strQuery);
}

// Reuses the web window if there is one, otherwise makes it as a child of the panel. The address
// is taken as it is; OnCopyData checks its own before calling.
void CWelcomeView::ShowPage(const CString& strAddress)
{
    if (m_pWeb && m_pWeb->GetSafeHwnd()) {
        m_pWeb->SetURL(strAddress);
        m_pWeb->NavigateToUrl();
    } else {
        m_pWeb.reset(new HtmlDlg(&m_panel));
        m_pWeb->SetURL(strAddress);
        if (m_pWeb->Create(IDD_HTML_PANEL, &m_panel)) {
            m_pWeb->NavigateToUrl();
            m_pWeb->ShowWindow(SW_SHOW);
        }
    }
    // Switches the panel on even if StartWebPanel had turned it off, because LayoutColumn places
    // the page only while this is set.
    m_bWebPanel = true;
    LayoutColumn();
}

void CWelcomeView::Refresh()
{
    if (m_advance.GetSafeHwnd())
        m_pages.ShowPage(0);
    if (GetSafeHwnd()) {
        // One pixel up or down, so the frame lays the view out again.
        CRect r;
        GetWindowRect(&r);
        GetParent() ? GetParent()->ScreenToClient(&r) : (void)0;
        // Setting an unchanged size would cause no layout, so the height alternates: 400 becomes
        // 401, and the next refresh brings it back to 400. The view therefore does not creep in
        // size.
        SetWindowPos(NULL, 0, 0, r.Width(), r.Height() + (m_bGrow ? 1 : -1), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_bGrow = !m_bGrow;
    }
    // The groups exist only with the panel, and StartLoad uses them untested.
    if (m_panel.GetSafeHwnd() == NULL)
        return;
    StartLoad();
}

void CWelcomeView::StartLoad()
{
    // The lists keep what they show until the new ones are read; a list with nothing yet says
    // that it is loading.
    for (CXTPTaskPanelGroup* group : {m_pLogs, m_pSchedules}) {
        CXTPTaskPanelItems* items = group->GetItems();
        if (items->GetCount() == 0)
            items->AddTextItem(LoadText(IDS_WELCOME_LOADING));
    }
    m_load.phase = LOAD_LOGS;
    // Steps of an earlier refresh may still be in the message queue; OnLoadStep drops them because
    // their number no longer matches.
    ++m_load.generation;
    m_load.logCursor = 0;
    m_load.scheduleIndex = 0;
    m_load.logs.clear();
    m_load.schedules.clear();
    // The view's first refresh reads the first step of each list at once: short lists are shown
    // filled in the view's first paint (the rest of the view follows in a posted step).
    if (m_bRestPending && LoadStep() && m_load.phase == LOAD_SCHEDULES)
        LoadStep();
    // Posted even when the calls above have finished both lists, because OnLoadStep is also what
    // runs BuildRest.
    if (!PostMessage(WM_WELCOME_LOAD_STEP, m_load.generation)) {
        // No step can be posted (the queue is full): read everything now.
        while (LoadStep()) {
        }
        if (m_bRestPending)
            BuildRest();
    }
}

bool CWelcomeView::LoadStep()
{
    if (m_load.phase == LOAD_LOGS) {
        // ReadLogs returns false at the end of the list. With 15 logs the 16th read finds the end
        // in the first batch; with 16 logs the batch is full and the end is found only in the next
        // step.
        if (!ReadLogs(kReadsPerStep)) {
            m_load.phase = LOAD_SCHEDULES;
            FillLogs();
        }
        // True even when the logs have just ended, since the schedules are still to be read.
        return true;
    }
    if (m_load.phase != LOAD_SCHEDULES)
        return false;
    if (ReadSchedules(kReadsPerStep))
        return true;
    // The phase goes to idle only here, so a further call returns false without reading.
    m_load.phase = LOAD_IDLE;
    FillSchedules();
    return false;
}

LRESULT CWelcomeView::OnLoadStep(WPARAM wParam, LPARAM)
{
    if (wParam != m_load.generation || m_panel.GetSafeHwnd() == NULL)
        return 0;
    if (m_load.phase != LOAD_IDLE) {
        // A posted step comes before any paint of the thread's windows: what is due to be painted
        // is painted first, so the window shows itself between the steps and never stays white.
        if (CWnd* pTop = GetTopLevelParent())
            pTop->RedrawWindow(NULL, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
        // The next step is posted only after this one is done, so a refresh has at most one step
        // of its own waiting.
        if (LoadStep()) {
            PostMessage(WM_WELCOME_LOAD_STEP, m_load.generation);
            return 0;
        }
    }
    // Both lists are shown (read at once or in steps): the rest of the view follows now.
    if (m_bRestPending)
        BuildRest();
    return 0;
}

// Reads up to nReads logs from where the cursor stopped and keeps the kKept newest. True means
// there may be more; the end, an engine error and a missing engine all give false, and what was
// read so far is then shown.
bool CWelcomeView::ReadLogs(int nReads)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return false;
    std::vector<JBR_LOG_INFO>& kept = m_load.logs;
    for (int n = 0; n < nReads; ++n) {
        JBR_LOG_INFO info;
        ZeroMemory(&info, sizeof(info));
        if (pEngine->JbrGetNextLog(&m_load.logCursor, &info) != 0)
            return false;
        // Finds the first older log and inserts before it, which keeps the ids falling: 25 goes
        // into 30, 20, 10 as 30, 25, 20, 10. An eleventh entry pushes out the last, which is the
        // oldest.
        auto at = std::find_if(kept.begin(), kept.end(), [&](const JBR_LOG_INFO& k) { return k.logId < info.logId; });
        kept.insert(at, info);
        if (kept.size() > kKept)
            kept.pop_back();
    }
    return true;
}

bool CWelcomeView::ReadSchedules(int nReads)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return false;
    std::vector<std::unique_ptr<JBR_SCHEDULE>>& kept = m_load.schedules;
    for (int n = 0; n < nReads; ++n) {
        std::unique_ptr<JBR_SCHEDULE> s(new JBR_SCHEDULE());
        // The index moves on with every read, also for records skipped below, so the next batch
        // continues behind them.
        if (pEngine->JbrGetScheduleByIndex(m_load.scheduleIndex++, s.get()) != 0)
            return false;
        // A record without an id could not be found again by OnItemClick. It still counts as one
        // of the batch's reads.
        if (s->id == 0)
            continue;
        // The mirror of ReadLogs: start times rise, so 20 goes into 10, 30 before the 30. Equal
        // times keep the order in which they were read, and a sixth entry drops the latest.
        auto at = std::find_if(kept.begin(), kept.end(), [&](const std::unique_ptr<JBR_SCHEDULE>& k) { return k->startTime > s->startTime; });
        kept.insert(at, std::move(s));
        if (kept.size() > kScheduleKept)
            kept.pop_back();
    }
    return true;
}

void CWelcomeView::FillLogs()
{
    CXTPTaskPanelItems* items = m_pLogs->GetItems();
    // Clears the old entries and the loading text alike.
    items->RemoveAll();
    const std::vector<JBR_LOG_INFO>& kept = m_load.logs;
    for (size_t i = 0; i < kept.size() && i < kShown; ++i) {
        const JBR_LOG_INFO& log = kept[i];
        // Errors outrank warnings: a log with one error and three warnings gets the error picture.
        const int icon = log.numErrors ? m_nIcon[ICON_ERROR] : log.numWarnings ? m_nIcon[ICON_WARNING] : m_nIcon[ICON_SUCCESS];
        CXTPTaskPanelGroupItem* item = items->AddLinkItem(0, icon);
        item->SetCaption(FormatDateTime(log.logId));
        // The id is the key with which OnItemClick asks the engine for the log's file name.
        item->SetItemData(static_cast<DWORD_PTR>(log.logId));
    }
    if (kept.empty())
        items->AddTextItem(LoadText(IDS_WELCOME_NONE));
}

void CWelcomeView::FillSchedules()
{
    CXTPTaskPanelItems* items = m_pSchedules->GetItems();
    items->RemoveAll();
    const std::vector<std::unique_ptr<JBR_SCHEDULE>>& kept = m_load.schedules;
    for (size_t i = 0; i < kept.size() && i < kShown; ++i) {
        const JBR_SCHEDULE& s = *kept[i];
        // Stays in use for a status the switch does not list.
        int icon = m_nIcon[ICON_DEFAULT];
        switch (s.schStatus) {
        case 0: icon = m_nIcon[ICON_SCHEDULE_IDLE]; break;
        case 1: icon = m_nIcon[ICON_SCHEDULE_RUNNING]; break;
        case 2: icon = m_nIcon[ICON_SCHEDULE_PAUSED]; break;
        case 3: icon = m_nIcon[ICON_ERROR]; break;
        default: break;
        }
        CXTPTaskPanelGroupItem* item = items->AddLinkItem(0, icon);
        item->SetCaption(FormatDateTime64(s.startTime));
        item->SetItemData(static_cast<DWORD_PTR>(s.id));
    }
    if (kept.empty())
        items->AddTextItem(LoadText(IDS_WELCOME_NONE));
}

LRESULT CWelcomeView::OnTaskPanelNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam == XTP_TPN_CLICK && lParam)
        OnItemClick(reinterpret_cast<CXTPTaskPanelGroupItem*>(lParam));
    return 0;
}

void CWelcomeView::OnItemClick(CXTPTaskPanelGroupItem* pItem)
{
    CXTPTaskPanelGroup* group = pItem ? pItem->GetItemGroup() : NULL;
    CControl* pEngine = CEngineAccess::CurrentControl();
    // Only the log and schedule branches need the engine; options and help work without one.
    if (!group)
        return;
    if (group == m_pLogs && pEngine) {
        std::vector<wchar_t> name(4096, L'\0');
        // The log is opened only if the engine still knows its name and the file still exists;
        // otherwise the click does nothing.
        if (pEngine->JbrGetLogName(static_cast<long>(pItem->GetItemData()), name.data()) == 0 &&
            GetFileAttributesW(name.data()) != INVALID_FILE_ATTRIBUTES)
            OpenAddress(name.data());
    } else if (group == m_pSchedules && pEngine) {
        std::unique_ptr<JBR_SCHEDULE> record(new JBR_SCHEDULE());
        // Read afresh by id, because the schedule may have changed or gone since the list was
        // filled.
        if (pEngine->JbrGetSchedule(static_cast<long>(pItem->GetItemData()), record.get()) != 0)
            return;
        CJobScript script;
        if (script.LoadScript(record->scriptPath) != 0)
            return;
        if (script.WizardMode == 1) {
            AfxMessageBox(IDS_SCHEDULE_WIZARD_EDIT);
            return;
        }
        // The dialog works on the local script and record, which both live until DoModal returns.
        CScheduleOptDlg dlg(&script, record.get(), this);
        dlg.m_nMode = CScheduleOptDlg::kModeModify;
        dlg.DoModal();
    } else if (group == m_pOptions) {
        IAppContext* pApp = AppContext();
        if (pApp && pApp->MainFrame())
            pApp->MainFrame()->ShowGlobalOptions();
    } else if (group == m_pHelp) {
        if (pItem->GetItemData() == IDS_HELP_POPUP) {
            if (CWnd* pMain = AfxGetMainWnd())
                pMain->SendMessage(WM_COMMAND, ID_HELP);
        } else if (pItem->GetItemData() == ID_ABOUT_BOX) {
            CommonAboutBox(pEngine, AfxGetMainWnd());
        }
    }
}

BOOL CWelcomeView::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct)
{
    // The address, read within the data given (a missing terminator is not read past).
    if (!pCopyDataStruct || !pCopyDataStruct->lpData || pCopyDataStruct->cbData < sizeof(wchar_t))
        return FALSE;
    const wchar_t* text = static_cast<const wchar_t*>(pCopyDataStruct->lpData);
    // Whole characters only: 7 bytes give 3 characters and the odd byte is ignored.
    size_t n = pCopyDataStruct->cbData / sizeof(wchar_t);
    size_t length = 0;
    while (length < n && text[length])
        ++length;
    CString address(text, static_cast<int>(length));
    // Other schemes and plain file paths are refused, and FALSE tells the sender so.
    if (!IsWebAddress(address))
        return FALSE;
    ShowPage(address);
    return TRUE;
}

void CWelcomeView::OnSize(UINT nType, int cx, int cy)
{
    CViewFramework::OnSize(nType, cx, cy);
    LayoutColumn();
}

void CWelcomeView::LayoutColumn()
{
    // WM_SIZE can arrive before InitializeView has made these controls.
    if (m_panel.GetSafeHwnd() == NULL || m_logo.GetSafeHwnd() == NULL)
        return;
    CRect view, logo;
    GetClientRect(&view);
    m_logo.GetClientRect(&logo);
    // The panel gets what the logo leaves: in a view 700 high with a logo of 60, the panel is 640
    // high and the logo starts at y = 640.
    const int height = view.Height() - logo.Height();
    m_panel.MoveWindow(0, 0, logo.Width(), height);
    m_panel.ShowWindow(SW_SHOW);
    // The logo at the column's foot, under the panel.
    CRect placed;
    m_logo.GetWindowRect(&placed);
    ScreenToClient(&placed);
    if (placed.TopLeft() != CPoint(0, height))
        m_logo.SetWindowPos(NULL, 0, height, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The page is a child of the panel, so these are panel coordinates. With a panel height of 640
    // and a logo width of 180 it covers y 400 to 600 and x 10 to 170, leaving 40 pixels free
    // below.
    if (m_bWebPanel && m_pWeb && m_pWeb->GetSafeHwnd())
        m_pWeb->MoveWindow(10, height - 240, logo.Width() - 20, 200);
}

BOOL CWelcomeView::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip control sees the mouse only through messages relayed to it; before BuildRest it
    // has no window yet.
    if (m_tooltip.GetSafeHwnd())
        m_tooltip.RelayEvent(pMsg);
    return CViewFramework::PreTranslateMessage(pMsg);
}

void CWelcomeView::OnFrameClosing()
{
    m_advance.SaveState();
}
