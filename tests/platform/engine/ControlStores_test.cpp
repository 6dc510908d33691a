// Stores: objects stored through the engine's own calls, browsed, versioned, recovered, verified
// and deleted, and the state found again after a restart.
#include "EngineTestEnv.h"

using namespace engtest;

namespace {

// The helpers seed a known session, read one object and list the versions of an object. They work
// on stores that the tests open and close themselves. A test that calls Restart reads m_local
// again and opens new stores, since the handles belong to the engine object that is gone.
class StoresTest : public EngineTest
{
protected:
    // One medium "Weekly" on the local device with one session of four objects.
    SdsId SeedWeekly(long setId = 1000)
    {
        // m_local is set here as a side effect, so a test that calls this helper can use it
        // afterwards without its own lookup.
        m_local = LocalDevice();
        SdsId session = {};
        SdsStore store = OpenSession(m_local, L"Weekly", L"Monday", setId, &session);
        // b.txt is written before a.txt, so a sorted listing cannot be mistaken for the order of
        // writing.
        EXPECT_EQ(0u, StoreFile(store, L"C:\\Data\\b.txt", "bravo!", 2000000));
        EXPECT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "alpha", 1000000));
        EXPECT_EQ(0u, StoreFile(store, L"C:\\Data\\Sub\\c.txt", "charlie-charlie"));
        EXPECT_EQ(0u, StoreFolder(store, L"C:\\Empty"));
        // Closing is what completes the session. A store that is never closed leaves a partial
        // one.
        EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
        return session;
    }

    // Reads one object by its path, with no identifier given. A test for a refusal passes the
    // expected error and ignores the record, which starts out zeroed. Both codes are compared as
    // hexadecimal text, so a failure prints them readably.
    JBR_OBJECTINFO Info(SdsStore store, const std::wstring& path, DWORD expected = 0)
    {
        JBR_OBJECTINFO info = {};
        SdsId id = {};
        EXPECT_EQ(Hex(expected), Hex(m_ctl->JbrSdsGetObjectInfo(store, nullptr, path.c_str(), &id, &info))) << Narrow(path);
        return info;
    }

    // One version as a search reported it, with its backup time, its modification time and its
    // size, and the names that lead to it.
    struct Version
    {
        LONGLONG backup, modified, size;
        std::wstring device, media, session;
    };

    // Lists the versions of a path. The version that the store itself shows comes first and is
    // followed by all versions from the oldest on, so an object with two versions gives three
    // entries. The optional pointer receives the result of the first call.
    std::vector<Version> Versions(SdsStore store, const std::wstring& path, DWORD* first = nullptr)
    {
        std::vector<Version> all;
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        Version v;
        wchar_t device[260], media[260], session[260];
        DWORD rc = m_ctl->JbrSdsFindVersionFirst(find, store, nullptr, path.c_str(), &v.backup, &v.modified, &v.size, device,
                                                 media, session, 0);
        if (first)
            *first = rc;
        while (rc == 0) {
            // The three arrays are filled again by each step, so the texts are copied before Next
            // is called.
            v.device = device;
            v.media = media;
            v.session = session;
            all.push_back(v);
            rc = m_ctl->JbrSdsFindVersionNext(find, &v.backup, &v.modified, &v.size, device, media, session);
        }
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
        EXPECT_EQ(0u, m_ctl->JbrSdsFindVersionClose(find));
        EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
        return all;
    }

    // The device record of the local folder. It is empty until a test or SeedWeekly fills it.
    JBR_DEVICE m_local = {};
};

TEST_F(StoresTest, AStoredSessionIsFoundAndBrowsed)
{
    const SdsId session = SeedWeekly();
    EXPECT_TRUE(Exists(EngineFolder() + L"\\Devices\\Local\\Weekly.qzd")) << "the medium's data file";
    const SdsStore store = OpenStore(m_local, session, StoreQuery);
    // The helper List marks a folder with a slash after its name, so one comparison checks the
    // names, their order and their kind.
    EXPECT_EQ((std::vector<std::wstring>{L"C:/"}), List(store, L""));
    EXPECT_EQ((std::vector<std::wstring>{L"Data/", L"Empty/"}), List(store, L"C:"));
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt", L"Sub/"}), List(store, L"C:\\Data\\"))
        << "names in order, a trailing separator ignored";
    EXPECT_EQ((std::vector<std::wstring>{L"c.txt"}), List(store, L"c:\\data\\SUB")) << "paths without regard to case";
    DWORD first = 0;
    EXPECT_TRUE(List(store, L"C:\\Empty", &first).empty());
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, first) << "an empty folder: 0x60020001";
    // From here on the listings themselves are ignored and the result of the first call is
    // checked. A missing path, a file and a path with '..' each have their own error, and none of
    // them looks like an empty folder.
    List(store, L"C:\\Nope", &first);
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, first);
    List(store, L"C:\\Data\\a.txt", &first);
    EXPECT_EQ(JBR_E_NOT_A_FOLDER, first);
    List(store, L"C:\\..\\Data", &first);
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, first);

    const JBR_OBJECTINFO a = Info(store, L"C:\\Data\\a.txt");
    EXPECT_STREQ(L"a.txt", a.name);
    EXPECT_STREQ(L"C:\\Data\\a.txt", a.path);
    EXPECT_EQ(0, a.isContainer);
    EXPECT_EQ(5, a.size);
    EXPECT_EQ(1000000, a.modifyTime);
    EXPECT_EQ(static_cast<unsigned long>(FILE_ATTRIBUTE_ARCHIVE), a.attrib);
    EXPECT_EQ(1, a.numberVersions);
    EXPECT_EQ(1000, a.version) << "the version is its backup time";
    EXPECT_GE(a.position, 64) << "its record lies after the medium's header";
    const JBR_OBJECTINFO empty = Info(store, L"C:\\Empty");
    EXPECT_EQ(1, empty.isContainer);
    Info(store, L"C:\\Data\\zzz.txt", JBR_E_UNKNOWN_OBJECT);
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(store));

    // The session's record.
    JBR_SESSIONINFO info = {};
    SdsId id = session;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &id, &info));
    EXPECT_STREQ(L"Monday", info.BackupSetName);
    EXPECT_EQ(1000, info.setID);
    // The folder C:\Empty is the fourth object of the session but does not count as a file.
    EXPECT_EQ(3, info.iTotalFiles);
    // These are the lengths of the three texts, "alpha", "bravo!" and "charlie-charlie", 26 bytes
    // in all. The folder adds nothing.
    EXPECT_EQ(5 + 6 + 15, info.iTotalBytes);
    EXPECT_STREQ(L"F", info.strBkpType);
    EXPECT_EQ(0, info.iPartialRecInd) << "closed: complete";
    EXPECT_EQ(14u, wcslen(info.strBkpDate));
}

