// The service module: command line, registration, service control, file associations, start.
#include "CServiceModule.h"
#include "CBSettings.h"
#include <sddl.h>
#include <stdio.h>
#include <vector>
#include "VyxEngine.h"
#include "VyxComServer.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"

namespace {

const wchar_t kTerminateAppMessage[] = L"Zelqtek.Zelq Online Backup.TerminateApp";
const wchar_t kCompany[] = L"Zelqtek";
const wchar_t kProduct[] = L"Zelq Online Backup";
const wchar_t kEventLogKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// A wait of up to kPollCount rounds of kPollMs: 240 * 250 ms = 60 seconds, for a start as well as
// for a stop. Change the two together if that limit is to stay the same.
const DWORD kPollMs = 250;
const int kPollCount = 240;
// How long a start waits for the control object to be reached (a class registration of an
// earlier process is mended within it).
const DWORD kReachMs = 30000;

// Gives the system's text for an error code, or the plain number when the system has no text for
// it, so 1062 without a text becomes "GetLastError: 1062". Callers pass ::GetLastError() directly,
// so it must be read before another API call can replace it.
std::wstring SystemErrorText(DWORD err)
{
    wchar_t* text = NULL;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                     err, 0, reinterpret_cast<LPWSTR>(&text), 0, NULL);
    std::wstring s = L"GetLastError: ";
    if (text) {
        std::wstring t(text);
        ::LocalFree(text);
        // System messages end in a line break, which would split the log line that the text is
        // placed in.
        while (!t.empty() && (t.back() == L'\r' || t.back() == L'\n' || t.back() == L' '))
            t.pop_back();
        s += t;
    } else {
        wchar_t num[16];
        swprintf(num, 16, L"%lu", err);
        s += num;
    }
    return s;
}

// A message box for the help text; a test names a file in VYX_TEST_MESSAGEBOX_FILE to receive
// the caption and the text instead, so that nothing waits for a click.
void ShowMessage(LPCWSTR text, LPCWSTR caption)
{
    wchar_t file[MAX_PATH] = {};
    // The call returns 0 for an unset or empty variable, and the message box is then shown. Once a
    // file is named, the function returns without a box even if the file cannot be created.
    if (::GetEnvironmentVariableW(L"VYX_TEST_MESSAGEBOX_FILE", file, MAX_PATH) > 0) {
        HANDLE h = ::CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            std::wstring all = std::wstring(caption) + L"\n" + text;
            DWORD written = 0;
            ::WriteFile(h, all.data(), static_cast<DWORD>(all.size() * sizeof(wchar_t)), &written, NULL);
            ::CloseHandle(h);
        }
        return;
    }
    ::MessageBoxW(NULL, text, caption, MB_OK);
}

