#pragma once
// The world of the start-up wizard's tests: the Backup tests' application object and frame (the
// user's Desktop and Documents redirected to folders of the test's own), the application's
// folders, image lists and the product's predefined filters, and the wizard run modally under a
// driver with helpers that press its buttons, activate tiles and read its pages.
#include "BackupTestSupport.h"
#include "CJobScript.h"
#include "startup/CSuperWiz.h"
#include "WizardsIds.h"
#include "ShellServicesIds.h"
#include "views/RestoreIds.h"
#include "TestTempDir.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace startuptest {

// The imaging component counts as not installed unless a test says so.
class StartupTest : public backuptest::BackupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the wizard modally; the action drives it once it is shown (the wizard is ended with
    // IDCANCEL afterwards when the action left it open). Further modal windows (the device
    // chooser, the estimate) go to the nested action, which must end them.
    void RunWizard(CSuperWiz& wizard, const std::function<void(CSuperWiz&)>& action,
                   const std::function<void(CWnd*)>& nested = std::function<void(CWnd*)>());
    // Activates tile nIndex of the tile control nTilesId on the wizard's current page (the
    // control's own activation, as Enter on a selected tile gives it).
    static void ActivateTile(CSuperWiz& wizard, UINT nTilesId, int nIndex);
    static void Press(CSuperWiz& wizard, UINT nButtonId);
    // The current page's window and a control of it.
    static HWND PageWindow(CSuperWiz& wizard);
    static HWND PageItem(CSuperWiz& wizard, UINT nId);
    // The buttons shown, in the order 4144, 4184, 4145, 4185, 5831, 5832.
    static std::vector<UINT> ShownButtons(CSuperWiz& wizard);
    static std::wstring Text(HWND hWnd);
    std::wstring Txt(UINT nId) const { return std::wstring(Language().Text(nId).GetString()); }
    static bool Visible(HWND hWnd) { return hWnd != NULL && (::GetWindowLongW(hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

    // A click of the mouse on the first link of a link control; the addresses the program opened
    // meanwhile (through the shell's seam for addresses: nothing is launched).
    static std::vector<std::wstring> ClickLink(HWND hLink);

    // The folder the wizard saves its jobs in (folder 16) and the OEM script extension.
    std::wstring WizardFolder() const;
    std::wstring ScriptOf(const std::wstring& name) const;
    // The engine's schedules.
    std::vector<JBR_SCHEDULE> Schedules();
    // StartupWizard of "$prefix$config.ini" (-1 when absent).
    int StartupSetting() const;
    // A file in the redirected Documents folder, removed at the end of the test.
    std::wstring DocumentsFile(const std::wstring& name, const std::string& bytes);
    std::wstring Documents() const;

    // The device library's questions answered by the test: an online store of that name on the
    // remote stores' WebDAV test server, or every question cancelled. DeviceQuestions() counts
    // the questions asked.
    void AnswerDeviceLibrary(const std::wstring& strStoreName, bool bCancel = false);
    int DeviceQuestions() const;
    // The engine's online devices (device type 10).
    std::vector<JBR_DEVICE> OnlineDevices();
    // The imaging component installed, with the program folder's imaging tool (its hand-off
    // folder made; the hand-off file removed after the test).
    void UseImagingTool();
    // The job scripts (*.scr) in the folder of new scripts.
    std::vector<std::wstring> NewScripts() const;
    // Every object of every job of the engine waits so long (0: no wait; the test's end puts 0
    // back and stops a job still running).
    void PaceJobs(DWORD dwMilliseconds);
    // Waits until a job has logged after nLogBefore and the engine is idle; its log.
    bool WaitForJob(long nLogBefore, JBR_LOG_INFO& log, const char* pszWhat);
    long NewestLogId();

    std::vector<std::wstring> m_documentsFiles;

private:
    BOOL m_bInstalledDR = FALSE;  // the application's, put back after the test
    HMODULE m_hDevCfg = NULL;
    CString m_strHandOff;
    bool m_bPaced = false;
};

// A new local backup of the documents to a folder device of the test's own, made through the
// wizard: the chooser's choice of the device, the walk to the destination page, the whole job.
class BackupJobTest : public StartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The chooser's folder of the test's device chosen, and OK.
    void ChooseDevice(CWnd* pWnd);
    // From the welcome page to the destination page of a new local backup of the documents.
    void NewLocalBackupToDestination(CSuperWiz& w);
    // The whole job (daily, scheduled), finished with Finish or with Finish and Run; its script.
    std::wstring MakeJob(const std::wstring& name, bool bShots = false, bool bRun = false);
    // Opens the job of that row of the opener and goes on to the destination page.
    void OpenToDestination(CSuperWiz& w, const std::wstring& name);
    // From the main page to the schedule page of a new local backup of the documents named so,
    // to the test's device.
    void NewJobToSchedule(CSuperWiz& w, const std::wstring& name);
    // An online device of the engine's (no server), named for the test; its name.
    std::wstring AddOnlineDevice();

    std::unique_ptr<backuptest::TestTree> m_tree;
    std::unique_ptr<JBR_DEVICES> m_devices;
    JBR_DEVICE m_device = {};
};

} // namespace startuptest
