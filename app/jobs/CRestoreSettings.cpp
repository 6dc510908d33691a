// The restore selection pane: media side (media tree, sessions, the single view's slider and
// dates), opening a session's store, deleting media and sessions, and reloading.
#include "CRestoreSettings.h"
#include "AppUtils.h"
#include "CEncryptPromptDlg.h"
#include "CEngineAccess.h"
#include "AppContext.h"
#include "CMsgBox.h"
#include "CViewFramework.h"
#include "Profile.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"

#include <windowsx.h>
#include <algorithm>
#include <functional>
#include <memory>
#include "ResourceText.h"
#include <VyxEngineNotify.h>

IMPLEMENT_DYNAMIC(CRestoreSettings, CEmbeddedDialog)

namespace {

// Posted by SetMediaChanged and handled in WindowProc, so that the refresh link is shown by the
// window's own thread.
const UINT WM_RESTORE_SHOW_REFRESH = WM_APP + 0x41;
// Used for a device group whose caption id is 0, which has no text resource.
const wchar_t kSyntheticCaption[] = L"Synthetic Restore";
const int kImageRoot = 0, kImageSession = 4, kImageEncrypted = 9, kImagePartial = 12;
// The date column's number is its place in the column table of LoadMediaTree; moving a column
// there means changing it here.
const int kMediaDateColumn = 2, kMediaNameMinWidth = 200;
const long kWidestDateSample = 1861657138;  // 12/28/2028 10:58:58 PM (UTC): two-digit month, day and hour
// Pixels between the mode text and the single view's date list beside it.
const int kFooterGap = 8;

// Gives TRUE only when the prompt ended with IDOK. OpenSession takes FALSE as a refusal and opens
// no store.
BOOL DefaultPasswordPrompt(CWnd* pParent, CString& strPassword)
{
    CEncryptPromptDlg dlg(pParent);
    return dlg.PromptPassword(strPassword) == IDOK;
}

// One prompt for the whole process, shared by all panes; replaced through SetPasswordPrompt.
CRestoreSettings::PasswordPrompt g_passwordPrompt = DefaultPasswordPrompt;

// The result starts at 1 and the call has to succeed, so a failed comparison counts as different.
// OpenSession then opens the store anew instead of keeping one it cannot match.
bool SameId(const SdsId& a, const SdsId& b)
{
    int result = 1;
    return SvcCompareVariant(&a, &b, &result) == 0 && result == 0;
}

SdsId ZeroId()
{
    SdsId id;
    memset(&id, 0, sizeof(id));
    return id;
}

// Gives NULL for an item without user data or with data of another type, so callers test the
// result before they read nKind or the ids.
CRestoreNode* NodeOf(CMediaTreeCtrl& tree, HTREEITEM hItem)
{
    return dynamic_cast<CRestoreNode*>(tree.GetItemUserData(hItem));
}

} // namespace

// Device mask, caption id and tree picture of each group, in the order the groups appear in the
// tree. A mask may join several bits: 0xD0 is 0x80, 0x40 and 0x10 searched together. The 0x2000
// entry has caption id 0 and takes kSyntheticCaption; the closing zero entry lies at kGroupCount
// or beyond, where the loops here do not reach.
const RestoreDeviceGroup CRestoreSettings::s_groups[kGroupCount + 1] = {
    {0x1, IDS_GROUP_LOCAL, 6},       {0x2, IDS_GROUP_REMOVABLE, 6}, {0xD0, IDS_GROUP_OPTICAL, 5},
    {0x4, IDS_GROUP_TAPE, 7},        {0x220, IDS_GROUP_NETWORK, 6}, {0x400, IDS_GROUP_ONLINE, 6},
    {0x5800, IDS_GROUP_REMOTE_STORES, 6}, {0x2000, 0, 6},           {0, 0, 0},
};

// Hands back the prompt in force before, so a caller can put it back later. NULL brings back the
// default, which keeps g_passwordPrompt callable without a test in OpenSession.
CRestoreSettings::PasswordPrompt CRestoreSettings::SetPasswordPrompt(PasswordPrompt pfn)
{
    PasswordPrompt previous = g_passwordPrompt;
    g_passwordPrompt = pfn != NULL ? pfn : DefaultPasswordPrompt;
    return previous;
}

CRestoreSettings::CRestoreSettings(CViewFramework* pOwner)
    : CEmbeddedDialog(IDD_RESTORE_PANE, NULL), m_hBar(FALSE), m_vBar(TRUE), m_bRangeMode(0), m_nRangeType(0), m_nRangeDate(0),
      m_nRangeValue2(0), m_bObjectSelected(FALSE), m_bVersionsChanged(FALSE), m_pOwner(pOwner), m_dwOnlineDevice(0), m_dwNasDevice(0),
      m_nSortColumn(0), m_bSortFlag(TRUE), m_bLayoutDone(FALSE), m_bStoreOpen(FALSE), m_bColumnsMade(FALSE), m_bBrowseSuppressed(FALSE),
      m_bDeletingTree(FALSE), m_dwStoreDevice(0), m_bSingleView(FALSE), m_bMediaChanged(FALSE), m_bInitialising(FALSE),
      m_hSingleSession(NULL), m_pDeviceText(NULL), m_pDeviceButton(NULL), m_pScript(new CJobScript), m_nMediaType(-1),
      m_bDeviceBound(FALSE), m_nChosenTime(kLatest), m_nCutoff(0), m_bViewModeRead(FALSE)
{
    m_store.hHandle = 0;
    // A dialog template can only create controls of window classes that are already registered, so
    // this has to happen before the pane's window is made.
    CMediaList::RegisterWindowClass();
    // Needs m_pScript, which the initialiser list has created by now.
    ResetScript();
    ResetRange();
    DeleteRangeFile();  // a range belongs to the store it was chosen on
}

CRestoreSettings::~CRestoreSettings()
{
    // The store handle belongs to this pane, but closing it takes an engine; without one the flag
    // is simply cleared.
    if (m_bStoreOpen && CEngineAccess::CurrentControl() != NULL)
        CEngineAccess::CurrentControl()->JbrSdsCloseStore(m_store);
    m_bStoreOpen = FALSE;
    HSVCPROFILE profile = NULL;
    // The view mode is saved only if ReadViewMode ran. A pane that never read it would otherwise
    // overwrite the user's stored choice with the constructor's FALSE.
    if (m_bViewModeRead && SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        ProfilePutDword(profile, L"ui_mode", L"IsSingleViewRestore", m_bSingleView ? 1 : 0);
        SvcReleaseProfile(profile);
    }
    // The window goes while the object is still a CRestoreSettings: messages sent during its
    // destruction reach this class's WindowProc, with the members and the script still in place.
    // The script is deleted after it for that reason.
    if (GetSafeHwnd() != NULL)
        DestroyWindow();
    delete m_pScript;
}

// Without a host nothing counts as loading, so a selection in the tree opens its session at once.
BOOL CRestoreSettings::IsLoadingScript() const
{
    IViewFrameworkHost* pHost = GetViewFrameworkHost();
    return pHost != NULL && pHost->IsLoading();
}

namespace {

// The restore options the user last chose in this process.
struct KeptRestoreOptions
{
    // Tells whether the other fields hold a choice. While it is false ResetScript leaves the
    // defaults alone, so zeros here are not mistaken for options the user picked.
    bool bKept = false;
    int nLocation = 0, nFileExist = 0, nACL = 0, nFinalize = 0, nEmptyFolder = 0;
    CString strRedirect;
};
// Outlives the panes: a pane created later gets the same options through ResetScript in its
// constructor.
KeptRestoreOptions g_keptOptions;

} // namespace

// Copies the options out of the current script. From here on every ResetScript lays them over the
// defaults, until ForgetRestoreOptions is called.
void CRestoreSettings::KeepRestoreOptions()
{
    g_keptOptions.bKept = true;
    g_keptOptions.nLocation = m_pScript->RestoreLocation;
    g_keptOptions.nFileExist = m_pScript->RestoreFileExist;
    g_keptOptions.nACL = m_pScript->RestoreACL;
    g_keptOptions.nFinalize = m_pScript->RestoreFinalize;
    g_keptOptions.nEmptyFolder = m_pScript->RestoreEmptyFolder;
    g_keptOptions.strRedirect = m_pScript->RestoreRedirect;
}

void CRestoreSettings::ForgetRestoreOptions()
{
    // Assigning a fresh object clears bKept together with the values, so the next ResetScript
    // gives the plain defaults.
    g_keptOptions = KeptRestoreOptions();
}

