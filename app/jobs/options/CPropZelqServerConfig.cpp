/*
 * Edits the agent's connection settings and drives its Windows service from one property page. The
 * constructor loads the XML file, OnInitDialog copies the address and group into the fields,
 * OnApply checks them, and OnOK writes them back through SaveDocument. m_bLoaded ties these steps
 * together: when it is false the fields are blanked, the checks skipped and the file left alone.
 * The toggle button has net.exe start or stop the service and then polls the service manager for
 * the outcome. Each such round ends in GetServiceStatus, which sets m_bServiceRunning for the next
 * click.
 */
#include "CPropZelqServerConfig.h"
#include "CMsgBox.h"
#include "ErrorHandler/ErrorText.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "Registry/CRegistry.h"
#include "System/OSVersionInfo.h"
#include "Vyxw32sup.h"

#include <algorithm>
#include <vector>

using namespace options;

namespace {

// ParseAddress strips this prefix and OnOK puts it back, so both must agree on it.
const wchar_t kScheme[] = L"net.tcp://";
const DWORD kNetWaitMs = 120000;  // net.exe itself; it ends once the service manager answered

void EventLogReporter(LPCWSTR lpszSource, LPCWSTR lpszMessage)
{
    HANDLE log = RegisterEventSourceW(NULL, lpszSource);
    if (!log)
        return;
    LPCWSTR strings[] = {lpszMessage};
    ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, NULL, 1, 0, strings, NULL);
    DeregisterEventSource(log);
}

// One reporter serves every instance of the page. It is never NULL, because SetErrorReporter turns
// NULL into this default, so ReportError calls it unchecked.
CPropZelqServerConfig::ErrorReporter s_reporter = EventLogReporter;

// The service's state, or 0 when it cannot be read.
DWORD QueryState(SC_HANDLE service)
{
    // Zero is none of the SERVICE_ states. A failed query therefore ends the stop-pending wait in
    // StartService at once, while the other two wait loops go on polling up to their limit.
    SERVICE_STATUS status = {};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CPropZelqServerConfig, CPropertyPage)
    ON_WM_SHOWWINDOW()
    ON_BN_CLICKED(IDC_AGT_TOGGLE, &CPropZelqServerConfig::OnToggleService)
END_MESSAGE_MAP()

CPropZelqServerConfig::ErrorReporter CPropZelqServerConfig::SetErrorReporter(ErrorReporter pfn)
{
    ErrorReporter old = s_reporter;
    s_reporter = pfn ? pfn : EventLogReporter;
    return old;
}

// The script pointer is kept and used up to OnOK, so the script must outlive the page.
CPropZelqServerConfig::CPropZelqServerConfig(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_AGENT), m_pScript(pScript),
      m_strEndpointPath(L"/configuration/system.serviceModel/client/endpoint[@name='AgentService']"),
      m_strGroupPath(L"/configuration/appSettings/add[@key='DefaultSubscriptionGroup']"), m_bLoaded(false),
      m_bServiceRunning(false)
{
    m_strConfigPath = SupportFolder(SVC_FOLDER_CONFIG) + L"\\Ostrane.Agent.Service.exe.config";
    // Loading can fail by its result or by a _com_error; both end in m_bLoaded being false. The
    // user is told in OnInitDialog, when there is a window to own the message.
    try {
        m_bLoaded = m_xmlDoc.Load(m_strConfigPath);
    } catch (const _com_error&) {
        m_bLoaded = false;
    }
    // Filled once and reused by RunNet. SEE_MASK_NOCLOSEPROCESS makes ShellExecuteExW hand back
    // the process handle that RunNet waits on.
    ZeroMemory(&m_execInfo, sizeof(m_execInfo));
    m_execInfo.cbSize = sizeof(m_execInfo);
    m_execInfo.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    // From Vista on, "runas" asks for elevation, which controlling a service normally needs.
    m_execInfo.lpVerb = OSVersionInfo().IsWindowsVistaOrLater() ? L"runas" : L"open";
    m_execInfo.nShow = SW_HIDE;
    wcscpy_s(m_szServiceName, L"Backup Client Agent Service");
    // The name contains spaces, so on the command line of net.exe it has to be quoted. The service
    // manager calls take the unquoted form.
    swprintf_s(m_szQuotedServiceName, L"\"%s\"", m_szServiceName);
}

