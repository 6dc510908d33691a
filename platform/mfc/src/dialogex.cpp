// CDialogEx: background colour and picture.
#include "afximpl.h"
#include <afxdialogex.h>

// Paints a dialog's background with a solid brush, a bitmap or both, and gives the brush's colour
// to controls on it. The setters store the GDI objects and can repaint at once; OnEraseBkgnd then
// fills with the brush first and draws the bitmap over it, while OnCtlColor hands the brush to the
// controls. The brush belongs to the dialog; the bitmap does so only when the auto-destroy flag is
// set.
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDialogEx::CDialogEx() : m_brBkgr(NULL), m_hBkgrBitmap(NULL), m_BkgrLocation(BACKGR_TILE), m_bAutoDestroyBmp(FALSE) {}

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_brBkgr(NULL), m_hBkgrBitmap(NULL), m_BkgrLocation(BACKGR_TILE), m_bAutoDestroyBmp(FALSE)
{
}

CDialogEx::CDialogEx(LPCTSTR lpszTemplateName, CWnd* pParentWnd)
    : CDialog(lpszTemplateName, pParentWnd), m_brBkgr(NULL), m_hBkgrBitmap(NULL), m_BkgrLocation(BACKGR_TILE), m_bAutoDestroyBmp(FALSE)
{
}

CDialogEx::~CDialogEx()
{
    if (m_brBkgr != NULL)
        ::DeleteObject(m_brBkgr);
    if (m_bAutoDestroyBmp && m_hBkgrBitmap != NULL)
        ::DeleteObject(m_hBkgrBitmap);
}

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL bRepaint)
{
    if (m_brBkgr != NULL)
        ::DeleteObject(m_brBkgr);
    m_brBkgr = ::CreateSolidBrush(color);
    // RDW_ALLCHILDREN is needed because the controls get their brush through OnCtlColor and would
    // otherwise keep the old colour until their next paint.
    if (bRepaint && m_hWnd != NULL)
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CDialogEx::SetBackgroundImage(HBITMAP hBitmap, BackgroundLocation location, BOOL bAutoDestroy, BOOL bRepaint)
{
    // An owned bitmap is deleted when another replaces it, but not when the same handle is passed
    // again, as it is stored once more just below.
    if (m_bAutoDestroyBmp && m_hBkgrBitmap != NULL && m_hBkgrBitmap != hBitmap)
        ::DeleteObject(m_hBkgrBitmap);
    m_hBkgrBitmap = hBitmap;
    m_BkgrLocation = location;
    m_bAutoDestroyBmp = bAutoDestroy;
    // The size stays 0 by 0 when the handle is NULL or GetObject fails, and OnEraseBkgnd then
    // draws no picture.
    m_sizeBkgrBitmap = CSize(0, 0);
    BITMAP bmp;
    if (hBitmap != NULL && ::GetObjectW(hBitmap, sizeof(bmp), &bmp))
        m_sizeBkgrBitmap = CSize(bmp.bmWidth, bmp.bmHeight);
    if (bRepaint && m_hWnd != NULL)
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL CDialogEx::SetBackgroundImage(UINT uiBmpResId, BackgroundLocation location, BOOL bRepaint)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCE(uiBmpResId), RT_BITMAP);
    HBITMAP hBitmap = ::LoadBitmapW(hInst, MAKEINTRESOURCE(uiBmpResId));
    if (hBitmap == NULL)
        return FALSE;
    // TRUE makes the dialog the owner, since nothing else holds the handle loaded here.
    SetBackgroundImage(hBitmap, location, TRUE, bRepaint);
    return TRUE;
}

BOOL CDialogEx::OnEraseBkgnd(CDC* pDC)
{
    CRect rectClient;
    GetClientRect(rectClient);
    BOOL bDone = FALSE;
    if (m_brBkgr != NULL) {
        ::FillRect(pDC->GetSafeHdc(), rectClient, m_brBkgr);
        bDone = TRUE;
    }
    if (m_hBkgrBitmap != NULL && m_sizeBkgrBitmap.cx > 0 && m_sizeBkgrBitmap.cy > 0) {
        HDC hMem = ::CreateCompatibleDC(pDC->GetSafeHdc());
        HGDIOBJ hOld = ::SelectObject(hMem, m_hBkgrBitmap);
        const int w = m_sizeBkgrBitmap.cx, h = m_sizeBkgrBitmap.cy;
        if (m_BkgrLocation == BACKGR_TILE) {
            for (int y = 0; y < rectClient.bottom; y += h)
                for (int x = 0; x < rectClient.right; x += w)
                    ::BitBlt(pDC->GetSafeHdc(), x, y, w, h, hMem, 0, 0, SRCCOPY);
        } else {
            // The picture covers only one corner and the base handler is not called after it, so
            // the rest must be filled here.
            if (!bDone)
                ::FillRect(pDC->GetSafeHdc(), rectClient, ::GetSysColorBrush(COLOR_BTNFACE));
            // In a 400 by 300 client area a 100 by 80 bitmap at the bottom right lands at x = 300,
            // y = 220.
            int x = (m_BkgrLocation == BACKGR_TOPRIGHT || m_BkgrLocation == BACKGR_BOTTOMRIGHT) ? rectClient.right - w : 0;
            int y = (m_BkgrLocation == BACKGR_BOTTOMLEFT || m_BkgrLocation == BACKGR_BOTTOMRIGHT) ? rectClient.bottom - h : 0;
            ::BitBlt(pDC->GetSafeHdc(), x, y, w, h, hMem, 0, 0, SRCCOPY);
        }
        ::SelectObject(hMem, hOld);
        ::DeleteDC(hMem);
        bDone = TRUE;
    }
    return bDone ? TRUE : CDialog::OnEraseBkgnd(pDC);
}

HBRUSH CDialogEx::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (m_brBkgr != NULL && (nCtlColor == CTLCOLOR_DLG || nCtlColor == CTLCOLOR_STATIC || nCtlColor == CTLCOLOR_BTN)) {
        // A control that reflects its own colour keeps it.
        LRESULT lResult = 0;
        if (nCtlColor != CTLCOLOR_DLG && pWnd != NULL && ReflectLastMsg(pWnd->m_hWnd, &lResult))
            return reinterpret_cast<HBRUSH>(lResult);
        LOGBRUSH lb;
        ::GetObjectW(m_brBkgr, sizeof(lb), &lb);
        // Text is drawn on the DC's background colour, not on the brush, so the two must match.
        pDC->SetBkColor(lb.lbColor);
        return m_brBkgr;
    }
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CDialogEx::OnDestroy()
{
    CDialog::OnDestroy();
}
