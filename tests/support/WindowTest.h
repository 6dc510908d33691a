#pragma once
// The fixture of a window test: the program's real language library from the program folder, the
// engine (in this process by default, the real engine service over COM when the test program is
// built with vyx_add_window_test(... SERVICE)), the test thread in a single-threaded apartment as
// the programs' window threads are, and pictures named after the test. See README.md.
//
//     class DevicesViewTest : public vyxtest::WindowTest {};
//     TEST_F(DevicesViewTest, ListsTheEnginesDevices)
//     {
//         CDevicesView view(Engine());                 // the engine object of the test
//         ASSERT_TRUE(view.Create(...));                // templates come from the language library
//         EXPECT_TRUE(vyxtest::WaitUntil([&] { return view.Count() > 0; }, vyxtest::budget::kWindowMs, "a device row"));
//         Shot(view.m_hWnd);                            // %TEMP%\vyx-shots\DevicesViewTest.ListsTheEnginesDevices.png
//     }
//
// A fixture for another program passes its name: WindowTest(vyxtest::kTrayProgram).
#include <afxwin.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "TestBudgets.h"
#include "TestEngine.h"
#include "TestLanguage.h"
#include "TestProcess.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace vyxtest {

class WindowTest : public ::testing::Test
{
protected:
    explicit WindowTest(const wchar_t* program = kMainProgram) : m_program(program) {}

    // The engine service is installed and started once for the suite (service programs only).
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Enters the apartment, loads the language library and starts the engine; the test stops
    // at the first that fails.
    void SetUp() override;
    void TearDown() override;

    // The engine object of the test (never null once SetUp succeeded).
    CControl* Engine() const { return m_engine.Control(); }
    TestEngine& EngineSession() { return m_engine; }
    const LanguageLibrary& Language() const { return *m_lang; }

    // Saves the window as the test's picture (suffix: one of several) and answers its path; the
    // test fails when no picture could be written.
    std::wstring Shot(HWND hWnd, const wchar_t* suffix = NULL);

private:
    const wchar_t* m_program;
    std::unique_ptr<LanguageLibrary> m_lang;
    TestEngine m_engine;
    HRESULT m_hrCom = E_FAIL;
    static std::string s_suiteError;
};

} // namespace vyxtest