CPropZelqServerConfig::~CPropZelqServerConfig()
{
}

bool CPropZelqServerConfig::ParseAddress(const CString& address, CString& host, CString& port)
{
    host.Empty();
    port.Empty();
    const int scheme = static_cast<int>(wcslen(kScheme));
    if (address.Left(scheme).CompareNoCase(kScheme) != 0)
        return false;
    CString rest = address.Mid(scheme);
    const int slash = rest.ReverseFind(L'/');
    if (slash >= 0)
        rest = rest.Left(slash);
    const int colon = rest.Find(L':');
    if (colon < 0) {
        port = rest;
    } else {
        host = rest.Left(colon);
        port = rest.Mid(colon + 1);
    }
    return true;
}

bool CPropZelqServerConfig::IsValidHost(const CString& host)
{
    if (host.IsEmpty() || host.GetLength() > 253)
        return false;
    // A DNS name or an IPv4 literal: labels of letters, digits and hyphens, separated by dots.
    int label = 0;
    // The counter holds the length of the current label. "mgmt-1.example" counts to 6, restarts at
    // the dot and ends at 7, so it passes; "a..b" and "a." fail because a label of length 0 is met
    // at a dot or at the end.
    for (int i = 0; i < host.GetLength(); ++i) {
        const wchar_t c = host[i];
        if (c == L'.') {
            if (label == 0)
                return false;
            label = 0;
        } else if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-') {
            // The counter is raised first, so 1 means the first character of a label, where a
            // hyphen is refused.
            if (++label > 63 || (c == L'-' && label == 1))
                return false;
        } else {
            return false;
        }
    }
    return label > 0;
}

bool CPropZelqServerConfig::IsValidPort(const CString& port)
{
    if (port.IsEmpty() || port.GetLength() > 5)
        return false;
    for (int i = 0; i < port.GetLength(); ++i)
        if (port[i] < L'0' || port[i] > L'9')
            return false;
    // Five digits at most keep the value within a long, and the loop has already refused the signs
    // and blanks that wcstol would skip. "00080" passes as 80; "0" and "65536" fail the range.
    const long value = wcstol(port, NULL, 10);
    return value >= 1 && value <= 65535;
}

void CPropZelqServerConfig::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AGT_HOST, m_strHost);
    DDX_Text(pDX, IDC_AGT_PORT, m_strPort);
    DDX_Text(pDX, IDC_AGT_GROUP, m_strGroup);
}

