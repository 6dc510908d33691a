// The find protocol: media, sessions, stored objects, plug-in objects, and what a find handle
// refuses.
#include "EngineTestEnv.h"

#include <algorithm>

using namespace engtest;

namespace {

// The two helpers run a complete search each: allocate a handle, call First, call Next until it
// stops returning 0, close the search and release the handle. They return copies, so a test can
// look at the results after the handle is gone.
class FindsTest : public EngineTest
{
protected:
    // One medium as a search reported it. The texts are copied into strings because the next step
    // of the search overwrites the record they came from.
    struct MediaSeen
    {
        Instance instance;
        SdsId id;
        std::wstring name, deviceName;
        long type, sessions;
    };

    // Lists the media that the mask selects. Bit n stands for media type n, so 0xC00 asks for
    // types 10 and 11, and -1 sets all the bits.
    std::vector<MediaSeen> Media(int mask)
    {
        std::vector<MediaSeen> seen;
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        MediaSeen m;
        std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
        DWORD rc = m_ctl->JbrSdsFindMediaFirst(find, mask, &m.instance, &m.id, info.get());
        // A result other than 0 ends the loop, whether it is the end of the list or an error. The
        // check after the loop tells the two apart, and an empty list arrives there directly from
        // First.
        while (rc == 0) {
            m.name = info->mediaName;
            m.deviceName = info->deviceName;
            m.type = info->iMediaType;
            m.sessions = info->iTotalBackupSets;
            seen.push_back(m);
            rc = m_ctl->JbrSdsFindMediaNext(find, &m.instance, &m.id, info.get());
        }
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
        // Closing ends the search and releasing gives up the handle. They are separate steps, and
        // a closed handle could still start another search.
        EXPECT_EQ(0u, m_ctl->JbrSdsFindMediaClose(find));
        EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
        return seen;
    }

    // Lists the sessions of one medium. When ids is given, it receives the identifiers in the same
    // order, so ids[n] belongs to the record at n.
    std::vector<JBR_SESSIONINFO> Sessions(const MediaSeen& m, std::vector<SdsId>* ids = nullptr)
    {
        std::vector<JBR_SESSIONINFO> seen;
        SdsFind find = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
        SdsId media = m.id, session = {};
        std::unique_ptr<JBR_SESSIONINFO> info(new JBR_SESSIONINFO());
        DWORD rc = m_ctl->JbrSdsFindSessionFirst(find, m.instance, &media, &session, info.get(), 0);
        while (rc == 0) {
            // The whole record is copied, since the same buffer is filled again by Next.
            seen.push_back(*info);
            if (ids)
                ids->push_back(session);
            rc = m_ctl->JbrSdsFindSessionNext(find, &session, info.get(), 0);
        }
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc);
        EXPECT_EQ(0u, m_ctl->JbrSdsFindSessionClose(find));
        EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
        return seen;
    }
};

