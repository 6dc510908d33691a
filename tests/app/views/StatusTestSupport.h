#pragma once
// The world of the Status view's tests: the application object (not started; the fixture sets up
// what the view, the job start and the dialogs ask of it), a main frame of the real class with a
// plain test view and the real Status view, the engine of the test program as the application's
// engine client, and a top-level window that counts the cancel broadcasts it receives.
#include "WindowTest.h"
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "CStatusView.h"
#include "ShellIds.h"
#include <string>

// The application object of the test program.
extern CKestBackXApp theApp;

namespace statustest {

// A view of the frame other than the Status view (template 3601 of the test program).
class CPlainView : public CViewFramework
{
public:
    CPlainView() : CViewFramework(VIEW_WELCOME, IDS_TAB_WELCOME, 10, 0) {}
    void InitializeView() override {}
    void NewScript() override {}
    void Refresh() override {}
};

// A hidden top-level window that counts "WM_KESTRKVO_CANCELLED".
class CancelWatcher
{
public:
    CancelWatcher();
    ~CancelWatcher();
    int Count() const;

private:
    HWND m_hWnd;
};

class StatusTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The control of the Status view with this id, and its text.
    HWND Item(int nId) const;
    std::wstring Text(int nId) const;
    bool Visible(int nId) const;
    bool Enabled(int nId) const;
    int Position(int nId) const;

    // The engine's folder for new job scripts (the only folders it runs scripts from).
    std::wstring ScriptFolder() const;
    // A saved script backing up the folder to the engine's first backup device; its path.
    std::wstring SaveBackupScript(const std::wstring& folder, int nJobType = 1);
    // A folder of files to back up, made below the temporary folder.
    void MakeTree(const std::wstring& folder, int nFiles, size_t nBytes);
    // Every object of a job waits this long (the engine's debug options; 0 turns it off).
    void PaceJobs(DWORD dwMilliseconds);
    // A folder device of the engine on the folder, as the engine lists it; and its removal.
    JBR_DEVICE AddFolderDevice(const std::wstring& folder);
    void DeleteFolderDevice(const std::wstring& folder);
    bool JobIdle();
    // A job still running is stopped, so that the next test finds the engine idle.
    void StopJob();
    // The newest job log and its text.
    JBR_LOG_INFO NewestLog();
    std::string LogText(long nLogId);
    // Removes what the backups of SaveBackupScript leave in the engine's data: their job logs
    // and their medium "StatusTest", so that a later run or another test does not see them.
    void RemoveBackupTraces();

    CMainFrame* m_pFrame = NULL;
    CPlainView* m_pPlain = NULL;
    CStatusView* m_pStatus = NULL;
};

// A status record as the engine reports one.
JBR_JOBSTATUS Record(long nJobType, long nState);

} // namespace statustest
