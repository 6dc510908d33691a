#pragma once
// The service program's module: a Windows service that is also the COM local server of BControl
// and BSettings. Adds to ATL's service module the program's command line (regserver,
// unregserver, the per-user forms, service, help, start, stop, restart), the registration of the
// service, its AppID (with launch and access permissions for local logons only), its classes,
// its type library and its event-log source, the file associations of job scripts and backup
// data, and the start sequence (COM security; then the engine's resources, the engine and the
// data folder's security beside the class objects' registration).
#include <atlbase.h>
#include <atlcom.h>
#include <string>
#include "BEngine.h"
#include "resource.h"

class CServiceModule : public ATL::CAtlServiceModuleT<CServiceModule, IDS_SERVICENAME>
{
public:
    DECLARE_LIBID(LIBID_BEngine)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_VYXSERVICE, "{783A8CBE-2B50-4328-80CB-4C0B53BF438D}")

    CServiceModule();
    ~CServiceModule() override;

    // The service's name replaces the one of string 20000; called first by the entry point.
    void SetServiceName(LPCWSTR pszName);
    LPCWSTR GetServiceName() const { return m_szServiceName; }

    bool ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode);
    HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) override;

    HRESULT RegisterAppId(bool bService = false);
    HRESULT UnregisterAppId();
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = NULL);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = NULL);

    // The service's state (SERVICE_STOPPED also when it cannot be asked), and whether it is
    // absent or stopped (registration is refused otherwise).
    DWORD GetServiceStatus();
    bool IsAbsentOrStopped();
    // True when the service runs at the end (started here, or running already).
    bool StartService();
    void StopService();
    bool StartAndReach();
    // Writes the file associations of job scripts and backup data from the OEM record.
    void RegisterFileAssociations(const JBR_OEM_INFO& oem);

    // The start registers the class objects while the engine starts on a thread of its own
    // (its resources, the engine, the data folder's security), and reports RUNNING once both are
    // done. The class objects are registered ready for use at once, not suspended (Wine's COM
    // has no resume: CoResumeClassObjects is a stub there): an object that a client asks for
    // meanwhile waits in its construction until the engine's start has ended (WaitForEngine),
    // so no call is answered before the engine can serve it, and fails with the start's result
    // when the engine did not start.
    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags);
    // Waits until the engine's start has ended; S_OK, or the reason the engine did not start.
    HRESULT WaitForEngine();
    HRESULT InitializeSecurity();
    HRESULT PreMessageLoop(int nShowCmd);
    HRESULT PostMessageLoop();
    HRESULT Run(int nShowCmd = SW_HIDE);

    // Event log: an error (identifier 0) or an information event, cut to 4351 characters.
    void LogError(LPCWSTR pszFormat, ...);
    void LogInfo(DWORD dwEventId, LPCWSTR pszFormat, ...);

    // The help text of the command line.
    static std::wstring HelpText();
    // The folder of the program file, without a trailing backslash.
    static std::wstring ProgramFolder();
    // The proxy/stub library of IControl and ISettings, in the program folder.
    static std::wstring ProxyStubPath();
    // The security descriptors of the AppID (self-relative, LocalFree the result).
    static PSECURITY_DESCRIPTOR MakeAppIdSecurity(bool bLaunch, DWORD* pcb);

private:
    void ShowHelp();
    void ReportEvent(WORD wType, DWORD dwEventId, LPCWSTR pszFormat, va_list args);
    HRESULT RegisterEventSource(bool bRegister);
    HRESULT RegisterNeutralTypeLib(bool bRegister);
    HRESULT RegisterProxyStub(bool bRegister);

    HRESULT StartEngine();
    static DWORD WINAPI EngineStartProc(void* pv);

    bool m_bEngineInitialised;
    HANDLE m_hEngineStarted;  // set once the engine's start has ended
    HRESULT m_hrEngine;       // its result
};

extern CServiceModule _AtlModule;
