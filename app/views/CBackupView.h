#pragma once
// The main window's Backup tab: the job's name, the selection pane (whose job script is the
// view's job), the job's device with the device chooser, and the commands run now, schedule,
// options and estimate.
#include "CViewFramework.h"
#include "CBackupSettings.h"

class CBackupView : public CViewFramework, public IDefaultDeviceTarget
{
    DECLARE_DYNAMIC(CBackupView)
public:
    CBackupView();
    ~CBackupView() override;

    void InitializeView() override;
    void NewScript() override;
    void Refresh() override;
    BOOL LoadScript(LPCTSTR lpszPath, CJobScript* pScript) override;
    BOOL SaveScript(LPCTSTR lpszPath) override;
    BOOL CanSaveScript() override;
    void GetScriptPath(CString& strPath) override;
    // The script dialogs start in the folder of the view's job type.
    void GetScriptFolder(CString& strFolder) override;
    void GetSuggestedFileName(CString& strName) override;
    void OnOptionsChanged() override {}
    BOOL IsAvailable() override { return TRUE; }
    virtual void ShowOptions();

    // Shows the job's device text again (the application changed the job's online device).
    void UpdateDeviceText();
    // Tells the application whether the job's device is the engine's online device, for the
    // quota display.
    void UpdateDeviceQuota();
    BOOL IsOnlineDevice() const { return m_bOnlineDevice; }
    // The application set a new default device (its online device): the job takes it.
    void TakeDefaultDevice(const CJobScript& defaults) override;

    CBackupSettings& Pane() { return m_pane; }
    CJobScript& Script() { return m_pane.Script(); }
    // The path the last run now saved the job under.
    const CString& LastRunScript() const { return m_strLastRunScript; }

    afx_msg void OnRunNow();
    afx_msg void OnSchedule();
    afx_msg void OnEstimate();
    afx_msg void OnChooseDevice();

protected:
    afx_msg void OnOptions();
    afx_msg void OnJobNameChange();
    afx_msg void OnDeviceTextChange();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void TakeJobName();
    CBackupSettings m_pane;
    BOOL m_bLayoutDone;
    BOOL m_bOnlineDevice;
    CString m_strLastRunScript;
};
