#pragma once
// The Logs view: the job logs the engine keeps, newest first by default, with job type,
// description, start time, errors, warnings, files and bytes. A log opens with its file's
// program or the system's text viewer; logs are deleted after a question. Activating the view
// first brings the imaging tool's reports into the engine's logs.
#include <map>
#include "CViewFramework.h"
#include "XTToolkitPro.h"
#include "VyxEngine.h"

class CLogsView : public CViewFramework
{
    DECLARE_DYNAMIC(CLogsView)
public:
    enum { kColumns = 8, kDateColumn = 2 };

    CLogsView();

    void InitializeView() override;
    void NewScript() override;
    // Reads the logs again (the refresh command, engine notification 100, after deletions).
    void Refresh() override;
    void OnViewActivated() override;
    BOOL IsAvailable() override { return TRUE; }

    // The job type's text (empty for types without one, such as verify).
    static CString JobTypeText(long nJobType);

    // Opens the selected log (only with at most one row selected) through the application's
    // open routine, or, when that finds no program, in the viewer program (the system's text
    // viewer). A log without its file, or that nothing could open, is reported in a message box.
    // FALSE when nothing was opened.
    BOOL OpenSelectedLog();
    // The program that shows a log the system has no program for (empty: notepad.exe of the
    // Windows folder).
    void SetViewerProgram(LPCTSTR lpszProgram) { m_strViewer = lpszProgram; }
    CString ViewerProgram() const;
    // Deletes the selected logs after the question; FALSE when nothing was deleted.
    BOOL DeleteSelectedLogs();
    // Sorts by the column (the header shows it), as a header click does.
    void SortBy(int nColumn, BOOL bAscending);
    // The column clicked: the sorted column reverses its direction, another sorts ascending.
    void OnHeaderClick(int nColumn);
    // Shows the log menu (from the keyboard at the client's top-left + (5, 5)) and carries out
    // the choice.
    void ShowLogMenu(CPoint ptScreen);

    CXTPListCtrl& List() { return m_list; }
    BOOL HasNoLogs() const { return m_bNoLogs; }
    int GetSortColumn() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg void OnOpen();
    afx_msg void OnDelete();
    afx_msg void OnRefreshCommand();
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg LRESULT OnChangeUIState(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void BuildColumns();
    void FillList();
    void SortRows();
    void UpdateButtons();
    static int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    int SelectedCount() const;
    BOOL StartViewer(LPCTSTR lpszPath) const;

    BOOL m_bColumnsBuilt;
    BOOL m_bAnchorsSet;
    BOOL m_bNoLogs;
    BOOL m_bDeleting;
    CButton m_open;
    CButton m_delete;
    CXTPListCtrl m_list;
    CStatic m_label;
    int m_nSortColumn;
    BOOL m_bSortAscending;
    // The records of the listed logs by log id: the rows sort by their values, not their texts.
    std::map<long, JBR_LOG_INFO> m_logs;
    CString m_strViewer;
};
