/*
 * Wraps the Windows common controls so that a method call becomes a window message to the control
 * or, for image lists, a call of an ImageList_ function. The window classes add no data members:
 * the state lives in the control, so getters ask it afresh and need a window that already exists.
 * The usual order is to construct the object, give it a window with Create or by attaching one,
 * and then call the rest. Handles that a control answers with are turned into object pointers by
 * FromHandle. Inline methods mostly cast and pack arguments, and the longer ones are just declared
 * here.
 */
#pragma once
// The common controls: image lists, list view, tree view, header, progress bar, up-down
// (spin) button, date/time picker, trackbar (slider), tool tips, extended combo box, tab and
// animation controls. Thin CWnd classes over the control messages; texts are CString.
#include <afxwin.h>
#include <atltime.h>
#include <atlcomtime.h>
#include <richedit.h>

// Holds one HIMAGELIST and deletes it on destruction. SetImageList on the controls passes the bare
// handle, so the object has to live as long as a control still draws from the list, unless the
// handle was taken out with Detach.
class CImageList : public CObject
{
    DECLARE_DYNCREATE(CImageList)
public:
    // An empty object has a NULL handle until Attach or a Create overload supplies one.
    CImageList() : m_hImageList(NULL) {}
    // Runs for an object that never got a list too, so DeleteImageList must accept a NULL handle.
    ~CImageList() override { DeleteImageList(); }

    HIMAGELIST m_hImageList;
    operator HIMAGELIST() const { return GetSafeHandle(); }
    // SetImageList and Create(CImageList*) call this without testing their pointer. The volatile
    // copy of this keeps the compiler from assuming it is non-null and dropping the test, which is
    // there to turn a NULL object pointer into a NULL handle.
    HIMAGELIST GetSafeHandle() const { const CImageList* volatile self = this; return self ? m_hImageList : NULL; }
    // In MFC the result may be a temporary object that is cleaned up at idle time, so use it at
    // once and don't store the pointer.
    static CImageList* PASCAL FromHandle(HIMAGELIST hImageList);
    static CImageList* PASCAL FromHandlePermanent(HIMAGELIST hImageList);
    // Create passes the result of the ImageList_ call straight in, so a failed creation arrives
    // here as NULL, and what Attach answers is what the caller of Create sees.
    BOOL Attach(HIMAGELIST hImageList);
    // Hands the handle to the caller, who then has to destroy it; the destructor no longer will.
    HIMAGELIST Detach();
    BOOL DeleteImageList();

    // nInitial and nGrow reserve room and make no images: a list created with nInitial 4 still has
    // an image count of 0 until Add is called.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) { return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow)); }
    // From a bitmap of the resource handle: images cx wide; crMask the transparent colour.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) { return Create(MAKEINTRESOURCE(nBitmapID), cx, nGrow, crMask); }
    // The bitmap is cut into strips cx wide, so one 64 pixels wide with cx 16 yields four images,
    // numbered 0 to 3.
    BOOL Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    // Makes an independent copy: images later added to or removed from one list don't show in the
    // other.
    BOOL Create(CImageList* pImageList) { return Attach(ImageList_Duplicate(pImageList->GetSafeHandle())); }

    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // Raising the count adds images with undefined content, which must be filled with Replace
    // before they are drawn.
    BOOL SetImageCount(UINT uNewCount) { return ImageList_SetImageCount(m_hImageList, uNewCount); }
    BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const { return ImageList_GetImageInfo(m_hImageList, nImage, pImageInfo); }
    BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }
    // Returns the previous colour. CLR_NONE makes the images draw through their mask, with no
    // background filled in.
    COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }

    // Each answers the index of the new image, -1 on failure.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    // Builds the mask from the bitmap itself: pixels of colour crMask become transparent, so no
    // separate mask bitmap is needed.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    // Index -1 tells ImageList_ReplaceIcon to append. The list copies the picture, so the caller
    // keeps hIcon and still has to free it.
    int Add(HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, -1, hIcon); }
    // Later images move down by one: after Remove(2) the former image 3 is image 2, so indexes
    // stored elsewhere must be adjusted. An index of -1 removes all images.
    BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    // Unlike the bitmap overload this answers an index. Replacing image 0 succeeds with 0, so test
    // for -1 and not for FALSE.
    int Replace(int nImage, HICON hIcon) { return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon); }
    // Creates a new icon that belongs to the caller, who must release it with DestroyIcon.
    HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) { return ImageList_Draw(m_hImageList, nImage, pDC->GetSafeHdc(), pt.x, pt.y, nStyle); }
    // Draws from the list named in pimldp->himl, not from m_hImageList, so the caller must fill
    // that member as well as cbSize.
    BOOL DrawIndirect(IMAGELISTDRAWPARAMS* pimldp) { return ImageList_DrawIndirect(pimldp); }
    BOOL SetOverlayImage(int nImage, int nOverlay) { return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay); }
    // Starts a drag with a temporary picture of the image; ptHotSpot is measured from the image's
    // top left corner. Follow it with DragEnter, then DragMove for each mouse move, and finish
    // with DragLeave and EndDrag. The system keeps one current drag picture, which is why those
    // other steps are static and take no list.
    BOOL BeginDrag(int nImage, CPoint ptHotSpot) { return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y); }
    static void PASCAL EndDrag() { ImageList_EndDrag(); }
    static BOOL PASCAL DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
    // The point counts from the top left of the whole window, not of its client area, so title bar
    // and border must be included. Updates of the window stay locked until DragLeave.
    static BOOL PASCAL DragEnter(CWnd* pWndLock, CPoint point) { return ImageList_DragEnter(pWndLock->GetSafeHwnd(), point.x, point.y); }
    static BOOL PASCAL DragLeave(CWnd* pWndLock) { return ImageList_DragLeave(pWndLock->GetSafeHwnd()); }
    // Hides or shows the drag picture without touching the window lock, for use around a repaint
    // during the drag that would otherwise leave traces of the picture.
    static BOOL PASCAL DragShowNolock(BOOL bShow) { return ImageList_DragShowNolock(bShow); }
};

