// The device configuration library: the engine names it and its entry per device kind, and the
// entry adds or changes a device with what the user answers.
#include "EngineTestEnv.h"
#include "../devcfg/VyxDevCfg.h"
#include "TestWait.h"

#include <atomic>
#include <map>
#include <thread>

using namespace engtest;

namespace {

// What the answerer was asked, and what it answers.
struct Answerer
{
    // What Prompt returns. FALSE plays a cancelled question, although the answer is still written
    // to the buffer.
    BOOL ok = TRUE;
    // Given for a question that has no entry in byQuestion.
    std::wstring answer;
    // Counts calls to Prompt. One call of an entry may ask several questions, so the three strings
    // below describe just the latest one.
    int asked = 0;
    std::wstring title, question, current;
    BOOL isFolder = FALSE;
    // Answers by question (the store's fields after its name); the first present answer of each.
    std::map<std::wstring, std::wstring> byQuestion, firstPresent;

    // Stands in for the library's own dialog. It is static because the library takes a plain
    // function pointer, and the Answerer travels as the context. The buffer works both ways: it
    // arrives holding the present value and leaves holding the answer, so the present value must
    // be recorded before the copy.
    static BOOL Prompt(void* context, HWND, const wchar_t* title, const wchar_t* question, wchar_t* answer,
                       size_t capacity, BOOL isFolder)
    {
        Answerer* a = static_cast<Answerer*>(context);
        ++a->asked;
        a->title = title;
        a->question = question;
        a->current = answer;
        a->isFolder = isFolder;
        // insert leaves an existing key alone, so a question asked again keeps the present value
        // of its first asking until the map is cleared.
        a->firstPresent.insert(std::make_pair(std::wstring(question), std::wstring(answer)));
        auto by = a->byQuestion.find(question);
        // wcsncpy writes no terminator when the text fills the count, hence one character is held
        // back and set to zero below. This needs a capacity of at least 1.
        wcsncpy(answer, by != a->byQuestion.end() ? by->second.c_str() : a->answer.c_str(), capacity - 1);
        answer[capacity - 1] = L'\0';
        return a->ok;
    }
};

// Loads the library once per test, on the first call of Entry, and keeps it until TearDown. Answer
// can be used only after Entry, which fetches the prompt setter.
class DeviceConfigTest : public EngineTest
{
protected:
    // The setter lies inside the library, so the prompt is taken out before the library is freed.
    // The engine environment goes last.
    void TearDown() override
    {
        if (m_setPrompt)
            m_setPrompt(nullptr, nullptr);
        if (m_library)
            FreeLibrary(m_library);
        EngineTest::TearDown();
    }

    // The library and entry the engine names for an instance, loaded as a caller loads them.
    VyxDeviceConfigEntry Entry(Instance instance, std::wstring* symbolOut = nullptr)
    {
        wchar_t dll[4096] = L"", symbol[256] = L"";
        const DWORD rc = m_ctl->JbrSdsGetDeviceInterface(instance, 0, dll, symbol);
        EXPECT_EQ(Hex(0), Hex(rc)) << "JbrSdsGetDeviceInterface " << Hex(instance.hHandle);
        if (rc)
            return nullptr;
        if (symbolOut)
            *symbolOut = symbol;
        // Later calls reuse the loaded module and look up just the symbol. An instance named after
        // the first one is therefore resolved in the same library, whatever path was returned for
        // it.
        if (!m_library) {
            m_library = LoadLibraryW(dll);
            EXPECT_NE(nullptr, m_library) << "LoadLibrary " << Narrow(dll) << " error " << GetLastError();
            if (!m_library)
                return nullptr;
            // The step through void* keeps compilers from warning about a cast between unrelated
            // function types.
            m_setPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(
                reinterpret_cast<void*>(GetProcAddress(m_library, VYXDEVCFG_SET_PROMPT)));
            EXPECT_NE(nullptr, m_setPrompt);
        }
        char narrow[256];
        // GetProcAddress takes narrow names only. The length -1 converts up to and including the
        // terminator.
        WideCharToMultiByte(CP_ACP, 0, symbol, -1, narrow, sizeof(narrow), NULL, NULL);
        VyxDeviceConfigEntry entry =
            reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(GetProcAddress(m_library, narrow)));
        EXPECT_NE(nullptr, entry) << "entry " << narrow;
        return entry;
    }

