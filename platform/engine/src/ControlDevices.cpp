// Devices, their media and sessions, as CControl offers them.
#include "ControlHelpers.h"
#include "EngineText.h"
#include "MediumOps.h"
#include "../devcfg/VyxDevCfgBind.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

using namespace vyxeng;

namespace {

// The mask selects devices by type: bit n stands for devtype n, so a mask of 5 (bits 0 and 2)
// lists the devices of devtype 0 and 2. A mask of -1 turns the filter off, and it is the only
// value that also lists a device whose devtype lies outside 0 to 31.
DWORD ListDevices(CEngineCore& core, int mask, JBR_DEVICES* out)
{
    if (!out)
        return JBR_E_INVALID_ARGUMENT;
    return Guarded([&]() -> DWORD {
        // The list is built apart and copied to the caller in one assignment after the loop, so an
        // exception on the way leaves the caller's structure as it was.
        JBR_DEVICES* list = new JBR_DEVICES;
        ZeroMemory(list, sizeof(*list));
        for (const DeviceRecord& d : core.Devices()) {
            // The range test has to come before the shift, because shifting a 32-bit value by a
            // negative count or by 32 and more is undefined. The unsigned types let bit 31 be
            // tested like the others.
            if (mask != -1 && !(d.devtype >= 0 && d.devtype < 32 && (static_cast<unsigned long>(mask) & (1UL << d.devtype))))
                continue;
            // The list ends at 32 entries. Further matching devices are left out, and the call
            // still returns success.
            if (list->numDevices == 32)
                break;
            core.FillDevice(d, list->device[list->numDevices++]);
        }
        *out = *list;
        delete list;
        return ERROR_SUCCESS;
    });
}

// ---- The device configuration library ------------------------------------------------------------

// The library lies in the folder of the running program.
std::wstring DeviceLibraryPath()
{
    // The buffer starts at 260 characters and doubles until the path fits. The size test below
    // ends the growth, so the last attempt is made with 33280 characters. An empty string tells
    // the caller that no path was found.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(NULL, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        // On truncation GetModuleFileNameW returns the full buffer size, so only a count below
        // that size proves that the whole path has arrived.
        if (n < path.size())
            break;
        if (path.size() >= 32768)
            return std::wstring();
        path.resize(path.size() * 2);
    }
    // Building the string from the pointer stops at the terminator, which keeps the unused rest of
    // the buffer out of the path.
    std::wstring folder(path.data());
    const size_t slash = folder.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::wstring();
    // The separator is kept, so the library name can follow directly: for C:\App\run.exe the last
    // slash is at index 6, and the first 7 characters give C:\App\.
    return folder.substr(0, slash + 1) + VYXDEVCFG_LIBRARY;
}

} // namespace

DWORD CControl::JbrGetDevices(int devTypes, JBR_DEVICES* pDevices)
{
    VYXENG_CORE(core);
    return ListDevices(*core, devTypes, pDevices);
}

// Despite its name, deviceType is the same bit mask that JbrGetDevices takes, not a type number: 2
// lists the devices of devtype 1, and -1 lists all types.
DWORD CControl::JbrSdsGetDevices(int deviceType, JBR_DEVICES* pDevices)
{
    VYXENG_CORE(core);
    return ListDevices(*core, deviceType, pDevices);
}

DWORD CControl::JbrSdsGetAddDeviceTypes(int type, JBR_ADDDEVICES* pAdd)
{
    if (!pAdd)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    core->FillAddTypes(type, *pAdd);
    return ERROR_SUCCESS;
}

DWORD CControl::JbrSdsAddDevice(Instance hSDD, unsigned long type, JBR_DEVICE_DATA* pData)
{
    VYXENG_CORE(core);
    return Guarded([&] { return core->AddDevice(hSDD, type, pData); });
}

DWORD CControl::JbrSdsGetDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData)
{
    if (!pDeviceId || !pData)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        // Filled locally first, so the caller's structure changes only once GetDeviceData has
        // returned.
        JBR_DEVICE_DATA data;
        core.GetDeviceData(d, data);
        *pData = data;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsPutDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData)
{
    if (!pDeviceId || !pData)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        return core.PutDeviceData(d, pData);
    });
}