// The application's Restore defaults (job type 3); a fresh script where there is no application.
// The restore options the user chose are kept.
void CRestoreSettings::ResetScript()
{
    if (IAppContext* pApp = AppContext()) {
        pApp->InitScriptDefaults(*m_pScript, 3);
    } else {
        CJobScript fresh;
        m_pScript->CopyFrom(fresh);
        m_pScript->JobType = 3;
    }
    // Has to follow the defaults above, which would otherwise overwrite the kept options. The
    // selection and the session fields are not among them, so those start afresh.
    if (g_keptOptions.bKept) {
        m_pScript->RestoreLocation = g_keptOptions.nLocation;
        m_pScript->RestoreFileExist = g_keptOptions.nFileExist;
        m_pScript->RestoreACL = g_keptOptions.nACL;
        m_pScript->RestoreFinalize = g_keptOptions.nFinalize;
        m_pScript->RestoreEmptyFolder = g_keptOptions.nEmptyFolder;
        m_pScript->RestoreRedirect = g_keptOptions.strRedirect;
    }
}

// Without an application the answer is TRUE, the cautious side: OpenSession then does not start
// preparing the synthetic state.
BOOL CRestoreSettings::IsJobRunning() const
{
    IAppContext* pApp = AppContext();
    return pApp == NULL || pApp->IsJobRunning();
}

void CRestoreSettings::SetModifiedOwner()
{
    if (m_pOwner != NULL)
        m_pOwner->SetModified(TRUE);
}

// Clears the choice in memory only. The file that carries it to a restore is removed by
// DeleteRangeFile, and OpenSession calls both when it has opened another store. Emptying
// m_versionTimes makes the range dialog read the times of the new store.
void CRestoreSettings::ResetRange()
{
    m_bRangeMode = 0;
    m_nRangeType = 0;
    m_nRangeDate = 0;
    m_nRangeValue2 = 0;
    m_versionTimes.RemoveAll();
}

void CRestoreSettings::Create(CWnd* pParent, UINT nPlaceholderID)
{
    CreateInPlaceholder(pParent, nPlaceholderID);
}

// The two controls belong to the caller and are only borrowed. OpenTreeSession tests both the
// pointer and its window before each use, so NULL is accepted for either.
void CRestoreSettings::SetDeviceControls(CWnd* pDeviceText, CWnd* pDeviceButton)
{
    m_pDeviceText = pDeviceText;
    m_pDeviceButton = pDeviceButton;
}

// ---------------------------------------------------------------------------------------------
// Dialog

BOOL CRestoreSettings::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    IAppContext* pApp = AppContext();
    m_mediaList.SubclassDlgItem(IDC_RESTORE_PANE_MEDIA, this);
    // The picture lists belong to the application and are shared with the controls here; a list
    // not yet created is left out.
    if (pApp != NULL && pApp->MediaPictures().GetSafeHandle() != NULL)
        m_mediaList.GetTree().SetImageList(&pApp->MediaPictures(), TVSIL_NORMAL);
    m_objects.SubclassDlgItem(IDC_RESTORE_PANE_OBJECTS, this);
    m_folders.SubclassDlgItem(IDC_RESTORE_PANE_FOLDERS, this);
    m_slider.SubclassDlgItem(IDC_RESTORE_PANE_SLIDER, this);
    m_dates.SubclassDlgItem(IDC_RESTORE_PANE_DATES, this);
    m_switchLink.SubclassDlgItem(IDC_RESTORE_PANE_SWITCH, this);
    m_refreshLink.SubclassDlgItem(IDC_RESTORE_PANE_REFRESH, this);
    m_older.SubclassDlgItem(IDC_RESTORE_PANE_OLDER, this);
    m_newer.SubclassDlgItem(IDC_RESTORE_PANE_NEWER, this);
    m_dateLabel.SubclassDlgItem(IDC_RESTORE_PANE_DATE, this);
    m_title.SubclassDlgItem(IDC_RESTORE_PANE_TITLE, this);
    m_modeText.SubclassDlgItem(IDC_RESTORE_PANE_MODE_TEXT, this);
    // The bars take the places of their placeholders.
    for (CSplitter* pBar : {&m_hBar, &m_vBar}) {
        // The id is reused for the bar, so that the resize and splitter entries below, which name
        // controls by id, find the bar and not the placeholder.
        const UINT nId = pBar == &m_hBar ? IDC_RESTORE_PANE_HBAR : IDC_RESTORE_PANE_VBAR;
        if (CWnd* pPlace = GetDlgItem(static_cast<int>(nId))) {
            CRect rc;
            // The place is measured before the window is destroyed, and turned into the pane's
            // coordinates, which Create expects.
            pPlace->GetWindowRect(&rc);
            ScreenToClient(&rc);
            pPlace->DestroyWindow();
            pBar->Create(rc, this, nId);
        }
    }
    // The layout entries are held in members that outlive the window. The flag stops them from
    // being added a second time when the dialog is initialised again.
    if (!m_bLayoutDone) {
        m_resize.AddControl(IDC_RESTORE_PANE_MEDIA, 0, 0, 1, 0);
        for (UINT nId : {IDC_RESTORE_PANE_OLDER, IDC_RESTORE_PANE_NEWER, IDC_RESTORE_PANE_DATE, IDC_RESTORE_PANE_TITLE, IDC_RESTORE_PANE_SLIDER})
            m_resize.AddControl(nId, 0.5f, 0, 0.5f, 0);
        m_resize.AddControl(IDC_RESTORE_PANE_HBAR, 0, 0, 1, 0);
        m_resize.AddControl(IDC_RESTORE_PANE_FOLDERS, 0, 0, 0, 1);
        m_resize.AddControl(IDC_RESTORE_PANE_VBAR, 0, 0, 0, 1);
        m_resize.AddControl(IDC_RESTORE_PANE_OBJECTS, 0, 0, 1, 1);
        m_resize.AddControl(IDC_RESTORE_PANE_DATES, 1, 1, 1, 1);
        m_resize.AddControl(IDC_RESTORE_PANE_FRAME, 0, 0, 1, 0);
        m_resize.AddControl(IDC_RESTORE_PANE_SWITCH, 1, 0, 1, 0);
        m_resize.AddControl(IDC_RESTORE_PANE_REFRESH, 1, 0, 1, 0);
        m_resize.AddControl(IDC_RESTORE_PANE_MODE_TEXT, 1, 1, 1, 1);
        m_hBar.AddTopControl(IDC_RESTORE_PANE_MEDIA, 75);
        m_hBar.AddBottomControl(IDC_RESTORE_PANE_FOLDERS, 50);
        m_hBar.AddBottomControl(IDC_RESTORE_PANE_VBAR, 50);
        m_hBar.AddBottomControl(IDC_RESTORE_PANE_OBJECTS, 50);
        m_vBar.AddLeftControl(IDC_RESTORE_PANE_FOLDERS, 50);
        m_vBar.AddRightControl(IDC_RESTORE_PANE_OBJECTS, 50);
        m_bLayoutDone = TRUE;
    }
    if (pApp != NULL) {
        if (pApp->SmallSystemList().GetSafeHandle() != NULL) {
            m_objects.SetImageList(&pApp->SmallSystemList(), LVSIL_SMALL);
            m_folders.SetImageList(&pApp->SmallSystemList(), TVSIL_NORMAL);
        }
        // The check marks are state pictures, apart from the normal ones above, so an item can
        // show its own icon and its mark side by side.
        if (pApp->CheckPictures().GetSafeHandle() != NULL) {
            m_objects.SetImageList(&pApp->CheckPictures(), LVSIL_STATE);
            m_folders.SetImageList(&pApp->CheckPictures(), TVSIL_STATE);
        }
    }
    m_objects.SetExtendedStyle(m_objects.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_objects.InsertColumn(0, LoadText(IDS_OBJECT_COL_NAME), LVCFMT_LEFT, 150);
    m_objects.InsertColumn(1, LoadText(IDS_OBJECT_COL_SIZE), LVCFMT_RIGHT, 100);
    m_objects.InsertColumn(2, LoadText(IDS_OBJECT_COL_TYPE), LVCFMT_LEFT, 120);
    m_objects.InsertColumn(3, LoadText(IDS_OBJECT_COL_MODIFIED), LVCFMT_LEFT, 120);
    if (CXTPHeaderCtrl* pHeader = m_objects.XTPGetHeaderCtrl())
        pHeader->SetSortImage(m_nSortColumn, m_bSortFlag);

    m_greyBrush.CreateSolidBrush(RGB(105, 105, 105));
    struct { CFont* pFont; int nHeight; BOOL bItalic; } fonts[] = {{&m_titleFont, 22, TRUE}, {&m_sliderFont, 16, FALSE}, {&m_dateFont, 14, FALSE}};
    for (const auto& f : fonts) {
        LOGFONTW lf = {};
        // A negative height asks for the character height without the internal leading. These
        // three fonts have fixed pixel sizes, while the link font below follows the screen's
        // resolution.
        lf.lfHeight = -f.nHeight;
        lf.lfWeight = FW_BOLD;
        lf.lfItalic = static_cast<BYTE>(f.bItalic);
        lf.lfCharSet = DEFAULT_CHARSET;
        wcscpy_s(lf.lfFaceName, L"Ariel");
        f.pFont->CreateFontIndirect(&lf);
    }
    {
        LOGFONTW lf = {};
        CClientDC dc(this);
        // Ten points in pixels: at 96 dots per inch MulDiv(10, 96, 72) is 13, at 144 it is 20.
        lf.lfHeight = -MulDiv(10, ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSY), 72);
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        wcscpy_s(lf.lfFaceName, L"MS Shell Dlg");
        m_linkFont.CreateFontIndirect(&lf);
    }
    m_title.SetFont(&m_titleFont);
    m_older.SetFont(&m_sliderFont);
    m_newer.SetFont(&m_sliderFont);
    m_older.SetWindowText(LoadText(IDS_SLIDER_OLDER));
    m_newer.SetWindowText(LoadText(IDS_SLIDER_NEWER));
    m_dateLabel.SetFont(&m_dateFont);
    m_modeText.SetFont(&m_dateFont);
    m_switchLink.SetColors(RGB(0, 128, 64), RGB(0, 200, 64));
    m_refreshLink.SetColors(RGB(105, 105, 105), RGB(150, 150, 150));
    for (CXTPHyperLink* pLink : {&m_switchLink, &m_refreshLink}) {
        pLink->SetFont(&m_linkFont);
        // The links start no outside program; a click comes back to OnCommand as STN_CLICKED,
        // which switches the view or reloads.
        pLink->EnableShellExecute(FALSE);
    }
    m_refreshLink.SetWindowText(LoadText(IDS_LINK_REFRESH));
    // SwitchView ends in Reset, which would read the whole media tree from the engine. The flag
    // makes Reset skip that step while the dialog is being built.
    m_bInitialising = TRUE;
    SwitchView(TRUE);
    m_bInitialising = FALSE;
    UpdateData(FALSE);
    LayoutFooter();
    return TRUE;
}