BOOL CPropZelqServerConfig::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    if (m_bLoaded) {
        try {
            CXmlNodeWrapper root(m_xmlDoc.GetRootElement());
            CXmlNodeWrapper endpoint(root.SelectSingleNode(m_strEndpointPath));
            CXmlNodeWrapper group(root.SelectSingleNode(m_strGroupPath));
            if (!endpoint.IsValid() || !group.IsValid()) {
                // Without both places the page has nothing it could write safely.
                m_bLoaded = false;
            } else {
                // An address with another scheme leaves host and port empty but the page still
                // counts as loaded, so OnApply will then insist on both.
                ParseAddress(endpoint.GetAttributeText(L"address", L""), m_strHost, m_strPort);
                m_strGroup = group.GetAttributeText(L"value", L"");
            }
        } catch (const _com_error&) {
            m_bLoaded = false;
        }
        if (m_bLoaded) {
            CString identity;
            // With a non-empty identity the group is shown but cannot be edited. The disabled
            // field keeps its text, so OnOK writes the same value back.
            if (CRegistry::ReadString(HKEY_LOCAL_MACHINE, L"Software\\Zelqtek\\Zelq", L"Identity", identity) != 0)
                theMsgBox.Error(IDS_AGT_CONFIG_MISSING, this);
            else if (!identity.IsEmpty())
                EnableControl(this, IDC_AGT_GROUP, false);
        }
    }
    // A separate test, not an else: the block above may have cleared the flag after some fields
    // were already read.
    if (!m_bLoaded) {
        theMsgBox.Error(IDS_AGT_CONFIG_MISSING, this);
        m_strHost.Empty();
        m_strPort.Empty();
        m_strGroup.Empty();
    }
    SetDlgItemText(IDC_AGT_HEADING, Text(IDS_AGT_HEADING));
    SetDlgItemText(IDC_AGT_HOST_LABEL, Text(IDS_AGT_HOST));
    SetDlgItemText(IDC_AGT_PORT_LABEL, Text(IDS_AGT_PORT));
    SetDlgItemText(IDC_AGT_GROUP_LABEL, Text(IDS_AGT_GROUP));
    SetDlgItemText(IDC_AGT_SERVICE_LABEL, Text(IDS_AGT_SERVICE));
    SetDlgItemText(IDC_AGT_DEVICE_CONTROL, Text(IDS_AGT_DEVICE_CONTROL));
    CheckDlgButton(IDC_AGT_DEVICE_CONTROL, m_pScript->ZelqDeviceControl ? BST_CHECKED : BST_UNCHECKED);
    // The base OnInitDialog transferred the members while they were still empty, so they must be
    // transferred again.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CPropZelqServerConfig::OnApply()
{
    if (!UpdateData(TRUE))
        return FALSE;
    // Without a loaded file the fields are blank and OnOK does not write them; checking them would
    // just block OK for the job script option.
    if (m_bLoaded) {
        if (m_strHost.IsEmpty() || m_strPort.IsEmpty() || !IsValidHost(m_strHost)) {
            theMsgBox.Error(IDS_AGT_HOST_PORT_EMPTY, this);
            return FALSE;
        }
        if (!IsValidPort(m_strPort)) {
            theMsgBox.Error(IDS_AGT_PORT_RANGE, this);
            return FALSE;
        }
    }
    // The base OnApply calls OnOK, which does the storing. Returning FALSE above therefore keeps
    // the sheet open with nothing written.
    return CPropertyPage::OnApply();
}

bool CPropZelqServerConfig::SaveDocument()
{
    // Into a temporary file of the same folder, which then replaces the file: a failed write
    // leaves the agent's settings as they were.
    CString folder = m_strConfigPath.Left(m_strConfigPath.ReverseFind(L'\\'));
    wchar_t temp[MAX_PATH] = {};
    // With 0 as the number Windows picks a unique name and creates the file, so every failure
    // after this point has to delete it.
    if (!GetTempFileNameW(folder, L"cfg", 0, temp))
        return false;
    bool saved = false;
    try {
        saved = m_xmlDoc.Save(temp, false);
    } catch (const _com_error&) {
        saved = false;
    }
    if (saved && MoveFileExW(temp, m_strConfigPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temp);
    return false;
}

void CPropZelqServerConfig::OnOK()
{
    if (m_bLoaded) {
        try {
            CXmlNodeWrapper root(m_xmlDoc.GetRootElement());
            CXmlNodeWrapper endpoint(root.SelectSingleNode(m_strEndpointPath));
            CXmlNodeWrapper group(root.SelectSingleNode(m_strGroupPath));
            if (endpoint.IsValid() && group.IsValid()) {
                endpoint.SetAttributeText(L"address", CString(kScheme) + m_strHost + L":" + m_strPort + L"/AgentService");
                group.SetAttributeText(L"value", m_strGroup);
                SaveDocument();
            }
        } catch (const _com_error&) {
        }
    }
    // This option belongs to the job script, so it is stored even when the XML file could not be
    // loaded.
    m_pScript->ZelqDeviceControl = IsDlgButtonChecked(IDC_AGT_DEVICE_CONTROL) == BST_CHECKED ? 1 : 0;
    CPropertyPage::OnOK();
}

void CPropZelqServerConfig::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CPropertyPage::OnShowWindow(bShow, nStatus);
    // The service may have changed state while another page was in front, so its state is read
    // again on each showing.
    if (bShow)
        GetServiceStatus();
}

