// The main window: views and tabs, status bar, skin, position, commands and the close.
#include "CMainFrame.h"
#include "CEngineAccess.h"
#include "AppUtils.h"
#include "CKestBackXApp.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "VyxUtils.h"
#include <afxres.h>
#include "ResourceText.h"
#include <VyxEngineNotify.h>

// Runs the main window: views are registered in slots, the available ones appear as ribbon tabs,
// and a view's window is made only when it is first needed. RebuildTabs packs the available views
// of m_registered into m_visible; tab numbers, m_nTabPosition and m_nCurrent are all positions in
// that packed list. Tab clicks lead to ActivateView and lookups by ID to FindView, and both let
// MakeView create a window that is still missing. OnCreate builds the status bar, command bars and
// ribbon in that order, then restores the saved position. Every way of closing ends in
// CloseProcedure, which asks about unsaved scripts, lets the engine's callbacks and the worker
// operations finish, and only then destroys the window.
IMPLEMENT_DYNCREATE(CMainFrame, CXTPFrameWnd)

namespace {

// This is markup, not plain text: the pane draws it formatted because OnCreate switches markup on
// for the status bar.
const wchar_t kBranding[] =
    L"<TextBlock VerticalAlignment='Center'><Bold><Run Foreground='#365f91'>Powered by </Run> <Run Foreground='Black'>Pelloran</Run></Bold></TextBlock>";
const wchar_t kWindowSection[] = L"Window";

CString ReadConfigText(HSVCPROFILE profile, const char* key)
{
    char value[128] = "";
    // A failed read gives an empty string, just like an empty entry, so ReadSkinSettings keeps its
    // default in both cases. The buffer limits a value to 127 bytes of UTF-8.
    if (SvcGetProfileString(profile, "configuration", key, "", sizeof(value), value) != 0)
        return CString();
    wchar_t wide[256] = L"";
    SvcUtf8ToUnicode(wide, 256, value);
    return wide;
}

// One message handled, or a short wait for one: never blocks in GetMessage when nothing is
// posted (sent messages are handled while waiting).
void PumpWhileWaiting()
{
    MSG msg;
    // The message is only looked at here and stays in the queue for PumpMessage, which takes it
    // out with MFC's usual translation. The wait ends after 20 ms even without input, because the
    // counters the callers poll can change without a message being posted.
    if (::PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE))
        AfxGetThread()->PumpMessage();
    else
        ::MsgWaitForMultipleObjectsEx(0, NULL, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

} // namespace

// The registered messages for terminate, activate and percent done are missing from this map on
// purpose: WindowProc compares their numbers itself.
BEGIN_MESSAGE_MAP(CMainFrame, CXTPFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_QUERYENDSESSION()
    ON_WM_ENDSESSION()
    ON_WM_SIZE()
    ON_WM_ACTIVATE()
    ON_WM_GETMINMAXINFO()
    ON_UPDATE_COMMAND_UI(ID_FILE_NEW, &CMainFrame::OnUpdateFileNew)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CMainFrame::OnUpdateFileOpen)
    ON_UPDATE_COMMAND_UI(ID_RUN_SCRIPT, &CMainFrame::OnUpdateRunScript)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CMainFrame::OnUpdateFileSave)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CMainFrame::OnUpdateFileSaveAs)
    ON_COMMAND(ID_APP_EXIT, &CMainFrame::OnAppExit)
    ON_COMMAND(ID_VIEW_REFRESH, &CMainFrame::OnRefresh)
    ON_COMMAND(ID_GLOBAL_OPTIONS, &CMainFrame::OnGlobalOptions)
    ON_COMMAND(ID_WEB_PRODUCT_INFO, &CMainFrame::OnWebProductInfo)
    ON_COMMAND(ID_WEB_SUPPORT, &CMainFrame::OnWebSupport)
    ON_COMMAND(ID_WEB_UPDATES, &CMainFrame::OnWebUpdates)
    ON_COMMAND(ID_HELP_FINDER, &CMainFrame::OnHelp)
    ON_COMMAND(ID_HELP, &CMainFrame::OnHelp)
    ON_COMMAND(ID_DOWNLOAD_FILES, &CMainFrame::OnDownloadFiles)
    ON_COMMAND(ID_IMPORT_MEDIA, &CMainFrame::OnImportMedia)
    ON_MESSAGE(WM_XTP_CUSTOMIZATION_RESET, &CMainFrame::OnCustomizationReset)
    ON_MESSAGE(WM_VYX_NOTIFICATION_ACTIONS, &CMainFrame::OnNotificationActions)
END_MESSAGE_MAP()

UINT CMainFrame::GetPercentDoneMessage()
{
    // Windows gives every program that registers this string the same number for the session, so a
    // sender in another process reaches this window with it. The static keeps it to one
    // registration.
    static const UINT nMessage = ::RegisterWindowMessageW(L"WM_KESTRKVO_PERCENTDONE");
    return nMessage;
}

CMainFrame::CMainFrame()
    : m_nVisible(0), m_nCurrent(-1), m_nMinTrackWidth(0), m_nMinTrackHeight(0), m_pRibbonBar(NULL), m_bCreating(TRUE), m_bClosing(FALSE)
{
    ApplySkin();
    // The zeroes carry meaning: RegisterView takes a NULL entry as a free slot, and m_bWaiting is
    // TRUE only for a registered view whose window has not been made.
    memset(m_registered, 0, sizeof(m_registered));
    memset(m_bWaiting, 0, sizeof(m_bWaiting));
    memset(m_visible, 0, sizeof(m_visible));
}

