// The client services: scripts of the job folders, their selections and environment lists,
// client details, properties, and the online device's settings.
#include "EngineTestEnv.h"

#include <algorithm>

using namespace engtest;

namespace {

// Adds the folder paths these tests share to the engine fixture, which supplies the temporary
// folder m_dir and the client interface m_ctl.
class ControlClientTest : public EngineTest
{
protected:
    // Only builds the path, so JobFolder(L"Jobs\\Backup") ends in Jobs\Backup\zelq; the caller
    // creates the folder.
    std::wstring JobFolder(const wchar_t* sub) { return m_dir / (std::wstring(sub) + L"\\zelq"); }

    // The script folder of the data root, made.
    std::wstring Scripts()
    {
        // The service functions work on UTF-8 paths, so the result is converted before it is
        // returned. The checks are EXPECT because the ASSERT macros need a function that returns
        // void. A test may call this more than once, so creating a folder that already exists has
        // to succeed as well.
        char path[SVC_MAX_PATH];
        EXPECT_EQ(0u, SvcGetPathMap(SVC_FOLDER_SCRIPTS, path));
        EXPECT_EQ(0u, SvcCreateDirectory(0, path, 1));
        wchar_t wide[SVC_MAX_PATH];
        EXPECT_TRUE(SvcUtf8ToUnicode(wide, path));
        return wide;
    }
};

TEST_F(ControlClientTest, ScriptsOfAJobFolderAreListedAndDeleted)
{
    // CreateDirectoryW makes only the last part of a path, so the parents come first.
    CreateDirectoryW((m_dir / L"Jobs").c_str(), NULL);
    CreateDirectoryW((m_dir / L"Jobs\\Backup").c_str(), NULL);
    CreateDirectoryW(JobFolder(L"Jobs\\Backup").c_str(), NULL);
    // Written in the reverse of the order expected below, so a list in order of creation would
    // fail.
    m_dir.WriteFile(L"Jobs\\Backup\\zelq\\Nightly.scr", "[jobInfo]\r\n");
    m_dir.WriteFile(L"Jobs\\Backup\\zelq\\Archive.scr", "[jobInfo]\r\n");
    std::vector<std::wstring> names;
    wchar_t script[260];
    int index = 0;
    DWORD rc;
    // The index is the listing's cursor: the caller starts it at 0 and the call moves it on. With
    // two scripts, the third call reports the end and leaves the index at 2. Every new listing
    // therefore has to reset it first.
    while ((rc = m_ctl->zelqGetScriptList(script, Backup, &index)) == 0)
        names.push_back(script);
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
    EXPECT_EQ((std::vector<std::wstring>{L"\\zelq\\Archive.scr", L"\\zelq\\Nightly.scr"}), names);
    EXPECT_EQ(2, index);
    index = 0;
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->zelqGetScriptList(script, Copy, &index)) << "no copy scripts";
    index = 0;
    EXPECT_EQ(0u, m_ctl->zelqGetScriptList(script, Verify, &index)) << "verify jobs share the backup job folder";
    EXPECT_STREQ(L"\\zelq\\Archive.scr", script);
    index = 0;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetScriptList(script, static_cast<JobType>(42), &index));

    // A script is deleted by the name the list returned, not by its full path. The second attempt
    // finds nothing and gets the unknown-object code, while a name with ".." is refused as an
    // argument. Neither may touch the remaining script.
    EXPECT_EQ(0u, m_ctl->zelqDeleteScript(L"\\zelq\\Archive.scr", Backup));
    EXPECT_FALSE(Exists(m_dir / L"Jobs\\Backup\\zelq\\Archive.scr"));
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->zelqDeleteScript(L"\\zelq\\Archive.scr", Backup));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqDeleteScript(L"\\zelq\\..\\x.scr", Backup));
    EXPECT_TRUE(Exists(m_dir / L"Jobs\\Backup\\zelq\\Nightly.scr"));
}

