#pragma once
// Hands the device configuration library (VyxDevCfg.h) the call table of the CControl that this
// program links: whichever CControl implementation names the library (the engine, or the client
// library that reaches the service) includes this header and calls VyxDevCfgBindLibrary with the
// library's path once it has named it, so that the entry points find the program's engine when
// the caller loads the library by that path.
#include "VyxDevCfg.h"
#include "VyxEngine.h"

#include <mutex>

namespace vyxdevcfg {

inline DWORD HostAddDevice(CControl* client, Instance instance, unsigned long type, JBR_DEVICE_DATA* data)
{
    return client->JbrSdsAddDevice(instance, type, data);
}

inline DWORD HostGetDeviceData(CControl* client, Instance instance, SdsId* deviceId, JBR_DEVICE_DATA* data)
{
    return client->JbrSdsGetDeviceData(instance, deviceId, data);
}

inline DWORD HostPutDeviceData(CControl* client, Instance instance, SdsId* deviceId, JBR_DEVICE_DATA* data)
{
    return client->JbrSdsPutDeviceData(instance, deviceId, data);
}

inline DWORD HostTestDevice(CControl* client, Instance instance, SdsId* deviceId, int zelqType, JBR_DEVICE_DATA* data,
                            long* passed, wchar_t* detail)
{
    return client->zelqTestDevice(instance, deviceId, zelqType, data, passed, detail);
}

// Loads the library once for the process's life and binds it. A library that is missing is the
// caller's to report when it loads it.
inline void VyxDevCfgBindLibrary(const wchar_t* path)
{
    static const VyxDevCfgHost host = {sizeof(VyxDevCfgHost), HostAddDevice, HostGetDeviceData, HostPutDeviceData,
                                      HostTestDevice};
    static std::mutex lock;
    static HMODULE module = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (module || !path || !path[0])
        return;
    module = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return;
    VyxDevCfgBindFn bind = reinterpret_cast<VyxDevCfgBindFn>(reinterpret_cast<void*>(GetProcAddress(module, VYXDEVCFG_BIND)));
    if (bind)
        bind(&host);
}

} // namespace vyxdevcfg
