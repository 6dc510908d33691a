#pragma once
// The Schedule view: every schedule the engine holds, one row each (newest first as the engine
// numbers them) with its name and state icon, frequency, account, last run, result, start and
// state. From here the user makes, changes, deletes, enables and disables schedules, runs one at
// once, opens its last log or its job script, pauses and resumes the whole scheduler and opens
// the retention job. The list is filled again on the engine's schedule notification (106) and the
// frame's refresh command, always on the view's thread; a command that walks the selected rows
// holds the fill off until it is done.
#include <afxcmn.h>
#include "CViewFramework.h"
#include "XTPListCtrl.h"
#include "VyxEngine.h"

class CScheduleView : public CViewFramework
{
    DECLARE_DYNCREATE(CScheduleView)
public:
    enum { kColumns = 7, kStateIcons = 5 };

    CScheduleView();

    void InitializeView() override;
    void NewScript() override {}
    void Refresh() override;
    BOOL IsAvailable() override { return TRUE; }

    // The list's texts of one schedule, column by column (dates in the user's locale).
    static CString ColumnText(const JBR_SCHEDULE& schedule, int nColumn);
    // The small image list's slot of a schedule state's icon.
    static int StateIconSlot(int nStatus);

    CXTPListCtrl& List() { return m_listSchedules; }
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }

    // The commands, as the buttons, keys and menu run them.
    void OnNewSchedule();
    void OnEditSchedule();
    void OnDeleteSchedules();
    void OnDisableSchedules() { SetSchedulesDisabled(TRUE); }
    void OnEnableSchedules() { SetSchedulesDisabled(FALSE); }
    void OnRunScheduleNow();
    void OnViewLog();
    void OnOpenScript();
    void OnSchedulerToggle();
    void OnRetentionJob();
    void UpdateButtons();
    // TRUE when the schedule's job script was written by the start-up wizard.
    BOOL IsWizardSchedule(long nId);

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnChangeUIState(WPARAM wParam, LPARAM lParam);
    afx_msg void OnListDoubleClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnListItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    void InsertColumns();
    void FillList();
    void SetSchedulesDisabled(BOOL bDisable);
    // The id of the first selected row (-1: none) and the number of selected rows.
    long FirstSelectedId() const;
    int SelectedCount() const;
    BOOL GetFirstSelected(JBR_SCHEDULE& schedule);

    CButton m_btnDelete;
    CButton m_btnEdit;
    CButton m_btnNew;
    CButton m_chkScheduler;
    CXTPListCtrl m_listSchedules;
    BOOL m_bBusy;
    BOOL m_bEmpty;
    BOOL m_bAnchorsSet;
    BOOL m_bColumnsInserted;
    int m_nSortColumn;
    BOOL m_bSortAscending;
};
