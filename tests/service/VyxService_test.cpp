// The engine service in a real service manager: registration, start and stop, IControl calls
// and events from this process and from a second client process over COM, and the command
// line's options.
#include "VyxEngine.h"

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>
#include <sddl.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "BEngine.h"
#include "ServiceFixture.h"
#include "TestWait.h"
#include "VyxUtils.h"

using vyxtest::ComRef;
using vyxtest::U8;
using vyxtest::RunServiceProgram;
using vyxtest::ServiceState;

namespace {

const wchar_t kService[] = L"VyxService";
const wchar_t kAppIdKey[] = L"AppID\\{783A8CBE-2B50-4328-80CB-4C0B53BF438D}";
const wchar_t kControlClsidKey[] = L"CLSID\\{8631776D-F21C-4853-B456-57D65D9D649A}";

std::wstring RegText(HKEY root, const std::wstring& key, const wchar_t* value)
{
    wchar_t buf[1024] = {};
    DWORD cb = sizeof(buf) - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, NULL, buf, &cb) != ERROR_SUCCESS)
        return L"<missing>";
    return buf;
}

template <typename T>
using ServiceRef = ComRef<T>;

// The file names, in lower case, of the modules a process has loaded (none when it cannot be
// looked at).
std::vector<std::wstring> LoadedModules(DWORD pid)
{
    std::vector<std::wstring> names;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snap == INVALID_HANDLE_VALUE)
        return names;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Module32FirstW(snap, &entry); more; more = Module32NextW(snap, &entry)) {
        std::wstring name = entry.szModule;
        std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
        names.push_back(name);
    }
    CloseHandle(snap);
    return names;
}

DWORD ServiceProcessId()
{
    SERVICE_STATUS_PROCESS status = {};
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (scm == NULL)
        return 0;
    if (SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_QUERY_STATUS)) {
        DWORD needed = 0;
        if (!QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status), &needed))
            status.dwProcessId = 0;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return status.dwProcessId;
}

// An event sink that records the events it gets and answers with a set value; it may replace Msg2.
class Sink : public IDispatch
{
public:
    Sink(long answer, const wchar_t* newMsg2) : m_answer(answer), m_newMsg2(newMsg2 ? newMsg2 : L"") {}
    // The service may still hold a reference after Unadvise (Wine's interface table keeps what it
    // cannot revoke): cut every remote reference before the object goes.
    ~Sink() { CoDisconnectObject(static_cast<IDispatch*>(this), 0); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_BEngineEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_ref); }  // owned by the test
    STDMETHODIMP GetTypeInfoCount(UINT* p) override { *p = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        if (id != 1 || params->cArgs != 4)
            return DISP_E_MEMBERNOTFOUND;
        if (m_failWith != S_OK) {
            InterlockedIncrement(&m_calls);
            return m_failWith;
        }
        m_codes.push_back(params->rgvarg[3].lVal);
        m_order.push_back(InterlockedIncrement(&s_clock));
        InterlockedIncrement(&m_calls);
        if (m_earlier)
            m_earlierSeen.push_back(WaitForSingleObject(m_earlier, 0) == WAIT_OBJECT_0);
        if (!m_newMsg2.empty() && (params->rgvarg[1].vt == (VT_BYREF | VT_BSTR))) {
            SysFreeString(*params->rgvarg[1].pbstrVal);
            *params->rgvarg[1].pbstrVal = SysAllocString(m_newMsg2.c_str());
        }
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = m_answer;
        }
        return S_OK;
    }

    long m_answer;
    std::wstring m_newMsg2;
    std::vector<long> m_codes;
    std::vector<long> m_order;
    // Calls so far, readable from another thread while events arrive.
    volatile LONG m_calls = 0;
    // When set, every call fails with it (a live client whose sink fails).
    HRESULT m_failWith = S_OK;
    // An event that must already be set when this sink is called (another client's sink came first).
    HANDLE m_earlier = NULL;
    std::vector<bool> m_earlierSeen;
    static volatile LONG s_clock;

private:
    LONG m_ref = 1;
};
volatile LONG Sink::s_clock = 0;

// The second client process (service_sink_client, built beside this program): connects its own
// sink to the service's control object; its events tell when it is connected and when it got one.
class SinkClient
{
public:
    SinkClient() = default;
    SinkClient(const SinkClient&) = delete;
    SinkClient& operator=(const SinkClient&) = delete;
    ~SinkClient()
    {
        Kill();
        for (HANDLE h : { m_ready, m_got, m_quit })
            if (h)
                CloseHandle(h);
    }

