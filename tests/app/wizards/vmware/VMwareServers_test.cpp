// The VMware servers page and its add-server dialog in a real sheet, on the application's language
// library, against the tests' VMware server on 127.0.0.1 through the registered plug-in; and the
// plug-in client's messages, with a stand-in object registered under the plug-in's ProgID for the
// failures the real plug-in never gives.
#include <winsock2.h>
#include "CAddVMwareServerDlg.h"
#include "CPropVMwareServers.h"
#include "OptionsTestSupport.h"
#include "Profile.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VMwareClient.h"
#include "VMwarePeer.h"
#include "VMwarePlugin.h"
#include "VyxVMware.h"
#include "WizardsIds.h"

#include "ErrorHandler/ErrorText.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using optest::LangText;
using optest::RunSheet;
using optest::ShowPage;

namespace {

// Drives the servers page through its window messages and compares the outcome with VMServers.ini,
// which the fixture writes and reads directly, past the page. RunSheet takes one action for the
// sheet and, where a dialog opens, a second one for that dialog; values are mostly captured inside
// and compared after the sheet has closed. The message tests bypass the windows:
// DoubleRegistration puts a CDoublePlugin behind the plug-in's CLSID, and MessageOf turns the
// client's exception into text. Tests that unregister the real plug-in register it again before
// they end.
const wchar_t kPassword[] = L"Vm-Pass#1";

// One server section of the file, used both as input and as result. The password is held here
// decoded; only the file has it encoded.
struct StoredServer
{
    std::wstring name, user, password, transport;
};

class VMwareServersTest : public vyxtest::WindowTest
{
protected:
    // The peer takes the folder's path at construction, so machines must stay declared before it.
    // Destruction in reverse order also ends the peer before its folder goes.
    VMwareServersTest() : peer(machines.Path()) {}

    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The registration was made when the fixture was constructed, where no ASSERT can stop the
        // test; its result is checked here.
        ASSERT_EQ(S_OK, registration.Result());
        m_script.reset(new CJobScript());
        CreateDirectoryW((machines / L"web01").c_str(), NULL);
        // The machine the peer has to offer: a folder with a .vmx file of the same name.
        machines.WriteFile(L"web01\\web01.vmx", "memsize = \"1024\"\n");
        peer.AddUser(L"admin", kPassword);
        ASSERT_TRUE(peer.Start());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the script and the peer go while the window test's environment
        // still stands.
        m_script.reset();
        peer.Stop();
        WindowTest::TearDown();
    }

    // The service call gives a narrow path, which is converted from UTF-8 for the file helpers.
    static std::wstring File()
    {
        char path[MAX_PATH] = "";
        SvcGetPathName(path, MAX_PATH, SVC_FOLDER_CONFIG, "VMServers.ini");
        return vyxtest::FromU8(path);
    }

