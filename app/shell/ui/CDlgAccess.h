#pragma once
// Asks for the credentials of a location: user name, password (a password field) and domain.
// Set the three values before showing it; after OK they hold what was typed.
#include <afxdialogex.h>
#include <UiKitIds.h>

class CDlgAccess : public CDialogEx
{
    DECLARE_DYNAMIC(CDlgAccess)
public:
    explicit CDlgAccess(CWnd* pParent = NULL);

    // Modeless creation with the given template.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL) override;

    CString m_strUser;
    CString m_strPassword;
    CString m_strDomain;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};
