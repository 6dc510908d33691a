// The window-test fixture end to end: the program's language library, the engine of the test
// program, a UI-kit window filled from the engine and following its events, driven as a user
// drives it (click, double-click, a question answered through the modal seam), and its picture.
//
// The same tests are built twice: windowtest_test has the engine in its own process,
// windowtest_service_test reaches the real engine service over COM through the client library.
#include "WindowTest.h"

#include "CTileCtrl.h"
#include "GenericMsgDlg.h"
#include "TestTempDir.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

const UINT WM_ENGINE_CHANGED = WM_APP + 1;
const UINT WM_ASK_REMOVE = WM_APP + 2;  // wParam: the entry
const int kTilesId = 100;
// Room for two columns of tiles as wide as the engine's own folder path.
const int kWidth = 1100;
const int kHeight = 180;

// A window listing the engine's devices (first column) and job logs (second column) as tiles. It
// reads them again when the engine reports a change, and a double-click on a device that can be
// removed asks whether to remove it (the UI kit's question dialog) and removes it through the engine.
class EngineTilesWnd : public CWnd
{
public:
    struct Tile
    {
        bool isDevice;
        JBR_DEVICE device;
        JBR_LOG_INFO log;
    };

    explicit EngineTilesWnd(CControl* pEngine) : m_pEngine(pEngine) {}
    ~EngineTilesWnd() override
    {
        if (GetSafeHwnd())
            DestroyWindow();
    }

    bool Create()
    {
        LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(NULL, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
        if (!CreateEx(0, cls, L"Engine", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth, kHeight, NULL, NULL))
            return false;
        m_tiles.m_crBackground = RGB(255, 255, 255);
        m_tiles.m_crTile = RGB(236, 242, 250);
        m_tiles.m_bEdge = TRUE;
        return m_tiles.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, kWidth, kHeight), this, kTilesId) != FALSE;
    }

    // Reads devices and logs from the engine and shows one tile each.
    void Fill()
    {
        m_tiles.DeleteAllItems();
        m_entries.clear();
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        if (m_pEngine->JbrGetDevices(-1, devices.get()) == 0)
            for (int i = 0; i < devices->numDevices && i < 32; i++) {
                Tile t = {true, devices->device[i], JBR_LOG_INFO()};
                m_entries.push_back(t);
            }
        long cursor = 0;
        for (int guard = 0; guard < 1000; guard++) {
            Tile t = {false, JBR_DEVICE(), JBR_LOG_INFO()};
            if (m_pEngine->JbrGetNextLog(&cursor, &t.log) != 0)
                break;
            m_entries.push_back(t);
        }
        bool firstLog = true;
        for (size_t i = 0; i < m_entries.size(); i++) {
            const Tile& t = m_entries[i];
            CString title, text;
            if (t.isDevice) {
                title = t.device.name;
                text.Format(L"%s device, %I64d MB free%s", t.device.devtype == JBR_DEVTYPE_FOLDER ? L"Folder" : L"Other",
                            t.device.freespace / (1024 * 1024), (t.device.flags & JBR_DEVFLAG_DELETE) ? L"" : L", built in");
            } else {
                title = t.log.logDescription;
                text.Format(L"Log %ld: %ld errors, %ld warnings", t.log.logId, t.log.numErrors, t.log.numWarnings);
            }
            const int index = m_tiles.InsertItem(-1, title, text, 0, !t.isDevice && firstLog);
            m_tiles.SetItemData(index, i);
            if (!t.isDevice)
                firstLog = false;
        }
        m_tiles.Invalidate();
        ++m_fills;
    }

    // The tile whose title is this text, or -1.
    int FindTile(const std::wstring& title) const
    {
        for (int i = 0; i < m_tiles.GetItemCount(); i++)
            if (title == m_tiles.GetItem(i)->title.GetString())
                return i;
        return -1;
    }

    // A point of the tile in the control's client area (found through the control's hit test).
    bool PointOf(int index, CPoint& point) const
    {
        CRect rc;
        m_tiles.GetClientRect(&rc);
        for (int y = 2; y < rc.bottom; y += 4)
            for (int x = 30; x < rc.right; x += 16)
                if (m_tiles.HitTest(CPoint(x, y)) == index) {
                    point = CPoint(x, y);
                    return true;
                }
        return false;
    }

    CTileCtrl m_tiles;
    std::vector<Tile> m_entries;
    int m_fills = 0;
    // What the question dialog answered and what the engine said to the removal.
    int m_lastAnswer = 0;
    DWORD m_lastRemoval = ~0u;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ENGINE_CHANGED) {
            Fill();
            return 0;
        }
        if (message == WM_ASK_REMOVE) {
            AskRemove(m_entries[wParam].device);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    void AskRemove(const JBR_DEVICE device)  // a copy: the tiles may be read again while it asks
    {
        GenericMsgDlg ask(this, GenericMsgDlg::STYLE_QUESTION);
        ask.m_strTitle = L"Devices";
        ask.m_strText1.Format(L"Remove the device \"%s\"?", device.name);
        ask.m_strText2 = L"The backups on it stay where they are.";
        const int answer = static_cast<int>(ask.DoModal());
        if (answer == IDOK) {
            SdsId id = device.deviceId;
            m_lastRemoval = m_pEngine->JbrSdsDeleteDevice(device.hSDD, &id);
            Fill();
        }
        m_lastAnswer = answer;
    }

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const NMTILECTRL* pNote = reinterpret_cast<const NMTILECTRL*>(lParam);
        if (pNote->hdr.idFrom == kTilesId && pNote->hdr.code == static_cast<UINT>(TILEN_ACTIVATE) && pNote->iItem >= 0) {
            // Asked once the control is done with the double-click: the answer changes the tiles.
            const size_t entry = m_tiles.GetItemData(pNote->iItem);
            if (m_entries[entry].isDevice && (m_entries[entry].device.flags & JBR_DEVFLAG_DELETE))
                PostMessage(WM_ASK_REMOVE, entry, 0);
            *pResult = 0;
            return TRUE;
        }
        return CWnd::OnNotify(wParam, lParam, pResult);
    }

