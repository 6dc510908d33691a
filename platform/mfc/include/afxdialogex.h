#pragma once
// CDialogEx: a dialog with a background colour or picture of its own.
#include <afxwin.h>

class CDialogEx : public CDialog
{
    DECLARE_DYNAMIC(CDialogEx)
public:
    CDialogEx();
    explicit CDialogEx(UINT nIDTemplate, CWnd* pParent = NULL);
    explicit CDialogEx(LPCTSTR lpszTemplateName, CWnd* pParentWnd = NULL);
    ~CDialogEx() override;

    enum BackgroundLocation { BACKGR_TILE, BACKGR_TOPLEFT, BACKGR_TOPRIGHT, BACKGR_BOTTOMLEFT, BACKGR_BOTTOMRIGHT };
    // The dialog and its static controls and check boxes are painted with this colour.
    void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE);
    // The picture is owned by the dialog when bAutoDestroy.
    void SetBackgroundImage(HBITMAP hBitmap, BackgroundLocation location = BACKGR_TILE, BOOL bAutoDestroy = TRUE, BOOL bRepaint = TRUE);
    BOOL SetBackgroundImage(UINT uiBmpResId, BackgroundLocation location = BACKGR_TILE, BOOL bRepaint = TRUE);

    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnDestroy();

protected:
    HBRUSH m_brBkgr;
    HBITMAP m_hBkgrBitmap;
    CSize m_sizeBkgrBitmap;
    BackgroundLocation m_BkgrLocation;
    BOOL m_bAutoDestroyBmp;
    DECLARE_MESSAGE_MAP()
};
