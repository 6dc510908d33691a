#pragma once
// Pieces of the default scripts (CKestBackXApp::CreateDefaultScripts) that tests reach.
#include <windows.h>

// The local date the default schedules start from (NULL: today, as the clock gives it) and the
// pause between two additions (1000 ms unless a test sets another).
void SetDefaultScheduleClock(const SYSTEMTIME* pNow, DWORD dwPauseMs);
// The start of a default schedule of that date: 12:15 local time, of the coming Thursday for a
// full backup, else of that day (a Saturday: the next Monday; a Thursday: the next day).
LONGLONG DefaultScheduleStart(const SYSTEMTIME& today, BOOL bFull);
