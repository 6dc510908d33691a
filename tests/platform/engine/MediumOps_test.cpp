// Whole media: erased, formatted, and read back into a device's catalogue from their data files.
#include "EngineTestEnv.h"

using namespace engtest;

namespace {

// The tests act through m_ctl and check the result from two sides: the files under m_dir and the
// media the catalogues list. MediaCount looks across devices, so an expected number has to include
// media that a test made on other devices.
class MediumOpsTest : public EngineTest
{
protected:
    // Walks a find until a call returns nonzero. The -1 does not limit the search to one device:
    // the erase test gets 3 from two media on the folder device and one on the local device. An
    // error during the walk ends it just as the end of the list does, so it shows up as a smaller
    // count.
    size_t MediaCount()
    {
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        Instance instance = {};
        SdsId id = {};
        std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
        size_t n = 0;
        for (DWORD rc = m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &id, info.get()); rc == 0;
             rc = m_ctl->JbrSdsFindMediaNext(find, &instance, &id, info.get()))
            ++n;
        m_ctl->JbrSdsFindMediaClose(find);
        m_ctl->JbrSdsReleaseFind(find);
        return n;
    }
};

TEST_F(MediumOpsTest, EraseRemovesEveryMediumOfTheDevice)
{
    const JBR_DEVICE d = AddFolderDevice(L"Target");
    // Each session gets a medium of its own, giving Mon.qzd and Tue.qzd. The store is closed on
    // every pass because an open writer would make the erase below answer JBR_E_BUSY.
    for (const wchar_t* name : {L"Mon", L"Tue"}) {
        SdsStore store = OpenSession(d, name, name, 0);
        ASSERT_EQ(0u, StoreFile(store, L"C:\\f.txt", "data"));
        ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    }
    const JBR_DEVICE local = LocalDevice();
    // Nothing is stored in this session, yet its medium counts: 2 on the folder device plus this
    // one make 3.
    SdsStore keep = OpenSession(local, L"Keep", L"Keep", 0);
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(keep));
    m_dir.WriteFile(L"Target\\notes.txt", "the user's file");
    ASSERT_EQ(3u, MediaCount());

    SdsId id = d.deviceId;
    // The unknown mode is refused before anything is removed, so the count right after is still 3.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsEraseMedia(d.hSDD, &id, static_cast<EraseMode>(5)));
    EXPECT_EQ(3u, MediaCount());
    ASSERT_EQ(0u, m_ctl->JbrSdsEraseMedia(d.hSDD, &id, EraseFull));
    EXPECT_EQ(1u, MediaCount()) << "the other device keeps its medium";
    EXPECT_FALSE(Exists(m_dir / L"Target\\Mon.qzd"));
    EXPECT_FALSE(Exists(m_dir / L"Target\\Tue.qzd"));
    EXPECT_EQ("the user's file", ReadBytes(m_dir / L"Target\\notes.txt")) << "only media go";
    SdsStore browse = OpenBrowse(d);
    EXPECT_TRUE(List(browse, L"").empty());
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

// Erasing does not block on an open session: the call returns JBR_E_BUSY and leaves the medium,
// which is still counted after the close. It is up to the caller to close the store and erase
// again.
TEST_F(MediumOpsTest, EraseWaitsForAWriter)
{
    const JBR_DEVICE d = AddFolderDevice(L"Target");
    SdsStore store = OpenSession(d, L"Mon", L"Mon", 0);
    SdsId id = d.deviceId;
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrSdsEraseMedia(d.hSDD, &id, EraseQuick));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    EXPECT_EQ(1u, MediaCount());
    EXPECT_EQ(0u, m_ctl->JbrSdsEraseMedia(d.hSDD, &id, EraseQuick));
    EXPECT_EQ(0u, MediaCount());
}