// Creates the key if needed, missing parents included, and writes its unnamed default value. The
// byte count includes the terminating null that REG_SZ expects: a value of 3 characters is written
// as (3 + 1) * 2 = 8 bytes.
bool SetDefaultText(HKEY root, const std::wstring& key, const std::wstring& value)
{
    HKEY h = NULL;
    if (::RegCreateKeyExW(root, key.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &h, NULL) != ERROR_SUCCESS)
        return false;
    const LONG rc = ::RegSetValueExW(h, NULL, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

// Words of the display name and description: a word given in double quotes is used without them.
std::wstring Unquote(const wchar_t* word)
{
    std::wstring w(word);
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing quote. A word of just two quotes becomes empty, which StartService() takes as "no
    // tray program".
    if (w.size() >= 2 && w.front() == L'"' && w.back() == L'"')
        w = w.substr(1, w.size() - 2);
    return w;
}

// Returns an empty string when the SID cannot be converted; InitializeSecurity() relies on that to
// choose its fallback.
std::wstring SidText(PSID sid)
{
    LPWSTR text = NULL;
    std::wstring s;
    if (::ConvertSidToStringSidW(sid, &text)) {
        s = text;
        ::LocalFree(text);
    }
    return s;
}

// A plain function, because CBSettings::s_pfnWaitForStart holds a function pointer and not a
// member call; it leads to the one global module object.
HRESULT WaitForTheEngine()
{
    return _AtlModule.WaitForEngine();
}

} // namespace

// m_hrEngine begins as E_FAIL, so an engine that has not yet been started never reads as a
// success.
CServiceModule::CServiceModule() : m_bEngineInitialised(false), m_hEngineStarted(NULL), m_hrEngine(E_FAIL)
{
}

CServiceModule::~CServiceModule()
{
    if (m_hEngineStarted != NULL)
        ::CloseHandle(m_hEngineStarted);
}

void CServiceModule::SetServiceName(LPCWSTR pszName)
{
    // wcsncpy adds no terminator when the source fills the count, so the last element is set to
    // zero by hand; a longer name is cut. The name stored here is used for the service control
    // manager, the event source and the AppID's LocalService value.
    wcsncpy(m_szServiceName, pszName, sizeof(m_szServiceName) / sizeof(m_szServiceName[0]) - 1);
    m_szServiceName[sizeof(m_szServiceName) / sizeof(m_szServiceName[0]) - 1] = 0;
}

// Folder of the running module without a trailing backslash, so callers add their own:
// C:\App\x.exe gives C:\App. The tray program, the proxy/stub library and the icon paths are built
// from it.
std::wstring CServiceModule::ProgramFolder()
{
    wchar_t path[MAX_PATH * 2] = {};
    const DWORD n = ::GetModuleFileNameW(_AtlBaseModule.GetModuleInstance(), path, MAX_PATH * 2);
    std::wstring s(path, n);
    const size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : s.substr(0, slash);
}

std::wstring CServiceModule::HelpText()
{
    static const wchar_t* const lines[][2] = {
        { L"-? or -help", L"Displays this help info" },
        { L"-regserver", L"Registers service and COM objects" },
        { L"-unregserver", L"Deregisters service and COM objects" },
        { L"-start", L"Start the service and tray control" },
        { L"-stop", L"Stop service and all dependent modules" },
        { L"-restart", L"Restarts the service and all dependent modules" },
    };
    std::wstring text = L"Command Line Parameters\n\n";
    for (const auto& line : lines) {
        text += L"  ";
        text += line[0];
        text += L"\n               ";
        text += line[1];
        text += L"\n";
    }
    return text;
}

void CServiceModule::ShowHelp()
{
    ShowMessage(HelpText().c_str(), L"Engine Control");
}

// Returning false means the command was dealt with here and the process should end with
// *pnRetCode; true means that no known switch was found and the module should go on to run.
bool CServiceModule::ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode)
{
    *pnRetCode = S_OK;
    const TCHAR szTokens[] = _T("-/");
    // FindOneOf returns the position just after the '-' or '/' it finds, so tok points at the word
    // itself and the next search goes on from there. Unknown words are passed over and the first
    // known one decides: "-foo -stop" stops the service.
    for (LPCTSTR tok = FindOneOf(lpCmdLine, szTokens); tok != NULL; tok = FindOneOf(tok, szTokens)) {
        if (WordCmpI(tok, L"RegServer") == 0 || WordCmpI(tok, L"Service") == 0) {
            if (!IsAbsentOrStopped())
                return false;
            *pnRetCode = RegisterAppId(true);
            // The AppID and the service entry come first; the classes, type library, proxy/stub
            // and event source follow only if that succeeded.
            if (SUCCEEDED(*pnRetCode))
                *pnRetCode = RegisterServer(TRUE);
            return false;
        }
        if (WordCmpI(tok, L"UnregServer") == 0) {
            if (!IsAbsentOrStopped())
                return false;
            // Both halves are run even if the first fails, so that as much as possible is removed.
            // The first failure is the one reported.
            const HRESULT hr1 = UnregisterServer(TRUE);
            const HRESULT hr2 = UnregisterAppId();
            *pnRetCode = FAILED(hr1) ? hr1 : hr2;
            return false;
        }
        // The per-user switches are left to the ATL base class, which gets the whole command line
        // and not just the rest from tok, because it searches for the switch itself.
        if (WordCmpI(tok, L"RegServerPerUser") == 0 || WordCmpI(tok, L"UnregServerPerUser") == 0)
            return CAtlServiceModuleT<CServiceModule, IDS_SERVICENAME>::ParseCommandLine(lpCmdLine, pnRetCode);
        if (WordCmpI(tok, L"?") == 0 || WordCmpI(tok, L"help") == 0) {
            ShowHelp();
            return false;
        }
        if (WordCmpI(tok, L"start") == 0) {
            *pnRetCode = StartService() ? 0 : ERROR_SERVICE_NOT_ACTIVE;
            return false;
        }
        if (WordCmpI(tok, L"stop") == 0) {
            StopService();
            return false;
        }
        if (WordCmpI(tok, L"restart") == 0) {
            StopService();
            *pnRetCode = StartService() ? 0 : ERROR_SERVICE_NOT_ACTIVE;
            return false;
        }
    }
    return true;
}