    // Writes the count and one section per server, numbered from 0: two servers give server0 and
    // server1. Since ReadServers goes by the count, an empty list reads back as no servers
    // whatever sections the file holds.
    static void WriteServers(const std::vector<StoredServer>& servers)
    {
        ProfileHandle p;
        // A failure here ends only this helper; the calling test goes on.
        ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "VMServers.ini", &p));
        ProfilePutDword(p, L"general", L"servercount", static_cast<DWORD>(servers.size()));
        for (size_t i = 0; i < servers.size(); ++i) {
            CString section;
            section.Format(L"server%ld", static_cast<long>(i));
            ProfilePutString(p, section, L"servername", servers[i].name.c_str());
            ProfilePutString(p, section, L"username", servers[i].user.c_str());
            // The password must go through the encoding call, because the page and ReadServers
            // decode what they find.
            ProfilePutEncodedString(p, section, L"password", servers[i].password.c_str());
            ProfilePutString(p, section, L"transportmodes", servers[i].transport.c_str());
        }
    }

    // Reads the file independently of the page, so the tests see what was really stored. A file
    // that cannot be opened counts as no servers.
    static std::vector<StoredServer> ReadServers()
    {
        std::vector<StoredServer> out;
        ProfileHandle p;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "VMServers.ini", &p) != 0)
            return out;
        DWORD count = 0;
        ProfileGetDword(p, L"general", L"servercount", count);
        for (DWORD i = 0; i < count; ++i) {
            CString section, name, user, password, transport;
            section.Format(L"server%ld", static_cast<long>(i));
            ProfileGetString(p, section, L"servername", name);
            ProfileGetString(p, section, L"username", user);
            ProfileGetEncodedString(p, section, L"password", password);
            ProfileGetString(p, section, L"transportmodes", transport);
            out.push_back({name.GetString(), user.GetString(), password.GetString(), transport.GetString()});
        }
        return out;
    }

    // The texts of one column, top to bottom, read by messages from the control itself. A text
    // longer than 255 characters would be cut.
    static std::vector<std::wstring> Rows(HWND page, int column)
    {
        std::vector<std::wstring> rows;
        HWND list = ::GetDlgItem(page, IDC_VMW_LIST);
        const int n = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            wchar_t text[256] = L"";
            LVITEMW item = {};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 256;
            ::SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
            rows.push_back(text);
        }
        return rows;
    }

    // Selects the rows as a click does and sends the list's click notification.
    static void SelectRows(HWND page, std::initializer_list<int> rows)
    {
        HWND list = ::GetDlgItem(page, IDC_VMW_LIST);
        // The mask names the selected state and the state itself stays 0, so the message to item
        // -1 clears the selection of all rows.
        LVITEMW none = {};
        none.stateMask = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        for (int r : rows) {
            LVITEMW item = {};
            // Each row takes the focus in turn, so the last one listed keeps it.
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = LVIS_SELECTED | LVIS_FOCUSED;
            ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
        }
        // Changing the state by message produces no click notification, so the page is sent one by
        // hand.
        NMITEMACTIVATE click = {};
        click.hdr.hwndFrom = list;
        click.hdr.idFrom = IDC_VMW_LIST;
        click.hdr.code = NM_CLICK;
        // The click is reported on the first row given: for {0, 2} that is row 0. An empty list
        // gives -1, a click beside the rows.
        click.iItem = rows.size() ? *rows.begin() : -1;
        ::SendMessageW(page, WM_NOTIFY, IDC_VMW_LIST, reinterpret_cast<LPARAM>(&click));
    }

    // Replaces the whole text of the three fields, so a dialog can be filled again after a refused
    // attempt.
    static void FillDialog(CWnd* pDlg, const std::wstring& server, const std::wstring& user, const std::wstring& password)
    {
        ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_SERVER, server.c_str());
        ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_USER, user.c_str());
        ::SetDlgItemTextW(pDlg->m_hWnd, IDC_VMW_PASSWORD, password.c_str());
    }

    CJobScript& Script() { return *m_script; }

    // Held by pointer so that it can be created after the base SetUp and destroyed before the base
    // TearDown.
    std::unique_ptr<CJobScript> m_script;
    vyxtest::VMwarePluginRegistered registration;
    vyxtest::TempDir machines;
    vyxtest::VMwarePeer peer;
};