    // Starts the client with the answer its sink gives; true once its sink is connected.
    bool Start(long answer)
    {
        static LONG s_count = 0;
        wchar_t name[64];
        swprintf(name, 64, L"vyx-sink-client-%lu-%ld", GetCurrentProcessId(), InterlockedIncrement(&s_count));
        const std::wstring base(name);
        m_ready = CreateEventW(NULL, TRUE, FALSE, (base + L"-ready").c_str());
        m_got = CreateEventW(NULL, TRUE, FALSE, (base + L"-got").c_str());
        m_quit = CreateEventW(NULL, TRUE, FALSE, (base + L"-quit").c_str());
        const std::wstring exe = vyxtest::TestFolder() + L"\\service_sink_client.exe";
        wchar_t answerText[16];
        swprintf(answerText, 16, L"0x%lx", static_cast<unsigned long>(answer));
        std::wstring cmd = L"\"" + exe + L"\" " + base + L" " + answerText;
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &m_pi)) {
            ADD_FAILURE() << "CreateProcess " << U8(cmd) << " error " << GetLastError();
            return false;
        }
        HANDLE waits[2] = { m_ready, m_pi.hProcess };
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, vyxtest::budget::kProgramMs);
        if (w != WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(m_pi.hProcess, &code);
            ADD_FAILURE() << "the sink client did not connect: wait " << w << ", exit code " << code;
            return false;
        }
        return true;
    }
    // Set (and left set) once the client's sink got an event.
    HANDLE Got() const { return m_got; }
    // Ends the client without letting it disconnect: its sink is left behind in the service.
    void Kill()
    {
        if (m_pi.hProcess) {
            TerminateProcess(m_pi.hProcess, 99);
            WaitForSingleObject(m_pi.hProcess, vyxtest::budget::kProgramMs);
            CloseHandle(m_pi.hProcess);
            CloseHandle(m_pi.hThread);
            m_pi = PROCESS_INFORMATION();
        }
    }
    // Lets the client disconnect and end; its exit code (the number of events it got).
    DWORD Quit()
    {
        DWORD code = ~0u;
        if (!m_pi.hProcess)
            return code;
        SetEvent(m_quit);
        if (WaitForSingleObject(m_pi.hProcess, vyxtest::budget::kProgramMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_pi.hProcess, &code);
        Kill();
        return code;
    }

private:
    HANDLE m_ready = NULL, m_got = NULL, m_quit = NULL;
    PROCESS_INFORMATION m_pi = {};
};

class VyxServiceTest : public vyxtest::ServiceTest
{
protected:
    // The service's start starts the tray program of the folder; these tests start and stop the
    // service many times, so the real tray (its own tests run it against the service) is set
    // aside for the suite and a tray can never keep the service alive between them.
    static std::wstring TrayProgram() { return vyxtest::ProgramPath(L"VyxCtrl.exe"); }
    static void SetUpTestSuite()
    {
        vyxtest::EndTrays();
        s_trayAside = MoveFileExW(TrayProgram().c_str(), (TrayProgram() + L".suite").c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        ServiceTest::SetUpTestSuite();
    }
    static void TearDownTestSuite()
    {
        ServiceTest::TearDownTestSuite();
        if (s_trayAside)
            MoveFileExW((TrayProgram() + L".suite").c_str(), TrayProgram().c_str(), MOVEFILE_REPLACE_EXISTING);
        s_trayAside = false;
    }
    static bool s_trayAside;
    HRESULT CreateControl(IControl** pp)
    {
        return vyxtest::CreateLocal(CLSID_BControl, IID_IControl, reinterpret_cast<void**>(pp));
    }
    // The control object's event connection point.
    void ConnectionPoint(IControl* control, IConnectionPoint** pp)
    {
        ServiceRef<IConnectionPointContainer> cpc;
        ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
        ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_BEngineEvents, pp));
    }
    // Ctl_Notify with a text in Msg2; the answer, and the time it took in *pMs.
    static LONG Notify(IControl* control, int code, DWORD* pMs = NULL, HRESULT* phr = NULL)
    {
        unsigned short p1[512] = {}, p2[512] = {}, p3[512] = {};
        LONG answer = 0;
        const DWORD t0 = GetTickCount();
        const HRESULT hr = control->Ctl_Notify(code, p1, p2, p3, &answer);
        if (pMs)
            *pMs = GetTickCount() - t0;
        if (phr)
            *phr = hr;
        EXPECT_EQ(S_OK, hr) << "Ctl_Notify " << code;
        return answer;
    }
};

bool VyxServiceTest::s_trayAside = false;

