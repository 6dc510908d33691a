#pragma once
// The start-up splash: the picture 3008 on template 3597 with the version line (3172), the
// status line (3170) and the edition's information line (4149). Each status and title change is
// drawn at once and stays on the screen for at least 100 ms while the start goes on: the next
// change, or the splash's close, waits for what is left of those 100 ms.
//
// The splash is shown without being activated (SW_SHOWNOACTIVATE) and never takes the focus: it
// has nothing to type into. Under Wine an activated window is also handed to the X window
// manager, and closing it then waits up to 2 s for the manager's answer, which never comes on a
// screen without one: the main window, painted by then, would not answer for those 2 s.
#include "CCustomDialog.h"
#include <deque>
#include <mutex>

class CSplashDlg : public CCustomDialog
{
public:
    // bDarkText: black texts (editions with a light picture) instead of white.
    explicit CSplashDlg(BOOL bDarkText = FALSE, CWnd* pParent = NULL);
    BOOL Create(CWnd* pParent = NULL);
    // Waits for the rest of the last line's 100 ms, then closes.
    BOOL DestroyWindow() override;
    void SetTitleLine(LPCTSTR lpszText);
    void SetStatusLine(LPCTSTR lpszText);
    void SetStatusLineId(UINT nStringId);
    void SetInfoLine(LPCTSTR lpszText);
    // The thread whose message loop the end of the session ends (PostQuitMessage there); 0, the
    // default, is the splash's own thread.
    void SetQuitThread(DWORD dwThreadId) { m_dwQuitThread = dwThreadId; }
    CString m_strTitle;
    CString m_strStatus;
    CString m_strInfo;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnEndSession(BOOL bEnding);
    DECLARE_MESSAGE_MAP()

private:
    void PushTexts();
    // Stores the line's text and shows it at once, after the rest of the last held line's time;
    // with bHold the new line is held for 100 ms.
    void ShowText(CString& strLine, LPCTSTR lpszText, BOOL bHold);
    // Waits until the held line has been on the screen for 100 ms.
    void WaitForHeldLine();
    BOOL m_bDarkText;
    BOOL m_bHeld;          // a line is held
    DWORD m_dwHeldSince;   // when it was shown (GetTickCount)
    DWORD m_dwQuitThread;
};

// The start-up splash on a thread of its own. The thread makes the splash (modeless, without
// parent, centred, its information line set) and shows it without activating it, then shows each
// line it is given in their order, each for its 100 ms (CSplashDlg), while the caller goes on:
// the caller never waits for a line. Start returns at once, and the caller does what loads no
// library meanwhile; WaitShown returns once the splash is on the screen, before the start's steps
// that load libraries and connect to the engine: a window made on another thread meanwhile waits
// for them (Wine's loader lock), so the splash would come up only after them. Close asks the
// splash to close once its last line has had its time; Join waits until it has (the destructor
// joins).
class CSplashScreen
{
public:
    CSplashScreen();
    ~CSplashScreen();
    CSplashScreen(const CSplashScreen&) = delete;
    CSplashScreen& operator=(const CSplashScreen&) = delete;

    // Starts the splash's thread; FALSE when it could not be started (then nothing is shown).
    // The end of the session ends the calling thread's message loop, as it would with the splash
    // on that thread.
    BOOL Start(BOOL bDarkText, LPCTSTR lpszInfo);
    // Waits until the started splash is shown (at most a few seconds).
    void WaitShown();
    void SetStatusLineId(UINT nStringId);
    void SetTitleLine(LPCTSTR lpszText);
    void Close();
    void Join();

private:
    struct Line
    {
        enum Kind { Status, Title, End } kind;
        CString strText;
    };
    void Post(Line::Kind kind, LPCTSTR lpszText);
    static DWORD WINAPI Run(void* pScreen);
    std::mutex m_lock;
    std::deque<Line> m_lines;
    HANDLE m_hWake;    // set when a line is posted
    HANDLE m_hShown;   // set when the splash is shown (or could not be made)
    HANDLE m_hThread;
    BOOL m_bDarkText;
    CString m_strInfo;
    DWORD m_dwStarter;
    bool m_bClosed;
};
