#pragma once
// The tray's engine notification handler: the callback registered with the engine. The client
// library calls it on its own threads, so it touches no window directly: the icon's messages and
// the relay request are sent to the tray dialog without waiting, toasts are posted to it, and only
// the timed question (458) waits for the window's thread, because its answer is the result.
#include <VyxEngine.h>

long TrayNotificationHandler(CControl* pControl, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);

// The seam of the log printing (461): the program started for the command line (Notepad's, with
// the quoted log path), NULL for the real start. Answers whether the program ran.
typedef BOOL (*TrayPrintFunction)(const wchar_t* commandLine);
TrayPrintFunction SetTrayPrintFunction(TrayPrintFunction function);
// The longest wait for the printing program.
const unsigned long kTrayPrintWaitMs = 120000;
