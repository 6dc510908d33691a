// The management agent's page: the server address and group read from and written into the
// agent's XML file (safely, the rest of the file kept), the checks of host and port, a file
// without its settings, the identity that keeps the group, and the agent's service started and
// stopped from the page through net.exe.
#include "CPropZelqServerConfig.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"
#include "Registry/CRegistry.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "Vyxw32sup.h"

#include <shlobj.h>
#include <memory>
#include <vector>

using namespace optest;
using vyxtest::GetText;

namespace {

// The agent tests create, open and delete a real service under this name in the service manager.
// It must match the name the page itself looks up, because the missing-service test expects this
// text inside the reported message.
const wchar_t kService[] = L"Backup Client Agent Service";
const wchar_t kIdentityKey[] = L"Software\\Zelqtek\\Zelq";

// Builds a complete agent configuration around one address and one group. Both are pasted in
// unescaped, so callers must pass text without XML special characters. With endpoint false only
// the endpoint element goes and an empty client element stays. The comment, the Other key and the
// binding attribute are there so that a rewrite can be checked for keeping what it does not own.
std::string Config(const std::string& address, const std::string& group, bool endpoint = true)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<configuration>\r\n  <!-- kept as it is -->\r\n"
           "  <appSettings>\r\n    <add key=\"Other\" value=\"1\" />\r\n    <add key=\"DefaultSubscriptionGroup\" value=\"" +
           group + "\" />\r\n  </appSettings>\r\n  <system.serviceModel>\r\n    <client>\r\n" +
           (endpoint ? "      <endpoint name=\"AgentService\" address=\"" + address + "\" binding=\"netTcpBinding\" />\r\n" : "") +
           "    </client>\r\n  </system.serviceModel>\r\n</configuration>\r\n";
}

// RecordReport is a free function without a context argument, so what it collects has to live at
// namespace scope. SetUp clears the list, otherwise one test would see the reports of the one
// before.
std::vector<std::wstring> g_reports;
void RecordReport(LPCWSTR, LPCWSTR lpszMessage)
{
    g_reports.push_back(lpszMessage);
}

