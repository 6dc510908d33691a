// The engine of a test program. Built twice: vyx_testengine (the engine in the process, linked
// with it) and vyx_testengine_service (VYX_TEST_ENGINE_SERVICE: the client library and the
// engine service over COM).
#include "TestEngine.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "VyxEngine.h"
#include <memory>
#if VYX_TEST_ENGINE_SERVICE
#include "ServiceFixture.h"
#endif

namespace vyxtest {

namespace {

#if VYX_TEST_ENGINE_SERVICE

bool g_started = false;

::testing::AssertionResult Prepare(std::wstring& dataRoot)
{
    dataRoot.clear();
    if (!g_started)
        return ::testing::AssertionFailure() << "the engine service is not running (TestEngine::StartSuite); state "
                                             << ServiceState();
    return ::testing::AssertionSuccess();
}

#else

// The data root of the running test, removed (and the one before named again) at Stop.
std::unique_ptr<ScopedDataRoot> g_root;

::testing::AssertionResult Prepare(std::wstring& dataRoot)
{
    g_root.reset(new ScopedDataRoot());
    dataRoot = g_root->Path();
    return ::testing::AssertionSuccess();
}

#endif

} // namespace

::testing::AssertionResult TestEngine::StartSuite()
{
#if VYX_TEST_ENGINE_SERVICE
    g_started = InstallAndStart();
    if (!g_started)
        return ::testing::AssertionFailure() << "the engine service did not start; state " << ServiceState();
#endif
    return ::testing::AssertionSuccess();
}

void TestEngine::EndSuite()
{
#if VYX_TEST_ENGINE_SERVICE
    // Clean-up always runs, even when the start failed: the prefix is left without the service.
    EXPECT_TRUE(StopAndUninstall()) << "service state after unregistration " << ServiceState();
    g_started = false;
#endif
}

bool TestEngine::IsService()
{
    return VYX_TEST_ENGINE_SERVICE != 0;
}

TestEngine::TestEngine() : m_pControl(NULL), m_bInitialised(false)
{
}

TestEngine::~TestEngine()
{
    Stop();
}

::testing::AssertionResult TestEngine::Start()
{
    if (m_bInitialised)
        return ::testing::AssertionFailure() << "the test engine was started twice";
    ::testing::AssertionResult prepared = Prepare(m_dataRoot);
    if (!prepared)
        return prepared;
    const DWORD rc = JbrInitControl();
    if (rc != 0)
        return ::testing::AssertionFailure() << "JbrInitControl answered " << rc << " (data root \""
                                             << U8(m_dataRoot) << "\")";
    m_bInitialised = true;
    const DWORD alloc = JbrAllocateControl(&m_pControl);
    if (alloc != 0 || m_pControl == NULL)
        return ::testing::AssertionFailure() << "JbrAllocateControl answered " << alloc;
    return ::testing::AssertionSuccess();
}

void TestEngine::Stop()
{
    if (m_pControl != NULL) {
        EXPECT_EQ(0u, JbrReleaseControl(m_pControl));
        m_pControl = NULL;
    }
    if (m_bInitialised) {
        EXPECT_EQ(0u, JbrDeinitControl());
        m_bInitialised = false;
    }
#if !VYX_TEST_ENGINE_SERVICE
    g_root.reset();
#endif
    m_dataRoot.clear();
}

} // namespace vyxtest
