// The welcome view in the real main frame, on the application's language library, with the engine
// in the test process: its lists of logs and schedules, its clicks, its tiles and its web panel.
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "ShellIds.h"
#include "TestFiles.h"
#include "VyxEngine.h"
#include "WindowTest.h"
#include "WizardsIds.h"
#include "welcome/CWelcomeView.h"
#include "TestTempDir.h"
#include "update/UpdateInstaller.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <time.h>
#include <algorithm>
#include <vector>

CKestBackXApp theApp;

namespace {

std::vector<std::wstring> g_opened;

BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

BOOL Offline()
{
    return FALSE;
}

class WelcomeViewTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        _wputenv(L"TZ=");
        _tzset();
        g_opened.clear();
        m_oldOpen = SetOpenAddressRoutine(RecordOpen);
        m_oldOnline = CWelcomeView::SetOnlineCheck(Offline);
        ASSERT_NO_FATAL_FAILURE(apptest::PrepareApplication(theApp, L"VyxWelcomeTests"));
        theApp.m_pControl = Engine();
        theApp.m_bInstalledDR = FALSE;
        theApp.m_bInstalledAV = FALSE;
        ASSERT_NO_FATAL_FAILURE(apptest::CreateMainFrame(theApp, m_pFrame));
    }
    void TearDown() override
    {
        apptest::DestroyMainFrame(theApp);
        theApp.m_pControl = NULL;
        SetOpenAddressRoutine(m_oldOpen);
        CWelcomeView::SetOnlineCheck(m_oldOnline);
        WindowTest::TearDown();
    }

    CWelcomeView* Open()
    {
        CWelcomeView* view = new CWelcomeView;
        EXPECT_TRUE(m_pFrame->AddView(view));
        m_pFrame->ShowWindow(SW_SHOW);
        EXPECT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
        vyxtest::PumpPending();
        return view;
    }

    void AddLog(long id, long errors, long warnings)
    {
        JBR_LOG_INFO info;
        memset(&info, 0, sizeof(info));
        info.logId = id;
        info.jobType = 1;
        info.numErrors = errors;
        info.numWarnings = warnings;
        info.hasLogFile = 1;
        wcsncpy(info.logDescription, L"welcome", 99);
        ASSERT_EQ(0u, Engine()->JbrAddLog(&info));
    }

    std::wstring SaveScript(const std::wstring& name, int wizardMode)
    {
        const std::wstring folder(CKestBackXApp::GetPathMap(SVC_FOLDER_SCRIPTS));
        SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
        CJobScript script;
        script.JobType = 1;
        script.WizardMode = wizardMode;
        CString path((folder + L"\\" + name + L".scr").c_str());
        EXPECT_EQ(0u, script.SaveScript(path));
        return std::wstring(path.GetString());
    }

    long AddSchedule(const std::wstring& script, LONGLONG start)
    {
        JBR_SCHEDULE record;
        memset(&record, 0, sizeof(record));
        wcsncpy_s(record.scriptPath, 4096, script.c_str(), _TRUNCATE);
        wcsncpy_s(record.schName, 100, L"Welcome", _TRUNCATE);
        record.schMode = 1;
        record.startTime = start;
        long id = 0;
        EXPECT_EQ(0u, Engine()->JbrAddSchedule(&record, &id));
        return id;
    }

    static std::vector<CXTPTaskPanelGroupItem*> Items(CWelcomeView* view, UINT group)
    {
        std::vector<CXTPTaskPanelGroupItem*> out;
        CXTPTaskPanelGroup* g = view->Panel().FindGroup(group);
        for (int i = 0; g && i < g->GetItems()->GetCount(); ++i)
            out.push_back(g->GetItems()->GetAt(i));
        return out;
    }

    static std::vector<DWORD_PTR> TileData(CTileCtrl& tiles)
    {
        std::vector<DWORD_PTR> out;
        for (int i = 0; i < tiles.GetItemCount(); ++i)
            out.push_back(tiles.GetItemData(i));
        return out;
    }

    std::wstring LangText(UINT id) { return std::wstring(Language().Text(id)); }

    CMainFrame* m_pFrame = NULL;
    VYX_OPEN_ADDRESS m_oldOpen = NULL;
    CWelcomeView::OnlineCheck m_oldOnline = NULL;
};

