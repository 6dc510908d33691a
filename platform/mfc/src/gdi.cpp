// GDI objects and device contexts.
#include "afximpl.h"

using namespace vyx_mfc_detail;

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// The wrapper of a GDI handle: the object that owns it, else a temporary one of the kind asked for.
template <class T>
T* GdiFromHandle(HGDIOBJ h, TempMap<HGDIOBJ, T>& temps)
{
    if (h == NULL)
        return NULL;
    if (CGdiObject* pPerm = PermanentGdiObjects().Lookup(h)) {
        // A permanent object of another kind is not returned, since the static_cast would then be
        // invalid; the search goes on to a temporary of the requested kind.
        if (pPerm->IsKindOf(T::GetThisClass()))
            return static_cast<T*>(pPerm);
    }
    if (T* p = temps.Lookup(h))
        return p;
    T* p = new T;
    // The handle is stored directly, not through Attach, so the temporary never enters the
    // permanent map and DeleteObject will not free the handle through it.
    p->m_hObject = h;
    temps.Add(h, p);
    return p;
}

} // namespace

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject)
{
    if (hObject == NULL)
        return NULL;
    if (CGdiObject* pPerm = PermanentGdiObjects().Lookup(hObject))
        return pPerm;
    return GdiFromHandle<CGdiObject>(hObject, GetThreadState().tempGdi);
}

CPen* PASCAL CPen::FromHandle(HPEN hPen) { return GdiFromHandle<CPen>(hPen, GetThreadState().tempPen); }
CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush) { return GdiFromHandle<CBrush>(hBrush, GetThreadState().tempBrush); }
CFont* PASCAL CFont::FromHandle(HFONT hFont) { return GdiFromHandle<CFont>(hFont, GetThreadState().tempFont); }
CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap) { return GdiFromHandle<CBitmap>(hBitmap, GetThreadState().tempBitmap); }
CRgn* PASCAL CRgn::FromHandle(HRGN hRgn) { return GdiFromHandle<CRgn>(hRgn, GetThreadState().tempRgn); }

BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (hObject == NULL)
        return FALSE;
    // Attaching over an existing handle first releases the old one, and frees it if this object
    // owned it.
    if (m_hObject != NULL)
        DeleteObject();
    m_hObject = hObject;
    PermanentGdiObjects().Add(hObject, this);
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ hObject = m_hObject;
    if (hObject != NULL)
        PermanentGdiObjects().Remove(hObject, this);
    m_hObject = NULL;
    return hObject;
}

// Empties the wrapper in every case, but returns FALSE without freeing anything when the permanent
// map names another object, or none, as the owner.
BOOL CGdiObject::DeleteObject()
{
    if (m_hObject == NULL)
        return FALSE;
    // Only a handle this object owns is deleted (temporaries are detached before they go).
    const bool bOwned = PermanentGdiObjects().Lookup(m_hObject) == this;
    // Ownership has to be read before this call, because Detach removes the map entry that the
    // test relies on.
    HGDIOBJ hObject = Detach();
    return bOwned ? ::DeleteObject(hObject) : FALSE;
}

BOOL CBrush::CreatePatternBrush(CBitmap* pBitmap)
{
    return Attach(::CreatePatternBrush(static_cast<HBITMAP>(pBitmap->GetSafeHandle())));
}

// Takes the size in tenths of a point, so 120 means 12 points. The value travels in lfHeight and
// is converted by CreatePointFontIndirect.
BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC)
{
    LOGFONTW logFont = {};
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfHeight = nPointSize;
    // _TRUNCATE shortens a face name that does not fit in lfFaceName and still terminates it; a
    // NULL name becomes an empty one.
    wcsncpy_s(logFont.lfFaceName, lpszFaceName ? lpszFaceName : L"", _TRUNCATE);
    return CreatePointFontIndirect(&logFont, pDC);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lpLogFont, CDC* pDC)
{
    // Without a DC the screen's is borrowed, and it must be released before returning. The
    // caller's structure is not changed, because the height is converted in a copy.
    HDC hDC = pDC != NULL ? pDC->m_hAttribDC : ::GetDC(NULL);
    LOGFONTW logFont = *lpLogFont;
    // Tenths of a point to device units, as the height of the character cell's em.
    POINT pt = {0, 0};
    // There are 72 points to the inch, hence 720 tenths. At 96 pixels per inch, a height of 120
    // gives 96 * 120 / 720 = 16 device units.
    pt.y = ::MulDiv(::GetDeviceCaps(hDC, LOGPIXELSY), logFont.lfHeight, 720);
    ::DPtoLP(hDC, &pt, 1);
    // Converting the origin as well and subtracting it removes any window or viewport offset,
    // leaving a pure distance.
    POINT ptOrg = {0, 0};
    ::DPtoLP(hDC, &ptOrg, 1);
    // A negative height asks GDI to match the character height rather than the cell height, so the
    // 16 above becomes -16.
    logFont.lfHeight = -abs(pt.y - ptOrg.y);
    if (pDC == NULL)
        ::ReleaseDC(NULL, hDC);
    return CreateFontIndirect(&logFont);
}

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName)
{
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    HBITMAP hBitmap = ::LoadBitmapW(hInst, lpszResourceName);
    return hBitmap != NULL && Attach(hBitmap);
}