TEST_F(VyxServiceTest, RegistrationInstallsAnAutomaticServiceAndTheClasses)
{
    const std::wstring svcKey = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + kService;
    DWORD start = 0, cb = sizeof(start);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, svcKey.c_str(), L"Start", RRF_RT_REG_DWORD, NULL, &start, &cb));
    EXPECT_EQ(2u, start) << "automatic start";
    EXPECT_EQ("Zelqtek Zelq Online Backup Backup/Copy Engine", U8(RegText(HKEY_LOCAL_MACHINE, svcKey, L"DisplayName")));
    EXPECT_EQ("Provides backup and copy services for Zelqtek Zelq Online Backup.",
              U8(RegText(HKEY_LOCAL_MACHINE, svcKey, L"Description")));
    EXPECT_EQ("VyxService", U8(RegText(HKEY_CLASSES_ROOT, kAppIdKey, L"LocalService")));
    EXPECT_EQ("Zelqtek.ZelqOnlineBackup.Engine", U8(RegText(HKEY_CLASSES_ROOT, kAppIdKey, NULL)));
    EXPECT_EQ("{783A8CBE-2B50-4328-80CB-4C0B53BF438D}",
              U8(RegText(HKEY_CLASSES_ROOT, L"AppID\\VyxEngine.EXE", L"AppID")));
    const std::wstring server = RegText(HKEY_CLASSES_ROOT, std::wstring(kControlClsidKey) + L"\\LocalServer32", NULL);
    EXPECT_NE(std::wstring::npos, server.find(L"VyxService.exe")) << U8(server);
    EXPECT_EQ(L'"', server[0]) << U8(server);
    EXPECT_EQ("Zelqtek.ZelqOnlineBackup.Control.1",
              U8(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.ZelqOnlineBackup.Control\\CurVer", NULL)));
    EXPECT_EQ("{DF424765-973F-4BA6-91F4-9DF6F87B1909}",
              U8(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.ZelqOnlineBackup.Settings\\CLSID", NULL)));
    DWORD types = 0;
    cb = sizeof(types);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE,
                                          L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VyxService",
                                          L"TypesSupported", RRF_RT_REG_DWORD, NULL, &types, &cb));
    EXPECT_EQ(7u, types);
}

// IControl and ISettings cross processes through the service's own proxy/stub library (registered
// after the type library); the event interface through the standard dispatch marshaller, and the
// type library stays registered for IDispatch clients, in its language and language-neutral entries.
TEST_F(VyxServiceTest, RegistrationInstallsTheProxyStubAfterTheTypeLibrary)
{
    // Both interfaces name the library's one class (the identifier of one of them), not the
    // type-library marshaller {00020424-...}.
    std::wstring psClsid = RegText(HKEY_CLASSES_ROOT, L"Interface\\{A442A9E6-9073-4A97-B923-3CE53BB2A59B}\\ProxyStubClsid32", NULL);
    std::wstring psSettings = RegText(HKEY_CLASSES_ROOT, L"Interface\\{3210A069-AD92-4343-BFB5-095C0CBB61AC}\\ProxyStubClsid32", NULL);
    CharUpperW(&psClsid[0]);
    CharUpperW(&psSettings[0]);
    EXPECT_EQ(U8(psClsid), U8(psSettings));
    EXPECT_TRUE(psClsid == L"{A442A9E6-9073-4A97-B923-3CE53BB2A59B}" || psClsid == L"{3210A069-AD92-4343-BFB5-095C0CBB61AC}")
        << U8(psClsid);
    const std::wstring dll = RegText(HKEY_CLASSES_ROOT, L"CLSID\\" + psClsid + L"\\InProcServer32", NULL);
    const std::wstring folder = vyxtest::ServiceExe().substr(0, vyxtest::ServiceExe().find_last_of(L'\\'));
    EXPECT_EQ(0, lstrcmpiW((folder + L"\\VyxServicePS.dll").c_str(), dll.c_str())) << U8(dll);
    EXPECT_EQ("{00020420-0000-0000-C000-000000000046}",
              U8(RegText(HKEY_CLASSES_ROOT, L"Interface\\{4674F3C8-32AF-4502-AFFA-4F4617922559}\\ProxyStubClsid32", NULL)));
#ifdef _WIN64
    const wchar_t* platform = L"win64";
#else
    const wchar_t* platform = L"win32";
#endif
    for (const wchar_t* lcid : { L"409", L"0" }) {
        const std::wstring key = std::wstring(L"TypeLib\\{B0C1A1A7-5467-4EEB-A92B-7E8D9A180B55}\\1.0\\") + lcid + L"\\" + platform;
        const std::wstring path = RegText(HKEY_CLASSES_ROOT, key, NULL);
        EXPECT_NE(std::wstring::npos, path.find(L"VyxService.exe")) << U8(key) << " = " << U8(path);
    }
}

TEST_F(VyxServiceTest, LaunchAndAccessPermissionsAdmitLocalLogonsOnly)
{
    for (const wchar_t* value : { L"LaunchPermission", L"AccessPermission" }) {
        BYTE sd[1024] = {};
        DWORD cb = sizeof(sd);
        ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, kAppIdKey, value, RRF_RT_REG_BINARY, NULL, sd, &cb))
            << U8(value);
        LPWSTR text = NULL;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                          &text, NULL));
        const std::wstring sddl(text);
        LocalFree(text);
        EXPECT_NE(std::wstring::npos, sddl.find(L"(D;;")) << U8(sddl);
        EXPECT_NE(std::wstring::npos, sddl.find(L";;;NU)")) << U8(sddl);
        for (const wchar_t* granted : { L";;;SY)", L";;;BA)", L";;;IU)", L";;;SU)" })
            EXPECT_NE(std::wstring::npos, sddl.find(granted)) << U8(sddl) << " lacks " << U8(granted);
        for (const wchar_t* never : { L";;;AU)", L";;;WD)" })
            EXPECT_EQ(std::wstring::npos, sddl.find(never)) << U8(sddl) << " grants " << U8(never);
    }
}

