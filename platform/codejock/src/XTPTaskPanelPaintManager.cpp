/*
 * Turns the system colours into the task panel's default colours and draws the expand and collapse
 * buttons of its group captions as cached GDI bitmaps. RefreshMetrics sets the colours and then
 * has the bitmaps redrawn, because the colours are baked into their pixels. The class owns these
 * bitmaps: they are released before each redraw and in the destructor.
 */
#include "XTPTaskPanelPaintManager.h"

CXTPTaskPanelPaintManager::CXTPTaskPanelPaintManager()
    : m_bUseVisualStyle(TRUE), m_eGripper(xtpTaskPanelGripperBitmap), m_eHotTrackStyle(xtpTaskPanelHighlightNone),
      m_bRoundedFrame(FALSE), m_bBoldCaption(FALSE), m_bEmbossedDisabledText(FALSE)
{
    // Must be NULL before RefreshMetrics runs, as its redraw first deletes whatever non-null
    // handles these arrays hold.
    m_hGripperNormal[0] = m_hGripperNormal[1] = NULL;
    m_hGripperSpecial[0] = m_hGripperSpecial[1] = NULL;
    CXTPTaskPanelPaintManager::RefreshMetrics();
}

CXTPTaskPanelPaintManager::~CXTPTaskPanelPaintManager()
{
    DeleteGripperBitmaps();
}

void CXTPTaskPanelPaintManager::RefreshMetrics()
{
    CXTPColorManager* pColors = XTPColorManager();
    const COLORREF clrWindow = pColors->GetColor(COLOR_WINDOW);
    const COLORREF clrFace = pColors->GetColor(COLOR_BTNFACE);
    const COLORREF clrText = pColors->GetColor(COLOR_BTNTEXT);
    const COLORREF clrHighlight = pColors->GetColor(COLOR_HIGHLIGHT);

    m_clrBackground.SetStandardValue(pColors->GetColor(COLOR_APPWORKSPACE));
    for (XTP_TASKPANEL_GROUPCOLORS* pGroup : {&m_groupNormal, &m_groupSpecial})
    {
        pGroup->clrHead.SetStandardValue(clrFace);
        pGroup->clrHeadTextNormal.SetStandardValue(clrText);
        pGroup->clrHeadTextHot.SetStandardValue(clrHighlight);
        pGroup->clrClient.SetStandardValue(clrWindow);
        pGroup->clrClientBorder.SetStandardValue(pColors->GetColor(COLOR_3DSHADOW));
        pGroup->clrClientText.SetStandardValue(pColors->GetColor(COLOR_WINDOWTEXT));
        pGroup->clrClientLink.SetStandardValue(clrText);
        pGroup->clrClientLinkHot.SetStandardValue(clrHighlight);
    }
    // Has to follow the loop, which gave both groups the same caption colours; only the special
    // group is overridden here.
    m_groupSpecial.clrHead.SetStandardValue(pColors->GetColor(COLOR_ACTIVECAPTION));
    m_groupSpecial.clrHeadTextNormal.SetStandardValue(pColors->GetColor(COLOR_CAPTIONTEXT));
    m_clrHighlightHot.SetStandardValue(CXTPColorManager::BlendColor(clrHighlight, clrWindow, 60));
    m_clrHighlightSelected.SetStandardValue(CXTPColorManager::BlendColor(clrHighlight, clrWindow, 100));
    m_clrHighlightBorder.SetStandardValue(clrHighlight);
    // Last, since the bitmaps are painted from clrHead and clrHeadTextNormal as set above.
    CreateGripperBitmaps();
}

BOOL CXTPTaskPanelPaintManager::IsSystemThemed() const
{
    // Loaded at run time, so a missing library or a missing export simply counts as not themed.
    HMODULE hTheme = ::LoadLibraryW(L"UxTheme.dll");
    if (!hTheme)
        return FALSE;
    typedef BOOL(WINAPI * PFN_IsThemeActive)();
    PFN_IsThemeActive pfn = reinterpret_cast<PFN_IsThemeActive>(reinterpret_cast<void*>(::GetProcAddress(hTheme, "IsThemeActive")));
    // Called before FreeLibrary, because pfn points into that module.
    BOOL bActive = pfn ? pfn() : FALSE;
    ::FreeLibrary(hTheme);
    return bActive;
}