// Declared ahead because the list and tree classes return pointers to these two before their
// definitions further down. Code that converts a CWnd pointer to them needs the full definitions.
class CHeaderCtrl;
class CToolTipCtrl;

// Rows are addressed by a zero-based index and columns by a subitem number, 0 being the row's own
// label. Inserting, deleting and sorting change the indexes, so a row is better recognised by its
// item data than by a remembered index.
class CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
    BOOL SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr))); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
    BOOL SetTextColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr))); }
    COLORREF GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
    // CLR_NONE leaves the text background unpainted, so the control's background shows through.
    BOOL SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr))); }
    CImageList* GetImageList(int nImageList) const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageList)))); }
    // Returns the previous list for that type (LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE). A list
    // view destroys its image lists along with itself unless it has LVS_SHAREIMAGELISTS; with a
    // list that a CImageList also owns, use that style or Detach, or the handle is deleted twice.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType)
    { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // The zero wParam means no mask, so the whole set of extended styles is replaced. Setting
    // LVS_EX_GRIDLINES alone clears LVS_EX_FULLROWSELECT; combine the new bit with
    // GetExtendedStyle() to keep the others.
    DWORD SetExtendedStyle(DWORD dwNewStyle) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle))); }
    DWORD GetView() const { return static_cast<DWORD>(SendMessage(LVM_GETVIEW)); }
    // Answers 1 on success and -1 on failure, so a test for nonzero does not tell the two apart.
    int SetView(int iView) { return static_cast<int>(SendMessage(LVM_SETVIEW, static_cast<WPARAM>(iView))); }
    CHeaderCtrl* GetHeaderCtrl() const;
    // The edit window exists only while a label is being edited, so there is nothing to get at
    // other times.
    CEdit* GetEditControl() const { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL)))); }
    CToolTipCtrl* GetToolTips() const;

    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // For an LVS_OWNERDATA list this sets the number of rows shown. For an ordinary list it just
    // reserves memory ahead of many inserts and adds no rows.
    void SetItemCount(int nItems) { SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems)); }
    // The caller sets mask, iItem and iSubItem first, and for text also pszText and cchTextMax.
    // Read the text through pszText afterwards, because the control may point it at its own
    // storage instead of filling the buffer.
    BOOL GetItem(LVITEM* pItem) const { return static_cast<BOOL>(SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(const LVITEM* pItem) { return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // Only the values whose LVIF_ bit is in nMask are applied; the rest are ignored. State and
    // lParam belong to the row, so they can be set for subitem 0 only.
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam);
    UINT GetItemState(int nItem, UINT nMask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask))); }
    // nMask selects the bits to change and nState gives their new values: state 0 with mask
    // LVIS_SELECTED deselects a row and leaves its focus alone. An nItem of -1 applies the change
    // to all rows.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    // Takes the new bits from pItem->state and pItem->stateMask; the message ignores the other
    // members.
    BOOL SetItemState(int nItem, LVITEM* pItem) { return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pItem))); }
    CString GetItemText(int nItem, int nSubItem) const;
    // nLen is the size of the buffer in characters with the NUL included, so longer text arrives
    // cut off.
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    // The value stays with the row when sorting moves it, and it is what the compare function of
    // SortItems receives.
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // Bits 12 to 15 hold the one-based number of the state image. Unchecked is 0x1000, giving 1 -
    // 1 = 0 and FALSE; checked is 0x2000, giving 2 - 1 = 1 and TRUE. A row without a state image
    // gives -1, and the cast to int is what keeps that below zero; in unsigned arithmetic it would
    // wrap and count as checked.
    BOOL GetCheck(int nItem) const { return static_cast<int>(GetItemState(nItem, LVIS_STATEIMAGEMASK) >> 12) - 1 > 0; }
    // Stores state image 2 (0x2000) or 1 (0x1000) under the state image mask, so selection and
    // focus bits stay as they are. The box images themselves come with the LVS_EX_CHECKBOXES
    // style.
    BOOL SetCheck(int nItem, BOOL fCheck = TRUE) { return SetItemState(nItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), LVIS_STATEIMAGEMASK); }
    // The search begins after nItem and leaves nItem itself out, so pass -1 to include row 0. It
    // answers -1 when nothing matches.
    int GetNextItem(int nItem, int nFlags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0))); }
    // Positions are index + 1; NULL after the last selected item.
    POSITION GetFirstSelectedItemPosition() const;
    // Answers the row for pos and moves pos on to the next selected row. With rows 0 and 3
    // selected, pos starts at 1; the first call gives 0 and sets pos to 4, the second gives 3 and
    // sets pos to NULL. The offset of one keeps row 0 distinct from the NULL end mark. Deleting
    // rows inside such a loop shifts the indexes still to come.
    int GetNextSelectedItem(POSITION& pos) const;
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    // The mark is the row from which a multiple selection is extended. It is separate from the
    // selection, so setting it selects nothing.
    int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
    int SetSelectionMark(int iIndex) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex)); }
    int GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM)); }
    int SetHotItem(int iIndex) { return static_cast<int>(SendMessage(LVM_SETHOTITEM, static_cast<WPARAM>(iIndex))); }
    // nCode is an LVIR_ value choosing the whole row, the icon or the label. The message expects
    // it in the left member of the rectangle, which is then overwritten with the result.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    // With iSubItem 0 and LVIR_BOUNDS the rectangle covers the whole row and not just the first
    // column.
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpPoint))); }
    // Uses the 32-bit message, which takes the address of a POINT, so coordinates aren't cut to 16
    // bits. Pointing at the parameter pt works because SendMessage returns only after the control
    // has read it.
    BOOL SetItemPosition(int nItem, POINT pt) { return static_cast<BOOL>(SendMessage(LVM_SETITEMPOSITION32, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&pt))); }
    // Gives the width of the bare text in pixels; a column of exactly that width cuts the text,
    // since the control adds margins inside a cell.
    int GetStringWidth(LPCTSTR lpsz) const { return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz))); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    // Counts rows that fit completely. In the icon views it is the total number of items instead.
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    BOOL GetOrigin(LPPOINT lpPoint) const { return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(lpPoint))); }
    BOOL GetViewRect(LPRECT lpRect) const { return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, reinterpret_cast<LPARAM>(lpRect))); }

    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const { return static_cast<BOOL>(SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn))); }
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn))); }
    int GetColumnWidth(int nCol) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol))); }
    // The width is packed into the low 16 bits. LVSCW_AUTOSIZE or LVSCW_AUTOSIZE_USEHEADER may be
    // given in place of a pixel width.
    BOOL SetColumnWidth(int nCol, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0))); }
    // piArray needs room for iCount entries; in MFC the default of -1 stands for all columns. It
    // receives column indexes in their order on screen from left to right.
    BOOL GetColumnOrderArray(LPINT piArray, int iCount = -1);
    BOOL SetColumnOrderArray(int iCount, LPINT piArray) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray))); }
    int InsertColumn(int nCol, const LVCOLUMN* pColumn) { return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn))); }
    // A width or subitem of -1 means the value is not given, and the control's own default
    // applies.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
    BOOL DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol))); }

    // Answers the index the row really got, or -1. In a sorted list that can differ from
    // pItem->iItem, so use the result for later SetItemText calls. iSubItem must be 0, as the
    // other columns are filled afterwards.
    int InsertItem(const LVITEM* pItem) { return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // The zeros for state, image and data have no effect, because the mask names the text alone.
    int InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0); }
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    // The rows below move up by one, so a loop that deletes several rows should run from the
    // highest index down.
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    // The search starts after nStart; -1 starts it at the first row.
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const { return static_cast<int>(SendMessage(LVM_FINDITEM, static_cast<WPARAM>(nStart), reinterpret_cast<LPARAM>(pFindInfo))); }
    int HitTest(LVHITTESTINFO* pHitTestInfo) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))); }
    int HitTest(CPoint pt, UINT* pFlags = NULL) const;
    // Also reports the column, in pInfo->iSubItem, which HitTest does not. The point to test goes
    // into pInfo->pt in client coordinates.
    int SubItemHitTest(LPLVHITTESTINFO pInfo) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo))); }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), MAKELPARAM(bPartialOK, 0))); }
    // The size is a distance relative to the present position, not a target position.
    BOOL Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
    // Marks the rows from nFirst to nLast as needing a repaint; they are drawn with the next
    // WM_PAINT, so call UpdateWindow when they must show at once.
    BOOL RedrawItems(int nFirst, int nLast) { return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast)); }
    BOOL Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem))); }
    BOOL Arrange(UINT nCode) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, nCode)); }
    // The control must have the keyboard focus before this call. The edit window goes away when
    // editing ends, so don't keep the pointer.
    CEdit* EditLabel(int nItem) { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(nItem))))); }
    // pfnCompare receives the item data of two rows, not their indexes, and dwData as its third
    // argument. Rows must therefore have useful item data, or the function has nothing to tell
    // them apart.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) { return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare))); }
    // Like SortItems, but the function receives the current row indexes, so it can compare the
    // texts of rows that carry no item data.
    BOOL SortItemsEx(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) { return static_cast<BOOL>(SendMessage(LVM_SORTITEMSEX, dwData, reinterpret_cast<LPARAM>(pfnCompare))); }
    // The answer is the former spacing packed in one DWORD, width in the low word: 0x00500040
    // becomes a CSize of 64 by 80.
    CSize SetIconSpacing(int cx, int cy) { DWORD dw = static_cast<DWORD>(SendMessage(LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy))); return CSize(dw); }

    // Called for lists with LVS_OWNERDRAWFIXED. The base version draws nothing, so a derived class
    // must override it for the rows to appear; the cast to void merely marks the parameter as
    // unused.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    // MFC passes messages that the control sent to its parent back through here, and that is how
    // WM_DRAWITEM gets to DrawItem.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Items are addressed by HTREEITEM handles, which stay the same when items are sorted or added and