TEST_F(VyxServiceTest, RegistrationOptionsWhileRunningChangeNothing)
{
    for (const wchar_t* option : { L"/REGSERVER", L"-unregserver", L"-Service" }) {
        EXPECT_EQ(0u, RunServiceProgram(option)) << U8(option);
        EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState()) << U8(option);
        EXPECT_EQ("VyxService", U8(RegText(HKEY_CLASSES_ROOT, kAppIdKey, L"LocalService"))) << U8(option);
    }
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control)) << "the classes are still registered";
    EXPECT_EQ(S_OK, control->Ctl_Ping());
}

TEST_F(VyxServiceTest, ControlCallsReachTheServiceEngine)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    EXPECT_EQ(S_OK, control->Ctl_Ping());
    // A proxy: the object lives in the service's process.
    ServiceRef<IClientSecurity> security;
    EXPECT_EQ(S_OK, control->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(&security)));

    // The OEM record crosses intact: the engine's record is the product's built-in one here.
    JBR_OEM_INFO remote;
    memset(&remote, 0xCC, sizeof(remote));
    EXPECT_EQ(S_OK, control->Ctl_GetOEMInfo(&remote));
    JBR_OEM_INFO local = {};
    GetOEMDataTCHAR(&local);
    EXPECT_EQ(U8(local.oemCompanyShortName), U8(remote.oemCompanyShortName));
    EXPECT_EQ(U8(local.oemProductName), U8(remote.oemProductName));
    EXPECT_EQ(U8(local.oemTrayName), U8(remote.oemTrayName));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(U8(local.oemBackupFileExt[i]), U8(remote.oemBackupFileExt[i])) << "extension " << i;

    // The priority set through one call comes back through another.
    ULONG before = 0;
    ASSERT_EQ(S_OK, control->Ctl_GetPriority(&before));
    const ULONG wanted = before == 2 ? 3 : 2;
    const HRESULT hrSet = control->Ctl_SetPriority(wanted);
    ULONG after = 0;
    EXPECT_EQ(S_OK, control->Ctl_GetPriority(&after));
    if (hrSet == S_OK) {
        EXPECT_EQ(wanted, after);
    }
    control->Ctl_SetPriority(before);
}

// The system DLLs of work a started service has not done yet (mail, remote stores, the window
// layer's controls and dialogs, the ciphers) are loaded when it first does it: a service that has
// started and answered its first call has loaded none of them, nor what they load in turn (the
// security packages Secur32 starts, the controls' theme), so its start costs what a bare COM
// server's does.
TEST_F(VyxServiceTest, AStartedServiceHasLoadedNoDllOfWorkItHasNotDone)
{
    ASSERT_EQ(0u, RunServiceProgram(L"-restart"));
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ASSERT_EQ(S_OK, control->Ctl_Ping());
    const std::vector<std::wstring> loaded = LoadedModules(ServiceProcessId());
    ASSERT_NE(loaded.end(), std::find(loaded.begin(), loaded.end(), L"vyxservice.exe")) << "the service's modules were listed";
    for (const wchar_t* dll : {L"secur32.dll", L"kerberos.dll", L"msv1_0.dll", L"wininet.dll", L"winhttp.dll", L"ws2_32.dll",
                               L"crypt32.dll", L"bcrypt.dll", L"wtsapi32.dll", L"comctl32.dll", L"uxtheme.dll", L"comdlg32.dll",
                               L"winspool.drv", L"msimg32.dll"})
        EXPECT_EQ(loaded.end(), std::find(loaded.begin(), loaded.end(), dll)) << U8(dll) << " is loaded";
}

// Late-bound clients go through IDispatch and the type library, beside the proxy/stub's vtable calls.
TEST_F(VyxServiceTest, LateBoundCallsReachTheEngine)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IDispatch> dispatch;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    ULONG before = 0;
    ASSERT_EQ(S_OK, control->Ctl_GetPriority(&before));
    const ULONG wanted = before == 1 ? 3 : 1;

    struct Call
    {
        const wchar_t* name;
        bool withPriority;
    };
    for (const Call& call : { Call{ L"Ctl_Ping", false }, Call{ L"Ctl_SetPriority", true } }) {
        LPOLESTR name = const_cast<LPOLESTR>(call.name);
        DISPID id = 0;
        ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)) << U8(call.name);
        VARIANTARG arg;
        VariantInit(&arg);
        arg.vt = VT_UI4;
        arg.ulVal = wanted;
        DISPPARAMS params = { call.withPriority ? &arg : NULL, NULL, call.withPriority ? 1u : 0u, 0 };
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info = {};
        UINT bad = 0;
        EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, &info, &bad))
            << U8(call.name);
        VariantClear(&result);
    }
    ULONG after = 0;
    EXPECT_EQ(S_OK, control->Ctl_GetPriority(&after));
    EXPECT_EQ(wanted, after) << "the late-bound Ctl_SetPriority did not reach the engine";
    control->Ctl_SetPriority(before);
}