// Supplies the values for the placeholders in the registrar scripts. A name used in a script has
// to be spelled exactly as it is here; the first replacement that is refused ends the
// registration.
HRESULT CServiceModule::AddCommonRGSReplacements(IRegistrarBase* pRegistrar)
{
    static const wchar_t* const map[][2] = {
        { L"APPID", L"{783A8CBE-2B50-4328-80CB-4C0B53BF438D}" },
        { L"TYPELIBID", L"{B0C1A1A7-5467-4EEB-A92B-7E8D9A180B55}" },
        { L"SETTINGSCLASSID", L"{DF424765-973F-4BA6-91F4-9DF6F87B1909}" },
        { L"SETTINSINTERFACEID", L"{3210A069-AD92-4343-BFB5-095C0CBB61AC}" },
        { L"CONTROLCLASSID", L"{8631776D-F21C-4853-B456-57D65D9D649A}" },
        { L"CONTROLINTERFACEID", L"{A442A9E6-9073-4A97-B923-3CE53BB2A59B}" },
        { L"OEM_PREFIX", L"Vyx" },
        { L"OEM_PRODUCTNAME", L"ZelqOnlineBackup" },
        { L"OEM_MFGSHORT", L"Zelqtek" },
        { L"OEM_ENGINENAME", L"VyxService" },
        { L"OEM_VERSIONMAJOR", L"14" },
        { L"OEM_VERSIONMINOR", L"1" },
        { L"INTERFACE_VERSIONMAJOR", L"1" },
        { L"INTERFACE_VERSIONMINOR", L"0" },
        { L"JBRSERVICE", L"VyxService" },
        { L"JBRENGINE", L"VyxEngine" },
        { L"JBRCONTROL", L"VyxControl" },
        { L"JBRSETTINGS", L"VyxSettings" },
    };
    for (const auto& entry : map) {
        const HRESULT hr = pRegistrar->AddReplacement(entry[0], entry[1]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// ---- Event log
void CServiceModule::ReportEvent(WORD wType, DWORD dwEventId, LPCWSTR pszFormat, va_list args)
{
    static const size_t kChars = 4352;
    std::vector<wchar_t> buf(kChars, L'\0');
    // The count leaves one element for the terminator, which is set below because _vsnwprintf
    // writes none when the text is cut. At most 4351 characters are kept.
    _vsnwprintf(&buf[0], kChars - 1, pszFormat, args);
    buf[kChars - 1] = 0;
    LPCWSTR strings[1] = { &buf[0] };
    HANDLE h = ::RegisterEventSourceW(NULL, m_szServiceName);
    if (h != NULL) {
        ::ReportEventW(h, wType, 0, dwEventId, NULL, 1, 0, strings, NULL);
        ::DeregisterEventSource(h);
    }
}

void CServiceModule::LogError(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    ReportEvent(EVENTLOG_ERROR_TYPE, 0, pszFormat, args);
    va_end(args);
}

void CServiceModule::LogInfo(DWORD dwEventId, LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    ReportEvent(EVENTLOG_INFORMATION_TYPE, dwEventId, pszFormat, args);
    va_end(args);
}

// ---- Service control
DWORD CServiceModule::GetServiceStatus()
{
    SC_HANDLE hSCM = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hSCM == NULL) {
        LogError(L"GetServiceStatus: OpenSCManager(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        return SERVICE_STOPPED;
    }
    SC_HANDLE hService = ::OpenServiceW(hSCM, m_szServiceName, SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        LogError(L"GetServiceStatus: OpenService(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        ::CloseServiceHandle(hSCM);
        return SERVICE_STOPPED;
    }
    SERVICE_STATUS status = {};
    DWORD state = SERVICE_STOPPED;
    if (::QueryServiceStatus(hService, &status))
        state = status.dwCurrentState;
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hSCM);
    return state;
}

// Guards registration and removal. It returns false only when the state could be read and is
// something other than stopped, so a pending start or stop counts as in use; a service that cannot
// be opened or queried counts as absent.
bool CServiceModule::IsAbsentOrStopped()
{
    // Asked quietly: an absent service is the usual case here and no error.
    SC_HANDLE hSCM = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hSCM == NULL)
        return true;
    bool ok = true;
    SC_HANDLE hService = ::OpenServiceW(hSCM, m_szServiceName, SERVICE_QUERY_STATUS);
    if (hService != NULL) {
        SERVICE_STATUS status = {};
        if (::QueryServiceStatus(hService, &status))
            ok = status.dwCurrentState == SERVICE_STOPPED;
        ::CloseServiceHandle(hService);
    }
    ::CloseServiceHandle(hSCM);
    return ok;
}

// One start attempt: ask for the start, poll until it settles, make sure the control object can be
// reached, then ask the service manager for the final state. StartService() calls it up to twice.
bool CServiceModule::StartAndReach()
{
    SC_HANDLE hSCM = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hSCM == NULL) {
        LogError(L"StartService: OpenSCManager(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        return false;
    }
    bool bSeenStopped = false;
    SC_HANDLE hService = ::OpenServiceW(hSCM, m_szServiceName, SERVICE_START | SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        LogError(L"StartService: OpenService(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
    } else {
        // A refused start is logged but does not end the attempt. If it was refused because the
        // service is already running, the state check at the end still gives true.
        if (!::StartServiceW(hService, 0, NULL)) {
            LogError(L"StartService: StartService(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        } else {
            SERVICE_STATUS status = {};
            for (int i = 0; i < kPollCount; ++i) {
                if (!::QueryServiceStatus(hService, &status))
                    break;
                if (status.dwCurrentState == SERVICE_RUNNING)
                    break;
                // StartServiceW leaves the service in the start-pending state, so a stopped state
                // seen here means that the process came up and gave in, not that it has yet to
                // begin. The exit codes are logged while the status still holds them.
                if (status.dwCurrentState == SERVICE_STOPPED) {
                    bSeenStopped = true;
                    LogError(L"StartService: %s stopped as it started (exit code %lu, service code %lu)", m_szServiceName,
                             static_cast<unsigned long>(status.dwWin32ExitCode),
                             static_cast<unsigned long>(status.dwServiceSpecificExitCode));
                    break;
                }
                ::Sleep(kPollMs);
            }
        }
        ::CloseServiceHandle(hService);
    }
    ::CloseServiceHandle(hSCM);
    // A service that was seen to stop has no control object to wait for, so the reach step with
    // its 30 second limit is passed over and the caller can retry at once.
    if (bSeenStopped)
        return false;
    // Under Wine a registration left by an earlier process that died keeps every client away
    // from the new one: it is found and mended here, before anything connects.
    const HRESULT reach = VyxReachServiceClass(m_szServiceName, CLSID_BControl, kReachMs);
    // An unreachable control object is only logged; the result below depends on the state of the
    // service alone.
    if (FAILED(reach))
        LogError(L"StartService: the control object of %s cannot be reached: 0x%08lX", m_szServiceName,
                 static_cast<unsigned long>(reach));
    return GetServiceStatus() == SERVICE_RUNNING;
}

// Starts the service, then refreshes the file associations and launches the tray program. Only the
// service decides the result: a tray program that is missing or fails to start still gives true.
bool CServiceModule::StartService()
{
    // A service whose earlier process died (a crash, a kill) may stop again as it starts, while
    // what that process left behind is cleared: it is given one more start.
    bool running = StartAndReach();
    if (!running) {
        LogError(L"StartService: %s is not running after its start; it is started once more", m_szServiceName);
        running = StartAndReach();
    }
    if (!running)
        return false;

    JBR_OEM_INFO oem = {};
    GetOEMDataTCHAR(&oem);
    RegisterFileAssociations(oem);

    // The tray program is started from the program folder by its full path, never found by name.
    std::wstring tray = Unquote(oem.oemTrayName);
    if (tray.empty())
        return true;
    // The extension is added when the configured name has none, so Tray becomes Tray.exe and
    // Tray.exe stays as it is.
    if (tray.find(L".exe") == std::wstring::npos && tray.find(L".EXE") == std::wstring::npos)
        tray += L".exe";
    const std::wstring path = ProgramFolder() + L"\\" + tray;
    // The command line is quoted because the program folder may contain spaces, and it is kept in
    // a string of its own because CreateProcessW may write into that buffer, so a constant must
    // not be passed.
    std::wstring cmd = L"\"" + path + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (::CreateProcessW(path.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    } else {
        LogError(L"CreateProcess Failed:CallSystemFunc strPrg=%s, strCmd=%s", path.c_str(), cmd.c_str());
    }
    return true;
}

// Asks the programs with windows to end, gives them time, then stops the service and waits up to
// 60 seconds for it. Nothing is returned: failures to open the manager or the service are logged,
// and a restart goes on to StartService() regardless.
void CServiceModule::StopService()
{
    SC_HANDLE hSCM = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hSCM == NULL) {
        LogError(L"StopService: OpenSCManager(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        return;
    }
    SC_HANDLE hService = ::OpenServiceW(hSCM, m_szServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (hService == NULL) {
        LogError(L"StopService: OpenService(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        ::CloseServiceHandle(hSCM);
        return;
    }
    // A registered message has the same number in every process that registers the same string, so
    // the broadcast is understood by programs that know this text and ignored by others. The text
    // must stay identical on both sides.
    const UINT msg = ::RegisterWindowMessageW(kTerminateAppMessage);
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, msg, 0, 0, SMTO_NORMAL, 1000, &result);
    ::Sleep(2500);
    SERVICE_STATUS status = {};
    if (::ControlService(hService, SERVICE_CONTROL_STOP, &status)) {
        for (int i = 0; i < kPollCount; ++i) {
            if (!::QueryServiceStatus(hService, &status) || status.dwCurrentState == SERVICE_STOPPED)
                break;
            ::Sleep(kPollMs);
        }
    }
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hSCM);
}

// ---- Registration
PSECURITY_DESCRIPTOR CServiceModule::MakeAppIdSecurity(bool bLaunch, DWORD* pcb)
{
    // Local logons only: SYSTEM, administrators, interactive and service logons; network logons
    // are denied. Launch also grants local activation.
    const wchar_t* sddl = bLaunch ? L"O:BAG:BAD:(D;;0x1f;;;NU)(A;;0xb;;;SY)(A;;0xb;;;BA)(A;;0xb;;;IU)(A;;0xb;;;SU)"
                                  : L"O:BAG:BAD:(D;;0x7;;;NU)(A;;0x3;;;SY)(A;;0x3;;;BA)(A;;0x3;;;IU)(A;;0x3;;;SU)";
    PSECURITY_DESCRIPTOR sd = NULL;
    ULONG cb = 0;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, &cb))
        return NULL;
    if (pcb)
        *pcb = cb;
    return sd;
}

// Removes an earlier service entry, fills in the AppID key, then creates the service anew. The
// AppID values are in place before the service exists, so a failure while writing them leaves no
// service behind.
HRESULT CServiceModule::RegisterAppId(bool /*bService*/)
{
    if (!IsAbsentOrStopped())
        return E_FAIL;
    if (!Uninstall()) {
        DWORD err = ::GetLastError();
        LogError(L"RegisterAppId: OpenService(%s) Failed: %s", m_szServiceName, SystemErrorText(err).c_str());
        return E_FAIL;
    }
    HRESULT hr = UpdateRegistryAppId(TRUE);
    if (FAILED(hr))
        return hr;
    CRegKey key;
    const std::wstring appKey = std::wstring(L"AppID\\") + GetAppIdT();
    LONG rc = key.Open(HKEY_CLASSES_ROOT, appKey.c_str(), KEY_READ | KEY_WRITE);
    if (rc != ERROR_SUCCESS)
        return AtlHresultFromWin32(static_cast<DWORD>(rc));
    // LocalService is what ties the AppID to the service: COM starts the service of that name when
    // a client asks for one of its classes.
    key.DeleteValue(L"LocalService");
    rc = key.SetStringValue(L"LocalService", m_szServiceName);
    if (rc != ERROR_SUCCESS)
        return AtlHresultFromWin32(static_cast<DWORD>(rc));
    // Two rounds: 0 writes AccessPermission, 1 writes LaunchPermission. The converted descriptor
    // is self-relative, one block without outside pointers, which is why it can be stored as raw
    // bytes with its size cb.
    for (int launch = 0; launch < 2; ++launch) {
        DWORD cb = 0;
        PSECURITY_DESCRIPTOR sd = MakeAppIdSecurity(launch != 0, &cb);
        if (sd == NULL)
            return HRESULT_FROM_WIN32(::GetLastError());
        rc = key.SetBinaryValue(launch ? L"LaunchPermission" : L"AccessPermission", sd, cb);
        ::LocalFree(sd);
        if (rc != ERROR_SUCCESS)
            return AtlHresultFromWin32(static_cast<DWORD>(rc));
    }
    if (!Install())
        return E_FAIL;

    // From here on the service is installed, and what follows only sets its automatic start,
    // display name and description. Failing to open it is therefore logged and still returns S_OK.
    SC_HANDLE hSCM = ::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (hSCM == NULL) {
        LogError(L"RegisterAppId: OpenSCManager(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        return S_OK;
    }
    SC_HANDLE hService = ::OpenServiceW(hSCM, m_szServiceName, SERVICE_CHANGE_CONFIG);
    if (hService == NULL) {
        LogError(L"RegisterAppId: OpenService(%s) Failed: %s", m_szServiceName, SystemErrorText(::GetLastError()).c_str());
        ::CloseServiceHandle(hSCM);
        return S_OK;
    }
    const std::wstring company = Unquote(kCompany), product = Unquote(kProduct);
    const std::wstring display = company + L" " + product + L" Backup/Copy Engine";
    ::ChangeServiceConfigW(hService, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL,
                           NULL, NULL, display.c_str());
    std::wstring description = L"Provides backup and copy services for " + company + L" " + product + L".";
    // The structure takes a writable pointer, hence &description[0]; the string must live until
    // the call below has returned.
    SERVICE_DESCRIPTIONW sdesc = { &description[0] };
    ::ChangeServiceConfig2W(hService, SERVICE_CONFIG_DESCRIPTION, &sdesc);
    ::CloseServiceHandle(hService);
    ::CloseServiceHandle(hSCM);
    return S_OK;
}

// Undoes RegisterAppId() in the opposite order: the service goes first, then the three values
// written by hand, then the rest of the AppID through the registrar script. Missing values are
// ignored.
HRESULT CServiceModule::UnregisterAppId()
{
    if (!IsAbsentOrStopped())
        return E_FAIL;
    if (!Uninstall())
        return E_FAIL;
    CRegKey key;
    const std::wstring appKey = std::wstring(L"AppID\\") + GetAppIdT();
    if (key.Open(HKEY_CLASSES_ROOT, appKey.c_str(), KEY_READ | KEY_WRITE) == ERROR_SUCCESS) {
        key.DeleteValue(L"LocalService");
        key.DeleteValue(L"LaunchPermission");
        key.DeleteValue(L"AccessPermission");
    }
    return UpdateRegistryAppId(FALSE);
}

HRESULT CServiceModule::RegisterEventSource(bool bRegister)
{
    const std::wstring keyName = std::wstring(kEventLogKey) + m_szServiceName;
    if (!bRegister) {
        const LONG rc = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, keyName.c_str());
        // A key that is already gone counts as removed, so unregistering twice does not fail here.
        return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) ? S_OK : AtlHresultFromWin32(static_cast<DWORD>(rc));
    }
    CRegKey key;
    LONG rc = key.Create(HKEY_LOCAL_MACHINE, keyName.c_str());
    if (rc != ERROR_SUCCESS)
        return AtlHresultFromWin32(static_cast<DWORD>(rc));
    const CString module = GetMessageModuleName();
    rc = key.SetStringValue(L"EventMessageFile", module.GetString());
    // 7 is the sum of the event type flags error 1, warning 2 and information 4. LogError() and
    // LogInfo() use the first and the last of them.
    if (rc == ERROR_SUCCESS)
        rc = key.SetDWORDValue(L"TypesSupported", 7);
    return rc == ERROR_SUCCESS ? S_OK : AtlHresultFromWin32(static_cast<DWORD>(rc));
}

// The type library's language is English (0x409); the type-library marshaller asks for the
// language-neutral entry (TypeLib\{libid}\1.0\0\win32|win64), so the library's path is written
// there as well. Removed again before the library is unregistered, which otherwise keeps the
// version key for it.
HRESULT CServiceModule::RegisterNeutralTypeLib(bool bRegister)
{
    CComBSTR path;
    CComPtr<ITypeLib> lib;
    HRESULT hr = AtlLoadTypeLib(_AtlBaseModule.GetModuleInstance(), NULL, &path, &lib);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attr = NULL;
    hr = lib->GetLibAttr(&attr);
    if (FAILED(hr))
        return hr;
    // The attributes belong to the type library and must not be read after ReleaseTLibAttr, so the
    // language, platform, version and id are all taken out before it.
    const LCID lcid = attr->lcid;
    const bool win64 = attr->syskind == SYS_WIN64;
    wchar_t version[32] = {};
    // Type library versions are written in hexadecimal in the registry: 1.0 stays 1.0, but 1.10
    // becomes 1.a.
    swprintf(version, 32, L"%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
    LPOLESTR libid = NULL;
    hr = ::StringFromCLSID(attr->guid, &libid);
    lib->ReleaseTLibAttr(attr);
    if (FAILED(hr))
        return hr;
    // A library that is itself language-neutral already has its entry under 0, and nothing needs
    // adding or removing.
    if (lcid == 0) {
        ::CoTaskMemFree(libid);
        return S_OK;
    }
    bool perUser = false;
    AtlGetPerUserRegistration(&perUser);
    // Per-user registration must go below HKEY_CURRENT_USER\Software\Classes, since
    // HKEY_CLASSES_ROOT is normally written machine-wide. The prefix in the next statement has to
    // match this choice of root.
    const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
    const std::wstring neutral = std::wstring(perUser ? L"Software\\Classes\\" : L"") + L"TypeLib\\" + libid + L"\\" +
                                 version + L"\\0";
    ::CoTaskMemFree(libid);
    const wchar_t* platform = win64 ? L"win64" : L"win32";
    if (bRegister)
        return SetDefaultText(root, neutral + L"\\" + platform, std::wstring(path.m_str, path.Length()))
                   ? S_OK
                   : E_ACCESSDENIED;
    ::RegDeleteKeyW(root, (neutral + L"\\" + platform).c_str());
    ::RegDeleteKeyW(root, neutral.c_str());  // only when no other platform is left in it
    return S_OK;
}

std::wstring CServiceModule::ProxyStubPath()
{
    return ProgramFolder() + L"\\VyxServicePS.dll";
}

// The interfaces' own proxy/stub library: loaded by its full path in the program folder (never
// searched for by name) and asked to register or unregister itself. Registered after the type
// library, which sets the interfaces' ProxyStubClsid32 to the type-library marshaller.
HRESULT CServiceModule::RegisterProxyStub(bool bRegister)
{
    const std::wstring path = ProxyStubPath();
    // With this flag the libraries that the DLL itself needs are looked for in the DLL's own
    // folder first; it requires a full path, which ProxyStubPath() builds from the program folder.
    HMODULE h = ::LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (h == NULL) {
        const DWORD err = ::GetLastError();
        LogError(L"RegisterProxyStub: LoadLibrary(%s) Failed: %s", path.c_str(), SystemErrorText(err).c_str());
        return HRESULT_FROM_WIN32(err);
    }
    typedef HRESULT(STDAPICALLTYPE * RegisterFn)();
    const char* name = bRegister ? "DllRegisterServer" : "DllUnregisterServer";
    RegisterFn fn = reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(::GetProcAddress(h, name)));
    // A library without the wanted export is reported as ERROR_PROC_NOT_FOUND rather than passed
    // over, so registration fails visibly.
    HRESULT hr = fn ? fn() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (FAILED(hr))
        LogError(L"RegisterProxyStub: %s(%s) Failed: 0x%08lx", bRegister ? L"DllRegisterServer" : L"DllUnregisterServer",
                 path.c_str(), static_cast<unsigned long>(hr));
    ::FreeLibrary(h);
    return hr;
}

HRESULT CServiceModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID)
{
    // The order matters: the base class registers the type library, the neutral entry copies its
    // path, and the proxy/stub then replaces the marshaller that the type library set for the
    // interfaces. A failure ends the chain.
    HRESULT hr = CAtlServiceModuleT<CServiceModule, IDS_SERVICENAME>::RegisterServer(bRegTypeLib, pCLSID);
    if (SUCCEEDED(hr) && bRegTypeLib)
        hr = RegisterNeutralTypeLib(true);
    if (SUCCEEDED(hr))
        hr = RegisterProxyStub(true);
    if (SUCCEEDED(hr))
        hr = RegisterEventSource(true);
    return hr;
}

HRESULT CServiceModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID)
{
    // A missing proxy/stub library does not keep the rest from being removed.
    RegisterProxyStub(false);
    if (bUnRegTypeLib)
        RegisterNeutralTypeLib(false);
    // Runs after the neutral entry is gone. Its failure takes precedence in the result, but the
    // event source is removed either way.
    const HRESULT hr = CAtlServiceModuleT<CServiceModule, IDS_SERVICENAME>::UnregisterServer(bUnRegTypeLib, pCLSID);
    const HRESULT hr2 = RegisterEventSource(false);
    return FAILED(hr) ? hr : hr2;
}

