#pragma once
// A thin bar inside a resizable dialog, page or form view that the user drags to share space
// between the controls on its two sides. A vertical bar moves sideways: the controls on its left
// follow it with their right edge, those on its right with their left edge; a horizontal bar
// moves up and down with the controls above and below. Each control keeps a minimum size. After
// a drag the parent's anchors are refreshed, so a later resize starts from the new split.
//
// The caller creates the window over the bar's place (Create) and lists the controls.
#include <afxwin.h>

class CResize;

class CSplitter : public CWnd
{
public:
    enum { MAX_CONTROLS = 16 };

    explicit CSplitter(BOOL bVertical = TRUE);
    ~CSplitter() override;

    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Each stores (control id, minimum size in pixels) in the first free entry of its list;
    // FALSE when all 16 are used.
    BOOL AddLeftControl(UINT nID, int nMinSize);
    BOOL AddRightControl(UINT nID, int nMinSize);
    BOOL AddTopControl(UINT nID, int nMinSize);
    BOOL AddBottomControl(UINT nID, int nMinSize);

    BOOL IsVertical() const { return m_bVertical; }
    BOOL IsDragging() const { return m_bDragging; }
    // The resizing part whose anchors follow the drags; by default the parent's when the parent
    // is a resizable dialog, page or form view.
    void SetResize(CResize* pResize) { m_pResize = pResize; }

    static const TCHAR s_szClassName[];

protected:
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Entry
    {
        UINT nID;       // 0: empty
        int nMinSize;
    };
    static BOOL AddTo(Entry* pList, UINT nID, int nMinSize);
    static void RegisterWindowClass();
    CResize* FindResize() const;
    int LimitMove(int d) const;
    void MoveEdge(CWnd* pParent, CResize* pResize, const Entry* pList, int d, bool bFarEdge);

    BOOL m_bVertical;
    BOOL m_bDragging;
    CPoint m_ptLast;
    Entry m_left[MAX_CONTROLS];
    Entry m_right[MAX_CONTROLS];
    Entry m_top[MAX_CONTROLS];
    Entry m_bottom[MAX_CONTROLS];
    HCURSOR m_hCursorWE;
    HCURSOR m_hCursorNS;
    CResize* m_pResize;
};