TEST_F(StoresTest, StoredBytesComeBackAndAreVerified)
{
    m_local = LocalDevice();
    SdsId session = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Monday", 1000, &session);
    // This is 3145745 bytes. The 17 extra bytes make the last block a short one for any block size
    // that is a larger power of two.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The cast keeps bits 3 to 10 of the product. With a 32-bit size_t the product wraps for large
    // i, which is defined for an unsigned type and leaves these low bits as they are.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    const std::wstring source = m_dir.WriteFile(L"big.bin", big);
    LONGLONG size = 0, position = 0;
    // The size goes in as 0 and comes back as the number of bytes read from the source. The
    // position tells where the record lies on the medium, and is passed on to the recover and
    // verify calls below.
    ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, L"D:\\Media\\big.bin", source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size,
                                           1234567, &position));
    EXPECT_EQ(static_cast<LONGLONG>(big.size()), size) << "the bytes stored";
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    // Restore through a recover store, to a new folder.
    SdsStore recover = {};
    SdsId deviceId = m_local.deviceId;
    JBR_MEDIAINFO m = Medium(L"Weekly");
    // Recovering needs the session to read from, so here the identifier is an input. When a
    // session is opened for writing, the same argument receives the new one.
    ASSERT_EQ(0u, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &session, nullptr, DeviceRecover, &m, nullptr, &recover));
    // The test does not create the folder Restored, so recovering has to make it on the way to the
    // file.
    const std::wstring target = m_dir / L"Restored\\big.bin";
    LONGLONG restored = 0;
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(recover, L"D:\\Media\\big.bin", target.c_str(), 0, &restored, 0, position, 0, 0));
    EXPECT_EQ(static_cast<LONGLONG>(big.size()), restored);
    EXPECT_TRUE(ReadBytes(target) == big) << "the same bytes";
    WIN32_FILE_ATTRIBUTE_DATA a;
    ASSERT_TRUE(GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &a));
    // The two halves are joined into one 64-bit number of steps of 100 nanoseconds, counted from
    // 1601.
    ULARGE_INTEGER t;
    t.LowPart = a.ftLastWriteTime.dwLowDateTime;
    t.HighPart = a.ftLastWriteTime.dwHighDateTime;
    // The constant is the distance from 1601 to 1970 in those steps, and ten million of them make
    // a second. The stored 1234567 seconds appear as 116444736000000000 + 12345670000000, and the
    // subtraction and division lead back to 1234567.
    EXPECT_EQ(1234567ULL, (t.QuadPart - 116444736000000000ULL) / 10000000ULL) << "the stored modification time";
    // The bytes go through a temporary name beside the target. After a success that name must be
    // gone.
    EXPECT_FALSE(Exists(target + L".~vyxtmp"));

    // A failed recover leaves the file in place as it was.
    m_dir.WriteFile(L"Restored\\keep.txt", "mine");
    // The target exists and the source object does not. The old content may not be touched before
    // the object is found.
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT,
              m_ctl->JbrSdsRecoverObject(recover, L"D:\\Media\\none.bin", (m_dir / L"Restored\\keep.txt").c_str(), 0,
                                         &restored, 0, 0, 0, 0));
    EXPECT_EQ("mine", ReadBytes(m_dir / L"Restored\\keep.txt"));

    // A handle is closed by the call that matches its opening. The refused close leaves it open,
    // so the correct call on the next line still succeeds.
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsCloseStore(recover)) << "opened as a device";
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(recover));

    // Verify: the same file passes, a changed one does not.
    SdsStore verify = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &session, nullptr, DeviceVerify, &m, nullptr, &verify));
    // The size is the one returned when the object was stored, and so equals the length of the
    // source.
    EXPECT_EQ(0u, m_ctl->JbrSdsVerifyObject(verify, L"D:\\Media\\big.bin", source.c_str(), 0, size, 0, position));
    std::string changed = big;
    // One bit in the middle changes and the length stays the same. Comparing sizes or the first
    // block alone would not notice it.
    changed[big.size() / 2] ^= 1;
    m_dir.WriteFile(L"big.bin", changed);
    EXPECT_EQ(JBR_E_VERIFY_MISMATCH, m_ctl->JbrSdsVerifyObject(verify, L"D:\\Media\\big.bin", source.c_str(), 0, size, 0, position));
    // The file now starts with all the stored bytes and has one more. A comparison that stops at
    // the stored length would pass it, so the end of the file has to be checked too.
    m_dir.WriteFile(L"big.bin", big + "x");
    EXPECT_EQ(JBR_E_VERIFY_MISMATCH, m_ctl->JbrSdsVerifyObject(verify, L"D:\\Media\\big.bin", source.c_str(), 0, -1, 0, position))
        << "a longer file";
    EXPECT_EQ(JBR_E_VERIFY_MISMATCH, m_ctl->JbrSdsVerifyObject(verify, L"D:\\Media\\big.bin", source.c_str(), 0, 5, 0, position))
        << "another size";
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(verify));
}