// become invalid once the item is deleted. NULL means that there is no such item.
class CTreeCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    UINT GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
    void SetIndent(UINT nIndent) { SendMessage(TVM_SETINDENT, nIndent); }
    CImageList* GetImageList(int nImageList) const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageList)))); }
    // Returns the previous list. A tree view does not destroy its image lists, so the caller's
    // CImageList must outlive its use here and is deleted by its owner as usual.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType)
    { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    // The navigation methods below all go through here with a TVGN_ code. To visit a tree, start
    // at GetRootItem, go down with GetChildItem and along with GetNextSiblingItem until either
    // gives NULL.
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem))); }
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(NULL, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(NULL, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(NULL, TVGN_DROPHILITE); }
    HTREEITEM GetRootItem() const { return GetNextItem(NULL, TVGN_ROOT); }
    BOOL GetItem(TVITEM* pItem) const { return static_cast<BOOL>(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(TVITEM* pItem) { return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // The single-purpose setters rely on nMask: SetItemText passes TVIF_TEXT alone, so its zeros
    // for image, state and data leave the item's present values untouched.
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask, LPARAM lParam);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) { return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0); }
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) { return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, NULL, nImage, nSelectedImage, 0, 0, 0); }
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const { return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), static_cast<LPARAM>(nStateMask))); }
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) { return SetItem(hItem, TVIF_STATE, NULL, 0, 0, nState, nStateMask, 0); }
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData) { return SetItem(hItem, TVIF_PARAM, NULL, 0, 0, 0, 0, static_cast<LPARAM>(dwData)); }
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    // Check boxes are state images: 1 unchecked, 2 checked.
    BOOL GetCheck(HTREEITEM hItem) const { return static_cast<int>(GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) - 1 > 0; }
    // Changes just the state image bits, so selection and expansion are kept: checked is 0x2000,
    // unchecked 0x1000. The images come from the TVS_CHECKBOXES style.
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE) { return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK); }
    // Answers FALSE when the item lies under a collapsed parent, and the rectangle then holds
    // nothing useful. bTextOnly limits it to the label instead of the full line.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    SHORT GetItemHeight() const { return static_cast<SHORT>(SendMessage(TVM_GETITEMHEIGHT)); }
    // Returns the previous height; -1 goes back to the default. Without TVS_NONEVENHEIGHT an odd
    // height is rounded down, so 21 becomes 20.
    SHORT SetItemHeight(SHORT cyHeight) { return static_cast<SHORT>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(cyHeight))); }
    CEdit* GetEditControl() const { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL)))); }
    UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
    COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR)); }
    // Passing -1 returns to the system colour, and the getter likewise answers -1 while the system
    // colour is in use.
    COLORREF SetBkColor(COLORREF clr) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(clr))); }
    COLORREF GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR)); }
    COLORREF SetTextColor(COLORREF clr) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(clr))); }

    HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct) { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(lpInsertStruct))); }
    // Values without a TVIF_ bit in nMask are ignored. hInsertAfter is a sibling under hParent or
    // one of TVI_FIRST, TVI_LAST and TVI_SORT. The result is NULL on failure.
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST)
    { return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter); }
    // nSelectedImage is drawn while the item is selected; give the same number twice for a picture
    // that doesn't change.
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST)
    { return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent, hInsertAfter); }
    // Removes the item together with everything below it, so stored handles of its descendants
    // become invalid too.
    BOOL DeleteItem(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))); }
    // nCode is a TVE_ value. The control sends the expanding notifications to the parent for the
    // first expansion by message only, so code that fills children on demand can't count on them
    // later.
    BOOL Expand(HTREEITEM hItem, UINT nCode) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem))); }
    BOOL Select(HTREEITEM hItem, UINT nCode) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem))); }
    // NULL clears the selection.
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    // Draws the item as a drop target without changing the selection. Pass NULL when the drag
    // ends, or the highlight stays.
    BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
    // Needs the keyboard focus on the control first, and the pointer is of use only while the
    // editing lasts.
    CEdit* EditLabel(HTREEITEM hItem) { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_EDITLABEL, 0, reinterpret_cast<LPARAM>(hItem))))); }
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = NULL) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))); }
    // The returned list is a new object which the caller must delete after the drag.
    CImageList* CreateDragImage(HTREEITEM hItem);
    // Sorts the direct children of hItem by label; deeper levels keep their order.
    BOOL SortChildren(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem))); }
    // Sorts the children of pSort->hParent. The compare function gets the item data of two items,
    // so that data must be set beforehand.
    BOOL SortChildrenCB(LPTVSORTCB pSort) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(pSort))); }
    // Expands parents and scrolls as needed. FALSE does not mean failure: the control also answers
    // it when it had to expand items.
    BOOL EnsureVisible(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem))); }
    CToolTipCtrl* GetToolTips() const;
};