private:
    CControl* m_pEngine;
};

// The engine's callback runs on the engine's (or the client library's) threads: it only posts.
std::atomic<HWND> g_hWndFollower(NULL);
std::atomic<int> g_events(0);

long OnEngineEvent(CControl*, int, wchar_t*, wchar_t*, wchar_t*)
{
    ++g_events;
    if (HWND hWnd = g_hWndFollower.load())
        ::PostMessageW(hWnd, WM_ENGINE_CHANGED, 0, 0);
    return 0x7FFFFFFF;  // not handled: the engine goes on as without a window
}

class WindowTestFixture : public vyxtest::WindowTest
{
};

TEST_F(WindowTestFixture, HoldsTheLanguageLibraryTheEngineAndTheTestsPictureName)
{
    EXPECT_EQ(Language().Handle(), AfxGetResourceHandle()) << "the layer finds the program's resources first";
    EXPECT_EQ(L"The backup engine could not be started.", std::wstring(Language().Text(3028).GetString()));
    EXPECT_TRUE(Language().Text(1).IsEmpty()) << "a text the library lacks";
    EXPECT_NE(nullptr, ::FindResourceW(Language().Handle(), MAKEINTRESOURCEW(IDD_GENERIC_MSG), RT_DIALOG));

    ASSERT_NE(nullptr, Engine());
    EXPECT_EQ(0u, Engine()->JbrPing());
    if (vyxtest::TestEngine::IsService()) {
        EXPECT_TRUE(EngineSession().DataRoot().empty()) << "the service keeps the prefix's data root";
    } else {
        const std::wstring root = EngineSession().DataRoot();
        ASSERT_FALSE(root.empty());
        EXPECT_EQ(root, vyxtest::GetEnv(L"VYX_DATA_ROOT")) << "the engine in the process works on the test's own data root";
        EXPECT_TRUE(vyxtest::Exists(root + L"\\Engine")) << "the engine's data folder";
    }

    const std::wstring shot = vyxtest::TestShotPath();
    const std::wstring name = L"\\vyx-shots\\WindowTestFixture.HoldsTheLanguageLibraryTheEngineAndTheTestsPictureName";
    EXPECT_NE(std::wstring::npos, shot.find(name + L".png")) << vyxtest::U8(shot);
    EXPECT_NE(std::wstring::npos, vyxtest::TestShotPath(L"second").find(name + L"-second.png"));
}

