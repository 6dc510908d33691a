#pragma once
// The VMware servers page of the global options: the servers the system may reach, kept in
// "VMServers.ini" of the settings folder (section general: servercount; sections server0 ...
// server<count-1>: servername, username, password (encoded), transportmodes). Servers are added
// and edited in CAddVMwareServerDlg, which takes a server only after its connection test passed.
// After a change the sheet's OK refreshes the Backup view, whose VMware branch lists the servers.
#include <afxdlgs.h>
#include "XTPListCtrl.h"

class CJobScript;

class CPropVMwareServers : public CPropertyPage
{
public:
    explicit CPropVMwareServers(CJobScript* pScript);

    void InitColumns();
    void LoadServerList();
    bool IsChanged() const { return m_bChanged; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAddServer();
    afx_msg void OnRemoveServer();
    afx_msg void OnEditServer();
    afx_msg void OnListClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateButtons();

    int m_nListStyle;     // the kit's list set-up values
    int m_nListHeader;
    bool m_bChanged;
    CXTPListCtrl m_list;  // 4540
    CButton m_btnAdd;     // 4538
    CButton m_btnRemove;  // 4537
    CButton m_btnEdit;    // 4542
};