TEST_F(ControlClientTest, SelectedPathsAndTheEnvironmentListOfAScript)
{
    const std::wstring script = Scripts() + L"\\job.scr";
    // WriteFile takes a path relative to the temporary folder, so the folder's path and the
    // separator after it are cut off. This relies on the script folder lying inside m_dir.
    m_dir.WriteFile(
        script.substr(m_dir.Path().size() + 1),
        "[select]\r\npath.numberOfItems=3\r\npath.item.0=+C:\\Users\r\npath.item.1=-C:\\Users\\Temp\r\npath.item.2=+D:\\Data\r\n"
        "[Environment variable]\r\nEnv variable.numberOfItems=1\r\nEnv variable.item.0=%USERPROFILE%\r\n");
    std::vector<std::wstring> selected;
    wchar_t path[260];
    int index = 0;
    // A leading + marks an included path and - an excluded one. Item 1 is passed over without
    // ending the listing, and the paths come back without their sign.
    while (m_ctl->zelqGetSelectedPaths(script.c_str(), Backup, &index, path) == 0)
        selected.push_back(path);
    EXPECT_EQ((std::vector<std::wstring>{L"C:\\Users", L"D:\\Data"}), selected) << "the included paths";

    index = 0;
    ASSERT_EQ(0u, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    EXPECT_STREQ(L"%USERPROFILE%", path);
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    // The read loop left the index at 1, which equals the number of items, so this put appends a
    // second item and moves the index to 2.
    ASSERT_EQ(0u, m_ctl->zelqPutEnvVarTable(script.c_str(), Backup, &index, L"%HOMESHARE%"));
    EXPECT_EQ(2, index);
    // With two items stored, index 7 would leave items 2 to 6 undefined, so the put is refused.
    index = 7;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqPutEnvVarTable(script.c_str(), Backup, &index, L"gap"));
    index = 1;
    ASSERT_EQ(0u, m_ctl->zelqGetEnvVarTable(script.c_str(), Backup, &index, path));
    EXPECT_STREQ(L"%HOMESHARE%", path);
    // The path lies in the script folder but the file does not exist, which gives the
    // unknown-object code and not the invalid-argument code for a path outside.
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->zelqGetSelectedPaths((Scripts() + L"\\none.scr").c_str(), Backup, &index, path));
}

// The script operations reach only scripts inside the product's script folders: any other file
// is refused with the invalid-argument code and left byte-equal.
TEST_F(ControlClientTest, ScriptOperationsRefuseFilesOutsideTheScriptFolders)
{
    vyxtest::TempDir outside;
    // The text is a well-formed script with both sections the calls read, so a refusal can only
    // come from where the file lies.
    const std::string text = "[Environment variable]\r\nEnv variable.numberOfItems=1\r\nEnv variable.item.0=%TEMP%\r\n"
                             "[select]\r\npath.numberOfItems=1\r\npath.item.0=+C:\\Secret\r\n";
    const std::wstring foreign = outside.WriteFile(L"foreign.scr", text);
    // The length is given because the bytes contain zeros; built from the literal alone, the
    // string would end after its first three bytes.
    const std::wstring binary = outside.WriteFile(L"program.bin", std::string("MZ\x90\0\x03\0\0\0", 8));
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    // This file is inside the data root but outside the script folders, so being under the root is
    // not enough to be accepted.
    const std::wstring config = m_dir.WriteFile(L"Config\\other.ini", text);
    const std::wstring scripts = Scripts();
    const std::wstring names[] = {foreign, binary, config, scripts + L"\\..\\Config\\other.ini", L"foreign.scr",
                                  L"\\\\?\\" + foreign, L"\\zelq\\..\\..\\..\\Config\\other.ini", L""};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(Narrow(name));
        // Taken anew for each name and compared after all four calls, so SCOPED_TRACE names the
        // spelling that changed or removed a file.
        const std::string before[] = {ReadBytes(foreign), ReadBytes(binary), ReadBytes(config)};
        int index = 0;
        wchar_t out[260];
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqPutEnvVarTable(name.c_str(), Backup, &index, L"%PATH%"));
        index = 0;
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetEnvVarTable(name.c_str(), Backup, &index, out));
        index = 0;
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetSelectedPaths(name.c_str(), Backup, &index, out));
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqDeleteScript(name.c_str(), Backup));
        EXPECT_EQ(before[0], ReadBytes(foreign));
        EXPECT_EQ(before[1], ReadBytes(binary));
        EXPECT_EQ(before[2], ReadBytes(config));
    }
    EXPECT_TRUE(Exists(foreign) && Exists(binary) && Exists(config));

    // A temporary folder is taken only as an absolute path.
    long status = 1;
    wchar_t detail[1024];
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqConfigTempFolderRLX(L"relative\\temp", &status, detail));
    EXPECT_EQ(0, status);
    // An absolute path is still refused when it contains "..".
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqConfigTempFolderRLX((outside.Path() + L"\\..\\x").c_str(), &status, detail));
}