TEST_F(VyxServiceTest, TwoClientsGetTheSameObject)
{
    ServiceRef<IControl> a, b;
    ASSERT_EQ(S_OK, CreateControl(&a));
    ASSERT_EQ(S_OK, CreateControl(&b));
    ServiceRef<IUnknown> ua, ub;
    ASSERT_EQ(S_OK, a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua)));
    ASSERT_EQ(S_OK, b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub)));
    EXPECT_EQ(ua.get(), ub.get());
}

TEST_F(VyxServiceTest, TextOutputsFollowTheEngine)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    BSTR name = NULL;
    const HRESULT hr = control->Log_GetFileName(0x7FFFFFF0, &name);
    EXPECT_NE(S_OK, hr) << "an unknown log";
    EXPECT_EQ(nullptr, name);
    SysFreeString(name);

    // A version search with an invalid handle ends at once: S_FALSE.
    SdsFind find = {};
    LONGLONG t1 = 0, t2 = 0, t3 = 0;
    BSTR d = NULL, m = NULL, s = NULL;
    EXPECT_EQ(S_FALSE, control->Sds_FindVersionNext(find, &t1, &t2, &t3, &d, &m, &s));
    SysFreeString(d);
    SysFreeString(m);
    SysFreeString(s);
}

TEST_F(VyxServiceTest, FailedCredentialCheckReportsNotPassed)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    LONG passed = 1;  // what a careless caller leaves in
    EXPECT_EQ(S_OK, control->zelq_CheckCredentials(L"", L"", L"", &passed));
    EXPECT_EQ(0, passed);
}

TEST_F(VyxServiceTest, EventsReachSinksInConnectionOrderUntilHandled)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IConnectionPointContainer> cpc;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    ServiceRef<IConnectionPoint> cp;
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_BEngineEvents, &cp));

    Sink first(0x7FFFFFFF, NULL), second(5, L"pong"), third(9, NULL);
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(S_OK, cp->Advise(&first, &c1));
    ASSERT_EQ(S_OK, cp->Advise(&second, &c2));
    ASSERT_EQ(S_OK, cp->Advise(&third, &c3));
    EXPECT_EQ(1u, c1);
    EXPECT_EQ(2u, c2);
    EXPECT_EQ(3u, c3);

    unsigned short p1[512] = {}, p2[512] = {}, p3[512] = {};
    const wchar_t ping[] = L"ping";
    memcpy(p2, ping, sizeof(ping));
    LONG answer = 0;
    ASSERT_EQ(S_OK, control->Ctl_Notify(0x10042, p1, p2, p3, &answer));
    EXPECT_EQ(5, answer);
    ASSERT_EQ(1u, first.m_codes.size());
    ASSERT_EQ(1u, second.m_codes.size());
    EXPECT_EQ(0u, third.m_codes.size()) << "the second sink handled the event";
    EXPECT_EQ(0x42, first.m_codes[0]) << "the low 16 bits of the code";
    EXPECT_LT(first.m_order[0], second.m_order[0]);
    EXPECT_EQ("pong", U8(reinterpret_cast<wchar_t*>(p2)));

    // A freed cookie is taken again by the next sink; bad cookies are refused.
    EXPECT_EQ(S_OK, cp->Unadvise(c2));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(c2));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(0));
    DWORD again = 0;
    EXPECT_EQ(S_OK, cp->Advise(&second, &again));
    EXPECT_EQ(2u, again);

    // Now the third sink comes before the second again in slot order: first (not handled), the
    // re-connected second in slot 2 answers.
    first.m_answer = 7;
    answer = 0;
    ASSERT_EQ(S_OK, control->Ctl_Notify(1, p1, p2, p3, &answer));
    EXPECT_EQ(7, answer);
    EXPECT_EQ(1u, second.m_codes.size());

    EXPECT_EQ(S_OK, cp->Unadvise(c1));
    EXPECT_EQ(S_OK, cp->Unadvise(again));
    EXPECT_EQ(S_OK, cp->Unadvise(c3));
    answer = 0;
    ASSERT_EQ(S_OK, control->Ctl_Notify(1, p1, p2, p3, &answer));
    EXPECT_EQ(0x7FFFFFFF, answer) << "no sink connected";
}