    // Registers the address, not a copy, so a test can change the answers between calls of an
    // entry. The assertion fails if Entry has not loaded the library yet.
    void Answer(Answerer& a)
    {
        ASSERT_NE(nullptr, m_setPrompt);
        m_setPrompt(&Answerer::Prompt, &a);
    }

    // The device's settings as text, in lines such as "Note=keep me". A device without text gives
    // an empty string, so callers can search the result directly.
    std::wstring DataText(const JBR_DEVICE& d)
    {
        JBR_DEVICE_DATA data;
        SdsId id = d.deviceId;
        EXPECT_EQ(0u, m_ctl->JbrSdsGetDeviceData(d.hSDD, &id, &data));
        const wchar_t* text = JbrGetDeviceDataText(&data);
        return text ? text : L"";
    }

    // Owned by the fixture and freed in TearDown.
    HMODULE m_library = nullptr;
    VyxDevCfgSetPromptFn m_setPrompt = nullptr;
};

} // namespace

TEST_F(DeviceConfigTest, EachKindNamesTheLibraryInTheProgramFolderAndItsEntry)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(NULL, program, MAX_PATH);
    std::wstring folder(program);
    // Cuts the program's own file name: C:\bin\test.exe becomes C:\bin, without the trailing
    // backslash, which the expected path below adds again.
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    JBR_ADDDEVICES types = {};
    ASSERT_EQ(0u, m_ctl->JbrSdsGetAddDeviceTypes(-1, &types));
    // With no types the loop below would check nothing and still pass.
    ASSERT_GT(types.numTypes, 0);
    for (long i = 0; i < static_cast<long>(types.numTypes); ++i) {
        const int devtype = static_cast<int>(types.type[i].mediaType);
        wchar_t dll[4096] = L"", symbol[256] = L"";
        ASSERT_EQ(Hex(0), Hex(m_ctl->JbrSdsGetDeviceInterface(types.type[i].hSDD, 0, dll, symbol))) << "type " << devtype;
        EXPECT_EQ(folder + L"\\VyxDevCfg.dll", std::wstring(dll)) << "type " << devtype;
        // Folder and network devices share one entry; the other kinds are expected to name the
        // store entry.
        const bool folderKind = devtype == JBR_DEVTYPE_FOLDER || devtype == JBR_DEVTYPE_NETWORK;
        EXPECT_EQ(folderKind ? L"ConfigureFolderDevice" : L"ConfigureStoreDevice", std::wstring(symbol)) << "type " << devtype;
        EXPECT_NE(nullptr, Entry(types.type[i].hSDD)) << "type " << devtype;
    }
    // A device names the same as its type; the local device is not configured.
    const JBR_DEVICE added = AddFolderDevice(L"Configured");
    std::wstring symbol;
    EXPECT_NE(nullptr, Entry(added.hSDD, &symbol));
    EXPECT_EQ(L"ConfigureFolderDevice", symbol);
    EXPECT_TRUE(added.flags & JBR_DEVFLAG_CONFIGURE);
    const JBR_DEVICE local = LocalDevice();
    EXPECT_FALSE(local.flags & JBR_DEVFLAG_CONFIGURE);
    wchar_t dll[4096], name[256];
    EXPECT_EQ(Hex(JBR_E_BUILT_IN), Hex(m_ctl->JbrSdsGetDeviceInterface(local.hSDD, 0, dll, name)));
    EXPECT_EQ(Hex(JBR_E_NOT_SUPPORTED), Hex(m_ctl->JbrSdsGetDeviceInterface(added.hSDD, 3, dll, name))) << "no subtype 3";
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->JbrSdsGetDeviceInterface(added.hSDD, 0, nullptr, name)));
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(m_ctl->JbrSdsGetDeviceInterface(added.hSDD, 0, dll, nullptr)));
    // An unknown type and an unknown device are told apart: this handle is refused as invalid, the
    // one below as an unknown device.
    const Instance unknownType = {JBR_INSTANCE_ADD_TYPE | 5};
    EXPECT_EQ(Hex(JBR_E_INVALID_HANDLE), Hex(m_ctl->JbrSdsGetDeviceInterface(unknownType, 0, dll, name)));
    const Instance gone = {JBR_INSTANCE_DEVICE | 99};
    EXPECT_EQ(Hex(JBR_E_UNKNOWN_DEVICE), Hex(m_ctl->JbrSdsGetDeviceInterface(gone, 0, dll, name)));
}