// An item has an index, fixed by where it was inserted, and an order, its place on screen, which
// changes when the user drags it. GetItem, SetItem and GetItemRect take the index.
class CHeaderCtrl : public CWnd
{
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    CHeaderCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const { return static_cast<BOOL>(SendMessage(HDM_GETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem))); }
    BOOL SetItem(int nPos, HDITEM* pHeaderItem) { return static_cast<BOOL>(SendMessage(HDM_SETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem))); }
    int InsertItem(int nPos, HDITEM* phdi) { return static_cast<int>(SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi))); }
    BOOL DeleteItem(int nPos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos))); }
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect))); }
    // Only calculates: it fills the WINDOWPOS with the place the header should take and shrinks
    // the rectangle to what remains. The caller then applies it with SetWindowPos.
    BOOL Layout(HDLAYOUT* pHeaderLayout) { return static_cast<BOOL>(SendMessage(HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(pHeaderLayout))); }
    CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST))); }
    CImageList* SetImageList(CImageList* pImageList) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    // Turns a place on screen into an index: with the order array 2, 0, 1 the leftmost place,
    // order 0, gives index 2.
    int OrderToIndex(int nOrder) const { return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder))); }
    // piArray must hold iCount entries, and in MFC the default of -1 stands for all items.
    BOOL GetOrderArray(LPINT piArray, int iCount = -1);
    BOOL SetOrderArray(int iCount, LPINT piArray) { return static_cast<BOOL>(SendMessage(HDM_SETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray))); }
    int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) { return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(pHeaderHitTestInfo))); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// The range is 0 to 100 until one of the range methods changes it.
