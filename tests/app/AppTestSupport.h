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
// A frame made from resource 128 as start-up makes it, the application's frame and main window.
void CreateMainFrame(CKestBackXApp& app, CMainFrame*& pFrame);
// The application's frame destroyed if it is still there; the application without frame.
void DestroyMainFrame(CKestBackXApp& app);

} // namespace apptest