// Each extension key names a class, and the class holds the description and the icon. With the
// extension abc for scripts, .abc points to company.product.Script. The results are not checked:
// an association that cannot be written does not hold up the start.
void CServiceModule::RegisterFileAssociations(const JBR_OEM_INFO& oem)
{
    const std::wstring base = std::wstring(oem.oemCompanyShortName) + L"." + oem.oemProductName;
    const std::wstring scriptClass = base + L".Script";
    const std::wstring dataClass = base + L".Data";
    if (oem.oemScriptExt[0])
        SetDefaultText(HKEY_CLASSES_ROOT, std::wstring(L".") + oem.oemScriptExt, scriptClass);
    // The list of data extensions has at most four entries and ends at the first empty one;
    // entries after a gap are not registered.
    for (int i = 0; i < 4 && oem.oemBackupFileExt[i][0]; ++i)
        SetDefaultText(HKEY_CLASSES_ROOT, std::wstring(L".") + oem.oemBackupFileExt[i], dataClass);
    SetDefaultText(HKEY_CLASSES_ROOT, scriptClass, std::wstring(oem.oemProductName) + L" Script File");
    SetDefaultText(HKEY_CLASSES_ROOT, dataClass, std::wstring(oem.oemProductName) + L" Data File");
    std::wstring gui = oem.oemGuiName;
    if (gui.find(L".exe") == std::wstring::npos)
        gui += L".exe";
    const std::wstring longPath = ProgramFolder() + L"\\" + gui;
    wchar_t shortPath[MAX_PATH * 2] = {};
    std::wstring icon = longPath;
    // The short form is used when the system can give one; for a GUI program that is not there the
    // call returns 0 and the long path is kept. The ",0" added below picks the first icon in the
    // program.
    if (::GetShortPathNameW(longPath.c_str(), shortPath, MAX_PATH * 2) > 0)
        icon = shortPath;
    icon += L",0";
    SetDefaultText(HKEY_CLASSES_ROOT, scriptClass + L"\\DefaultIcon", icon);
    SetDefaultText(HKEY_CLASSES_ROOT, dataClass + L"\\DefaultIcon", icon);
}

