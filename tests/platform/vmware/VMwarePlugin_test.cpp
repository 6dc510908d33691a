// The VMware plug-in VyxVMware.dll over COM, as its callers create it (by ProgID, in-process),
// against the tests' VMware server on 127.0.0.1.
#include <winsock2.h>
#include "VMwarePeer.h"
#include "VMwarePlugin.h"
#include "VyxVMware.h"
#include "TestFiles.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

// Drives the plug-in as a COM client would and compares its results with the folders served by a
// test server running in the same process. The fixture registers the plug-in, lays out two
// machines and starts the server; a test then creates the object, fills a Block with the request
// strings, makes the call and reads the reason of a failure through LastError. The Block owns its
// strings and must outlive the call that gets its address. Each test releases its object before
// TearDown closes COM.
struct Block
{
    VMwareRequestBlock b;
    Block(const std::wstring& server, const std::wstring& user, const std::wstring& password,
          const std::wstring& machine = std::wstring(), const std::wstring& folder = std::wstring())
    {
        // Each field starts as an allocated empty string, so fields that a test does not name
        // reach the plug-in empty and not as stray pointers.
        for (int i = 0; i < kVMwareRequestFields; ++i)
            b.fields[i] = SysAllocString(L"");
        Set(VMW_FIELD_SERVER, server);
        Set(VMW_FIELD_USER, user);
        Set(VMW_FIELD_PASSWORD, password);
        Set(VMW_FIELD_MACHINE, machine);
        Set(VMW_FIELD_WORK_FOLDER, folder);
    }
    ~Block()
    {
        // Frees one string per field. A copied Block would share these pointers and free them
        // twice, so pass a Block by address or reference.
        for (int i = 0; i < kVMwareRequestFields; ++i)
            SysFreeString(b.fields[i]);
    }
    void Set(int i, const std::wstring& text)
    {
        // The old string goes first, so text must not refer to the field that is being replaced.
        SysFreeString(b.fields[i]);
        b.fields[i] = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
};

class VMwarePluginTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, so root exists when the server takes
    // its path. Keep root declared ahead of peer.
    VMwarePluginTest() : peer(root.Path()) {}

    void SetUp() override
    {
        // SUCCEEDED also accepts S_FALSE, which COM returns when this thread is already
        // initialized in the same mode.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(NULL, COINIT_MULTITHREADED)));
        // Registration happens while the fixture is constructed, where ASSERT cannot be used, so
        // its result is checked here.
        ASSERT_EQ(S_OK, registration.Result()) << "DllRegisterServer of VyxVMware.dll";
        CreateDirectoryW((root / L"web01").c_str(), NULL);
        CreateDirectoryW((root / L"db02").c_str(), NULL);
        root.WriteFile(L"web01\\web01.vmx", "config.version = \"8\"\n");
        // 307217 bytes: big enough to need many reads, with 17 odd bytes at the end, so losing a
        // last partial block would show.
        disk.assign(300 * 1024 + 17, '\0');
        // The first term alone repeats every 256 bytes; the slowly growing second one breaks that
        // up. Byte 0 is 0 and byte 1024 is 1, so blocks that were swapped or repeated do not pass
        // as equal.
        for (size_t i = 0; i < disk.size(); ++i)
            disk[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        root.WriteFile(L"web01\\web01-flat.vmdk", disk);
        root.WriteFile(L"db02\\db02.vmx", "memsize = \"4096\"\n");
        peer.AddUser(L"backup", L"S3cret-pass!");
        // Last, when the machines and the account are in place.
        ASSERT_TRUE(peer.Start());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a failed ASSERT in SetUp, so Stop can also meet a
        // server that was not started.
        peer.Stop();
        CoUninitialize();
    }

    // Finds the class through its ProgID and initializes the object before handing it out. The
    // caller owns the reference and must Release it; null comes back when creation failed, which
    // is why the tests assert on the pointer first.
    IVMwareBackupRestore* Create()
    {
        CLSID clsid;
        EXPECT_EQ(S_OK, CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid));
        IVMwareBackupRestore* p = nullptr;
        const HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IVMwareBackupRestore,
                                            reinterpret_cast<void**>(&p));
        EXPECT_EQ(S_OK, hr) << "CoCreateInstance of the plug-in";
        if (p) {
            EXPECT_EQ(S_OK, p->Initialize());
        }
        return p;
    }

    static std::wstring LastError(IVMwareBackupRestore* p)
    {
        // The returned string belongs to the caller, so it is copied and freed here; a null text
        // becomes an empty one.
        BSTR text = nullptr;
        EXPECT_EQ(S_OK, p->GetLastErrorText(&text));
        std::wstring out = text ? std::wstring(text) : std::wstring();
        SysFreeString(text);
        return out;
    }

    vyxtest::VMwarePluginRegistered registration;
    vyxtest::TempDir root;   // the server's machines
    vyxtest::TempDir work;   // the caller's work folder
    vyxtest::VMwarePeer peer;
    std::string disk;
};

