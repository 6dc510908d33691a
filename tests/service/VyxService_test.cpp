// The engine service in a real service manager: registration, start and stop, IControl calls
// and events from this process over COM, and the command line's options.
#include "VyxEngine.h"

#include <windows.h>
#include <oleauto.h>
#include <olectl.h>
#include <sddl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "BEngine.h"
#include "TestWait.h"
#include "VyxUtils.h"

namespace {

const wchar_t kService[] = L"VyxService";
const wchar_t kAppIdKey[] = L"AppID\\{783A8CBE-2B50-4328-80CB-4C0B53BF438D}";
const wchar_t kControlClsidKey[] = L"CLSID\\{8631776D-F21C-4853-B456-57D65D9D649A}";
const DWORD kProcessBudgetMs = 60000;
const DWORD kStateBudgetMs = 30000;

std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

std::wstring ServiceExe()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring s(path);
    s = s.substr(0, s.find_last_of(L'\\'));          // tests\service
    s = s.substr(0, s.find_last_of(L'\\'));          // tests
    s = s.substr(0, s.find_last_of(L'\\'));          // build root
    return s + L"\\service\\VyxService.exe";
}

// Runs the service program with options; its exit code, or ~0 when it did not end in time.
DWORD RunServiceProgram(const std::wstring& options)
{
    const std::wstring exe = ServiceExe();
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ADD_FAILURE() << "CreateProcess " << Narrow(cmd) << " error " << GetLastError();
        return ~0u;
    }
    DWORD code = ~0u;
    if (WaitForSingleObject(pi.hProcess, kProcessBudgetMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// The service's state; 0 when it is not installed.
DWORD ServiceState()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return 0;
    DWORD state = 0;
    SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        if (QueryServiceStatus(svc, &st))
            state = st.dwCurrentState;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return state;
}

bool WaitState(DWORD state)
{
    return vyxtest::PumpUntil([state] { return ServiceState() == state; }, kStateBudgetMs);
}

bool StartThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return false;
    SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_START | SERVICE_QUERY_STATUS);
    bool ok = false;
    if (svc) {
        ok = StartServiceW(svc, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    return ok && WaitState(SERVICE_RUNNING);
}

void StopThroughManager()
{
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!scm)
        return;
    SC_HANDLE svc = OpenServiceW(scm, kService, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (svc) {
        SERVICE_STATUS st = {};
        ControlService(svc, SERVICE_CONTROL_STOP, &st);
        CloseServiceHandle(svc);
    }
    CloseServiceHandle(scm);
    WaitState(SERVICE_STOPPED);
}

std::wstring RegText(HKEY root, const std::wstring& key, const wchar_t* value)
{
    wchar_t buf[1024] = {};
    DWORD cb = sizeof(buf) - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, NULL, buf, &cb) != ERROR_SUCCESS)
        return L"<missing>";
    return buf;
}

template <typename T>
class Ref
{
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Reset(); }
    T** operator&() { Reset(); return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    void Reset() { if (m_p) m_p->Release(); m_p = nullptr; }

private:
    T* m_p = nullptr;
};

// An event sink that records the events it gets and answers with a set value; it may replace Msg2.
class Sink : public IDispatch
{
public:
    Sink(long answer, const wchar_t* newMsg2) : m_answer(answer), m_newMsg2(newMsg2 ? newMsg2 : L"") {}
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
        m_codes.push_back(params->rgvarg[3].lVal);
        m_order.push_back(InterlockedIncrement(&s_clock));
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
    static volatile LONG s_clock;

private:
    LONG m_ref = 1;
};
volatile LONG Sink::s_clock = 0;

class VyxServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(ServiceExe().c_str())) << Narrow(ServiceExe());
        EXPECT_EQ(0u, RunServiceProgram(L"-RegServer"));
        EXPECT_EQ(0u, RunServiceProgram(L"-Service"));
        s_started = StartThroughManager();
    }
    static void TearDownTestSuite()
    {
        // Clean-up always runs: stop, unregister, and the service is gone.
        StopThroughManager();
        EXPECT_EQ(0u, RunServiceProgram(L"-UnregServer"));
        EXPECT_EQ(0u, ServiceState()) << "service still installed";
    }
    void SetUp() override
    {
        m_hrCom = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        ASSERT_TRUE(s_started) << "the service did not start; state " << ServiceState();
    }
    void TearDown() override
    {
        if (SUCCEEDED(m_hrCom))
            CoUninitialize();
    }
    HRESULT CreateControl(IControl** pp)
    {
        return CoCreateInstance(CLSID_BControl, NULL, CLSCTX_LOCAL_SERVER, IID_IControl, reinterpret_cast<void**>(pp));
    }

    static bool s_started;
    HRESULT m_hrCom = E_FAIL;
};
bool VyxServiceTest::s_started = false;