class CProgressCtrl : public CWnd
{
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Packs both limits into 16 bits each; for limits beyond the range of a short use SetRange32.
    void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
    void GetRange(int& nLower, int& nUpper) const;
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // Returns the position before the change, as OffsetPos and StepIt do.
    int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
    int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
    int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
    // Moves by the amount from SetStep, 10 by default. Stepping past the upper limit starts over
    // from the lower one, so the bar doesn't stay full.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
    COLORREF SetBarColor(COLORREF clrBar) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(clrBar))); }
    COLORREF SetBkColor(COLORREF clrNew) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(clrNew))); }
    // Needs the PBS_MARQUEE style on the window. nInterval is the time between animation updates
    // in milliseconds.
    BOOL SetMarquee(BOOL fMarqueeMode, int nInterval) { return static_cast<BOOL>(SendMessage(PBM_SETMARQUEE, static_cast<WPARAM>(fMarqueeMode), nInterval)); }
};

// The arrows usually work with a buddy window, whose text the control updates if it has the
// UDS_SETBUDDYINT style.
class CSpinButtonCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // pAccel points to nAccel entries, sorted by rising nSec: an entry says how large the step is
    // once the arrow has been held for that many seconds.
    BOOL SetAccel(int nAccel, UDACCEL* pAccel) { return static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(nAccel), reinterpret_cast<LPARAM>(pAccel))); }
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const { return static_cast<UINT>(SendMessage(UDM_GETACCEL, static_cast<WPARAM>(nAccel), reinterpret_cast<LPARAM>(pAccel))); }
    // The base is 10 or 16 and sets how the number is written in the buddy. Returns the previous
    // base, or 0 when nBase is not accepted.
    int SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase))); }
    UINT GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }
    CWnd* SetBuddy(CWnd* pWndBuddy) { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy->GetSafeHwnd())))); }
    CWnd* GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
    // The low word is the position; a high word other than 0 means an error.
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    // Returns the previous position. It comes back as 16 bits, and the cast to short restores the
    // sign: 0xFFFB becomes -5 and not 65531.
    int SetPos(int nPos) { return static_cast<short>(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0)))); }
    // lpbError receives a nonzero value when the position could not be read, which the plain
    // result can't show.
    int GetPos32(LPBOOL lpbError = NULL) const { return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError))); }
    int SetPos32(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
    // The message wants the upper limit in the low word, hence the swapped arguments: SetRange(0,
    // 100) sends 0x00000064. Keeping the order of the parameters would reverse the direction of
    // the arrows.
    void SetRange(short nLower, short nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
    void SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
    // The answer is packed like the argument of SetRange, upper limit in the low word and lower
    // limit in the high word. The overload with two references reads the 32-bit limits.
    DWORD GetRange() const { return static_cast<DWORD>(SendMessage(UDM_GETRANGE)); }
    void GetRange(int& lower, int& upper) const { SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper)); }
    void GetRange32(int& lower, int& upper) const { GetRange(lower, upper); }
};

class CSliderCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    CSliderCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
    int SetLineSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, nSize)); }
    int GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
    int SetPageSize(int nSize) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, nSize)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    void GetRange(int& nMin, int& nMax) const { nMin = GetRangeMin(); nMax = GetRangeMax(); }
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, bRedraw, nMin); }
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, bRedraw, nMax); }
    // The first call leaves the redraw out, so the slider is painted at most once, with both
    // limits in place.
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) { SetRangeMin(nMin, FALSE); SetRangeMax(nMax, bRedraw); }
    void GetSelection(int& nMin, int& nMax) const { nMin = static_cast<int>(SendMessage(TBM_GETSELSTART)); nMax = static_cast<int>(SendMessage(TBM_GETSELEND)); }
    // Redraws with the second message only, once both ends are set. The selection range shows if
    // the window has TBS_ENABLESELRANGE.
    void SetSelection(int nMin, int nMax) { SendMessage(TBM_SETSELSTART, FALSE, nMin); SendMessage(TBM_SETSELEND, TRUE, nMax); }
    void GetChannelRect(LPRECT lprc) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    void GetThumbRect(LPRECT lprc) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(lprc)); }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
    UINT GetNumTics() const { return static_cast<UINT>(SendMessage(TBM_GETNUMTICS)); }
    int GetTic(int nTic) const { return static_cast<int>(SendMessage(TBM_GETTIC, static_cast<WPARAM>(nTic))); }
    // Answers a client coordinate of the tick, while GetTic answers the slider position it stands
    // for. In both, the ticks at the two ends of the range are left out of the numbering.
    int GetTicPos(int nTic) const { return static_cast<int>(SendMessage(TBM_GETTICPOS, static_cast<WPARAM>(nTic))); }
    BOOL SetTic(int nTic) { return static_cast<BOOL>(SendMessage(TBM_SETTIC, 0, nTic)); }
    // Takes effect with the TBS_AUTOTICKS style; other sliders get their ticks one by one through
    // SetTic.
    void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(nFreq)); }
    void ClearSel(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARSEL, bRedraw); }
    void ClearTics(BOOL bRedraw = FALSE) { SendMessage(TBM_CLEARTICS, bRedraw); }
    // fLocation TRUE places the buddy to the left of a horizontal slider or above a vertical one,
    // FALSE at the opposite end. Returns the former buddy at that end.
    CWnd* SetBuddy(CWnd* pWndBuddy, BOOL fLocation = TRUE) { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TBM_SETBUDDY, fLocation, reinterpret_cast<LPARAM>(pWndBuddy->GetSafeHwnd())))); }
    CWnd* GetBuddy(BOOL fLocation = TRUE) const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TBM_GETBUDDY, fLocation))); }
};

// The control itself works with SYSTEMTIME; the overloads convert from and to CTime and
// COleDateTime. CTime begins in 1970, so earlier dates need COleDateTime or SYSTEMTIME.
class CDateTimeCtrl : public CWnd
{
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    CDateTimeCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    COLORREF GetMonthCalColor(int iColor) const { return static_cast<COLORREF>(SendMessage(DTM_GETMCCOLOR, static_cast<WPARAM>(iColor))); }
    COLORREF SetMonthCalColor(int iColor, COLORREF ref) { return static_cast<COLORREF>(SendMessage(DTM_SETMCCOLOR, static_cast<WPARAM>(iColor), static_cast<LPARAM>(ref))); }
    // NULL restores the format that the window style gives.
    BOOL SetFormat(LPCTSTR pstrFormat) { return static_cast<BOOL>(SendMessage(DTM_SETFORMAT, 0, reinterpret_cast<LPARAM>(pstrFormat))); }
    // The month calendar exists just while it is dropped down, so ask for it during DTN_DROPDOWN
    // or later, before it closes.
    CWnd* GetMonthCalCtrl() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(DTM_GETMONTHCAL))); }
    CFont* GetMonthCalFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(DTM_GETMCFONT))); }
    void SetMonthCalFont(HFONT hFont, BOOL bRedraw = TRUE) { SendMessage(DTM_SETMCFONT, reinterpret_cast<WPARAM>(hFont), bRedraw); }
    // The earliest and latest date the control allows; a NULL end is open.
    BOOL SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange);
    // The result is a combination of GDTR_MIN and GDTR_MAX telling which ends are set; an end
    // without its flag carries no limit.
    DWORD GetRange(COleDateTime* pMinRange, COleDateTime* pMaxRange) const;
    BOOL SetRange(const CTime* pMinRange, const CTime* pMaxRange);
    DWORD GetRange(CTime* pMinRange, CTime* pMaxRange) const;
    // NULL (or a null COleDateTime) clears a control with DTS_SHOWNONE.
    BOOL SetTime(const COleDateTime& timeNew);
    BOOL SetTime(const CTime* pTimeNew);
    // The default argument lets SetTime() choose this overload; a bare NULL would fit the CTime
    // pointer just as well and be ambiguous.
    BOOL SetTime(LPSYSTEMTIME pTimeNew = NULL);
    // FALSE (GDT_NONE) when a DTS_SHOWNONE control holds no date.
    BOOL GetTime(COleDateTime& timeDest) const;
    DWORD GetTime(CTime& timeDest) const;
    // Answers a GDT_ code where GDT_VALID is 0 and GDT_NONE is 1, so zero means a date was read.
    // That is the reverse of the BOOL overload for COleDateTime.
    DWORD GetTime(LPSYSTEMTIME pTimeDest) const { return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest))); }
};