TEST_F(StoresTest, ObjectsHaveVersionsAcrossSessions)
{
    // Two sessions on one medium share a.txt, while old.txt exists in the first and new.txt in the
    // second. The four views opened below differ in which of these they show.
    m_local = LocalDevice();
    SdsId first = {}, second = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Full", 1000, &first);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "v1", 100));
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\old.txt", "old", 100));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    store = OpenSession(m_local, L"Weekly", L"Incremental", 2000, &second);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "version two", 200));
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\new.txt", "new", 200));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    const SdsStore browse = OpenBrowse(m_local);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"new.txt", L"old.txt"}), List(browse, L"C:\\Data"))
        << "the device-wide view: every object";
    const JBR_OBJECTINFO a = Info(browse, L"C:\\Data\\a.txt");
    // The text "version two" has 11 bytes, the text of the older version has 2.
    EXPECT_EQ(11, a.size) << "the newest version";
    EXPECT_EQ(2, a.numberVersions);
    const std::vector<Version> versions = Versions(browse, L"C:\\Data\\a.txt");
    ASSERT_EQ(3u, versions.size()) << "the one the store shows, then every version, oldest first";
    // The first entry is the version the browse store shows, the newest one. It appears again in
    // its place at the end of the list.
    EXPECT_EQ(2000, versions[0].backup);
    EXPECT_EQ(1000, versions[1].backup);
    EXPECT_EQ(2, versions[1].size);
    EXPECT_EQ(100, versions[1].modified);
    EXPECT_EQ(L"Full", versions[1].session);
    EXPECT_EQ(L"Weekly", versions[1].media);
    EXPECT_EQ(std::wstring(m_local.name), versions[1].device);
    EXPECT_EQ(2000, versions[2].backup);
    EXPECT_EQ(L"Incremental", versions[2].session);
    const std::vector<Version> folder = Versions(browse, L"C:\\Data");
    ASSERT_EQ(3u, folder.size()) << "a folder's versions: the sessions that hold it";
    EXPECT_EQ(1000, folder[1].backup);
    EXPECT_EQ(2000, folder[2].backup);

    // Each session sees its own objects.
    const SdsStore one = OpenStore(m_local, first, StoreQuery);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"old.txt"}), List(one, L"C:\\Data"));
    EXPECT_EQ(2, Info(one, L"C:\\Data\\a.txt").size);
    // Taking off the leading entry leaves two, so the store of one session also reports the
    // version that lies in the other session. Its listing and its object record keep to its own.
    EXPECT_EQ(2u, Versions(one, L"C:\\Data\\a.txt").size() - 1);
    EXPECT_EQ(1000, Versions(one, L"C:\\Data\\a.txt")[0].backup) << "a session's store shows its own version first";
    // A point in time between the two.
    SdsId zero = {};
    // With the limit at 1500 the session from 1000 is in view and the one from 2000 is not. That
    // is why new.txt is missing and a.txt has its older size of 2.
    const SdsStore then = OpenStore(m_local, zero, StoreQuery, 1500);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"old.txt"}), List(then, L"C:\\Data"));
    EXPECT_EQ(2, Info(then, L"C:\\Data\\a.txt").size);
    // The versions of a whole store are its sessions.
    const std::vector<Version> sessions = Versions(then, L"");
    ASSERT_EQ(3u, sessions.size());
    EXPECT_EQ(1000, sessions[0].backup) << "the newest session at or before 1500";
    EXPECT_EQ(1000, sessions[1].backup);
    EXPECT_EQ(2000, sessions[2].backup);

    // Recover the old version through the device-wide store by its position.
    const JBR_OBJECTINFO old = Info(one, L"C:\\Data\\a.txt");
    LONGLONG size = 0;
    SdsStore latest = OpenStore(m_local, zero, StoreQuery);
    // The path alone would mean the newest version in this store. The position overrides that and
    // picks the record of the first session.
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(latest, L"C:\\Data\\a.txt", (m_dir / L"out-old.txt").c_str(), 0, &size, 0,
                                             old.position, 0, 0));
    EXPECT_EQ("v1", ReadBytes(m_dir / L"out-old.txt"));
    // Position 0 names no record, so the store recovers the version it shows.
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(latest, L"C:\\Data\\a.txt", (m_dir / L"out-new.txt").c_str(), 0, &size, 0, 0, 0, 0));
    EXPECT_EQ("version two", ReadBytes(m_dir / L"out-new.txt"));
    for (SdsStore s : {browse, one, then, latest})
        EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(s));
}

