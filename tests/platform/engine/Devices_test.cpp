// Devices: the local folder device, folder and network devices, the stores kept as folders, their
// data, their space, and what is refused.
#include "EngineTestEnv.h"

using namespace engtest;

namespace {

// Drives the engine's device calls through the client object m_ctl and checks the return codes and
// the device list that results. EngineTest gives a test its own engine over a fresh data root, so
// the list starts with the built-in local device and expected counts are that one plus what the
// test added. A device is addressed by two values together, its instance hSDD and its deviceId,
// both taken from a listed JBR_DEVICE. Settings travel as key=value lines inside JBR_DEVICE_DATA.
// Restart() runs the engine again on the same root, which shows what was kept.
class DevicesTest : public EngineTest
{
};

TEST_F(DevicesTest, TheLocalFolderDeviceIsAlwaysThere)
{
    const std::vector<JBR_DEVICE> devices = Devices();
    ASSERT_EQ(1u, devices.size());
    const JBR_DEVICE& d = devices[0];
    EXPECT_EQ(EngineFolder() + L"\\Devices\\Local", std::wstring(d.name));
    EXPECT_STREQ(L"disk://", d.classId);
    EXPECT_EQ(JBR_DEVTYPE_FOLDER, d.devtype);
    // The top byte of an instance tells its kind; the mask drops the low 24 bits, which carry the
    // number.
    EXPECT_EQ(JBR_INSTANCE_DEVICE, d.hSDD.hHandle & 0xFF000000UL);
    EXPECT_EQ(JBR_ID_DEVICE, *reinterpret_cast<const DWORD*>(d.deviceId.value));
    EXPECT_FALSE(d.flags & JBR_DEVFLAG_DELETE) << "the local device cannot be deleted";
    EXPECT_TRUE(d.flags & JBR_DEVFLAG_BACKUP);
    EXPECT_TRUE(d.flags & JBR_DEVFLAG_MEDIA_NAMES);
    // Real space of the folder's volume.
    ULARGE_INTEGER freeToCaller, total;
    ASSERT_TRUE(GetDiskFreeSpaceExW((EngineFolder() + L"\\").c_str(), &freeToCaller, &total, NULL));
    EXPECT_EQ(static_cast<LONGLONG>(total.QuadPart), d.totspace);
    // Free space can change between the two readings as other programs write to the volume, so it
    // gets a range, while the total is compared exactly.
    EXPECT_GT(d.freespace, 0);
    EXPECT_LE(d.freespace, d.totspace);
    EXPECT_NE(0, d.filesys[0]) << "the volume's file system";

    EXPECT_EQ(JBR_E_BUILT_IN, m_ctl->JbrSdsDeleteDevice(d.hSDD, const_cast<SdsId*>(&d.deviceId)));
    Restart();
    ASSERT_EQ(1u, Devices().size()) << "one local device after a restart too";
    // d refers into the vector copied before the restart, so the old identifier is compared with a
    // freshly listed one.
    EXPECT_EQ(0, memcmp(&d.deviceId, &Devices()[0].deviceId, sizeof(SdsId))) << "with the same identifier";
}

TEST_F(DevicesTest, TheTypesThatCanBeAdded)
{
    std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
    ASSERT_EQ(0u, m_ctl->JbrSdsGetAddDeviceTypes(-1, types.get()));
    ASSERT_EQ(5, types->numTypes);
    const unsigned long expected[] = {JBR_DEVTYPE_FOLDER, JBR_DEVTYPE_NETWORK, JBR_DEVTYPE_ONLINE, JBR_DEVTYPE_FTP,
                                      JBR_DEVTYPE_WEB};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i], types->type[i].mediaType);
        // The instance for adding is a tag joined with the type's number. The fixture's AddDevice
        // builds the same value itself and so depends on this form.
        EXPECT_EQ(JBR_INSTANCE_ADD_TYPE | expected[i], types->type[i].hSDD.hHandle);
        EXPECT_NE(0, types->type[i].name[0]);
    }
    // A mask has one bit per type, at the position of the type's number. The record still holds
    // the first call's five entries, so the count and entry 0 must both be rewritten.
    ASSERT_EQ(0u, m_ctl->JbrSdsGetAddDeviceTypes(1 << JBR_DEVTYPE_ONLINE, types.get()));
    ASSERT_EQ(1, types->numTypes) << "a mask admits the types of its bits";
    EXPECT_EQ(static_cast<unsigned long>(JBR_DEVTYPE_ONLINE), types->type[0].mediaType);
}