TEST_F(FindsTest, MediaAndTheirSessionsAreFound)
{
    EXPECT_TRUE(Media(-1).empty()) << "no media yet";
    const JBR_DEVICE local = LocalDevice();
    // The process number and the tick count make the folder name differ from run to run, so
    // sessions left by an earlier run do not appear in the counts below.
    const std::wstring folder = L"finds/" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_ONLINE, TestServerStore(L"Zelq Online", folder)));
    JBR_DEVICE online = {};
    ASSERT_TRUE(FindDevice(L"Zelq Online", online));
    // The times are deliberately out of order. A listing sorted by time gives 1000, 2000, 3000,
    // while the order of writing is 3000, 1000, 2000, so the checks below can tell the two apart.
    for (long setId : {3000L, 1000L, 2000L}) {
        SdsStore store = OpenSession(local, L"Weekly", L"Set " + std::to_wstring(setId), setId);
        ASSERT_EQ(0u, StoreFolder(store, L"C:\\Data"));
        ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    }
    // This medium is made after Weekly but sorts before it, which shows that the list does not
    // follow the order of creation. Its session holds no objects and the medium is listed all the
    // same.
    SdsStore store = OpenSession(local, L"Daily", L"Today", 4000);
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    // The medium gets no name here, unlike those on the local device, where an empty name is
    // refused.
    store = OpenSession(online, L"", L"Online", 5000);
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));

    const std::vector<MediaSeen> all = Media(-1);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(L"Daily", all[0].name) << "by device, then by name";
    EXPECT_EQ(L"Weekly", all[1].name);
    EXPECT_EQ(3, all[1].sessions);
    EXPECT_EQ(std::wstring(local.name), all[1].deviceName);
    EXPECT_EQ(L"Zelq Online", all[2].name) << "a store's medium takes the device's name";
    EXPECT_EQ(JBR_DEVTYPE_ONLINE, all[2].type);
    EXPECT_EQ(online.hSDD.hHandle, all[2].instance.hHandle);

    // 0xC00 is 1024 + 2048, the bits 10 and 11. The two media on the local device have other types
    // and drop out.
    const std::vector<MediaSeen> onlineOnly = Media(0xC00);
    ASSERT_EQ(1u, onlineOnly.size()) << "media types 10 and 11";
    EXPECT_EQ(L"Zelq Online", onlineOnly[0].name);
    // The synthetic-restore mask lists one medium per device that holds a finished session, and
    // never mixes it into the list of every real medium.
    const std::vector<MediaSeen> synthetic = Media(0x2000);
    // 0x2000 is bit 13, the type checked in the loop. The local device has two real media, Daily
    // and Weekly, but adds one entry here.
    ASSERT_EQ(2u, synthetic.size()) << "the local folder and the online store";
    for (const MediaSeen& m : synthetic) {
        EXPECT_EQ(L"Synthetic Restore", m.name);
        EXPECT_EQ(13, m.type);
        EXPECT_EQ(1, m.sessions) << "the state of all backups";
    }
    // The name and type are the same for both entries, so the instance is what leads back to the
    // device.
    EXPECT_NE(synthetic[0].instance.hHandle, synthetic[1].instance.hHandle);

    std::vector<SdsId> ids;
    const std::vector<JBR_SESSIONINFO> sessions = Sessions(all[1], &ids);
    ASSERT_EQ(3u, sessions.size());
    EXPECT_EQ(1000, sessions[0].setID) << "oldest first";
    EXPECT_EQ(2000, sessions[1].setID);
    EXPECT_EQ(3000, sessions[2].setID);
    EXPECT_STREQ(L"Set 1000", sessions[0].BackupSetName);
    for (const JBR_SESSIONINFO& s : sessions)
        EXPECT_NE(0, s.volID) << "a session names its medium";
    // The set with time 1000 was written second and so has number 2, although it is listed first.
    // The set with time 3000 was written first and has number 1.
    EXPECT_EQ(2, sessions[0].BackupSetNumber) << "numbered in the order they were written";
    EXPECT_EQ(3, sessions[1].BackupSetNumber);
    EXPECT_EQ(1, sessions[2].BackupSetNumber);

    // The medium's record.
    std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
    SdsId media = all[1].id;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetMediaInfo(all[1].instance, &media, info.get()));
    EXPECT_STREQ(L"Weekly", info->mediaName);
    EXPECT_STREQ(L"qzd", info->mediaExt);
    EXPECT_STREQ(L"disk://", info->deviceClassId);
    EXPECT_EQ(1, info->bIsDeviceValid);
    EXPECT_EQ(0, memcmp(&info->deviceId, &local.deviceId, sizeof(SdsId)));
    // The volID joins a session to its medium, as both records carry the same value.
    EXPECT_EQ(sessions[0].volID, info->volID);
    // The identifier is a real one, but it is looked up on the device given with it and not across
    // all devices.
    EXPECT_EQ(JBR_E_UNKNOWN_MEDIA, m_ctl->JbrSdsGetMediaInfo(online.hSDD, &media, info.get())) << "not that device's medium";
    EXPECT_EQ(JBR_E_UNKNOWN_MEDIA, m_ctl->JbrSdsGetMediaInfo(local.hSDD, &ids[0], info.get())) << "a session is no medium";

    Restart();
    EXPECT_EQ(3u, Media(-1).size()) << "found again after a restart";
}

