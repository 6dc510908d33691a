#pragma once
// The add and edit dialog of a VMware server: server name, user name and password. Test checks
// the connection through the plug-in; OK closes the dialog only when that test passes.
#include <afxwin.h>

class CAddVMwareServerDlg : public CDialog
{
public:
    explicit CAddVMwareServerDlg(CWnd* pParent = NULL);
    ~CAddVMwareServerDlg() override;

    CString m_strServerName;  // 4159
    CString m_strUserName;    // 3186
    CString m_strPassword;    // 4541

    // The plug-in's connection check of the three values; the reason of a failure is not shown.
    bool TestConnection();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnTest();
    afx_msg void OnOkClicked();
    DECLARE_MESSAGE_MAP()

private:
    // The controls read; 3065 when a value is missing.
    bool ReadValues();
};
