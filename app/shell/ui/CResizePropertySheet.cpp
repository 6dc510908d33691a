/*
 * Gives a property sheet a sizing frame and hands the placing of its controls and pages to
 * m_resize. OnInitDialog depends on its order: the frame style is set first, the base class then
 * builds the sheet, and after that m_resize is set up and told how the buttons, tab control and
 * pages follow the size. Later WM_SIZE and WM_GETMINMAXINFO messages are passed on to m_resize.
 */
#include "CResizePropertySheet.h"
#include <UiKitIds.h>
#include <afxres.h>

IMPLEMENT_DYNAMIC(CResizePropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CResizePropertySheet, CPropertySheet)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CResizePropertySheet::CResizePropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage, UINT nResizeFlags)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage), m_resize(this, nResizeFlags), m_dwStyleAdd(0), m_dwStyleRemove(0)
{
}

CResizePropertySheet::CResizePropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage, UINT nResizeFlags)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage), m_resize(this, nResizeFlags), m_dwStyleAdd(0), m_dwStyleRemove(0)
{
}

BOOL CResizePropertySheet::OnInitDialog()
{
    // Both masks are read here, so a caller must fill them before the sheet is initialised.
    // ModifyStyle removes before it adds: a bit in both masks ends up set, and WS_THICKFRAME
    // cannot be taken away.
    ModifyStyle(m_dwStyleRemove, m_dwStyleAdd | WS_THICKFRAME);
    CPropertySheet::OnInitDialog();
    if (!(m_resize.GetFlags() & RSZ_NOSIZEGRIP))
    {
        // Moving the window makes the new frame style take effect.
        CRect rect;
        GetWindowRect(&rect);
        rect.InflateRect(1, 1);
        // For an owned popup GetParent answers the owner, though its position is in screen
        // coordinates. The WS_CHILD test therefore limits the conversion to a sheet embedded in
        // its parent.
        CWnd* pParent = GetParent();
        if (pParent != NULL && (GetStyle() & WS_CHILD))
            pParent->ScreenToClient(&rect);
        MoveWindow(&rect);
    }
    AddSizingCommands();
    m_resize.Setup();

    const float corner[4] = {1, 1, 1, 1};
    const float stretch[4] = {0, 0, 1, 1};
    for (UINT nID : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDHELP), static_cast<UINT>(ID_APPLY_NOW)})
        m_resize.AddControl(nID, corner);
    m_resize.AddControl(AFX_IDC_TAB_CONTROL, stretch);

    CPropertyPage* pActive = GetActivePage();
    // The active page's rectangle serves for all pages, since pages not yet shown may have no
    // window to measure. Without an active page window it stays 0, 0, 0, 0.
    CRect rectPage(0, 0, 0, 0);
    if (pActive != NULL && pActive->GetSafeHwnd() != NULL)
    {
        pActive->GetWindowRect(&rectPage);
        ScreenToClient(&rectPage);
    }
    for (int i = 0; i < GetPageCount(); ++i)
        m_resize.AddItem(GetPage(i), stretch, rectPage.left, rectPage.top, rectPage.right, rectPage.bottom);
    return TRUE;
}

// Restore, (first item), Size, Minimize, Maximize, separator, (the other items); the texts of
// the top-level window's own system menu, else the kit's.
void CResizePropertySheet::AddSizingCommands()
{
    CMenu* pMenu = GetSystemMenu(FALSE);
    if (pMenu == NULL)
        return;
    // GetParent also climbs from an owned popup to its owner, so the walk can reach the main
    // window from an owned sheet.
    HWND hTop = m_hWnd;
    while (::GetParent(hTop) != NULL)
        hTop = ::GetParent(hTop);
    HMENU hTopMenu = ::GetSystemMenu(hTop, FALSE);

    auto text = [&](UINT nCmd, UINT nFallback) {
        CString str;
        if (hTopMenu != NULL)
        {
            WCHAR sz[256] = {0};
            if (::GetMenuStringW(hTopMenu, nCmd, sz, 256, MF_BYCOMMAND) > 0)
                str = sz;
        }
        if (str.IsEmpty())
            str.LoadString(nFallback);
        return str;
    };
    const CString strMax = text(SC_MAXIMIZE, IDS_SHEET_MAXIMIZE);
    const CString strMin = text(SC_MINIMIZE, IDS_SHEET_MINIMIZE);
    const CString strSize = text(SC_SIZE, IDS_SHEET_SIZE);
    const CString strRestore = text(SC_RESTORE, IDS_SHEET_RESTORE);

    // Inserts at position 1 push earlier ones down, so the block is added backwards: separator,
    // Maximize, Minimize, Size reads Size, Minimize, Maximize, separator. Restore goes in last at
    // 0, or the block would land before the first item.
    pMenu->InsertMenu(1, MF_BYPOSITION | MF_SEPARATOR);
    pMenu->InsertMenu(1, MF_BYPOSITION | MF_STRING, SC_MAXIMIZE, strMax);
    pMenu->InsertMenu(1, MF_BYPOSITION | MF_STRING, SC_MINIMIZE, strMin);
    pMenu->InsertMenu(1, MF_BYPOSITION | MF_STRING, SC_SIZE, strSize);
    pMenu->InsertMenu(0, MF_BYPOSITION | MF_STRING, SC_RESTORE, strRestore);
}

void CResizePropertySheet::OnSize(UINT nType, int cx, int cy)
{
    CPropertySheet::OnSize(nType, cx, cy);
    m_resize.Layout();
}

void CResizePropertySheet::OnGetMinMaxInfo(MINMAXINFO* lpMMI)
{
    m_resize.OnGetMinMaxInfo(lpMMI);
}
