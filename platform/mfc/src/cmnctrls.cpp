// The common controls.
#include "afximpl.h"
#include <afxcmn.h>

using namespace vyx_mfc_detail;

// Wraps the Windows common controls in classes whose methods pack their arguments into the
// control's own structure, send one or more window messages and unpack the answer. The child
// controls are created through CreateCommonControl, while the tooltip, a popup, has its own
// creation path. Image lists are not windows, so CImageList keeps its own handle-to-object
// bookkeeping: a permanent map for attached objects and a per-thread map of temporary ones.
// Owner-draw requests reach the list, header and tab classes through OnChildNotify, which hands
// them to DrawItem and passes everything else to CWnd. Date limits, tool identities and selection
// positions are encoded here, so the paired get, set, add and find methods have to agree on the
// encoding.
IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

void vyx_mfc_detail::DestroyTemp(CImageList* p)
{
    // A temporary object only borrows its handle, so the member is cleared first and the
    // destructor finds no image list to act on.
    p->m_hImageList = NULL;
    delete p;
}

namespace {

// Turns the edges of rect into a position and a size: left 10 and right 110 give x 10 and width
// 100. Returns whatever CreateEx reports.
BOOL CreateCommonControl(CWnd* pWnd, DWORD dwExStyle, LPCTSTR lpszClass, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Has to come before CreateEx, because a window can't be created until its window class is
    // registered.
    EnsureCommonControls();
    // WS_CHILD is added here, so callers may leave it out. For a child window the menu argument
    // carries the control id, which is widened through UINT_PTR to the size of a handle.
    return pWnd->CreateEx(dwExStyle, lpszClass, NULL, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                          rect.bottom - rect.top, pParentWnd->GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

// Handles a reflected WM_DRAWITEM and returns TRUE; for other messages it returns FALSE so that
// the caller goes on to CWnd::OnChildNotify. The callers pass captureless lambdas, which convert
// to a plain function pointer and cast pWnd back to the caller's own class, so pWnd must really be
// of that class.
BOOL ReflectDrawItem(CWnd* pWnd, UINT message, LPARAM lParam, LRESULT* pResult, void (*pfnDraw)(CWnd*, LPDRAWITEMSTRUCT))
{
    if (message != WM_DRAWITEM)
        return FALSE;
    pfnDraw(pWnd, reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // The caller may not want a result, so pResult can be null. TRUE is the answer Windows expects
    // for a processed WM_DRAWITEM.
    if (pResult != NULL)
        *pResult = TRUE;
    return TRUE;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CImageList

CImageList* PASCAL CImageList::FromHandle(HIMAGELIST hImageList)
{
    // A null handle never gets an object. For others the permanent map is asked first, so an
    // attached object wins over a temporary one.
    if (hImageList == NULL)
        return NULL;
    if (CImageList* p = PermanentImageLists().Lookup(hImageList))
        return p;
    ThreadState& ts = GetThreadState();
    if (CImageList* p = ts.tempImageList.Lookup(hImageList))
        return p;
    // The new object goes into this thread's temporary map, so a second call with the same handle
    // on this thread returns the same pointer. The map keeps it: callers must not delete it, and
    // it goes away when Attach claims the handle on this thread.
    CImageList* p = new CImageList;
    p->m_hImageList = hImageList;
    ts.tempImageList.Add(hImageList, p);
    return p;
}

// Finds attached objects only and, unlike FromHandle, never creates a temporary one.
CImageList* PASCAL CImageList::FromHandlePermanent(HIMAGELIST hImageList)
{
    return hImageList ? PermanentImageLists().Lookup(hImageList) : NULL;
}

// Ties the handle to this object. It refuses a null handle and an object that already holds one,
// so a held handle must be detached or deleted first.
BOOL CImageList::Attach(HIMAGELIST hImageList)
{
    if (hImageList == NULL || m_hImageList != NULL)
        return FALSE;
    // The map entry is made before the member is set, so a refusal leaves this object empty and
    // the handle still the caller's to deal with.
    if (!PermanentImageLists().Add(hImageList, this))
        return FALSE;
    m_hImageList = hImageList;
    // A temporary object made earlier for this handle on this thread is now superseded and
    // destroyed. Pointers that FromHandle returned for it before this call become invalid.
    if (CImageList* pTemp = GetThreadState().tempImageList.Take(hImageList))
        DestroyTemp(pTemp);
    return TRUE;
}

// Gives the handle up to the caller, who becomes responsible for destroying it. Calling it on an
// empty object returns NULL.
HIMAGELIST CImageList::Detach()
{
    HIMAGELIST h = m_hImageList;
    if (h != NULL)
        PermanentImageLists().Remove(h, this);
    m_hImageList = NULL;
    return h;
}

BOOL CImageList::DeleteImageList()
{
    if (m_hImageList == NULL)
        return FALSE;
    // Detach runs first, so the map entry is gone before the handle dies. Otherwise a later image
    // list given the same handle value would be mapped to this object.
    return ImageList_Destroy(Detach());
}

// Here cx is the width of one image in the strip and nGrow is the number of images the list grows
// by. If the bitmap can't be loaded, the NULL handle makes Attach return FALSE, so no separate
// check is needed.
BOOL CImageList::Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask)
{
    HINSTANCE hInst = AfxFindResourceHandle(lpszBitmapID, RT_BITMAP);
    return Attach(ImageList_LoadImageW(hInst, lpszBitmapID, cx, nGrow, crMask, IMAGE_BITMAP, LR_CREATEDIBSECTION));
}

int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Add(m_hImageList, static_cast<HBITMAP>(pbmImage->GetSafeHandle()), static_cast<HBITMAP>(pbmMask->GetSafeHandle()));
}

// Pixels of the colour crMask become the transparent part, so no mask bitmap is needed. The result
// is the index of the first new image, or -1 on failure.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    return ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(pbmImage->GetSafeHandle()), crMask);
}

BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask)
{
    return ImageList_Replace(m_hImageList, nImage, static_cast<HBITMAP>(pbmImage->GetSafeHandle()), static_cast<HBITMAP>(pbmMask->GetSafeHandle()));
}

// ---------------------------------------------------------------------------------------------
// CListCtrl

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, WC_LISTVIEWW, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, dwExStyle, WC_LISTVIEWW, dwStyle, rect, pParentWnd, nID);
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const
{
    return static_cast<CHeaderCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER))));
}