// The title and the mode text name the view now shown, the link the view a click leads to.
// m_bSingleView therefore has to be up to date before the call.
void CRestoreSettings::ApplyModeTexts()
{
    m_title.SetWindowText(LoadText(m_bSingleView ? IDS_TITLE_SINGLE_VIEW : IDS_TITLE_MEDIA_VIEW));
    m_modeText.SetWindowText(LoadText(m_bSingleView ? IDS_MODE_TEXT_SINGLE_VIEW : IDS_MODE_TEXT_MEDIA_VIEW));
    m_switchLink.SetWindowText(LoadText(m_bSingleView ? IDS_LINK_TO_MEDIA_VIEW : IDS_LINK_TO_SINGLE_VIEW));
}

void CRestoreSettings::LayoutFooter()
{
    // Guards against a resize that arrives before OnInitDialog has attached the controls.
    if (m_modeText.GetSafeHwnd() == NULL)
        return;
    CRect rc;
    GetClientRect(&rc);
    // Along the bottom 30 pixels, inside the pane (a taller text would reach under the host's
    // buttons). The single view's date list lies at the right end of that band: the text stops
    // short of it.
    int nWidth = rc.Width();
    if (m_bSingleView && m_dates.GetSafeHwnd() != NULL) {
        CRect rcDates;
        m_dates.GetWindowRect(&rcDates);
        ScreenToClient(&rcDates);
        // With a pane 600 wide and the list starting at 450 the text gets min(600, 442) = 442
        // pixels. A list starting at 5 would give -3, which is raised to 0.
        nWidth = std::max(0, std::min(nWidth, static_cast<int>(rcDates.left) - kFooterGap));
    }
    m_modeText.SetWindowPos(NULL, 0, rc.bottom - 30, nWidth, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    // Its lines wrap anew at the new width: the whole text is painted again, none of the old
    // lines left below it.
    m_modeText.Invalidate();
    m_title.SetWindowPos(NULL, 0, 5, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

LRESULT CRestoreSettings::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        // The base class goes first because it moves the children; LayoutFooter measures the date
        // list and needs its new place.
        const LRESULT lResult = CEmbeddedDialog::WindowProc(message, wParam, lParam);
        LayoutFooter();
        // The frame is painted by the pane, not by a control, so a new size has to invalidate it
        // explicitly.
        if (m_bSingleView)
            InvalidateSingleFrame();
        return lResult;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run in both views even when nothing is drawn. Without them the
        // update region would stay and Windows would keep sending WM_PAINT.
        HDC hDC = ::BeginPaint(m_hWnd, &ps);
        RECT rc;
        if (m_bSingleView && SingleFrameRect(rc))
            ::DrawEdge(hDC, &rc, EDGE_ETCHED, BF_RECT);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        HWND hCtl = reinterpret_cast<HWND>(lParam);
        HDC hDC = reinterpret_cast<HDC>(wParam);
        const int nId = ::GetDlgCtrlID(hCtl);
        if (nId == IDC_RESTORE_PANE_SLIDER) {
            ::SetBkMode(hDC, TRANSPARENT);
            // The returned brush paints the background of the control and has to stay alive after
            // the return, hence a member brush here and a system brush below; neither is created
            // per message.
            return reinterpret_cast<LRESULT>(m_greyBrush.GetSafeHandle());
        }
        COLORREF cr = CLR_INVALID;
        if (nId == IDC_RESTORE_PANE_TITLE)
            cr = RGB(50, 50, 50);
        else if (nId == IDC_RESTORE_PANE_OLDER || nId == IDC_RESTORE_PANE_NEWER)
            cr = RGB(0, 0, 100);
        else if (nId == IDC_RESTORE_PANE_DATE)
            cr = RGB(50, 0, 0);
        // Controls without a colour of their own keep CLR_INVALID and fall through to the base
        // class.
        if (cr != CLR_INVALID) {
            ::SetTextColor(hDC, cr);
            ::SetBkMode(hDC, TRANSPARENT);
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_MEDIALIST_SELCHANGED:
        OnMediaSelChanged();
        return 0;
    case WM_MEDIALIST_CONTEXTMENU:
        OnMediaContextMenu();
        return 0;
    case WM_RESTORE_SHOW_REFRESH:
        // The flag is tested again on arrival: a Reset between the post and this moment has
        // already read the media anew and cleared it.
        if (m_bMediaChanged)
            m_refreshLink.ShowWindow(SW_SHOW);
        return 0;
    case WM_HSCROLL:
        // Dragging only moves the label and the list entry. Opening a store on each step would be
        // slow, so that waits for OnSliderReleased.
        if (reinterpret_cast<HWND>(lParam) == m_slider.GetSafeHwnd()) {
            if (m_dates.GetCount() > 0)
                SetDateLabel(m_slider.GetPos());
            return 0;
        }
        break;
    default:
        break;
    }
    return CEmbeddedDialog::WindowProc(message, wParam, lParam);
}

BOOL CRestoreSettings::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    // Controls send their window handle in lParam, while menu commands carry 0. The ids of the
    // context menus are therefore looked at only below this block.
    if (lParam != 0) {
        if (nId == IDC_RESTORE_PANE_DATES && nCode == CBN_SELCHANGE) {
            OnDateChanged();
            return TRUE;
        }
        if (nId == IDC_RESTORE_PANE_SWITCH && nCode == STN_CLICKED) {
            // The argument means "to the media view", so passing the present mode switches to the
            // other one: TRUE while in the single view leads to the media view.
            SwitchView(m_bSingleView);
            // Comes after the switch, because Reset inside it may have shown the link through
            // UpdateRefreshLink, and the tree has just been read.
            m_refreshLink.ShowWindow(SW_HIDE);
            return TRUE;
        }
        if (nId == IDC_RESTORE_PANE_REFRESH && nCode == STN_CLICKED) {
            Reset();
            return TRUE;
        }
        return CEmbeddedDialog::OnCommand(wParam, lParam);
    }
    switch (nId) {
    case ID_SESSION_MARK_ALL:
        MarkWholeSession();
        return TRUE;
    case ID_SESSION_DELETE:
        DeleteSelected(NODE_SESSION);
        return TRUE;
    case ID_MEDIUM_DELETE:
        DeleteSelected(NODE_MEDIUM);
        return TRUE;
    case ID_SESSION_LOG:
        ShowSessionLog();
        return TRUE;
    default:
        return CEmbeddedDialog::OnCommand(wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------
// Host operations

void CRestoreSettings::LoadScript(LPCTSTR lpszPath, CJobScript* pScript)
{
    // Without a script object the present contents stay and only the path changes.
    if (pScript != NULL)
        m_pScript->CopyFrom(*pScript);
    m_pScript->SetScriptPath(lpszPath);
    // Both ids are passed by value, which matters: opening the session found writes new values
    // into the same script fields.
    SelectSession(m_pScript->MediaLogicalId, m_pScript->SessionLogicalId);
    RefreshChecks();
}

DWORD CRestoreSettings::SaveScript(CString& strPath)
{
    return m_pScript->SaveScript(strPath);
}

void CRestoreSettings::GetScriptPath(CString& strPath)
{
    // A script without a path gives an empty string, so the caller does not see what strPath held
    // before.
    if (!m_pScript->GetScriptPath(strPath))
        strPath.Empty();
}

BOOL CRestoreSettings::CheckSelection()
{
    if (m_pScript->HasSelection())
        return TRUE;
    AfxMessageBox(LoadText(IDS_RESTORE_NOTHING_MARKED) + LoadText(IDS_RESTORE_MARK_FIRST), MB_ICONEXCLAMATION);
    return FALSE;
}

// Starts a fresh script but leaves the tree and the open store as they are; Reset is the call that
// reads the media again.
void CRestoreSettings::NewScript()
{
    ResetScript();
    RefreshChecks();
}

void CRestoreSettings::ReadViewMode()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == 0) {
        // A missing entry leaves the default 0, the media view. If the settings file cannot be
        // opened at all, m_bSingleView keeps the value it had.
        DWORD value = 0;
        SvcGetProfileDword(profile, "ui_mode", "IsSingleViewRestore", 0, &value);
        m_bSingleView = value != 0;
        SvcReleaseProfile(profile);
    }
    // Permits the destructor to write the mode back.
    m_bViewModeRead = TRUE;
}

// Touches no control itself: the flag is set atomically and the link is shown through a posted
// message, so the caller does not have to be on the window's thread or wait for it. Before the
// window exists only the flag is set, and UpdateRefreshLink picks it up later.
void CRestoreSettings::SetMediaChanged()
{
    ::InterlockedExchange(&m_bMediaChanged, TRUE);
    if (GetSafeHwnd() != NULL)
        ::PostMessageW(m_hWnd, WM_RESTORE_SHOW_REFRESH, 0, 0);
}

// Consumes the change flag: the link is set according to the view first, then the flag is cleared,
// so that a message still in the queue finds nothing to show. With no change pending the link
// stays as it is.
void CRestoreSettings::UpdateRefreshLink()
{
    if (m_bMediaChanged && m_refreshLink.GetSafeHwnd() != NULL)
        m_refreshLink.ShowWindow(m_bSingleView ? SW_SHOW : SW_HIDE);
    ::InterlockedExchange(&m_bMediaChanged, FALSE);
}

// Takes the pane back to its start and reads the media again. The order matters: the dates and the
// slider are emptied before LoadMediaTree, because in the single view that call opens the session
// and fills them anew. RefreshChecks comes last, when script and tree are both in their new state.
void CRestoreSettings::Reset()
{
    ResetScript();
    UpdateRefreshLink();
    // With kLatest set, LoadDateList brings the synthetic state up to date and puts the slider on
    // the newest date.
    m_nChosenTime = kLatest;
    m_mediaList.GetTree().DeleteAllItems();
    ClearBrowse();
    if (m_dates.GetSafeHwnd() != NULL)
        m_dates.ResetContent();
    if (m_slider.GetSafeHwnd() != NULL) {
        m_slider.ClearTics(TRUE);
        m_slider.ClearSel(TRUE);
    }
    if (!m_bInitialising)
        LoadMediaTree();
    RefreshChecks();
}

// Gives the frame's place in the pane's own coordinates, and FALSE when the template control is
// not there. WM_PAINT draws at this place and InvalidateSingleFrame erases it, so the two cannot
// differ.
BOOL CRestoreSettings::SingleFrameRect(RECT& rc) const
{
    const HWND hFrame = ::GetDlgItem(m_hWnd, IDC_RESTORE_PANE_FRAME);
    if (hFrame == NULL || !::GetWindowRect(hFrame, &rc))
        return FALSE;
    ::MapWindowPoints(NULL, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    return TRUE;
}

void CRestoreSettings::InvalidateSingleFrame()
{
    RECT rc;
    if (SingleFrameRect(rc))
        ::InvalidateRect(m_hWnd, &rc, TRUE);
}

void CRestoreSettings::SwitchView(BOOL bToMediaView)
{
    // The single view's frame is drawn by the pane itself (its template control only keeps its
    // place): an etched frame control does not fill its inside, and the pane, which clips its
    // children, would leave the hidden media list's picture there.
    const UINT nSingleIds[] = {IDC_RESTORE_PANE_OLDER, IDC_RESTORE_PANE_NEWER, IDC_RESTORE_PANE_DATE, IDC_RESTORE_PANE_SLIDER,
                               IDC_RESTORE_PANE_DATES};
    // Into the single view the media list goes first, so that no one who looks in between (a
    // person or a program reading the windows) sees the slider over the media list.
    if (!bToMediaView)
        m_mediaList.ShowWindow(SW_HIDE);
    for (UINT nId : nSingleIds)
        if (CWnd* p = GetDlgItem(static_cast<int>(nId)))
            p->ShowWindow(bToMediaView ? SW_HIDE : SW_SHOW);
    // Set before the calls below, since the texts, the footer, the painting and Reset all depend
    // on it.
    m_bSingleView = !bToMediaView;
    ApplyModeTexts();
    LayoutFooter();
    if (m_pOwner != NULL)
        m_pOwner->OnPaneChanged(bToMediaView ? 1 : 0);
    if (bToMediaView)
        m_mediaList.ShowWindow(SW_SHOW);
    InvalidateSingleFrame();  // the frame's place: erased and painted in the new mode
    Reset();
    // Reading the tree has opened the session and filled the dates. The label is set once more
    // from the slider, so label, list and m_nChosenTime name the same entry.
    if (!bToMediaView && m_dates.GetCount() > 0)
        SetDateLabel(m_slider.GetPos());
    UpdateData(FALSE);
}

// ---------------------------------------------------------------------------------------------
// Media tree

void CRestoreSettings::LoadMediaTree()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    tree.DeleteAllItems();
    m_mediaList.RecalcLayout();
    // The online and network devices are found again by the search below; values from an earlier
    // load would name devices that may be gone.
    m_dwOnlineDevice = 0;
    m_dwNasDevice = 0;
    m_strOnlineMediaName.Empty();
    // DeleteAllItems removes the items but not the columns, so the columns are made just once.
    if (!m_bColumnsMade) {
        const struct { UINT nId; int nWidth; } columns[] = {{IDS_MEDIA_COL_NAME, 280}, {IDS_MEDIA_COL_TYPE, 90}, {IDS_MEDIA_COL_DATE, 140},
                                                              {IDS_MEDIA_COL_FILES, 75}, {IDS_MEDIA_COL_SIZE, 75}, {IDS_MEDIA_COL_LOCATION, 100}};
        int nIndex = 0;
        for (const auto& c : columns)
            tree.InsertColumn(nIndex++, LoadText(c.nId), 0, c.nWidth);
        m_bColumnsMade = TRUE;
    }
    if (m_bSingleView) {
        wchar_t hide[] = L"hide-btn";
        if (pEngine != NULL)
            pEngine->JbrNotify(VYX_NOTIFY_WAIT_BEGIN, NULL, NULL, hide, NULL);
        // Read before the session is opened further down, because OpenSession drops the dates
        // older than this limit.
        ReadSyntheticCutoff();
    }
    HTREEITEM hRoot = tree.InsertItem(LoadText(IDS_MEDIA_ROOT), kImageRoot, kImageRoot, TVI_ROOT, TVI_LAST,
                                      new CRestoreNode(NODE_ROOT, 0, ZeroId(), 0, 0));
    SdsFind find = {};
    // Without an engine or a search handle the tree shows just its root.
    if (pEngine == NULL || pEngine->JbrSdsAllocateFind(&find) != 0)
        return;
    // On the heap because the engine's records are filled in place and reused for each medium;
    // AddMedium copies what it needs into the tree.
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    // The media view walks the groups before kSyntheticGroup and the single view walks that group
    // alone, so the two never show the same items.
    for (int g = m_bSingleView ? kSyntheticGroup : 0; g < (m_bSingleView ? kSyntheticGroup + 1 : kSyntheticGroup); g++) {
        const RestoreDeviceGroup& group = s_groups[g];
        HTREEITEM hGroup = NULL;
        Instance device = {};
        SdsId mediaId = ZeroId();
        DWORD rc = pEngine->JbrSdsFindMediaFirst(find, group.nMask, &device, &mediaId, media.get());
        while (rc == 0) {
            // The group item is made with its first medium, so a group without media does not
            // appear at all.
            if (hGroup == NULL) {
                const CString caption = group.nCaptionId != 0 ? LoadText(group.nCaptionId) : CString(kSyntheticCaption);
                hGroup = tree.InsertItem(caption, group.nImage, group.nImage, hRoot, TVI_LAST, new CRestoreNode(NODE_GROUP, 0, ZeroId(), 0, 0));
                tree.SetItemBold(hGroup, TRUE, FALSE);
            }
            if (media->iMediaType == 10) {
                m_dwOnlineDevice = device.hHandle;
                m_strOnlineMediaName = media->mediaName;
            } else if (media->iMediaType == 13) {
                m_dwNasDevice = device.hHandle;
            }
            AddMedium(hGroup, group.nImage, device.hHandle, mediaId, *media);
            // One medium of the synthetic group is enough: the single view works with the first
            // session of the first medium.
            if (g == kSyntheticGroup)
                break;
            rc = pEngine->JbrSdsFindMediaNext(find, &device, &mediaId, media.get());
        }
        // Closes the search of this group; the handle itself is used again for the next group and
        // released after the loop.
        pEngine->JbrSdsFindMediaClose(find);
    }
    pEngine->JbrSdsReleaseFind(find);
    tree.Expand(hRoot, TVE_EXPAND);
    if (m_bSingleView) {
        HTREEITEM hGroup = tree.GetChildItem(hRoot);
        HTREEITEM hMedium = hGroup != NULL ? tree.GetChildItem(hGroup) : NULL;
        if (hGroup != NULL)
            tree.Expand(hGroup, TVE_EXPAND);
        if (hMedium != NULL)
            tree.Expand(hMedium, TVE_EXPAND);
        HTREEITEM hSession = hMedium != NULL ? tree.GetChildItem(hMedium) : NULL;
        // Opening the session is what prepares the synthetic state and loads the dates. The item
        // is passed directly because m_hSingleSession is not set until the next statement.
        if (hSession != NULL)
            OpenTreeSession(hSession);
        m_hSingleSession = hSession;
        long result = 0;
        pEngine->JbrNotify(VYX_NOTIFY_WAIT_END, NULL, NULL, NULL, &result);
    }
    // The date column takes the width its dates need from the name column (its default width
    // cuts a date of the dialog font); a date of the longest form stands for sessions read later.
    tree.FitColumnToTexts(kMediaDateColumn, FormatDateTime(kWidestDateSample), 0, kMediaNameMinWidth);
    // The sessions were added in the engine's order; this applies the order the user had chosen
    // before the reload.
    m_mediaList.SortByColumn(m_mediaList.GetSortColumn(), m_mediaList.IsSortAscending());
}

void CRestoreSettings::AddMedium(HTREEITEM hGroup, int nImage, DWORD dwDevice, const SdsId& mediaId, const JBR_MEDIAINFO& media)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    // The node keeps device and media id, which OpenTreeSession needs later to open a session
    // below this item. Its set id is 0, as that belongs to sessions.
    HTREEITEM hMedium = tree.InsertItem(media.mediaName, nImage, nImage, hGroup, TVI_LAST,
                                        new CRestoreNode(NODE_MEDIUM, dwDevice, mediaId, media.volID, 0));
    tree.SetItemText(hMedium, 1, L"Volume");
    tree.SetItemText(hMedium, 2, media.creationTime != 0 ? FormatDateTime64(media.creationTime) : CString());
    tree.SetItemText(hMedium, 3, L"");
    tree.SetItemText(hMedium, 4, L"");
    const int nType = media.iMediaType;
    if (nType == 0 || nType == 1 || nType == 5 || nType == 9)
        tree.SetItemText(hMedium, 5, media.deviceUnit);
    else if (nType == 13)
        tree.SetItemText(hMedium, 5, L"NAS Drive");
    SdsFind find = {};
    if (pEngine->JbrSdsAllocateFind(&find) != 0)
        return;
    std::unique_ptr<JBR_SESSIONINFO> session(new JBR_SESSIONINFO());
    // A copy, because the engine takes a pointer it may write to, while mediaId is the caller's
    // constant.
    SdsId mediaCopy = mediaId;
    SdsId sessionId = ZeroId();
    Instance device = {dwDevice};
    DWORD rc = pEngine->JbrSdsFindSessionFirst(find, device, &mediaCopy, &sessionId, session.get(), 0);
    while (rc == 0) {
        AddSession(hMedium, media, dwDevice, sessionId, *session);
        // A session record with volume id 0 ends the search. It is still shown here, since
        // AddSession has run, whereas LoadDateList stops before it adds a date for such a record.
        if (session->volID == 0)
            break;
        rc = pEngine->JbrSdsFindSessionNext(find, &sessionId, session.get(), 0);
    }
    pEngine->JbrSdsFindSessionClose(find);
    pEngine->JbrSdsReleaseFind(find);
}

void CRestoreSettings::AddSession(HTREEITEM hMedium, const JBR_MEDIAINFO& media, DWORD dwDevice, const SdsId& sessionId,
                                  const JBR_SESSIONINFO& session)
{
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    // A partial session (its job was stopped, failed or cut off) has a picture and a type text of its own.
    const bool bPartial = session.iPartialRecInd != 0;
    // The partial picture wins over the encrypted one, so an encrypted session that was cut off
    // shows as partial. OpenSession asks the engine for bEncrypted and does not rely on the
    // picture.
    const int nImage = bPartial ? kImagePartial : session.bEncrypted ? kImageEncrypted : kImageSession;
    // The node joins the medium's volume id with the session's set id; SelectSession looks for
    // exactly this pair when a script is loaded.
    HTREEITEM hSession = tree.InsertItem(session.BackupSetName, nImage, nImage, hMedium, TVI_LAST,
                                         new CRestoreNode(NODE_SESSION, dwDevice, sessionId, media.volID, session.setID));
    const CString type = session.strBkpType;
    // "I", "D" and "S" have texts of their own; anything else, an empty type included, is shown as
    // a full backup.
    const UINT nTypeId = type == L"I" ? IDS_SESSION_INCREMENTAL : type == L"D" ? IDS_SESSION_DIFFERENTIAL
                                                                 : type == L"S" ? IDS_SESSION_SNAPSHOT : IDS_SESSION_FULL;
    if (bPartial) {
        CString text;
        text.Format(LoadText(IDS_SESSION_PARTIAL), static_cast<LPCTSTR>(LoadText(nTypeId)));
        tree.SetItemText(hSession, 1, text);
    } else {
        tree.SetItemText(hSession, 1, nTypeId);
    }
    // The set id is also the session's time in seconds, which is why it can be formatted as a date
    // here and used as a date entry in LoadDateList.
    tree.SetItemText(hSession, 2, FormatDateTime(session.setID));
    CString files;
    // A count of 0 leaves the column blank instead of showing "0"; the size below is treated the
    // same way.
    if (session.iTotalFiles != 0)
        files.Format(L"%I64d", session.iTotalFiles);
    tree.SetItemText(hSession, 3, files);
    wchar_t size[64] = L"";
    if (session.iTotalBytes != 0)
        FormatSizeText(session.iTotalBytes, size);
    tree.SetItemText(hSession, 4, size);
}

// Turns the configured age into the earliest time the single view offers. The units are tried from
// days to years and the first value of 1 or more wins: days 0 and weeks 2 give 2 * 604800 =
// 1209600 seconds, even if months is set too. A month counts as 30 days and a year as 365.
void CRestoreSettings::ReadSyntheticCutoff()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != 0)
        return;
    const struct { const char* key; long long seconds; } ages[] = {{"days", 86400}, {"weeks", 604800}, {"months", 2592000}, {"years", 31536000}};
    long long age = 0;
    for (const auto& a : ages) {
        DWORD value = 0;
        SvcGetProfileDword(profile, "SyntheticRestore", a.key, 0, &value);
        // Compared as a signed number, so a stored value above 0x7FFFFFFF turns negative and is
        // passed over.
        if (static_cast<int>(value) >= 1) {
            age = static_cast<long long>(value) * a.seconds;
            break;
        }
    }
    SvcReleaseProfile(profile);
    const long long now = static_cast<long long>(_time64(NULL));
    // An age that reaches back beyond time 0 would give a negative limit and is not applied.
    if (age > 0 && age < now)
        m_nCutoff = static_cast<long>(now - age);
}

