#pragma once
// Small services the whole main application shares: size, number and date texts, the support
// library's folders as text, a network drive's connection, the trace line into the engine's log,
// the start of a companion program, quotes stripped from a name, and the one routine through
// which web and help addresses are opened.
#include <afxwin.h>

// Bytes as "%.2f GB" (above 0x3CCCCCCC bytes), "%.2f MB" (above 0xF3333 bytes) or "%d KB"
// (rounded up: 1 byte gives 1 KB, 1024 bytes 2 KB), into the caller's buffer of 64 characters
// at least.
void FormatSizeText(__int64 nBytes, wchar_t* pBuffer);
// Bytes as "0 KB", "1 KB" below 1024 bytes, "%s KB" grouped (truncated) up to 0xFFFFF bytes,
// "%.2f MB" up to 0x3FFFFFFF bytes, "%.2f GB" (per 1000 MiB) above; into strText, which it answers.
CString& FormatSizeShort(CString& strText, __int64 nBytes);
// The number in decimal with "," between groups of three digits ("-1,234,567"); into strText.
CString& FormatNumberGrouped(CString& strText, __int64 nNumber);
// The support library's folder of the number (SVC_FOLDER_..., Vyxw32sup.h) as wide text, without
// a trailing backslash; empty when the map holds no such folder.
CString GetPathMap(DWORD nFolder);
// Replaces a network drive's letter at the start of the path by its connection
// ("\\server\share"); FALSE when nothing changed (no drive letter, not a network drive).
BOOL MapDriveToUNC(CString& strPath);
// Local short date, a blank, local time; empty when the time cannot be converted.
CString FormatDateTime(long nTime);
CString FormatDateTime64(__int64 nTime);
// One line of the engine's log (the support library's log) at the level; the text is written
// verbatim (it is an argument of a fixed format, never the format).
void WriteLogMessage(LPCTSTR lpszText, DWORD nLevel);
// Starts the command line unless a semaphore of that name exists (then nothing); waits 1000 ms
// after a start. A failure to start is not reported.
void StartProcessIfNotRunning(LPCTSTR lpszSemaphore, LPCTSTR lpszCommandLine, LPCTSTR lpszFolder);
// The same start without the wait: TRUE when a process was started.
BOOL LaunchProcessIfNotRunning(LPCTSTR lpszSemaphore, LPCTSTR lpszCommandLine, LPCTSTR lpszFolder);
// Waits for a thread to end and lets its handle go (hThread is NULL then); false when there was
// none.
bool JoinThread(HANDLE& hThread);
void StartTrayProgram(LPCTSTR lpszName, LPCTSTR lpszCommandLine);
// The text (at most 1023 characters) in a process-wide buffer; when it begins with a double
// quote, only what stands up to the next double quote (or the end). For the UI thread only.
LPCTSTR StripQuotes(LPCTSTR lpszText);
// The file name of a path without folder and extension; FALSE for an empty path or name.
BOOL GetFileTitleFromPath(LPCTSTR lpszPath, CString& strName);
// The command line that starts a program of the program folder: its full path, quoted.
CString ProgramCommandLine(LPCTSTR lpszFolder, LPCTSTR lpszProgram);

// Opens a web or help address with the shell ("open"). Tests and the Wine run replace the
// routine (SetOpenAddressRoutine answers the previous one); NULL restores the shell's.
typedef BOOL (*VYX_OPEN_ADDRESS)(LPCTSTR lpszAddress);
BOOL OpenAddress(LPCTSTR lpszAddress);
VYX_OPEN_ADDRESS SetOpenAddressRoutine(VYX_OPEN_ADDRESS pfnRoutine);

// Work on worker threads that hold an engine client of their own (the long-operation dialog)
// counts itself here from its start to its last message: the main frame's close waits until none
// runs, so that no window a worker reports to is destroyed under it and the engine is not ended
// while a worker holds a client.
void BeginWorkerOperation();
void EndWorkerOperation();
LONG RunningWorkerOperations();