TEST_F(WindowTestFixture, AWindowFilledFromTheEngineFollowsItAndIsDriven)
{
    // A device added before the window opens is among its tiles.
    vyxtest::TempDir folder;
    JBR_DEVICE_DATA data;
    ASSERT_TRUE(JbrSetDeviceDataText(&data, (L"Folder=" + folder.Path() + L"\n").c_str()));
    Instance add = {JBR_INSTANCE_ADD_TYPE | JBR_DEVTYPE_FOLDER};
    ASSERT_EQ(0u, Engine()->JbrSdsAddDevice(add, JBR_DEVTYPE_FOLDER, &data));

    EngineTilesWnd wnd(Engine());
    ASSERT_TRUE(wnd.Create());
    wnd.Fill();
    ASSERT_GE(wnd.FindTile(folder.Path()), 0) << "a tile of the added device " << vyxtest::U8(folder.Path());
    bool builtIn = false;
    for (const EngineTilesWnd::Tile& t : wnd.m_entries)
        builtIn = builtIn || (t.isDevice && !(t.device.flags & JBR_DEVFLAG_DELETE));
    EXPECT_TRUE(builtIn) << "the built-in local device is listed too";

    // A log added to the engine shows up by the engine's own event, without a refresh asked for.
    g_hWndFollower = wnd.m_hWnd;
    g_events = 0;
    Engine()->JbrSetNotification(OnEngineEvent);
    JBR_LOG_INFO log;
    memset(&log, 0, sizeof(log));
    log.logId = 0x5C000000 + static_cast<long>(GetCurrentProcessId() % 100000);
    log.jobType = 1;
    log.numErrors = 0;
    log.numWarnings = 1;
    const std::wstring description = L"Window test log " + std::to_wstring(log.logId);
    wcscpy(log.logDescription, description.c_str());
    ASSERT_EQ(0u, Engine()->JbrAddLog(&log));
    const int fillsBefore = wnd.m_fills;
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return wnd.FindTile(description) >= 0; }, vyxtest::budget::kEngineEventMs,
                                   "a tile of the new log"));
    EXPECT_GT(wnd.m_fills, fillsBefore) << "the window read the engine again on its event";
    EXPECT_GT(g_events.load(), 0);

    // A click selects the device's tile; the picture shows devices, log and selection.
    CPoint at;
    const int device = wnd.FindTile(folder.Path());
    ASSERT_TRUE(wnd.PointOf(device, at));
    wnd.m_tiles.SetFocus();
    wnd.m_tiles.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    wnd.m_tiles.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(device, wnd.m_tiles.GetCurSel());
    EXPECT_FALSE(wnd.m_tiles.IsScrollBarVisible()) << "devices and logs fit side by side";
    // One picture per engine: the two programs run the same test.
    const wchar_t* engine = vyxtest::TestEngine::IsService() ? L"service" : L"in-process";
    Shot(wnd.m_hWnd, engine);

    // A double-click asks (the question comes from the language library's template); No keeps
    // the device, Yes removes it through the engine and the tile goes.
    std::wstring asked;
    int answer = IDC_GENMSG_BUTTON3;
    vyxtest::ModalDriver driver([&](CWnd* pDlg) {
        asked = vyxtest::GetText(pDlg->m_hWnd, IDC_GENMSG_TEXT1);
        if (answer == IDC_GENMSG_BUTTON1)
            Shot(pDlg->m_hWnd, (std::wstring(engine) + L"-question").c_str());
        vyxtest::Click(pDlg->m_hWnd, answer);
    });
    wnd.m_tiles.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return wnd.m_lastAnswer != 0; }, vyxtest::budget::kModalMs, "the answer to the question"));
    EXPECT_EQ(L"Remove the device \"" + folder.Path() + L"\"?", asked);
    EXPECT_EQ(IDCANCEL, wnd.m_lastAnswer);
    EXPECT_GE(wnd.FindTile(folder.Path()), 0) << "No keeps the device";

    answer = IDC_GENMSG_BUTTON1;
    wnd.m_lastAnswer = 0;
    wnd.m_tiles.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return wnd.m_lastAnswer != 0; }, vyxtest::budget::kModalMs, "the answer to the question"));
    EXPECT_FALSE(driver.TimedOut());
    EXPECT_EQ(2, driver.Calls());
    EXPECT_EQ(IDOK, wnd.m_lastAnswer);
    EXPECT_EQ(0u, wnd.m_lastRemoval);
    EXPECT_LT(wnd.FindTile(folder.Path()), 0) << "the removed device's tile is gone";
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    ASSERT_EQ(0u, Engine()->JbrGetDevices(-1, devices.get()));
    for (int i = 0; i < devices->numDevices; i++)
        EXPECT_NE(folder.Path(), std::wstring(devices->device[i].name)) << "the engine removed it";

    Engine()->JbrSetNotification(NULL);
    g_hWndFollower = NULL;
    EXPECT_EQ(0u, Engine()->JbrDeleteLog(log.logId));
}

} // namespace
