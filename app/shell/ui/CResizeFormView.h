#pragma once
// A form view whose controls follow its size instead of scrolling (no size grip).
#include "CResize.h"
#include <afxext.h>

class CResizeFormView : public CFormView
{
    DECLARE_DYNAMIC(CResizeFormView)
public:
    explicit CResizeFormView(UINT nIDTemplate, UINT nResizeFlags = 0);

    CResize m_resize;

    // The form's, the frame laid out again, no scrolling area, then Setup.
    void OnInitialUpdate() override;

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};