CMainFrame::~CMainFrame()
{
    // A view whose window was made went with it; one never made is deleted here.
    for (int i = 0; i < kMaxViews; i++)
        if (m_bWaiting[i])
            delete m_registered[i];
}

CMainFrame::SkinSettings CMainFrame::ReadSkinSettings()
{
    // These defaults stand when the ini file cannot be opened, and each one also stands alone when
    // just its own entry is missing or empty.
    SkinSettings settings = {L"Vista.cjstyles", L"NORMALBLACK_INI", L"Office2007.dll", L"OFFICE2007BLACK_INI"};
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return settings;
    // The two arrays run in parallel: keys[i] fills targets[i], so a new setting must go to the
    // same place in both, and the loop's count must follow.
    CString* targets[] = {&settings.strSkin, &settings.strSkinSection, &settings.strImages, &settings.strImagesSection};
    const char* keys[] = {"style_cjs", "style_cjsini", "style_dll", "style_dllini"};
    for (int i = 0; i < 4; i++) {
        const CString value = ReadConfigText(profile, keys[i]);
        if (!value.IsEmpty())
            *targets[i] = value;
    }
    SvcReleaseProfile(profile);
    return settings;
}

void CMainFrame::ApplySkin()
{
    const SkinSettings settings = ReadSkinSettings();
    CKestBackXApp* pApp = GetKestApp();
    // The application's program folder may not be set yet when the frame is constructed. The
    // folder then comes from the executable's path: "C:\App\Main.exe" is cut at its last backslash
    // to "C:\App".
    CString folder = pApp != NULL && !pApp->m_strProgramFolder.IsEmpty() ? pApp->m_strProgramFolder : CString();
    if (folder.IsEmpty()) {
        wchar_t path[1024] = L"";
        ::GetModuleFileNameW(NULL, path, 1024);
        folder = path;
        folder = folder.Left(folder.ReverseFind(L'\\'));
    }
    const CString styles = folder + L"\\Styles\\";
    if (!XTPResourceImages()->SetHandle(styles + settings.strImages, settings.strImagesSection))
        return;  // unskinned
    // Set before the skin is loaded, so that threads started later do not get the skin applied to
    // their windows by themselves.
    XTPSkinManager()->SetAutoApplyNewThreads(FALSE);
    XTPSkinManager()->LoadSkin(styles + settings.strSkin, settings.strSkinSection);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CXTPFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // With this style MFC would put a document title into the caption; here the application
    // composes the whole title itself (RefreshWindowTitle).
    cs.style &= ~FWS_ADDTOTITLE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    XTPSkinManager()->Remove(m_hWnd);  // the ribbon draws the frame
    if (CXTPFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    static const UINT indicators[] = {ID_SEPARATOR};
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(indicators, 1))
        return -1;
    if (!InitCommandBars())
        return -1;
    CXTPCommandBars* pCommandBars = GetCommandBars();
    // The theme decides which paint manager is in use, and the status bar and the tool tips below
    // take their font from it, so it is set first.
    pCommandBars->SetTheme(xtpThemeRibbon);
    // The order is that of the 16 by 16 images in the bitmap: the first image goes to the first
    // command, and so on.
    static const UINT toolbarCommands[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_VIEW_REFRESH};
    pCommandBars->GetImageManager()->SetIcons(IDB_TOOLBAR_ICONS, toolbarCommands, 4, CSize(16, 16));
    m_wndStatusBar.SetCommandBars(pCommandBars);
    m_wndStatusBar.SetFont(pCommandBars->GetPaintManager()->GetIconFont(), TRUE);
    m_wndStatusBar.SetDrawDisabledText(FALSE);
    m_wndStatusBar.EnableMarkup(TRUE);

    // Quota progress (the application's gel bar), quota text, the divider, branding; all hidden.
    CKestBackXApp* pApp = GetKestApp();
    CMacProgressCtrl* pProgress = pApp != NULL ? &pApp->m_quotaProgress : NULL;
    if (pProgress != NULL) {
        // The progress bar is a member of the application object and can outlive a frame. A window
        // left from an earlier frame has to go first, because a CWnd cannot be created while it
        // still holds a handle.
        if (pProgress->GetSafeHwnd() != NULL)
            pProgress->DestroyWindow();
        if (!pProgress->CreateEx(WS_EX_STATICEDGE, WS_CHILD | WS_BORDER, CRect(4, 6, 70, 16), &m_wndStatusBar, 1))
            return -1;
        pProgress->SetRange(0, 100);
        pProgress->SetStep(1);
        CXTPStatusBarPane* pPane = m_wndStatusBar.AddIndicator(ID_PANE_QUOTA_PROGRESS);
        pPane->SetWidth(70);
        // FALSE leaves the control's ownership with the application object; the status bar must
        // not dispose of a member it did not allocate.
        m_wndStatusBar.AddControl(pProgress, ID_PANE_QUOTA_PROGRESS, FALSE);
        pPane->SetCustomizationVisible(FALSE);
    }
    CRect rcBar;
    m_wndStatusBar.GetClientRect(rcBar);
    CXTPStatusBarPane* pQuota = m_wndStatusBar.AddIndicator(ID_PANE_QUOTA_TEXT);
    pQuota->SetWidth(rcBar.Width() / 2);
    pQuota->SetCustomizationVisible(FALSE);
    // The quota text is the last pane at this moment, so the divider is tied to it: with
    // separator, progress and quota text in place the index is 2. The branding pane is added
    // afterwards and so comes behind the divider; moving this line changes that.
    m_wndStatusBar.SetRibbonDividerIndex(m_wndStatusBar.GetPaneCount() - 1);
    CXTPStatusBarPane* pBrand = m_wndStatusBar.AddIndicator(ID_PANE_BRANDING);
    pBrand->SetText(kBranding);
    pBrand->SetWidth(0);
    pBrand->SetCustomizationVisible(FALSE);
    m_wndStatusBar.RecalcPanes();

    CXTPToolTipContext* pTips = pCommandBars->GetToolTipContext();
    pTips->SetStyle(xtpToolTipOffice2007);
    pTips->ShowTitleAndDescription(TRUE);
    pTips->ShowImage(TRUE);
    pTips->SetMargin(CRect(2, 2, 2, 2));
    pTips->SetMaxTipWidth(180);
    pTips->SetFont(pCommandBars->GetPaintManager()->GetIconFont());

    if (!CreateRibbon())
        return -1;

    // Both values must be set before RestoreWindowPosition, which uses them as default and as
    // smallest size. English gets 800 by 700, every other language 1020 by 732. OnGetMinMaxInfo
    // applies the same limits while the user resizes.
    m_nMinTrackWidth = _wcsicmp(GetLanguageIdString(), L"enu") == 0 ? 800 : 1020;
    m_nMinTrackHeight = _wcsicmp(GetLanguageIdString(), L"enu") == 0 ? 700 : 732;
    RestoreWindowPosition();
    m_bCreating = FALSE;
    return 0;
}

