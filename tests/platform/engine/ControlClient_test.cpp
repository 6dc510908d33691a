// The client services: scripts of the job folders, their selections and environment lists,
// client details, properties, and the online device's settings.
#include "EngineTestEnv.h"

#include <algorithm>

using namespace engtest;

namespace {

class ControlClientTest : public EngineTest
{
protected:
    std::wstring JobFolder(const wchar_t* sub) { return m_dir / (std::wstring(sub) + L"\\zelq"); }
};

TEST_F(ControlClientTest, ScriptsOfAJobFolderAreListedAndDeleted)
{
    CreateDirectoryW((m_dir / L"Jobs").c_str(), NULL);
    CreateDirectoryW((m_dir / L"Jobs\\Backup").c_str(), NULL);
    CreateDirectoryW(JobFolder(L"Jobs\\Backup").c_str(), NULL);
    m_dir.WriteFile(L"Jobs\\Backup\\zelq\\Nightly.scr", "[jobInfo]\r\n");
    m_dir.WriteFile(L"Jobs\\Backup\\zelq\\Archive.scr", "[jobInfo]\r\n");
    std::vector<std::wstring> names;
    wchar_t script[260];
    int index = 0;
    DWORD rc;
    while ((rc = m_ctl->zelqGetScriptList(script, Backup, &index)) == 0)
        names.push_back(script);
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
    EXPECT_EQ((std::vector<std::wstring>{L"\\zelq\\Archive.scr", L"\\zelq\\Nightly.scr"}), names);
    EXPECT_EQ(2, index);
    index = 0;
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->zelqGetScriptList(script, Copy, &index)) << "no copy scripts";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetScriptList(script, Verify, &index));

    EXPECT_EQ(0u, m_ctl->zelqDeleteScript(L"\\zelq\\Archive.scr", Backup));
    EXPECT_FALSE(Exists(m_dir / L"Jobs\\Backup\\zelq\\Archive.scr"));
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->zelqDeleteScript(L"\\zelq\\Archive.scr", Backup));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqDeleteScript(L"\\zelq\\..\\x.scr", Backup));
    EXPECT_TRUE(Exists(m_dir / L"Jobs\\Backup\\zelq\\Nightly.scr"));
}

TEST_F(ControlClientTest, SelectedPathsAndTheEnvironmentListOfAScript)
{
    const std::wstring script = m_dir.WriteFile(
        L"job.scr",
        "[select]\r\npath.numberOfItems=3\r\npath.item.0=+C:\\Users\r\npath.item.1=-C:\\Users\\Temp\r\npath.item.2=+D:\\Data\r\n"
        "[Environment variable]\r\nEnv variable.numberOfItems=1\r\nEnv variable.item.0=%USERPROFILE%\r\n");
    std::vector<std::wstring> selected;
    wchar_t path[260];
    int index = 0;
    while (m_ctl->zelqGetSelectedPaths(script.c_str(), Backup, &index, path) == 0)
        selected.push_back(path);
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Users", L"D:\\Data"}), selected) << "the included paths";

    index = 0;
    ASSERT_EQ(0u, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    EXPECT_STREQ(L"%USERPROFILE%", path);
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    ASSERT_EQ(0u, m_ctl->zelqPutEnvVarTable(script.c_str(), Backup, &index, L"%HOMESHARE%"));
    EXPECT_EQ(2, index);
    index = 7;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqPutEnvVarTable(script.c_str(), Backup, &index, L"gap"));
    index = 1;
    ASSERT_EQ(0u, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    EXPECT_STREQ(L"%HOMESHARE%", path);
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->zelqGetSelectedPaths((m_dir / L"none.scr").c_str(), Backup, &index, path));
}

TEST_F(ControlClientTest, ClientDetailAndProperties)
{
    int oem = -1;
    wchar_t name[128], version[32];
    ASSERT_EQ(0u, m_ctl->zelqGetClientDetail(&oem, name, version));
    EXPECT_EQ(1, oem);
    EXPECT_STREQ(L"Zelq Online Backup", name);
    EXPECT_NE(nullptr, wcschr(version, L'.'));

    std::wstring value, detail;
    long status = -1;
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeOem, L"oemProductPrefix", value, &status, detail));
    EXPECT_EQ(L"Vyx", value);
    EXPECT_EQ(1, status);
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    m_dir.WriteFile(L"Config\\Vyxconfig.ini", "[configuration]\r\nInitialView=3\r\n[ui_mode]\r\nIsSingleViewRestore=1\r\n");
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeIni, L"InitialView", value, &status, detail));
    EXPECT_EQ(L"3", value);
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeIni, L"ui_mode\\IsSingleViewRestore", value, &status, detail));
    EXPECT_EQ(L"1", value);
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->zelqGetClientProperty(zelqPropTypeIni, L"Missing", value, &status, detail));
    EXPECT_EQ(0, status);
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(JBR_E_NOT_SUPPORTED, m_ctl->zelqGetClientProperty(zelqPropTypeExt, L"x", value, &status, detail));
}

