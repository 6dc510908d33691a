#pragma once
// The engine a test talks to through the engine interface (VyxEngine.h: JbrInitControl,
// CControl). Which engine it is depends on what the test program links, never on the test's code:
//
//  - vyx_testengine (the default of vyx_add_window_test): the engine in the test's own process,
//    over a fresh data root of its own (VYX_DATA_ROOT points at a temporary folder for the test);
//  - vyx_testengine_service (vyx_add_window_test(... SERVICE)): the client library, which reaches
//    the real engine service over COM; the service is registered and started from the program
//    folder for the suite and removed after it, and works on the prefix's own data root.
//
// A window test uses it through vyxtest::WindowTest (WindowTest.h); other tests may hold one:
//
//     static void SetUpTestSuite() { vyxtest::TestEngine::StartSuite(); }
//     static void TearDownTestSuite() { vyxtest::TestEngine::EndSuite(); }
//     vyxtest::TestEngine engine;  ASSERT_TRUE(engine.Start());  engine.Control()->JbrGetDevices(...);
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

class CControl;

namespace vyxtest {

class TestEngine
{
public:
    // Once per suite, before the first Start: nothing for the engine in the process; the service
    // is installed and started. EndSuite always cleans up (the service is stopped and removed).
    static ::testing::AssertionResult StartSuite();
    static void EndSuite();
    // True when this program's engine is the service's (the program links vyx_testengine_service).
    static bool IsService();

    TestEngine();
    ~TestEngine();  // Stop
    TestEngine(const TestEngine&) = delete;
    TestEngine& operator=(const TestEngine&) = delete;

    // Starts the engine interface (JbrInitControl) and allocates an engine object; the calling
    // thread must have entered its COM apartment when the engine is the service's.
    ::testing::AssertionResult Start();
    // Releases the engine object and ends the engine interface; the data root of an engine in
    // the process goes back to what it was.
    void Stop();
    // The engine object (null before Start).
    CControl* Control() const { return m_pControl; }
    // The folder the engine keeps its data in: the test's own for the engine in the process,
    // empty for the service's (the prefix's data root).
    const std::wstring& DataRoot() const { return m_dataRoot; }

private:
    CControl* m_pControl;
    bool m_bInitialised;
    std::wstring m_dataRoot;
};

} // namespace vyxtest
