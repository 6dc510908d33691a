#pragma once
// The start-up splash: the picture 3008 on template 3597 with the version line (3172), the
// status line (3170) and the edition's information line (4149). Each status and title change is
// drawn at once and shown for 100 ms.
#include "CCustomDialog.h"

class CSplashDlg : public CCustomDialog
{
public:
    // bDarkText: black texts (editions with a light picture) instead of white.
    explicit CSplashDlg(BOOL bDarkText = FALSE, CWnd* pParent = NULL);
    BOOL Create(CWnd* pParent = NULL);
    void SetTitleLine(LPCTSTR lpszText);
    void SetStatusLine(LPCTSTR lpszText);
    void SetStatusLineId(UINT nStringId);
    void SetInfoLine(LPCTSTR lpszText);
    CString m_strTitle;
    CString m_strStatus;
    CString m_strInfo;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEndSession(BOOL bEnding);
    DECLARE_MESSAGE_MAP()

private:
    void PushTexts();
    // Stores the line's text, shows it at once, and pauses 100 ms when asked.
    void ShowText(CString& strLine, LPCTSTR lpszText, BOOL bPause);
    BOOL m_bDarkText;
};