TEST_F(VMwarePluginTest, RegistrationNamesTheDllByFullPathWithBothThreadingModels)
{
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid));
    EXPECT_TRUE(IsEqualCLSID(CLSID_VyxVMwareBackupRestore, clsid));
    wchar_t guid[64];
    StringFromGUID2(clsid, guid, 64);
    const std::wstring key = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    wchar_t value[MAX_PATH] = L"";
    DWORD size = sizeof(value);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), NULL, RRF_RT_REG_SZ, NULL, value, &size));
    // A drive and backslash in the value mean a full path; a bare file name would leave the choice
    // of DLL to the search order.
    EXPECT_NE(nullptr, wcsstr(value, L":\\")) << vyxtest::U8(value);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(value));
    // RegGetValueW has replaced size with the bytes it wrote, so the full room is stated again
    // before the next read.
    size = sizeof(value);
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"ThreadingModel", RRF_RT_REG_SZ, NULL, value, &size));
    EXPECT_STREQ(L"Both", value);
}

TEST_F(VMwarePluginTest, DispatchPlacesOfferNoTypeInformation)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    UINT count = 99;
    EXPECT_EQ(S_OK, p->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    // Preset to a non-null value to show that the failing call clears the pointer, as COM expects
    // of output parameters.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_TRUE(FAILED(p->GetTypeInfo(0, 0, &info)));
    EXPECT_EQ(nullptr, info);
    p->Release();
}

TEST_F(VMwarePluginTest, CheckConnectionLogsInWithoutSendingThePassword)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    Block ok(peer.Address(), L"backup", L"S3cret-pass!");
    EXPECT_EQ(S_OK, p->CheckConnection(&ok.b)) << vyxtest::U8(LastError(p));
    EXPECT_EQ(1, peer.Logins());
    const std::string wire = peer.Received();
    // Proves that a login was recorded; without it, the missing password in the next check could
    // simply mean that nothing was sent.
    EXPECT_NE(std::string::npos, wire.find("POST /login")) << "the login was made";
    EXPECT_EQ(std::string::npos, wire.find("S3cret-pass!")) << "the password crossed the wire";

    Block wrong(peer.Address(), L"backup", L"not-the-password");
    EXPECT_TRUE(FAILED(p->CheckConnection(&wrong.b)));
    const std::wstring text = LastError(p);
    EXPECT_NE(std::wstring::npos, text.find(L"did not accept")) << vyxtest::U8(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"not-the-password")) << "the error text shows the password";
    // Still 1 after the wrong password: the server counts accepted logins only.
    EXPECT_EQ(1, peer.Logins());
    p->Release();
}

TEST_F(VMwarePluginTest, ListGivesTheServersMachines)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    Block request(peer.Address(), L"backup", L"S3cret-pass!");
    SAFEARRAY* names = nullptr;
    ASSERT_EQ(S_OK, p->List(&request.b, &names)) << vyxtest::U8(LastError(p));
    ASSERT_NE(nullptr, names);
    VARTYPE vt = VT_EMPTY;
    // Checked before the elements are read, because SafeArrayGetElement below writes into a BSTR
    // variable.
    SafeArrayGetVartype(names, &vt);
    EXPECT_EQ(VT_BSTR, vt);
    // With these starting values the loop runs zero times if the bounds cannot be read.
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(names, 1, &lo);
    SafeArrayGetUBound(names, 1, &hi);
    std::vector<std::wstring> got;
    for (LONG i = lo; i <= hi; ++i) {
        BSTR b = nullptr;
        // For strings this call makes a copy, so each one is freed here while SafeArrayDestroy
        // frees the originals.
        SafeArrayGetElement(names, &i, &b);
        got.push_back(b ? b : L"");
        SysFreeString(b);
    }
    SafeArrayDestroy(names);
    // Sorted, so the test does not depend on the order in which the server lists its folders.
    std::sort(got.begin(), got.end());
    EXPECT_EQ((std::vector<std::wstring>{L"db02", L"web01"}), got);
    p->Release();
}

