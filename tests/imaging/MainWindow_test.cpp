// The imaging tool's main window under Xvfb: panes placed right of the button column and
// switched, refused while a job runs; the welcome pane; the round buttons' cells checked pixel by
// pixel against the shading formula computed here, their nine pieces at several sizes and the
// state rows.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Engine/CEngine.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "TestLanguage.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "ui/RekovoDlg.h"
#include "ui/RoundButton.h"

// The tool's application object, as the program has it (its start is not run).
CRekovoApp theApp;

namespace {

std::vector<std::wstring> g_boxes;
int RecordBox(const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lang.Loaded()) << lang.Error();
        g_boxes.clear();
        oocode::SetQuestionBox(&RecordBox);
        theApp.SetBusy(false);
    }
    void TearDown() override
    {
        theApp.SetBusy(false);
        oocode::SetQuestionBox(NULL);
    }
    static CRect ClientRectOf(CWnd& parent, HWND child)
    {
        CRect r;
        ::GetWindowRect(child, &r);
        parent.ScreenToClient(&r);
        return r;
    }
    vyxtest::LanguageLibrary lang{ vyxtest::kImagingProgram };
};

// A second pane (a welcome pane of its own) for the backup button.
class SecondPane : public DlgWelcome
{
};

}  // namespace

TEST_F(MainWindowTest, PanesArePlacedSwitchedAndRefusedWhileBusy)
{
    CRekovoDlg dlg;
    SecondPane second;
    dlg.SetPane(1, &second, IDD_WELCOME);
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    dlg.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    ASSERT_EQ(&dlg.GetWelcome(), dlg.GetCurrentPane());
    EXPECT_TRUE(dlg.GetWelcome().IsWindowVisible());
    EXPECT_EQ(L"Welcome", vyxtest::GetText(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(L"Exit", vyxtest::GetText(dlg.m_hWnd, IDOK));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_HIDDEN)));
    EXPECT_FALSE(::IsWindowEnabled(vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_RESTORE))) << "no pane, no button";

    // The pane: from 5 pixels right of the placeholder to 20 left of the window's outer edge.
    const CRect a = ClientRectOf(dlg, vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_PLACEHOLDER));
    CRect b;
    dlg.GetWindowRect(&b);
    dlg.ScreenToClient(&b);
    const CRect pane = ClientRectOf(dlg, dlg.GetWelcome().m_hWnd);
    EXPECT_EQ(a.right + 5, pane.left);
    EXPECT_EQ(a.top, pane.top);
    EXPECT_EQ(b.right - a.right - 20, pane.Width());
    EXPECT_EQ(a.Height(), pane.Height());
    LONG cx = 0, cy = 0;
    theApp.GetWizardArea(cx, cy);
    EXPECT_EQ(pane.Width(), cx);
    EXPECT_EQ(pane.Height(), cy);
    CRect frame;
    ::GetWindowRect(vyxtest::FindControl(dlg.GetWelcome().m_hWnd, IDC_PANE_FRAME), &frame);
    dlg.GetWelcome().ScreenToClient(&frame);
    EXPECT_EQ(CRect(1, 1, pane.Width() - 1, pane.Height() - 1), frame);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"welcome"));

    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_BACKUP));
    EXPECT_EQ(&second, dlg.GetCurrentPane());
    EXPECT_FALSE(dlg.GetWelcome().IsWindowVisible());
    EXPECT_TRUE(second.IsWindowVisible());

    // While a job runs: no pane switch, no closing, the busy box each time.
    theApp.SetBusy(true);
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(&second, dlg.GetCurrentPane());
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDOK));
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dlg.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    ASSERT_EQ(4u, g_boxes.size());
    for (const std::wstring& text : g_boxes)
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BUSY))), text);
    theApp.SetBusy(false);
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(&dlg.GetWelcome(), dlg.GetCurrentPane());
    dlg.DestroyWindow();
}