void CPropZelqServerConfig::ReportError(LPCWSTR lpszFormat)
{
    // The error code is read before any other call can overwrite it; callers likewise report
    // before they close their handles. The format needs two %s, first the service name, then the
    // error text.
    const std::wstring error = GetErrorText(GetLastError());
    CString message;
    message.Format(lpszFormat, m_szServiceName, error.c_str());
    s_reporter(m_szServiceName, message);
}

void CPropZelqServerConfig::GetServiceStatus()
{
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!manager) {
        ReportError(L"GetServiceStatus: OpenSCManager(%s) Failed: %s");
        ShowServiceMissing(false);
        return;
    }
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (!service) {
        // Saved before ReportError, whose reporter may change the last error.
        const bool bNotInstalled = GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
        ReportError(L"GetServiceStatus: OpenService(%s) Failed: %s");
        CloseServiceHandle(manager);
        ShowServiceMissing(bNotInstalled);
        return;
    }
    SERVICE_STATUS status = {};
    bool known = true;
    // A pending state counts as the state it leads to, so a service that is still starting already
    // offers "stop". A failed query disables the button and shows the state as unknown.
    if (!QueryServiceStatus(service, &status)) {
        ReportError(L"GetServiceStatus: QueryServiceStatus(%s) Failed: %s");
        known = false;
        m_bServiceRunning = false;
    } else if (status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState == SERVICE_STOP_PENDING) {
        m_bServiceRunning = false;
    } else if (status.dwCurrentState == SERVICE_START_PENDING || status.dwCurrentState == SERVICE_RUNNING) {
        m_bServiceRunning = true;
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EnableControl(this, IDC_AGT_TOGGLE, known);
    EnableControl(this, IDC_AGT_STATE, known);
    SetDlgItemText(IDC_AGT_TOGGLE, Text(m_bServiceRunning ? IDS_AGT_STOP : IDS_AGT_START));
    SetDlgItemText(IDC_AGT_STATE, Text(!known ? IDS_AGT_UNKNOWN : m_bServiceRunning ? IDS_AGT_RUNNING : IDS_AGT_STOPPED));
}

void CPropZelqServerConfig::ShowServiceMissing(bool bNotInstalled)
{
    // The service cannot be reached: the line says why, and the button (with its caption) stays
    // off, since there is nothing to start or stop.
    m_bServiceRunning = false;
    EnableControl(this, IDC_AGT_TOGGLE, false);
    EnableControl(this, IDC_AGT_STATE, true);
    SetDlgItemText(IDC_AGT_TOGGLE, Text(IDS_AGT_START));
    SetDlgItemText(IDC_AGT_STATE, Text(bNotInstalled ? IDS_AGT_NOT_INSTALLED : IDS_AGT_UNKNOWN));
}

void CPropZelqServerConfig::OnToggleService()
{
    // Both controls stay disabled while this handler waits for the service; GetServiceStatus at
    // the end decides whether they come back.
    EnableControl(this, IDC_AGT_TOGGLE, false);
    EnableControl(this, IDC_AGT_STATE, false);
    if (!m_bServiceRunning) {
        StartService();
        AdjustService();
    } else {
        StopService();
    }
    Sleep(2000);  // the service manager's state settles after net.exe reported
    GetServiceStatus();
}