// Disabled until the service is complete: Wine's type-library marshaller cannot carry the LPCWSTR
// parameters of IControl (E_NOTIMPL for VT_LPWSTR), so IControl needs the widl proxy/stub before
// any object crosses processes; the registration test also needs the BSettings class.
TEST_F(VyxServiceTest, DISABLED_RegistrationInstallsAnAutomaticServiceAndTheClasses)
{
    const std::wstring svcKey = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + kService;
    DWORD start = 0, cb = sizeof(start);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, svcKey.c_str(), L"Start", RRF_RT_REG_DWORD, NULL, &start, &cb));
    EXPECT_EQ(2u, start) << "automatic start";
    EXPECT_EQ("Zelqtek Zelq Online Backup Backup/Copy Engine", Narrow(RegText(HKEY_LOCAL_MACHINE, svcKey, L"DisplayName")));
    EXPECT_EQ("Provides backup and copy services for Zelqtek Zelq Online Backup.",
              Narrow(RegText(HKEY_LOCAL_MACHINE, svcKey, L"Description")));
    EXPECT_EQ("VyxService", Narrow(RegText(HKEY_CLASSES_ROOT, kAppIdKey, L"LocalService")));
    EXPECT_EQ("Zelqtek.ZelqOnlineBackup.Engine", Narrow(RegText(HKEY_CLASSES_ROOT, kAppIdKey, NULL)));
    EXPECT_EQ("{783A8CBE-2B50-4328-80CB-4C0B53BF438D}",
              Narrow(RegText(HKEY_CLASSES_ROOT, L"AppID\\VyxEngine.EXE", L"AppID")));
    const std::wstring server = RegText(HKEY_CLASSES_ROOT, std::wstring(kControlClsidKey) + L"\\LocalServer32", NULL);
    EXPECT_NE(std::wstring::npos, server.find(L"VyxService.exe")) << Narrow(server);
    EXPECT_EQ(L'"', server[0]) << Narrow(server);
    EXPECT_EQ("Zelqtek.ZelqOnlineBackup.Control.1",
              Narrow(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.ZelqOnlineBackup.Control\\CurVer", NULL)));
    EXPECT_EQ("{DF424765-973F-4BA6-91F4-9DF6F87B1909}",
              Narrow(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.ZelqOnlineBackup.Settings\\CLSID", NULL)));
    DWORD types = 0;
    cb = sizeof(types);
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE,
                                          L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\VyxService",
                                          L"TypesSupported", RRF_RT_REG_DWORD, NULL, &types, &cb));
    EXPECT_EQ(7u, types);
}

TEST_F(VyxServiceTest, LaunchAndAccessPermissionsAdmitLocalLogonsOnly)
{
    for (const wchar_t* value : { L"LaunchPermission", L"AccessPermission" }) {
        BYTE sd[1024] = {};
        DWORD cb = sizeof(sd);
        ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, kAppIdKey, value, RRF_RT_REG_BINARY, NULL, sd, &cb))
            << Narrow(value);
        LPWSTR text = NULL;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                          &text, NULL));
        const std::wstring sddl(text);
        LocalFree(text);
        EXPECT_NE(std::wstring::npos, sddl.find(L"(D;;")) << Narrow(sddl);
        EXPECT_NE(std::wstring::npos, sddl.find(L";;;NU)")) << Narrow(sddl);
        for (const wchar_t* granted : { L";;;SY)", L";;;BA)", L";;;IU)", L";;;SU)" })
            EXPECT_NE(std::wstring::npos, sddl.find(granted)) << Narrow(sddl) << " lacks " << Narrow(granted);
        for (const wchar_t* never : { L";;;AU)", L";;;WD)" })
            EXPECT_EQ(std::wstring::npos, sddl.find(never)) << Narrow(sddl) << " grants " << Narrow(never);
    }
}