// Resets each handle to NULL after deleting it, so repeated calls and failed bitmaps (NULL) do no
// harm.
void CXTPTaskPanelPaintManager::DeleteGripperBitmaps()
{
    for (HBITMAP* p : {&m_hGripperNormal[0], &m_hGripperNormal[1], &m_hGripperSpecial[0], &m_hGripperSpecial[1]})
    {
        if (*p)
            ::DeleteObject(*p);
        *p = NULL;
    }
}

// A 19 x 19 round button in the caption colours with a double chevron (down: expand, up: collapse).
static HBITMAP MakeGripper(const XTP_TASKPANEL_GROUPCOLORS& colors, BOOL bCollapse)
{
    const int n = 19;
    HDC hScreen = ::GetDC(NULL);
    HDC hdc = ::CreateCompatibleDC(hScreen);
    // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would be monochrome too.
    HBITMAP hbm = ::CreateCompatibleBitmap(hScreen, n, n);
    ::ReleaseDC(NULL, hScreen);
    if (!hdc || !hbm)
    {
        if (hbm)
            ::DeleteObject(hbm);
        if (hdc)
            ::DeleteDC(hdc);
        return NULL;
    }
    HGDIOBJ hOld = ::SelectObject(hdc, hbm);
    RECT rc = {0, 0, n, n};
    HBRUSH hBack = ::CreateSolidBrush(colors.clrHead.clrDark);
    ::FillRect(hdc, &rc, hBack);
    ::DeleteObject(hBack);
    HPEN hPen = ::CreatePen(PS_SOLID, 1, colors.clrHeadTextNormal);
    HGDIOBJ hOldPen = ::SelectObject(hdc, hPen);
    // The hollow brush keeps the caption colour inside the circle; the DC's default brush would
    // fill it white.
    HGDIOBJ hOldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
    ::Ellipse(hdc, 1, 1, n - 1, n - 1);
    for (int k = 0; k < 2; k++)
    {
        // The chevrons start at rows 6 and 10; the inner loop draws each twice, one row apart, to
        // thicken it.
        int y = 6 + k * 4;
        for (int d = 0; d < 2; d++)
        {
            int yy = y + d;
            // LineTo leaves out its end point. With yy = 6 the collapse stroke runs from (6,9) up
            // to (9,6) and ends at pixel (12,9), not (13,10), which makes it symmetrical.
            if (bCollapse)
            {
                ::MoveToEx(hdc, 6, yy + 3, NULL);
                ::LineTo(hdc, 9, yy);
                ::LineTo(hdc, 13, yy + 4);
            }
            else
            {
                ::MoveToEx(hdc, 6, yy, NULL);
                ::LineTo(hdc, 9, yy + 3);
                ::LineTo(hdc, 13, yy - 1);
            }
        }
    }
    ::SelectObject(hdc, hOldBrush);
    ::SelectObject(hdc, hOldPen);
    ::DeleteObject(hPen);
    ::SelectObject(hdc, hOld);
    ::DeleteDC(hdc);
    // The bitmap is already deselected from the DC, and the caller must delete it.
    return hbm;
}

void CXTPTaskPanelPaintManager::CreateGripperBitmaps()
{
    DeleteGripperBitmaps();
    for (int i = 0; i < 2; i++)
    {
        // Index 0 holds the expand button, index 1 the collapse button.
        m_hGripperNormal[i] = MakeGripper(m_groupNormal, i == 1);
        m_hGripperSpecial[i] = MakeGripper(m_groupSpecial, i == 1);
    }
}

void CXTPTaskPanelPaintManager::FillTaskPanel(CDC* pDC, LPCRECT lpRect)
{
    XTPFillGradient(pDC, lpRect, m_clrBackground, FALSE);
}
