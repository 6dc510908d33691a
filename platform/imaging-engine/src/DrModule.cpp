// The engine program's module: command line, registration, the service and COM security.
#include "DrModule.h"
#include <sddl.h>
#include "DrDevices.h"

namespace {

// SYSTEM and administrators; network logons are denied first.
const wchar_t kAccessSddl[] = L"O:BAG:BAD:(D;;0x7;;;NU)(A;;0x3;;;SY)(A;;0x3;;;BA)";
// The denial stands first because entries are checked in order: an administrator logged on over
// the network is refused before the grant is reached. Its mask 0x1f covers every bit of the
// granted 0xb.
const wchar_t kLaunchSddl[] = L"O:BAG:BAD:(D;;0x1f;;;NU)(A;;0xb;;;SY)(A;;0xb;;;BA)";

}  // namespace

// The library is loaded into this process to register itself, so its bitness must match: 8-byte
// pointers choose drdiagpsx64.dll.
std::wstring CDrModule::ProxyStubPath()
{
    return drdiag::ProgramFolder() + (sizeof(void*) == 8 ? L"\\drdiagpsx64.dll" : L"\\drdiagpsWin32.dll");
}

// Handles the two switches that install or remove everything and leaves the rest to ATL. Returning
// false makes the program end with *pnRetCode instead of running on as the service.
bool CDrModule::ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode)
{
    *pnRetCode = S_OK;
    const TCHAR szTokens[] = _T("-/");
    for (LPCTSTR tok = FindOneOf(lpCmdLine, szTokens); tok != NULL; tok = FindOneOf(tok, szTokens)) {
        if (WordCmpI(tok, L"Service") == 0) {
            *pnRetCode = InstallAll();
            return false;
        }
        if (WordCmpI(tok, L"UnregServer") == 0) {
            *pnRetCode = UninstallAll();
            return false;
        }
    }
    return ATL::CAtlServiceModuleT<CDrModule, IDS_SERVICENAME>::ParseCommandLine(lpCmdLine, pnRetCode);
}

// Each step runs only if the one before succeeded. RegisterAppId must precede WriteAppIdSecurity,
// which opens the AppID key and does not create it. The start comes last, when all registration is
// in place.
HRESULT CDrModule::InstallAll()
{
    StopAndWait();
    HRESULT hr = RegisterAppId(true);
    if (SUCCEEDED(hr))
        hr = WriteAppIdSecurity();
    if (SUCCEEDED(hr))
        hr = RegisterServer(FALSE);
    if (SUCCEEDED(hr))
        hr = RegisterProxyStub(true);
    if (SUCCEEDED(hr) && !StartAndWait())
        hr = E_FAIL;
    return hr;
}

// Both removals run even if the first fails; the first failure is the one reported.
HRESULT CDrModule::UninstallAll()
{
    StopAndWait();
    RegisterProxyStub(false);  // a missing library keeps nothing else from going
    const HRESULT hr1 = UnregisterServer(FALSE);
    const HRESULT hr2 = UnregisterAppId();
    return FAILED(hr1) ? hr1 : hr2;
}

HRESULT CDrModule::WriteAppIdSecurity()
{
    CRegKey key;
    const std::wstring appKey = std::wstring(L"AppID\\") + GetAppIdT();
    LONG rc = key.Open(HKEY_CLASSES_ROOT, appKey.c_str(), KEY_READ | KEY_WRITE);
    if (rc != ERROR_SUCCESS)
        return AtlHresultFromWin32(static_cast<DWORD>(rc));
    // Pass 0 writes AccessPermission, pass 1 LaunchPermission.
    for (int launch = 0; launch < 2; ++launch) {
        PSECURITY_DESCRIPTOR sd = NULL;
        ULONG cb = 0;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(launch ? kLaunchSddl : kAccessSddl, SDDL_REVISION_1, &sd, &cb))
            return HRESULT_FROM_WIN32(::GetLastError());
        rc = key.SetBinaryValue(launch ? L"LaunchPermission" : L"AccessPermission", sd, cb);
        ::LocalFree(sd);
        if (rc != ERROR_SUCCESS)
            return AtlHresultFromWin32(static_cast<DWORD>(rc));
    }
    return S_OK;
}

HRESULT CDrModule::RegisterProxyStub(bool bRegister)
{
    const std::wstring path = ProxyStubPath();
    // The altered search path looks for the library's own dependencies in its folder.
    HMODULE h = ::LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (h == NULL)
        return HRESULT_FROM_WIN32(::GetLastError());
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    RegisterFn fn = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(h, bRegister ? "DllRegisterServer" : "DllUnregisterServer")));
    // A library without the export gives ERROR_PROC_NOT_FOUND. The call must finish before the
    // library is freed.
    const HRESULT hr = fn ? fn() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    ::FreeLibrary(h);
    return hr;
}

bool CDrModule::StartAndWait()
{
    SC_HANDLE scm = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (scm == NULL)
        return false;
    SC_HANDLE svc = ::OpenServiceW(scm, m_szServiceName, SERVICE_START | SERVICE_QUERY_STATUS);
    bool running = false;
    if (svc != NULL) {
        // A service that already runs counts as started.
        if (::StartServiceW(svc, 0, NULL) || ::GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) {
            SERVICE_STATUS st = {};
            // Waits at most 200 x 100 ms, about 20 seconds. SERVICE_STOPPED ends the wait early,
            // as the service has then given up starting.
            for (int i = 0; i < 200 && ::QueryServiceStatus(svc, &st); ++i) {
                if (st.dwCurrentState == SERVICE_RUNNING || st.dwCurrentState == SERVICE_STOPPED)
                    break;
                ::Sleep(100);
            }
            running = st.dwCurrentState == SERVICE_RUNNING;
        }
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
    return running;
}

// Reports nothing: without the service, or when it is already stopped, there is nothing to wait
// for. After a stop request it waits about 20 seconds at most, then returns whatever the state.
void CDrModule::StopAndWait()
{
    SC_HANDLE scm = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (scm == NULL)
        return;
    SC_HANDLE svc = ::OpenServiceW(scm, m_szServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (svc != NULL) {
        SERVICE_STATUS st = {};
        if (::QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED &&
            ::ControlService(svc, SERVICE_CONTROL_STOP, &st)) {
            for (int i = 0; i < 200 && ::QueryServiceStatus(svc, &st) && st.dwCurrentState != SERVICE_STOPPED; ++i)
                ::Sleep(100);
        }
        ::CloseServiceHandle(svc);
    }
    ::CloseServiceHandle(scm);
}

// The running process uses the same descriptor that WriteAppIdSecurity stores as AccessPermission.
HRESULT CDrModule::InitializeSecurity()
{
    return AtlInitializeSecurity(kAccessSddl);
}

HRESULT CDrModule::RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags)
{
    // Without REGCLS_SUSPENDED the class objects accept activations as soon as they are
    // registered, with no need to wait for a resume call. Other flags pass unchanged.
    return _AtlComModule.RegisterClassObjects(dwClsContext, dwFlags & ~static_cast<DWORD>(REGCLS_SUSPENDED));
}