TEST_F(DeviceConfigTest, ANewFolderDeviceIsAddedWithTheAnsweredFolder)
{
    const Instance type = AddType(JBR_DEVTYPE_FOLDER);
    VyxDeviceConfigEntry entry = Entry(type);
    ASSERT_NE(nullptr, entry);
    Answerer a;
    Answer(a);
    const std::wstring folder = m_dir / L"Chosen";
    CreateDirectoryW(folder.c_str(), NULL);
    // The blanks around the path must be dropped by the entry, since the device is looked up below
    // by the bare folder.
    a.answer = L"  " + folder + L" ";
    const size_t before = Devices().size();
    // Adding takes the type's instance, no device record and TRUE at the end. Changing takes the
    // device's instance, its record and FALSE.
    EXPECT_EQ(Hex(0), Hex(entry(m_ctl, NULL, type, nullptr, 0, TRUE)));
    EXPECT_EQ(1, a.asked);
    EXPECT_TRUE(a.isFolder);
    EXPECT_EQ(L"", a.current) << "a new device starts without a folder";
    EXPECT_EQ(before + 1, Devices().size());
    JBR_DEVICE d = {};
    ASSERT_TRUE(FindDevice(folder, d)) << "the device is named by its folder";
    EXPECT_EQ(JBR_DEVTYPE_FOLDER, d.devtype);

    // What the engine refuses comes back as its code: a missing folder, a folder taken.
    a.answer = m_dir / L"Missing";
    EXPECT_EQ(Hex(JBR_E_FOLDER_NOT_FOUND), Hex(entry(m_ctl, NULL, type, nullptr, 0, TRUE)));
    a.answer = folder;
    EXPECT_EQ(Hex(JBR_E_EXISTS), Hex(entry(m_ctl, NULL, type, nullptr, 0, TRUE)));
    // Blanks alone count as no folder once they are trimmed.
    a.answer = L"   ";
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(entry(m_ctl, NULL, type, nullptr, 0, TRUE)));
    // Still one more than at the start, so none of the three refused calls left a device behind.
    EXPECT_EQ(before + 1, Devices().size());
}