// The engine's own events (here: a new log) are fired on its threads and reach a client's sink.
TEST_F(VyxServiceTest, EngineEventsReachAClientSink)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IConnectionPoint> cp;
    ASSERT_NO_FATAL_FAILURE(ConnectionPoint(control.get(), &cp));
    // Left allocated: an event already on its way may still arrive after Unadvise.
    Sink& sink = *new Sink(0x7FFFFFFF, NULL);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cp->Advise(&sink, &cookie));
    JBR_LOG_INFO log = {};
    log.logId = 0x5B000000 + static_cast<long>(GetCurrentProcessId() % 100000);
    log.jobType = 1;
    wcscpy(log.logDescription, L"event test");
    ASSERT_EQ(S_OK, control->Log_Add(&log));
    auto calls = [&sink] { return InterlockedCompareExchange(&sink.m_calls, 0, 0); };
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return calls() > 0; }, vyxtest::budget::kEngineEventMs)) << "no engine event reached the sink";
    EXPECT_EQ(S_OK, control->Log_Delete(log.logId));
    // The engine's events of the deletion settle before the sink goes, so later tests see none.
    LONG seen = calls();
    DWORD quietSince = GetTickCount();
    vyxtest::PumpUntil([&] {
        if (calls() != seen) {
            seen = calls();
            quietSince = GetTickCount();
        }
        return GetTickCount() - quietSince > 1000;
    }, vyxtest::budget::kEngineEventMs);
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
}

// A live sink whose call fails is passed over for that event but stays connected: only a client
// that is gone loses its connection.
TEST_F(VyxServiceTest, FailingLiveSinkIsSkippedAndKept)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IConnectionPoint> cp;
    ASSERT_NO_FATAL_FAILURE(ConnectionPoint(control.get(), &cp));
    Sink failing(1, NULL), next(8, NULL);
    failing.m_failWith = E_FAIL;
    DWORD c1 = 0, c2 = 0;
    ASSERT_EQ(S_OK, cp->Advise(&failing, &c1));
    ASSERT_EQ(S_OK, cp->Advise(&next, &c2));
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(8, Notify(control.get(), 0x40 + round)) << "round " << round;
        EXPECT_EQ(round, InterlockedCompareExchange(&failing.m_calls, 0, 0)) << "round " << round;
        EXPECT_EQ(static_cast<size_t>(round), next.m_codes.size()) << "round " << round;
    }
    EXPECT_EQ(S_OK, cp->Unadvise(c1)) << "the failing sink was dropped";
    EXPECT_EQ(S_OK, cp->Unadvise(c2));
}

TEST_F(VyxServiceTest, SinkTextLongerThanTheBufferComesBackCut)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IConnectionPoint> cp;
    ASSERT_NO_FATAL_FAILURE(ConnectionPoint(control.get(), &cp));
    const std::wstring longText(600, L'x');
    Sink sink(1, longText.c_str());
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cp->Advise(&sink, &cookie));
    unsigned short p1[512] = {}, p2[512] = {}, p3[512] = {};
    for (unsigned short& c : p3)
        c = L'k';
    p3[511] = 0;
    LONG answer = 0;
    EXPECT_EQ(S_OK, control->Ctl_Notify(3, p1, p2, p3, &answer));
    EXPECT_EQ(1, answer);
    const std::wstring back(reinterpret_cast<wchar_t*>(p2));
    EXPECT_EQ(511u, back.size());
    EXPECT_EQ(std::wstring(511, L'x'), back);
    EXPECT_EQ(std::wstring(511, L'k'), std::wstring(reinterpret_cast<wchar_t*>(p3))) << "an untouched text stays";
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
}

// A sink of another client process, connected first, gets the event before this process's sink;
// when it handles the event, this process's sink does not get it.
TEST_F(VyxServiceTest, EventsReachTwoClientProcessesInConnectionOrder)
{
    struct Case
    {
        long clientAnswer;
        LONG expected;
        bool oursCalled;
    };
    for (const Case& c : { Case{ 0x7FFFFFFF, 5, true }, Case{ 3, 3, false } }) {
        SCOPED_TRACE(testing::Message() << "client answers " << c.clientAnswer);
        ServiceRef<IControl> control;
        ASSERT_EQ(S_OK, CreateControl(&control));
        ServiceRef<IConnectionPoint> cp;
        ASSERT_NO_FATAL_FAILURE(ConnectionPoint(control.get(), &cp));
        SinkClient client;
        ASSERT_TRUE(client.Start(c.clientAnswer));
        Sink ours(5, NULL);
        ours.m_earlier = client.Got();
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, cp->Advise(&ours, &cookie));
        EXPECT_EQ(2u, cookie) << "the client's sink holds slot 1";

        EXPECT_EQ(c.expected, Notify(control.get(), 0x21));
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(client.Got(), vyxtest::budget::kEngineEventMs)) << "the client got no event";
        if (c.oursCalled) {
            ASSERT_EQ(1u, ours.m_codes.size());
            EXPECT_EQ(0x21, ours.m_codes[0]);
            ASSERT_EQ(1u, ours.m_earlierSeen.size());
            EXPECT_TRUE(ours.m_earlierSeen[0]) << "the client's sink, connected first, was not called first";
        } else {
            EXPECT_EQ(0u, ours.m_codes.size()) << "the client's sink handled the event";
        }
        EXPECT_EQ(S_OK, cp->Unadvise(cookie));
        EXPECT_EQ(1u, client.Quit()) << "events the client got";
    }
}