TEST_F(DevicesTest, FolderAndStoreDevicesAreAddedConfiguredAndDeleted)
{
    const JBR_DEVICE folder = AddFolderDevice(L"Backups");
    EXPECT_STREQ(L"disk://", folder.classId);
    EXPECT_TRUE(folder.flags & JBR_DEVFLAG_DELETE);

    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, L"Name=Zelq Online\nAccount=alice\n"));
    JBR_DEVICE online = {};
    ASSERT_TRUE(FindDevice(L"Zelq Online", online));
    EXPECT_STREQ(L"vlwb://", online.classId);
    EXPECT_EQ(JBR_DEVTYPE_ONLINE, online.devtype);
    EXPECT_TRUE(online.flags & JBR_DEVFLAG_DELETE_OBJECTS);
    EXPECT_GT(online.totspace, 0) << "kept in a folder of this machine";

    // Its data: the name, the folder the engine keeps it in, and the keys it does not read.
    JBR_DEVICE_DATA data = {};
    SdsId id = online.deviceId;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(online.hSDD, &id, &data));
    std::wstring text = JbrGetDeviceDataText(&data);
    EXPECT_NE(std::wstring::npos, text.find(L"Name=Zelq Online\n")) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(L"Account=alice\n")) << Narrow(text);
    const size_t at = text.find(L"Folder=");
    ASSERT_NE(std::wstring::npos, at);
    // "Folder=" has 7 characters, so the value begins at at + 7 and ends before the line break.
    // With the key at 30 and the line break at 60, substr(37, 23) takes the characters between.
    const std::wstring kept = text.substr(at + 7, text.find(L'\n', at) - at - 7);
    EXPECT_TRUE(Exists(kept)) << Narrow(kept);
    EXPECT_EQ(0u, kept.find(EngineFolder() + L"\\Devices\\")) << Narrow(kept);

    // The new text has no Folder line, and the change must be accepted without one.
    ASSERT_TRUE(JbrSetDeviceDataText(&data, L"Name=Zelq Cloud\nAccount=bob\n"));
    ASSERT_EQ(0u, m_ctl->JbrSdsPutDeviceData(online.hSDD, &id, &data));
    JBR_DEVICE renamed = {};
    ASSERT_TRUE(FindDevice(L"Zelq Cloud", renamed));
    EXPECT_EQ(0, memcmp(&online.deviceId, &renamed.deviceId, sizeof(SdsId))) << "the same device";

    Restart();
    ASSERT_TRUE(FindDevice(L"Zelq Cloud", renamed));
    ASSERT_TRUE(FindDevice(folder.name, renamed));
    ASSERT_EQ(3u, Devices().size());

    id = folder.deviceId;
    // folder was listed before the restart, so its instance and identifier must still name the
    // same device in the new engine.
    EXPECT_EQ(0u, m_ctl->JbrSdsDeleteDevice(folder.hSDD, &id));
    EXPECT_FALSE(FindDevice(folder.name, renamed));
    // The instance is still well formed, so the answer is an unknown device and not an invalid
    // handle.
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, m_ctl->JbrSdsDeleteDevice(folder.hSDD, &id)) << "deleted already";
    EXPECT_TRUE(Exists(m_dir / L"Backups")) << "the folder itself stays";
    Restart();
    EXPECT_EQ(2u, Devices().size());
}

TEST_F(DevicesTest, ListsAreFilteredByType)
{
    AddFolderDevice(L"One");
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_FTP, L"Name=Ftp Store\n"));
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_WEB, L"Name=Web Store\n"));
    EXPECT_EQ(4u, Devices(-1).size());
    // The local device is itself of the folder type, so it is counted beside One.
    EXPECT_EQ(2u, Devices(1 << JBR_DEVTYPE_FOLDER).size());
    // 0x5800 is 0x4000 + 0x1000 + 0x0800, that is bits 14, 12 and 11. Two of them select FTP, yet
    // the one FTP store must be listed once.
    const std::vector<JBR_DEVICE> copy = Devices(0x5800);
    ASSERT_EQ(2u, copy.size()) << "the copy view's selector: FTP (14, earlier 11) and web";
    EXPECT_STREQ(L"ftpp://", copy[0].classId);
    EXPECT_STREQ(L"webp://", copy[1].classId);
    EXPECT_TRUE(copy[0].flags & JBR_DEVFLAG_COPY);
    // An empty mask is no error: Devices() expects a return code of 0, and the list is empty.
    EXPECT_EQ(0u, Devices(0).size());
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    EXPECT_EQ(0u, m_ctl->JbrSdsGetDevices(1 << JBR_DEVTYPE_WEB, list.get()));
    EXPECT_EQ(1, list->numDevices);
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetDevices(-1, nullptr));
}

struct BadDevice
{
    int type;
    // Kept apart from type so that a row can make the two disagree.
    Instance instance;
    // Null stands for a Folder line naming the existing folder, so the row is refused for its
    // stated reason and not for a missing folder.
    const wchar_t* text;
    DWORD expected;
    const char* why;
};