TEST_F(DeviceConfigTest, AFolderDeviceIsMovedAndKeepsItsOtherSettings)
{
    const std::wstring first = m_dir / L"First";
    const std::wstring second = m_dir / L"Second";
    CreateDirectoryW(first.c_str(), NULL);
    CreateDirectoryW(second.c_str(), NULL);
    // The extra Note line is there to show that a move replaces the folder and carries the rest of
    // the text over.
    ASSERT_EQ(0u, AddDevice(JBR_DEVTYPE_FOLDER, L"Folder=" + first + L"\nNote=keep me\n"));
    JBR_DEVICE d = {};
    ASSERT_TRUE(FindDevice(first, d));
    VyxDeviceConfigEntry entry = Entry(d.hSDD);
    ASSERT_NE(nullptr, entry);
    Answerer a;
    Answer(a);
    a.answer = second;
    EXPECT_EQ(Hex(0), Hex(entry(m_ctl, NULL, d.hSDD, &d, 0, FALSE)));
    EXPECT_EQ(first, a.current) << "the dialog starts with the present folder";
    JBR_DEVICE moved = {};
    ASSERT_TRUE(FindDevice(second, moved));
    EXPECT_EQ(d.hSDD.hHandle, moved.hSDD.hHandle) << "the same device";
    EXPECT_NE(std::wstring::npos, DataText(moved).find(L"Note=keep me\n")) << Narrow(DataText(moved));
    EXPECT_FALSE(FindDevice(first, d));

    // Cancelled: nothing changes.
    a.ok = FALSE;
    a.answer = first;
    EXPECT_EQ(Hex(JBR_E_CANCELLED), Hex(entry(m_ctl, NULL, moved.hSDD, &moved, 0, FALSE)));
    EXPECT_TRUE(FindDevice(second, d));
    // A device that is not there, a missing record, a type's instance where a device's belongs.
    JBR_DEVICE ghost = moved;
    // The record is otherwise that of a real device, so the refusal below comes from the handle
    // alone.
    ghost.hSDD.hHandle = JBR_INSTANCE_DEVICE | 99;
    // Back to answering, so that a cancel cannot be what ends the calls below.
    a.ok = TRUE;
    EXPECT_EQ(Hex(JBR_E_UNKNOWN_DEVICE), Hex(entry(m_ctl, NULL, ghost.hSDD, &ghost, 0, FALSE)));
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(entry(m_ctl, NULL, moved.hSDD, nullptr, 0, FALSE)));
    EXPECT_EQ(Hex(JBR_E_INVALID_HANDLE), Hex(entry(m_ctl, NULL, AddType(JBR_DEVTYPE_FOLDER), &moved, 0, FALSE)));
    // A device's instance does not fit an add, which expects a type's.
    EXPECT_EQ(Hex(JBR_E_INVALID_HANDLE), Hex(entry(m_ctl, NULL, moved.hSDD, nullptr, 0, TRUE)));
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(entry(nullptr, NULL, moved.hSDD, &moved, 0, FALSE)));
}

TEST_F(DeviceConfigTest, StoresAreNamedByTheUser)
{
    const Instance online = AddType(JBR_DEVTYPE_ONLINE);
    std::wstring symbol;
    VyxDeviceConfigEntry entry = Entry(online, &symbol);
    ASSERT_NE(nullptr, entry);
    Answerer a;
    Answer(a);
    // A store set up without its server yet: only the name is answered.
    for (const wchar_t* q : {L"The server's name or address:", L"The server's port (empty: the usual one):",
                             L"The user name on the server:", L"The password on the server (empty: keep the present one):",
                             L"The folder on the server for this store (empty: the account's own):"})
        a.byQuestion[q] = L"";
    // The keys must match the library's questions letter for letter. A question that misses here
    // would get the store's name as its answer.
    a.byQuestion[L"Use a secure connection (TLS)? Yes or no:"] = L"no";
    a.answer = L"Offsite";
    for (int mode : {1, 2}) {  // sign-up and creation come to the same here
        // Separate names let both stores be looked up afterwards.
        a.answer = mode == 1 ? L"Offsite" : L"Offsite 2";
        EXPECT_EQ(Hex(0), Hex(entry(m_ctl, NULL, online, nullptr, mode, TRUE))) << "mode " << mode;
        EXPECT_FALSE(a.isFolder);
    }
    JBR_DEVICE d = {};
    ASSERT_TRUE(FindDevice(L"Offsite", d));
    EXPECT_EQ(JBR_DEVTYPE_ONLINE, d.devtype);
    // This lookup refills d, so the rename below works on "Offsite 2", not on "Offsite".
    EXPECT_TRUE(FindDevice(L"Offsite 2", d));
    a.answer = L"Renamed";
    // Without this the map would still hold the present name recorded when the first store was
    // created.
    a.firstPresent.clear();
    EXPECT_EQ(Hex(0), Hex(entry(m_ctl, NULL, d.hSDD, &d, 0, FALSE)));
    EXPECT_EQ(L"Offsite 2", a.firstPresent[L"The name of the online backup store:"]);
    EXPECT_TRUE(FindDevice(L"Renamed", d));
    // The name is bad\name; a backslash in a store name is refused.
    a.answer = L"bad\\name";
    EXPECT_EQ(Hex(JBR_E_INVALID_ARGUMENT), Hex(entry(m_ctl, NULL, d.hSDD, &d, 0, FALSE)));

    // Each entry serves its own kinds only.
    HMODULE library = m_library;
    // Entry finds just the symbol the engine names for an instance, so the folder entry is fetched
    // here by name to be called with a kind it does not serve.
    VyxDeviceConfigEntry folders =
        reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(GetProcAddress(library, VYXDEVCFG_FOLDER_ENTRY)));
    ASSERT_NE(nullptr, folders);
    const int asked = a.asked;
    EXPECT_EQ(Hex(JBR_E_NOT_SUPPORTED), Hex(folders(m_ctl, NULL, online, nullptr, 0, TRUE)));
    EXPECT_EQ(Hex(JBR_E_NOT_SUPPORTED), Hex(entry(m_ctl, NULL, AddType(JBR_DEVTYPE_FOLDER), nullptr, 0, TRUE)));
    EXPECT_EQ(asked, a.asked) << "nothing asked for a kind the entry does not serve";
}

