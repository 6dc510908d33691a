#pragma once
// The tray's main window: a hidden modeless dialog that owns the notification-area icon and its
// context menu, starts, stops and restarts the engine service, opens the main application, and
// receives the tray's registered messages and the work that the engine notification handler
// hands to the window's thread (toasts, the timed question).
#include <afxwin.h>
#include <shellapi.h>
#include <XTPTrayIcon.h>

// Private messages of the tray dialog (the handler's work for the window's thread).
#define WM_TRAY_TOAST (WM_APP + 40)      // lParam: a TrayToastRequest* the dialog deletes
#define WM_TRAY_TIMED_BOX (WM_APP + 41)  // lParam: a TrayTimedRequest*; answers the button id

struct TrayToastRequest
{
    int nKind;           // 1 status, 2 failed log, 3 no online device, 4 purge question
    CString strText;
    CString strLink;     // kind 2: the log file
    int nShowDelay;      // ms, -1 until closed
    int nHeight;
};

struct TrayTimedRequest
{
    CString strText;
    DWORD dwTimeoutMs;
};

// The menu's seam: replaces TrackPopupMenuEx (tests choose a command and read the items' states).
typedef UINT (*TrayTrackMenuFunction)(HMENU hMenu, int x, int y, HWND hOwner);
TrayTrackMenuFunction SetTrayTrackMenuFunction(TrayTrackMenuFunction function);

class CTrayDlg : public CDialog
{
public:
    explicit CTrayDlg(CWnd* pParent = NULL);
    ~CTrayDlg() override;

    void RefreshIcon();
    void OpenMainApplication();
    void ShowMenu();
    DWORD GetServiceStatus(BOOL bUpdateMenu);
    void StartService();
    void StopService();
    void RestartService();
    void ReportError(DWORD dwEventId, WORD wType, LPCWSTR lpszFormat, ...);
    void GetLastErrorText(CString& strText);
    // The relay request of the engine (registered message RLXRelayTray).
    LRESULT OnRelayTray(WPARAM wParam, LPARAM lParam);

    CXTPTrayIcon m_trayIcon;
    CString m_strTooltip;
    BOOL m_bMenuOpen;
    wchar_t m_szServiceName[64];
    CString m_strNetExe;
    SHELLEXECUTEINFOW m_seiNet;
    CMenu* m_pMenu;
    UINT m_nIconId;   // the icon the newest log chose

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTerminateApp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStartTrayAnimation(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStopTrayAnimation(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateTrayIcon(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToast(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTimedBox(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The service manager's state of the service (1 stopped when it cannot be asked).
    DWORD QueryState(SC_HANDLE hService);
    BOOL RunNet(LPCWSTR lpszVerbWord, HANDLE* phProcess);
};