// ---------------------------------------------------------------------------------------------
// Dates of the single view

void CRestoreSettings::AddDate(long nTime, const CString& strText)
{
    // Keeps the dates oldest first, so that an index in the list is also the slider's position.
    // With 100 and 300 present, 200 stops at 300 and goes in at 1. A time already present is
    // dropped, and the text added first stays.
    const int nCount = m_dates.GetCount();
    int nAt = nCount;
    for (int i = 0; i < nCount; i++) {
        const long nEntry = static_cast<long>(m_dates.GetItemData(i));
        if (nEntry == nTime)
            return;
        if (nEntry > nTime) {
            nAt = i;
            break;
        }
    }
    const int nIndex = m_dates.InsertString(nAt, strText);
    // The time travels as item data; other methods read it from there and not from the text, which
    // may carry the partial mark.
    if (nIndex >= 0)
        m_dates.SetItemData(nIndex, static_cast<DWORD_PTR>(static_cast<DWORD>(nTime)));
}

// An online medium offers the times of its versions as well as those of its sessions. A store is
// opened for the query and closed again here, separate from m_store, so the session the user is
// browsing is not disturbed.
void CRestoreSettings::AddOnlineVersionTimes(DWORD dwDevice)
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    SdsId zero = ZeroId();
    SdsStore store = {};
    Instance device = {dwDevice};
    if (pEngine->JbrSdsOpenStore(device, &zero, StoreQuery, &store, kLatest, 0) != 0)
        return;
    SdsFind find = {};
    if (pEngine->JbrSdsAllocateFind(&find) == 0) {
        SdsId object = ZeroId();
        LONGLONG btime = 0, mtime = 0, size = 0;
        wchar_t dev[260] = L"", med[260] = L"", ses[260] = L"";
        if (pEngine->JbrSdsFindVersionFirst(find, store, &object, L"", &btime, &mtime, &size, dev, med, ses, 1) == 0) {
            while (pEngine->JbrSdsFindVersionNext(find, &btime, &mtime, &size, dev, med, ses) == 0)
                AddDate(static_cast<long>(btime), FormatDateTime64(btime));
        }
        pEngine->JbrSdsFindVersionClose(find);
        pEngine->JbrSdsReleaseFind(find);
    }
    pEngine->JbrSdsCloseStore(store);
}