// Answer is not called here, so no prompt is set and the library shows its real dialog.
TEST_F(DeviceConfigTest, TheDialogTakesTheTypedFolder)
{
    const Instance type = AddType(JBR_DEVTYPE_FOLDER);
    VyxDeviceConfigEntry entry = Entry(type);
    ASSERT_NE(nullptr, entry);
    const std::wstring folder = m_dir / L"Typed";
    CreateDirectoryW(folder.c_str(), NULL);
    // A helper plays the user: it waits for the dialog of this process to be shown (the window
    // exists, hidden, while it is still being set up; a user sees it only once it is ready), then
    // types the folder and presses OK.
    std::atomic<bool> seen{false};
    // The flags start at the values that fail the checks below, so a step the helper never reached
    // cannot pass as a success.
    std::atomic<bool> okEnabledWhileEmpty{true};
    std::atomic<bool> startedEmpty{false};
    std::atomic<bool> okEnabledWhenTyped{false};
    std::atomic<bool> neverShown{false};
    std::thread user([&] {
        HWND dialog = NULL;
        const bool shown = vyxtest::PumpUntil([&] {
            // #32770 is the window class Windows gives to dialogs. The search covers the whole
            // desktop, hence the check of the process id.
            dialog = FindWindowW(L"#32770", L"Folder device");
            DWORD pid = 0;
            if (dialog)
                GetWindowThreadProcessId(dialog, &pid);
            return dialog && pid == GetCurrentProcessId() && IsWindowVisible(dialog);
        }, 10000);
        if (!shown) {
            if (dialog) {  // there but never shown: close it rather than leave the test waiting
                neverShown = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            return;
        }
        seen = true;
        HWND edit = GetDlgItem(dialog, 101);
        HWND ok = GetDlgItem(dialog, IDOK);
        startedEmpty = GetWindowTextLengthW(edit) == 0;
        okEnabledWhileEmpty = IsWindowEnabled(ok) != FALSE;
        // SendMessage returns after the dialog's thread has handled the text, so the state of OK
        // read next already reflects it.
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        okEnabledWhenTyped = IsWindowEnabled(ok) != FALSE;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    });
    // The call does not return until the dialog is closed, which is why the user is played on
    // another thread.
    const DWORD rc = entry(m_ctl, NULL, type, nullptr, 0, TRUE);
    // The helper writes to locals of this test through references, so it must end before they are
    // read or go out of scope.
    user.join();
    // A dialog that exists but stays hidden is a failure; when none was found at all, the test is
    // skipped instead.
    ASSERT_FALSE(neverShown) << "the dialog was created but never shown, result " << Hex(rc);
    if (!seen)
        GTEST_SKIP() << "no dialog could be shown (no display?), result " << Hex(rc);
    EXPECT_TRUE(startedEmpty) << "a new device starts without a folder";
    EXPECT_FALSE(okEnabledWhileEmpty) << "OK waits for a folder";
    EXPECT_TRUE(okEnabledWhenTyped) << "a typed folder enables OK";
    EXPECT_EQ(Hex(0), Hex(rc));
    JBR_DEVICE d = {};
    EXPECT_TRUE(FindDevice(folder, d));
}