TEST_F(VMwareServersTest, TheListShowsTheFilesServersWithHiddenPasswords)
{
    WriteServers({{L"127.0.0.1:9001", L"admin", L"one", L"nbd"}, {L"localhost:9002", L"backup", L"two", L"hotadd"}});
    CPropVMwareServers page(&Script());
    std::vector<std::wstring> names, users, passwords;
    std::vector<LPARAM> data;
    // Start as the opposite of what is expected, so the checks fail if the sheet's action never
    // ran.
    bool removeEnabled = true, editEnabled = true;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        names = Rows(h, 0);
        users = Rows(h, 1);
        passwords = Rows(h, 2);
        HWND list = ::GetDlgItem(h, IDC_VMW_LIST);
        // The item data of a row must be its server's number in the file.
        for (int i = 0; i < 2; ++i) {
            LVITEMW item = {};
            item.mask = LVIF_PARAM;
            item.iItem = i;
            ::SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            data.push_back(item.lParam);
        }
        // Nothing is selected yet, so both buttons must be disabled.
        removeEnabled = optest::IsEnabled(h, IDC_VMW_REMOVE);
        editEnabled = optest::IsEnabled(h, IDC_VMW_EDIT);
        Shot(sheet.m_hWnd);
    });
    EXPECT_EQ((std::vector<std::wstring>{L"127.0.0.1:9001", L"localhost:9002"}), names);
    EXPECT_EQ((std::vector<std::wstring>{L"admin", L"backup"}), users);
    // The mask has eight characters for passwords of three, so it does not give the length away.
    EXPECT_EQ((std::vector<std::wstring>{L"********", L"********"}), passwords);
    EXPECT_EQ((std::vector<LPARAM>{0, 1}), data);
    EXPECT_FALSE(removeEnabled);
    EXPECT_FALSE(editEnabled);
}

TEST_F(VMwareServersTest, AServerIsAddedOnlyAfterItsTestPassesAndItsPasswordIsStoredEncoded)
{
    CPropVMwareServers page(&Script());
    // Answers every message box with OK and records its text and type for the checks below.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    bool stayedOpen = false;
    std::vector<std::wstring> rows;
    optest::SheetRun run = RunSheet(
        {&page},
        [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            // Add opens a modal dialog, so this click returns only after the dialog action has
            // finished; the rows read next already include the new server.
            vyxtest::Click(h, IDC_VMW_ADD);
            rows = Rows(h, 0);
        },
        [&](CWnd* pDlg) {
            FillDialog(pDlg, peer.Address(), L"admin", L"wrong");
            Shot(pDlg->m_hWnd, L"dialog");
            vyxtest::Click(pDlg->m_hWnd, IDOK);
            // OK runs the connection test first. After a refused login the dialog must still be
            // open, for the second attempt below.
            stayedOpen = ::IsWindow(pDlg->m_hWnd) && ::IsWindowVisible(pDlg->m_hWnd);
            EXPECT_EQ(L"wrong", vyxtest::GetText(pDlg->m_hWnd, IDC_VMW_PASSWORD)) << "the typed values stay";
            FillDialog(pDlg, peer.Address(), L"admin", kPassword);
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(stayedOpen) << "OK with a server that refuses the login closed the dialog";
    // Only the refused attempt shows a box; the successful one closes the dialog silently.
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_VMW_TEST_FAILED), boxes.Boxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type & MB_ICONMASK);
    EXPECT_EQ((std::vector<std::wstring>{peer.Address()}), rows);
    // The peer counts accepted logins only: of the two attempts just the second is in the number.
    EXPECT_EQ(1, peer.Logins());
    const std::vector<StoredServer> stored = ReadServers();
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(peer.Address(), stored[0].name);
    EXPECT_EQ(L"admin", stored[0].user);
    EXPECT_EQ(kPassword, stored[0].password);
    // The dialog is given no transport mode; a new server is stored with nbd.
    EXPECT_EQ(L"nbd", stored[0].transport);
    EXPECT_FALSE(optest::FileHolds(File(), kPassword)) << "the password is in the file in the clear";
}

