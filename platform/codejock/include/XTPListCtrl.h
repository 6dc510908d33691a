#pragma once
// The toolkit's report list: the common list view whose header is a toolkit header (subclassed
// on first use), so that the host can show the sort mark of its sorted column.
#include <afxcmn.h>
#include "XTPHeaderCtrl.h"

// What the toolkit's lists share: their header as a toolkit header.
class CXTPListBase
{
public:
    CXTPListBase() {}
    virtual ~CXTPListBase() {}
    // The list's header, subclassed as a toolkit header on the first call; NULL without one.
    CXTPHeaderCtrl* XTPGetHeaderCtrl();

protected:
    virtual HWND GetListHwnd() const = 0;
    CXTPHeaderCtrl m_header;
};

class CXTPListCtrl : public CListCtrl, public CXTPListBase
{
    DECLARE_DYNAMIC(CXTPListCtrl)
public:
    CXTPListCtrl() {}
    // Text and background colours of the rows (the list's own colours, so a capture shows them).
    void SetRowColors(COLORREF clrText, COLORREF clrBack);
    // The report set-up of the kit's lists: whole rows selected, grid lines when asked, the
    // header's sort marks when asked.
    void SetupReport(bool bGridLines, bool bSortHeader);

protected:
    HWND GetListHwnd() const override { return m_hWnd; }
};
