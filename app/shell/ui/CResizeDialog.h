#pragma once
// A dialog whose controls follow its size: anchor them in OnInitDialog after calling this
// class's OnInitDialog (m_resize.AddControl), store the placement with m_resize if wanted.
#include "CResize.h"

class CResizeDialog : public CDialog
{
    DECLARE_DYNAMIC(CResizeDialog)
public:
    explicit CResizeDialog(UINT nIDTemplate, CWnd* pParent = NULL, UINT nResizeFlags = 0);

    CResize m_resize;

protected:
    BOOL OnInitDialog() override;  // the dialog's, then Setup; TRUE
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};
