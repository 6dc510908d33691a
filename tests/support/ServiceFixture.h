#pragma once
// The engine service in the test prefix, for test programs that talk to it across processes.
//
// ServiceTest is a GoogleTest fixture: before the suite's first test it registers the service
// program of the program folder (-RegServer, then -Service: classes, type library, proxy/stub
// library, the service itself) and starts it through the service manager; after the last test it
// stops it and unregisters it (-UnregServer), so nothing is left in the prefix. Each test runs in
// the multithreaded apartment and creates the service's objects with CreateLocal
// (CLSCTX_LOCAL_SERVER). A program using it takes the CTest resource lock vyx_service (window
// tests get both through vyx_add_window_test(... SERVICE), see README.md).
//
//     class MyTest : public vyxtest::ServiceTest {};
//     TEST_F(MyTest, Calls) { vyxtest::ComRef<IControl> c; ASSERT_EQ(S_OK, CreateLocal(CLSID_BControl, &c)); }
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "TestBudgets.h"
#include "TestPrograms.h"
#include "TestProcess.h"

namespace vyxtest {

// The name the service is installed under.
extern const wchar_t kServiceName[];

// VyxService.exe of the program folder.
std::wstring ServiceExe();

// Runs the service program with options; with pump, this thread's messages are pumped meanwhile.
DWORD RunServiceProgram(const std::wstring& options, DWORD budgetMs = budget::kProgramMs, bool pump = false);

// The service's state (SERVICE_RUNNING, ...); 0 when it is not installed (another service's:
// TestProcess.h).
DWORD ServiceState();
// Waits, pumping messages, until the service reaches a state.
bool WaitServiceState(DWORD state, DWORD budgetMs = budget::kServiceStateMs);
// Starts the service through the service manager and waits until it runs.
bool StartThroughManager();
// Sends the stop control and waits until it has stopped; a service that does not stop within
// the budget has its process ended, and the answer is false.
bool StopThroughManager();

// Registration and start as the fixture does them; true when the service runs. A service left
// behind by a run that ended early is removed first.
bool InstallAndStart();
// Ends the trays of the session (the service's start starts one; a tray connected to the
// service would have COM start it again): TerminateApp, then a wait until their processes are gone;
// a tray that is still there after the budget is ended (and said on the error output).
void EndTrays();
// Stop and unregistration (the trays are ended first); true when the service is gone afterwards.
bool StopAndUninstall();

// A COM reference that releases itself.
template <typename T>
class ComRef
{
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }
    T** operator&() { Reset(); return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    void Reset() { if (m_p) m_p->Release(); m_p = nullptr; }

private:
    T* m_p = nullptr;
};

// An object of the service, created in the service's process.
HRESULT CreateLocal(REFCLSID clsid, REFIID iid, void** ppv);
template <typename T>
HRESULT CreateLocal(REFCLSID clsid, T** pp)
{
    return CreateLocal(clsid, __uuidof(T), reinterpret_cast<void**>(pp));
}

class ServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static bool s_started;
    HRESULT m_hrCom = E_FAIL;
};

} // namespace vyxtest
