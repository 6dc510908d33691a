/*
 * Brings the imaging engine up for the tests that need it and takes it down after the last one.
 * Two flags record what is running, so later calls skip finished steps. Teardown stops the threads
 * before it unregisters the service.
 */
#include "ToolEngineService.h"
#include <gtest/gtest.h>
#include "DrTestDrives.h"
#include "RekovoApp.h"

extern CRekovoApp theApp;

namespace {

bool s_started = false;
bool s_threads = false;

class ToolEngineEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (s_threads) {
            theApp.GetOutputThread().Stop();
            theApp.GetEngineThread().Stop();
        }
        if (s_started) {
            EXPECT_EQ(0u, drtest::RunEngine(L"/unregserver"));
        }
    }
};

::testing::Environment* const g_toolEngine = ::testing::AddGlobalTestEnvironment(new ToolEngineEnvironment);

} // namespace

bool drtest::StartToolEngine(bool withThreads)
{
    if (!s_started) {
        if (RunEngine(L"/service") != 0 || theApp.GetEngine().Activate() != S_OK)
            return false;
        s_started = true;
    }
    // A later call can still add the threads after an earlier one started the service alone.
    if (withThreads && !s_threads) {
        theApp.GetEngineThread().Start();
        theApp.GetOutputThread().Start(&theApp.GetEngine(), &CRekovoApp::OnEngineProgress, false);
        s_threads = theApp.GetOutputThread().WaitStarted(30000);
        return s_threads;
    }
    return true;
}
