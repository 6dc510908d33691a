#pragma once
// A list of tiles, each with an optional check box, an image, a bold title line and a word-wrapped
// description. Tiles flow top to bottom and then into the next column; when the columns do not
// fit, a horizontal scroll bar scrolls by whole columns. The control reports clicks, activation,
// selection, check changes, insertions and deletions to its parent as WM_NOTIFY (NMTILECTRL).
//
// The owner's dialog template holds a custom control of the window class "CTileCtrl" (or the
// owner calls Create); the owner sets the public settings before the control first paints.
#include <afxwin.h>
#include <afxcmn.h>

#define TILEN_DELETEITEM (-1901)
#define TILEN_INSERTITEM (-1902)
#define TILEN_SELECTED (-1903)
#define TILEN_DESELECTED (-1904)
#define TILEN_ACTIVATE (-1905)
#define TILEN_CHECKED (-1906)
#define TILEN_UNCHECKED (-1907)

// Hit flags
#define TILEHT_ONITEM 0x0001
#define TILEHT_ONCHECK 0x0002
#define TILEHT_ONIMAGE 0x0004
#define TILEHT_ONTEXT 0x0008

// What WM_NOTIFY carries (NM_SETFOCUS and NM_KILLFOCUS: the header only; NM_KEYDOWN: NMKEY).
struct NMTILECTRL
{
    NMHDR hdr;
    DWORD dwHitFlags;
    int iItem;           // -1 for none
    DWORD_PTR dwItemData;
};

// One tile; owned by the control.
class CTileCtrlItem
{
public:
    CTileCtrlItem() : nImage(0), nRow(0), nColumn(0), nTop(0), nLeft(0), bColumnBreak(0), bChecked(0), dwData(0) {}
    CString title;       // one line in the title font
    CString text;        // the description, word-wrapped in the text font
    int nImage;          // index into the control's image list
    int nRow;            // position within its column
    int nColumn;
    int nTop;            // layout position (pixels; left counts from the first column)
    int nLeft;
    BYTE bColumnBreak;   // starts a new column unless it is first in its column anyway
    BYTE bChecked;
    DWORD_PTR dwData;    // the owner's value
};

class CTileCtrl : public CWnd
{
public:
    // Point sizes in tenths of a point (for example 150 and 120); nImageSize 32 or 64.
    CTileCtrl(int nTitlePointSize = 100, int nTextPointSize = 80, int nImageSize = 32);
    ~CTileCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // nIndex -1 appends. Answers the index.
    int InsertItem(int nIndex, LPCTSTR lpszTitle, LPCTSTR lpszText, int nImage, BOOL bColumnBreak = FALSE);
    int InsertItemFromResources(int nIndex, UINT nTitleID, UINT nTextID, int nImage, BOOL bColumnBreak = FALSE);
    void DeleteItem(int nIndex);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(m_arrItems.GetSize()); }
    DWORD_PTR GetItemData(int nIndex) const;
    void SetItemData(int nIndex, DWORD_PTR dwData);
    BOOL GetItemCheck(int nIndex) const;
    void SetItemCheck(int nIndex, BOOL bChecked);
    int GetCurSel() const { return m_nSelected; }
    void SetCurSel(int nIndex);
    // Point in client coordinates; answers the tile index or -1, the hit flags in *pFlags.
    int HitTest(CPoint point, UINT* pFlags = NULL) const;
    // The tile (NULL for a bad index).
    const CTileCtrlItem* GetItem(int nIndex) const;

    // Images: the tiles' list and the check box list (image 1 unchecked, 2 checked). The lists
    // stay the caller's.
    void SetImageList(CImageList* pImageList) { m_pImageList = pImageList; }
    void SetCheckImageList(CImageList* pImageList) { m_pCheckImageList = pImageList; }

    // Layout state, for owners and tests.
    int GetColumnCount() const { return m_nColumns; }
    int GetTextWidth() const { return m_nTextWidth; }  // the measured width of the descriptions
    int GetVisibleColumnCount() const { return m_nVisibleColumns; }
    int GetFirstVisibleColumn() const { return m_nFirstVisibleColumn; }
    BOOL IsScrollBarVisible() const { return m_bScrollBarVisible; }
    CScrollBar* GetScrollBar() { return &m_wndScrollBar; }

    // Lays out and draws the whole client area into pDC (background and tiles).
    void DrawControl(CDC* pDC);

    // Settings (defaults from the constructor).
    BOOL m_bAutoWidth;
    BOOL m_bAutoHeight;
    BOOL m_bCheckBoxes;
    BOOL m_bEdge;
    UINT m_nEdgeStyle;
    UINT m_nEdgeSides;
    int m_nTileHeight;
    int m_nTileWidth;
    int m_nMargin;
    int m_nGap;
    int m_nMinWidth;
    int m_nImageSize;
    int m_nCheckSize;
    int m_nTextIndent;
    COLORREF m_crTitle;
    COLORREF m_crText;
    COLORREF m_crTile;
    COLORREF m_crHighlight;
    COLORREF m_crBackground;
    BOOL m_bAllowScrollBar;
    // Automatic width only: where the columns do not fit side by side, the tiles narrow until
    // they do (each column an equal share of the width), their titles and descriptions wrapping;
    // the scroll bar comes only when even a tile with a short line of text beside its image
    // would not fit.
    BOOL m_bFitWidth;
    BOOL m_bRedraw;

    static const TCHAR s_szClassName[];

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    static void RegisterWindowClass();
    void Initialise();
    void Measure();
    void SizeTiles();
    int TitleHeight(CDC* pDC, const CString& strTitle, int nWidth) const;
    void Layout();
    bool PlaceTiles(const CRect& rcClient);
    void GetPartRects(const CTileCtrlItem* pItem, CRect& rcCheck, CRect& rcImage, CRect& rcText) const;
    void DrawTile(CDC* pDC, int nIndex);
    void Redraw();
    CTileCtrlItem* Item(int nIndex) const;
    LRESULT Notify(int nCode, DWORD dwHitFlags, int nIndex);
    void NotifyPlain(int nCode);
    int EffectiveWidth() const { return m_nTileWidth > 0 ? m_nTileWidth : 1; }
    // The width of a tile that is not its text: the margins, the image and the check box.
    int TextLeftRoom() const { return 3 * m_nMargin + m_nImageSize + (m_bCheckBoxes ? m_nCheckSize + m_nMargin : 0); }
    void FreeItems();

    CPtrArray m_arrItems;
    int m_nSelected;
    BOOL m_bFocused;
    BOOL m_bInitialised;
    BOOL m_bScrollBarVisible;
    int m_nFirstVisibleColumn;
    int m_nColumns;
    int m_nVisibleColumns;
    int m_nTitleHeight;
    int m_nTextWidth;
    int m_nTextHeight;
    int m_nFitWidth;  // the width the tiles narrow to (0: their own)
    UINT m_nCtrlId;
    HCURSOR m_hHandCursor;
    CScrollBar m_wndScrollBar;
    CFont m_fontTitle;
    CFont m_fontText;
    CImageList* m_pImageList;
    CImageList* m_pCheckImageList;
    CBrush m_brBackground;
};