// A client that ends without disconnecting leaves a dead sink: the first event drops it (its slot
// is free again) and still reaches the live sink promptly; later events do not try it again.
TEST_F(VyxServiceTest, DeadClientSinkIsDroppedAndEventsGoOn)
{
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    ServiceRef<IConnectionPoint> cp;
    ASSERT_NO_FATAL_FAILURE(ConnectionPoint(control.get(), &cp));
    SinkClient client;
    ASSERT_TRUE(client.Start(0x7FFFFFFF));
    Sink live(6, NULL);
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, cp->Advise(&live, &cookie));
    EXPECT_EQ(2u, cookie);
    client.Kill();

    DWORD ms = 0;
    EXPECT_EQ(6, Notify(control.get(), 0x31, &ms));
    EXPECT_LT(ms, 10000u) << "the dead sink stalled the event";
    ASSERT_EQ(1u, live.m_codes.size());

    Sink probe(0x7FFFFFFF, NULL);
    DWORD probeCookie = 0;
    EXPECT_EQ(S_OK, cp->Advise(&probe, &probeCookie));
    EXPECT_EQ(1u, probeCookie) << "the dead sink's slot was not freed";

    EXPECT_EQ(6, Notify(control.get(), 0x32, &ms));
    EXPECT_LT(ms, 3000u);
    EXPECT_EQ(1u, probe.m_codes.size());
    EXPECT_EQ(2u, live.m_codes.size());
    EXPECT_EQ(S_OK, cp->Unadvise(probeCookie));
    EXPECT_EQ(S_OK, cp->Unadvise(cookie));
}

TEST_F(VyxServiceTest, HelpOptionShowsTheOptionList)
{
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring file = std::wstring(dir) + L"vyxservice-help.txt";
    for (const wchar_t* option : { L"-help", L"/?", L"-HELP" }) {
        DeleteFileW(file.c_str());
        SetEnvironmentVariableW(L"VYX_TEST_MESSAGEBOX_FILE", file.c_str());
        EXPECT_EQ(0u, RunServiceProgram(option)) << U8(option);
        SetEnvironmentVariableW(L"VYX_TEST_MESSAGEBOX_FILE", NULL);
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << U8(option) << " showed nothing";
        wchar_t buf[2048] = {};
        DWORD read = 0;
        ReadFile(h, buf, sizeof(buf) - sizeof(wchar_t), &read, NULL);
        CloseHandle(h);
        DeleteFileW(file.c_str());
        const std::wstring expected =
            L"Engine Control\n"
            L"Command Line Parameters\n\n"
            L"  -? or -help\n               Displays this help info\n"
            L"  -regserver\n               Registers service and COM objects\n"
            L"  -unregserver\n               Deregisters service and COM objects\n"
            L"  -start\n               Start the service and tray control\n"
            L"  -stop\n               Stop service and all dependent modules\n"
            L"  -restart\n               Restarts the service and all dependent modules\n";
        EXPECT_EQ(U8(expected), U8(buf)) << U8(option);
    }
}