DWORD CControl::JbrSdsControlDevice(Instance hSDD, _tagVariant* pDeviceId, Dword subCommand, JBR_DEVICE_DATA* pData)
{
    if (!pDeviceId || !pData)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        // The sub-command is judged only after a device has been found, as this code runs with its
        // record.
        if (subCommand.value != JBR_DEVCTL_QUERY)
            return JBR_E_NOT_SUPPORTED;
        std::shared_ptr<CCatalogue> catalogue = core.Catalogue(d.number);
        size_t media = 0;
        {
            // The catalogue lock covers the count alone. The folder check below can be slow on a
            // network path and runs after the lock has been let go.
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            media = catalogue->ListMedia().size();
        }
        // The reply is one Name=value pair per line, for example Folder=D:\Store, Reachable=1 and
        // Media=3.
        const std::wstring text = L"Folder=" + d.folder + L"\nReachable=" + (FolderExists(d.folder) ? L"1" : L"0") +
                                  L"\nMedia=" + std::to_wstring(media) + L"\n";
        JBR_DEVICE_DATA data;
        // Text beyond 2047 characters is cut. The folder comes first, so a very long one costs the
        // lines after it.
        JbrSetDeviceDataText(&data, text.substr(0, 2047).c_str());
        *pData = data;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsDeleteDevice(Instance hSDD, _tagVariant* pDeviceId)
{
    if (!pDeviceId)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        return core.DeleteDevice(d);
    });
}

// Tells the caller which library and which entry in it serve a device type. The handle may name an
// existing device or a type that can be added. The caller's buffers must hold 4096 characters for
// pDLLName and 256 for pSymbolName, since those sizes are assumed when copying.
DWORD CControl::JbrSdsGetDeviceInterface(Instance hSDD, unsigned long deviceType, wchar_t* pDLLName,
                                         wchar_t* pSymbolName)
{
    if (!pDLLName || !pSymbolName)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        // The top byte of the handle tells its kind; a handle of 0x12000005 would give the tag
        // 0x12000000.
        const DWORD tag = hSDD.hHandle & 0xFF000000UL;
        int devtype = -1;
        if (tag == JBR_INSTANCE_DEVICE) {
            DeviceRecord d;
            const DWORD rc = core->ResolveDevice(hSDD, nullptr, d);
            if (rc != ERROR_SUCCESS)
                return rc;
            if (d.builtIn)
                return JBR_E_BUILT_IN;  // the local device stays where the engine keeps it
            devtype = d.devtype;
        } else if (tag == JBR_INSTANCE_ADD_TYPE) {
            std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES);
            core->FillAddTypes(-1, *types);
            // The whole handle is compared, not just its tag. Without a match devtype stays -1,
            // and the handle is refused below.
            for (long i = 0; i < static_cast<long>(types->numTypes); ++i)
                if (types->type[i].hSDD.hHandle == hSDD.hHandle)
                    devtype = static_cast<int>(types->type[i].mediaType);
            if (devtype < 0)
                return JBR_E_INVALID_HANDLE;
        } else {
            return JBR_E_INVALID_HANDLE;
        }
        // Checked after the handle, so a bad handle is reported as such whatever deviceType holds.
        if (deviceType != 0)
            return JBR_E_NOT_SUPPORTED;  // the devices of this engine have no subtypes
        // Folder and network devices share one entry; every other type gets the store entry.
        const bool folder = devtype == JBR_DEVTYPE_FOLDER || devtype == JBR_DEVTYPE_NETWORK;
        const std::wstring library = DeviceLibraryPath();
        // The limit matches the 4096 characters given to CopyOut, so a path is refused rather than
        // handed out cut short.
        if (library.empty() || library.size() >= 4096)
            return JBR_E_INTERNAL;
        vyxdevcfg::VyxDevCfgBindLibrary(library.c_str());
        CopyOut(pDLLName, 4096, library);
        CopyOut(pSymbolName, 256, FromUtf8(folder ? VYXDEVCFG_FOLDER_ENTRY : VYXDEVCFG_STORE_ENTRY));
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsEjectMedia(Instance hSDD, _tagVariant* pDeviceId)
{
    if (!pDeviceId)
        return JBR_E_INVALID_ARGUMENT;
    // A device that exists, but it has no removable media.
    return WithDevice(hSDD, pDeviceId, [](CEngineCore&, const DeviceRecord&) -> DWORD { return JBR_E_NOT_SUPPORTED; });
}

DWORD CControl::JbrSdsRetensionMedia(Instance hSDD, _tagVariant* pDeviceId)
{
    if (!pDeviceId)
        return JBR_E_INVALID_ARGUMENT;
    // A device that exists, but it has no tape to wind.
    return WithDevice(hSDD, pDeviceId, [](CEngineCore&, const DeviceRecord&) -> DWORD { return JBR_E_NOT_SUPPORTED; });
}

DWORD CControl::JbrSdsEraseMedia(Instance hSDD, _tagVariant* pDeviceId, EraseMode eraseType)
{
    if (!pDeviceId || (eraseType != EraseDefault && eraseType != EraseQuick && eraseType != EraseFull))
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        // Only EraseFull asks for the full erase; EraseDefault and EraseQuick are treated alike.
        return EraseDevice(core, d, eraseType == EraseFull);
    });
}