BOOL CMainFrame::CreateRibbon()
{
    CMenu menu;
    // If the frame came with a menu, the local CMenu takes over its handle; otherwise the menu is
    // loaded from the resources. Either way it only serves as the source for the system button's
    // popup and is destroyed before the method returns.
    HMENU hMenu = ::GetMenu(m_hWnd);
    if (hMenu != NULL)
        menu.Attach(hMenu);
    else
        menu.LoadMenu(IDR_MAINFRAME);
    ::SetMenu(m_hWnd, NULL);
    // MFC keeps the frame's original menu here to put it back later. That handle is about to be
    // destroyed, so it is cleared.
    m_hMenuDefault = NULL;

    CXTPCommandBars* pCommandBars = GetCommandBars();
    m_pRibbonBar = DYNAMIC_DOWNCAST(CXTPRibbonBar, pCommandBars->Add(L"The Ribbon", xtpBarTop, RUNTIME_CLASS(CXTPRibbonBar)));
    if (m_pRibbonBar == NULL)
        return FALSE;
    m_pRibbonBar->EnableDocking(0);
    m_pRibbonBar->SetFontHeight(10);
    pCommandBars->GetImageManager()->SetIcon(IDI_APP_BUTTON, ID_SYSTEM_BUTTON);
    CXTPControlPopup* pSystem = m_pRibbonBar->AddSystemButton(ID_SYSTEM_BUTTON);
    CMenu* pFirst = menu.GetSubMenu(0);
    if (pFirst != NULL)
        pSystem->SetCommandBar(pFirst);
    // Views registered before the ribbon existed are already in m_visible but have no tab yet;
    // they get it here.
    RebuildTabs();

    CXTPControlPopup* pHelp = m_pRibbonBar->GetControls()->Add(xtpControlPopup, IDS_HELP_POPUP);
    pHelp->SetFlags(xtpFlagRightAlign);
    CMenu helpMenu;
    if (helpMenu.LoadMenu(IDR_HELP_MENU)) {
        CMenu* pHelpPopup = helpMenu.GetSubMenu(0);
        CKestBackXApp* pApp = GetKestApp();
        // The item has to leave the menu before SetCommandBar, which builds the popup from the
        // menu as it is at that moment.
        if (pHelpPopup != NULL && pApp != NULL && pApp->m_oem.oemId.value == 9)
            pHelpPopup->RemoveMenu(ID_CHECK_UPDATES, MF_BYCOMMAND);
        if (pHelpPopup != NULL)
            pHelp->SetCommandBar(pHelpPopup);
    }
    CXTPControls* pQuick = m_pRibbonBar->GetQuickAccessControls();
    pQuick->Add(xtpControlButton, ID_FILE_NEW);
    pQuick->Add(xtpControlButton, ID_FILE_OPEN);
    pQuick->Add(xtpControlButton, ID_FILE_SAVE);
    pQuick->CreateOriginalControls();
    if (CXTPControl* pCustomize = m_pRibbonBar->GetControls()->FindControl(XTP_ID_RIBBONCUSTOMIZE))
        pCustomize->SetVisible(FALSE);
    m_pRibbonBar->SetCloseable(FALSE);
    // The tabs serve only to switch views and no groups are added to them, so the area below the
    // tabs is hidden.
    m_pRibbonBar->ShowGroups(FALSE);
    m_pRibbonBar->EnableFrameTheme(TRUE);
    if (menu.GetSafeHmenu() != NULL)
        menu.DestroyMenu();
    RecalcLayout();
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// Views

BOOL CMainFrame::RegisterView(CViewFramework* pView)
{
    // Takes the first free slot. On success the frame owns the view, and the destructor deletes it
    // if its window is never made. On FALSE (no free slot, or NULL) nothing is stored and the view
    // stays with the caller.
    int nSlot = -1;
    for (int i = 0; i < kMaxViews && nSlot < 0; i++)
        if (m_registered[i] == NULL)
            nSlot = i;
    if (nSlot < 0 || pView == NULL)
        return FALSE;
    m_registered[nSlot] = pView;
    m_bWaiting[nSlot] = TRUE;
    return TRUE;
}

BOOL CMainFrame::AddView(CViewFramework* pView, BOOL bCreateNow)
{
    if (!RegisterView(pView))
        return FALSE;
    // Without bCreateNow the view gets only its tab; its window waits for ActivateView or
    // FindView.
    if (bCreateNow && !MakeView(pView))
        return FALSE;
    RebuildTabs();
    return TRUE;
}

BOOL CMainFrame::AddViews(std::initializer_list<CViewFramework*> views)
{
    // A view that finds no slot does not stop the ones after it; the result only tells that at
    // least one failed. The tabs are rebuilt once for the whole list instead of once per view.
    BOOL bAll = TRUE;
    for (CViewFramework* pView : views)
        if (!RegisterView(pView))
            bAll = FALSE;
    RebuildTabs();
    return bAll;
}

BOOL CMainFrame::MakeView(CViewFramework* pView)
{
    int nSlot = -1;
    for (int i = 0; i < kMaxViews && nSlot < 0; i++)
        if (m_registered[i] == pView)
            nSlot = i;
    // Calling this again is harmless: a view already made returns TRUE at once, and only a view
    // that was never registered gives FALSE.
    if (nSlot < 0 || !m_bWaiting[nSlot])
        return nSlot >= 0;
    // Cleared before the window is created, so that a call for the same view arriving during the
    // steps below does not create it twice. From here on the destructor no longer deletes the
    // view.
    m_bWaiting[nSlot] = FALSE;
    const CString caption = LoadText(static_cast<UINT>(pView->GetTabCaptionId()));
    // The view's size is its template's: measured on a temporary dialog.
    CRect rc(0, 0, 0, 0);
    CDialog measure;
    // A form template is a child template: where Windows refuses it without a parent, the frame
    // holds it for the measurement.
    if (measure.Create(static_cast<UINT>(pView->GetViewId()), NULL) || measure.Create(static_cast<UINT>(pView->GetViewId()), this)) {
        measure.GetClientRect(rc);
        measure.DestroyWindow();
    }
    pView->Create(NULL, caption, WS_CHILD, rc, this, static_cast<UINT>(pView->GetViewId()), NULL);
    // MFC sends this message itself only to views created through a document template. These are
    // created by hand, so it is sent here, before InitializeView.
    pView->SendMessage(WM_INITIALUPDATE);
    CKestBackXApp* pApp = GetKestApp();
    // IsLoading answers TRUE while InitializeView runs, so code reached from there can tell the
    // first filling of the view from later changes.
    if (pApp != NULL)
        pApp->SetLoading(TRUE);
    pView->InitializeView();
    if (pApp != NULL)
        pApp->SetLoading(FALSE);
    return TRUE;
}

void CMainFrame::RebuildTabs()
{
    // Closes the gaps left by unavailable views: with A, B and C registered and B unavailable,
    // m_visible holds A and C at positions 0 and 1. B keeps its old m_nTabPosition, which is why
    // ActivateView checks the position against m_visible.
    int nCount = 0;
    for (int i = 0; i < kMaxViews; i++) {
        CViewFramework* pView = m_registered[i];
        if (pView != NULL && pView->IsAvailable()) {
            m_visible[nCount] = pView;
            pView->m_nTabPosition = nCount;
            nCount++;
        }
    }
    m_nVisible = nCount;
    // The packed list is complete even without a ribbon, so views can be looked up before
    // CreateRibbon has run.
    if (m_pRibbonBar == NULL)
        return;
    // Drawing is off while the tabs are removed and added again, so the user does not see the
    // ribbon empty; the full redraw below makes up for it.
    m_pRibbonBar->SendMessage(WM_SETREDRAW, FALSE);
    m_pRibbonBar->RemoveAllTabs();
    for (int i = 0; i < m_nVisible; i++)
        m_pRibbonBar->AddTab(m_visible[i]->GetTabCaptionId());
    if (m_nCurrent >= 0 && m_nCurrent < m_nVisible)
        m_pRibbonBar->SetCurrentTab(m_nCurrent);
    m_pRibbonBar->SendMessage(WM_SETREDRAW, TRUE);
    m_pRibbonBar->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    m_pRibbonBar->UpdateWindow();
}

BOOL CMainFrame::ActivateView(CViewFramework* pView)
{
    // A stored tab position may be out of date after a rebuild. Only a view that really stands at
    // its position in m_visible is activated; any other gives FALSE and leaves the current view as
    // it is.
    if (pView == NULL || pView->m_nTabPosition < 0 || pView->m_nTabPosition >= m_nVisible || m_visible[pView->m_nTabPosition] != pView)
        return FALSE;
    MakeView(pView);
    // MFC's layout gives the client area to the child whose ID is AFX_IDW_PANE_FIRST. Every other
    // made view loses that ID and is hidden, so that exactly one claims the space.
    for (int i = 0; i < kMaxViews; i++) {
        if (m_registered[i] != NULL && m_registered[i]->GetSafeHwnd() != NULL) {
            m_registered[i]->ShowWindow(SW_HIDE);
            m_registered[i]->SetDlgCtrlID(0);
        }
    }
    pView->SetDlgCtrlID(AFX_IDW_PANE_FIRST);
    SetActiveView(pView);
    // The layout runs after the ID is set and before the view is shown, so it appears at its final
    // size.
    RecalcLayout();
    if (m_pRibbonBar != NULL) {
        m_pRibbonBar->SetCurrentTab(pView->m_nTabPosition);
        m_pRibbonBar->RecalcLayout();
    }
    pView->ShowWindow(SW_SHOW);
    // Must come before the title is refreshed, since GetCurrentView, and with it the active
    // script's name, depends on this position.
    m_nCurrent = pView->m_nTabPosition;
    if (CKestBackXApp* pApp = GetKestApp())
        pApp->RefreshWindowTitle();
    pView->OnViewActivated();
    return TRUE;
}

int CMainFrame::FindViewIndex(int nViewId)
{
    if (m_nVisible < 1)
        return -1;
    // The search starts behind the current view and wraps round, testing the current one last:
    // with 5 tabs and position 3 the order is 4, 0, 1, 2, 3. Where several views share an ID,
    // another one is therefore found before the current one. With no current view (-1) it starts
    // at 0.
    for (int i = 0; i < m_nVisible; i++) {
        const int nPosition = ((m_nCurrent + 1 + i) % m_nVisible + m_nVisible) % m_nVisible;
        if (m_visible[nPosition] != NULL && m_visible[nPosition]->GetViewId() == nViewId)
            return nPosition;
    }
    return -1;
}

CViewFramework* CMainFrame::FindView(int nViewId)
{
    const int nPosition = FindViewIndex(nViewId);
    CViewFramework* pView = nPosition >= 0 ? m_visible[nPosition] : NULL;
    // Looking a view up here may create its window, with all that InitializeView does.
    // FindMadeView is the lookup without that effect.
    if (pView != NULL)
        MakeView(pView);
    return pView;
}

CViewFramework* CMainFrame::FindMadeView(int nViewId)
{
    const int nPosition = FindViewIndex(nViewId);
    CViewFramework* pView = nPosition >= 0 ? m_visible[nPosition] : NULL;
    return pView != NULL && pView->GetSafeHwnd() != NULL ? pView : NULL;
}

CViewFramework* CMainFrame::GetCurrentView()
{
    return m_nCurrent >= 0 ? GetViewAt(m_nCurrent) : NULL;
}

CViewFramework* CMainFrame::GetViewAt(int nPosition)
{
    return nPosition >= 0 && nPosition < m_nVisible ? m_visible[nPosition] : NULL;
}

void CMainFrame::PostClose()
{
    // Posted rather than sent, so the command or message handler that asks for the close returns
    // before the window is destroyed.
    PostMessage(WM_CLOSE);
}

// ---------------------------------------------------------------------------------------------
// Status bar

BOOL CMainFrame::IsPaneShown(UINT nPaneId) const
{
    CXTPStatusBarPane* pPane = m_wndStatusBar.FindPane(nPaneId);
    return pPane != NULL && pPane->GetCustomizationVisible();
}

void CMainFrame::ShowQuotaProgress(BOOL bShow)
{
    if (CXTPStatusBarPane* pPane = m_wndStatusBar.FindPane(ID_PANE_QUOTA_PROGRESS)) {
        pPane->SetCustomizationVisible(bShow);
        m_wndStatusBar.RecalcPanes();
    }
}

void CMainFrame::ShowQuotaText(BOOL bShow)
{
    if (CXTPStatusBarPane* pPane = m_wndStatusBar.FindPane(ID_PANE_QUOTA_TEXT)) {
        pPane->SetCustomizationVisible(bShow);
        LayoutQuotaPane();
    }
}

void CMainFrame::ShowBrandingPane(BOOL bShow)
{
    if (CXTPStatusBarPane* pPane = m_wndStatusBar.FindPane(ID_PANE_BRANDING)) {
        pPane->SetCustomizationVisible(bShow);
        LayoutQuotaPane();
    }
}

void CMainFrame::SetQuotaText(LPCTSTR lpszText)
{
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_PANE_QUOTA_TEXT), lpszText);
}