// ---- Running
HRESULT CServiceModule::InitializeSecurity()
{
    // Owner and group of the process token; COM access for SYSTEM, administrators, interactive
    // and service logons only (network logons are denied first).
    HANDLE token = NULL;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return HRESULT_FROM_WIN32(::GetLastError());
    BYTE ownerBuf[256] = {}, groupBuf[256] = {};
    DWORD cb = 0;
    std::wstring owner, group;
    // The SID pointer in the returned structure points into the same buffer, so it is turned into
    // text while the buffer is still in scope.
    if (::GetTokenInformation(token, TokenOwner, ownerBuf, sizeof(ownerBuf), &cb))
        owner = SidText(reinterpret_cast<TOKEN_OWNER*>(ownerBuf)->Owner);
    if (::GetTokenInformation(token, TokenPrimaryGroup, groupBuf, sizeof(groupBuf), &cb))
        group = SidText(reinterpret_cast<TOKEN_PRIMARY_GROUP*>(groupBuf)->PrimaryGroup);
    ::CloseHandle(token);
    // A missing owner or group falls back to SY, the SDDL short form for SYSTEM, because an empty
    // one would make the descriptor string invalid.
    if (owner.empty())
        owner = L"SY";
    if (group.empty())
        group = L"SY";
    const std::wstring sddl = L"O:" + owner + L"G:" + group +
                              L"D:(D;;0x7;;;NU)(A;;0x3;;;SY)(A;;0x3;;;BA)(A;;0x3;;;IU)(A;;0x3;;;SU)";
    return AtlInitializeSecurity(sddl.c_str());
}

