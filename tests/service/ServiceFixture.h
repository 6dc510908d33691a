#pragma once
// The engine service in the test prefix, for test programs that talk to it across processes.
//
// ServiceTest is a GoogleTest fixture: before the suite's first test it registers the service
// program built beside the tests (-RegServer, then -Service: classes, type library, proxy/stub
// library, the service itself) and starts it through the service manager; after the last test it
// stops it and unregisters it (-UnregServer), so nothing is left in the prefix. Each test runs in
// the multithreaded apartment and creates the service's objects with CreateLocal
// (CLSCTX_LOCAL_SERVER). A program using it takes the CTest resource lock vyx_service.
//
//     class MyTest : public vyxsvc::ServiceTest {};
//     TEST_F(MyTest, Calls) { vyxsvc::ComRef<IControl> c; ASSERT_EQ(S_OK, CreateLocal(CLSID_BControl, &c)); }
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

namespace vyxsvc {

// The name the service is installed under.
extern const wchar_t kServiceName[];

// VyxService.exe in the build's program folder (TestPrograms.h).
std::wstring ServiceExe();
// The test program's own folder, without a trailing backslash.
std::wstring TestFolder();
std::string Narrow(const std::wstring& s);

// Runs a program with a command line (its own path quoted first), waits at most budgetMs; its exit
// code, or ~0 when it could not start or did not end in time (it is then killed).
DWORD RunProgram(const std::wstring& exe, const std::wstring& options, DWORD budgetMs = 60000);
// Runs the service program with options.
DWORD RunServiceProgram(const std::wstring& options, DWORD budgetMs = 60000);
// The same, pumping this thread's messages while it waits (for programs that send messages to
// this thread's windows).
DWORD RunServiceProgramPumping(const std::wstring& options, DWORD budgetMs = 60000);

// The service's state (SERVICE_RUNNING, ...); 0 when it is not installed.
DWORD ServiceState();
// Waits, pumping messages, until the service reaches a state.
bool WaitServiceState(DWORD state, DWORD budgetMs = 30000);
// Starts the service through the service manager and waits until it runs.
bool StartThroughManager();
// Sends the stop control and waits until it has stopped.
void StopThroughManager();

// Registration and start as the fixture does them; true when the service runs.
bool InstallAndStart();
// Stop and unregistration; true when the service is gone afterwards.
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

} // namespace vyxsvc