TEST_F(ControlClientTest, TheOnlineDeviceIsConfiguredAndTested)
{
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, L"Name=Zelq Online\n"));
    JBR_DEVICE online = {};
    ASSERT_TRUE(FindDevice(L"Zelq Online", online));
    SdsId id = online.deviceId;
    JBR_DEVICE_DATA data;
    ASSERT_TRUE(JbrSetDeviceDataText(&data, L"Name=Zelq Online\nAccount=carol\n"));
    long status = -1;
    wchar_t detail[1024];
    ASSERT_EQ(0u, m_ctl->zelqConfigDevice(online.hSDD, &id, RLX, &data, &status, detail));
    EXPECT_EQ(1, status);
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(online.hSDD, &id, &data));
    EXPECT_NE(nullptr, wcsstr(JbrGetDeviceDataText(&data), L"Account=carol"));
    ASSERT_EQ(0u, m_ctl->zelqTestDevice(online.hSDD, &id, RLX, &data, &status, detail));
    EXPECT_EQ(1, status);
    const JBR_DEVICE local = LocalDevice();
    SdsId localId = local.deviceId;
    EXPECT_EQ(JBR_E_NOT_SUPPORTED, m_ctl->zelqConfigDevice(local.hSDD, &localId, RLX, &data, &status, detail));
    EXPECT_EQ(0, status);
    EXPECT_NE(0, detail[0]);
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqConfigDevice(online.hSDD, &id, 9, &data, &status, detail));

    ASSERT_EQ(0u, m_ctl->zelqConfigTempFolderRLX(m_dir.Path().c_str(), &status, detail));
    EXPECT_EQ(1, status);
    EXPECT_EQ(JBR_E_FOLDER_NOT_FOUND, m_ctl->zelqConfigTempFolderRLX(L"C:\\not\\there", &status, detail));
    EXPECT_EQ(0, status);
}

} // namespace

TEST_F(ControlClientTest, DisasterRecoveryPathsAreTheVolumesOfThisMachinesDisks)
{
    // Every volume a disk lists is a volume of this machine, listed once, with its mount root
    // when asked for roots; the system drive is among them.
    std::vector<std::wstring> volumes;
    int disks = 0;
    for (int disk = 0; disk < 64; ++disk) {
        wchar_t path[1024], detail[1024];
        long status = -1;
        DWORD rc = m_ctl->zelqGetDRPaths(0, disk, 0, path, &status, detail);
        if (rc == JBR_S_NO_MORE_ITEMS) {
            EXPECT_EQ(0, status);
            EXPECT_EQ(L"", std::wstring(path));
            EXPECT_NE(std::wstring::npos, std::wstring(detail).find(L"no disk")) << Narrow(detail);
            break;
        }
        ASSERT_EQ(Hex(0), Hex(rc)) << "disk " << disk << ": " << Narrow(detail);
        ++disks;
        int item = 0;
        for (; item < 128; ++item) {
            rc = m_ctl->zelqGetDRPaths(0, disk, item, path, &status, detail);
            if (rc != 0)
                break;
            EXPECT_EQ(1, status);
            const std::wstring volume = path;
            EXPECT_EQ(0u, volume.find(L"\\\\?\\Volume{")) << Narrow(volume);
            EXPECT_EQ(L'\\', volume.back()) << Narrow(volume);
            EXPECT_EQ(0u, std::wstring(detail).find(L"Disk ")) << Narrow(detail);
            wchar_t fs[MAX_PATH + 1] = L"";
            EXPECT_TRUE(GetVolumeInformationW(volume.c_str(), NULL, 0, NULL, NULL, NULL, fs, MAX_PATH + 1))
                << "a volume of this machine: " << Narrow(volume);
            EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), volume) == volumes.end()) << "listed twice: " << Narrow(volume);
            volumes.push_back(volume);

            // As a root: the volume's first mount path, or the volume itself when it has none.
            wchar_t root[1024], rootDetail[1024];
            ASSERT_EQ(0u, m_ctl->zelqGetDRPaths(1, disk, item, root, &status, rootDetail));
            wchar_t mounts[2048] = L"";
            DWORD needed = 0;
            GetVolumePathNamesForVolumeNameW(volume.c_str(), mounts, 2048, &needed);
            EXPECT_EQ(mounts[0] ? std::wstring(mounts) : volume, std::wstring(root)) << Narrow(volume);
            EXPECT_EQ(std::wstring(detail), std::wstring(rootDetail));
        }
        EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(rc)) << "disk " << disk << " item " << item;
        EXPECT_GT(item, 0) << "a disk is listed for its volumes";
        EXPECT_EQ(0, status);
        EXPECT_NE(std::wstring::npos, std::wstring(detail).find(L"no volume")) << Narrow(detail);
    }
    EXPECT_GT(disks, 0);
    wchar_t windows[MAX_PATH], systemVolume[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    windows[3] = L'\0';
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(windows, systemVolume, MAX_PATH)) << Narrow(windows);
    EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), std::wstring(systemVolume)) != volumes.end())
        << "the system volume " << Narrow(systemVolume);

    wchar_t path[1024], detail[1024];
    long status = 0;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, -1, 0, path, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, -1, path, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, nullptr, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, path, nullptr, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, path, &status, nullptr));
}