// Called from DoDataExchange. The direction follows pDX: value is written to the control when the
// dialog is filled and read from it when the dialog is saved.
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value);
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value);
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CString& value);

// A tool is known by its window and id together, so later calls about it must repeat the pWnd and
// nIDTool given to AddTool.
class CToolTipCtrl : public CWnd
{
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    CToolTipCtrl() {}
    // A tool-tip window owned by pParentWnd (WS_POPUP, TTS_ALWAYSTIP added to dwStyle).
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwStyle = 0, DWORD dwStyleEx = 0);

    void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate); }
    // A tool for the window pWnd: its whole client area when lpRectTool is NULL (then the tool
    // id is the window itself), else that rectangle with id nIDTool.
    BOOL AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool = NULL, UINT_PTR nIDTool = 0);
    // The default LPSTR_TEXTCALLBACK stores no text: the tool tip asks with TTN_NEEDTEXT when it
    // is about to show, which suits texts that change.
    BOOL AddTool(CWnd* pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = NULL, UINT_PTR nIDTool = 0);
    void DelTool(CWnd* pWnd, UINT_PTR nIDTool = 0);
    void GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    BOOL GetToolInfo(TOOLINFO* lpToolInfo, CWnd* pWnd, UINT_PTR nIDTool = 0) const;
    // The structure needs its size, window and id filled in to find the tool; start from
    // GetToolInfo so the members you don't change keep their values.
    void SetToolInfo(LPTOOLINFO lpToolInfo) { SendMessage(TTM_SETTOOLINFO, 0, reinterpret_cast<LPARAM>(lpToolInfo)); }
    void SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect);
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    void UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    void UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool = 0);
    // Passes a mouse message of a tool window on, so the tip can show (call from PreTranslateMessage).
    void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
    // TTDT_AUTOMATIC derives all three times from one value: 500 gives an initial delay of 500 ms,
    // 5000 ms of display and 100 ms between neighbouring tools.
    void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(nDelay, 0)); }
    // Despite its name dwDuration is the TTDT_ code of the delay to set; iTime is the time in
    // milliseconds and travels in the low word.
    void SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0)); }
    int GetDelayTime(DWORD dwDuration) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, dwDuration)); }
    // Setting a width also turns on multi-line tips: longer text wraps and line breaks in it are
    // obeyed. With -1, the default, a tip stays on one line.
    int SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
    int GetMaxTipWidth() const { return static_cast<int>(SendMessage(TTM_GETMAXTIPWIDTH)); }
    // The tool tip messages take the colour in wParam, unlike the colour messages of the list and
    // tree, which take it in lParam.
    void SetTipBkColor(COLORREF clr) { SendMessage(TTM_SETTIPBKCOLOR, clr); }
    void SetTipTextColor(COLORREF clr) { SendMessage(TTM_SETTIPTEXTCOLOR, clr); }
    COLORREF GetTipBkColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPBKCOLOR)); }
    COLORREF GetTipTextColor() const { return static_cast<COLORREF>(SendMessage(TTM_GETTIPTEXTCOLOR)); }
    BOOL SetTitle(UINT uIcon, LPCTSTR lpstrTitle) { return static_cast<BOOL>(SendMessage(TTM_SETTITLE, uIcon, reinterpret_cast<LPARAM>(lpstrTitle))); }
    void SetMargin(LPRECT lprc) { SendMessage(TTM_SETMARGIN, 0, reinterpret_cast<LPARAM>(lprc)); }
    void Pop() { SendMessage(TTM_POP); }
    void Update() { SendMessage(TTM_UPDATE); }
    void FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const;
};

// The window is a container with an ordinary combo box inside; items with images and indents are
// handled by CBEM_ messages to the container.
class CComboBoxEx : public CComboBox
{
    DECLARE_DYNAMIC(CComboBoxEx)
public:
    CComboBoxEx() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Answers the number of items left, or CB_ERR for a bad index.
    int DeleteItem(int iIndex) { return static_cast<int>(SendMessage(CBEM_DELETEITEM, static_cast<WPARAM>(iIndex))); }
    BOOL GetItem(COMBOBOXEXITEM* pCBItem) { return static_cast<BOOL>(SendMessage(CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    // An iItem of -1 in the structure appends at the end. Answers the new index, or -1 on failure.
    int InsertItem(const COMBOBOXEXITEM* pCBItem) { return static_cast<int>(SendMessage(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    BOOL SetItem(const COMBOBOXEXITEM* pCBItem) { return static_cast<BOOL>(SendMessage(CBEM_SETITEM, 0, reinterpret_cast<LPARAM>(pCBItem))); }
    BOOL HasEditChanged() { return static_cast<BOOL>(SendMessage(CBEM_HASEDITCHANGED)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(CBEM_GETEXTENDEDSTYLE)); }
    // Changes only the styles named in dwExMask; a mask of 0 replaces them all.
    DWORD SetExtendedStyle(DWORD dwExMask, DWORD dwExStyles) { return static_cast<DWORD>(SendMessage(CBEM_SETEXTENDEDSTYLE, dwExMask, static_cast<LPARAM>(dwExStyles))); }
    CComboBox* GetComboBoxCtrl() { return static_cast<CComboBox*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(CBEM_GETCOMBOCONTROL)))); }
    // There is an edit window only for the CBS_DROPDOWN style; a drop-down list has none.
    CEdit* GetEditCtrl() { return static_cast<CEdit*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(CBEM_GETEDITCONTROL)))); }
    CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(CBEM_GETIMAGELIST))); }
    CImageList* SetImageList(CImageList* pImageList) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    // Text of an item (the extended control answers CB_GETLBTEXT for its items too).
    CString GetItemText(int iIndex);
};