TEST_F(VMwarePluginTest, BackupAndRestoreMoveTheMachinesFilesByteEqual)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    Block backup(peer.Address(), L"backup", L"S3cret-pass!", L"web01", work.Path());
    ASSERT_EQ(S_OK, p->Backup(&backup.b)) << vyxtest::U8(LastError(p));
    EXPECT_EQ(disk, vyxtest::ReadBytes(work / L"web01-flat.vmdk"));
    EXPECT_EQ("config.version = \"8\"\n", vyxtest::ReadBytes(work / L"web01.vmx"));
    // The partial name must be gone once the transfer is complete.
    EXPECT_FALSE(vyxtest::Exists(work / L"web01-flat.vmdk.vmw-part"));

    // Back to the server as another machine: the server's copy equals the exported one.
    Block restore(peer.Address(), L"backup", L"S3cret-pass!", L"web01-copy", work.Path());
    // SetUp makes no folder for web01-copy, so it has to come into being through the restore. The
    // files inside keep the name web01.
    ASSERT_EQ(S_OK, p->Restore(&restore.b)) << vyxtest::U8(LastError(p));
    EXPECT_EQ(disk, vyxtest::ReadBytes(root / L"web01-copy\\web01-flat.vmdk"));
    EXPECT_EQ("config.version = \"8\"\n", vyxtest::ReadBytes(root / L"web01-copy\\web01.vmx"));
    p->Release();
}

TEST_F(VMwarePluginTest, ADamagedTransferLeavesNoFileAndSaysSo)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    // Damage applies to the next download, and db02 has a single file, so it is certain which one
    // is hit.
    peer.DamageNextDownload();
    Block backup(peer.Address(), L"backup", L"S3cret-pass!", L"db02", work.Path());
    EXPECT_TRUE(FAILED(p->Backup(&backup.b)));
    const std::wstring text = LastError(p);
    EXPECT_NE(std::wstring::npos, text.find(L"damaged")) << vyxtest::U8(text);
    // Neither the final name nor the partial one may remain, or a later step could take damaged
    // data for a backup.
    EXPECT_FALSE(vyxtest::Exists(work / L"db02.vmx"));
    EXPECT_FALSE(vyxtest::Exists(work / L"db02.vmx.vmw-part"));
    p->Release();
}

TEST_F(VMwarePluginTest, RequestsThatCannotBeServedFailWithTheirReason)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    struct Case
    {
        std::wstring server, machine, folder, expected;
    };
    const std::wstring missing = work / L"not-there";
    // The first three rows fail on the server field alone; 99999 is above 65535, the highest port.
    // The others have a usable server and fail on the machine name or the work folder.
    const Case cases[] = {
        {L"10.20.30.40:902", L"", L"", L"not on this computer"},
        {L"127.0.0.1:99999", L"", L"", L"not a server address"},
        {L"", L"", L"", L"needs a server"},
        {peer.Address(), L"..", work.Path(), L"not the name of a virtual machine"},
        {peer.Address(), L"web01", missing, L"does not exist"},
        {peer.Address(), L"nosuch", work.Path(), L"has no machine"},
    };
    for (const Case& c : cases) {
        Block request(c.server, L"backup", L"S3cret-pass!", c.machine, c.folder);
        // Rows with neither machine nor folder test the connection, the others a backup, since
        // only a backup needs those two fields.
        const HRESULT hr = c.machine.empty() && c.folder.empty() ? p->CheckConnection(&request.b) : p->Backup(&request.b);
        EXPECT_TRUE(FAILED(hr)) << vyxtest::U8(c.server) << " " << vyxtest::U8(c.machine);
        const std::wstring text = LastError(p);
        EXPECT_NE(std::wstring::npos, text.find(c.expected)) << vyxtest::U8(text);
        EXPECT_EQ(std::wstring::npos, text.find(L"S3cret")) << vyxtest::U8(text);
    }
    // Looks at all traffic of the test, so the name must have been refused before a request was
    // built from it.
    EXPECT_EQ(std::string::npos, peer.Received().find("..")) << "a bad machine name reached the server";
    p->Release();
}

TEST_F(VMwarePluginTest, ASilentServerFailsInsteadOfHanging)
{
    IVMwareBackupRestore* p = Create();
    ASSERT_NE(nullptr, p);
    peer.SetSilent(true);
    // The test sets no time limit of its own: it ends only because the plug-in stops waiting and
    // reports a failure.
    Block request(peer.Address(), L"backup", L"S3cret-pass!");
    EXPECT_TRUE(FAILED(p->CheckConnection(&request.b)));
    const std::wstring text = LastError(p);
    EXPECT_NE(std::wstring::npos, text.find(L"no answer")) << vyxtest::U8(text);
    p->Release();
}

TEST_F(VMwarePluginTest, UnregisteredThePlugInIsNotFound)
{
    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(false));
    CLSID clsid;
    EXPECT_TRUE(FAILED(CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid)));
    // Registered again, so the fixture ends in the state it set up, and the lookup must work once
    // more.
    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(true));
    EXPECT_EQ(S_OK, CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid));
}

} // namespace
