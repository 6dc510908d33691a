#pragma once
// The password and secret-key relay: the engine writes a question into "TRelay.tmp" in the relay
// folder of the user's session and sends notification 460 naming that session; the session's tray
// asks the user and writes the answer back (secrets in the support library's enciphered form),
// then creates "TRelay.sig". The engine reads the answer and deletes both files.
#include <afxwin.h>

// Whether the 460 event's first text names this process's session.
BOOL IsRelayForThisSession(const wchar_t* pSessionText);
// This process's session.
DWORD RelaySession();
// Full path of a relay file of this session ("TRelay.tmp", "TRelay.sig"); FALSE when the support
// library has no working folder.
BOOL RelayFilePath(const char* fileName, char* out, DWORD size);

// The wait between two reads of the request (1000 ms): a seam for tests (NULL: Sleep).
typedef void (*RelaySleepFunction)(DWORD milliseconds);
RelaySleepFunction SetRelaySleepFunction(RelaySleepFunction function);
const int kRelayReads = 60;
const DWORD kRelayReadPauseMs = 1000;

// The question types of a secret-key request: the code of a Type text (0 for any other text).
int RelayQuestionType(const CString& strType);