CToolTipCtrl* CListCtrl::GetToolTips() const
{
    return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(LVM_GETTOOLTIPS))));
}

// The control reads just the fields named in nMask, so callers can pass zero or NULL for the rest,
// as SetItemData does.
BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask, LPARAM lParam)
{
    LVITEMW lvi = {};
    lvi.mask = nMask;
    lvi.iItem = nItem;
    lvi.iSubItem = nSubItem;
    lvi.stateMask = nStateMask;
    lvi.state = nState;
    lvi.pszText = const_cast<LPTSTR>(lpszItem);
    lvi.iImage = nImage;
    lvi.lParam = lParam;
    return SetItem(&lvi);
}

// This message takes the item index in wParam and needs no mask of valid fields. The bits in nMask
// select what changes: nMask LVIS_SELECTED with nState 0 deselects the item and leaves its focus
// alone. An index of -1 applies the change to all items.
BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEMW lvi = {};
    lvi.stateMask = nMask;
    lvi.state = nState;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&lvi)));
}

// Reads text of unknown length by doubling the buffer until the text clearly fits. The first pass
// uses 256 characters, since nLen is doubled before use. A text of 300 comes back as 255, which is
// nLen - 1 and may mean it was cut, so a pass with 512 follows; 300 is below 511 and the loop
// ends. A text of exactly 255 also costs a second pass.
CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    LVITEMW lvi = {};
    lvi.iSubItem = nSubItem;
    CString str;
    int nLen = 128;
    int nRes;
    do {
        nLen *= 2;
        lvi.cchTextMax = nLen;
        lvi.pszText = str.GetBuffer(nLen);
        nRes = static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&lvi)));
        // A negative result is treated as an empty text, since ReleaseBuffer would take -1 as a
        // request to measure the string itself.
        str.ReleaseBuffer(nRes >= 0 ? nRes : 0);
    } while (nRes >= nLen - 1);
    return str;
}

