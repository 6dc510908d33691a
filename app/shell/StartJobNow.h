#pragma once
// The one way the main application starts a saved job script at once: the engine takes the
// script and, when it accepts it, the main window shows the Status view so that the user follows
// the job there. Every run-now command (the Backup, Copy and Restore views, the Device view's
// import job, the command that runs a chosen script, the wizards, the Schedule view) calls it.
#include <afxwin.h>

// Hands the script to the application's engine client with no schedule and the caller's
// remove-on-complete flag (1: the engine deletes the script after the run; callers pass 1 for a
// script saved under a fresh name for this one run, 0 for a script file that stays). The script
// must already be saved; it is neither opened nor checked here, and stays where the caller saved
// it whatever the result.
// 0: the job started and the Status view is in front. Otherwise the code (the engine's, or
// JBR_E_TEXT_TOO_LONG for a path the engine's record cannot hold, JBR_E_INVALID_ARGUMENT for no
// path, ERROR_NOT_READY without an engine client), shown to the user in one error box first.
DWORD StartJobNow(LPCTSTR lpszScriptPath, BOOL bRemoveOnComplete);