// Runs the page against the real configuration path and a real registry key, so the tests need
// write access to both. The configuration file is not removed in TearDown: each test on this
// fixture therefore writes or deletes it before it opens a page. The Identity value starts empty,
// and reports go to g_reports for as long as a test runs.
class AgentPageTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
        // The path arrives as UTF-8, where one UTF-16 unit takes at most three bytes, hence
        // MAX_PATH * 3. It is converted to wide characters before any file call uses it.
        char path[MAX_PATH * 3] = {};
        SvcGetPathMap(SVC_FOLDER_CONFIG, path);
        wchar_t wide[MAX_PATH * 2] = {};
        SvcUtf8ToUnicode(wide, path);
        m_folder = wide;
        // Names are joined with their own backslash below, so trailing ones are cut first: "C:\X\"
        // becomes "C:\X", and the file is then "C:\X\Ostrane.Agent.Service.exe.config".
        while (!m_folder.empty() && m_folder.back() == L'\\')
            m_folder.pop_back();
        m_config = m_folder + L"\\Ostrane.Agent.Service.exe.config";
        // This also creates missing parent folders. An already existing folder is reported as an
        // error code, which is why the result is not tested here.
        SHCreateDirectoryExW(NULL, m_folder.c_str(), NULL);
        CRegistry::CreateKey(HKEY_LOCAL_MACHINE, kIdentityKey);
        SetIdentity(L"");
        g_reports.clear();
        // The previous reporter is kept so that TearDown can put it back; without that, later
        // tests in the same process would still report into g_reports.
        m_oldReporter = CPropZelqServerConfig::SetErrorReporter(RecordReport);
    }
    void TearDown() override
    {
        CPropZelqServerConfig::SetErrorReporter(m_oldReporter);
        CRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kIdentityKey, L"Identity");
        m_script.reset();
        WindowTest::TearDown();
    }
    void SetIdentity(const wchar_t* value)
    {
        HKEY key = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kIdentityKey, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL));
        // The size of a REG_SZ value is given in bytes and includes the terminating null:
        // "machine-0042" has 12 characters, so (12 + 1) * 2 = 26 bytes.
        RegSetValueExW(key, L"Identity", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Counts plain files only, so "." and ".." and subfolders do not matter. A folder that cannot
    // be listed counts as 0.
    size_t FilesInFolder()
    {
        size_t n = 0;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((m_folder + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already delivered the first entry, so it must be counted before
            // FindNextFileW overwrites it.
            do
                n += (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
            while (FindNextFileW(h, &found));
            FindClose(h);
        }
        return n;
    }
    CJobScript& Script() { return *m_script; }
    std::unique_ptr<CJobScript> m_script;
    std::wstring m_folder, m_config;
    CPropZelqServerConfig::ErrorReporter m_oldReporter = NULL;
};

TEST(AgentAddress, OnlyNetTcpAddressesAreTakenApart)
{
    // The scheme is compared without regard to case, and "net.tc" covers input shorter than the
    // scheme. Without a colon after the scheme the address still parses, and the text before the
    // slash is returned as the port with an empty host.
    struct Case
    {
        const wchar_t* address;
        bool ok;
        const wchar_t* host;
        const wchar_t* port;
    } const cases[] = {{L"net.tcp://mgmt.example.com:8523/AgentService", true, L"mgmt.example.com", L"8523"},
                       {L"NET.TCP://10.0.0.5:1/AgentService", true, L"10.0.0.5", L"1"},
                       {L"net.tcp://hostonly/AgentService", true, L"", L"hostonly"},
                       {L"http://mgmt.example.com:8523/AgentService", false, L"", L""},
                       {L"", false, L"", L""},
                       {L"net.tc", false, L"", L""}};
    for (const Case& c : cases) {
        // Both strings start filled, so a refused address passes only if ParseAddress empties them
        // rather than leaving them untouched.
        CString host = L"x", port = L"y";
        EXPECT_EQ(c.ok, CPropZelqServerConfig::ParseAddress(c.address, host, port)) << vyxtest::U8(c.address);
        EXPECT_EQ(c.host, std::wstring(host)) << vyxtest::U8(c.address);
        EXPECT_EQ(c.port, std::wstring(port)) << vyxtest::U8(c.address);
    }
    for (const wchar_t* good : {L"mgmt.example.com", L"10.0.0.5", L"a", L"host-1"})
        EXPECT_TRUE(CPropZelqServerConfig::IsValidHost(good)) << vyxtest::U8(good);
    // Refused are characters that would change the structure of the address or of the quoted XML
    // attribute (slash, colon, quote, blank), a leading hyphen and an empty part between two dots.
    for (const wchar_t* bad : {L"", L"bad host", L"a/b", L"x\"y", L"-a", L"a..b", L"h:1", L"a.b/"})
        EXPECT_FALSE(CPropZelqServerConfig::IsValidHost(bad)) << vyxtest::U8(bad);
    for (const wchar_t* good : {L"1", L"65535", L"8523"})
        EXPECT_TRUE(CPropZelqServerConfig::IsValidPort(good)) << vyxtest::U8(good);
    // Just past both ends of 1 to 65535, and texts that a lenient number conversion would accept:
    // "80a" would read as 80, and so would "+80" and " 80".
    for (const wchar_t* bad : {L"", L"0", L"65536", L"80a", L"+80", L" 80", L"999999"})
        EXPECT_FALSE(CPropZelqServerConfig::IsValidPort(bad)) << vyxtest::U8(bad);
}

TEST_F(AgentPageTest, ShowsAndRewritesTheAgentSettings)
{
    ASSERT_TRUE(vyxtest::WriteBytes(m_config, Config("net.tcp://old.example.com:8523/AgentService", "Branch 7")));
    SetIdentity(L"machine-0042");
    Script().ZelqDeviceControl = 0;
    // Counted after the configuration was written, so a rewrite that replaces the file leaves the
    // number equal, while a forgotten temporary file raises it by one.
    const size_t filesBefore = FilesInFolder();
    CPropZelqServerConfig page(&Script());
    std::wstring host, port, group, heading;
    bool groupDisabled = false;
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    // The lambda works on the open sheet and only copies values out. The file and the script are
    // checked after RunSheet returns, because the page writes them on OK.
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        host = GetText(h, IDC_AGT_HOST);
        port = GetText(h, IDC_AGT_PORT);
        group = GetText(h, IDC_AGT_GROUP);
        heading = GetText(h, IDC_AGT_HEADING);
        groupDisabled = !IsEnabled(h, IDC_AGT_GROUP);
        Shot(sheet.m_hWnd);
        vyxtest::TypeText(h, IDC_AGT_HOST, L"new.example.com");
        vyxtest::SetCheck(h, IDC_AGT_DEVICE_CONTROL, BST_CHECKED);
    });
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(L"old.example.com", host);
    EXPECT_EQ(L"8523", port);
    EXPECT_EQ(L"Branch 7", group);
    EXPECT_EQ(LangText(IDS_AGT_HEADING), heading);
    EXPECT_TRUE(groupDisabled) << "a machine with an identity keeps its group";
    const std::string after = vyxtest::ReadBytes(m_config);
    // Only the host was typed. The port 8523 and the path /AgentService must come through from the
    // old address when it is put together again.
    EXPECT_NE(std::string::npos, after.find("address=\"net.tcp://new.example.com:8523/AgentService\"")) << after;
    EXPECT_NE(std::string::npos, after.find("value=\"Branch 7\"")) << after;
    EXPECT_NE(std::string::npos, after.find("<!-- kept as it is -->")) << after;
    EXPECT_NE(std::string::npos, after.find("key=\"Other\" value=\"1\"")) << after;
    EXPECT_NE(std::string::npos, after.find("binding=\"netTcpBinding\"")) << after;
    EXPECT_EQ(filesBefore, FilesInFolder()) << "no temporary file is left";
    EXPECT_EQ(1, Script().ZelqDeviceControl);
}