TEST_F(FindsTest, AFolderOfManyObjectsIsListedCompletelyInOrder)
{
    const JBR_DEVICE local = LocalDevice();
    SdsId session = {};
    SdsStore store = OpenSession(local, L"Many", L"Many", 1000, &session);
    std::vector<std::wstring> expected;
    for (int i = 0; i < 700; ++i) {
        wchar_t name[32];
        // 389 and 700 share no factor, so i * 389 % 700 takes each value from 0 to 699 once, in a
        // scattered order: 0, 389, 78 and so on. The names are complete and unique but are not
        // written in sorted order.
        swprintf(name, 32, L"file%04d.dat", (i * 389) % 700);
        // No source file is given, so the object is recorded with this size and without data. That
        // keeps 700 objects cheap to store.
        LONGLONG size = i, position = 0;
        ASSERT_EQ(0u, m_ctl->JbrSdsStoreObject(store, (std::wstring(L"C:\\Big\\") + name).c_str(), nullptr, 0, &size, i, &position));
        expected.push_back(name);
    }
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    // The four digits with leading zeros make text order equal to number order. Without them
    // file10 would sort before file2.
    std::sort(expected.begin(), expected.end());
    const SdsStore query = OpenStore(local, session, StoreQuery);
    EXPECT_EQ(expected, List(query, L"C:\\Big")) << "every page of the listing, in order";
    // The same listing is read through the device-wide view as well, which has to come to the same
    // result as the view of the one session.
    const SdsStore browse = OpenBrowse(local);
    EXPECT_EQ(expected, List(browse, L"C:\\Big"));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(query));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
}

TEST_F(FindsTest, FindHandlesRefuseWhatIsNotTheirs)
{
    const JBR_DEVICE local = LocalDevice();
    // One session with one folder is enough. Each level of the path then holds a single entry, and
    // the end of a search is reached after one step.
    SdsStore store = OpenSession(local, L"Weekly", L"One", 1000);
    ASSERT_EQ(0u, StoreFolder(store, L"C:\\Data"));
    ASSERT_EQ(0u, m_ctl->JbrSdsCloseDevice(store));
    const SdsStore browse = OpenBrowse(local);

    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    SdsId id = {};
    std::unique_ptr<JBR_OBJECTINFO> oi(new JBR_OBJECTINFO());
    std::unique_ptr<JBR_MEDIAINFO> mi(new JBR_MEDIAINFO());
    Instance instance = {};
    // An allocated handle has no kind of search yet, so Next is refused as a wrong mode and not as
    // an invalid handle.
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsFindObjectNext(find, &id, oi.get())) << "no search started";
    ASSERT_EQ(0u, m_ctl->JbrSdsFindObjectFirst(find, browse, &id, L"", &id, oi.get()));
    EXPECT_STREQ(L"C:", oi->name);
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsFindMediaNext(find, &instance, &id, mi.get())) << "an object search";
    // Neither refused call disturbs the object search. The next line still gets its regular end
    // from it, not a wrong mode.
    EXPECT_EQ(JBR_E_WRONG_MODE, m_ctl->JbrSdsFindMediaClose(find));
    EXPECT_EQ(JBR_S_NO_MORE_ITEMS, m_ctl->JbrSdsFindObjectNext(find, &id, oi.get()));
    EXPECT_EQ(0u, m_ctl->JbrSdsFindObjectClose(find));
    EXPECT_EQ(0u, m_ctl->JbrSdsFindObjectClose(find)) << "closing twice does no harm";
    // First restarts a handle whatever it searched before.
    ASSERT_EQ(0u, m_ctl->JbrSdsFindMediaFirst(find, -1, &instance, &id, mi.get()));
    // The handle goes straight from a media search to an object search without a close between. At
    // this point id holds the identifier of a medium, and the path C: still decides where the
    // search starts.
    ASSERT_EQ(0u, m_ctl->JbrSdsFindObjectFirst(find, browse, &id, L"C:", &id, oi.get()));
    EXPECT_STREQ(L"Data", oi->name);
    EXPECT_STREQ(L"C:\\Data", oi->path);

    // Another engine object's handles, closed handles and handles of the other kind.
    CControl* foreign = nullptr;
    // A handle belongs to the engine object that made it. The other object does not know its
    // number, although both live in the same engine.
    ASSERT_EQ(0u, JbrAllocateControl(&foreign));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, foreign->JbrSdsFindObjectNext(find, &id, oi.get()));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, foreign->JbrSdsReleaseFind(find));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, foreign->JbrSdsFindObjectFirst(find, browse, &id, L"", &id, oi.get()));
    EXPECT_EQ(0u, JbrReleaseControl(foreign));
    // The number of an open store is put into a find handle. The engine has to tell the kinds
    // apart by more than whether the number is in use.
    SdsFind asFind = {browse.hHandle};
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsFindObjectNext(asFind, &id, oi.get())) << "a store is no find";
    SdsStore asStore = {find.hHandle};
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsFindObjectFirst(find, asStore, &id, L"", &id, oi.get()));
    // The object search on this handle was never closed. Releasing the handle is accepted all the
    // same and ends the search with it.
    EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsFindObjectNext(find, &id, oi.get())) << "released";
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsReleaseFind(find));

    // A search whose store is closed ends.
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    SdsStore second = OpenBrowse(local);
    // At this point id holds an object found earlier. Zeroing it gives this search the same start
    // as the first one.
    id = SdsId();
    ASSERT_EQ(0u, m_ctl->JbrSdsFindObjectFirst(find, second, &id, L"", &id, oi.get()));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(second));
    // The find handle was not closed, but its store was, so the search has nothing left to read.
    // The handle itself stays allocated and is released on the next line.
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsFindObjectNext(find, &id, oi.get()));
    EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
    EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(browse));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsCloseStore(browse));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrSdsAllocateFind(nullptr));
}