// The length nLen includes the terminating null, so at most nLen - 1 characters are copied. The
// returned count doesn't reveal whether the text was cut.
int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const
{
    LVITEMW lvi = {};
    lvi.iSubItem = nSubItem;
    lvi.cchTextMax = nLen;
    lvi.pszText = lpszText;
    return static_cast<int>(SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&lvi)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    LVITEMW lvi = {};
    lvi.iSubItem = nSubItem;
    lvi.pszText = const_cast<LPTSTR>(lpszText);
    // The item index travels in wParam, so iItem stays zero here.
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&lvi)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEMW lvi = {};
    lvi.iItem = nItem;
    lvi.mask = LVIF_PARAM;
    // Returns 0 on failure, which looks the same as a stored value of 0.
    return GetItem(&lvi) ? static_cast<DWORD_PTR>(lvi.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    return SetItem(nItem, 0, LVIF_PARAM, NULL, 0, 0, 0, static_cast<LPARAM>(dwData));
}

// A position is the item index plus one, so that NULL can mean the end: item 0 becomes 1, and the
// -1 returned when nothing is selected becomes NULL.
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    return reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(-1, LVIS_SELECTED)));
}

// Returns the item that pos stands for and moves pos to the next selected one. With items 2 and 5
// selected, pos starts at 3; the first call returns 2 and sets pos to 6, the second returns 5 and
// sets pos to NULL. Stop at NULL: passing it returns -1 and starts the search over from the top.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    int nOldPos = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(1 + GetNextItem(nOldPos, LVIS_SELECTED)));
    return nOldPos;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    // The message reads which part of the item is wanted from the left field and then overwrites
    // the rectangle, so the caller's left value is lost even if the call fails.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const
{
    RECT rect = {};
    // On input, top carries the subitem index and left the wanted area. A local rectangle is used
    // so that ref changes only on success.
    rect.top = iSubItem;
    rect.left = nArea;
    BOOL bRet = static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&rect)));
    if (bRet)
        ref = rect;
    return bRet;
}

// An iCount of -1 asks the header for the number of columns; in that case piArray must have room
// for all of them.
BOOL CListCtrl::GetColumnOrderArray(LPINT piArray, int iCount)
{
    if (iCount == -1) {
        CHeaderCtrl* pCtrl = GetHeaderCtrl();
        if (pCtrl != NULL)
            iCount = pCtrl->GetItemCount();
    }
    // Still -1 when there is no header or its count could not be read.
    if (iCount == -1)
        return FALSE;
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPTSTR>(lpszColumnHeading);
    column.fmt = nFormat;
    // A width or subitem of -1 means not given: its mask bit stays off, and the control ignores
    // the field.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam)
{
    LVITEMW item = {};
    item.mask = nMask;
    item.iItem = nItem;
    item.state = nState;
    item.stateMask = nStateMask;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.iImage = nImage;
    item.lParam = lParam;
    return InsertItem(&item);
}

// The flags are filled in even when no item is hit and the result is -1; they then tell where the
// point lies relative to the control.
int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO hti = {};
    hti.pt = pt;
    int nRes = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
    if (pFlags != NULL)
        *pFlags = hti.flags;
    return nRes;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (ReflectDrawItem(this, message, lParam, pResult, [](CWnd* p, LPDRAWITEMSTRUCT d) { static_cast<CListCtrl*>(p)->DrawItem(d); }))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------------------------
// CTreeCtrl

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, WC_TREEVIEWW, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, dwExStyle, WC_TREEVIEWW, dwStyle, rect, pParentWnd, nID);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask, LPARAM lParam)
{
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = nMask;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    item.state = nState;
    item.stateMask = nStateMask;
    item.lParam = lParam;
    return SetItem(&item);
}