DWORD CControl::JbrSdsFormatMedia(Instance hSDD, _tagVariant* pDeviceId, JBR_MEDIAINFO* pVolumeInfo)
{
    if (!pDeviceId || !pVolumeInfo)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        return FormatMedium(core, d, *pVolumeInfo);
    });
}

DWORD CControl::JbrSdsImportMedia(Instance hSDD, _tagVariant* pDeviceId, void* pReserved, JBR_MEDIAINFO* pVolumeInfo)
{
    (void)pReserved;
    if (!pDeviceId || !pVolumeInfo)
        return JBR_E_INVALID_ARGUMENT;
    return WithDevice(hSDD, pDeviceId, [&](CEngineCore& core, const DeviceRecord& d) -> DWORD {
        return ImportMedium(core, d, *pVolumeInfo);
    });
}

DWORD CControl::JbrSdsGetMediaInfo(Instance hSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI)
{
    if (!pMediaId || !pVI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        std::shared_ptr<CCatalogue> catalogue;
        MediaRow m;
        // Synthetic ids are resolved without the catalogue pointer and need their own fill
        // function, so they must branch off before ResolveMedia.
        if (IsSyntheticId(*pMediaId, JBR_ID_MEDIA)) {
            // ResolveSynthetic also fills a session row, which is not needed for media
            // information.
            SessionRow all;
            const DWORD src = ResolveSynthetic(*core, hSDD, pMediaId, d, m, all);
            if (src == ERROR_SUCCESS)
                FillSyntheticMedia(*core, d, m, *pVI);
            return src;
        }
        const DWORD rc = ResolveMedia(*core, hSDD, pMediaId, d, catalogue, m);
        if (rc != ERROR_SUCCESS)
            return rc;
        FillMedia(*core, d, m, *pVI);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsGetSessionInfo(Instance hSDD, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI)
{
    if (!pSessionId || !pBSI)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        std::shared_ptr<CCatalogue> catalogue;
        MediaRow m;
        SessionRow s;
        // Both ways fill the same medium and session rows, so one FillSession serves them. For a
        // synthetic id the catalogue pointer stays empty and must not be used afterwards.
        const DWORD rc = IsSyntheticId(*pSessionId, JBR_ID_SESSION) ? ResolveSynthetic(*core, hSDD, pSessionId, d, m, s)
                                                                     : ResolveSession(*core, hSDD, pSessionId, d, catalogue, m, s);
        if (rc != ERROR_SUCCESS)
            return rc;
        FillSession(m, s, *pBSI);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsDeleteMedia(Instance hSDD, _tagVariant* pMediaId)
{
    if (!pMediaId)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        std::shared_ptr<CCatalogue> catalogue;
        MediaRow m;
        DWORD rc = ResolveMedia(*core, hSDD, pMediaId, d, catalogue, m);
        if (rc != ERROR_SUCCESS)
            return rc;
        // The medium is locked before anything changes, so a failed Take leaves both the catalogue
        // and the file as they were.
        CMediumLock lock;
        rc = lock.Take(m.file);
        if (rc != ERROR_SUCCESS)
            return rc;
        {
            // The catalogue lock is taken inside the medium lock, here and in JbrSdsDeleteSession.
            // Keep that order, as two threads taking them in opposite order could block each other
            // for good.
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            catalogue->DeleteMedia(m.id);
        }
        // The row is already gone when the medium is let go, so the catalogue no longer leads to
        // the file about to be removed.
        lock.Release();
        RemoveMedium(m.file);
        core->Events().Post(EVENT_MEDIA_CHANGED);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsDeleteSession(Instance hSDD, _tagVariant* pSessionId)
{
    if (!pSessionId)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        DeviceRecord d;
        std::shared_ptr<CCatalogue> catalogue;
        MediaRow m;
        SessionRow s;
        DWORD rc = ResolveSession(*core, hSDD, pSessionId, d, catalogue, m, s);
        if (rc != ERROR_SUCCESS)
            return rc;
        CMediumLock lock;
        rc = lock.Take(m.file);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Declared outside the block because the truncation follows after the catalogue lock is
        // released. Held is asked as well, so that Bytes is used only while the medium is really
        // held.
        bool empty = false;
        {
            std::lock_guard<std::mutex> cl(catalogue->Lock());
            catalogue->DeleteSession(s.id);
            // Counted under the same lock as the deletion, so no other holder of that lock can add
            // a session in between. With two sessions on a medium, deleting the first leaves its
            // bytes alone and deleting the second empties it.
            empty = catalogue->ListSessions(m.id).empty();
        }
        // A medium left without sessions gives its space back.
        if (empty && lock.Held())
            TruncateMedium(lock.Bytes());
        core->Events().Post(EVENT_MEDIA_CHANGED);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrSdsRefreshPlugins()
{
    VYXENG_CORE(core);
    (void)core;
    return ERROR_SUCCESS;  // every plug-in search looks the installed plug-ins up afresh
}
