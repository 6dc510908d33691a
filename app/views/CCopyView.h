#pragma once
// The main window's Copy tab: copy jobs that copy a selection of files, folders or stored objects
// to a destination device in one of three ways (Normal, Mirror, Sync), with the commands run now,
// schedule, options, estimate and the choice of the destination.
#include "CViewFramework.h"
#include "CCopySettings.h"

class CCopyView : public CViewFramework
{
    DECLARE_DYNAMIC(CCopyView)
public:
    CCopyView();
    ~CCopyView() override;

    void InitializeView() override;
    void NewScript() override;
    void Refresh() override;
    BOOL LoadScript(LPCTSTR lpszPath, CJobScript* pScript) override;
    // The job's session name becomes the file's title, then the job is saved.
    BOOL SaveScript(LPCTSTR lpszPath) override;
    BOOL CanSaveScript() override;
    void GetScriptPath(CString& strPath) override;
    // The script dialogs start in the folder of the view's job type.
    void GetScriptFolder(CString& strFolder) override;
    BOOL IsAvailable() override { return TRUE; }
    virtual void ShowOptions();

    void UpdateDeviceText();
    CCopySettings& Pane() { return m_pane; }
    CJobScript& Script() { return m_pane.Script(); }
    // The path the last run now saved the job under (empty when it started nothing).
    const CString& LastRunScript() const { return m_strLastRunScript; }

    afx_msg void OnRunNow();
    afx_msg void OnSchedule();
    afx_msg void OnEstimate();
    afx_msg void OnChooseDevice();

protected:
    afx_msg void OnOptions();
    DECLARE_MESSAGE_MAP()

private:
    CCopySettings m_pane;
    BOOL m_bLayoutDone;
    CString m_strLastRunScript;
};
