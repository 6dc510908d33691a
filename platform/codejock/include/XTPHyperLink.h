#pragma once
// The toolkit's link: a static text control (subclassed from a dialog's static with SS_NOTIFY)
// drawn in a link colour, in a hover colour while the mouse is over it, underlined by choice,
// with the hand cursor. A click tells the parent (STN_CLICKED, as any notifying static) and, while
// shell execution is on, also opens the link's address (the window text when no address is set)
// with the shell. Hosts that act on the click themselves turn shell execution off.
#include <afxwin.h>

class CXTPHyperLink : public CStatic
{
public:
    CXTPHyperLink();
    ~CXTPHyperLink() override;

    void SetURL(LPCTSTR lpszURL) { m_strURL = lpszURL; }
    CString GetURL() const { return m_strURL; }
    // The link colour, the colour once visited and the hover colour (CLR_DEFAULT keeps one).
    void SetColors(COLORREF clrLink, COLORREF clrVisited, COLORREF clrHover);
    void SetColors(COLORREF clrLink, COLORREF clrHover) { SetColors(clrLink, clrLink, clrHover); }
    COLORREF GetLinkColor() const { return m_clrLink; }
    COLORREF GetHoverColor() const { return m_clrHover; }
    // The colour the text is drawn in now.
    COLORREF GetCurrentColor() const;
    void SetUnderline(BOOL bUnderline);
    BOOL GetUnderline() const { return m_bUnderline; }
    void EnableShellExecute(BOOL bEnable) { m_bShellExecute = bEnable; }
    BOOL IsShellExecuteEnabled() const { return m_bShellExecute; }
    BOOL IsHot() const { return m_bHot; }
    BOOL IsVisited() const { return m_bVisited; }
    // The routine that opens an address (tests replace it); answers TRUE when it was opened.
    typedef BOOL (*OpenRoutine)(LPCTSTR lpszAddress);
    static OpenRoutine SetOpenRoutine(OpenRoutine pfn);

protected:
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnClicked();
    DECLARE_MESSAGE_MAP()

private:
    void SetHot(BOOL bHot);
    void ApplyFont();

    CString m_strURL;
    COLORREF m_clrLink, m_clrVisited, m_clrHover;
    BOOL m_bUnderline;
    BOOL m_bShellExecute;
    BOOL m_bHot;
    BOOL m_bVisited;
    BOOL m_bTracking;
    CFont m_underlined;
    HFONT m_hBaseFont;
};