TEST_F(MainWindowTest, WelcomePaneTextsAndLinks)
{
    CRekovoDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    DlgWelcome& welcome = dlg.GetWelcome();
    EXPECT_EQ(L"<a>" + std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_WELCOME_LINK_HELP))) + L"</a>",
              vyxtest::GetText(welcome.m_hWnd, IDC_WELCOME_HELP));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(welcome.m_hWnd, IDC_WELCOME_PROMPT)))
        << "the command prompt link is there only in the boot environment";
    EXPECT_TRUE(vyxtest::SaveTestShot(welcome.m_hWnd));
    dlg.DestroyWindow();
}

namespace {

double Clamp(double v, double lo, double hi)
{
    return std::min(hi, std::max(lo, v));
}

// The shading of one cell pixel of a state, as the round buttons' style describes it.
COLORREF Expected(int k, int dx, int dy, COLORREF back)
{
    const double W = 2.0, R = 10.0, Ri = 8.0, curve = 0.5, depth = 0.5, lightR = 7.0, strength = 0.4;
    const COLORREF ring[5] = { RGB(128, 128, 128), RGB(164, 128, 128), RGB(255, 255, 0), RGB(164, 128, 128), RGB(164, 128, 128) };
    const COLORREF face[5] = { RGB(128, 128, 128), RGB(164, 164, 164), RGB(164, 164, 164), RGB(64, 64, 64), RGB(192, 192, 192) };
    const double d = std::sqrt(double(dx * dx + dy * dy));
    const double outer = Clamp((d - R) * 2 / W + 0.5, 0, 1);
    const double q = (R + Ri - 2 * d) / (R - Ri);
    const double rg = (1 - q * q * curve) * Clamp(0.5 - (d - R) * 2 / W, 0, 1) * Clamp((d - Ri) * 2 / W + 0.5, 0, 1);
    const double dl = std::sqrt(double(dx * dx) + (dy + 7.0) * (dy + 7.0));
    const double fc = (1 - depth * (d / Ri) * (d / Ri)) * Clamp(0.5 - (d - Ri) * 2 / W, 0, 1) *
                      (Clamp(1 - depth * dl / lightR, -1, 1) * strength + 1);
    auto ch = [&](int b, int r, int f) {
        const int n = static_cast<int>(b * outer + r * rg + f * fc);
        return n < 0 ? 0 : (n > 255 ? 255 : n);
    };
    return RGB(ch(GetRValue(back), GetRValue(ring[k]), GetRValue(face[k])),
               ch(GetGValue(back), GetGValue(ring[k]), GetGValue(face[k])),
               ch(GetBValue(back), GetBValue(ring[k]), GetBValue(face[k])));
}

}  // namespace

TEST_F(MainWindowTest, RoundButtonCellsFollowTheShadingFormula)
{
    CRoundButtonTheme theme;
    theme.SetBackColor(RGB(0, 0, 0));
    CClientDC screen(NULL);
    CBitmap* cells = theme.GetStateBitmap(&screen);
    ASSERT_EQ(11, theme.GetCornerSize());
    ASSERT_EQ(23, theme.GetCellSize());
    BITMAP bm = {};
    cells->GetBitmap(&bm);
    EXPECT_EQ(23, bm.bmWidth);
    EXPECT_EQ(115, bm.bmHeight);
    CDC dc;
    dc.CreateCompatibleDC(&screen);
    CBitmap* old = dc.SelectObject(cells);
    int wrong = 0;
    for (int k = 0; k < 5; ++k) {
        for (int dy = -11; dy <= 11; ++dy) {
            for (int dx = -11; dx <= 11; ++dx) {
                const COLORREF got = dc.GetPixel(11 + dx, 11 + dy + 23 * k);
                const COLORREF want = Expected(k, dx, dy, RGB(0, 0, 0));
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "state " << k << " at " << dx << "," << dy << ": " << std::hex << got << " not " << want;
            }
        }
    }
    dc.SelectObject(old);
    EXPECT_EQ(0, wrong);
}

