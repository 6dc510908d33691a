#pragma once
// The relay's two dialogs: the password of the account a job runs as (typed twice), and the
// secret key of a backup with its hint, the save-as-default check box and the skip button as the
// question type wants them. What the user typed is overwritten in the dialogs' buffers when they
// go (SecureClear).
#include <afxwin.h>

// Overwrites a text's characters before it is emptied.
void SecureClear(CString& text);

class CPasswordRetry : public CDialog
{
public:
    explicit CPasswordRetry(CWnd* pParent = NULL, BOOL bCountDown = FALSE);
    ~CPasswordRetry() override;
    void SetUser(LPCTSTR lpszUser) { m_strUser = lpszUser; }
    void SetPassword(LPCTSTR lpszPassword) { m_strPassword = lpszPassword; }
    CString GetUser() const { return m_strUser; }
    CString GetPassword() const { return m_strPassword; }

    CString m_strUser;
    CString m_strPassword;
    CString m_strConfirm;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL m_bCountDown;
};

class CQuerySecretKeyDialog : public CDialog
{
public:
    explicit CQuerySecretKeyDialog(CWnd* pParent = NULL, BOOL bCountDown = FALSE);
    ~CQuerySecretKeyDialog() override;
    void SetHint(LPCTSTR lpszHint) { m_strHint = lpszHint; }
    CString GetSecretKey() const { return m_strSecretKey; }

    BOOL m_bSaveAsDefault;
    CString m_strSecretKey;
    CString m_strHint;
    int m_nQuestionType;
    BOOL m_bSkipped;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSkip();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()
    BOOL m_bCountDown;
};