TEST_F(DevicesTest, BadDevicesAreRefusedAndChangeNothing)
{
    CreateDirectoryW((m_dir / L"Exists").c_str(), NULL);
    const std::wstring exists = m_dir / L"Exists";
    const std::wstring tooLong = m_dir / std::wstring(100, L'a');
    const BadDevice cases[] = {
        {JBR_DEVTYPE_FOLDER, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER}, L"Folder=C:\\does\\not\\exist\n",
         JBR_E_FOLDER_NOT_FOUND, "missing folder"},
        {JBR_DEVTYPE_FOLDER, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER}, L"Name=x\n", JBR_E_INVALID_ARGUMENT, "no folder"},
        {JBR_DEVTYPE_NETWORK, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_NETWORK}, nullptr, JBR_E_INVALID_ARGUMENT,
         "a drive path for a network folder"},
        {JBR_DEVTYPE_NETWORK, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_NETWORK}, L"Folder=\\\\nowhere\\share\\x\n",
         JBR_E_FOLDER_NOT_FOUND, "unreachable share"},
        {JBR_DEVTYPE_FOLDER, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_NETWORK}, nullptr, JBR_E_INVALID_HANDLE,
         "the instance of another type"},
        {7, {JBR_INSTANCE_ADD_TYPE | 7}, nullptr, JBR_E_INVALID_ARGUMENT, "no such type"},
        {JBR_DEVTYPE_ONLINE, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_ONLINE}, L"Name=a\\b\n", JBR_E_INVALID_ARGUMENT,
         "a backslash in a store's name"},
        {JBR_DEVTYPE_ONLINE, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_ONLINE}, L"Account=x\n", JBR_E_INVALID_ARGUMENT,
         "no name"},
        {JBR_DEVTYPE_ONLINE, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_ONLINE}, L"garbage\n", JBR_E_INVALID_ARGUMENT,
         "a line without '='"},
        {JBR_DEVTYPE_FOLDER, {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER}, nullptr, JBR_E_TEXT_TOO_LONG,
         "a folder too long for a device name"},
    };
    for (const BadDevice& c : cases) {
        std::wstring text = c.text ? c.text : L"Folder=" + exists + L"\n";
        // The long folder is really created, so the refusal comes from the length of its path and
        // not from its absence.
        if (c.expected == JBR_E_TEXT_TOO_LONG) {
            CreateDirectoryW(tooLong.c_str(), NULL);
            text = L"Folder=" + tooLong + L"\n";
        }
        JBR_DEVICE_DATA data;
        ASSERT_TRUE(JbrSetDeviceDataText(&data, text.c_str()));
        EXPECT_EQ(Hex(c.expected), Hex(m_ctl->JbrSdsAddDevice(c.instance, static_cast<unsigned long>(c.type), &data))) << c.why;
    }
    JBR_DEVICE_DATA data;
    ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + exists + L"\n").c_str()));
    // The text is still valid, which leaves the version as the one thing wrong.
    data.version = 7;
    Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data)) << "another data version";
    // The fill leaves no zero byte in the buffer, so the text has no end. The version must be put
    // back as well, or this would repeat the case before it.
    memset(data.data, 'x', sizeof(data.data));
    data.version = JBR_DEVICE_DATA_VERSION;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data)) << "no terminator";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, nullptr));
    EXPECT_EQ(1u, Devices().size()) << "nothing was added";

    // The same folder twice, and the same store name twice (in other case).
    AddFolderDevice(L"Exists");
    // The added backslash makes the text differ from the first one, so the engine must look past
    // it to find the duplicate.
    EXPECT_EQ(JBR_E_EXISTS, AddDevice(JBR_DEVTYPE_FOLDER, L"Folder=" + exists + L"\\\n"));
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_WEB, L"Name=Store\n"));
    // The first store is a web store and this one FTP: a name is taken across store types, not
    // within one.
    EXPECT_EQ(JBR_E_EXISTS, AddDevice(JBR_DEVTYPE_FTP, L"Name=STORE\n"));
    EXPECT_EQ(3u, Devices().size());
}

