#pragma once
// A dialog with a tiled picture as background; its texts and buttons are drawn over it
// transparently (edits and list boxes keep their own colours).
#include <afxwin.h>

class CCustomDialog : public CDialog
{
    DECLARE_DYNAMIC(CCustomDialog)
public:
    CCustomDialog(UINT nIDBitmap, UINT nIDTemplate, CWnd* pParent = NULL);

    CSize GetBitmapSize() const { return CSize(m_cxBitmap, m_cyBitmap); }
    COLORREF m_crText;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CBitmap m_bitmap;
    int m_cxBitmap;
    int m_cyBitmap;
    CBrush m_brHollow;
};
