#pragma once
// The media list: a plain window of the registered class "CMediaListCtrl" that takes the place of
// a dialog's custom control and holds the header (370), the multi-column media tree (373) and a
// horizontal scroll bar (377) under it. It lays them out as the columns and the window's size
// ask, scrolls the columns sideways in 6-pixel steps, sorts by a clicked column, and tells its
// parent (the restore pane) of a new current item (WM_APP+1) and of a context menu (WM_APP+2).
#include "CMediaTreeCtrl.h"

#define WM_MEDIALIST_SELCHANGED (WM_APP + 1)
#define WM_MEDIALIST_CONTEXTMENU (WM_APP + 2)

// The children the list makes for itself: no template holds them.
#define IDC_MEDIA_LIST_HEADER 370
#define IDC_MEDIA_LIST_TREE 373
#define IDC_MEDIA_LIST_HSCROLL 377

class CMediaList : public CWnd
{
    friend class CMediaTreeCtrl;
public:
    enum { kLineStep = 6 };

    CMediaList();
    ~CMediaList() override;

    // Registers "CMediaListCtrl" once (a class of every module: the dialogs of the language
    // library create it); answers whether the class is there.
    static BOOL RegisterWindowClass();
    // Subclasses the dialog's control and creates the children; FALSE when the subclassing fails.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    // Fits the scroll bar and the header to the columns.
    void RecalcLayout();
    // Puts the columns at a scroll position (as the scroll bar's thumb track does).
    void ScrollTo(int nPosition);

    CMediaTreeCtrl& GetTree() { return m_tree; }
    CScrollBar& GetScrollBar() { return m_scroll; }
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_nSortAscending == 1; }
    // Sorts every level by the column, as a click on its header does.
    void SortByColumn(int nColumn, BOOL bAscending);

    // The scroll position that a scroll code asks for from nPosition (nThumb for the thumb
    // codes), with the end nEnd (total width less page) and the page nPage.
    static int NextScrollPosition(int nCode, int nThumb, int nPosition, int nEnd, int nPage);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateChildren();
    void PlaceChildren();
    void OnHScroll(UINT nCode, UINT nPos);
    void OnColumnClick(int nColumn, int nButton);
    void OnColumnResized();
    void SortAll(HTREEITEM hParent);
    int HeaderWidthFor(int nVisible) const;
    void NotifyParent(UINT message);

    CMediaTreeCtrl m_tree;
    CFont m_font;
    CScrollBar m_scroll;
    int m_nSortColumn;
    int m_nSortAscending;
};
