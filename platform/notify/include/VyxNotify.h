#pragma once
// VyxNotify: what the main application and the tray share for engine notifications and their
// about box. Its dialogs and texts come from its own language library, VyxNotifyRes<LLL>.dll in
// the running program's folder (LLL: the user's language, else "ENU").
#include <afxwin.h>
#include <VyxEngine.h>
#include <VyxEngineNotify.h>
#include "VyxSignature.h"

// Codes of the wait window: 350 opens it (a third text "hide-btn" hides its Hide button; a first
// text is its message), 351 sets its message to the first text (opening it when it is not open),
// 352 closes it. The window runs on a thread of its own, so it shows and answers while the
// program's UI thread is blocked; it is centred over pMainWnd when that is a window. Every other
// code is traced to the support library's log (level 8). The answer is always
// VYX_NOTIFY_NOT_HANDLED, so the engine hands the event to its other clients (the tray) too.
long CommonNotifyProc(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3, CWnd* pMainWnd);

// The about box (modal): product name, version, build and copyright of the OEM record, asked of
// the engine object when one is given (the program's own record when that fails).
void CommonAboutBox(CControl* pControl, CWnd* pParent);

// The wait window of CommonNotifyProc while it is open (NULL otherwise).
HWND GetCommonWaitWindow();
// Closes the wait window and ends its thread (programs call it before they exit; 352 does the same).
void CloseCommonWaitWindow();

// --- Updates ------------------------------------------------------------------------------------

// The update dialog (modal, over pMainWnd): an update was found (lpszFound, the address the engine
// named, may be NULL), with the box "Do not tell me about updates" bound to *pSilence (1: ticked;
// its state is written back whatever the answer). 1 when the user accepts the update, else 0.
int CommonUpdateChecker(CWnd* pMainWnd, int* pSilence, LPCTSTR lpszFound = NULL);

// Downloads lpszSource (http:, https: or file: only) to lpszTarget with URLDownloadToFileW and a
// progress window over pParent (may be NULL). 2 when the download failed: a refused address, an
// HTTP status of 400 or more, or an error; no file is left at lpszTarget then. Otherwise 0, and
// *pCutOff (set to 0 first) becomes 1 when the transfer ended before the length the server
// announced (the partial file is removed) or the user cancelled it.
int CommonUpdateDownload(CWnd* pParent, int* pCutOff, LPCTSTR lpszSource, LPCTSTR lpszTarget);