TEST_F(WelcomeViewTest, TheNewestLogsAndTheEarliestSchedulesAreListedWithTheirIcons)
{
    const long base = 1600000000;
    for (int i = 0; i < 11; ++i)
        AddLog(base + i * 3600, i == 10 ? 2 : 0, i == 9 ? 1 : 0);
    const std::wstring script = SaveScript(L"welcome-plain", 0);
    const LONGLONG now = time(NULL);
    const LONGLONG starts[] = {now + 9000, now + 3600, now + 7200, now + 86400, now + 5400};
    for (LONGLONG s : starts)
        AddSchedule(script, s);
    CWelcomeView* view = Open();
    view->Refresh();
    const std::vector<CXTPTaskPanelGroupItem*> logs = Items(view, IDS_WELCOME_LOGS);
    ASSERT_EQ(4u, logs.size());
    for (int i = 0; i < 4; ++i) {
        const long id = base + (10 - i) * 3600;
        EXPECT_EQ(static_cast<DWORD_PTR>(id), logs[i]->GetItemData());
        EXPECT_EQ(std::wstring(FormatDateTime(id)), std::wstring(logs[i]->GetCaption()));
    }
    EXPECT_NE(logs[0]->GetIconIndex(), logs[1]->GetIconIndex()) << "errors and warnings look alike";
    EXPECT_NE(logs[1]->GetIconIndex(), logs[2]->GetIconIndex()) << "a warning looks like success";
    EXPECT_EQ(logs[2]->GetIconIndex(), logs[3]->GetIconIndex());
    const std::vector<CXTPTaskPanelGroupItem*> schedules = Items(view, IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(4u, schedules.size());
    const LONGLONG expected[] = {now + 3600, now + 5400, now + 7200, now + 9000};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::wstring(FormatDateTime64(expected[i])), std::wstring(schedules[i]->GetCaption()));
    EXPECT_TRUE(view->Panel().FindGroup(IDS_WELCOME_LOGS)->IsExpanded());
    EXPECT_FALSE(view->Panel().FindGroup(IDS_WELCOME_OPTIONS)->IsExpanded());
    EXPECT_FALSE(view->Panel().FindGroup(IDS_HELP_POPUP)->IsExpanded());
    Shot(m_pFrame->m_hWnd);
}

TEST_F(WelcomeViewTest, EmptyListsShowTheirPlaceholderAndClicksOpenLogsAndSchedules)
{
    CWelcomeView* view = Open();
    view->Refresh();
    for (UINT group : {IDS_WELCOME_LOGS, IDS_WELCOME_SCHEDULES}) {
        const std::vector<CXTPTaskPanelGroupItem*> items = Items(view, group);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(LangText(IDS_WELCOME_NONE), std::wstring(items[0]->GetCaption()));
        EXPECT_FALSE(items[0]->IsLink());
    }
    AddLog(1700000000, 0, 0);
    const long wizardJob = AddSchedule(SaveScript(L"welcome-wizard", 1), time(NULL) + 3600);
    const long plainJob = AddSchedule(SaveScript(L"welcome-job", 0), time(NULL) + 7200);
    view->Refresh();
    // The log's file, when it exists, opens through the application's open routine.
    std::vector<wchar_t> name(4096, L'\0');
    ASSERT_EQ(0u, Engine()->JbrGetLogName(1700000000, name.data()));
    ASSERT_TRUE(vyxtest::WriteBytes(name.data(), "log text"));
    view->OnItemClick(Items(view, IDS_WELCOME_LOGS)[0]);
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_EQ(std::wstring(name.data()), g_opened[0]);

    vyxtest::MessageBoxAnswerer boxes(IDOK);
    std::vector<CXTPTaskPanelGroupItem*> schedules = Items(view, IDS_WELCOME_SCHEDULES);
    ASSERT_EQ(2u, schedules.size());
    EXPECT_EQ(static_cast<DWORD_PTR>(wizardJob), schedules[0]->GetItemData());
    view->OnItemClick(schedules[0]);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(LangText(IDS_SCHEDULE_WIZARD_EDIT), boxes.Boxes()[0].text);
    int dialogs = 0;
    {
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            ++dialogs;
            Shot(pDlg->m_hWnd, L"schedule");
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
        EXPECT_EQ(static_cast<DWORD_PTR>(plainJob), schedules[1]->GetItemData());
        view->OnItemClick(schedules[1]);
        EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(1, dialogs) << "the schedule dialog of a plain job";
}

TEST_F(WelcomeViewTest, TheTilesFollowTheInstalledComponents)
{
    CWelcomeView* view = Open();
    EXPECT_EQ((std::vector<DWORD_PTR>{0, 6}), TileData(view->Advance().LargeTiles()));
    EXPECT_EQ((std::vector<DWORD_PTR>{20, 21, 23}), TileData(view->Advance().SmallTiles()));
    theApp.m_bInstalledDR = TRUE;
    theApp.m_bInstalledAV = TRUE;
    wcsncpy_s(theApp.m_oem.oemVirusDefFile, 32, L"welcome-defs.dat", _TRUNCATE);
    view->Advance().FillTiles();
    EXPECT_EQ((std::vector<DWORD_PTR>{0, 8, 6}), TileData(view->Advance().LargeTiles()));
    EXPECT_EQ((std::vector<DWORD_PTR>{20, 21, 23, 22}), TileData(view->Advance().SmallTiles()));
    const CTileCtrlItem* defs = view->Advance().SmallTiles().GetItem(3);
    ASSERT_NE(nullptr, defs);
    EXPECT_EQ(LangText(IDS_WELCOME_DEFS_DATE) + LangText(IDS_WELCOME_DEFS_MISSING), std::wstring(defs->text));
    Shot(view->Advance().m_hWnd, L"tiles");
}

TEST_F(WelcomeViewTest, AnotherProgramsWebAddressGoesToTheWebPanelAndOthersAreRefused)
{
    CWelcomeView* view = Open();
    EXPECT_EQ(nullptr, view->WebPanel()) << "off line: no web panel";
    struct Case
    {
        std::wstring text;
        size_t bytes;  // what the sender says it sends
        LRESULT answer;
    };
    const std::wstring page = L"https://127.0.0.1/welcome";
    const Case cases[] = {
        {L"ftp://127.0.0.1/x", 0, FALSE},
        {L"file:///C:/windows/win.ini", 0, FALSE},
        {page + L"/more", (page.size()) * sizeof(wchar_t), TRUE},  // read within cbData: no terminator
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT data = {};
        data.lpData = const_cast<wchar_t*>(c.text.c_str());
        data.cbData = static_cast<DWORD>(c.bytes ? c.bytes : (c.text.size() + 1) * sizeof(wchar_t));
        EXPECT_EQ(c.answer, ::SendMessageW(view->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)))
            << vyxtest::U8(c.text);
    }
    ASSERT_NE(nullptr, view->WebPanel());
    EXPECT_EQ(page, std::wstring(view->WebPanel()->GetURL()));
}