// Works in two passes. The first brings the synthetic state of each device group up to date, and
// only when no particular time is chosen; the second collects the session times of all media
// through AddDate, which sorts them and removes duplicates. At the end the slider gets one
// position per date.
void CRestoreSettings::LoadDateList()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return;
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    std::unique_ptr<JBR_SESSIONINFO> session(new JBR_SESSIONINFO());
    SdsFind find = {};
    if (m_nChosenTime == kLatest && pEngine->JbrSdsAllocateFind(&find) == 0) {
        // Each device's synthetic state brought up to the chosen time, through a store on it.
        for (int g = 0; g < kGroupCount; g++) {
            // The synthetic group is the result of this work, not a source for it.
            if (s_groups[g].nMask & 0x2000)
                continue;
            Instance device = {};
            SdsId mediaId = ZeroId();
            // Takes the first medium of the group only; it serves to get a store through which the
            // synchronising call can be made.
            if (pEngine->JbrSdsFindMediaFirst(find, s_groups[g].nMask, &device, &mediaId, media.get()) == 0) {
                SdsId zero = ZeroId();
                SdsStore store = {};
                if (pEngine->JbrSdsOpenStore(device, &zero, StoreQuery, &store, kLatest, 0) == 0) {
                    pEngine->JbrSdsSyncSynthStore(store, m_nChosenTime);
                    pEngine->JbrSdsCloseStore(store);
                }
            }
            pEngine->JbrSdsFindMediaClose(find);
        }
        pEngine->JbrSdsReleaseFind(find);
    }
    if (pEngine->JbrSdsAllocateFind(&find) == 0) {
        for (int g = 0; g < kGroupCount; g++) {
            Instance device = {};
            SdsId mediaId = ZeroId();
            DWORD rc = pEngine->JbrSdsFindMediaFirst(find, s_groups[g].nMask, &device, &mediaId, media.get());
            while (rc == 0) {
                if (media->iMediaType == 13)
                    m_dwNasDevice = device.hHandle;
                // The synthetic medium adds no dates of its own; they come from the sessions of
                // the real media.
                if (g == kSyntheticGroup)
                    break;
                // A second search handle, because the media search in the outer loop is still
                // under way on the first.
                SdsFind sessions = {};
                if (pEngine->JbrSdsAllocateFind(&sessions) == 0) {
                    SdsId sessionId = ZeroId();
                    SdsId mediaCopy = mediaId;
                    DWORD src = pEngine->JbrSdsFindSessionFirst(sessions, device, &mediaCopy, &sessionId, session.get(), 1);
                    while (src == 0) {
                        // For an online medium this is the sign that there are no further ordinary
                        // sessions, so its version times are read instead.
                        if (session->volID == 0) {
                            if (media->iMediaType == 10)
                                AddOnlineVersionTimes(device.hHandle);
                            break;
                        }
                        // The state of a partial session's time is never offered as a whole one.
                        CString date = FormatDateTime(session->setID);
                        if (session->iPartialRecInd != 0) {
                            CString marked;
                            marked.Format(LoadText(IDS_DATE_PARTIAL), static_cast<LPCTSTR>(date));
                            date = marked;
                        }
                        AddDate(session->setID, date);
                        src = pEngine->JbrSdsFindSessionNext(sessions, &sessionId, session.get(), 1);
                    }
                    // Covers a session search that ended by itself. After the break above src is
                    // still 0, so the version times are not read twice.
                    if (src != 0 && media->iMediaType == 10)
                        AddOnlineVersionTimes(device.hHandle);
                    pEngine->JbrSdsFindSessionClose(sessions);
                    pEngine->JbrSdsReleaseFind(sessions);
                }
                rc = pEngine->JbrSdsFindMediaNext(find, &device, &mediaId, media.get());
            }
            pEngine->JbrSdsFindMediaClose(find);
        }
        pEngine->JbrSdsReleaseFind(find);
    }
    const int nCount = m_dates.GetCount();
    if (nCount > 0) {
        // Positions run from 0 to the count less one: five dates give 0 to 4, with the newest at
        // 4.
        m_slider.SetRange(0, nCount - 1, TRUE);
        // A time the user has already chosen keeps the slider where it is; otherwise it goes to
        // the newest date.
        if (m_nChosenTime == kLatest)
            m_slider.SetPos(nCount - 1);
        SetDateLabel(m_slider.GetPos());
    }
}