void CMainFrame::GetQuotaDevice(CString& strName) const
{
    // The device name counts only while the quota text is shown; with the pane hidden the caller
    // gets an empty name.
    strName = IsPaneShown(ID_PANE_QUOTA_TEXT) ? m_strQuotaDevice : CString();
}

void CMainFrame::LayoutQuotaPane()
{
    if (m_wndStatusBar.GetSafeHwnd() == NULL)
        return;
    if (IsPaneShown(ID_PANE_QUOTA_TEXT)) {
        CRect rc;
        m_wndStatusBar.GetWindowRect(rc);
        const int nBrand = m_wndStatusBar.GetPaneWidth(m_wndStatusBar.CommandToIndex(ID_PANE_BRANDING));
        // The quota text takes half of what the branding leaves. On a bar 1000 wide with a
        // branding width of 200 it gets (1000 - 200) / 2 = 400 while the branding is shown and
        // (1000 + 200) / 2 = 600 while it is hidden.
        const int nWidth = IsPaneShown(ID_PANE_BRANDING) ? (rc.Width() - nBrand) / 2 : (rc.Width() + nBrand) / 2;
        m_wndStatusBar.SetPaneWidth(m_wndStatusBar.CommandToIndex(ID_PANE_QUOTA_TEXT), nWidth);
    }
    m_wndStatusBar.RecalcPanes();
}

