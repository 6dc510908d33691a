#pragma once
// Extensions of the window layer: the form view (a view made from a dialog template).
#include <afxwin.h>
#include <afxcmn.h>

// A view whose content is a child dialog made from a template of the resource handle. The
// template must have the WS_CHILD style. Scroll bars appear when the view is smaller than the
// template (SetScrollSizes changes that).
class CFormView : public CScrollView
{
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(LPCTSTR lpszTemplateName);
    explicit CFormView(UINT nIDTemplate);

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwRequestedStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, CCreateContext* pContext = NULL) override;
    void OnInitialUpdate() override;  // UpdateData(FALSE), then the scroll view's
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDraw(CDC* pDC) override { (void)pDC; }
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnActivateFrame(UINT nState, CFrameWnd* pFrameWnd) override;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);

    LPCTSTR m_lpszTemplateName;
    UINT m_nIDHelp;

protected:
    CCreateContext* m_pCreateContext;
    HWND m_hWndFocus;  // the control that had the focus when the view was last left
    void SaveFocusControl();
    DECLARE_MESSAGE_MAP()
};
