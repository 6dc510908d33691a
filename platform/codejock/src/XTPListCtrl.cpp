#include "XTPListCtrl.h"

IMPLEMENT_DYNAMIC(CXTPListCtrl, CListCtrl)

CXTPHeaderCtrl* CXTPListBase::XTPGetHeaderCtrl()
{
    HWND hList = GetListHwnd();
    if (hList == NULL)
        return NULL;
    HWND hHeader = reinterpret_cast<HWND>(::SendMessageW(hList, LVM_GETHEADER, 0, 0));
    if (hHeader == NULL)
        return NULL;
    if (m_header.GetSafeHwnd() != hHeader) {
        if (m_header.GetSafeHwnd() != NULL)
            m_header.UnsubclassWindow();
        if (!m_header.SubclassWindow(hHeader))
            return NULL;
    }
    return &m_header;
}