// Whether the one plug-in the engine knows is registered here, read the way COM would find it.
static bool VMwarePluginRegistered()
{
    wchar_t clsid[64] = L"";
    // RegGetValueW counts the buffer in bytes, so the size is that of the whole array and not its
    // 64 characters.
    DWORD size = sizeof(clsid);
    // COM goes from the program's name to the class identifier and from there to the server in the
    // process, and the two lookups follow that path. A missing step at either point means that the
    // plug-in is not registered.
    if (RegGetValueW(HKEY_CLASSES_ROOT, L"Zelqtek.ZelqOnlineBackup.VMwareBackupRestore\\CLSID", NULL, RRF_RT_REG_SZ, NULL,
                     clsid, &size) != ERROR_SUCCESS)
        return false;
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32").c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    // Whether the key exists is all that counts, so it is closed without being read.
    RegCloseKey(key);
    return true;
}

TEST_F(FindsTest, PluginRootsAreThePluginsInstalledHere)
{
    SdsFind find = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsAllocateFind(&find));
    SdsId root;
    // The first four bytes of an identifier hold its kind. With the rest zero it is an object
    // identifier that names no object, and the search below starts at the roots.
    const DWORD empty = JBR_ID_OBJECT;
    memset(&root, 0, sizeof(root));
    memcpy(root.value, &empty, sizeof(empty));
    SdsId id = {};
    std::unique_ptr<JBR_OBJECTINFO> oi(new JBR_OBJECTINFO());
    EXPECT_EQ(0u, m_ctl->JbrSdsRefreshPlugins());
    std::vector<std::wstring> roots;
    std::vector<SdsId> ids;
    DWORD rc = m_ctl->JbrSdsFindPluginFirst(find, &root, L"", &id, oi.get());
    // The limit of 16 stops the loop if Next never reports an end. In that case rc is still 0 and
    // the check after the loop fails.
    while (rc == 0 && roots.size() < 16) {
        roots.push_back(oi->name);
        ids.push_back(id);
        EXPECT_EQ(1, oi->isContainer) << Narrow(oi->name);
        EXPECT_EQ(static_cast<unsigned long>(FILE_ATTRIBUTE_DIRECTORY), oi->attrib);
        EXPECT_NE(0, memcmp(&id, &root, sizeof(id))) << "a root is not the empty identifier";
        rc = m_ctl->JbrSdsFindPluginNext(find, &id, oi.get());
    }
    EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(rc));
    EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(m_ctl->JbrSdsFindPluginNext(find, &id, oi.get()))) << "the end stays the end";
    // The VMware plug-in is a root exactly when it is registered (it is not part of this machine's set-up).
    const bool registered = VMwarePluginRegistered();
    // This has to be an ASSERT, because the code below reads roots[0] and ids[0].
    ASSERT_EQ(registered ? 1u : 0u, roots.size());
    if (registered) {
        EXPECT_EQ(L"VMware", roots[0]);
        // Its objects come from the plug-in itself; the engine lists none of them.
        SdsId child = ids[0];
        EXPECT_EQ(Hex(JBR_S_NO_MORE_ITEMS), Hex(m_ctl->JbrSdsFindPluginFirst(find, &child, L"VMware", &id, oi.get())));
    }
    EXPECT_EQ(Hex(JBR_E_UNKNOWN_OBJECT), Hex(m_ctl->JbrSdsFindPluginFirst(find, &root, L"NoSuchPlugin", &id, oi.get())));
    EXPECT_EQ(Hex(JBR_E_UNKNOWN_OBJECT), Hex(m_ctl->JbrSdsFindPluginFirst(find, &root, L"NoSuchPlugin\\db", &id, oi.get())));
    // The expected result of a search for the roots depends on the machine: 0 when the plug-in is
    // registered, otherwise the end of the list at once.
    const DWORD firstRoot = registered ? 0u : static_cast<DWORD>(JBR_S_NO_MORE_ITEMS);
    EXPECT_EQ(Hex(firstRoot), Hex(m_ctl->JbrSdsFindPluginFirst(find, nullptr, nullptr, &id, oi.get())))
        << "no identifier and no path: the roots again";
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->JbrSdsFindPluginFirst(find, &root, L"", nullptr, oi.get())));
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->JbrSdsFindPluginNext(find, &id, nullptr)));
    const std::wstring tooLong(5000, L'a');
    EXPECT_EQ(Hex(JBR_E_TEXT_TOO_LONG), Hex(m_ctl->JbrSdsFindPluginFirst(find, &root, tooLong.c_str(), &id, oi.get())));
    EXPECT_EQ(0u, m_ctl->JbrSdsFindPluginClose(find));
    // After the close, the handle is valid but has no search, so Next reports a wrong mode.
    EXPECT_EQ(Hex(JBR_E_WRONG_MODE), Hex(m_ctl->JbrSdsFindPluginNext(find, &id, oi.get())));
    // A plug-in search is not a media search, nor the other way round.
    ASSERT_EQ(Hex(firstRoot), Hex(m_ctl->JbrSdsFindPluginFirst(find, &root, L"", &id, oi.get())));
    EXPECT_EQ(Hex(JBR_E_WRONG_MODE), Hex(m_ctl->JbrSdsFindObjectNext(find, &id, oi.get())));
    EXPECT_EQ(0u, m_ctl->JbrSdsReleaseFind(find));
    // The copy carries the same number as the released handle. A released number has to be refused
    // by First as well, which otherwise restarts a handle in any state.
    SdsFind gone = find;
    EXPECT_EQ(Hex(JBR_E_INVALID_HANDLE), Hex(m_ctl->JbrSdsFindPluginFirst(gone, &root, L"", &id, oi.get())));
}

TEST_F(FindsTest, ReleasingTheEngineObjectEndsItsSearches)
{
    CControl* worker = nullptr;
    ASSERT_EQ(0u, JbrAllocateControl(&worker));
    SdsFind find = {};
    ASSERT_EQ(0u, worker->JbrSdsAllocateFind(&find));
    const JBR_DEVICE local = LocalDevice();
    SdsStore store = {};
    SdsId zero = {};
    // The zero identifier names no session, so this opens the device-wide view at its latest
    // state.
    ASSERT_EQ(0u, worker->JbrSdsOpenStore(local.hSDD, &zero, StoreQuery, &store, JBR_TIME_LATEST, 0));
    // The release is accepted with a search handle and a store still open. The end of the engine
    // behaves differently and is refused while an engine object lives.
    EXPECT_EQ(0u, JbrReleaseControl(worker));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsReleaseFind(find));
    EXPECT_EQ(JBR_E_INVALID_HANDLE, m_ctl->JbrSdsCloseStore(store));
}

} // namespace