TEST_F(DevicesTest, IdentifiersAndInstancesMustAgree)
{
    const JBR_DEVICE local = LocalDevice();
    const JBR_DEVICE other = AddFolderDevice(L"Other");
    SdsId id = other.deviceId;
    JBR_DEVICE_DATA data;
    // Both values are valid on their own but belong to different devices.
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, m_ctl->JbrSdsGetDeviceData(local.hSDD, &id, &data)) << "another device's identifier";
    Instance bogus = {0x12345678};
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsGetDeviceData(bogus, &id, &data));
    // The tag is right but no device has the number 77, hence a different code than for bogus,
    // whose top byte is wrong.
    Instance gone = {JBR_INSTANCE_DEVICE | 77};
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, m_ctl->JbrSdsDeleteDevice(gone, &id));
    SdsId forged = other.deviceId;
    // XOR with 0xFF flips all eight bits, so the byte differs whatever it held; 0x3C would become
    // 0xC3.
    forged.value[9] ^= 0xFF;  // the device's stamp
    EXPECT_EQ(JBR_E_UNKNOWN_DEVICE, m_ctl->JbrSdsDeleteDevice(other.hSDD, &forged));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsDeleteDevice(other.hSDD, nullptr));
    EXPECT_EQ(2u, Devices().size());

    // Folders have no medium to eject and no tape to wind; the device must still be the one named.
    wchar_t dll[4096], symbol[256];
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsGetDeviceInterface(bogus, 0, dll, symbol));
    SdsId localId = local.deviceId;
    // The rows also fix an order of checks: the local instance with the other device's identifier
    // gives an unknown device, so identity is settled before the operation is called unsupported.
    struct Case
    {
        Instance instance;
        SdsId* id;
        DWORD rc;
    } cases[] = {
        {other.hSDD, &id, JBR_E_NOT_SUPPORTED},   {local.hSDD, &localId, JBR_E_NOT_SUPPORTED},
        {local.hSDD, &id, JBR_E_UNKNOWN_DEVICE},  {gone, &id, JBR_E_UNKNOWN_DEVICE},
        {bogus, &id, JBR_E_INVALID_HANDLE},       {other.hSDD, nullptr, JBR_E_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.rc), Hex(m_ctl->JbrSdsEjectMedia(c.instance, c.id))) << "eject, instance " << Hex(c.instance.hHandle);
        EXPECT_EQ(Hex(c.rc), Hex(m_ctl->JbrSdsRetensionMedia(c.instance, c.id))) << "wind, instance " << Hex(c.instance.hHandle);
    }
    for (const JBR_DEVICE& d : Devices())
        EXPECT_FALSE(d.flags & JBR_DEVFLAG_EJECT) << "no eject offered for " << Narrow(d.name);
    Dword query = {JBR_DEVCTL_QUERY};
    ASSERT_EQ(0u, m_ctl->JbrSdsControlDevice(other.hSDD, &id, query, &data));
    EXPECT_NE(nullptr, wcsstr(JbrGetDeviceDataText(&data), L"Reachable=1\n"));
    Dword unknown = {99};
    EXPECT_EQ(JBR_E_NOT_SUPPORTED, m_ctl->JbrSdsControlDevice(other.hSDD, &id, unknown, &data));
}

TEST_F(DevicesTest, AFolderDeviceMovesToAnotherFolder)
{
    JBR_DEVICE d = AddFolderDevice(L"First");
    CreateDirectoryW((m_dir / L"Second").c_str(), NULL);
    JBR_DEVICE_DATA data;
    SdsId id = d.deviceId;
    ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + (m_dir / L"Second") + L"\n").c_str()));
    ASSERT_EQ(0u, m_ctl->JbrSdsPutDeviceData(d.hSDD, &id, &data));
    JBR_DEVICE moved = {};
    ASSERT_TRUE(FindDevice(m_dir / L"Second", moved)) << "folder devices are named by their folder";
    EXPECT_EQ(0, memcmp(&id, &moved.deviceId, sizeof(id)));
    ASSERT_TRUE(JbrSetDeviceDataText(&data, L"Folder=C:\\not\\there\n"));
    EXPECT_EQ(JBR_E_FOLDER_NOT_FOUND, m_ctl->JbrSdsPutDeviceData(d.hSDD, &id, &data));
    EXPECT_TRUE(FindDevice(m_dir / L"Second", moved)) << "the refused change changed nothing";
    const JBR_DEVICE local = LocalDevice();
    SdsId localId = local.deviceId;
    // First exists and no device uses it since the move, so the refusal can only be due to the
    // device being built in.
    ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + (m_dir / L"First") + L"\n").c_str()));
    EXPECT_EQ(JBR_E_BUILT_IN, m_ctl->JbrSdsPutDeviceData(local.hSDD, &localId, &data));
}

TEST_F(DevicesTest, AtMostThirtyTwoDevices)
{
    // The local device takes one of the 32 places, so i runs from 1 to 31.
    for (int i = 1; i < 32; ++i)
        ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_WEB, L"Name=Store " + std::to_wstring(i) + L"\n")) << i;
    EXPECT_EQ(JBR_E_DEVICE_LIMIT, AddDevice(JBR_DEVTYPE_WEB, L"Name=One too many\n"));
    EXPECT_EQ(32u, Devices().size());
}

} // namespace
