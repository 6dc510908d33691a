// The service form: installation (-Service), the service manager starting and stopping the
// module, COM activation of the running service and of the stopped one (AppID LocalService),
// removal (-UnregServer). The service has a name of its own for each run and is always removed.
#include <gtest/gtest.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"
#include "TestWait.h"

namespace {

using atltest::KeyExists;
using atltest::ReadString;

const std::wstring kServiceWidgetKey = L"CLSID\\" ATLTEST_WIDGET_CLSID;
const std::wstring kServiceAppIdKey = L"AppID\\" L"" ATLTEST_APPID;

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = atltest::UniqueName(L"VyxAtlSvc");
        args = L"-AtlTestServer:" + name;
        scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
        ASSERT_NE(nullptr, scm) << "OpenSCManager error " << GetLastError();
    }
    void TearDown() override
    {
        if (svc)
            CloseServiceHandle(svc);
        std::wstring error;
        atltest::RunSelf(args + L" -UnregServer", &error);
        // Should the module have failed to remove it: stop and delete the service here.
        if (SC_HANDLE svc = OpenServiceW(scm, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)) {
            SERVICE_STATUS st = {};
            if (ControlService(svc, SERVICE_CONTROL_STOP, &st))
                WaitForState(svc, SERVICE_STOPPED, 10000);
            DeleteService(svc);
            CloseServiceHandle(svc);
            ADD_FAILURE() << "the service was still installed at the end";
        }
        atltest::DeleteTree(HKEY_CLASSES_ROOT, kServiceWidgetKey);
        atltest::DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" ATLTEST_SHAREDWIDGET_CLSID);
        atltest::DeleteTree(HKEY_CLASSES_ROOT, kServiceAppIdKey);
        if (scm)
            CloseServiceHandle(scm);
    }

    // Polls the service's state until it is `state` or budgetMs pass; returns the last status.
    static SERVICE_STATUS_PROCESS WaitForState(SC_HANDLE svc, DWORD state, DWORD budgetMs)
    {
        SERVICE_STATUS_PROCESS ssp = {};
        vyxtest::PumpUntil(
            [&] {
                DWORD needed = 0;
                if (!QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&ssp), sizeof(ssp), &needed))
                    return false;
                return ssp.dwCurrentState == state;
            },
            budgetMs);
        return ssp;
    }
    // Creates a widget, checks that it lives in process pid and that it works.
    void UseWidget(DWORD pid)
    {
        ATL::CComPtr<IWidget> widget;
        const HRESULT hr = widget.CoCreateInstance(CLSID_Widget, NULL, CLSCTX_LOCAL_SERVER);
        ASSERT_EQ(S_OK, hr) << std::hex << hr;
        LONG served = 0;
        ASSERT_EQ(S_OK, widget->get_ProcessId(&served));
        EXPECT_EQ(static_cast<LONG>(pid), served) << "the object lives in the service's process";
        LONG sum = 0;
        EXPECT_EQ(S_OK, widget->Add(20, 22, &sum));
        EXPECT_EQ(42, sum);

        ATL::CComQIPtr<IConnectionPointContainer> cpc(widget);
        ATL::CComPtr<IConnectionPoint> cp;
        ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_DWidgetEvents, &cp));
        CTestSink* raw = NULL;
        ASSERT_EQ(S_OK, CTestSink::Make(L"svc", 0, &raw));
        ATL::CComPtr<CTestSink> sink;
        sink.Attach(raw);
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, cp->Advise(static_cast<IDispatch*>(sink.p), &cookie));
        ATL::CComBSTR text(L"event");
        LONG delivered = 0;
        EXPECT_EQ(S_OK, widget->Fire(3, &text, &delivered));
        EXPECT_EQ(1, delivered);
        EXPECT_TRUE(text == L"event|svc");
        EXPECT_EQ(1u, sink->Calls().size()) << "the event reached this process's sink";
        EXPECT_EQ(S_OK, cp->Unadvise(cookie));
    }
    // Stops the service and waits for its process to end.
    void Stop(SC_HANDLE svc, DWORD pid)
    {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        SERVICE_STATUS st = {};
        ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &st)) << "ControlService error " << GetLastError();
        const SERVICE_STATUS_PROCESS ssp = WaitForState(svc, SERVICE_STOPPED, 15000);
        EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ssp.dwCurrentState);
        EXPECT_EQ(0u, ssp.dwWin32ExitCode) << "the module's run ended without an error";
        if (process) {
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000)) << "the service's process ended";
            CloseHandle(process);
        }
    }

    atltest::ComScope com;
    std::wstring name;
    std::wstring args;
    SC_HANDLE scm = NULL;
    SC_HANDLE svc = NULL;
};