// Returns S_OK or a non-zero code that need not be a failed HRESULT: missing resources give 2, and
// an error of JbrInitControl() is passed on as it is. Callers must compare with S_OK instead of
// using FAILED().
HRESULT CServiceModule::StartEngine()
{
    if (!LoadEngineResources())
        return 2;
    const DWORD rc = JbrInitControl();
    if (rc != 0)
        return static_cast<HRESULT>(rc);
    // Set only after the engine came up; Run() reads it to decide whether JbrDeinitControl() is
    // due. Trouble with the rights on the configuration folder is logged afterwards and does not
    // undo the start.
    m_bEngineInitialised = true;
    char folder[SVC_MAX_PATH] = {};
    if (SvcGetPathMap(SVC_FOLDER_CONFIG, folder) == 0) {
        const DWORD sec = ExtSetDataSecurity(folder);
        if (sec != 0)
            SvcLogMessage(0, "Error %y: Unable to set security on %s\n", sec, folder);
    }
    return S_OK;
}

// Thread body used by PreMessageLoop(). COM is set up for this thread and released only if that
// worked. The result is stored before the event is set, so whoever wakes from WaitForEngine()
// reads the finished value.
DWORD WINAPI CServiceModule::EngineStartProc(void* pv)
{
    CServiceModule* pThis = static_cast<CServiceModule*>(pv);
    const HRESULT hrCom = InitializeCom();
    pThis->m_hrEngine = pThis->StartEngine();
    if (SUCCEEDED(hrCom))
        UninitializeCom();
    ::SetEvent(pThis->m_hEngineStarted);
    return 0;
}