TEST_F(WelcomeViewTest, AnUnsignedLibraryIsRefusedAndTheInstalledSetStays)
{
    const std::wstring fixtures = vyxtest::GetEnv(L"VYX_UPDATE_FIXTURES");
    if (fixtures.empty())
        GTEST_SKIP() << "the signed fixtures of the update tests are not made (VYX_UPDATE_FIXTURES)";
    SetUpdateSignerReference((fixtures + L"\\reference.exe").c_str());
    vyxtest::TempDir source;
    theApp.m_bInstalledAV = TRUE;
    wcsncpy_s(theApp.m_oem.oemVirusDefFile, 32, L"vdefs.dat", _TRUNCATE);
    wcsncpy_s(theApp.m_oem.oemVirusMacFile, 32, L"vmac.dat", _TRUNCATE);
    wcsncpy_s(theApp.m_oem.oemVirusDllFile, 32, L"vscan.dll", _TRUNCATE);
    std::wstring web = L"file:///" + source.Path();
    std::replace(web.begin(), web.end(), L'\\', L'/');
    wcsncpy_s(theApp.m_oem.oemVirusWebPath, 256, web.c_str(), _TRUNCATE);
    const std::wstring installed(CKestBackXApp::GetPathMap(SVC_FOLDER_DATA));
    SHCreateDirectoryExW(NULL, installed.c_str(), NULL);
    ASSERT_TRUE(vyxtest::WriteBytes(installed + L"\\vdefs.dat", "defs-1"));
    ASSERT_TRUE(vyxtest::WriteBytes(installed + L"\\vmac.dat", "mac-1"));
    source.WriteFile(L"vdefs.dat", "defs-2");
    source.WriteFile(L"vmac.dat", "mac-2");
    source.WriteFile(L"vscan.dll", vyxtest::ReadBytes(fixtures + L"\\setup-unsigned.exe"));
    CWelcomeView* view = Open();
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        view->Advance().DownloadFiles();
        ASSERT_EQ(1u, boxes.Boxes().size()) << "an unsigned library was taken";
        EXPECT_EQ(LangText(IDS_WELCOME_DOWNLOAD_FAILED), boxes.Boxes()[0].text);
    }
    EXPECT_EQ("defs-1", vyxtest::ReadBytes(installed + L"\\vdefs.dat")) << "a mixed set after a failure";
    EXPECT_EQ("mac-1", vyxtest::ReadBytes(installed + L"\\vmac.dat"));
    EXPECT_FALSE(vyxtest::Exists(installed + L"\\vscan.dll"));
    EXPECT_FALSE(vyxtest::Exists(installed + L"\\vdefs.dat.download")) << "a temporary file was left";

    SetUpdateSignerReference(L"");
    for (const wchar_t* name : {L"vdefs.dat", L"vmac.dat", L"vscan.dll"})
        DeleteFileW((installed + L"\\" + name).c_str());
}

} // namespace