TEST_F(StoresTest, DeletingObjectsVersionsSessionsAndMedia)
{
    m_local = LocalDevice();
    SdsId first = {}, second = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Full", 1000, &first);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "v1"));
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\b.txt", "b"));
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Other\\x.txt", "x"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    store = OpenSession(m_local, L"Weekly", L"Incremental", 2000, &second);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "v2"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    SdsStore browse = OpenBrowse(m_local);
    // A missing path is accepted as a call with nothing to do. It must not be read as the root,
    // which would take everything with it, and the listing below shows that both folders are still
    // there.
    EXPECT_EQ(0u, m_ctl->JbrSdsDeleteObject(browse, nullptr, L"")) << "an empty path deletes nothing";
    EXPECT_EQ(0u, m_ctl->JbrSdsDeleteObject(browse, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::wstring>{L"Data/", L"Other/"}), List(browse, L"C:"));
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->JbrSdsDeleteObject(browse, nullptr, L"C:\\Data\\zzz"));

    // One version of a.txt.
    EXPECT_EQ(JBR_E_UNKNOWN_OBJECT, m_ctl->JbrSdsDeleteVersion(browse, nullptr, L"C:\\Data\\a.txt", 1500));
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteVersion(browse, nullptr, L"C:\\Data\\a.txt", 1000));
    EXPECT_EQ(1, Info(browse, L"C:\\Data\\a.txt").numberVersions);
    SdsStore one = OpenStore(m_local, first, StoreQuery);
    // The deleted version was the copy of a.txt in this session, so the file leaves its listing.
    // The device-wide view still has the one from 2000.
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt"}), List(one, L"C:\\Data"));

    // A folder in the first session only: it goes from that session, with what it held.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteObject(one, nullptr, L"C:\\Other"));
    EXPECT_EQ((std::vector<std::wstring>{L"Data/"}), List(one, L"C:"));
    EXPECT_EQ((std::vector<std::wstring>{L"Data/"}), List(browse, L"C:")) << "nothing else held it";
    JBR_SESSIONINFO info = {};
    SdsId id = first;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &id, &info));
    // The session started with three files. The deleted version of a.txt and the file below Other
    // are taken off, and b.txt remains.
    EXPECT_EQ(1, info.iTotalFiles) << "the session's totals follow";

    // The whole object everywhere.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteObject(browse, nullptr, L"C:\\Data\\a.txt"));
    EXPECT_EQ((std::vector<std::wstring>{L"b.txt"}), List(browse, L"C:\\Data"));
    SdsStore two = OpenStore(m_local, second, StoreQuery);
    DWORD rc = 0;
    // The folders above the deleted file go too, as nothing is left below the root of this
    // session. An empty store ends its listing normally and is not an error.
    EXPECT_TRUE(List(two, L"", &rc).empty()) << "the second session held only a.txt";
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
    for (SdsStore s : {one, two})
        EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(s));

    // A point-in-time view deletes nothing.
    SdsId zero = {};
    SdsStore then = OpenStore(m_local, zero, StoreQuery, 1500);
    // The file exists in this view, so the refusal is about the kind of store and not about the
    // path.
    EXPECT_EQ(JBR_E_DELETE_REFUSED, m_ctl->JbrSdsDeleteObject(then, nullptr, L"C:\\Data\\b.txt"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(then));

    // Sessions and media.
    id = second;
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteSession(m_local.hSDD, &id));
    // The session is really gone after the first call, and a repeated deletion reports that
    // instead of passing silently.
    EXPECT_EQ(JBR_E_UNKNOWN_SESSION, m_ctl->JbrSdsDeleteSession(m_local.hSDD, &id));
    EXPECT_EQ(JBR_E_UNKNOWN_SESSION, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &id, &info));
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    Instance instance = {};
    SdsId media = {};
    std::unique_ptr<JBR_MEDIAINFO> mi(new JBR_MEDIAINFO());
    // The search supplies the instance and the identifier that the deletion of the medium needs.
    ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &media, mi.get()));
    // The medium stays when one of its sessions is deleted, and its record counts the one that is
    // left.
    EXPECT_EQ(1, mi->iTotalBackupSets);
    EXPECT_EQ(0u, m_ctl->JbrSdsFindMediaClose(find));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
    // The first session still exists at this point. Deleting the medium takes it along, with no
    // need to delete the sessions one by one.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteMedia(instance, &media));
    EXPECT_FALSE(Exists(EngineFolder() + L"\\Devices\\Local\\Weekly.qzd")) << "its data file goes with it";
    // The handle was closed above but not released, so it can start a new search. With the single
    // medium gone the list is empty at once.
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &media, mi.get()));
    EXPECT_EQ(JBR_E_UNKNOWN_MEDIA, m_ctl->JbrSdsDeleteMedia(instance, &media));
    EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
    // The view is opened again after the deletion, so the check reads the catalogue as it is now.
    browse = OpenBrowse(m_local);
    EXPECT_TRUE(List(browse, L"").empty()) << "nothing is left in the catalogue";
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