// Uses the same doubling scheme as CListCtrl::GetItemText, starting at 256 characters, but has to
// measure the text itself.
CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    CString str;
    int nLen = 128;
    int nRes;
    do {
        nLen *= 2;
        // The pointer and the size are set again on each pass because GetBuffer may move the
        // string when it grows.
        item.pszText = str.GetBuffer(nLen);
        item.cchTextMax = nLen;
        SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
        // TVM_GETITEM returns success or failure and not a length, hence the wcslen.
        nRes = static_cast<int>(wcslen(item.pszText));
        str.ReleaseBuffer();
    } while (nRes >= nLen - 1);
    return str;
}

// On failure the two output values are left as they were.
BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    BOOL bRes = GetItem(&item);
    if (bRes) {
        nImage = item.iImage;
        nSelectedImage = item.iSelectedImage;
    }
    return bRes;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_PARAM;
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    TVITEMW item = {};
    item.hItem = hItem;
    item.mask = TVIF_CHILDREN;
    // The result isn't checked: the structure starts zeroed, so a failed read reports no children.
    GetItem(&item);
    return item.cChildren;
}

// The message expects the item handle at the start of the rectangle, which is then overwritten
// with the answer. In a 64-bit build the handle covers both left and top. When FALSE is returned,
// for instance for an item hidden under a collapsed parent, the rectangle holds no usable
// coordinates.
BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, bTextOnly, reinterpret_cast<LPARAM>(lpRect)));
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                                LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCTW tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = nMask;
    tvis.item.pszText = const_cast<LPTSTR>(lpszItem);
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.state = nState;
    tvis.item.stateMask = nStateMask;
    tvis.item.lParam = lParam;
    return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO hti = {};
    hti.pt = pt;
    HTREEITEM h = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hti)));
    if (pFlags != NULL)
        *pFlags = hti.flags;
    return h;
}

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM hItem)
{
    HIMAGELIST hImageList = reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem)));
    if (hImageList == NULL)
        return NULL;
    // This object is attached, not one of the temporary ones from FromHandle, so nothing here will
    // clean it up: the caller has to delete it.
    CImageList* pImageList = new CImageList;
    pImageList->Attach(hImageList);
    return pImageList;
}

CToolTipCtrl* CTreeCtrl::GetToolTips() const
{
    return static_cast<CToolTipCtrl*>(CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(TVM_GETTOOLTIPS))));
}

// ---------------------------------------------------------------------------------------------
// Header, progress, spin, slider

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, WC_HEADERW, dwStyle, rect, pParentWnd, nID);
}

BOOL CHeaderCtrl::GetOrderArray(LPINT piArray, int iCount)
{
    // With -1 the control's own item count is used, and piArray must be at least that long.
    if (iCount == -1)
        iCount = GetItemCount();
    return static_cast<BOOL>(SendMessage(HDM_GETORDERARRAY, static_cast<WPARAM>(iCount), reinterpret_cast<LPARAM>(piArray)));
}

BOOL CHeaderCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (ReflectDrawItem(this, message, lParam, pResult, [](CWnd* p, LPDRAWITEMSTRUCT d) { static_cast<CHeaderCtrl*>(p)->DrawItem(d); }))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, PROGRESS_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CProgressCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, dwExStyle, PROGRESS_CLASSW, dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE range = {};
    // Both limits come back through the structure, so the message's return value, which carries
    // just one of them, is ignored.
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, UPDOWN_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, TRACKBAR_CLASSW, dwStyle, rect, pParentWnd, nID);
}

// ---------------------------------------------------------------------------------------------
// CDateTimeCtrl

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, DATETIMEPICK_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CDateTimeCtrl::SetTime(const COleDateTime& timeNew)
{
    // A null date is shown as no date. The control accepts that only with the DTS_SHOWNONE style;
    // without it the call returns FALSE.
    if (timeNew.GetStatus() == COleDateTime::null)
        return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0));
    SYSTEMTIME sysTime;
    // A date that can't be converted leaves the control unchanged.
    if (!timeNew.GetAsSystemTime(sysTime))
        return FALSE;
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&sysTime)));
}

