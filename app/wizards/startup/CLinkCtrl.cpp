// The link control wrapper.
#include "CLinkCtrl.h"

// Sets and reads a SysLink item's address by message, with SetItemUrl going through SetItem, and
// destroys a still attached window at the end.
CLinkCtrl::~CLinkCtrl()
{
    if (GetSafeHwnd() != NULL)
        DestroyWindow();
}

BOOL CLinkCtrl::SetItem(LITEM* pItem)
{
    if (GetSafeHwnd() == NULL || pItem == NULL)
        return FALSE;
    return static_cast<BOOL>(SendMessage(LM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
}

BOOL CLinkCtrl::SetItemUrl(int nItem, LPCTSTR lpszUrl)
{
    if (lpszUrl == NULL || wcslen(lpszUrl) > kMaxUrl)
        return FALSE;
    LITEM item = {};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = nItem;
    // Copies at most 2083 characters; the zeroed structure supplies the terminator, so an address
    // of exactly kMaxUrl fits.
    wcsncpy(item.szUrl, lpszUrl, L_MAX_URL_LENGTH - 1);
    return SetItem(&item);
}

CString CLinkCtrl::GetItemUrl(int nItem)
{
    LITEM item = {};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = nItem;
    if (GetSafeHwnd() == NULL || !SendMessage(LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)))
        return CString();
    return CString(item.szUrl);
}