TEST_F(AgentPageTest, HostAndPortAreCheckedOnOk)
{
    // A message of 0 marks a pair that must be accepted. A malformed host gets the same message as
    // an empty one, while a port that is present but unusable gets the range message.
    struct Case
    {
        const wchar_t *host, *port;
        UINT message;
    } const cases[] = {{L"", L"8523", IDS_AGT_HOST_PORT_EMPTY}, {L"mgmt", L"", IDS_AGT_HOST_PORT_EMPTY},
                       {L"bad host", L"8523", IDS_AGT_HOST_PORT_EMPTY}, {L"mgmt", L"0", IDS_AGT_PORT_RANGE},
                       {L"mgmt", L"65536", IDS_AGT_PORT_RANGE},        {L"mgmt", L"80a", IDS_AGT_PORT_RANGE},
                       {L"mgmt", L"65535", 0},                         {L"mgmt", L"1", 0}};
    for (const Case& c : cases) {
        // Written anew for each case, since an accepted pair changes the file and the refused ones
        // are compared with the exact original bytes.
        const std::string original = Config("net.tcp://old:8523/AgentService", "G");
        ASSERT_TRUE(vyxtest::WriteBytes(m_config, original));
        CPropZelqServerConfig page(&Script());
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        const SheetRun run = RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            vyxtest::TypeText(h, IDC_AGT_HOST, c.host);
            vyxtest::TypeText(h, IDC_AGT_PORT, c.port);
        });
        EXPECT_EQ(c.message != 0, run.okRefused) << vyxtest::U8(c.host) << ":" << vyxtest::U8(c.port);
        if (c.message) {
            ASSERT_FALSE(boxes.Boxes().empty());
            EXPECT_EQ(LangText(c.message), boxes.Boxes()[0].text);
            EXPECT_EQ(original, vyxtest::ReadBytes(m_config)) << "nothing written";
        } else {
            EXPECT_NE(std::string::npos, vyxtest::ReadBytes(m_config).find("net.tcp://mgmt:" + vyxtest::U8(c.port) + "/AgentService"));
        }
    }
}

TEST_F(AgentPageTest, AFileWithoutItsSettingsIsLeftAlone)
{
    struct Case
    {
        const char* name;
        std::string content;
    } const cases[] = {{"no endpoint", Config("", "G", false)}, {"not XML", "<configuration><unclosed>"}, {"no file", ""}};
    for (const Case& c : cases) {
        // The file of the previous case is removed first. Empty content then means that no file
        // exists at all, and the later comparison with "" holds because reading a missing file
        // yields no bytes.
        DeleteFileW(m_config.c_str());
        if (!c.content.empty()) {
            ASSERT_TRUE(vyxtest::WriteBytes(m_config, c.content));
        }
        Script().ZelqDeviceControl = 0;
        CPropZelqServerConfig page(&Script());
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        std::wstring host;
        const SheetRun run = RunSheet({&page}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            host = GetText(h, IDC_AGT_HOST);
            // Host and port are valid here, so OK is not refused by the input checks; the file
            // must stay unchanged solely because it lacks the settings.
            vyxtest::TypeText(h, IDC_AGT_HOST, L"typed");
            vyxtest::TypeText(h, IDC_AGT_PORT, L"99");
            vyxtest::SetCheck(h, IDC_AGT_DEVICE_CONTROL, BST_CHECKED);
        });
        EXPECT_FALSE(run.okRefused) << c.name;
        ASSERT_FALSE(boxes.Boxes().empty()) << c.name;
        EXPECT_EQ(LangText(IDS_AGT_CONFIG_MISSING), boxes.Boxes()[0].text) << c.name;
        EXPECT_EQ(L"", host) << c.name;
        EXPECT_EQ(c.content, vyxtest::ReadBytes(m_config)) << c.name << ": nothing written";
        EXPECT_EQ(1, Script().ZelqDeviceControl) << c.name << ": the check box still works";
    }
}