BOOL CDateTimeCtrl::SetTime(const CTime* pTimeNew)
{
    if (pTimeNew == NULL)
        return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_NONE, 0));
    SYSTEMTIME sysTime;
    if (!pTimeNew->GetAsSystemTime(sysTime))
        return FALSE;
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&sysTime)));
}

BOOL CDateTimeCtrl::SetTime(LPSYSTEMTIME pTimeNew)
{
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, pTimeNew == NULL ? GDT_NONE : GDT_VALID, reinterpret_cast<LPARAM>(pTimeNew)));
}

BOOL CDateTimeCtrl::GetTime(COleDateTime& timeDest) const
{
    SYSTEMTIME sysTime = {};
    DWORD dwResult = static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&sysTime)));
    if (dwResult == GDT_VALID) {
        timeDest = COleDateTime(sysTime);
        return TRUE;
    }
    // No date chosen becomes the null status, and any other result becomes invalid, so a caller
    // that gets FALSE can tell the two apart by the status.
    timeDest.SetStatus(dwResult == GDT_NONE ? COleDateTime::null : COleDateTime::invalid);
    return FALSE;
}

// Returns the raw GDT_ code instead of a BOOL. A CTime has no status to record an absent date, so
// timeDest keeps its old value unless the code is GDT_VALID.
DWORD CDateTimeCtrl::GetTime(CTime& timeDest) const
{
    SYSTEMTIME sysTime = {};
    DWORD dwResult = static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&sysTime)));
    if (dwResult == GDT_VALID)
        timeDest = CTime(sysTime);
    return dwResult;
}

// Entry 0 is the minimum and entry 1 the maximum. A limit that is missing, null or not convertible
// leaves its flag off: a valid minimum with a NULL maximum sends GDTR_MIN alone.
BOOL CDateTimeCtrl::SetRange(const COleDateTime* pMinRange, const COleDateTime* pMaxRange)
{
    SYSTEMTIME sysTimes[2] = {};
    WPARAM wFlags = 0;
    if (pMinRange != NULL && pMinRange->GetStatus() != COleDateTime::null && pMinRange->GetAsSystemTime(sysTimes[0]))
        wFlags |= GDTR_MIN;
    if (pMaxRange != NULL && pMaxRange->GetStatus() != COleDateTime::null && pMaxRange->GetAsSystemTime(sysTimes[1]))
        wFlags |= GDTR_MAX;
    return static_cast<BOOL>(SendMessage(DTM_SETRANGE, wFlags, reinterpret_cast<LPARAM>(sysTimes)));
}

// Either pointer may be null if that limit isn't wanted. A limit the control doesn't have is
// returned with the null status, which the matching SetRange in turn treats as no limit.
DWORD CDateTimeCtrl::GetRange(COleDateTime* pMinRange, COleDateTime* pMaxRange) const
{
    SYSTEMTIME sysTimes[2] = {};
    DWORD dwResult = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(sysTimes)));
    if (pMinRange != NULL) {
        if (dwResult & GDTR_MIN)
            *pMinRange = COleDateTime(sysTimes[0]);
        else
            pMinRange->SetStatus(COleDateTime::null);
    }
    if (pMaxRange != NULL) {
        if (dwResult & GDTR_MAX)
            *pMaxRange = COleDateTime(sysTimes[1]);
        else
            pMaxRange->SetStatus(COleDateTime::null);
    }
    return dwResult;
}

BOOL CDateTimeCtrl::SetRange(const CTime* pMinRange, const CTime* pMaxRange)
{
    SYSTEMTIME sysTimes[2] = {};
    WPARAM wFlags = 0;
    if (pMinRange != NULL && pMinRange->GetAsSystemTime(sysTimes[0]))
        wFlags |= GDTR_MIN;
    if (pMaxRange != NULL && pMaxRange->GetAsSystemTime(sysTimes[1]))
        wFlags |= GDTR_MAX;
    return static_cast<BOOL>(SendMessage(DTM_SETRANGE, wFlags, reinterpret_cast<LPARAM>(sysTimes)));
}

