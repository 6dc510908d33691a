#pragma once
// The tray controller's application object: one per process. Its start-up connects to the
// engine, creates the hidden tray dialog (the icon, the menu, the engine notification handler),
// shows the online-devices toast when no online device is set up, runs its own message loop with
// a one-second thread timer (the delayed update check the engine asks for) and releases the
// engine at the end; the exit code is the code of the quit message that ended the loop.
#include <afxwin.h>
#include <VyxEngine.h>
#include "CJobScript.h"

class CTrayDlg;

class CEngUIApp : public CWinApp
{
public:
    CEngUIApp();
    ~CEngUIApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Settings of section messaging of "$prefix$config.ini"; each answers 0 or the support
    // library's code (a file that cannot be opened leaves the value as it was).
    DWORD ReadSuppressOnlineQueries();
    DWORD ReadSuppressOperationStatus();
    DWORD ReadOperationStatusToastTimeOut();
    DWORD ReadPurgeMissedSchedulesToast();
    DWORD ReadMessagingSetting(int* pValue, LPCWSTR lpszKey);
    // UpdateNotify of section logs of "$prefix$def.ini": read into m_nUpdateNotify, or written.
    DWORD ExchangeUpdateNotify(BOOL bWrite);
    BOOL IsFakeBuild99();
    // An online device (type 10, the online store) is set up.
    BOOL HasOnlineDevice();
    BOOL LoadSkinSettings(CString& strSkin, CString& strSkinSection, CString& strImages, CString& strImagesSection);
    BOOL LoadSkin();
    // The delayed update check: once per request of the engine (453), never forced.
    void RunUpdateCheck();

    CControl* m_pControl;
    CJobScript m_jobScript;
    JBR_OEM_INFO m_oemInfo;
    wchar_t m_szModuleDir[4096];
    UINT m_nMsgTerminateApp;
    UINT m_nMsgStartTrayAnimation;
    UINT m_nMsgStopTrayAnimation;
    UINT m_nMsgUpdateTrayIcon;
    UINT m_nMsgRelayTray;
    CString m_strModuleDir;
    volatile LONG m_bUpdateRequested;
    int m_nUpdateNotify;
    int m_nSuppressOnlineQueries;
    int m_nSuppressOperationStatus;
    int m_nOperationStatusToastTimeOut;
    int m_nPurgeMissedSchedulesToast;
    HANDLE m_hInstanceSemaphore;
    CTrayDlg* m_pTrayDlg;

    // Registers the five window messages in their order.
    void RegisterMessages();

protected:
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    UINT_PTR m_nTimer;
};

// The tray's application object (NULL when the process has none).
CEngUIApp* GetTrayApp();

// The names of the tray's single-instance semaphore and of the window messages.
extern const wchar_t kTraySemaphore[];
extern const wchar_t kMsgTerminateApp[];
extern const wchar_t kMsgStartTrayAnimation[];
extern const wchar_t kMsgStopTrayAnimation[];
extern const wchar_t kMsgUpdateTrayIcon[];
extern const wchar_t kMsgRelayTray[];
extern const wchar_t kMsgActivate[];
extern const wchar_t kAppSemaphore[];
extern const wchar_t kDefaultProductName[];
