#pragma once
// The world of the schedule tests: the Status tests' application object and frame (with the
// Status view) plus the Schedule view, the schedule dialog run modally under a driver, the pages'
// controls found on the page shown, and schedules made and removed through the engine.
#include "StatusTestSupport.h"
#include "CJobScript.h"
#include "CScheduleOptDlg.h"
#include "CScheduleView.h"
#include <functional>
#include <string>
#include <vector>

namespace schedtest {

// A fresh record as the callers make one: zeroed, the mode and the start given.
JBR_SCHEDULE MakeRecord(int nMode, LONGLONG start);
// The local calendar time of a start, and a start from local calendar fields (daylight saving
// decided by the library).
SYSTEMTIME LocalOf(LONGLONG start);
LONGLONG StartOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);

// The page of the dialog shown over its placeholder (NULL: none), and a control of it.
HWND ShownPage(HWND hDialog);
HWND PageItem(HWND hDialog, int nId);
bool GetPicker(HWND hPicker, SYSTEMTIME& value);
bool SetPicker(HWND hPicker, const SYSTEMTIME& value);

// A logon for the support library's seam (Wine's own takes any password): it takes only the
// password "right" and keeps what it was asked for, "user|domain|password", in g_logons.
extern std::vector<std::wstring> g_logons;
BOOL WINAPI RecordedLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token);

class ScheduleTest : public statustest::StatusTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the dialog over the script and the record in the mode; the action drives it (it must
    // end it). The result of DoModal; the test fails when the dialog did not end in time.
    INT_PTR RunDialog(CJobScript& script, JBR_SCHEDULE& record, int nMode, const std::function<void(HWND)>& action,
                      CWnd* pParent = NULL);
    // The engine's schedules, in its order.
    std::vector<JBR_SCHEDULE> Schedules();
    // Adds a schedule of the script straight to the engine; its id.
    long AddSchedule(const std::wstring& script, int nMode, LONGLONG start, const wchar_t* name = NULL);
    void DeleteAllSchedules();
    // A saved backup script of a small tree in the engine's script folder (made once per test).
    std::wstring BackupScript();

    // The view's rows and a cell's text.
    int Rows() const;
    std::wstring Cell(int nRow, int nColumn) const;
    // Selects exactly these rows of the view's list.
    void SelectRows(const std::vector<int>& rows);

    CScheduleView* m_pView = NULL;
    std::wstring m_backupScript;
};

} // namespace schedtest