// Draws just the row of tabs. The pages are windows of the caller, which must show and hide them
// when the selection changes and place them with AdjustRect.
class CTabCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CImageList* GetImageList() const { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_GETIMAGELIST))); }
    CImageList* SetImageList(CImageList* pImageList) { return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList->GetSafeHandle())))); }
    int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const { return static_cast<BOOL>(SendMessage(TCM_GETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem) { return static_cast<BOOL>(SendMessage(TCM_SETITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    LONG InsertItem(int nItem, TCITEM* pTabCtrlItem) { return static_cast<LONG>(SendMessage(TCM_INSERTITEM, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem))); }
    LONG InsertItem(int nItem, LPCTSTR lpszItem);
    LONG InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem))); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const { return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect))); }
    int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
    // Returns the previous tab, or -1. It sends no TCN_SELCHANGE, so the caller must switch the
    // page itself after this call.
    int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem))); }
    int GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS)); }
    // Without the TCS_BUTTONS style this selects the tab too and sends the selection
    // notifications; with it, only the focus moves.
    void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem)); }
    // Changes the rectangle in place: FALSE turns the control's window rectangle into the page
    // area below the tabs, TRUE turns a wanted page area into the window rectangle needed for it.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect)); }
    // Returns the former size, unpacked from one DWORD with the width in the low word.
    CSize SetItemSize(CSize size) { DWORD dw = static_cast<DWORD>(SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy))); return CSize(dw); }
    int GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT)); }
    int HitTest(TCHITTESTINFO* pHitTestInfo) const { return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) { (void)lpDrawItemStruct; }
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// Plays silent AVI clips. Open a clip before Play or Seek.
class CAnimateCtrl : public CWnd
{
    DECLARE_DYNAMIC(CAnimateCtrl)
public:
    CAnimateCtrl() {}
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // An AVI resource of the resource handle (or a file name).
    BOOL Open(LPCTSTR lpszFileName);
    BOOL Open(UINT nID) { return Open(MAKEINTRESOURCE(nID)); }
    // nFrom and nTo are packed into 16 bits each. An nTo of -1 means the last frame, and an nRep
    // of -1 repeats without end.
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep) { return static_cast<BOOL>(SendMessage(ACM_PLAY, nRep, MAKELPARAM(nFrom, nTo))); }
    BOOL Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP)); }
    // ACM_OPEN without a name makes the control drop its current clip.
    BOOL Close() { return static_cast<BOOL>(SendMessage(ACM_OPEN, 0, 0)); }
    // Plays the single frame nTo once: Seek(5) plays from 5 to 5, which leaves frame 5 on show.
    BOOL Seek(UINT nTo) { return static_cast<BOOL>(SendMessage(ACM_PLAY, 1, MAKELPARAM(nTo, nTo))); }
};

// The rich edit control of riched20.dll ("RichEdit20W"); AfxInitRichEdit2 loads the library.
BOOL AFXAPI AfxInitRichEdit2();
// Has no Create of its own, so the window must come from a dialog template or be attached, with
// the library loaded before the window is made. The methods send straight to m_hWnd in the wide
// form.
class CRichEditCtrl : public CWnd
{
public:
    CRichEditCtrl() {}
    // With bSysColor nonzero the system's window colour is used and cr is ignored. Returns the
    // previous colour.
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr)
    { return static_cast<COLORREF>(::SendMessageW(m_hWnd, EM_SETBKGNDCOLOR, bSysColor, static_cast<LPARAM>(cr))); }
    BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return static_cast<BOOL>(::SendMessageW(m_hWnd, EM_SETREADONLY, bReadOnly, 0)); }
    // With nothing selected the text is inserted at the caret. bCanUndo decides whether the user
    // can undo the change.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE)
    { ::SendMessageW(m_hWnd, EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText)); }
    // The range runs up to but not including nEndChar: 2 and 5 select three characters, while 0
    // and -1 select the whole text.
    void SetSel(long nStartChar, long nEndChar) { ::SendMessageW(m_hWnd, EM_SETSEL, nStartChar, nEndChar); }
};

