#pragma once
// The tray's toast manager: builds the four kinds of toast (operation status, failed job with a
// link to its log, no online device with a set-up link, the missed-schedules question) with the
// toolkit's pop-up control, stacks each new one above those still open, keeps them in a list and
// answers clicks on their items. It lives on the tray's window thread; the engine notification
// handler reaches it through the tray dialog.
#include <afxwin.h>
#include <afxcoll.h>
#include <XTPPopupControl.h>

class CPopupControl : public CWnd
{
public:
    CPopupControl(LPCTSTR lpszText, int nAnimation, int nAnimateDelay, int nShowDelay, BOOL bAllowMove);
    ~CPopupControl() override;

    void SetOptions(LPCTSTR lpszText, int nAnimation, int nAnimateDelay, int nShowDelay, BOOL bAllowMove);
    // Builds and shows a toast of a kind (1 to 4); FALSE for another kind or a toast that could
    // not be shown.
    BOOL Show(int nKind);
    // Closes every toast still open (the program's end and tests).
    void CloseAll();

    DWORD ReadTimeOutFailedLogToast(LPCWSTR lpszKey = L"TimeOutFailedLogToast");
    DWORD WriteTimeOutFailedLogToast(LPCWSTR lpszKey = L"TimeOutFailedLogToast");
    DWORD WriteMessagingSetting(int nValue, LPCWSTR lpszKey);
    // Reads and resets the question toast's answer in one step (0 none, 1 or 2).
    int TakeAnswer() { return static_cast<int>(InterlockedExchange(&m_nAnswer, 0)); }

    // Whether a path is a log file of the engine's logs folder (the only files the log link opens).
    static BOOL IsEngineLogFile(LPCTSTR lpszPath);

    int m_nWidth;
    int m_nHeight;
    volatile LONG m_nAnswer;
    CString m_strText;
    int m_nOffsetX;
    int m_nAnimation;
    int m_nAnimateDelay;
    int m_nShowDelay;
    BOOL m_bAllowMove;
    BOOL m_bDontShowAgain;
    wchar_t m_szSuppressKey[260];
    int m_nTimeOutFailedLogToast;
    CString m_strLinkTarget;
    CPtrList m_listToasts;
    CXTPPopupControl* m_pCurrent;
    POINT m_ptLast;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    BOOL CreateOwnerWindow();
    void PlaceToast(int nWidth, int nHeight);
    LRESULT OnPopupNotify(WPARAM wParam, LPARAM lParam);
    void LayoutToast(CXTPPopupControl* pPopup, int nKind);
    void SetUpOnlineDevice();
    void CloseToast(CXTPPopupControl* pPopup);
};

// The one toast manager of the process.
CPopupControl& ThePopupControl();

// The name of the question toast's event.
extern const wchar_t kResponseEventName[];