TEST_F(StoresTest, FoldersAreMadeInABrowseStore)
{
    m_local = LocalDevice();
    SeedWeekly();
    SdsStore browse = OpenBrowse(m_local);
    // One call makes both levels. The folder lies beside the drive C: at the top of the store and
    // belongs to no session.
    ASSERT_EQ(0u, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"Targets\\Monthly"));
    EXPECT_EQ((std::vector<std::wstring>{L"C:/", L"Targets/"}), List(browse, L""));
    EXPECT_EQ((std::vector<std::wstring>{L"Monthly/"}), List(browse, L"Targets"));
    // The path differs from the existing one in case alone. Names are compared without regard to
    // case, so it counts as the same folder.
    EXPECT_EQ(JBR_E_EXISTS, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"targets\\MONTHLY"));
    // a.txt is a file of the seeded session, and no folder can be made below it.
    EXPECT_EQ(JBR_E_NOT_A_FOLDER, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"C:\\Data\\a.txt\\inside"));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsMakeFolder(browse, nullptr, L""));
    // Windows does not allow the character | in a file name, and the engine refuses it in its own
    // paths too.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"bad|name"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
    Restart();
    // The device record is read again, because the restart replaced the engine object that the old
    // handle came from.
    m_local = LocalDevice();
    browse = OpenBrowse(m_local);
    EXPECT_EQ((std::vector<std::wstring>{L"Monthly/"}), List(browse, L"Targets")) << "kept over a restart";
    // Deleting the upper folder takes Monthly along. The drive from the seeded session is not
    // affected.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteObject(browse, nullptr, L"Targets"));
    EXPECT_EQ((std::vector<std::wstring>{L"C:/"}), List(browse, L""));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

TEST_F(StoresTest, WritingRulesRefuseBadObjects)
{
    m_local = LocalDevice();
    SdsId session = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Monday", 1000, &session);
    // Storing the file also makes C:\Data. The cases below need both, a file and a folder that
    // already exist.
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "alpha"));
    LONGLONG size = 10, position = 0;
    // One refused call for each row. The access path is the file the bytes are read from, and a
    // null one means an object without data.
    struct Case
    {
        const wchar_t* path;
        const wchar_t* access;
        unsigned long attrib;
        DWORD expected;
        const char* why;
    } cases[] = {
        {L"C:\\Data\\a.txt\\below.txt", nullptr, FILE_ATTRIBUTE_NORMAL, JBR_E_NOT_A_FOLDER, "below a file"},
        {L"C:\\Data\\a.txt", nullptr, FILE_ATTRIBUTE_DIRECTORY, JBR_E_EXISTS, "a folder where a file is"},
        {L"C:\\Data", nullptr, FILE_ATTRIBUTE_NORMAL, JBR_E_EXISTS, "a file where a folder is"},
        {L"", nullptr, FILE_ATTRIBUTE_DIRECTORY, JBR_E_INVALID_ARGUMENT, "no path"},
        {L"C:\\a\\..\\b", nullptr, FILE_ATTRIBUTE_DIRECTORY, JBR_E_INVALID_ARGUMENT, "a '..' name"},
        {L"C:\\missing.txt", L"C:\\no\\such\\file.txt", FILE_ATTRIBUTE_NORMAL, JBR_E_UNKNOWN_OBJECT, "no such file"},
    };
    // A refusal must not spoil the writer. The same store takes the rows one after another and
    // still accepts a good object further down.
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.expected), Hex(m_ctl->JbrSdsStoreObject(store, c.path, c.access, c.attrib, &size, 0, &position))) << c.why;
    // An object without a source has no other way to get a size, so the pointer is required. A
    // null path on the next call is refused as well.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsStoreObject(store, L"C:\\x.txt", nullptr, 0, nullptr, 0, &position))
        << "no data and no size";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsStoreObject(store, nullptr, nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position));
    // 4096 characters are already too many. The length has an error of its own, separate from a
    // path that is wrong in form.
    std::wstring tooLong(4096, L'x');
    EXPECT_EQ(JBR_E_TEXT_TOO_LONG, m_ctl->JbrSdsStoreObject(store, tooLong.c_str(), nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position));
    // An object without data: its size as given.
    size = 4096;
    // The path has no drive and the object has no bytes. Recovering it later finds the object but
    // gets JBR_E_NO_DATA.
    ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, L"SQL\\master", nullptr, 0, &size, 5, &position));

    // A second writer on the same medium, in this or another engine object, waits its turn.
    JBR_MEDIAINFO m = Medium(L"Weekly");
    SdsId other = {};
    SdsStore second = {};
    SdsId deviceId = m_local.deviceId;
    // The writer opened above still holds the medium. A medium takes one writer at a time, and the
    // second is turned away at once with no waiting inside the call.
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, DeviceAppend, &m, nullptr, &second));
    SdsId writing = session;
    EXPECT_EQ(JBR_E_BUSY, m_ctl->JbrSdsDeleteSession(m_local.hSDD, &writing)) << "a session being written stays";
    // The store was opened as a device, so the other close call is refused. It stays open and goes
    // on being the writer until the proper close below.
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsCloseStore(store));

    // Another engine object cannot use this one's handles.
    CControl* foreign = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&foreign));
    // The refusal for the other engine object leaves the store alone, since its owner closes it
    // normally a few lines later.
    EXPECT_EQ(JBR_E_INVALID_HANDLE, foreign->JbrSdsStoreObject(store, L"C:\\y", nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, foreign->JbrSdsCloseDevice(store));
    EXPECT_EQ(0u, JbrReleaseControl(foreign));

    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    // After a close the number is no longer valid for any call, so a second close and a late write
    // both get the same error.
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsCloseDevice(store)) << "closed already";
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsStoreObject(store, L"C:\\z", nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position));

    // A read-only store stores nothing; a store opened for browsing does not recover by a bad path.
    SdsStore browse = OpenBrowse(m_local);
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsStoreObject(browse, L"C:\\z", nullptr, FILE_ATTRIBUTE_DIRECTORY, &size, 0, &position));
    EXPECT_EQ(JBR_E_NO_DATA,
              m_ctl->JbrSdsRecoverObject(browse, L"SQL\\master", (m_dir / L"master").c_str(), 0, &size, 0, 0, 0, 0));
    // The browse store was opened with JbrSdsOpenStore, so the device close does not fit it. This
    // is the mirror image of the refused close on the writer.
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsCloseDevice(browse));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));

    // Bad openings.
    SdsStore none = {};
    // This starts a series of openings that each break one rule, with the remaining arguments
    // good. No writer is active any more, so JBR_E_BUSY cannot hide the expected error.
    JBR_MEDIAINFO bad = Medium(L"we|ekly");
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, DeviceAppend, &bad, nullptr, &none));
    JBR_MEDIAINFO unnamed = Medium(L"");
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT,
              m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, DeviceAppend, &unnamed, nullptr, &none))
        << "media of folder devices are named";
    JBR_MEDIAINFO missing = Medium(L"Weekly", L"C:\\no\\such\\folder");
    EXPECT_EQ(JBR_E_FOLDER_NOT_FOUND,
              m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, DeviceAppend, &missing, nullptr, &none));
    // The cast makes a value that is not among the modes. The argument comes from callers as a
    // plain number and has to be checked before it is used.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT,
              m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, static_cast<DeviceMode>(3), &m, nullptr, &none));
    SdsId zero = {};
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT,
              m_ctl->JbrSdsOpenStore(m_local.hSDD, &zero, static_cast<StoreMode>(13), &none, JBR_TIME_LATEST, 0));
    SdsId notSession = session;
    const DWORD mediaKind = JBR_ID_MEDIA;
    // This overwrites the kind in the first four bytes and leaves the rest of the identifier equal
    // to that of a real session. The kind must therefore be part of the comparison.
    memcpy(notSession.value, &mediaKind, sizeof(mediaKind));
    EXPECT_EQ(JBR_E_UNKNOWN_SESSION, m_ctl->JbrSdsOpenStore(m_local.hSDD, &notSession, StoreQuery, &none, JBR_TIME_LATEST, 0))
        << "an identifier that is no session";
    SdsId gone = session;
    // One bit changes behind the kind, so the identifier has the right form and names a session
    // that does not exist.
    gone.value[8] ^= 0x40;
    EXPECT_EQ(JBR_E_UNKNOWN_SESSION, m_ctl->JbrSdsOpenStore(m_local.hSDD, &gone, StoreQuery, &none, JBR_TIME_LATEST, 0))
        << "a session the device does not have";
    // A foreign file where the medium's file would go is left alone.
    m_dir.WriteFile(L"Engine\\Devices\\Local\\Taken.qzd", "someone else's file");
    JBR_MEDIAINFO taken = Medium(L"Taken");
    // Both halves matter here, the refusal and the unchanged content read on the next line.
    EXPECT_EQ(JBR_E_EXISTS, m_ctl->JbrSdsOpenDevice(m_local.hSDD, &deviceId, &other, nullptr, DeviceAppend, &taken, nullptr, &none));
    EXPECT_EQ("someone else's file", ReadBytes(EngineFolder() + L"\\Devices\\Local\\Taken.qzd"));
}