TEST_F(AgentPageTest, StartsAndStopsTheAgentService)
{
    ASSERT_TRUE(vyxtest::WriteBytes(m_config, Config("net.tcp://mgmt:8523/AgentService", "G")));
    const std::wstring program = vyxtest::ProgramPath(L"agent_test_service.exe");
    ASSERT_TRUE(vyxtest::Exists(program)) << vyxtest::U8(program);
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    ASSERT_TRUE(manager != NULL);
    SC_HANDLE old = OpenServiceW(manager, kService, SERVICE_ALL_ACCESS);
    // A service left by an interrupted run would make CreateServiceW fail. It is stopped and its
    // handle closed because Windows removes a deleted service only once it has stopped and no
    // handle to it is open.
    if (old) {
        SERVICE_STATUS s;
        ControlService(old, SERVICE_CONTROL_STOP, &s);
        DeleteService(old);
        CloseServiceHandle(old);
    }
    // The quotes keep a path with blanks in one piece; unquoted, the service manager could take
    // the part before the first blank for the program.
    const std::wstring command = L"\"" + program + L"\"";
    // Registered as a manual service on purpose, so that the change to automatic start checked at
    // the end can only come from the page.
    SC_HANDLE service = CreateServiceW(manager, kService, kService, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), NULL, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(service != NULL) << GetLastError();
    CPropZelqServerConfig page(&Script());
    std::wstring before, beforeState, running, runningState, stopped;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::PumpPending();
        before = GetText(h, IDC_AGT_TOGGLE);
        beforeState = GetText(h, IDC_AGT_STATE);
        // The caption is read directly after the click, so the page must have finished starting
        // the service and updated its controls by the time the click returns. The second click
        // relies on the same.
        vyxtest::Click(h, IDC_AGT_TOGGLE);
        running = GetText(h, IDC_AGT_TOGGLE);
        runningState = GetText(h, IDC_AGT_STATE);
        Shot(sheet.m_hWnd, L"running");
        vyxtest::Click(h, IDC_AGT_TOGGLE);
        stopped = GetText(h, IDC_AGT_TOGGLE);
    });
    // State and configuration are collected and the service deleted before the first check, so
    // that a failing assertion cannot leave it registered on the machine.
    SERVICE_STATUS status = {};
    QueryServiceStatus(service, &status);
    DWORD needed = 0;
    // 8 KB is the documented maximum for this query. The strings that config points to lie in the
    // same buffer, which must therefore outlive config.
    std::vector<BYTE> buffer(8192);
    QUERY_SERVICE_CONFIGW* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    const BOOL read = QueryServiceConfigW(service, config, static_cast<DWORD>(buffer.size()), &needed);
    if (status.dwCurrentState != SERVICE_STOPPED)
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_EQ(LangText(IDS_AGT_START), before);
    EXPECT_EQ(LangText(IDS_AGT_STOPPED), beforeState);
    EXPECT_EQ(LangText(IDS_AGT_STOP), running);
    EXPECT_EQ(LangText(IDS_AGT_RUNNING), runningState);
    EXPECT_EQ(LangText(IDS_AGT_START), stopped);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<DWORD>(SERVICE_AUTO_START), config->dwStartType) << "a manual service starts automatically after a start";
    for (const std::wstring& r : g_reports)
        ADD_FAILURE() << "reported: " << vyxtest::U8(r);
}

// Needs a machine on which no service of this name is registered; the start and stop test deletes
// the one it creates.
TEST_F(AgentPageTest, AMissingServiceIsReportedAndTheStateUnknown)
{
    ASSERT_TRUE(vyxtest::WriteBytes(m_config, Config("net.tcp://mgmt:8523/AgentService", "G")));
    CPropZelqServerConfig page(&Script());
    std::wstring state, button;
    // Both flags start with the opposite of the expected result, so the checks fail if the lambda
    // never gets to set them.
    bool buttonOn = true, stateOn = false;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        ShowPage(sheet, page);
        vyxtest::PumpPending();
        state = vyxtest::GetText(page.m_hWnd, IDC_AGT_STATE);
        button = vyxtest::GetText(page.m_hWnd, IDC_AGT_TOGGLE);
        buttonOn = ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, IDC_AGT_TOGGLE)) != FALSE;
        stateOn = ::IsWindowEnabled(::GetDlgItem(page.m_hWnd, IDC_AGT_STATE)) != FALSE;
        Shot(sheet.m_hWnd, L"missing");
    });
    // The page says that the service is not there, and its button keeps its caption but is off.
    EXPECT_EQ(std::wstring(Language().Text(IDS_AGT_NOT_INSTALLED).GetString()), state);
    EXPECT_TRUE(stateOn);
    EXPECT_EQ(std::wstring(Language().Text(IDS_AGT_START).GetString()), button);
    EXPECT_FALSE(buttonOn);
    ASSERT_FALSE(g_reports.empty());
    // A find result of 0 means that the message begins with this text. What follows the prefix is
    // left open.
    EXPECT_EQ(0u, g_reports[0].find(L"GetServiceStatus: OpenService(Backup Client Agent Service) Failed: ")) << vyxtest::U8(g_reports[0]);
}

} // namespace