// ---------------------------------------------------------------------------------------------
// Position

void CMainFrame::RestoreWindowPosition()
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == NULL)
        return;
    int x = static_cast<int>(pApp->GetProfileInt(kWindowSection, L"posLeft", 0));
    int y = static_cast<int>(pApp->GetProfileInt(kWindowSection, L"posTop", 0));
    int cx = static_cast<int>(pApp->GetProfileInt(kWindowSection, L"sizeWidth", m_nMinTrackWidth));
    int cy = static_cast<int>(pApp->GetProfileInt(kWindowSection, L"sizeHeight", m_nMinTrackHeight));
    // Saved values are raised to the limits: a left edge of -1200 becomes 0, and a saved 640 by
    // 480 becomes 800 by 700 in English. With nothing saved, the window opens at 0, 0 in its
    // smallest size.
    x = std::max(x, 0);
    y = std::max(y, 0);
    cx = std::max(cx, m_nMinTrackWidth);
    cy = std::max(cy, m_nMinTrackHeight);
    SetWindowPos(NULL, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainFrame::SaveWindowPosition()
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    // A maximized or minimized window saves nothing, so the values of the last normal state remain
    // for the next start.
    if (!GetWindowPlacement(&wp) || wp.showCmd != SW_SHOWNORMAL)
        return;
    // The window rectangle is used, not the one in the placement: it is in screen coordinates,
    // which SetWindowPos expects at the next start, while the placement counts from the work area.
    CRect rc;
    GetWindowRect(rc);
    CWinApp* pApp = AfxGetApp();
    pApp->WriteProfileInt(kWindowSection, L"posTop", rc.top);
    pApp->WriteProfileInt(kWindowSection, L"posLeft", rc.left);
    pApp->WriteProfileInt(kWindowSection, L"sizeHeight", rc.Height());
    pApp->WriteProfileInt(kWindowSection, L"sizeWidth", rc.Width());
}

