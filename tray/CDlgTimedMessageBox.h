#pragma once
// A standard message box whose text counts the seconds down and which presses its default button
// by itself when the time runs out. While the box runs, a thread timer finds its window (a dialog
// of this thread with the caption) and its text, updates the count-down and, at the time-out,
// posts the default button's command.
#include <afxwin.h>
#include <afxcoll.h>

class CDlgTimedMessageBox
{
public:
    CDlgTimedMessageBox(UINT nStyle, LPCTSTR lpszMessage, LPCTSTR lpszCaption, DWORD dwTimeout, int nDefaultId,
                        LPCTSTR lpszCountdownFormat, HWND hwndOwner);
    virtual ~CDlgTimedMessageBox();

    // Shows the box and answers the button that ended it; *pAnswered (may be NULL) is TRUE when
    // the user ended it, FALSE when the time-out did.
    int DoModal(BOOL* pAnswered);
    static int MessageBox(UINT nStyle, LPCTSTR lpszMessage, LPCTSTR lpszCaption, DWORD dwTimeout, int nDefaultId,
                          LPCTSTR lpszCountdownFormat, HWND hwndOwner, BOOL* pAnswered);

    void OnTick();
    void FindWindows();
    CString CurrentText(DWORD dwLeftMs) const;

    HWND m_hwndOwner;
    HWND m_hwndBox;
    HWND m_hwndText;
    HWND m_hwndDefault;
    CString m_strMessage;
    CString m_strCountdownFormat;
    CString m_strCaption;
    CString m_strShown;
    UINT m_nStyle;
    DWORD m_nTimeout;
    DWORD m_nStartTick;
    UINT_PTR m_nTimerId;
    BOOL m_bRunning;
    BOOL m_bTimedOut;
    int m_nDefaultId;
};

void CALLBACK TimedMessageBoxTimerProc(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);

// The system's MessageBox as the timed box calls it: a seam for tests (NULL: the real one).
typedef int (*TimedMessageBoxFunction)(HWND hwndOwner, LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nStyle);
TimedMessageBoxFunction SetTimedMessageBoxFunction(TimedMessageBoxFunction function);