TEST_F(VMwareServersTest, TheTestButtonSaysWhetherTheServerAnswersAndEmptyValuesAreNotTested)
{
    CPropVMwareServers page(&Script());
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunSheet(
        {&page}, [&](CPropertySheet& sheet) { vyxtest::Click(ShowPage(sheet, page), IDC_VMW_ADD); },
        [&](CWnd* pDlg) {
            // With the password empty the button must complain about the fields and not contact
            // the server.
            FillDialog(pDlg, peer.Address(), L"admin", L"");
            vyxtest::Click(pDlg->m_hWnd, IDC_VMW_TEST);
            FillDialog(pDlg, peer.Address(), L"admin", kPassword);
            vyxtest::Click(pDlg->m_hWnd, IDC_VMW_TEST);
            // An address from a range reserved for documentation, so no server is expected to
            // answer there.
            FillDialog(pDlg, L"192.0.2.7", L"admin", kPassword);
            vyxtest::Click(pDlg->m_hWnd, IDC_VMW_TEST);
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
    // Three presses give three boxes, in the order of the fills: empty, passed, failed.
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_VMW_FIELDS_EMPTY), boxes.Boxes()[0].text);
    EXPECT_EQ(LangText(IDS_VMW_TEST_PASSED), boxes.Boxes()[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), boxes.Boxes()[1].type & MB_ICONMASK);
    EXPECT_EQ(LangText(IDS_VMW_TEST_FAILED), boxes.Boxes()[2].text);
    // The empty values were stopped in the dialog and the third attempt went to another address,
    // so the peer saw one login.
    EXPECT_EQ(1, peer.Logins()) << "only the complete values were tested";
    EXPECT_TRUE(ReadServers().empty()) << "a cancelled dialog added a server";
}

// Removes two rows at once that are not neighbours. Of servers 0 to 3, numbers 0 and 2 go; b:2
// moves from 1 to 0 and d:4 from 3 to 1. Renumbering after the first removal would make the second
// hit the wrong server.
TEST_F(VMwareServersTest, RemovingRenumbersFromTheOriginalNumbers)
{
    WriteServers({{L"a:1", L"ua", L"secret-a-1", L"nbd"}, {L"b:2", L"ub", L"secret-b-2", L"san"},
                  {L"c:3", L"uc", L"secret-c-3", L"nbd"}, {L"d:4", L"ud", L"secret-d-4", L""}});
    CPropVMwareServers page(&Script());
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    bool removeEnabled = false, editEnabled = true;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        SelectRows(h, {0, 2});
        removeEnabled = optest::IsEnabled(h, IDC_VMW_REMOVE);
        editEnabled = optest::IsEnabled(h, IDC_VMW_EDIT);
        vyxtest::Click(h, IDC_VMW_REMOVE);
    });
    EXPECT_TRUE(removeEnabled);
    // Edit works on a single server, Remove on any selection that is not empty.
    EXPECT_FALSE(editEnabled) << "two rows selected";
    ASSERT_EQ(1u, boxes.Boxes().size()) << "one question for all the rows";
    EXPECT_EQ(LangText(IDS_VMW_REMOVE_QUESTION), boxes.Boxes()[0].text);
    const std::vector<StoredServer> stored = ReadServers();
    ASSERT_EQ(2u, stored.size());
    EXPECT_EQ(L"b:2", stored[0].name);
    // A moved server must keep its own password and transport mode, not take over those of the
    // section it moves into.
    EXPECT_EQ(L"secret-b-2", stored[0].password);
    EXPECT_EQ(L"san", stored[0].transport);
    EXPECT_EQ(L"d:4", stored[1].name);
    EXPECT_EQ(L"secret-d-4", stored[1].password);
    EXPECT_FALSE(optest::FileHolds(File(), L"secret-b-2")) << "a moved password is in the clear";
    // Two servers need only server0 and server1; the old section of c:3 must be gone from the
    // file, not merely left out of the count.
    EXPECT_EQ(std::string::npos, vyxtest::ReadBytes(File()).find("[server2]")) << "a section beyond the count stays";
}

