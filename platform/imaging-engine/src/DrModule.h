#pragma once
// The engine program's module: the Windows service "Disaster Recovery Imaging" that is also the
// COM local server of the engine's objects (COM starts it through its AppID).
//   /service      registers the objects, the AppID (SYSTEM and administrators only, no network
//                 logons) and the proxy/stub library, installs the service and starts it;
//   /unregserver  stops the service and undoes all of that;
//   /regserver    registers the objects for a plain local server.
#include <atlbase.h>
#include <atlcom.h>
#include <string>
#include "drdiag.h"
#include "resource.h"

class CDrModule : public ATL::CAtlServiceModuleT<CDrModule, IDS_SERVICENAME>
{
public:
    DECLARE_LIBID(LIBID_DrDiag)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_DRDIAG, "{8A3E1D52-7C41-4F0B-9E6A-2B57C0D9E4A1}")

    bool ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode);
    HRESULT InitializeSecurity();
    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags);

    // The proxy/stub library beside the program.
    static std::wstring ProxyStubPath();

private:
    HRESULT InstallAll();
    HRESULT UninstallAll();
    HRESULT RegisterProxyStub(bool bRegister);
    HRESULT WriteAppIdSecurity();
    bool StartAndWait();
    void StopAndWait();
};

extern CDrModule _AtlModule;
