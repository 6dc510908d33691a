#pragma once
// The fixture of the tray's window tests: the tray's language library, the engine of the test
// (in the process, over a data root of the test's own), and the test program's tray application
// object filled as the tray's start-up fills it (engine object, OEM record, messages, folder).
#include <afxwin.h>
#include <string>
#include "CEngUIApp.h"
#include "CPopupControl.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "WindowTest.h"

class TrayTest : public vyxtest::WindowTest
{
protected:
    TrayTest() : WindowTest(vyxtest::kTrayProgram) {}
    void SetUp() override;
    void TearDown() override;

    CEngUIApp& App() { return *GetTrayApp(); }
    // A number of section messaging of "$prefix$config.ini" (fallback when missing).
    int ReadMessaging(const char* key, int fallback);
    void WriteMessaging(const char* key, int value);
    // The toasts the manager holds, oldest first.
    std::vector<CXTPPopupControl*> Toasts();
    // Clicks an item of a toast (by id) as the mouse does.
    bool ClickItem(CXTPPopupControl* pPopup, int nId);
    // Waits until the window's thread has handled what the handler posted.
    void Settle();
};