TEST_F(ServiceTest, TheServiceFormInstallsRunsServesStopsAndIsRemoved)
{
    std::wstring error;
    ASSERT_EQ(0u, atltest::RunSelf(args + L" -Service", &error)) << error.c_str();

    // Installed: own process, on demand, started with the program and its switch.
    const std::wstring svcKey = L"System\\CurrentControlSet\\Services\\" + name;
    EXPECT_EQ(L"\"" + atltest::SelfPath() + L"\" " + args, ReadString(HKEY_LOCAL_MACHINE, svcKey, L"ImagePath"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_DEMAND_START), atltest::ReadDword(HKEY_LOCAL_MACHINE, svcKey, L"Start"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS), atltest::ReadDword(HKEY_LOCAL_MACHINE, svcKey, L"Type"));
    EXPECT_EQ(name, ReadString(HKEY_CLASSES_ROOT, kServiceAppIdKey, L"LocalService")) << "COM finds the service by the AppID";
    EXPECT_EQ(L"" ATLTEST_APPID, ReadString(HKEY_CLASSES_ROOT, kServiceWidgetKey, L"AppID"));

    svc = OpenServiceW(scm, name.c_str(), SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
    ASSERT_NE(nullptr, svc) << "OpenService error " << GetLastError();

    // Started by the service manager: it reports RUNNING and serves COM clients.
    ASSERT_TRUE(StartServiceW(svc, 0, NULL)) << "StartService error " << GetLastError();
    SERVICE_STATUS_PROCESS ssp = WaitForState(svc, SERVICE_RUNNING, 15000);
    ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ssp.dwCurrentState);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_ACCEPT_STOP), ssp.dwControlsAccepted & SERVICE_ACCEPT_STOP);
    const DWORD pid = ssp.dwProcessId;
    ASSERT_NO_FATAL_FAILURE(UseWidget(pid));

    // The last release does not end a service (a local server would end after 300 ms).
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return WaitForState(svc, SERVICE_RUNNING, 0).dwCurrentState != SERVICE_RUNNING; },
                                    vyxtest::budget::kQuietMs, "the end of the service after the last release"));
    ssp = WaitForState(svc, SERVICE_RUNNING, 0);
    EXPECT_EQ(pid, ssp.dwProcessId);

    ASSERT_NO_FATAL_FAILURE(Stop(svc, pid));

    // A client's activation starts the stopped service.
    {
        ATL::CComPtr<IWidget> probe;
        const HRESULT hr = probe.CoCreateInstance(CLSID_Widget, NULL, CLSCTX_LOCAL_SERVER);
        ASSERT_EQ(S_OK, hr) << std::hex << hr;
        ssp = WaitForState(svc, SERVICE_RUNNING, 15000);
        ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ssp.dwCurrentState) << "activation started the service";
        LONG served = 0;
        probe->get_ProcessId(&served);
        EXPECT_EQ(static_cast<LONG>(ssp.dwProcessId), served);
    }
    ASSERT_NO_FATAL_FAILURE(UseWidget(ssp.dwProcessId));
    ASSERT_NO_FATAL_FAILURE(Stop(svc, ssp.dwProcessId));
    CloseServiceHandle(svc);
    svc = NULL;

    // Removal takes the service, its AppID value and the classes.
    ASSERT_EQ(0u, atltest::RunSelf(args + L" -UnregServer", &error)) << error.c_str();
    const bool gone = vyxtest::PumpUntil(
        [&] {
            SC_HANDLE h = OpenServiceW(scm, name.c_str(), SERVICE_QUERY_STATUS);
            if (h)
                CloseServiceHandle(h);
            return h == NULL && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        },
        10000);
    EXPECT_TRUE(gone) << "the service is deleted";
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kServiceWidgetKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kServiceAppIdKey));
}

} // namespace