// A batch of objects is entered into the catalogue once its bytes are on the disk, while the next
// objects are written: what the session holds is known all the while (the rules below see the
// objects of a batch on its way, also once the folders the store keeps in mind are read again),
// and the session holds every object when it is closed.
TEST_F(StoresTest, ObjectsOfABatchOnItsWayToTheDiskCountForTheRulesAndAreAllKept)
{
    m_local = LocalDevice();
    SdsId session = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Monday", 1000, &session);
    LONGLONG size = 5, position = 0;
    // This object goes into the first batch. It is checked again after thousands of others, when
    // that batch may already have left the memory of the writer.
    ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, L"C:\\Data\\a.txt", nullptr, FILE_ATTRIBUTE_NORMAL, &size, 0, &position));
    // A batch full of objects (4096) in more folders than the store keeps in mind (256).
    const long count = 4200;
    // The loop runs from 1 to 4199 and adds 4199 files. With a.txt that makes 4200, the value of
    // count, which the session's total is compared with at the end.
    for (long i = 1; i < count; ++i) {
        wchar_t path[64];
        // The remainder spreads the files over 300 folders, more than the 256 the store remembers.
        // File 4196 goes to folder 296, as 4196 - 13 * 300 = 296, and the last row of the table
        // below relies on that.
        swprintf(path, 64, L"C:\\Many\\d%03ld\\f%05ld.txt", i % 300, i);
        // The call also writes to the size, so it is set again before each object.
        size = 5;
        ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, path, nullptr, FILE_ATTRIBUTE_NORMAL, &size, 0, &position)) << i;
    }
    // The rows ask about both ends of the data: the first file, a folder of the early objects and
    // a file written near the end.
    const struct
    {
        const wchar_t* path;
        unsigned long attrib;
        DWORD expected;
        const char* why;
    } cases[] = {
        {L"C:\\Data\\a.txt", FILE_ATTRIBUTE_DIRECTORY, JBR_E_EXISTS, "a folder where a file of the first batch is"},
        {L"C:\\Data\\a.txt\\below.txt", FILE_ATTRIBUTE_NORMAL, JBR_E_NOT_A_FOLDER, "below a file of the first batch"},
        {L"C:\\Many\\d001", FILE_ATTRIBUTE_NORMAL, JBR_E_EXISTS, "a file where a folder of the first batch is"},
        {L"C:\\Many\\d296\\f04196.txt", FILE_ATTRIBUTE_DIRECTORY, JBR_E_EXISTS, "a folder where a file of the last batch is"},
    };
    // All four calls are refused, so they add nothing to the total that is checked after the
    // close.
    for (const auto& c : cases) {
        size = 5;
        EXPECT_EQ(Hex(c.expected), Hex(m_ctl->JbrSdsStoreObject(store, c.path, nullptr, c.attrib, &size, 0, &position))) << c.why;
    }
    // The close has to wait for the objects still on their way, because the record and the
    // listings are read directly after it.
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    JBR_SESSIONINFO info = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &session, &info));
    EXPECT_EQ(0, info.iPartialRecInd);
    EXPECT_EQ(count, info.iTotalFiles) << "every object of every batch";
    const SdsStore query = OpenStore(m_local, session, StoreQuery);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt"}), List(query, L"C:\\Data"));
    // Folder 1 holds the files 1, 301, 601 and so on up to 3901, which makes 14. The next would be
    // 4201, beyond the end of the loop.
    EXPECT_EQ(14u, List(query, L"C:\\Many\\d001").size());
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(query));
}