void CRestoreSettings::SetDateLabel(int nEntry)
{
    CString label = LoadText(IDS_DATE_LABEL);
    if (nEntry >= 0 && nEntry < m_dates.GetCount()) {
        CString text;
        m_dates.GetLBText(nEntry, text);
        label += text;
        // More than a display step: this makes the entry the chosen time. An index outside the
        // list leaves the chosen time alone and shows the bare label.
        m_nChosenTime = static_cast<long>(m_dates.GetItemData(nEntry));
    }
    m_dateLabel.SetWindowText(label);
    // The date list shows the time the label names (none when there is no entry there).
    m_dates.SetCurSel(nEntry >= 0 && nEntry < m_dates.GetCount() ? nEntry : -1);
}

void CRestoreSettings::OnDateChanged()
{
    const int nSel = m_dates.GetCurSel();
    if (nSel >= 0) {
        m_nChosenTime = static_cast<long>(m_dates.GetItemData(nSel));
        m_slider.SetPos(nSel);  // the store opens at the slider's entry
    }
    if (m_bSingleView && m_hSingleSession != NULL)
        OpenTreeSession(m_hSingleSession);
    else
        OpenCurrentSession();
}

void CRestoreSettings::OnSliderReleased()
{
    if (m_dates.GetCount() == 0)
        return;
    SetDateLabel(m_slider.GetPos());  // also selects that entry in the date list
    // SetDateLabel has selected the entry under the slider, so OnDateChanged finds it as the
    // list's selection and follows the same path as a choice made in the list.
    OnDateChanged();
}

void CRestoreSettings::OnMediaSelChanged()
{
    m_nChosenTime = kLatest;
    m_dateLabel.SetWindowText(L"");
    // While a script loads, SelectSession moves the selection and opens the session itself;
    // reacting here as well would open it twice.
    if (!IsLoadingScript())
        OpenCurrentSession();
}

// ---------------------------------------------------------------------------------------------
// Sessions

int CRestoreSettings::OpenCurrentSession()
{
    // The single view hides the tree, so its session is taken from the member and not from a
    // selection the user cannot see.
    if (m_bSingleView && m_hSingleSession != NULL)
        return OpenTreeSession(m_hSingleSession);
    HTREEITEM hItem = m_mediaList.GetTree().GetFirstSelectedItem();
    if (hItem == NULL)
        return -1;
    return OpenTreeSession(hItem);
}

