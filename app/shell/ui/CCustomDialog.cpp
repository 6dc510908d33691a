/*
 * Paints a dialog's background by tiling one bitmap and lets the controls drawn over it show it
 * through. The constructor loads the picture and records its size, so GetBitmapSize answers before
 * the window exists. OnEraseBkgnd draws the tiles, and OnCtlColor hands out a hollow brush so that
 * static texts and buttons do not paint over them. OnDestroy releases the picture and zeroes the
 * size, which sends a later erase to the plain dialog face.
 */
#include "CCustomDialog.h"

IMPLEMENT_DYNAMIC(CCustomDialog, CDialog)

BEGIN_MESSAGE_MAP(CCustomDialog, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CCustomDialog::CCustomDialog(UINT nIDBitmap, UINT nIDTemplate, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_crText(::GetSysColor(COLOR_WINDOWTEXT)), m_cxBitmap(0), m_cyBitmap(0)
{
    if (m_bitmap.LoadBitmap(nIDBitmap))
    {
        BITMAP bm;
        if (m_bitmap.GetBitmap(&bm))
        {
            m_cxBitmap = bm.bmWidth;
            m_cyBitmap = bm.bmHeight;
        }
    }
    m_brHollow.CreateStockObject(NULL_BRUSH);
}

BOOL CCustomDialog::OnEraseBkgnd(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    // The size test also guards the loops below, where a step of 0 would not end.
    if (m_bitmap.GetSafeHandle() == NULL || m_cxBitmap <= 0 || m_cyBitmap <= 0)
    {
        // Without its picture the dialog keeps the plain dialog face (the hollow brush it
        // answers for colour requests would leave the background unpainted).
        ::FillRect(pDC->GetSafeHdc(), &client, ::GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOld = dcMem.SelectObject(&m_bitmap);
    // With a client area 500 wide and a picture 200 wide, tiles start at x = 0, 200 and 400; the
    // DC clips the last one.
    for (int y = 0; y < client.bottom; y += m_cyBitmap)
        for (int x = 0; x < client.right; x += m_cxBitmap)
            pDC->BitBlt(x, y, m_cxBitmap, m_cyBitmap, &dcMem, 0, 0, SRCCOPY);
    dcMem.SelectObject(pOld);
    return TRUE;
}

HBRUSH CCustomDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (nCtlColor == CTLCOLOR_EDIT || nCtlColor == CTLCOLOR_LISTBOX)
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    return static_cast<HBRUSH>(m_brHollow.GetSafeHandle());
}

void CCustomDialog::OnDestroy()
{
    m_bitmap.DeleteObject();
    m_cxBitmap = m_cyBitmap = 0;
    CDialog::OnDestroy();
}