TEST_F(MediumOpsTest, FormatMakesAnEmptyMedium)
{
    const JBR_DEVICE d = AddFolderDevice(L"Target");
    SdsId id = d.deviceId;
    JBR_MEDIAINFO m = Medium(L"Fresh");
    // Both numbers are given by the caller and must come back from the find unchanged.
    m.creationTime = 1600000000;
    m.volID = 1600000000;
    ASSERT_EQ(0u, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &m));
    EXPECT_TRUE(Exists(m_dir / L"Target\\Fresh.qzd"));
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    Instance instance = {};
    SdsId media = {};
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    // Fresh is the one medium so far, so the first match must be it. Its 0 backup sets show that
    // formatting alone adds no session.
    ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &media, info.get()));
    EXPECT_STREQ(L"Fresh", info->mediaName);
    EXPECT_EQ(1600000000, info->creationTime);
    EXPECT_EQ(1600000000, info->volID);
    EXPECT_EQ(0, info->iTotalBackupSets);
    m_ctl->JbrSdsReleaseFind(find);

    // Formatting a medium with sessions empties it.
    SdsStore store = OpenSession(d, L"Fresh", L"One", 0);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\f.txt", "data"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    JBR_MEDIAINFO again = Medium(L"Fresh");
    ASSERT_EQ(0u, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &again));
    SdsStore browse = OpenBrowse(d);
    EXPECT_TRUE(List(browse, L"").empty());
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));

    // Someone else's file of that name is left alone; bad names are refused.
    m_dir.WriteFile(L"Target\\Theirs.qzd", "not a medium");
    JBR_MEDIAINFO theirs = Medium(L"Theirs");
    // No catalogue entry exists for this name, so it is the file on disk that stops the format. An
    // existing file was no obstacle for Fresh, which is a medium.
    EXPECT_EQ(JBR_E_EXISTS, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &theirs));
    EXPECT_EQ("not a medium", ReadBytes(m_dir / L"Target\\Theirs.qzd"));
    JBR_MEDIAINFO bad = Medium(L"a:b");
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &bad));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, nullptr));
    // Formatting Fresh twice left one entry, and the refused calls added none.
    EXPECT_EQ(1u, MediaCount());
}

// Names Windows keeps for devices name no file: refused as other bad names are, with or without
// an extension, in any case; names that only begin like them are fine.
TEST_F(MediumOpsTest, ReservedDeviceNamesAreRefused)
{
    const JBR_DEVICE d = AddFolderDevice(L"Target");
    SdsId id = d.deviceId;
    // In "con .backup" the part before the dot decides, and the space after it does not make the
    // name acceptable.
    const wchar_t* reserved[] = {L"CON", L"nul", L"Aux", L"PRN", L"COM1", L"lpt9", L"NUL.txt", L"con .backup", L"CONOUT$"};
    for (const wchar_t* name : reserved) {
        JBR_MEDIAINFO m = Medium(name);
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &m)) << Narrow(name);
        JBR_SESSIONINFO s = Session(L"Set", 0);
        SdsId session = {};
        SdsStore store = {};
        // Opening a session can create a medium too, so it has to refuse the same names as
        // formatting does.
        EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsOpenDevice(d.hSDD, &id, &session, nullptr, DeviceAppend, &m, &s, &store))
            << Narrow(name);
    }
    JBR_MEDIAINFO ext = Medium(L"Fine");
    // The name is acceptable here, which leaves the extension as the reason for the refusal.
    wcscpy(ext.mediaExt, L"NUL");
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &ext)) << "nor as the extension";
    EXPECT_EQ(0u, MediaCount());
    // Near misses: a longer word, a two-digit port number, and LPT without a digit.
    for (const wchar_t* name : {L"CONSOLE", L"COM10", L"Nullable", L"LPT"}) {
        JBR_MEDIAINFO m = Medium(name);
        EXPECT_EQ(0u, m_ctl->JbrSdsFormatMedia(d.hSDD, &id, &m)) << Narrow(name);
    }
    EXPECT_EQ(4u, MediaCount());
}