// The tray program is started by its full path in the program folder: a program of that name in
// the current folder (where a search by bare name would find it) is never run.
TEST_F(VyxServiceTest, StartOptionRunsTheTrayFromTheProgramFolderOnly)
{
    JBR_OEM_INFO oem = {};
    GetOEMDataTCHAR(&oem);
    std::wstring tray = oem.oemTrayName;
    ASSERT_FALSE(tray.empty());
    const std::wstring stand = vyxtest::TestFolder() + L"\\service_sink_client.exe";
    const std::wstring exe = vyxtest::ServiceExe();
    const std::wstring programCopy = exe.substr(0, exe.find_last_of(L'\\') + 1) + tray;
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    const std::wstring decoy = std::wstring(cwd) + L"\\" + tray;
    ASSERT_NE(0, lstrcmpiW(programCopy.c_str(), decoy.c_str())) << "run the test from another folder";
    // The real tray program of the folder is set aside while a stand-in that notes its run takes
    // its place, and comes back afterwards.
    const std::wstring aside = programCopy + L".aside";
    struct Cleanup
    {
        std::wstring files[4];
        std::wstring aside, program;
        bool restore = false;
        ~Cleanup()
        {
            for (const std::wstring& f : files)
                DeleteFileW(f.c_str());
            if (restore)
                MoveFileExW(aside.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    } cleanup{ { programCopy, programCopy + L".ran", decoy, decoy + L".ran" }, aside, programCopy };
    if (GetFileAttributesW(programCopy.c_str()) != INVALID_FILE_ATTRIBUTES) {
        ASSERT_TRUE(MoveFileExW(programCopy.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING)) << "error " << GetLastError();
        cleanup.restore = true;
    }

    // Only the decoy exists: nothing is started.
    ASSERT_TRUE(CopyFileW(stand.c_str(), decoy.c_str(), FALSE)) << U8(decoy) << " error " << GetLastError();
    EXPECT_EQ(0u, RunServiceProgram(L"-start"));
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return GetFileAttributesW((decoy + L".ran").c_str()) != INVALID_FILE_ATTRIBUTES; },
                                    vyxtest::budget::kQuietMs, "a run of the decoy"));

    // The program folder's tray program is started (the service is running already: its start
    // fails and is logged, the tray start goes on).
    ASSERT_TRUE(CopyFileW(stand.c_str(), programCopy.c_str(), FALSE)) << U8(programCopy) << " error " << GetLastError();
    EXPECT_EQ(0u, RunServiceProgram(L"-start"));
    EXPECT_TRUE(vyxtest::PumpUntil(
        [&] { return GetFileAttributesW((programCopy + L".ran").c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        << "the tray program was not started from " << U8(programCopy);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((decoy + L".ran").c_str())) << "the decoy was run";
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
}

// A window of this process that records the service's state when the TerminateApp message comes.
UINT s_terminate = 0;
std::vector<DWORD> s_stateAtMessage;
LRESULT CALLBACK TerminateAppProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == s_terminate && s_terminate != 0) {
        s_stateAtMessage.push_back(ServiceState());
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Last: stop, start and restart through the program's own options.
TEST_F(VyxServiceTest, ZStopStartAndRestartOptions)
{
    EXPECT_EQ(0u, RunServiceProgram(L"-stop"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState());
    EXPECT_EQ(0u, RunServiceProgram(L"-start"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    // start registers the file associations of the OEM record.
    EXPECT_EQ("Zelqtek.Zelq Online Backup.Script", U8(RegText(HKEY_CLASSES_ROOT, L".zrt", NULL)));
    EXPECT_EQ("Zelqtek.Zelq Online Backup.Data", U8(RegText(HKEY_CLASSES_ROOT, L".qzd", NULL)));
    EXPECT_EQ("Zelq Online Backup Script File", U8(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.Zelq Online Backup.Script", NULL)));

    // restart first tells the product's programs to end (a broadcast they answer while the
    // service still runs), then stops and starts the service.
    s_terminate = RegisterWindowMessageW(L"Zelqtek.Zelq Online Backup.TerminateApp");
    s_stateAtMessage.clear();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TerminateAppProc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"VyxServiceTestTerminateApp";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, wc.hInstance, NULL);
    ASSERT_NE(nullptr, hwnd);
    const DWORD t0 = GetTickCount();
    EXPECT_EQ(0u, vyxtest::RunServiceProgram(L"-restart", vyxtest::budget::kProgramMs, true));
    const DWORD elapsed = GetTickCount() - t0;
    DestroyWindow(hwnd);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    ASSERT_EQ(1u, s_stateAtMessage.size()) << "TerminateApp broadcasts seen";
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), s_stateAtMessage[0]) << "the service stopped before the broadcast";
    EXPECT_GE(elapsed, 2500u) << "restart waits 2500 ms after the broadcast";
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    ServiceRef<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    EXPECT_EQ(S_OK, control->Ctl_Ping());
}

// A service process that dies (killed as a crash ends it) revokes nothing: under Wine COM keeps
// its class registration and handed it to every client even after a new process had registered.
// The product's own starts (the start and restart options, the tests' start) find and mend that;
// a new process is reached at once, each time.
TEST_F(VyxServiceTest, ZZAServiceProcessThatWasKilledIsReachedAfterTheNextStart)
{
    int reached = 0;
    const int kKills = 3;
    for (int kill = 0; kill < kKills; ++kill) {
        {
            ServiceRef<IControl> control;
            ASSERT_EQ(S_OK, CreateControl(&control)) << "kill " << kill;
            ASSERT_EQ(S_OK, control->Ctl_Ping());
        }
        SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
        ASSERT_NE(nullptr, scm);
        SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_QUERY_STATUS);
        ASSERT_NE(nullptr, svc);
        SERVICE_STATUS_PROCESS status = {};
        DWORD needed = 0;
        ASSERT_TRUE(QueryServiceStatusEx(svc, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status), &needed));
        CloseServiceHandle(svc);
        CloseServiceHandle(scm);
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId);
        ASSERT_NE(nullptr, process) << "the service's process " << status.dwProcessId;
        ASSERT_TRUE(TerminateProcess(process, 9));
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, vyxtest::budget::kProgramMs));
        CloseHandle(process);
        // Wine's service manager may go on reporting the killed service as running: the
        // product's restart stops it first, the start option follows a stop.
        if (kill % 2 == 0) {
            EXPECT_EQ(0u, RunServiceProgram(L"-stop"));
        }
        EXPECT_EQ(0u, RunServiceProgram(kill % 2 ? L"-restart" : L"-start")) << "kill " << kill << ": the service did not run after its start";
        ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState()) << "kill " << kill;
        ServiceRef<IControl> control;
        const HRESULT hr = CreateControl(&control);
        EXPECT_EQ(S_OK, hr) << "kill " << kill << ": 0x" << std::hex << hr;
        if (hr == S_OK && control->Ctl_Ping() == S_OK)
            ++reached;
    }
    EXPECT_EQ(kKills, reached);
    RecordProperty("kills_reached_again", reached);
}

} // namespace