// ---------------------------------------------------------------------------------------------
// Close

BOOL CMainFrame::CloseProcedure()
{
    // Returns TRUE only once the window is destroyed. A cancelled question or a failed save gives
    // FALSE, clears m_bClosing and leaves the notifications running, so the close can be tried
    // again.
    if (m_bClosing)
        return FALSE;  // a WM_CLOSE that arrives while the procedure runs (602, TerminateApp)
    m_bClosing = TRUE;
    CKestBackXApp* pApp = GetKestApp();
    const int nRemembered = m_nCurrent;
    BOOL bKeepOpen = FALSE;
    for (int i = 0; i < m_nVisible && m_visible[i] != NULL && !bKeepOpen; i++) {
        CViewFramework* pView = m_visible[i];
        if (!pView->IsModified())
            continue;
        UINT nQuestion = 0;
        if (pView->GetViewId() == VIEW_BACKUP)
            nQuestion = IDS_ASK_SAVE_BACKUP;
        else if (pView->GetViewId() == VIEW_COPY)
            nQuestion = IDS_ASK_SAVE_COPY;
        // Only the Backup and Copy views have a question; any other modified view is passed over
        // without one.
        if (nQuestion == 0)
            continue;
        const int nAnswer = theMsgBox.Question(nQuestion, this, MB_YESNOCANCEL);
        if (nAnswer == IDCANCEL)
            bKeepOpen = TRUE;
        else if (nAnswer == IDYES) {
            // SaveActiveScript works on the current view, so the position is moved to the view in
            // question for the save. It is put back after the loop, whatever the outcome.
            m_nCurrent = i;
            if (pApp == NULL || !pApp->SaveActiveScript())
                bKeepOpen = TRUE;
        }
    }
    m_nCurrent = nRemembered;
    if (bKeepOpen) {
        m_bClosing = FALSE;
        return FALSE;
    }
    if (pApp != NULL && pApp->m_hNotifyMutex != NULL) {
        // The flag is cleared under the mutex, so no new callback is admitted once the count is
        // being watched. The count is read only while the mutex is held, and the mutex is released
        // for each wait because a finishing callback needs it too.
        SvcLockMutex(pApp->m_hNotifyMutex);
        pApp->m_bAccepting = FALSE;
        while (pApp->m_nActiveCallbacks != 0) {
            SvcUnlockMutex(pApp->m_hNotifyMutex);
            PumpWhileWaiting();  // a running dispatch may wait for this thread
            SvcLockMutex(pApp->m_hNotifyMutex);
        }
        SvcUnlockMutex(pApp->m_hNotifyMutex);
    }
    // Long operations on worker threads report to their dialogs through this thread.
    while (RunningWorkerOperations() != 0)
        PumpWhileWaiting();
    // Actions of notifications that came before the close still run, and none after.
    if (pApp != NULL) {
        // Runs after the callback count has reached zero, so no engine callback can add an action
        // between this call and the stop.
        pApp->RunNotificationActions();
        pApp->StopNotificationActions();
    }
    for (int i = 0; i < kMaxViews; i++)
        if (m_registered[i] != NULL && !m_bWaiting[i])
            m_registered[i]->OnFrameClosing();
    // Needs the live window for its placement, so it comes before DestroyWindow. Nothing uses a
    // member after that call, because an MFC frame by default deletes its object along with its
    // window.
    SaveWindowPosition();
    DestroyWindow();
    return TRUE;
}

void CMainFrame::OnClose()
{
    CloseProcedure();
}