int CRestoreSettings::OpenTreeSession(HTREEITEM hItem)
{
    // The device text and button are cleared before anything can fail, so they do not go on
    // describing the session shown before.
    if (m_pDeviceText != NULL && m_pDeviceText->GetSafeHwnd() != NULL)
        m_pDeviceText->SetWindowText(L"");
    if (m_pDeviceButton != NULL && m_pDeviceButton->GetSafeHwnd() != NULL)
        m_pDeviceButton->EnableWindow(FALSE);
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    HTREEITEM hParent = hItem != NULL ? tree.GetParentItem(hItem) : NULL;
    CRestoreNode* pSession = hItem != NULL ? NodeOf(tree, hItem) : NULL;
    CRestoreNode* pMedium = hParent != NULL ? NodeOf(tree, hParent) : NULL;
    // Only a session directly below a medium can be opened: the device and media id come from the
    // parent node. A click on the root, a group or a medium ends here, and the store already open
    // stays open.
    if (pSession == NULL || pMedium == NULL || pSession->nKind != NODE_SESSION || pMedium->nKind != NODE_MEDIUM)
        return -1;
    if (OpenSession(pMedium->dwDevice, pMedium->id, pSession->id) == 0) {
        CString path;
        if (m_pDeviceText != NULL && m_pDeviceText->GetSafeHwnd() != NULL && m_pScript->GetDevicePath(path))
            m_pDeviceText->SetWindowText(path);
        // The button is offered only for a device that is not bound; m_bDeviceBound was set by
        // OpenSession just before.
        if (m_pDeviceButton != NULL && m_pDeviceButton->GetSafeHwnd() != NULL)
            m_pDeviceButton->EnableWindow(!m_bDeviceBound);
    }
    return 0;
}

// Opens the store of a session and writes its identity into the script. The browse lists are
// cleared first, so a failure leaves them empty and not filled with another session's folders. The
// old store is closed before the new one is tried; after a refused password or a failed open there
// is none, and m_bStoreOpen says so.
int CRestoreSettings::OpenSession(DWORD dwDevice, const SdsId& mediaId, const SdsId& sessionId)
{
    CWaitCursor wait;
    CControl* pEngine = CEngineAccess::CurrentControl();
    ClearBrowse();
    if (pEngine == NULL)
        return -1;
    Instance device = {dwDevice};
    // Copies for the engine, which takes pointers that are not constant; the originals are
    // compared and stored further down.
    SdsId media = mediaId, session = sessionId;
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    if (pEngine->JbrSdsGetMediaInfo(device, &media, info.get()) != 0)
        return -1;
    // A creation time of 0 in the single view means that the synthetic medium has not been built.
    // LoadDateList builds it and fills the dates, which must not happen while a job runs.
    if (info->creationTime == 0 && m_bSingleView) {
        if (IsJobRunning())
            return -1;
        wchar_t text[512] = L"";
        // The engine wants a buffer it may write to. A longer text is cut at 511 characters and
        // not treated as an error.
        wcsncpy_s(text, LoadText(IDS_SYNTHETIC_PREPARING), _TRUNCATE);
        pEngine->JbrNotify(VYX_NOTIFY_WAIT_TEXT, text, NULL, NULL, NULL);
        ::Sleep(1000);
        LoadDateList();
        // The record is read a second time, since preparing the synthetic state may have changed
        // it and the names below come from it.
        if (pEngine->JbrSdsGetMediaInfo(device, &media, info.get()) != 0)
            return -1;
    }
    std::unique_ptr<JBR_SESSIONINFO> sessionInfo(new JBR_SESSIONINFO());
    if (pEngine->JbrSdsGetSessionInfo(device, &session, sessionInfo.get()) != 0)
        return -1;
    // Called once the record has been read and before anything is decided from it, the password
    // included.
    if (s_sessionHook != NULL)
        s_sessionHook(*sessionInfo);
    bool bKeep = false;
    if (m_bStoreOpen) {
        // The single view's store shows one point in time: a new choice opens it anew.
        if (!IsLoadingScript() && !m_bSingleView && SameId(mediaId, m_pScript->MediaId) && SameId(sessionId, m_pScript->SessionId) &&
            dwDevice == m_dwStoreDevice)
            bKeep = true;
        else {
            pEngine->JbrSdsCloseStore(m_store);
            m_bStoreOpen = FALSE;
        }
    }
    if (!bKeep) {
        if (sessionInfo->bEncrypted) {
            // Asked before the script fields change, so a cancelled prompt leaves the script with
            // the session it had.
            CString password;
            if (!g_passwordPrompt(this, password))
                return -1;
            m_pScript->SecretKey = password;
        } else {
            // Clears the password of the session opened before, which would otherwise go along
            // with an unencrypted one.
            m_pScript->SecretKey.Empty();
        }
        m_pScript->MediaId = mediaId;
        m_pScript->MediaName = info->mediaName;
        m_pScript->MediaExtension = info->mediaExt;
        m_pScript->MediaLogicalId = info->volID;
        m_pScript->SessionId = sessionId;
        m_pScript->SessionName = sessionInfo->BackupSetName;
        m_pScript->SessionLogicalId = sessionInfo->setID;
        DWORD rc = 0;
        if (m_bSingleView) {
            m_nChosenTime = kLatest;
            // Counts the dates before the limit; they lie at the front because AddDate sorts them.
            // With a limit of 1000 and the dates 800, 900 and 1200 the count is 2 and only 1200
            // stays.
            int nOld = 0;
            while (nOld < m_dates.GetCount() && static_cast<long>(m_dates.GetItemData(nOld)) < m_nCutoff)
                nOld++;
            for (int i = 0; i < nOld; i++)
                m_dates.DeleteString(0);
            if (nOld > 0) {
                // The old positions no longer match the shortened list. The slider is set up anew
                // and goes to the newest date left; with no date left it has the single position
                // 0.
                m_slider.ClearSel(TRUE);
                m_slider.ClearTics(TRUE);
                m_slider.SetRange(0, 0, TRUE);
                m_dateLabel.SetWindowText(LoadText(IDS_DATE_LABEL));
                const int nLeft = m_dates.GetCount();
                if (nLeft > 0) {
                    m_slider.SetRange(0, nLeft - 1, TRUE);
                    m_slider.SetPos(nLeft - 1);
                    SetDateLabel(nLeft - 1);
                }
            }
            const int nPos = m_slider.GetPos();
            // The slider decides which time is opened, which is why OnDateChanged moves it first.
            // With no usable entry the time is -1.
            const long nTime = m_dates.GetCount() > 0 && nPos >= 0 && nPos < m_dates.GetCount() ? static_cast<long>(m_dates.GetItemData(nPos)) : -1;
            // In the single view these two script fields carry the time span instead of volume and
            // set id: the limit as the start and the chosen time as the end, the same values that
            // are given to the store.
            m_pScript->MediaLogicalId = m_nCutoff;
            m_pScript->SessionLogicalId = nTime;
            rc = pEngine->JbrSdsOpenStore(device, &session, StoreQuery, &m_store, nTime, m_nCutoff);
        } else {
            rc = pEngine->JbrSdsOpenStore(device, &session, StoreQuery, &m_store, kLatest, 0);
        }
        if (rc != 0)
            return -1;
        // Set only after a successful open, so m_store is not closed without having been opened.
        m_bStoreOpen = TRUE;
        if (info->bIsDeviceValid) {
            m_bDeviceBound = info->bIsDeviceBound;
            m_pScript->DeviceClassId = info->deviceClassId;
            m_pScript->DeviceName = info->deviceName;
            m_pScript->DeviceUnit = info->deviceUnit;
            m_pScript->DeviceId = info->deviceId;
        } else {
            // The script may still hold the device of the session before; these fields are emptied
            // so that it does not name a device that does not belong to this one.
            m_bDeviceBound = FALSE;
            m_pScript->DeviceClassId.Empty();
            m_pScript->DeviceName.Empty();
            m_pScript->DeviceUnit.Empty();
            m_pScript->DeviceId = ZeroId();
        }
        m_nMediaType = info->iMediaType;
        m_dwStoreDevice = dwDevice;
        SetModifiedOwner();
        // Version and range choices refer to objects of the previous store. Files and members are
        // cleared together, and only when a store was really opened: a kept store keeps its
        // choices.
        DeleteVersionFile();
        DeleteRangeFile();
        ResetRange();
    }
    if (m_bBrowseSuppressed)
        ClearBrowse();
    else
        LoadFolders();
    return 0;
}

CRestoreSettings::SessionRecordHook CRestoreSettings::s_sessionHook = NULL;

CRestoreSettings::SessionRecordHook CRestoreSettings::SetSessionRecordHook(SessionRecordHook pfn)
{
    // As with the password prompt, the old hook is handed back for restoring. NULL is a valid
    // value here, and OpenSession tests for it.
    SessionRecordHook previous = s_sessionHook;
    s_sessionHook = pfn;
    return previous;
}

