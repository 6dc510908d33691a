#pragma once
// The e-mail settings of a job's log: server, port, SSL, login, sender, recipients, time-out and
// retries; a button sends a test mail with the values as typed. OK writes section email of the
// job script; a refused OK writes nothing.
#include <afxwin.h>
#include <afxcmn.h>
#include "CColorStaticST.h"
#include "CJobScript.h"

class CConfigEmailOptDlg : public CDialog
{
public:
    CConfigEmailOptDlg(CJobScript* pScript, CWnd* pParent);
    ~CConfigEmailOptDlg() override;

    virtual BOOL ValidateField(int nId);

    CStatic m_heading;
    CColorStaticST m_result;
    CSpinButtonCtrl m_timeoutSpin, m_retriesSpin;
    int m_nValidFields;
    int m_nRequiredFields;
    bool m_bRecount;
    bool m_bInitialized;
    CJobScript* m_pScript;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAuthChange();
    afx_msg void OnSendTestMail();
    afx_msg void OnClear();
    afx_msg void CountValidFields();
    afx_msg void OnFieldChange(UINT nId);
    BOOL ValidateQuietly(int nId);
    CString FieldText(int nId);
    bool m_bCounting;  // a count (and its message box) is running
    DECLARE_MESSAGE_MAP()
};
