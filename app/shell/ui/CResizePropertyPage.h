#pragma once
// A property page whose controls follow its size (pages have no size grip).
#include "CResize.h"
#include <afxdlgs.h>

class CResizePropertyPage : public CPropertyPage
{
    DECLARE_DYNAMIC(CResizePropertyPage)
public:
    explicit CResizePropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, UINT nResizeFlags = 0);

    CResize m_resize;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};