BOOL CBitmap::LoadOEMBitmap(UINT nIDBitmap)
{
    return Attach(::LoadBitmapW(NULL, MAKEINTRESOURCE(nIDBitmap)));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(pDC->GetSafeHdc(), nWidth, nHeight));
}

// ---------------------------------------------------------------------------------------------
// CDC

namespace {
LockedMap<HDC, CDC>& PermanentDCs()
{
    static LockedMap<HDC, CDC> map;
    return map;
}
} // namespace

// Frees the DC only when this object is its registered owner. Temporaries fail the lookup, and the
// window DCs have already cleared m_hDC by the time this base destructor runs.
CDC::~CDC()
{
    if (m_hDC != NULL && PermanentDCs().Lookup(m_hDC) == this)
        ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC hDC)
{
    if (hDC == NULL)
        return NULL;
    if (CDC* p = PermanentDCs().Lookup(hDC))
        return p;
    ThreadState& ts = GetThreadState();
    if (CDC* p = ts.tempDC.Lookup(hDC))
        return p;
    CDC* p = new CDC;
    // The attribute DC starts out the same as the output DC; the temporary is not registered as an
    // owner, so its destructor leaves the handle alone.
    p->m_hDC = p->m_hAttribDC = hDC;
    ts.tempDC.Add(hDC, p);
    return p;
}

// Unlike CGdiObject::Attach, this refuses when a DC is already held instead of replacing it. The
// members are set only after the map accepts the handle, so a refusal leaves the object as it was.
BOOL CDC::Attach(HDC hDC)
{
    if (hDC == NULL || m_hDC != NULL)
        return FALSE;
    if (!PermanentDCs().Add(hDC, this))
        return FALSE;
    m_hDC = m_hAttribDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    if (hDC != NULL)
        PermanentDCs().Remove(hDC, this);
    m_hDC = m_hAttribDC = NULL;
    return hDC;
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == NULL)
        return FALSE;
    // Detach runs first, so the wrapper is empty and out of the map before the system destroys the
    // DC.
    return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const
{
    return CWnd::FromHandle(::WindowFromDC(m_hDC));
}

CPen* CDC::SelectObject(CPen* pPen)
{
    // The result wraps the pen that was selected before, which the caller can select again to
    // restore the DC; it is NULL when the selection fails.
    return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pPen->GetSafeHandle())));
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, pBrush->GetSafeHandle())));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, pFont->GetSafeHandle())));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, pBitmap->GetSafeHandle())));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject->GetSafeHandle()));
}

void CDC::DPtoLP(LPSIZE lpSize) const
{
    // A size has no position, so two points are converted and subtracted to cancel the origins.
    // With a scale of two device units per logical unit, (10, 20) becomes (5, 10).
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::DPtoLP(m_hDC, pts, 2);
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}

void CDC::LPtoDP(LPSIZE lpSize) const
{
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::LPtoDP(m_hDC, pts, 2);
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}

// Draws an empty string with ETO_OPAQUE, which fills the rectangle with the background colour
// without needing a brush. The previous background colour is put back afterwards.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    COLORREF old = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, NULL, 0, NULL);
    ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    RECT rect = {x, y, x + cx, y + cy};
    FillSolidRect(&rect, clr);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}

// Draws a one-unit frame. For x=10, y=20, cx=100, cy=50 the top strip ends before x=109 and the
// left strip before y=69, leaving both shared corners to the bottom-right colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    // The negative width reaches back from the far edge: starting at 110 with -1 covers column
    // 109, the last one inside. The bottom strip does the same for row 69.
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC->GetSafeHdc(), xSrc, ySrc, nSrcWidth,
                            nSrcHeight, clrTransparent);
}

BOOL CDC::AlphaBlend(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, BLENDFUNCTION blend)
{
    return ::AlphaBlend(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC->GetSafeHdc(), xSrc, ySrc, nSrcWidth,
                        nSrcHeight, blend);
}

BOOL CDC::GradientFill(TRIVERTEX* pVertices, ULONG nVertices, void* pMesh, ULONG nMeshElements, DWORD dwMode)
{
    return ::GradientFill(m_hDC, pVertices, nVertices, pMesh, nMeshElements, dwMode);
}

int CDC::GetTextFace(CString& rString) const
{
    WCHAR face[LF_FACESIZE] = L"";
    int n = ::GetTextFaceW(m_hDC, LF_FACESIZE, face);
    rString = face;
    return n;
}

// The three window DCs hold their handle without the permanent map: GetDC(NULL) may hand out
// the same handle to several of them at once.
CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->GetSafeHwnd())
{
    m_hDC = m_hAttribDC = ::BeginPaint(m_hWnd, &m_ps);
    // Throwing here means the destructor never runs, so EndPaint is not called for a paint that
    // did not begin.
    if (m_hDC == NULL)
        AfxThrowResourceException();
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
    m_hDC = m_hAttribDC = NULL;
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
    if (m_hDC == NULL)
        AfxThrowResourceException();
}

CClientDC::~CClientDC()
{
    ::ReleaseDC(m_hWnd, m_hDC);
    // Cleared so that ~CDC, which runs next, finds no handle to look up or delete.
    m_hDC = m_hAttribDC = NULL;
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    m_hDC = m_hAttribDC = ::GetWindowDC(m_hWnd);
    if (m_hDC == NULL)
        AfxThrowResourceException();
}

CWindowDC::~CWindowDC()
{
    ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = m_hAttribDC = NULL;
}
