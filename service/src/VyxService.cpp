// Entry point of the engine service.
#include "CServiceModule.h"

CServiceModule _AtlModule;

extern "C" int WINAPI wWinMain(HINSTANCE /*hInstance*/, HINSTANCE /*hPrevInstance*/, LPWSTR /*lpCmdLine*/, int nShowCmd)
{
    _AtlModule.SetServiceName(L"VyxService");
    const int rc = _AtlModule.WinMain(nShowCmd);
    if (rc != 0)
        _AtlModule.LogInfo(0, L"WinMain failed: rc=%d", rc);
    return rc;
}
