#pragma once
// A message with an icon, two text lines and an optional "do not ask again" check box; style 1
// makes it a Yes/No question. Set the texts and the tinted flag before DoModal; OK (button 4446)
// or Cancel (4448) ends it.
#include <afxwin.h>
#include <UiKitIds.h>

class GenericMsgDlg : public CDialog
{
    DECLARE_DYNAMIC(GenericMsgDlg)
public:
    enum { STYLE_QUESTION = 1 };
    GenericMsgDlg(CWnd* pParent, int nStyle);

    BOOL IsDontAskChecked() const { return m_bDontAsk; }
    void SetDontAskChecked(BOOL bChecked) { m_bDontAsk = bChecked; }

    BOOL m_bDontAsk;
    bool m_bTinted;
    int m_nStyle;
    UINT m_nIconID;
    CStatic m_icon;
    CStatic m_text1;
    CStatic m_text2;
    CString m_strTitle;
    CString m_strText1;
    CString m_strText2;
    CString m_strCheckText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnButton1();
    afx_msg void OnButton2() {}
    afx_msg void OnButton3();
    afx_msg void OnDontAsk();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    CBrush m_brBack;
    COLORREF m_crBack;
};
