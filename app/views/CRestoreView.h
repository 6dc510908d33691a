#pragma once
// The main window's Restore tab (form 3594): the restore selection pane over placeholder 3168,
// whose job script is the view's job, and the commands run now, options, import, estimate and
// device. The engine's media notifications reach it through SetMediaChanged.
#include "CRestoreSettings.h"
#include "CViewFramework.h"

class CRestoreView : public CViewFramework, public IMediaChangedTarget
{
public:
    CRestoreView();
    ~CRestoreView() override;

    void GetScriptFolder(CString& strFolder) override;
    void InitializeView() override;
    void NewScript() override;
    void Refresh() override;
    void OnViewActivated() override;
    BOOL LoadScript(LPCTSTR lpszPath, CJobScript* pScript) override;
    BOOL SaveScript(LPCTSTR lpszPath) override;
    BOOL CanSaveScript() override;
    void GetScriptPath(CString& strPath) override;
    void OnOptionsChanged() override {}
    BOOL IsAvailable() override { return TRUE; }
    void OnPaneChanged(int nPane) override;

    // IMediaChangedTarget: the pane's media-changed flag and its refresh link (any thread).
    void SetMediaChanged() override;

    // The device-type mask of the device chooser for the open medium's media type.
    static int DeviceMaskFor(int nMediaType);
    // The first activation of the process loads the media tree; tests start a new "process".
    static void ResetFirstActivation();

    CRestoreSettings& Pane() { return m_pane; }

    afx_msg void OnRunNow();
    afx_msg void OnOptions();
    afx_msg void OnImport();
    afx_msg void OnEstimate();
    afx_msg void OnDevice();

protected:
    DECLARE_MESSAGE_MAP()

private:
    CRestoreSettings m_pane;
    BOOL m_bLayoutDone;
};