TEST_F(MediumOpsTest, AMediumFileIsReadBackIntoAnotherDevice)
{
    JBR_DEVICE d = AddFolderDevice(L"Target");
    SdsId session = {};
    SdsStore store = OpenSession(d, L"Archive", L"March", 1000, &session);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Docs\\plan.txt", "the plan", 4242));
    ASSERT_EQ(0u, StoreFolder(store, L"C:\\Docs\\Empty"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    store = OpenSession(d, L"Archive", L"April", 2000);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Docs\\plan.txt", "the new plan", 4343));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    // The device goes (its catalogue with it); the data file stays and is added again.
    SdsId id = d.deviceId;
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteDevice(d.hSDD, &id));
    ASSERT_TRUE(Exists(m_dir / L"Target\\Archive.qzd"));
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_FOLDER, L"Folder=" + (m_dir / L"Target") + L"\n"));
    ASSERT_TRUE(FindDevice(m_dir / L"Target", d));
    EXPECT_EQ(0u, MediaCount()) << "a new catalogue knows nothing";

    // The device was deleted and added again, so the id is taken afresh from what FindDevice
    // returned.
    id = d.deviceId;
    JBR_MEDIAINFO m = Medium(L"Archive");
    // The record goes in with the medium's name and comes back filled: the 2 backup sets are March
    // and April.
    ASSERT_EQ(0u, m_ctl->JbrSdsImportMedia(d.hSDD, &id, nullptr, &m));
    EXPECT_STREQ(L"Archive", m.mediaName);
    EXPECT_EQ(2, m.iTotalBackupSets);
    EXPECT_EQ(1u, MediaCount());
    const SdsStore browse = OpenBrowse(d);
    // The listing merges both sessions: Empty comes from March alone, and plan.txt, stored twice,
    // appears once.
    EXPECT_EQ((std::vector<std::wstring>{L"Empty/", L"plan.txt"}), List(browse, L"C:\\Docs"));
    LONGLONG size = 0;
    // No version is named, so the newer content from April is recovered.
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(browse, L"C:\\Docs\\plan.txt", (m_dir / L"plan.txt").c_str(), 0, &size, 0, 0, 0, 0));
    EXPECT_EQ("the new plan", ReadBytes(m_dir / L"plan.txt"));
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    LONGLONG backup = 0, modified = 0, stored = 0;
    wchar_t device[260], media[260], name[260];
    ASSERT_EQ(0u, m_ctl->JbrSdsFindVersionFirst(find, browse, nullptr, L"C:\\Docs\\plan.txt", &backup, &modified, &stored,
                                                device, media, name, 0));
    // Versions come newest first: the first call gives April's, and this one gives March's with
    // time 1000.
    ASSERT_EQ(0u, m_ctl->JbrSdsFindVersionNext(find, &backup, &modified, &stored, device, media, name));
    EXPECT_EQ(1000, backup);
    EXPECT_EQ(4242, modified);
    EXPECT_STREQ(L"March", name) << "the session's name is in the medium";
    m_ctl->JbrSdsReleaseFind(find);
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));

    // A second import adds nothing twice.
    ASSERT_EQ(0u, m_ctl->JbrSdsImportMedia(d.hSDD, &id, nullptr, &m));
    EXPECT_EQ(2, m.iTotalBackupSets);
    JBR_MEDIAINFO none = Medium(L"Nothing");
    EXPECT_EQ(JBR_E_UNKNOWN_MEDIA, m_ctl->JbrSdsImportMedia(d.hSDD, &id, nullptr, &none));
    m_dir.WriteFile(L"Target\\Junk.qzd", "junk");
    JBR_MEDIAINFO junk = Medium(L"Junk");
    // A missing file gives JBR_E_UNKNOWN_MEDIA, while one that is there but cannot be read as a
    // medium gives JBR_E_DAMAGED. Neither adds to the count.
    EXPECT_EQ(JBR_E_DAMAGED, m_ctl->JbrSdsImportMedia(d.hSDD, &id, nullptr, &junk));
    EXPECT_EQ(1u, MediaCount());
}

} // namespace