// Finds the session by volume id and set id, the pair kept in a script, selects it and opens it.
// Gives -1 when the tree is empty or holds no such session, and leaves the selection unchanged in
// that case.
int CRestoreSettings::SelectSession(long nVolId, long nSetId)
{
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    HTREEITEM hRoot = tree.GetRootItem();
    if (hRoot == NULL)
        return -1;
    // Depth first from the root's first child; a node never expanded is expanded and collapsed
    // once so that its children exist.
    HTREEITEM hFound = NULL;
    // Held in a std::function because it calls itself. Siblings are handled by the loop and
    // children by recursion, so the depth of the calls is that of the tree.
    std::function<bool(HTREEITEM)> walk = [&](HTREEITEM hItem) -> bool {
        for (; hItem != NULL; hItem = tree.GetNextSiblingItem(hItem)) {
            CRestoreNode* pNode = NodeOf(tree, hItem);
            if (pNode != NULL && pNode->nKind == NODE_SESSION && pNode->nVolId == nVolId && pNode->nSetId == nSetId) {
                hFound = hItem;
                return true;
            }
            if (!(tree.GetItemState(hItem, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) {
                tree.Expand(hItem, TVE_EXPAND);
                tree.Expand(hItem, TVE_COLLAPSE);
            }
            if (walk(tree.GetChildItem(hItem))) {
                // Runs on the way back up, once for each ancestor of the match, so the found
                // session ends up visible.
                tree.Expand(hItem, TVE_EXPAND);
                return true;
            }
        }
        return false;
    };
    if (!walk(tree.GetChildItem(hRoot)))
        return -1;
    // The list allows more than one selected item, so the old selection is removed first;
    // GetFirstSelectedItem would otherwise still give the earlier item.
    tree.ClearSelection();
    tree.SelectItem(hFound);
    tree.SelectItemEx(hFound, TRUE);
    return OpenTreeSession(hFound);
}

// ---------------------------------------------------------------------------------------------
// Context menu, deletion, session log

void CRestoreSettings::OnMediaContextMenu()
{
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    // The position belongs to the message being handled and is in screen coordinates. The GET_X
    // and GET_Y macros keep the sign, which a monitor left of or above the main one needs.
    const DWORD dwPos = ::GetMessagePos();
    CPoint ptScreen(GET_X_LPARAM(dwPos), GET_Y_LPARAM(dwPos));
    CPoint pt = ptScreen;
    tree.ScreenToClient(&pt);
    // The hit test is made in the coordinates of the scrolled tree, so the horizontal offset is
    // taken out.
    pt.x -= tree.GetOffset();
    UINT nFlags = 0;
    HTREEITEM hItem = tree.HitTest(pt, &nFlags);
    // With no item under the pointer the menu applies to the selected one.
    if (hItem == NULL)
        hItem = tree.GetFirstSelectedItem();
    if (hItem == NULL)
        return;
    // Nothing below the online group gets a menu. The group is recognised by its caption, so the
    // search goes up from the item through all its parents and compares with the same text that
    // LoadMediaTree used.
    const CString online = LoadText(IDS_GROUP_ONLINE);
    for (HTREEITEM h = hItem; h != NULL; h = tree.GetParentItem(h))
        if (tree.GetItemText(h, 0) == online)
            return;
    CRestoreNode* pNode = NodeOf(tree, hItem);
    if (pNode == NULL || (pNode->nKind != NODE_MEDIUM && pNode->nKind != NODE_SESSION))
        return;
    CMenu menu;
    if (!menu.LoadMenu(pNode->nKind == NODE_MEDIUM ? IDR_MEDIUM_MENU : IDR_SESSION_MENU))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    // The chosen command returns to this pane as WM_COMMAND with lParam 0 and is handled in the
    // second half of OnCommand.
    if (pPopup != NULL)
        pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, ptScreen.x + 5, ptScreen.y + 20, this);
}

void CRestoreSettings::DeleteSelected(int nKind)
{
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    HTREEITEM hItem = tree.GetFirstSelectedItem();
    CRestoreNode* pNode = hItem != NULL ? NodeOf(tree, hItem) : NULL;
    CControl* pEngine = CEngineAccess::CurrentControl();
    // The selected item must be of the kind the command was meant for; "delete session" does
    // nothing on a medium and the other way round.
    if (pNode == NULL || pNode->nKind != nKind || pEngine == NULL)
        return;
    // Deleting loses backups: asked first.
    CString question;
    question.Format(LoadText(nKind == NODE_MEDIUM ? IDS_ASK_DELETE_MEDIUM : IDS_ASK_DELETE_SESSION), tree.GetItemText(hItem, 0).GetString());
    if (theMsgBox.QuestionText(question, this, MB_YESNO) != IDYES)
        return;
    Instance device = {pNode->dwDevice};
    // Copied out of the node, because Reset below deletes the tree items.
    SdsId id = pNode->id;
    if (nKind == NODE_SESSION && m_bStoreOpen && SameId(id, m_pScript->SessionId)) {
        pEngine->JbrSdsCloseStore(m_store);  // a store on the session would keep it
        m_bStoreOpen = FALSE;
    }
    const DWORD rc = nKind == NODE_MEDIUM ? pEngine->JbrSdsDeleteMedia(device, &id) : pEngine->JbrSdsDeleteSession(device, &id);
    // After a success the whole tree is read again instead of removing one item, so that groups
    // left without media disappear too. On failure the tree stays and the engine's code is shown.
    if (rc == 0)
        Reset();
    else
        theMsgBox.ErrorCode(rc, this);
}

void CRestoreSettings::ShowSessionLog()
{
    CMediaTreeCtrl& tree = m_mediaList.GetTree();
    HTREEITEM hItem = tree.GetFirstSelectedItem();
    CRestoreNode* pNode = hItem != NULL ? NodeOf(tree, hItem) : NULL;
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pNode == NULL || pEngine == NULL)
        return;
    Instance device = {pNode->dwDevice};
    SdsId id = pNode->id;
    std::unique_ptr<JBR_SESSIONINFO> info(new JBR_SESSIONINFO());
    // The log is looked up by set id, which the engine's record gives. For a medium or a group the
    // call has no session to find and the method ends.
    if (pEngine->JbrSdsGetSessionInfo(device, &id, info.get()) != 0)
        return;
    std::unique_ptr<wchar_t[]> name(new wchar_t[4096]());
    // An empty name is treated like a failure: there is no log to open.
    if (pEngine->JbrGetLogName(info->setID, name.get()) == 0 && name[0] != 0)
        OpenAddress(name.get());
}

void CRestoreSettings::MarkWholeSession()
{
    if (OpenCurrentSession() == 0) {
        m_pScript->Select(L"");
        RefreshChecks();
        AfterToggle();
    }
}

// ---------------------------------------------------------------------------------------------
// The two temporary files

namespace {

// Builds the full path of a file in the data folder and converts it from UTF-8 for the wide
// Windows calls. On failure path is left untouched and the callers delete nothing.
bool TempFilePath(const char* name, CString& path)
{
    char utf8[SVC_MAX_PATH] = "";
    if (SvcGetPathName(utf8, SVC_FOLDER_DATA, name) != 0)
        return false;
    wchar_t wide[SVC_MAX_PATH] = L"";
    if (SvcUtf8ToUnicode(wide, SVC_MAX_PATH, utf8) == NULL)
        return false;
    path = wide;
    return true;
}

} // namespace

// A file that does not exist is no error here, so the result of the deletion is not looked at.
void CRestoreSettings::DeleteVersionFile()
{
    CString path;
    if (TempFilePath("verinfo.tmp", path))
        ::DeleteFileW(path);
}

// Also called from the constructor, before there is a window; it uses neither the window nor the
// engine.
void CRestoreSettings::DeleteRangeFile()
{
    CString path;
    if (TempFilePath("rnginfo.tmp", path))
        ::DeleteFileW(path);
}

// Passes the pane's range choice on through the same file that DeleteRangeFile removes. ResetRange
// must not run before it, as the members are the source of the values.
void CRestoreSettings::WriteRangeFile(BOOL bModeFlip)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, "rnginfo.tmp", &profile) == 0) {
        ProfilePutDword(profile, L"settings", L"ModeFlip", bModeFlip ? 1 : 0);
        ProfilePutDword(profile, L"settings", L"RangeMode", m_bRangeMode ? 1 : 0);
        ProfilePutDword(profile, L"settings", L"RangeType", static_cast<DWORD>(m_nRangeType));
        SvcPutProfileDword(profile, "settings", "RangeDate", m_nRangeDate);
        SvcReleaseProfile(profile);
    }
    // In the media view an unchanged selection keeps its open store, so this call reloads the
    // folders without reaching the step in OpenSession that deletes the file just written.
    OpenCurrentSession();
}