BOOL CMainFrame::OnQueryEndSession()
{
    // Agrees at once without MFC's own query about modified documents. The close and its questions
    // wait for OnEndSession.
    return TRUE;
}

void CMainFrame::OnEndSession(BOOL bEnding)
{
    // FALSE means the session goes on after all, for example because another program refused, and
    // then the window stays.
    if (bEnding)
        CloseProcedure();
}

// ---------------------------------------------------------------------------------------------
// Messages and commands

void CMainFrame::OnSize(UINT nType, int cx, int cy)
{
    CXTPFrameWnd::OnSize(nType, cx, cy);
    // Sizes already arrive while the window is being created, before the panes exist; OnCreate
    // clears the flag as its last step.
    if (!m_bCreating)
        LayoutQuotaPane();
}

void CMainFrame::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CXTPFrameWnd::OnActivate(nState, pWndOther, bMinimized);
    if (m_pRibbonBar != NULL && m_pRibbonBar->GetSafeHwnd() != NULL) {
        m_pRibbonBar->SendMessage(WM_SETREDRAW, TRUE);
        m_pRibbonBar->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ALLCHILDREN);
        m_pRibbonBar->UpdateWindow();
    }
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    // Windows asks for these limits even before OnCreate has set them; the constructor's zeroes
    // then mean no lower limit.
    lpMMI->ptMinTrackSize.x = m_nMinTrackWidth;
    lpMMI->ptMinTrackSize.y = m_nMinTrackHeight;
}

BOOL CMainFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const NMHDR* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr->code == static_cast<UINT>(TCN_SELCHANGE) && pHdr->idFrom == XTP_ID_RIBBONCONTROLTAB) {
        *pResult = 0;
        // Tab index and m_visible position agree because RebuildTabs adds the tabs in the order of
        // that list, so the index can be used directly.
        const int nPosition = m_pRibbonBar != NULL ? m_pRibbonBar->GetCurrentTabIndex() : -1;
        if (nPosition >= 0 && nPosition < m_nVisible)
            ActivateView(m_visible[nPosition]);
        return TRUE;
    }
    return CXTPFrameWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CXTPFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMainFrame::OnUpdateFileNew(CCmdUI* pCmdUI)
{
    CViewFramework* pView = GetCurrentView();
    if (pView == NULL)
        return;
    CString text, path;
    pView->GetNewCommandText(text);
    pCmdUI->SetText(text);
    pView->GetScriptPath(path);
    // New is offered only when there is something to leave behind: changes, or a script that has a
    // path. An untouched script without a path is already new.
    pCmdUI->Enable(pView->IsModified() || !path.IsEmpty());
}

void CMainFrame::OnUpdateFileOpen(CCmdUI* pCmdUI)
{
    CViewFramework* pView = GetCurrentView();
    if (pView == NULL)
        return;
    CString text;
    pView->GetOpenCommandText(text);
    pCmdUI->SetText(text);
    pCmdUI->Enable(TRUE);
}

void CMainFrame::OnUpdateRunScript(CCmdUI* pCmdUI)
{
    CViewFramework* pView = GetCurrentView();
    if (pView == NULL)
        return;
    CString text;
    pView->GetRunCommandText(text);
    pCmdUI->SetText(text);
    pCmdUI->Enable(TRUE);
}

void CMainFrame::UpdateSaveCommand(CCmdUI* pCmdUI, BOOL bSaveAs)
{
    CViewFramework* pView = GetCurrentView();
    if (pView == NULL)
        return;
    CString text;
    if (bSaveAs)
        pView->GetSaveAsCommandText(text);
    else
        pView->GetSaveCommandText(text);
    // The caption names the script as the title does: its name, without folder and extension.
    CString name;
    CKestBackXApp* pApp = GetKestApp();
    // A script without a name keeps the plain caption the view supplied above.
    if (pApp != NULL && pApp->GetActiveScriptName(name)) {
        CString named;
        named.Format(LoadText(bSaveAs ? IDS_CMD_SAVE_AS_NAMED : IDS_CMD_SAVE_NAMED), static_cast<LPCTSTR>(name));
        text = named;
    }
    pCmdUI->SetText(text);
    // Applies to Save and Save As alike: both are grey while the view is unmodified.
    pCmdUI->Enable(pView->IsModified());
}

void CMainFrame::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    UpdateSaveCommand(pCmdUI, FALSE);
}

void CMainFrame::OnUpdateFileSaveAs(CCmdUI* pCmdUI)
{
    UpdateSaveCommand(pCmdUI, TRUE);
}

void CMainFrame::OnAppExit()
{
    PostClose();
}

void CMainFrame::OnRefresh()
{
    if (CViewFramework* pView = GetCurrentView())
        pView->Refresh();
}

void CMainFrame::OnGlobalOptions()
{
    ShowGlobalOptions();
}

void CMainFrame::ShowGlobalOptions()
{
    CKestBackXApp* pApp = GetKestApp();
    IProgramParts* pParts = GetProgramParts();
    if (pApp == NULL || pParts == NULL)
        return;
    // The update dialog may have changed the setting in the file since the start.
    pApp->AccessUpdateNotify(FALSE);
    if (pParts->RunGlobalOptions(pApp->m_defaultScript, this) != IDOK)
        return;
    // Saved before the views and the engine are told, so whichever of them reads the settings
    // again finds the new ones.
    pApp->SaveDefaultSettings();
    // Goes through the registered views, not just the visible ones, and includes those whose
    // window is not made yet, so OnOptionsChanged must not count on a window.
    for (CViewFramework* pView : m_registered)
        if (pView != NULL)
            pView->OnOptionsChanged();
    if (CControl* pEngine = CEngineAccess::CurrentControl())
        pEngine->JbrNotify(VYX_NOTIFY_OPTIONS_CHANGED, NULL, NULL, NULL, NULL);
}