TEST_F(VMwareServersTest, TheDeleteKeyAsksAndNoKeepsEverything)
{
    WriteServers({{L"a:1", L"ua", L"pa", L"nbd"}});
    CPropVMwareServers page(&Script());
    // Answers the question with No.
    vyxtest::MessageBoxAnswerer boxes(IDNO);
    std::vector<std::wstring> rows;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        SelectRows(h, {0});
        // The notification a list control sends its parent for a key, built by hand so that no
        // keyboard focus is needed.
        NMLVKEYDOWN key = {};
        key.hdr.hwndFrom = ::GetDlgItem(h, IDC_VMW_LIST);
        key.hdr.idFrom = IDC_VMW_LIST;
        key.hdr.code = LVN_KEYDOWN;
        key.wVKey = VK_DELETE;
        ::SendMessageW(h, WM_NOTIFY, IDC_VMW_LIST, reinterpret_cast<LPARAM>(&key));
        rows = Rows(h, 0);
    });
    // The question proves that the key reached the removal code; the unchanged row and file prove
    // that No stopped it.
    EXPECT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ((std::vector<std::wstring>{L"a:1"}), rows);
    EXPECT_EQ(1u, ReadServers().size());
}

// Row 0 starts with an empty transport mode and must end with nbd; row 1 has hotadd and must keep
// it. Both end with the peer's address, so two entries for one server are accepted.
TEST_F(VMwareServersTest, EditingKeepsTheTransportModeOrGivesAnEmptyOneNbd)
{
    WriteServers({{peer.Address(), L"admin", L"old", L""}, {L"b:2", L"ub", L"pb", L"hotadd"}});
    // Each row gets a page of its own, so the second pass starts from the file the first one
    // saved.
    for (int row : {0, 1}) {
        CPropVMwareServers page(&Script());
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        std::wstring shownPassword;
        bool editEnabled = false;
        RunSheet(
            {&page},
            [&](CPropertySheet& sheet) {
                HWND h = ShowPage(sheet, page);
                SelectRows(h, {row});
                editEnabled = optest::IsEnabled(h, IDC_VMW_EDIT);
                vyxtest::Click(h, IDC_VMW_EDIT);
            },
            [&](CWnd* pDlg) {
                // Read before the fields are refilled: the edit dialog must offer the stored
                // password decoded, not the list's mask.
                shownPassword = vyxtest::GetText(pDlg->m_hWnd, IDC_VMW_PASSWORD);
                FillDialog(pDlg, peer.Address(), L"admin", kPassword);
                vyxtest::Click(pDlg->m_hWnd, IDOK);
            });
        EXPECT_TRUE(editEnabled);
        EXPECT_EQ(row == 0 ? L"old" : L"pb", shownPassword) << "the dialog shows the decoded password";
    }
    const std::vector<StoredServer> stored = ReadServers();
    ASSERT_EQ(2u, stored.size());
    EXPECT_EQ(L"nbd", stored[0].transport);
    EXPECT_EQ(L"hotadd", stored[1].transport);
    EXPECT_EQ(peer.Address(), stored[1].name);
    EXPECT_EQ(kPassword, stored[1].password);
}