TEST_F(MainWindowTest, RoundButtonsStretchNinePiecesAndShowTheirStateRow)
{
    CRekovoDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    dlg.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    CRoundButtonTheme theme;
    theme.SetBackColor(RGB(0, 0, 0));
    CClientDC screen(NULL);
    CDC cellDc;
    cellDc.CreateCompatibleDC(&screen);
    CBitmap* old = cellDc.SelectObject(theme.GetStateBitmap(&screen));
    struct Size { int w, h; };
    const Size sizes[] = { { 120, 36 }, { 60, 24 }, { 20, 30 } };  // the last narrower than 22: corners of half its width
    HWND button = vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_WELCOME);
    ::SetWindowTextW(button, L"");  // no caption over the pieces
    for (const Size& s : sizes) {
        ::SetWindowPos(button, NULL, 0, 0, s.w, s.h, SWP_NOMOVE | SWP_NOZORDER);
        std::vector<DWORD> px;
        int w = 0, h = 0;
        ASSERT_TRUE(vyxtest::CaptureWindow(button, px, w, h));
        ASSERT_EQ(s.w, w);
        ASSERT_EQ(s.h, h);
        auto at = [&](int x, int y) { const DWORD p = px[size_t(y) * size_t(w) + size_t(x)]; return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255); };
        const int row = 23 * 1;  // normal state
        const int r = std::min(11, std::min(s.w / 2, s.h / 2));
        // Corners start at the cell's corners; edges repeat the cell's middle column and row.
        EXPECT_EQ(cellDc.GetPixel(0, row), at(0, 0)) << s.w;
        EXPECT_EQ(cellDc.GetPixel(22, row + 22), at(s.w - 1, s.h - 1)) << s.w;
        if (s.w - 2 * r > 0) {
            EXPECT_EQ(cellDc.GetPixel(11, row), at(s.w / 2, 0)) << "top edge " << s.w;
            EXPECT_EQ(cellDc.GetPixel(11, row + 22), at(s.w / 2, s.h - 1)) << "bottom edge " << s.w;
        }
        if (s.w - 2 * r > 0 && s.h - 2 * r > 0) {
            EXPECT_EQ(cellDc.GetPixel(11, row + 11), at(s.w / 2, s.h / 2)) << "centre " << s.w;
        }
        if (s.h - 2 * r > 0) {
            EXPECT_EQ(cellDc.GetPixel(0, row + 11), at(0, s.h / 2)) << "left edge " << s.w;
            EXPECT_EQ(cellDc.GetPixel(22, row + 11), at(s.w - 1, s.h / 2)) << "right edge " << s.w;
        }
        if (s.w == 120) {
            EXPECT_TRUE(vyxtest::SaveTestShot(button, L"wide"));
        }
    }
    // The state rows: disabled shows row 0, pressed row 3 (the corner pixels tell the rows apart).
    ::SetWindowPos(button, NULL, 0, 0, 120, 36, SWP_NOMOVE | SWP_NOZORDER);
    auto corner = [&](int y) {
        std::vector<DWORD> px;
        int w = 0, h = 0;
        vyxtest::CaptureWindow(button, px, w, h);
        const DWORD p = px[size_t(y) * size_t(w) + 60];
        return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    };
    EXPECT_EQ(cellDc.GetPixel(11, 23 * 1 + 1), corner(1)) << "normal";
    ::SendMessageW(button, BM_SETSTATE, TRUE, 0);
    EXPECT_EQ(cellDc.GetPixel(11, 23 * 3 + 1), corner(1)) << "pressed";
    ::SendMessageW(button, BM_SETSTATE, FALSE, 0);
    ::EnableWindow(button, FALSE);
    EXPECT_EQ(cellDc.GetPixel(11, 23 * 0 + 1), corner(1)) << "disabled";
    ::EnableWindow(button, TRUE);
    cellDc.SelectObject(old);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"buttons"));
    dlg.DestroyWindow();
}