void CMainFrame::OnWebProductInfo()
{
    if (CKestBackXApp* pApp = GetKestApp())
        OpenAddress(pApp->m_oem.webProductInfo);
}

void CMainFrame::OnWebSupport()
{
    if (CKestBackXApp* pApp = GetKestApp())
        OpenAddress(pApp->m_oem.webContactSupport);
}

void CMainFrame::OnWebUpdates()
{
    if (CKestBackXApp* pApp = GetKestApp())
        OpenAddress(pApp->m_oem.webUpdates);
}

// An import of a medium the user chooses, followed in the Status view.
void CMainFrame::OnImportMedia()
{
    if (IProgramParts* pParts = GetProgramParts())
        pParts->ImportMedia();
}

// The virus definitions download of the welcome view's start page.
void CMainFrame::OnDownloadFiles()
{
    // FindView creates the welcome view if it has no window yet. If the view is not available, the
    // cast of NULL gives NULL and the command does nothing.
    if (IDownloadTarget* pTarget = dynamic_cast<IDownloadTarget*>(FindView(VIEW_WELCOME)))
        pTarget->DownloadFiles();
}

void CMainFrame::OnHelp()
{
    ShowHelp();
}

void CMainFrame::WinHelp(DWORD_PTR, UINT)
{
    // Context and command are dropped: every help request opens the same address.
    ShowHelp();
}

void CMainFrame::ShowHelp()
{
    CKestBackXApp* pApp = GetKestApp();
    if (pApp == NULL || OpenAddress(pApp->m_strHelpUrl))
        return;
    // A help request while the message is up (a second click) adds no second message.
    static bool s_bTelling = false;
    if (s_bTelling)
        return;
    s_bTelling = true;
    CString text;
    text.Format(LoadText(IDS_HELP_NOT_OPENED), static_cast<LPCTSTR>(pApp->m_strHelpUrl));
    // With a dialog open, the message belongs to that dialog and appears above it. Without one,
    // the call returns the frame's own handle.
    HWND hOwner = ::GetLastActivePopup(m_hWnd);
    theMsgBox.WarningText(text, hOwner != NULL ? CWnd::FromHandle(hOwner) : this);
    s_bTelling = false;
}

LRESULT CMainFrame::OnCustomizationReset(WPARAM, LPARAM lParam)
{
    CXTPCommandBar* pBar = reinterpret_cast<CXTPCommandBar*>(lParam);
    if (pBar != NULL)
        pBar->GetControls()->RemoveAll();
    return TRUE;
}

LRESULT CMainFrame::OnTerminateApp(WPARAM, LPARAM)
{
    PostClose();
    return 0;
}

LRESULT CMainFrame::OnActivateApp(WPARAM, LPARAM)
{
    if (IsIconic())
        ShowWindow(SW_RESTORE);
    HWND hForeground = ::GetForegroundWindow();
    const DWORD dwForeground = hForeground != NULL ? ::GetWindowThreadProcessId(hForeground, NULL) : 0;
    const DWORD dwOwn = ::GetCurrentThreadId();
    // Windows normally lets only the foreground thread hand the foreground on, so this thread
    // joins its input for a moment. That is skipped when there is no foreground window or when it
    // belongs to this thread, which cannot be attached to itself.
    const BOOL bAttached = dwForeground != 0 && dwForeground != dwOwn && ::AttachThreadInput(dwForeground, dwOwn, TRUE);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    // Undone only if the attachment succeeded. Left in place, the two threads would go on sharing
    // one input state, and a stall in one would hold up the other.
    if (bAttached)
        ::AttachThreadInput(dwForeground, dwOwn, FALSE);
    return 0;
}

LRESULT CMainFrame::OnPercentDone(WPARAM wParam, LPARAM)
{
    // The percentage travels in wParam. The Status view is created for it if it has no window yet.
    if (IJobMessageTarget* pStatus = dynamic_cast<IJobMessageTarget*>(FindView(VIEW_STATUS)))
        pStatus->SetDrPercent(static_cast<int>(wParam));
    return 0;
}

LRESULT CMainFrame::OnNotificationActions(WPARAM, LPARAM)
{
    // The message is only a wake-up and carries no data; the actions themselves wait in the
    // application's queue.
    if (CKestBackXApp* pApp = GetKestApp())
        pApp->RunNotificationActions();
    return 0;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The application's registered messages (their numbers are known only at run time).
    CKestBackXApp* pApp = GetKestApp();
    // The registered numbers can be 0, when not yet set or when registration failed, and WM_NULL
    // is message 0 as well. Without this test a WM_NULL could then be taken for a request to
    // terminate.
    if (pApp != NULL && message != 0) {
        if (message == pApp->m_nMsgTerminateApp)
            return OnTerminateApp(wParam, lParam);
        if (message == pApp->m_nMsgActivate)
            return OnActivateApp(wParam, lParam);
    }
    if (message == GetPercentDoneMessage())
        return OnPercentDone(wParam, lParam);
    return CXTPFrameWnd::WindowProc(message, wParam, lParam);
}