// Called by PreMessageLoop() and, through the hook in CBSettings, from outside the module. Without
// an event it returns at once; PreMessageLoop() then runs the engine start to its end before
// registering the classes, so the result is already there.
HRESULT CServiceModule::WaitForEngine()
{
    if (m_hEngineStarted != NULL)
        ::WaitForSingleObject(m_hEngineStarted, INFINITE);
    return m_hrEngine;
}

HRESULT CServiceModule::PreMessageLoop(int nShowCmd)
{
    HRESULT hr = InitializeSecurity();
    if (FAILED(hr))
        return hr;
    // The engine starts on a thread of its own while the class objects are registered here.
    CBSettings::s_pfnWaitForStart = &WaitForTheEngine;
    // A manual-reset event that starts unset: once signalled it stays so, and it releases every
    // present and later waiter rather than just one.
    m_hEngineStarted = ::CreateEvent(NULL, TRUE, FALSE, NULL);
    HANDLE hThread = m_hEngineStarted != NULL ? ::CreateThread(NULL, 0, EngineStartProc, this, 0, NULL) : NULL;
    // Without an event or a thread the engine is started right here, which takes longer but gives
    // the same result. The event, if there is one, must still be set or WaitForEngine() would
    // block forever.
    if (hThread == NULL) {
        m_hrEngine = StartEngine();
        if (m_hEngineStarted != NULL)
            ::SetEvent(m_hEngineStarted);
    }
    // Calls the executable module's version, past the service layer, so that the running state is
    // reported further down, after the engine's result is known.
    hr = CAtlExeModuleT<CServiceModule>::PreMessageLoop(nShowCmd);
    const HRESULT hrEngine = WaitForEngine();
    // The event is set shortly before the thread returns, so the thread is waited for as well; it
    // uses this object and must be gone before the module can end.
    if (hThread != NULL) {
        ::WaitForSingleObject(hThread, INFINITE);
        ::CloseHandle(hThread);
    }
    if (FAILED(hr))
        return hr;
    // Compared with S_OK because engine codes can be positive: the 2 from StartEngine() would pass
    // a FAILED() test. The class objects are already registered by now, so they are taken back
    // before returning.
    if (hrEngine != S_OK) {
        // The objects that clients asked for meanwhile have failed with the engine's result.
        CAtlExeModuleT<CServiceModule>::PostMessageLoop();
        return hrEngine;
    }
    // Reported last, once the classes are registered and the engine is up, since StartAndReach()
    // ends its polling when it sees this state.
    if (m_bService)
        SetServiceStatus(SERVICE_RUNNING);
    return hr;
}

// Without the suspended flag a class can be reached as soon as it is registered. Clients may
// therefore arrive while the engine is still starting, which is why the wait hook is set before
// the classes are registered.
HRESULT CServiceModule::RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags)
{
    return _AtlComModule.RegisterClassObjects(dwClsContext, dwFlags & ~static_cast<DWORD>(REGCLS_SUSPENDED));
}

HRESULT CServiceModule::PostMessageLoop()
{
    return CAtlExeModuleT<CServiceModule>::PostMessageLoop();
}

HRESULT CServiceModule::Run(int nShowCmd)
{
    HRESULT hr = CAtlServiceModuleT<CServiceModule, IDS_SERVICENAME>::Run(nShowCmd);
    // The engine is shut down after the base class has returned, when the message loop is over.
    // The flag is cleared so that it cannot be shut down twice.
    if (m_bEngineInitialised) {
        JbrDeinitControl();
        m_bEngineInitialised = false;
    }
    // The result doubles as the event id, so the code can be read in the event log although the
    // text does not contain it.
    if (hr != S_OK)
        LogInfo(static_cast<DWORD>(hr), L"The service has terminated with an error");
    return hr;
}
