// The store dialog of the device configuration library against the test servers: it asks for a
// store's server, account and folder, tries the connection before it saves, says why a store
// cannot be used, and gives the engine the password in its encoded form only.
#include "EngineTestEnv.h"
#include "RemoteServers.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "../devcfg/VyxDevCfg.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace engtest;

namespace {

// Plays the user of a live dialog from a second thread and checks both what the dialog shows and
// what the engine stores. A test adds a device type, lets Entry resolve the configuration function
// from the DLL the engine names, and passes it to WithDialog, which calls it on the test's own
// thread while a helper thread types and presses. What the helper reads goes into locals captured
// by reference, checked once WithDialog has joined the helper. The saved device is then read back
// through the engine, so the checks do not rest on the dialog alone.
const WORD kName = 110, kServer = 111, kPort = 112, kUser = 113, kPassword = 114, kFolder = 115, kTls = 116,
           kStatus = 117, kTest = 118;
// Limits the wait for the dialog to appear; the user's action and the entry itself have no limit
// here.
const DWORD kDialogMs = vyxtest::budget::kProgramMs;

class StoreDialogTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_TRUE(m_servers.Load());
    }

    void TearDown() override
    {
        // Goes before the base's teardown. The handle is null when a test failed before it reached
        // Entry.
        if (m_library)
            FreeLibrary(m_library);
        EngineTest::TearDown();
    }

    // Asks the engine which DLL and symbol serve the instance and resolves the address. The result
    // is null if the library or the symbol is not found, so tests assert it before use, and it is
    // valid only until TearDown frees the library.
    VyxDeviceConfigEntry Entry(Instance instance)
    {
        wchar_t dll[4096] = L"", symbol[256] = L"";
        EXPECT_EQ(0u, m_ctl->JbrSdsGetDeviceInterface(instance, 0, dll, symbol));
        // A later call in the same test reuses the handle, so the single FreeLibrary in TearDown
        // balances a single load.
        if (!m_library)
            m_library = LoadLibraryW(dll);
        EXPECT_NE(nullptr, m_library) << Narrow(dll);
        char narrow[256];
        // GetProcAddress takes narrow names only; the length of -1 converts the terminator too.
        WideCharToMultiByte(CP_ACP, 0, symbol, -1, narrow, sizeof(narrow), NULL, NULL);
        return m_library ? reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(GetProcAddress(m_library, narrow)))
                         : nullptr;
    }

    // Runs the entry on this thread while the user (the action, on a thread of its own) works
    // the dialog of that title once it is shown. The entry's result comes back.
    DWORD WithDialog(VyxDeviceConfigEntry entry, Instance instance, JBR_DEVICE* device, const wchar_t* title,
                     const std::function<void(HWND)>& user)
    {
        std::atomic<bool> seen{false};
        // Has to start before the entry is called, because this thread then stays inside the entry
        // until the dialog ends.
        std::thread helper([&] {
            HWND dialog = NULL;
            const bool shown = vyxtest::PumpUntil([&] {
                dialog = FindWindowW(L"#32770", title);
                DWORD pid = 0;
                if (dialog)
                    GetWindowThreadProcessId(dialog, &pid);
                // #32770 is the class of every standard dialog and the search covers the whole
                // desktop, so a dialog of the same title in another process must not match. The
                // visibility test holds the user back until the dialog is on screen.
                return dialog && pid == GetCurrentProcessId() && IsWindowVisible(dialog);
            }, kDialogMs);
            if (!shown) {
                if (dialog)
                    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            seen = true;
            user(dialog);
            // An open dialog would keep the entry from returning, and the join below would never
            // be reached.
            if (IsWindow(dialog))
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // whatever the action left open
        });
        // The last argument is true just when no device is given: the instance is then a device
        // type and the dialog makes a new store. With a device, the caller passes that device's
        // own handle as the instance.
        const DWORD rc = entry(m_ctl, NULL, instance, device, 0, device == nullptr);
        // Joined before seen and the caller's captured locals are read, so the helper can no
        // longer write to them.
        helper.join();
        EXPECT_TRUE(seen) << "the dialog " << Narrow(title) << " was shown";
        return rc;
    }

    // Sets the text and then sends the change notification by hand, so the dialog's handler runs
    // whichever kind of edit control it is. Both messages are sent, not posted: the dialog has
    // dealt with them when Type returns.
    static void Type(HWND dialog, WORD id, const std::wstring& text)
    {
        SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    // Returns after the dialog's handler has, which is why tests can read the status line straight
    // afterwards. The message goes to the dialog and not to the button, so a disabled button does
    // not hold it back.
    static void Press(HWND dialog, WORD id)
    {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    // Text beyond 1023 characters is cut off; a control without text gives an empty string.
    static std::wstring Text(HWND dialog, WORD id)
    {
        wchar_t text[1024] = L"";
        GetDlgItemTextW(dialog, id, text, 1024);
        return text;
    }

    bool Saved(const std::wstring& name, JBR_DEVICE& d) { return FindDevice(name, d); }

    remotetest::Servers m_servers;
    // Owned by the fixture: set by the first Entry, freed in TearDown.
    HMODULE m_library = nullptr;
};

TEST_F(StoreDialogTest, AWebStoreIsSavedOnlyOnceItsServerLogsTheUserIn)
{
    const Instance type = AddType(JBR_DEVTYPE_WEB);
    VyxDeviceConfigEntry entry = Entry(type);
    ASSERT_NE(nullptr, entry);
    const std::wstring port = std::to_wstring(m_servers.Port("Dav"));
    struct Seen
    {
        bool okWaitsForServer = false, tlsShown = false;
        std::wstring wrongPassword, unreachable, tested;
        bool stillOpenAfterRefusal = false;
    } seen;
    const DWORD rc = WithDialog(entry, type, nullptr, L"Web storage", [&](HWND dialog) {
        Type(dialog, kName, L"Dialog store");
        // Read while only the name is filled in; after the server is typed this would prove
        // nothing.
        seen.okWaitsForServer = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
        seen.tlsShown = IsWindowVisible(GetDlgItem(dialog, kTls)) != FALSE;
        Type(dialog, kServer, L"127.0.0.1");
        Type(dialog, kPort, port);
        Type(dialog, kUser, L"vyx");
        Type(dialog, kPassword, L"not the password");
        Type(dialog, kFolder, L"stores/dialog");
        // Changes the box without a click notification, so the choice counts only if the dialog
        // reads the box itself when it connects or saves. TLS=0 in the saved text shows that it
        // did.
        CheckDlgButton(dialog, kTls, BST_UNCHECKED);
        // A refused login: said in the dialog, which stays open, and nothing is saved.
        Press(dialog, IDOK);
        seen.stillOpenAfterRefusal = IsWindow(dialog) && IsWindowVisible(dialog);
        // Kept now, because the next attempt writes its own message to the same status line.
        seen.wrongPassword = Text(dialog, kStatus);
        EXPECT_TRUE(vyxtest::SaveTestShot(dialog, L"refused"));
        // A server that does not answer.
        Type(dialog, kPort, L"9");
        Press(dialog, kTest);
        seen.unreachable = Text(dialog, kStatus);
        // The right account, tried first, then saved.
        Type(dialog, kPort, port);
        Type(dialog, kPassword, L"s3cret");
        Press(dialog, kTest);
        seen.tested = Text(dialog, kStatus);
        EXPECT_TRUE(vyxtest::SaveTestShot(dialog));
        Press(dialog, IDOK);
    });
    EXPECT_TRUE(seen.okWaitsForServer) << "OK waits for a server";
    EXPECT_TRUE(seen.tlsShown) << "a web store offers TLS";
    EXPECT_TRUE(seen.stillOpenAfterRefusal);
    EXPECT_NE(std::wstring::npos, seen.wrongPassword.find(L"refused the user name or the password")) << Narrow(seen.wrongPassword);
    EXPECT_NE(std::wstring::npos, seen.unreachable.find(L"cannot be reached")) << Narrow(seen.unreachable);
    EXPECT_NE(std::wstring::npos, seen.tested.find(L"logged the user in")) << Narrow(seen.tested);
    EXPECT_EQ(Hex(0), Hex(rc));

    JBR_DEVICE d = {};
    ASSERT_TRUE(Saved(L"Dialog store", d));
    EXPECT_EQ(JBR_DEVTYPE_WEB, d.devtype);
    JBR_DEVICE_DATA data;
    SdsId id = d.deviceId;
    ASSERT_EQ(0u, m_ctl->JbrSdsGetDeviceData(d.hSDD, &id, &data));
    const std::wstring text = JbrGetDeviceDataText(&data);
    EXPECT_NE(std::wstring::npos, text.find(L"Server=127.0.0.1\n")) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(L"RemoteFolder=stores/dialog\n")) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(L"TLS=0\n")) << Narrow(text);
    EXPECT_EQ(std::wstring::npos, text.find(L"s3cret")) << "never in clear";
    EXPECT_EQ(std::wstring::npos, text.find(L"not the password"));

    // Opened again: the settings are there, the password is not shown; a cancel changes nothing.
    std::wstring server, password, status;
    // Passing the saved device and its handle opens the dialog for a change instead of a new
    // store.
    const DWORD again = WithDialog(entry, d.hSDD, &d, L"Web storage", [&](HWND dialog) {
        server = Text(dialog, kServer);
        password = Text(dialog, kPassword);
        status = Text(dialog, kStatus);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(Hex(JBR_E_CANCELLED), Hex(again));
    EXPECT_EQ(L"127.0.0.1", server);
    EXPECT_EQ(L"", password) << "the password is never shown";
    EXPECT_NE(std::wstring::npos, status.find(L"keep the present one")) << Narrow(status);
}

TEST_F(StoreDialogTest, AnFtpStoreOffersNoTlsAndAReadOnlyAccountIsRefused)
{
    const Instance type = AddType(JBR_DEVTYPE_FTP);
    VyxDeviceConfigEntry entry = Entry(type);
    ASSERT_NE(nullptr, entry);
    // Starts as true so that the check fails if the dialog is never shown.
    bool tlsShown = true;
    std::wstring refused;
    // Counted after the type is added, so an equal count at the end means the dialog added no
    // device.
    const size_t before = Devices().size();
    const DWORD rc = WithDialog(entry, type, nullptr, L"FTP server", [&](HWND dialog) {
        tlsShown = IsWindowVisible(GetDlgItem(dialog, kTls)) != FALSE;
        Type(dialog, kName, L"Read only");
        Type(dialog, kServer, L"127.0.0.1");
        Type(dialog, kPort, std::to_wstring(m_servers.Port("Ftp")));
        Type(dialog, kUser, L"reader");
        Type(dialog, kPassword, L"r3ad");
        Type(dialog, kFolder, L"stores/dialog");
        // This account's login is accepted but it may not write, so the refusal must come from
        // trying the folder, with another message than a wrong password gets.
        Press(dialog, IDOK);
        refused = Text(dialog, kStatus);
        EXPECT_TRUE(vyxtest::SaveTestShot(dialog));
        Press(dialog, IDCANCEL);
    });
    EXPECT_FALSE(tlsShown) << "FTP stores are reached without TLS";
    EXPECT_EQ(Hex(JBR_E_CANCELLED), Hex(rc));
    EXPECT_NE(std::wstring::npos, refused.find(L"refused to make or write")) << Narrow(refused);
    EXPECT_EQ(before, Devices().size()) << "nothing saved";
}

} // namespace