// What is not a job script (too large, empty, only a byte-order mark, UTF-16 big-endian) is
// refused as damaged, without a change.
TEST_F(ControlClientTest, AFileThatIsNoScriptIsRefusedAsDamaged)
{
    const std::wstring scripts = Scripts();
    const std::wstring relative = scripts.substr(m_dir.Path().size() + 1);
    std::string large = "[select]\r\npath.numberOfItems=1\r\npath.item.0=+C:\\";
    // 9u << 20 is 9,437,184 bytes. They extend a valid opening of a script, so the size is what
    // sets this file apart from a good one.
    large.append(9u << 20, 'a');
    const struct
    {
        const wchar_t* name;
        std::string bytes;
    } cases[] = {
        {L"large.scr", large},
        {L"empty.scr", std::string()},
        {L"mark.scr", "\xEF\xBB\xBF"},
        {L"utf16mark.scr", "\xFF\xFE"},
        {L"bigendian.scr", std::string("\xFE\xFF\0[\0s\0e\0l\0e\0c\0t\0]", 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring path = m_dir.WriteFile(relative + L"\\" + c.name, c.bytes);
        int index = 0;
        wchar_t out[260];
        // Each file lies in the script folder, so the location check passes and the content
        // decides. Reading and writing must refuse it alike, and the byte comparison afterwards
        // shows that the put did not rewrite it.
        EXPECT_EQ(JBR_E_DAMAGED, m_ctl->zelqGetSelectedPaths(path.c_str(), Backup, &index, out));
        index = 0;
        EXPECT_EQ(JBR_E_DAMAGED, m_ctl->zelqPutEnvVarTable(path.c_str(), Backup, &index, L"%TEMP%"));
        EXPECT_EQ(c.bytes, ReadBytes(path));
    }
}

TEST_F(ControlClientTest, ClientDetailAndProperties)
{
    int oem = -1;
    wchar_t name[128], version[32];
    ASSERT_EQ(0u, m_ctl->zelqGetClientDetail(&oem, name, version));
    EXPECT_EQ(1, oem);
    EXPECT_STREQ(L"Zelq Online Backup", name);
    // Only a dot is required, so a new version number does not break the test.
    EXPECT_NE(nullptr, wcschr(version, L'.'));

    std::wstring value, detail;
    long status = -1;
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeOem, L"oemProductPrefix", value, &status, detail));
    EXPECT_EQ(L"Vyx", value);
    EXPECT_EQ(1, status);
    CreateDirectoryW((m_dir / L"Config").c_str(), NULL);
    // A property name without a section, such as InitialView, is found under [configuration]. A
    // key of another section is named section\key, as in ui_mode\IsSingleViewRestore.
    m_dir.WriteFile(L"Config\\Vyxconfig.ini", "[configuration]\r\nInitialView=3\r\n[ui_mode]\r\nIsSingleViewRestore=1\r\n");
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeIni, L"InitialView", value, &status, detail));
    EXPECT_EQ(L"3", value);
    ASSERT_EQ(0u, m_ctl->zelqGetClientProperty(zelqPropTypeIni, L"ui_mode\\IsSingleViewRestore", value, &status, detail));
    EXPECT_EQ(L"1", value);
    // A missing key is reported three ways: by the return code, by status 0 and by a detail text
    // that is not empty.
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
    // Reads the settings back from the device, so the account is checked as stored; the test call
    // after it then uses this data.
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(online.hSDD, &id, &data));
    EXPECT_NE(nullptr, wcsstr(JbrGetDeviceDataText(&data), L"Account=carol"));
    ASSERT_EQ(0u, m_ctl->zelqTestDevice(online.hSDD, &id, RLX, &data, &status, detail));
    EXPECT_EQ(1, status);
    const JBR_DEVICE local = LocalDevice();
    SdsId localId = local.deviceId;
    // Only the device differs from the successful call above: the same data sent to the local
    // device is refused, with status 0 and an explanation in detail.
    EXPECT_EQ(JBR_E_NOT_SUPPORTED, m_ctl->zelqConfigDevice(local.hSDD, &localId, RLX, &data, &status, detail));
    EXPECT_EQ(0, status);
    EXPECT_NE(0, detail[0]);
    // Here the device is the online one again and only the third argument, 9 instead of RLX, is
    // wrong.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqConfigDevice(online.hSDD, &id, 9, &data, &status, detail));

    ASSERT_EQ(0u, m_ctl->zelqConfigTempFolderRLX(m_dir.Path().c_str(), &status, detail));
    EXPECT_EQ(1, status);
    // An absolute path to a folder that does not exist gets its own code, apart from the
    // invalid-argument code a relative path receives.
    EXPECT_EQ(JBR_E_FOLDER_NOT_FOUND, m_ctl->zelqConfigTempFolderRLX(L"C:\\not\\there", &status, detail));
    EXPECT_EQ(0, status);
}

} // namespace