TEST_F(VyxServiceTest, RegServerWhileRunningChangesNothing)
{
    EXPECT_EQ(0u, RunServiceProgram(L"/REGSERVER"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
}

TEST_F(VyxServiceTest, DISABLED_ControlCallsReachTheServiceEngine)
{
    Ref<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    EXPECT_EQ(S_OK, control->Ctl_Ping());

    // The OEM record crosses intact: the engine's record is the product's built-in one here.
    JBR_OEM_INFO remote;
    memset(&remote, 0xCC, sizeof(remote));
    EXPECT_EQ(S_OK, control->Ctl_GetOEMInfo(&remote));
    JBR_OEM_INFO local = {};
    GetOEMDataTCHAR(&local);
    EXPECT_EQ(Narrow(local.oemCompanyShortName), Narrow(remote.oemCompanyShortName));
    EXPECT_EQ(Narrow(local.oemProductName), Narrow(remote.oemProductName));
    EXPECT_EQ(Narrow(local.oemTrayName), Narrow(remote.oemTrayName));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Narrow(local.oemBackupFileExt[i]), Narrow(remote.oemBackupFileExt[i])) << "extension " << i;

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

TEST_F(VyxServiceTest, DISABLED_TwoClientsGetTheSameObject)
{
    Ref<IControl> a, b;
    ASSERT_EQ(S_OK, CreateControl(&a));
    ASSERT_EQ(S_OK, CreateControl(&b));
    Ref<IUnknown> ua, ub;
    ASSERT_EQ(S_OK, a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua)));
    ASSERT_EQ(S_OK, b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub)));
    EXPECT_EQ(ua.get(), ub.get());
}

TEST_F(VyxServiceTest, DISABLED_TextOutputsFollowTheEngine)
{
    Ref<IControl> control;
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

TEST_F(VyxServiceTest, DISABLED_FailedCredentialCheckReportsNotPassed)
{
    Ref<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    LONG passed = 1;  // what a careless caller leaves in
    EXPECT_EQ(S_OK, control->zelq_CheckCredentials(L"", L"", L"", &passed));
    EXPECT_EQ(0, passed);
}

TEST_F(VyxServiceTest, DISABLED_EventsReachSinksInConnectionOrderUntilHandled)
{
    Ref<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    Ref<IConnectionPointContainer> cpc;
    ASSERT_EQ(S_OK, control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    Ref<IConnectionPoint> cp;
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
    EXPECT_EQ("pong", Narrow(reinterpret_cast<wchar_t*>(p2)));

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

TEST_F(VyxServiceTest, HelpOptionShowsTheOptionList)
{
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring file = std::wstring(dir) + L"vyxservice-help.txt";
    for (const wchar_t* option : { L"-help", L"/?", L"-HELP" }) {
        DeleteFileW(file.c_str());
        SetEnvironmentVariableW(L"VYX_TEST_MESSAGEBOX_FILE", file.c_str());
        EXPECT_EQ(0u, RunServiceProgram(option)) << Narrow(option);
        SetEnvironmentVariableW(L"VYX_TEST_MESSAGEBOX_FILE", NULL);
        HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << Narrow(option) << " showed nothing";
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
        EXPECT_EQ(Narrow(expected), Narrow(buf)) << Narrow(option);
    }
}

// Last: stop, start and restart through the program's own options.
TEST_F(VyxServiceTest, DISABLED_ZStopStartAndRestartOptions)
{
    EXPECT_EQ(0u, RunServiceProgram(L"-stop"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), ServiceState());
    EXPECT_EQ(0u, RunServiceProgram(L"-start"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    // start registers the file associations of the OEM record.
    EXPECT_EQ("Zelqtek.Zelq Online Backup.Script", Narrow(RegText(HKEY_CLASSES_ROOT, L".zrt", NULL)));
    EXPECT_EQ("Zelqtek.Zelq Online Backup.Data", Narrow(RegText(HKEY_CLASSES_ROOT, L".qzd", NULL)));
    EXPECT_EQ("Zelq Online Backup Script File", Narrow(RegText(HKEY_CLASSES_ROOT, L"Zelqtek.Zelq Online Backup.Script", NULL)));
    EXPECT_EQ(0u, RunServiceProgram(L"-restart"));
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    Ref<IControl> control;
    ASSERT_EQ(S_OK, CreateControl(&control));
    EXPECT_EQ(S_OK, control->Ctl_Ping());
}

} // namespace
