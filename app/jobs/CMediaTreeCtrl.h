#pragma once
// The tree of the media list (CMediaList): a toolkit tree whose items carry the texts of several
// columns and paint them beside the tree's own lines, buttons and icons, under a header of
// owner-drawn captions. Columns scroll sideways with the list's scroll bar (the painted columns
// move by a horizontal offset). Items sort by a column (digit runs as numbers, items with
// children and items of a higher sort value first); several items can be selected with Ctrl.
// Each item owns a record with its texts and the caller's data (freed with the item).
#include "XTToolkitPro.h"

#include <vector>

class CMediaList;

// The data a caller hangs on a media-tree item; deleted with the item.
class CMediaTreeUserData
{
public:
    virtual ~CMediaTreeUserData() {}
};

// What every media-tree item carries.
struct MediaTreeRecord
{
    std::vector<CString> texts;       // the column texts, column 0 first
    CMediaTreeUserData* pUserData;    // owned
    wchar_t chSeparator;              // U+FFB6, the separator of the columns' stored form
    BOOL bBold;
    COLORREF crText;
    BOOL bHasChildren;
    int nSortValue;                   // higher values sort first

    MediaTreeRecord();
    ~MediaTreeRecord();
    MediaTreeRecord(const MediaTreeRecord&) = delete;
    MediaTreeRecord& operator=(const MediaTreeRecord&) = delete;
    // The columns joined by the separator; a separator inside a text stays inside its column.
    CString GetJoinedText() const;
};

class CMediaTreeCtrl : public CXTPTreeCtrl
{
    friend class CMediaList;
public:
    enum { kPressTimer = 1000, kPressMs = 70 };

    CMediaTreeCtrl();
    ~CMediaTreeCtrl() override;

    // alignment: 0 left, 1 right, 2 centre.
    int InsertColumn(int nIndex, LPCTSTR lpszHeading, int nAlignment, int nWidth);
    HTREEITEM InsertItem(LPCTSTR lpszText, int nImage, int nSelectedImage, HTREEITEM hParent, HTREEITEM hInsertAfter,
                         CMediaTreeUserData* pUserData);
    HTREEITEM InsertItem(LPCTSTR lpszText, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszText, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                         CMediaTreeUserData* pUserData, HTREEITEM hParent, HTREEITEM hInsertAfter);
    BOOL SetItemText(HTREEITEM hItem, int nColumn, LPCTSTR lpszText);
    BOOL SetItemText(HTREEITEM hItem, int nColumn, UINT nStringId);
    CString GetItemText(HTREEITEM hItem, int nColumn) const;
    CMediaTreeUserData* GetItemUserData(HTREEITEM hItem) const;
    BOOL SetItemUserData(HTREEITEM hItem, CMediaTreeUserData* pData);
    BOOL SetItemBold(HTREEITEM hItem, BOOL bBold, BOOL bRedraw = TRUE);
    BOOL SetItemColor(HTREEITEM hItem, COLORREF crText, BOOL bRedraw = TRUE);
    BOOL SetItemSortValue(HTREEITEM hItem, int nValue);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    void SortChildren(int nColumn, BOOL bAscending, HTREEITEM hParent);
    BOOL DeleteAllItems();
    BOOL DeleteItem(HTREEITEM hItem);

    MediaTreeRecord* GetRecord(HTREEITEM hItem) const;
    int GetColumnCount() const { return m_nColumns; }
    int GetTotalWidth() const { return m_nTotalWidth; }
    int GetColumnWidth(int nColumn) const;
    // Widens a column to the widest of its texts (and of the sample, a text of the same form
    // that may come later), taking the width from the giver column down to nGiverMin.
    void FitColumnToTexts(int nColumn, const CString& sample, int nGiver, int nGiverMin);
    int GetOffset() const { return m_nOffset; }
    CXTPHeaderCtrl& GetHeader() { return m_header; }
    void SetContainersFirst(BOOL bFirst) { m_bContainersFirst = bFirst; }

    // The comparison of two items' records by a column (sort callback of TVM_SORTCHILDRENCB).
    struct SortSpec
    {
        int nColumn;
        BOOL bAscending;
        BOOL bContainersFirst;
    };
    static int CALLBACK CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    static int CompareRecords(const MediaTreeRecord* a, const MediaTreeRecord* b, const SortSpec& spec);
    // A cell's text as it is drawn in nWidth pixels: whole, or cut and ended with "..."; empty when
    // not even "..." fits.
    static CString FitText(CDC* pDC, const CString& text, int nWidth);
    // Starts a drag of the held item: the tree offers no drag and drop, so nothing starts.
    virtual void BeginDrag() {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Paint(HDC hDC, const RECT* pClip);
    void PaintCells(HDC hDC);
    void OnLeftDown(UINT nFlags, CPoint point);
    void OnRightDown(UINT nFlags, CPoint point);
    HTREEITEM HitItem(CPoint point, UINT* pFlags) const;
    void ComputeTotalWidth();
    void FreeRecord(HTREEITEM hItem, LPARAM lParam);
    void RecalcList();

    CMediaList* m_pList;
    int m_nColumns;
    int m_nTotalWidth;
    CXTPHeaderCtrl m_header;
    CFont m_font;
    CFont m_boldFont;
    int m_nOffset;
    BOOL m_bContainersFirst;
    BOOL m_bHeld;
    UINT_PTR m_nPressTimerId;
    // The item of the last left press and whether it was open before the press (selecting an
    // item opens it): a press on its button and a double click open or close it from there.
    HTREEITEM m_hPressItem = NULL;
    BOOL m_bPressItemWasOpen = FALSE;
};