TEST_F(ControlClientTest, DisasterRecoveryPathsAreTheVolumesOfThisMachinesDisks)
{
    // Every volume a disk lists is a volume of this machine, listed once, with its mount root
    // when asked for roots; the system drive is among them.
    std::vector<std::wstring> volumes;
    // Disks and their items are both numbered from 0, and both listings end with the same code.
    // Asking for item 0 first tells the two ends apart: there it means that the disk does not
    // exist, and the detail says "no disk" instead of "no volume". The limits of 64 and 128 keep
    // the test finite should the end never be reported.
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
        // Starts at item 0 again although it was just fetched. After the loop, item is the number
        // of volumes the disk listed.
        for (; item < 128; ++item) {
            rc = m_ctl->zelqGetDRPaths(0, disk, item, path, &status, detail);
            if (rc != 0)
                break;
            EXPECT_EQ(1, status);
            const std::wstring volume = path;
            EXPECT_EQ(0u, volume.find(L"\\\\?\\Volume{")) << Narrow(volume);
            // The closing backslash matters beyond the format, as GetVolumeInformationW and
            // GetVolumePathNamesForVolumeNameW require it.
            EXPECT_EQ(L'\\', volume.back()) << Narrow(volume);
            EXPECT_EQ(0u, std::wstring(detail).find(L"Disk ")) << Narrow(detail);
            wchar_t fs[MAX_PATH + 1] = L"";
            EXPECT_TRUE(GetVolumeInformationW(volume.c_str(), NULL, 0, NULL, NULL, NULL, fs, MAX_PATH + 1))
                << "a volume of this machine: " << Narrow(volume);
            // The list is kept across all disks, so a volume that appears under two disks fails as
            // well as one repeated within a disk.
            EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), volume) == volumes.end()) << "listed twice: " << Narrow(volume);
            volumes.push_back(volume);

            // As a root: the volume's first mount path, or the volume itself when it has none.
            wchar_t root[1024], rootDetail[1024];
            // The first argument chooses the form of the answer: 0 gives the volume name, 1 the
            // mount root. The detail text must be the same for both.
            ASSERT_EQ(0u, m_ctl->zelqGetDRPaths(1, disk, item, root, &status, rootDetail));
            wchar_t mounts[2048] = L"";
            DWORD needed = 0;
            GetVolumePathNamesForVolumeNameW(volume.c_str(), mounts, 2048, &needed);
            // The mount paths arrive as consecutive zero-terminated strings, so building a string
            // from the buffer takes just the first. An empty buffer means that the volume has no
            // mount path, and its own name is expected.
            EXPECT_EQ(mounts[0] ? std::wstring(mounts) : volume, std::wstring(root)) << Narrow(volume);
            EXPECT_EQ(std::wstring(detail), std::wstring(rootDetail));
        }
        // Also fails when the loop stopped at its limit of 128, since rc is then still 0.
        EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(rc)) << "disk " << disk << " item " << item;
        EXPECT_GT(item, 0) << "a disk is listed for its volumes";
        EXPECT_EQ(0, status);
        EXPECT_NE(std::wstring::npos, std::wstring(detail).find(L"no volume")) << Narrow(detail);
    }
    EXPECT_GT(disks, 0);
    wchar_t windows[MAX_PATH], systemVolume[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    // Cuts a path such as C:\Windows to C:\, keeping the backslash that the mount point lookup
    // requires.
    windows[3] = L'\0';
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(windows, systemVolume, MAX_PATH)) << Narrow(windows);
    EXPECT_TRUE(std::find(volumes.begin(), volumes.end(), std::wstring(systemVolume)) != volumes.end())
        << "the system volume " << Narrow(systemVolume);

    wchar_t path[1024], detail[1024];
    long status = 0;
    // Each call has one bad argument and the rest good, so each check is proved on its own: a
    // negative disk, a negative item, then a null for each of the three outputs.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, -1, 0, path, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, -1, path, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, nullptr, &status, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, path, nullptr, detail));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->zelqGetDRPaths(0, 0, 0, path, &status, nullptr));
}
