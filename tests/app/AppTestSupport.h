#pragma once
// What the main application's window tests share: the application object prepared as its
// start-up leaves it for the frame and the views (without starting it: no engine link, no tray),
// and a main frame of the real class (the application's private state as a test stages it:
// AppTestState.h).
#include <gtest/gtest.h>
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "AppTestState.h"

namespace apptest {

// The notification mutex (allocated once), not accepting notifications, no callback running, the
// notification actions on, the OEM record, the registered messages and, the first time, the
// registry key of the application's profile.
void PrepareApplication(CKestBackXApp& app, const wchar_t* lpszRegistryKey);
// The parts the frame's commands run (IProgramParts): the job layer's, as in the program (the
// global options, the import of a medium). A window test adds the views it needs itself and
// never runs the start-up, so the views and the start-up wizard of the program's parts are not
// there: a test that reached them fails. Each area's tests link the shell, the job layer and
// their own area only.
void RegisterJobParts();
// A frame made from resource 128 as start-up makes it, the application's frame and main window;
// the frame's commands run the job layer's parts (RegisterJobParts).
void CreateMainFrame(CKestBackXApp& app, CMainFrame*& pFrame);
// The application's frame destroyed if it is still there; the application without frame.
void DestroyMainFrame(CKestBackXApp& app);

} // namespace apptest