DWORD CDateTimeCtrl::GetRange(CTime* pMinRange, CTime* pMaxRange) const
{
    SYSTEMTIME sysTimes[2] = {};
    DWORD dwResult = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(sysTimes)));
    // A default CTime stands for a limit that isn't set; the returned flags tell it apart from a
    // real one.
    if (pMinRange != NULL)
        *pMinRange = (dwResult & GDTR_MIN) ? CTime(sysTimes[0]) : CTime();
    if (pMaxRange != NULL)
        *pMaxRange = (dwResult & GDTR_MAX) ? CTime(sysTimes[1]) : CTime();
    return dwResult;
}

void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CTime& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    CDateTimeCtrl* pWnd = static_cast<CDateTimeCtrl*>(CWnd::FromHandle(hWndCtrl));
    // Saving from a control with no date leaves value as it was, because GetTime for CTime writes
    // only on GDT_VALID.
    if (pDX->m_bSaveAndValidate)
        pWnd->GetTime(value);
    else
        pWnd->SetTime(&value);
}

void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, COleDateTime& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    CDateTimeCtrl* pWnd = static_cast<CDateTimeCtrl*>(CWnd::FromHandle(hWndCtrl));
    // Here an empty control does change value on saving: it gets the null status, and loading a
    // null value empties the control again.
    if (pDX->m_bSaveAndValidate)
        pWnd->GetTime(value);
    else
        pWnd->SetTime(value);
}

// Saving takes the text just as the control displays it, so it follows the control's format.
// Loading parses the string, and one that isn't a date leaves the control's current date in place.
void AFXAPI DDX_DateTimeCtrl(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        CWnd::FromHandle(hWndCtrl)->GetWindowText(value);
    } else {
        COleDateTime date;
        if (date.ParseDateTime(value))
            static_cast<CDateTimeCtrl*>(CWnd::FromHandle(hWndCtrl))->SetTime(date);
    }
}

// ---------------------------------------------------------------------------------------------
// CToolTipCtrl

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return CreateEx(pParentWnd, dwStyle, 0);
}

// A tooltip is a popup without a control id, so it can't use CreateCommonControl and must call
// EnsureCommonControls itself. TTS_ALWAYSTIP shows tips even while the owner window is inactive.
BOOL CToolTipCtrl::CreateEx(CWnd* pParentWnd, DWORD dwStyle, DWORD dwStyleEx)
{
    EnsureCommonControls();
    BOOL bResult = CWnd::CreateEx(dwStyleEx, TOOLTIPS_CLASSW, NULL, WS_POPUP | dwStyle | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, pParentWnd->GetSafeHwnd(), NULL, NULL);
    if (bResult)
        SetOwner(pParentWnd);
    return bResult;
}

// Builds the identity by which the control finds a tool, the pair of hwnd and uId, and it must
// match what AddTool registered. An nIDTool of 0 means a whole window, identified by its own
// handle under its parent; any other value is a rectangle inside pWnd.
void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const
{
    // Callers pass an uninitialised structure, so everything is cleared, and cbSize must be set
    // for the control to accept it.
    memset(&ti, 0, sizeof(ti));
    ti.cbSize = sizeof(ti);
    HWND hWnd = pWnd->GetSafeHwnd();
    if (nIDTool == 0) {
        // A window with no parent stands in as its own container, the same fallback as in AddTool.
        ti.hwnd = ::GetParent(hWnd) ? ::GetParent(hWnd) : hWnd;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hWnd);
    } else {
        ti.hwnd = hWnd;
        ti.uFlags = 0;
        ti.uId = nIDTool;
    }
}

