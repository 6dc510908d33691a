#pragma once
// Asks for the password of encrypted data (at most 20 characters); OK only with a password.
#include "CValidDlg.h"
#include <UiKitIds.h>

class CEncryptPromptDlg : public CValidDlg
{
    DECLARE_DYNAMIC(CEncryptPromptDlg)
public:
    explicit CEncryptPromptDlg(CWnd* pParent = NULL);

    // Runs the dialog; on OK the password is copied into strPassword. Answers the modal result.
    INT_PTR PromptPassword(CString& strPassword);
    BOOL ValidateField(UINT nID) override;

    CString m_strPassword;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnPasswordChange();
    DECLARE_MESSAGE_MAP()
};