TEST_F(VMwareServersTest, CancellingTheEditWritesNothing)
{
    WriteServers({{L"a:1", L"ua", L"pa", L""}});
    // The raw bytes are compared, so even a rewrite of the same servers in another form would be
    // noticed.
    const std::string before = vyxtest::ReadBytes(File());
    CPropVMwareServers page(&Script());
    RunSheet(
        {&page},
        [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            SelectRows(h, {0});
            vyxtest::Click(h, IDC_VMW_EDIT);
            // Runs after the dialog was cancelled, since the click on Edit returns only then; the
            // page must not count as changed.
            EXPECT_FALSE(page.IsChanged());
        },
        [&](CWnd* pDlg) {
            FillDialog(pDlg, L"changed:9", L"x", L"y");
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
    EXPECT_EQ(before, vyxtest::ReadBytes(File()));
    // The file was released: it can be written at once.
    WriteServers({});
    EXPECT_TRUE(ReadServers().empty());
}

// ---- The client's messages --------------------------------------------------------------------

// A stand-in plug-in whose Initialize and CheckConnection answer what the test sets.
class CDoublePlugin : public IVMwareBackupRestore
{
public:
    // The result in check is also the answer of List, Backup and Restore, so one setting makes all
    // the operations fail or succeed.
    HRESULT initialize = S_OK, check = S_OK;
    // Given out as the plug-in's reason whatever the results are; empty stands for a plug-in with
    // nothing to say.
    std::wstring text;
    // Hands out the same object for its three interfaces without counting the reference, because
    // the test's stack frame owns it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IVMwareBackupRestore)) {
            *ppv = static_cast<IVMwareBackupRestore*>(this);
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    // Fixed values: the object lives on the stack and must not delete itself when the client
    // releases it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The IDispatch methods are not needed: the client's calls tested here go through the
    // interface's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    // The string is newly allocated on each call and belongs to the caller, as COM requires of an
    // out parameter.
    HRESULT STDMETHODCALLTYPE GetLastErrorText(BSTR* p) override
    {
        *p = SysAllocString(text.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize() override { return initialize; }
    HRESULT STDMETHODCALLTYPE CheckConnection(VMwareRequestBlock*) override { return check; }
    HRESULT STDMETHODCALLTYPE List(VMwareRequestBlock*, SAFEARRAY** pp) override
    {
        // On failure the array pointer is left untouched; the client must not use it.
        if (FAILED(check))
            return check;
        *pp = SafeArrayCreateVector(VT_BSTR, 0, 3);
        const wchar_t* names[] = {L"m1", L"m2", L"m3"};
        for (LONG i = 0; i < 3; ++i) {
            // SafeArrayPutElement stores a copy of the string, so the original is freed in each
            // round.
            BSTR b = SysAllocString(names[i]);
            SafeArrayPutElement(*pp, &i, b);
            SysFreeString(b);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Backup(VMwareRequestBlock*) override { return check; }
    HRESULT STDMETHODCALLTYPE Restore(VMwareRequestBlock*) override { return check; }
};

// Gives every client the same plug-in object rather than a new one, so a test can change the
// answers between calls and the next call sees them.
class CDoubleFactory : public IClassFactory
{
public:
    explicit CDoubleFactory(CDoublePlugin& p) : m_plugin(p) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = this;
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** ppv) override
    {
        return m_plugin.QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    // Only a reference: the plug-in must be declared before the registration so that it outlives
    // it.
    CDoublePlugin& m_plugin;
};

// The stand-in takes the plug-in's CLSID in this process while it lives.
class DoubleRegistration
{
public:
    // The class object is registered for multiple use, because the client may create the plug-in
    // again for each call. The result is kept for Result(), as a constructor cannot return it.
    explicit DoubleRegistration(CDoublePlugin& p) : m_factory(p), m_cookie(0)
    {
        m_hr = CoRegisterClassObject(CLSID_VyxVMwareBackupRestore, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &m_cookie);
    }
    // Revokes only what was registered. The body runs before the members are destroyed, so COM
    // lets go of the factory while it still exists.
    ~DoubleRegistration()
    {
        if (SUCCEEDED(m_hr))
            CoRevokeClassObject(m_cookie);
    }
    HRESULT Result() const { return m_hr; }

private:
    CDoubleFactory m_factory;
    DWORD m_cookie;
    HRESULT m_hr;
};

// Runs a call that must fail and returns its message, checking the exception's identifier on the
// way. A call that throws nothing is recorded as a failure and gives an empty string; exceptions
// of another type pass through.
std::wstring MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (VMwareBackupRestoreException& e) {
        EXPECT_EQ(L"VMware:1", e.GetIdentifier());
        return e.GetMessage();
    }
    ADD_FAILURE() << "no VMwareBackupRestoreException";
    return std::wstring();
}

TEST_F(VMwareServersTest, TheClientNamesTheFailingStepAndThePluginsReason)
{
    CDoublePlugin plugin;
    DoubleRegistration reg(plugin);
    ASSERT_EQ(S_OK, reg.Result());
    VMwareRequest request;
    request.strServerName = L"s";

    // With no reason from the plug-in the message starts with the line break that would follow the
    // reason, and this step adds no system error text.
    plugin.initialize = E_FAIL;
    plugin.text = L"";
    EXPECT_EQ(L"\nInitialize failed", MessageOf([&] { VMwareCheckConnection(request); }));

    plugin.initialize = S_OK;
    plugin.check = E_ACCESSDENIED;
    plugin.text = L"The server said no.";
    // Three lines are expected: the plug-in's reason, the step that failed and the system's text
    // for the result code.
    const std::wstring expected = L"The server said no.\nVMware check connection failed\n" + FormatErrorText(static_cast<DWORD>(E_ACCESSDENIED));
    EXPECT_EQ(expected, MessageOf([&] { VMwareCheckConnection(request); }));
    // The same failure through another operation: only the line naming the step differs.
    EXPECT_EQ(L"The server said no.\nVMware backup failed\n" + FormatErrorText(static_cast<DWORD>(E_ACCESSDENIED)),
              MessageOf([&] { VMwareBackup(request); }));

    CStringList names;
    // An entry already in the list shows whether a failed call leaves the caller's names alone and
    // a successful one appends to them.
    names.AddTail(L"existing");
    CString error;
    // Listing reports failure by its return value and gives only the plug-in's reason, without the
    // step or the system text.
    EXPECT_FALSE(VMwareList(names, request, error));
    EXPECT_EQ(L"The server said no.", std::wstring(error));
    EXPECT_EQ(1, names.GetCount());

    plugin.check = S_OK;
    EXPECT_TRUE(VMwareList(names, request, error));
    std::vector<std::wstring> got;
    for (POSITION pos = names.GetHeadPosition(); pos;)
        got.push_back(names.GetNext(pos).GetString());
    // The three names follow the existing entry in the order of the plug-in's array.
    EXPECT_EQ((std::vector<std::wstring>{L"existing", L"m1", L"m2", L"m3"}), got);
    EXPECT_TRUE(VMwareCheckConnection(request));
}

TEST_F(VMwareServersTest, UnregisteredThePluginIsAbsentAndTheTestFails)
{
    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(false));
    EXPECT_FALSE(IsVMwarePluginAvailable());
    EXPECT_TRUE(GetInprocServerPath(VYX_VMWARE_PROGID).IsEmpty());
    CLSID clsid;
    // The same lookup is made here to get its result code, so the expected message follows the
    // system instead of a fixed number.
    const HRESULT hr = CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid);
    // There is no object to ask for a reason, so the message starts directly with the failing
    // call.
    EXPECT_EQ(L"CLSIDFromProgID() failed\n" + FormatErrorText(static_cast<DWORD>(hr)),
              MessageOf([] { VMwareProbePlugin(); }));

    CPropVMwareServers page(&Script());
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    RunSheet(
        {&page}, [&](CPropertySheet& sheet) { vyxtest::Click(ShowPage(sheet, page), IDC_VMW_ADD); },
        [&](CWnd* pDlg) {
            FillDialog(pDlg, peer.Address(), L"admin", kPassword);
            vyxtest::Click(pDlg->m_hWnd, IDC_VMW_TEST);
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
    ASSERT_EQ(1u, boxes.Boxes().size());
    // The dialog shows the same text as for a refused login; the cause is not told apart here.
    EXPECT_EQ(LangText(IDS_VMW_TEST_FAILED), boxes.Boxes()[0].text);
    // The test failed before anything reached the peer, although it is running and the values are
    // right.
    EXPECT_EQ(0, peer.Logins());

    ASSERT_EQ(S_OK, vyxtest::RegisterVMwarePlugin(true));
    EXPECT_TRUE(IsVMwarePluginAvailable());
    // Find gives -1 when the text is absent, so this asks that the path names the plug-in's DLL.
    EXPECT_NE(-1, GetInprocServerPath(VYX_VMWARE_PROGID).Find(L"VyxVMware.dll"));
}

} // namespace
