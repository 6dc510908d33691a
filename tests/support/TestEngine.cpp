// The engine of a test program. Built twice: vyx_testengine (the engine in the process, linked
// with it) and vyx_testengine_service (VYX_TEST_ENGINE_SERVICE: the client library and the
// engine service over COM).
#include "TestEngine.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include <memory>
#if VYX_TEST_ENGINE_SERVICE
#include <objbase.h>
#include <set>
#include <vector>
#include "ServiceFixture.h"
#endif

namespace vyxtest {

namespace {

#if VYX_TEST_ENGINE_SERVICE

bool g_started = false;

// What the service's data holds: its data root is the prefix's own, shared by every test program
// that uses the service, so what a suite adds goes with it at its end and no later program finds
// it first in a list.
struct ServiceData
{
    std::set<long> logs;
    std::set<long> schedules;
    std::set<std::wstring> media;    // device name and medium name
    std::set<std::wstring> devices;  // device names

    void Read(CControl* pEngine)
    {
        JBR_LOG_INFO log = {};
        long cursor = 0;
        while (pEngine->JbrGetNextLog(&cursor, &log) == 0)
            logs.insert(log.logId);
        std::unique_ptr<JBR_SCHEDULE> schedule(new JBR_SCHEDULE());
        for (int i = 0; pEngine->JbrGetScheduleByIndex(i, schedule.get()) == 0; ++i)
            schedules.insert(schedule->id);
        ForEachMedium(pEngine, [&](const Instance&, const SdsId&, const JBR_MEDIAINFO& info) { media.insert(MediumKey(info)); });
        std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
        if (pEngine->JbrGetDevices(-1, list.get()) == 0)
            for (int i = 0; i < list->numDevices; ++i)
                devices.insert(list->device[i].name);
    }

    // Removes what the service holds now and did not hold when before was read.
    void RemoveAdded(CControl* pEngine, const ServiceData& before)
    {
        Read(pEngine);
        for (long id : logs)
            if (!before.logs.count(id))
                pEngine->JbrDeleteLog(id);
        for (long id : schedules)
            if (!before.schedules.count(id))
                pEngine->JbrDeleteSchedule(id);
        std::vector<std::pair<Instance, SdsId>> added;
        ForEachMedium(pEngine, [&](const Instance& hSDD, const SdsId& id, const JBR_MEDIAINFO& info) {
            if (!before.media.count(MediumKey(info)))
                added.push_back(std::make_pair(hSDD, id));
        });
        for (auto& medium : added)
            pEngine->JbrSdsDeleteMedia(medium.first, &medium.second);
        std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
        if (pEngine->JbrGetDevices(-1, list.get()) == 0)
            for (int i = 0; i < list->numDevices; ++i)
                if (!before.devices.count(list->device[i].name) && (list->device[i].flags & JBR_DEVFLAG_DELETE))
                    pEngine->JbrSdsDeleteDevice(list->device[i].hSDD, &list->device[i].deviceId);
    }

    static std::wstring MediumKey(const JBR_MEDIAINFO& info)
    {
        return std::wstring(info.deviceName) + L"|" + info.mediaName;
    }

    template <typename F>
    static void ForEachMedium(CControl* pEngine, F each)
    {
        SdsFind find = {};
        if (pEngine->JbrSdsAllocateFind(&find) != 0)
            return;
        std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
        Instance hSDD = {};
        SdsId id = {};
        for (DWORD rc = pEngine->JbrSdsFindMediaFirst(find, -1, &hSDD, &id, info.get()); rc == 0;
             rc = pEngine->JbrSdsFindMediaNext(find, &hSDD, &id, info.get()))
            each(hSDD, id, *info);
        pEngine->JbrSdsFindMediaClose(find);
        pEngine->JbrSdsReleaseFind(find);
    }
};

ServiceData g_before;

// Runs with an engine object of its own, in an apartment of this thread.
template <typename F>
void WithEngine(F work)
{
    const HRESULT hr = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    if (JbrInitControl() == 0) {
        CControl* pEngine = NULL;
        if (JbrAllocateControl(&pEngine) == 0 && pEngine != NULL) {
            work(pEngine);
            JbrReleaseControl(pEngine);
        }
        JbrDeinitControl();
    }
    if (SUCCEEDED(hr))
        ::CoUninitialize();
}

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
    g_before = ServiceData();
    WithEngine([](CControl* pEngine) { g_before.Read(pEngine); });
#endif
    return ::testing::AssertionSuccess();
}

void TestEngine::EndSuite()
{
#if VYX_TEST_ENGINE_SERVICE
    // Clean-up always runs, even when the start failed: the prefix is left without the service,
    // and without what the suite added to the service's data.
    if (g_started)
        WithEngine([](CControl* pEngine) { ServiceData().RemoveAdded(pEngine, g_before); });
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