TEST_F(StoresTest, AWriterThatNeverClosesLeavesAPartialSession)
{
    m_local = LocalDevice();
    SdsId session = {};
    SdsStore store = OpenSession(m_local, L"Weekly", L"Unfinished", 1000, &session);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\a.txt", "alpha"));
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Data\\b.txt", "bravo"));
    // The engine object goes without closing its store.
    Restart();
    // The old device record and the store handle belong to the released engine object. The
    // identifier of the session stays valid over the restart and is used as it is.
    m_local = LocalDevice();
    JBR_SESSIONINFO info = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &session, &info));
    // The same field is 0 for a session that was closed, so it is what tells a reader that the
    // backup may be incomplete.
    EXPECT_EQ(1, info.iPartialRecInd) << "never closed: partial";
    EXPECT_EQ(2, info.iTotalFiles) << "what was stored is kept";
    // A partial session opens like a complete one, and its objects can be listed.
    const SdsStore query = OpenStore(m_local, session, StoreQuery);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt"}), List(query, L"C:\\Data"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(query));
    // The medium takes new sessions again.
    store = OpenSession(m_local, L"Weekly", L"Next", 2000);
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
}

TEST_F(StoresTest, EverythingIsFoundAgainAfterARestart)
{
    // The test keeps the identifier and opens the session with it after the restart, which shows
    // that identifiers are stored and not made anew.
    const SdsId session = SeedWeekly();
    const std::wstring folder = L"stores/" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    // The lambda lets the record be const although it is filled by a call. Inside it the checks
    // are EXPECT, since an ASSERT returns without a value and does not compile in a function that
    // returns one.
    const JBR_DEVICE online = [&] {
        EXPECT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, TestServerStore(L"Zelq Online", folder)));
        JBR_DEVICE d = {};
        EXPECT_TRUE(FindDevice(L"Zelq Online", d));
        return d;
    }();
    SdsStore store = OpenSession(online, L"", L"Online 1", 3000);
    ASSERT_EQ(0u, StoreFile(store, L"C:\\Users\\doc.txt", "document"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    Restart();
    m_local = LocalDevice();
    const SdsStore query = OpenStore(m_local, session, StoreQuery);
    EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"b.txt", L"Sub/"}), List(query, L"C:\\Data"));
    LONGLONG size = 0;
    // Recovering goes further than the listing. It shows that the catalogue still leads to the
    // right bytes in the file of the medium.
    ASSERT_EQ(0u, m_ctl->JbrSdsRecoverObject(query, L"C:\\Data\\Sub\\c.txt", (m_dir / L"c.txt").c_str(), 0, &size, 0, 0, 0, 0));
    EXPECT_EQ("charlie-charlie", ReadBytes(m_dir / L"c.txt"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(query));
    JBR_DEVICE again = {};
    // The device is looked up by its name to get a handle that is valid in the new engine.
    ASSERT_TRUE(FindDevice(L"Zelq Online", again));
    const SdsStore browse = OpenBrowse(again);
    // The session of this store was written before the restart, so its catalogue has to be kept or
    // read again as well.
    EXPECT_EQ((std::vector<std::wstring>{L"doc.txt"}), List(browse, L"C:\\Users"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

TEST_F(StoresTest, AStoreWithoutAServerKeepsNothingAndLeavesAnEarlierFolderAsItIs)
{
    // The set-up text holds a name and no server. Adding such a device is allowed, and the refusal
    // comes when it is opened.
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, L"Name=Set up later\n"));
    JBR_DEVICE store = {};
    ASSERT_TRUE(FindDevice(L"Set up later", store));
    // What an earlier version kept for such a store in the engine's folder.
    const std::wstring folder = EngineFolder() + L"\\Devices\\" + std::to_wstring(store.hSDD.hHandle & 0xFFFFFF);
    CreateDirectoryW(folder.c_str(), NULL);
    const std::wstring earlier = folder + L"\\Set up later.qzd";
    const std::string bytes = "an earlier version's medium";
    // The test plants the file itself and has to be sure that it is there, since the last check
    // compares its bytes.
    ASSERT_TRUE(vyxtest::WriteBytes(earlier, bytes));
    JBR_MEDIAINFO m = Medium(L"");
    JBR_SESSIONINFO s = Session(L"Nowhere", 1000);
    SdsId id = {}, deviceId = store.deviceId;
    SdsStore handle = {};
    // The modes that read are refused like those that write. Append and overwrite are the ones
    // that could have changed the planted file.
    for (DeviceMode mode : {DeviceAppend, DeviceOverwrite, DeviceRecover, DeviceVerify, DeviceCopyTo}) {
        EXPECT_EQ(Hex(JBR_E_NOT_SUPPORTED), Hex(m_ctl->JbrSdsOpenDevice(store.hSDD, &deviceId, &id, nullptr, mode, &m, &s, &handle)))
            << "mode " << mode;
    }
    EXPECT_EQ(bytes, ReadBytes(earlier)) << "left as it is";
}

TEST_F(StoresTest, AnOverwriteStartsTheMediumAfresh)
{
    m_local = LocalDevice();
    SdsId first = SeedWeekly(1000);
    SdsId fresh = {};
    // The name is the same as that of the seeded medium. The last argument makes the difference,
    // because the calls without it add a session to the medium that is there.
    SdsStore store = OpenSession(m_local, L"Weekly", L"Again", 5000, &fresh, DeviceOverwrite);
    ASSERT_EQ(0u, StoreFile(store, L"E:\\only.txt", "only"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    JBR_SESSIONINFO info = {};
    // The identifier was valid before the overwrite. The sessions of the old content are removed
    // from the catalogue together with it.
    EXPECT_EQ(JBR_E_UNKNOWN_SESSION, m_ctl->JbrSdsGetSessionInfo(m_local.hSDD, &first, &info));
    const SdsStore browse = OpenBrowse(m_local);
    // The device-wide view would still show C: if objects of the old session had stayed behind.
    EXPECT_EQ((std::vector<std::wstring>{L"E:/"}), List(browse, L""));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

TEST_F(StoresTest, FtpAndWebStoresHoldPlainFiles)
{
    // The set-up names no server here either, yet this kind of device opens and keeps files.
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_FTP, L"Name=Ftp Store\n"));
    JBR_DEVICE ftp = {};
    ASSERT_TRUE(FindDevice(L"Ftp Store", ftp));
    // Copy a file to the store and back.
    SdsId deviceId = ftp.deviceId, none = {};
    SdsStore copy = {};
    // The second text gives the place inside the store, the device's name followed by a folder.
    // The paths of the copy calls are relative to it, so 2024\report.doc is later found below
    // incoming.
    JBR_MEDIAINFO unit = Medium(L"", L"Ftp Store\\incoming");
    ASSERT_EQ(0u, m_ctl->JbrSdsOpenDevice(ftp.hSDD, &deviceId, &none, nullptr, DeviceCopyTo, &unit, nullptr, &copy));
    const std::wstring local = m_dir.WriteFile(L"report.doc", "quarterly report");
    LONGLONG size = 0;
    // The direction decides which of the two paths is the source. Here the local file is read, its
    // length comes back in size, and 777 is kept as the modification time.
    ASSERT_EQ(0u, m_ctl->JbrSdsCopyObject(copy, JBR_COPY_TO_DEVICE, L"report.doc", L"2024\\report.doc", local.c_str(),
                                          FILE_ATTRIBUTE_NORMAL, &size, 777));
    EXPECT_EQ(16, size);
    // A '..' in the path would lead out of the folder the handle was opened for, so it is refused
    // before the file is copied.
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsCopyObject(copy, JBR_COPY_TO_DEVICE, L"x", L"..\\escape.doc", local.c_str(),
                                                              FILE_ATTRIBUTE_NORMAL, &size, 0));
    // The same call with the other direction brings the file back. The test does not create the
    // folder back, so the copy has to make it.
    ASSERT_EQ(0u, m_ctl->JbrSdsCopyObject(copy, JBR_COPY_FROM_DEVICE, L"report.doc", L"2024\\report.doc",
                                          (m_dir / L"back\\report.doc").c_str(), FILE_ATTRIBUTE_NORMAL, &size, 0));
    EXPECT_EQ("quarterly report", ReadBytes(m_dir / L"back\\report.doc"));
    // The file exists, but a handle opened for copying does not delete. The browse store below
    // can.
    EXPECT_EQ(JBR_E_DELETE_REFUSED, m_ctl->JbrSdsDeleteObject(copy, nullptr, L"2024\\report.doc"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(copy));

    // Browsing the store shows its files.
    const SdsStore browse = OpenBrowse(ftp);
    EXPECT_EQ((std::vector<std::wstring>{L"incoming/"}), List(browse, L""));
    EXPECT_EQ((std::vector<std::wstring>{L"report.doc"}), List(browse, L"incoming\\2024"));
    // The browse store starts at the top of the store, so the path now includes the folder
    // incoming. The size and the time are those given when the file was copied.
    const JBR_OBJECTINFO info = Info(browse, L"incoming\\2024\\report.doc");
    EXPECT_EQ(16, info.size);
    EXPECT_EQ(777, info.modifyTime);
    ASSERT_EQ(0u, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"outgoing"));
    EXPECT_EQ(JBR_E_EXISTS, m_ctl->JbrSdsMakeFolder(browse, nullptr, L"outgoing"));
    EXPECT_EQ((std::vector<std::wstring>{L"incoming/", L"outgoing/"}), List(browse, L""));
    // The folder still holds 2024 and the report, and one call removes it with everything below
    // it. The new empty folder beside it stays.
    ASSERT_EQ(0u, m_ctl->JbrSdsDeleteObject(browse, nullptr, L"incoming"));
    EXPECT_EQ((std::vector<std::wstring>{L"outgoing/"}), List(browse, L""));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

} // namespace
