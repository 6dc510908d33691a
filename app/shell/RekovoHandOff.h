#pragma once
// Pieces of the hand-off to the imaging tool (CKestBackXApp::RunRekovoTool) that tests reach.
#include <afxwin.h>

// Full path of "drparams.tmp" in the support library's hand-off folder (19); empty when unknown.
CString GetHandOffFilePath();
// Deletes the old file (only a missing one may stay missing) and makes the new one: UTF-16 with a
// byte-order mark, with the access list of GetHandOffSecurityText. FALSE when any step fails.
BOOL CreateHandOffFile(LPCTSTR lpszPath);
// The file's access list: full access for the running user, the administrators and the system,
// nobody else (a protected list, no inherited entries).
CString GetHandOffSecurityText();
// "<program folder>\DR\Rekovo.exe", or "Rekovo64.exe" for a program under WOW64.
CString GetRekovoProgramPath(LPCTSTR lpszProgramFolder, BOOL bWow64);
// The imaging tool the application starts: the 64-bit one on 64-bit Windows, for the 32-bit
// application under WOW64 as for the 64-bit one.
CString GetRekovoProgram(LPCTSTR lpszProgramFolder);
// Called with the descriptor the file is created with (Wine keeps no access lists, so tests look
// at the descriptor itself); answers the previous hook.
typedef void (*HANDOFF_SECURITY_HOOK)(PSECURITY_DESCRIPTOR pDescriptor);
HANDOFF_SECURITY_HOOK SetHandOffSecurityHook(HANDOFF_SECURITY_HOOK pfnHook);
