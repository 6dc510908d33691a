#pragma once
// The welcome pane of the main window: a title, a body text and two links (the help, and in the
// boot environment a command prompt). Enter and Escape inside the pane do nothing.
#include <afxwin.h>
#include "StyleText.h"

class DlgWelcome : public CDialog
{
public:
    DlgWelcome();
    // Where link 4003 starts its command prompt (tests replace it); empty restores the real one.
    static void SetPromptStarter(void (*pfn)());

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    afx_msg void OnHelpLink(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnPromptLink(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    StyleText m_title, m_body;
    COLORREF m_back;
    CBrush m_brush;
};
