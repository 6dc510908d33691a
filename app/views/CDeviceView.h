#pragma once
// The Device view: the backup devices the engine knows with volume, capacity, free space and
// file system, and what each device says it supports (its capability flags): add, configure,
// delete, eject, erase in three ways, format with a new media label and import of its media.
// Erasing and formatting run in the long-operation dialog. The list ends with a row that sets up
// an online device.
#include "CViewFramework.h"
#include "XTToolkitPro.h"
#include "VyxEngine.h"

class CDeviceView : public CViewFramework
{
    DECLARE_DYNAMIC(CDeviceView)
public:
    enum { kColumns = 5 };

    CDeviceView();
    ~CDeviceView() override;

    void InitializeView() override;
    void NewScript() override {}
    // Has the engine look for its devices again, then lists them (the refresh button, engine
    // notifications 102 and 105).
    void Refresh() override;
    BOOL IsAvailable() override { return TRUE; }

    // The selected device (first selected row), or null. Selecting the online row sets up an
    // online device and gives null.
    const JBR_DEVICE* GetSelectedDevice();
    // The device menu's commands for the device, in menu order (0 for a separator).
    static void MenuCommands(const JBR_DEVICE& device, CUIntArray& commands);
    // Shows the device menu and carries out the choice.
    void ShowDeviceMenu(CPoint ptScreen);
    // Carries out a device menu command on the selected device.
    void RunCommand(UINT nCommand);
    void SortBy(int nColumn, BOOL bAscending);
    void OnHeaderClick(int nColumn);

    void AddDevice();
    void ConfigureSelected();
    void DeleteSelected();

    CXTPListCtrl& List() { return m_list; }
    int GetOnlineRow() const { return m_bOnlineRow ? m_nOnlineRow : -1; }
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }
    const JBR_DEVICES& Devices() const { return *m_pDevices; }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnAdd();
    afx_msg void OnConfigure();
    afx_msg void OnDelete();
    afx_msg void OnRefreshButton();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnChangeUIState(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct RowData
    {
        int devtype;
        Instance hSDD;
        SdsId deviceId;
    };
    void BuildColumns();
    void FillList();
    void SortRows();
    void UpdateButtons();
    const JBR_DEVICE* FindDevice(const RowData* pRow) const;
    static int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    void Erase(EraseMode mode);
    void Format();
    void Eject();
    void Import();

    BOOL m_bAnchorsSet;
    BOOL m_bColumnsBuilt;
    JBR_DEVICES* m_pDevices;
    CButton m_refresh;
    CButton m_configure;
    CButton m_delete;
    CXTPListCtrl m_list;
    int m_nSortColumn;
    BOOL m_bSortAscending;
    BOOL m_bRestricted;
    BOOL m_bOnlineRow;
    int m_nOnlineRow;
};
