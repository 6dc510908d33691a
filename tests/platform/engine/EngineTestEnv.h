#pragma once
// Shared pieces of the engine tests: an engine of its own per test over a fresh data root, a
// restart on the same root, and small builders of the records the engine takes.
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include "TestFiles.h"
#include "remote/RemoteServers.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>

namespace engtest {

using vyxtest::Exists;
using vyxtest::GetEnv;
using vyxtest::ReadBytes;

inline std::string Hex(DWORD code)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

inline std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Device data of a store on the plain WebDAV test server that CTest starts for the program
// (remote/servers.py), in a folder of the server of its own.
inline std::wstring TestServerStore(const std::wstring& name, const std::wstring& folder)
{
    remotetest::Servers servers;
    if (!servers.Load())
        return L"Name=" + name + L"\n";
    return L"Name=" + name + L"\nServer=127.0.0.1\nPort=" + std::to_wstring(servers.Port("Dav")) +
           L"\nUser=vyx\nPassword=s3cret\nRemoteFolder=" + folder + L"\nTLS=0\n";
}

// An engine over a data root of its own for the test's lifetime.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0u, JbrInitControl()) << "JbrInitControl over " << Narrow(m_dir.Path());
        ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
        ASSERT_NE(nullptr, m_ctl);
    }

    void TearDown() override
    {
        if (m_ctl) {
            EXPECT_EQ(0u, JbrReleaseControl(m_ctl));
        }
        m_ctl = nullptr;
        EXPECT_EQ(0u, JbrDeinitControl());
    }

    // No job runs or waits.
    bool Idle()
    {
        std::unique_ptr<JBR_JOBSTATUS> s(new JBR_JOBSTATUS());
        JBR_STATUS e = {};
        return m_ctl->JbrJobGetStatus(s.get()) == 0 && s->state == 0 && m_ctl->JbrGetStatus(&e) == 0 &&
               e.jobInProgress == 0 && e.queueCount == 0;
    }

    // The newest job log.
    JBR_LOG_INFO NewestLog()
    {
        JBR_LOG_INFO newest = {};
        long cursor = 0;
        JBR_LOG_INFO info = {};
        while (m_ctl->JbrGetNextLog(&cursor, &info) == 0)
            if (info.logId >= newest.logId)
                newest = info;
        return newest;
    }

    std::string LogText(long id)
    {
        std::vector<wchar_t> name(4096, L'\0');
        EXPECT_EQ(0u, m_ctl->JbrGetLogName(id, name.data()));
        return ReadBytes(name.data());
    }

    // Ends the engine and starts it again on the same data root.
    void Restart()
    {
        ASSERT_EQ(0u, JbrReleaseControl(m_ctl));
        m_ctl = nullptr;
        ASSERT_EQ(0u, JbrDeinitControl());
        ASSERT_EQ(0u, JbrInitControl());
        ASSERT_EQ(0u, JbrAllocateControl(&m_ctl));
    }

    std::wstring EngineFolder() const { return m_dir.Path() + L"\\Engine"; }

    std::vector<JBR_DEVICE> Devices(int mask = -1)
    {
        std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
        EXPECT_EQ(0u, m_ctl->JbrGetDevices(mask, list.get()));
        return std::vector<JBR_DEVICE>(list->device, list->device + list->numDevices);
    }

    JBR_DEVICE LocalDevice()
    {
        for (const JBR_DEVICE& d : Devices())
            if (!(d.flags & JBR_DEVFLAG_DELETE) && d.devtype == JBR_DEVTYPE_FOLDER)
                return d;
        ADD_FAILURE() << "no local device";
        return JBR_DEVICE();
    }

    bool FindDevice(const std::wstring& name, JBR_DEVICE& out)
    {
        for (const JBR_DEVICE& d : Devices())
            if (name == d.name) {
                out = d;
                return true;
            }
        return false;
    }

    // The instance of a device type that can be added.
    Instance AddType(int devtype)
    {
        JBR_ADDDEVICES types = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsGetAddDeviceTypes(-1, &types));
        for (long i = 0; i < static_cast<long>(types.numTypes); ++i)
            if (static_cast<int>(types.type[i].mediaType) == devtype)
                return types.type[i].hSDD;
        ADD_FAILURE() << "no add type " << devtype;
        return Instance();
    }

    DWORD AddDevice(int type, const std::wstring& text)
    {
        JBR_DEVICE_DATA data;
        EXPECT_TRUE(JbrSetDeviceDataText(&data, text.c_str()));
        Instance add = {JBR_INSTANCE_ADD_TYPE | static_cast<DWORD>(type)};
        return m_ctl->JbrSdsAddDevice(add, static_cast<unsigned long>(type), &data);
    }

    // A folder device on a new folder below the test's root.
    JBR_DEVICE AddFolderDevice(const std::wstring& name)
    {
        const std::wstring folder = m_dir / name;
        CreateDirectoryW(folder.c_str(), NULL);
        EXPECT_EQ(0u, AddDevice(JBR_DEVTYPE_FOLDER, L"Folder=" + folder + L"\n"));
        JBR_DEVICE d = {};
        EXPECT_TRUE(FindDevice(folder, d)) << "added folder device";
        return d;
    }

    static JBR_MEDIAINFO Medium(const std::wstring& name, const std::wstring& unit = std::wstring())
    {
        JBR_MEDIAINFO m = {};
        m.version = 1;
        wcsncpy(m.mediaName, name.c_str(), 99);
        wcsncpy(m.deviceUnit, unit.c_str(), 4095);
        return m;
    }

    static JBR_SESSIONINFO Session(const std::wstring& name, long setId, const wchar_t* type = L"F")
    {
        JBR_SESSIONINFO s = {};
        s.version = 1;
        s.setID = setId;
        wcsncpy(s.BackupSetName, name.c_str(), 99);
        wcsncpy(s.strBkpType, type, 10);
        return s;
    }

    // Opens a new session on a medium of a device for storing objects.
    SdsStore OpenSession(const JBR_DEVICE& device, const std::wstring& medium, const std::wstring& session, long setId,
                         SdsId* sessionId = nullptr, DeviceMode mode = DeviceAppend)
    {
        JBR_MEDIAINFO m = Medium(medium);
        JBR_SESSIONINFO s = Session(session, setId);
        SdsId id = {};
        SdsStore store = {};
        SdsId deviceId = device.deviceId;
        EXPECT_EQ(0u, m_ctl->JbrSdsOpenDevice(device.hSDD, &deviceId, &id, nullptr, mode, &m, &s, &store))
            << "open " << Narrow(medium);
        if (sessionId)
            *sessionId = id;
        return store;
    }

    // Stores a file (made with the given bytes) under an object path.
    DWORD StoreFile(SdsStore store, const std::wstring& path, const std::string& bytes, LONGLONG mtime = 1000000)
    {
        const std::wstring source = m_dir.WriteFile(L"src-" + std::to_wstring(++m_files) + L".bin", bytes);
        LONGLONG size = 0, position = 0;
        return m_ctl->JbrSdsStoreObject(store, path.c_str(), source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, mtime, &position);
    }

    DWORD StoreFolder(SdsStore store, const std::wstring& path)
    {
        LONGLONG size = 0, position = 0;
        return m_ctl->JbrSdsStoreObject(store, path.c_str(), nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position);
    }

    // The names a folder of a store lists, in order; "/" after a container's name.
    std::vector<std::wstring> List(SdsStore store, const std::wstring& folder, DWORD* first = nullptr)
    {
        std::vector<std::wstring> names;
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        SdsId id = {};
        std::unique_ptr<JBR_OBJECTINFO> oi(new JBR_OBJECTINFO());
        DWORD rc = m_ctl->JbrSdsFindObjectFirst(find, store, &id, folder.c_str(), &id, oi.get());
        if (first)
            *first = rc;
        const bool started = rc == 0;
        while (rc == 0) {
            names.push_back(std::wstring(oi->name) + (oi->isContainer ? L"/" : L""));
            rc = m_ctl->JbrSdsFindObjectNext(find, &id, oi.get());
        }
        if (started || !first) {
            EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(rc)) << "the end of a listing of " << Narrow(folder);
        }
        m_ctl->JbrSdsFindObjectClose(find);
        EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
        return names;
    }

    SdsStore OpenStore(const JBR_DEVICE& device, const SdsId& session, StoreMode mode, long time = JBR_TIME_LATEST)
    {
        SdsStore store = {};
        SdsId id = session;
        EXPECT_EQ(0u, m_ctl->JbrSdsOpenStore(device.hSDD, &id, mode, &store, time, 0));
        return store;
    }

    SdsStore OpenBrowse(const JBR_DEVICE& device) { return OpenStore(device, device.deviceId, StoreBrowse); }

    vyxtest::ScopedDataRoot m_dir;  // the data root, named before the engine starts
    CControl* m_ctl = nullptr;

private:
    int m_files = 0;
};

} // namespace engtest