bool CPropZelqServerConfig::RunNet(LPCWSTR lpszVerb)
{
    // The system's net.exe by its full path; the service name is quoted.
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const CString program = CString(system) + L"\\net.exe";
    CString parameters;
    parameters.Format(L"%s %s", lpszVerb, m_szQuotedServiceName);
    m_execInfo.lpFile = program;
    m_execInfo.lpParameters = parameters;
    m_execInfo.hProcess = NULL;
    const BOOL started = ShellExecuteExW(&m_execInfo);
    // These pointed into the local strings above, while m_execInfo lives as long as the page.
    m_execInfo.lpFile = NULL;
    m_execInfo.lpParameters = NULL;
    if (!started)
        return false;
    if (m_execInfo.hProcess) {
        WaitForSingleObject(m_execInfo.hProcess, kNetWaitMs);
        CloseHandle(m_execInfo.hProcess);
        m_execInfo.hProcess = NULL;
    }
    // True means that net.exe was launched. Its exit code and an expired wait are not passed on,
    // so the callers poll the service for the result.
    return true;
}

void CPropZelqServerConfig::StartService()
{
    // Applying comes first because it leads to OnOK, which writes the file the service reads its
    // settings from. Refused input ends the start here.
    if (!OnApply())
        return;
    SaveDefaultSettings();
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!manager) {
        ReportError(L"StartService: OpenSCManager(%s) Failed: %s");
        return;
    }
    // Query access is enough, since net.exe makes the actual request under its own rights.
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (!service) {
        ReportError(L"StartService: OpenService(%s) Failed: %s");
        CloseServiceHandle(manager);
        return;
    }
    // Waits up to 240 x 25 ms, or 6 seconds, for an earlier stop to finish; a service that is
    // still stopping cannot be started.
    for (int i = 0; i < 240 && QueryState(service) == SERVICE_STOP_PENDING; ++i)
        Sleep(25);
    if (!RunNet(L"start")) {
        ReportError(L"StartService: net start (%s) Failed: %s");
    } else {
        // Up to 240 x 250 ms, or 60 seconds. SERVICE_STOPPED ends the wait too, as the service has
        // then given up starting.
        for (int i = 0; i < 240; ++i) {
            const DWORD state = QueryState(service);
            if (state == SERVICE_STOPPED || state == SERVICE_RUNNING)
                break;
            Sleep(250);
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

void CPropZelqServerConfig::AdjustService()
{
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!manager) {
        ReportError(L"AdjustService: OpenSCManager(%s) Failed: %s");
        return;
    }
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG);
    if (!service) {
        ReportError(L"AdjustService: OpenService(%s) Failed: %s");
        CloseServiceHandle(manager);
        return;
    }
    // The first call has no buffer and fails on purpose to learn the size. The strings lie behind
    // the structure, so sizeof alone would be too small; the maximum still guarantees a whole
    // structure when no size came back.
    DWORD needed = 0;
    QueryServiceConfigW(service, NULL, 0, &needed);
    std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(QUERY_SERVICE_CONFIGW)));
    QUERY_SERVICE_CONFIGW* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed)) {
        ReportError(L"AdjustService: QueryServiceConfig(%s) Failed: %s");
    } else if (config->dwStartType == SERVICE_DEMAND_START) {
        // Manual start becomes automatic, while a disabled service stays disabled.
        // SERVICE_NO_CHANGE and the NULLs keep the rest of the configuration.
        if (!ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL,
                                  NULL, NULL, NULL))
            ReportError(L"AdjustService: ChangeServiceConfig(%s) Failed: %s");
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

void CPropZelqServerConfig::StopService()
{
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (!manager) {
        ReportError(L"StopService: OpenSCManager(%s) Failed: %s");
        return;
    }
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_QUERY_STATUS);
    if (!service) {
        ReportError(L"StopService: OpenService(%s) Failed: %s");
        CloseServiceHandle(manager);
        return;
    }
    if (!RunNet(L"stop")) {
        ReportError(L"StopService: net stop (%s) Failed: %s");
    } else {
        // Polls for about 6 seconds (240 x 25 ms), then gives up without a report;
        // GetServiceStatus shows whatever state was reached.
        for (int i = 0; i < 240; ++i) {
            Sleep(25);
            if (QueryState(service) == SERVICE_STOPPED)
                break;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}