// The rectangle decides the kind of tool: with one, nIDTool names an area of pWnd; without one,
// the whole window is the tool and nIDTool is ignored. A rectangle tool needs a nonzero id, since
// the other methods take 0 to mean the whole window and would look for a different tool.
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    TOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    // With TTF_SUBCLASS the tooltip watches the tool window's mouse messages itself, so this tool
    // needs no relaying of them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = pWnd->GetSafeHwnd();
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    if (lpRectTool != NULL) {
        ti.rect = *lpRectTool;
        ti.uId = nIDTool;
    } else {
        ti.hwnd = ::GetParent(pWnd->GetSafeHwnd()) ? ::GetParent(pWnd->GetSafeHwnd()) : pWnd->GetSafeHwnd();
        ti.uId = reinterpret_cast<UINT_PTR>(pWnd->GetSafeHwnd());
        ti.uFlags |= TTF_IDISHWND;
    }
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    CString text;
    text.LoadString(nIDText);
    // The string lives until the call returns, which is enough because the control keeps its own
    // copy of the text.
    return AddTool(pWnd, text.GetString(), lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const
{
    TOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    // Starts empty, so an unknown tool yields an empty string. The size passed in wParam limits
    // the text to 1023 characters plus the null.
    WCHAR buffer[1024] = L"";
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXTW, _countof(buffer), reinterpret_cast<LPARAM>(&ti));
    str = buffer;
}

// Whatever the caller put in the structure is overwritten, including cbSize. The text pointer is
// left null, so the text itself has to be read with GetText.
BOOL CToolTipCtrl::GetToolInfo(TOOLINFO* lpToolInfo, CWnd* pWnd, UINT_PTR nIDTool) const
{
    FillInToolInfo(*lpToolInfo, pWnd, nIDTool);
    return static_cast<BOOL>(SendMessage(TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(lpToolInfo)));
}

// Applies to tools added with a rectangle, so nIDTool should be the nonzero id given then. lpRect
// is read without a check and must not be null.
void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    TOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFOW ti;
    FillInToolInfo(ti, pWnd, nIDTool);
    ti.lpszText = const_cast<LPTSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT nIDText, CWnd* pWnd, UINT_PTR nIDTool)
{
    CString text;
    text.LoadString(nIDText);
    UpdateTipText(text.GetString(), pWnd, nIDTool);
}

// ---------------------------------------------------------------------------------------------
// CComboBoxEx, CTabCtrl, CAnimateCtrl

BOOL CComboBoxEx::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, WC_COMBOBOXEXW, dwStyle, rect, pParentWnd, nID);
}

CString CComboBoxEx::GetItemText(int iIndex)
{
    // Text beyond 1023 characters is cut, since this reads once and doesn't grow its buffer. If
    // the item can't be read, the result is empty.
    WCHAR buffer[1024] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.iItem = iIndex;
    item.pszText = buffer;
    item.cchTextMax = _countof(buffer);
    GetItem(&item);
    return buffer;
}

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, WC_TABCONTROLW, dwStyle, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    return InsertItem(nItem, &item);
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage)
{
    TCITEMW item = {};
    // TCIF_IMAGE makes the control read iImage; the overload without an image leaves the flag out.
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPTSTR>(lpszItem);
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}

BOOL CTabCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (ReflectDrawItem(this, message, lParam, pResult, [](CWnd* p, LPDRAWITEMSTRUCT d) { static_cast<CTabCtrl*>(p)->DrawItem(d); }))
        return TRUE;
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CAnimateCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateCommonControl(this, 0, ANIMATE_CLASSW, dwStyle, rect, pParentWnd, nID);
}

BOOL CAnimateCtrl::Open(LPCTSTR lpszFileName)
{
    // A value made by MAKEINTRESOURCE is a resource id, so the module holding the clip is looked
    // up; a real string is a file path and gets no module. A null pointer also counts as a
    // resource id, and ACM_OPEN with null closes the current clip.
    HINSTANCE hInst = IS_INTRESOURCE(lpszFileName) ? AfxFindResourceHandle(lpszFileName, L"AVI") : NULL;
    return static_cast<BOOL>(SendMessage(ACM_OPENW, reinterpret_cast<WPARAM>(hInst), reinterpret_cast<LPARAM>(lpszFileName)));
}

BOOL AFXAPI AfxInitRichEdit2()
{
    // Loaded on the first call only; later calls repeat that outcome, even a failure. The module
    // is not released here, because its window classes must stay registered while rich edit
    // controls are in use.
    static HMODULE hRichEdit = ::LoadLibraryW(L"riched20.dll");
    return hRichEdit != NULL;
}
