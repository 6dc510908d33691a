// The tray's delayed update check: the application's update routine on the tray's own members
// (its engine object, its UpdateNotify setting, its hidden dialog as the owner and the window the
// updater waits for, its program folder and the OEM record's program name), against the engine's
// update folder and an HTTP server on 127.0.0.1.
#include "TestHttpServer.h"  // winsock2.h before windows.h
#include "TrayTest.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UpdateInstaller.h"
#include "VyxLanguage.h"
#include "Vyxw32sup.h"
#include <atomic>

using servicestest::OfferUpdate;
using servicestest::TestHttpServer;

namespace {

std::atomic<int> g_n602(0);

long CountCloseRequests(CControl*, int nCode, wchar_t*, wchar_t*, wchar_t*)
{
    if ((nCode & 0xFFFF) == 602)
        ++g_n602;
    return 0x7FFFFFFF;
}

class TrayUpdateTest : public TrayTest
{
protected:
    void SetUp() override
    {
        TrayTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_fixtures = vyxtest::GetEnv(L"VYX_UPDATE_FIXTURES");
        for (wchar_t& c : m_fixtures)  // a Windows path throughout (long-path forms take no slashes)
            if (c == L'/')
                c = L'\\';
        ASSERT_FALSE(m_fixtures.empty()) << "VYX_UPDATE_FIXTURES (the signing fixture) is not set";
        ASSERT_TRUE(vyxtest::Exists(m_fixtures + L"\\ready")) << "the signed fixtures were not made";
        ASSERT_TRUE(m_server.Started());
        // The tray's folder has blanks in its path; its updater is the recorder of the fixtures.
        m_program = m_dir / L"Program Files (x86)";
        CreateDirectoryW(m_program.c_str(), NULL);
        ASSERT_TRUE(CopyFileW((m_fixtures + L"\\setup-unsigned.exe").c_str(), (m_program + L"\\UpdateApp.exe").c_str(), FALSE));
        m_work = m_dir / L"work temp";
        CreateDirectoryW(m_work.c_str(), NULL);
        SetUpdateWorkFolder((m_work + L"\\").c_str());
        SetUpdateSignerReference((m_fixtures + L"\\reference.exe").c_str());
        m_strOldModuleDir = App().m_strModuleDir;
        App().m_strModuleDir = m_program.c_str();
        // The hidden tray dialog stands for the owner here: a top-level window of the test.
        ASSERT_TRUE(m_owner.CreateEx(0, AfxRegisterWndClass(0), L"VyxCtrl tray", WS_OVERLAPPED, CRect(0, 0, 10, 10), NULL, 0));
        App().m_pMainWnd = &m_owner;
        Engine()->JbrSetNotification(CountCloseRequests);
        g_n602 = 0;
    }
    void TearDown() override
    {
        if (Engine() != NULL)
            Engine()->JbrSetNotification(NULL);
        SetUpdateWorkFolder(NULL);
        SetUpdateSignerReference(NULL);
        App().m_strModuleDir = m_strOldModuleDir;
        if (m_owner.GetSafeHwnd() != NULL)
            m_owner.DestroyWindow();
        TrayTest::TearDown();
    }
    void SetNotify(int nValue) { ASSERT_EQ(0u, ExchangeUpdateNotifySetting(TRUE, nValue)); }
    int GetNotify()
    {
        int nValue = -1;
        EXPECT_EQ(0u, ExchangeUpdateNotifySetting(FALSE, nValue));
        return nValue;
    }
    std::wstring UpdaterLog() const { return m_work + L"\\UpdateApp.exe.log"; }

    vyxtest::TempDir m_dir;
    TestHttpServer m_server;
    std::wstring m_fixtures, m_program, m_work;
    CString m_strOldModuleDir;
    CWnd m_owner;
};

TEST_F(TrayUpdateTest, AnAnnouncedUpdateIsInstalledWithTheTraysFolderAndWindow)
{
    TestHttpServer::Answer setup;
    setup.body = vyxtest::ReadBytes(m_fixtures + L"\\setup-signed.exe");
    m_server.Set("/setup.exe", setup);
    ASSERT_NO_FATAL_FAILURE(OfferUpdate(m_dir.Path(), 2, m_server.Url("/setup.exe"), 999999, L"/quiet /norestart"));
    SetNotify(1);
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    HWND hOwner = NULL;
    vyxtest::ModalDriver install([&](CWnd* pDlg) {
        hOwner = ::GetWindow(pDlg->m_hWnd, GW_OWNER);
        EXPECT_TRUE(vyxtest::SaveTestShot(pDlg->m_hWnd));
        vyxtest::Click(pDlg->m_hWnd, IDOK);
    });
    App().RunUpdateCheck();
    EXPECT_EQ(1, install.Calls()) << "the update dialog";
    EXPECT_EQ(m_owner.GetSafeHwnd(), hOwner) << "under the tray's window";
    EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    EXPECT_EQ(1, m_server.Requests());
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::Exists(UpdaterLog()); }, vyxtest::budget::kProgramMs, "the updater's start"));
    wchar_t language[16] = L"";
    swprintf_s(language, L"%lx", static_cast<unsigned long>(GetLanguageId()));
    const std::wstring expected = L"\"" + m_work + L"\\UpdateApp.exe\" /usr=yes /src=\"" + m_work + L"\\SetupUpdate.exe\" /run=\"" + m_program +
                                  L"\\" + App().m_oemInfo.oemGuiName + L"\" /cmd=\"/quiet /norestart\" /win=\"VyxCtrl tray\" /lng=" + language;
    EXPECT_EQ(vyxtest::U8(expected) + "\n", vyxtest::ReadBytes(UpdaterLog()));
    EXPECT_TRUE(vyxtest::WaitUntil([] { return g_n602.load() == 1; }, vyxtest::budget::kEngineEventMs, "notification 602"));
    EXPECT_EQ(1, GetNotify());
    EXPECT_EQ(1, App().m_nUpdateNotify);
}

TEST_F(TrayUpdateTest, TheUsersChoiceIsKeptAndNoUpdatesMeansNoQuestion)
{
    ASSERT_NO_FATAL_FAILURE(OfferUpdate(m_dir.Path(), 2, m_server.Url("/setup.exe"), 999999, L"/quiet"));
    SetNotify(1);
    // "Do not tell me" ticked and declined: written to the setting, nothing downloaded.
    {
        vyxtest::ModalDriver decline([](CWnd* pDlg) {
            vyxtest::SetCheck(pDlg->m_hWnd, 404, BST_CHECKED);
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
        App().RunUpdateCheck();
        EXPECT_EQ(1, decline.Calls());
    }
    EXPECT_EQ(0, GetNotify());
    EXPECT_EQ(0, App().m_nUpdateNotify);
    EXPECT_EQ(0, m_server.Requests());
    // From then on the tray does not ask, and the tray never tells that there is no update.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    vyxtest::ModalDriver none([](CWnd*) {});
    App().RunUpdateCheck();
    SetNotify(1);
    ASSERT_NO_FATAL_FAILURE(OfferUpdate(m_dir.Path(), 2, m_server.Url("/setup.exe"), 1, L"/quiet"));  // not newer
    App().RunUpdateCheck();
    EXPECT_EQ(0, none.Calls());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(0, g_n602.load());
}

} // namespace
