// The imaging tool's main window under Xvfb: panes placed right of the button column and
// switched, refused while a job runs; the welcome pane; the round buttons' cells checked pixel by
// pixel against the shading formula computed here, their nine pieces at several sizes and the
// state rows; the backup and the restore wizard against the engine service on the test drives,
// the restore's abort and its 100 % latch.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <afxcmn.h>
#include <afxdlgs.h>
#include "DrTestDrives.h"
#include "Engine/CEngine.h"
#include "Logger.h"
#include "RekovoPagesIds.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "TestLanguage.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "ScreenPictures.h"
#include "ToolEngineService.h"
#include "ui/RekovoDlg.h"
#include "ui/RoundButton.h"

// The tool's application object, as the program has it (its start is not run).
CRekovoApp theApp;

namespace {

// Texts of the boxes the tool wanted to show, in order. RecordBox and AnswerYes both append to it;
// SetUp clears it, so counts and indexes start from the test's own first box unless the test
// clears it again.
std::vector<std::wstring> g_boxes;
// Stands in for the message box: it notes the text and returns at once, so no modal window holds
// up the test. Its answer is IDOK for every type of box, so a test that needs Yes to a question
// has to install another function.
int RecordBox(const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// The file dialogs' answer: the path, or Cancel when it is empty.
std::wstring g_chosen;
INT_PTR ChooseFile(CFileDialog* pDialog)
{
    if (g_chosen.empty())
        return IDCANCEL;
    // The path goes into the dialog's own result buffer, where the caller looks for it after IDOK,
    // and the copy is bounded by the buffer size the dialog states in nMaxFile.
    wcscpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosen.c_str());
    return IDOK;
}

// Base of the window tests. The application object is global and outlives each test, so SetUp and
// TearDown both put its busy flag back, and the question box hook is set for the length of one
// test only.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test's body, so no window is
        // created without its texts or without the rich edit class that the progress pages need.
        ASSERT_TRUE(lang.Loaded()) << lang.Error();
        ASSERT_TRUE(AfxInitRichEdit2()) << "the progress pages' rich edits";
        g_boxes.clear();
        oocode::SetQuestionBox(&RecordBox);
        theApp.SetBusy(false);
    }
    void TearDown() override
    {
        // A test that stops early at an assertion may leave the busy flag set. Cleared here, it
        // cannot make the next test's window refuse to switch panes or to close.
        theApp.SetBusy(false);
        oocode::SetQuestionBox(NULL);
    }
    // The main window shown with the pane of a round button.
    static void OpenPane(CRekovoDlg& dlg, UINT button)
    {
        // A failed ASSERT returns from this function only, not from the test that called it.
        // Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE or ask HasFatalFailure
        // afterwards.
        ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
        dlg.ShowWindow(SW_SHOW);
        ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, button));
    }
    // A file of UTF-16 text (the tool's logs and report).
    static std::wstring Utf16File(const std::wstring& path)
    {
        const std::string bytes = vyxtest::ReadBytes(path);
        // Two bytes make one character, and a single odd byte at the end is dropped. An empty file
        // skips the copy and gives an empty string.
        std::wstring text(bytes.size() / 2, L'\0');
        if (!text.empty())
            memcpy(&text[0], bytes.data(), text.size() * 2);
        return text;
    }
    // The job's own log ("%8.8lx.txt" of its start) in a log folder; empty without one.
    static std::wstring JobLogIn(const std::wstring& folder)
    {
        // The first .txt file found is taken as the job's log, so the folder should hold the log
        // of one job. The main log _DR.log and the report logDR.dbx have other extensions and do
        // not match the pattern.
        WIN32_FIND_DATAW fd;
        HANDLE find = ::FindFirstFileW((folder + L"\\*.txt").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE)
            return std::wstring();
        ::FindClose(find);
        return Utf16File(folder + L"\\" + fd.cFileName);
    }
    static CRect ClientRectOf(CWnd& parent, HWND child)
    {
        CRect r;
        ::GetWindowRect(child, &r);
        // The child's rectangle is read in screen coordinates and moved into the parent's client
        // coordinates, so that it can be compared with other children whatever the window's
        // position.
        parent.ScreenToClient(&r);
        return r;
    }
    // Constructed with the fixture object, before SetUp asks whether it loaded. The expected texts
    // come from here, so the tests compare with the loaded language rather than with fixed
    // wording.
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
    // Both panes are set before Create. Index 1 belongs to the backup button, as the click on it
    // below shows; index 3 gets no pane, which leaves the boot media button disabled.
    dlg.SetPane(1, &second, IDD_WELCOME);
    dlg.SetPane(3, NULL, 0);
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    dlg.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    ASSERT_EQ(&dlg.GetWelcome(), dlg.GetCurrentPane());
    EXPECT_TRUE(dlg.GetWelcome().IsWindowVisible());
    EXPECT_EQ(L"Welcome", vyxtest::GetText(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(L"Exit", vyxtest::GetText(dlg.m_hWnd, IDOK));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_HIDDEN)));
    EXPECT_FALSE(::IsWindowEnabled(vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_BOOTMEDIA))) << "no pane, no button";

    // The pane: from 5 pixels right of the placeholder to 20 left of the window's outer edge.
    const CRect a = ClientRectOf(dlg, vyxtest::FindControl(dlg.m_hWnd, IDC_MAIN_PLACEHOLDER));
    // The window's outer rectangle, moved into client coordinates. With a.right at 200 and b.right
    // at 800 the pane starts at 205 and is 580 wide, so its right edge lies at 785.
    CRect b;
    dlg.GetWindowRect(&b);
    dlg.ScreenToClient(&b);
    const CRect pane = ClientRectOf(dlg, dlg.GetWelcome().m_hWnd);
    EXPECT_EQ(a.right + 5, pane.left);
    EXPECT_EQ(a.top, pane.top);
    EXPECT_EQ(b.right - a.right - 20, pane.Width());
    EXPECT_EQ(a.Height(), pane.Height());
    LONG cx = 0, cy = 0;
    // The wizard area that the application hands out has to be the pane's size, or a wizard laid
    // out by it would not fill the pane.
    theApp.GetWizardArea(cx, cy);
    EXPECT_EQ(pane.Width(), cx);
    EXPECT_EQ(pane.Height(), cy);
    CRect frame;
    ::GetWindowRect(vyxtest::FindControl(dlg.GetWelcome().m_hWnd, IDC_PANE_FRAME), &frame);
    dlg.GetWelcome().ScreenToClient(&frame);
    // The frame keeps one pixel free on each side of the pane: in a pane of 580 by 400 it runs
    // from 1,1 to 579,399.
    EXPECT_EQ(CRect(1, 1, pane.Width() - 1, pane.Height() - 1), frame);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"welcome"));

    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_BACKUP));
    EXPECT_EQ(&second, dlg.GetCurrentPane());
    EXPECT_FALSE(dlg.GetWelcome().IsWindowVisible());
    EXPECT_TRUE(second.IsWindowVisible());

    // While a job runs: no pane switch, no closing, the busy box each time.
    theApp.SetBusy(true);
    // Four attempts follow: a pane button, the Exit button, the cancel command and the close
    // message. Each is refused with one box, which gives the four texts counted below.
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(&second, dlg.GetCurrentPane());
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDOK));
    // IDCANCEL is the command a dialog gets for the Escape key. It is sent on its own because it
    // reaches the window by another way than the Exit button and the close message.
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dlg.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
    ASSERT_EQ(4u, g_boxes.size());
    for (const std::wstring& text : g_boxes)
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BUSY))), text);
    theApp.SetBusy(false);
    ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_WELCOME));
    EXPECT_EQ(&dlg.GetWelcome(), dlg.GetCurrentPane());
    // DestroyWindow takes the window away directly, without the WM_CLOSE message that the busy
    // check answers.
    dlg.DestroyWindow();
}

// The button column as the screen shows it on the first paint, before any mouse passes over it:
// every round button shows its face and caption, not the window's black; WM_PRINTCLIENT draws the
// same face.
TEST_F(MainWindowTest, RoundButtonsShowOnTheFirstPaintAndInPrintClient)
{
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    CRekovoDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    dlg.ShowWindow(SW_SHOW);
    vyxtest::PumpPending();
    for (int id : { IDC_MAIN_WELCOME, IDC_MAIN_BACKUP, IDC_MAIN_RESTORE, IDC_MAIN_BOOTMEDIA, IDOK }) {
        HWND button = vyxtest::FindControl(dlg.m_hWnd, id);
        ASSERT_TRUE(button != NULL) << id;
        CRect r;
        ::GetClientRect(button, &r);
        // Half of the button's area is the threshold: the rounded corners and the dark shading may
        // stay black, while a button that was not painted would have no lit pixels or only a few.
        const size_t area = static_cast<size_t>(r.Width()) * r.Height();
        EXPECT_GT(imagingtest::PixelsOtherThan(button, 0), area / 2) << "button " << id << " is drawn on the screen";
        const std::vector<DWORD> printed = imagingtest::DrawnAlone(button, 0, PRF_CLIENT);
        // The picture drawn through WM_PRINTCLIENT starts from a black background, so each pixel
        // that is not 0 was put there by the button itself.
        size_t lit = 0;
        for (DWORD p : printed)
            lit += p != 0;
        EXPECT_GT(lit, area / 2) << "button " << id << " in WM_PRINTCLIENT";
    }
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd));
    dlg.DestroyWindow();
}

TEST_F(MainWindowTest, WelcomePaneTextsAndLinks)
{
    CRekovoDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
    DlgWelcome& welcome = dlg.GetWelcome();
    // The link control shows its text between anchor tags, so the expected text is the language's
    // string with the tags put around it.
    EXPECT_EQ(L"<a>" + std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_WELCOME_LINK_HELP))) + L"</a>",
              vyxtest::GetText(welcome.m_hWnd, IDC_WELCOME_HELP));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(welcome.m_hWnd, IDC_WELCOME_PROMPT)))
        << "the command prompt link is there only in the boot environment";
    EXPECT_TRUE(vyxtest::SaveTestShot(welcome.m_hWnd));
    dlg.DestroyWindow();
}

namespace {

// Holds v between lo and hi. The shading below uses it to turn a distance into a share from 0 to
// 1, which softens the edge of each zone.
double Clamp(double v, double lo, double hi)
{
    return std::min(hi, std::max(lo, v));
}

// The shading of one cell pixel of a state, as the round buttons' style describes it.
COLORREF Expected(int k, int dx, int dy, COLORREF back)
{
    // The distances are in pixels from the cell's centre: the ring lies between the radii 8 and 10
    // and the face inside 8. Each of the two colour arrays has one entry per state, in the order
    // of the bitmap's rows.
    const double W = 2.0, R = 10.0, Ri = 8.0, curve = 0.5, depth = 0.5, lightR = 7.0, strength = 0.4;
    const COLORREF ring[5] = { RGB(128, 128, 128), RGB(164, 128, 128), RGB(255, 255, 0), RGB(164, 128, 128), RGB(164, 128, 128) };
    const COLORREF face[5] = { RGB(128, 128, 128), RGB(164, 164, 164), RGB(164, 164, 164), RGB(64, 64, 64), RGB(192, 192, 192) };
    const double d = std::sqrt(double(dx * dx + dy * dy));
    // Share of the background. It rises across one pixel around the outer radius: 0 at a distance
    // of 9.5, one half at 10 and 1 from 10.5 on.
    const double outer = Clamp((d - R) * 2 / W + 0.5, 0, 1);
    // With these radii q is 9 - d: zero in the middle of the ring and 1 or -1 at its two edges.
    // The ring is thus at full strength at distance 9, while at 10 the curve halves it and the
    // soft edge halves it again, to 0.25.
    const double q = (R + Ri - 2 * d) / (R - Ri);
    const double rg = (1 - q * q * curve) * Clamp(0.5 - (d - R) * 2 / W, 0, 1) * Clamp((d - Ri) * 2 / W + 0.5, 0, 1);
    // The light stands seven pixels above the centre. At the centre d is 0 and dl is 7, so the
    // light factor is 0.5 * 0.4 + 1 = 1.2, and a face value of 164 becomes 196.8, stored as 196.
    const double dl = std::sqrt(double(dx * dx) + (dy + 7.0) * (dy + 7.0));
    const double fc = (1 - depth * (d / Ri) * (d / Ri)) * Clamp(0.5 - (d - Ri) * 2 / W, 0, 1) *
                      (Clamp(1 - depth * dl / lightR, -1, 1) * strength + 1);
    // The three shares are added first and the sum is cut to a whole number once. Rounding, or
    // cutting each share on its own, would give values one off, and the test compares pixels
    // exactly.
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
    // A cell is two corners and one middle line wide, 11 + 1 + 11 = 23. Five states stacked on top
    // of each other make the bitmap 5 * 23 = 115 high.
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
                // The offsets from -11 to 11 cover the 23 columns and rows of a cell. The centre
                // of state 3, for example, is at column 11 and row 11 + 69 = 80.
                const COLORREF got = dc.GetPixel(11 + dx, 11 + dy + 23 * k);
                const COLORREF want = Expected(k, dx, dy, RGB(0, 0, 0));
                // The counter goes up for each wrong pixel, but only the first five are reported.
                // A change of the formula would otherwise print thousands of lines; the total is
                // checked after the loops.
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "state " << k << " at " << dx << "," << dy << ": " << std::hex << got << " not " << want;
            }
        }
    }
    // The earlier bitmap is selected back before the device context and the theme go out of scope,
    // because GDI does not delete a bitmap that is still selected into a context.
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
    // The reference cells come from a second theme with the same black background. They stay
    // selected into cellDc until the end of the test, since every expected pixel is read from
    // there.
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
        // The captured pixels hold red in bits 16 to 23, while a COLORREF holds red in its lowest
        // byte. The channels are swapped here so that both sides of the comparison have the same
        // order.
        auto at = [&](int x, int y) { const DWORD p = px[size_t(y) * size_t(w) + size_t(x)]; return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255); };
        const int row = 23 * 1;  // normal state
        // Corner size at the button's size. 120 by 36 and 60 by 24 both give 11; 20 by 30 gives
        // 10, half of its width, and then the two corners already fill the whole width.
        const int r = std::min(11, std::min(s.w / 2, s.h / 2));
        // Corners start at the cell's corners; edges repeat the cell's middle column and row.
        EXPECT_EQ(cellDc.GetPixel(0, row), at(0, 0)) << s.w;
        EXPECT_EQ(cellDc.GetPixel(22, row + 22), at(s.w - 1, s.h - 1)) << s.w;
        // An edge exists only where the corners leave room. At 20 by 30 nothing is left between
        // them across, so the top, the bottom and the centre are not checked, while ten rows
        // remain for the left and right edges.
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
    // Reads the pixel in column 60 and row y. That column is the middle of the button, now 120
    // wide, where the top edge repeats column 11 of the cell; this is why the expected pixels are
    // taken from column 11.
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
    // Selected back only here, after the last comparison, and before cellDc and the theme that
    // made the bitmap are destroyed.
    cellDc.SelectObject(old);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"buttons"));
    dlg.DestroyWindow();
}

namespace {

// The backup wizard against the engine service on the test drives.
class BackupWizardTest : public MainWindowTest
{
protected:
    // Runs once for a test suite, not for each test. The restore fixtures derive from this class
    // and inherit it, so their suites also have the engine's service before their first test.
    static void SetUpTestSuite() { ASSERT_TRUE(drtest::StartToolEngine(true)) << "the imaging engine's service"; }
    // Toggles a tree item's check box with a click on its state icon, as a user does (the
    // button's release is posted first: the tree tracks the mouse after the press).
    static void SpaceOn(CTreeCtrl& tree, HTREEITEM item)
    {
        RECT r = {};
        memcpy(&r, &item, sizeof(item));  // TVM_GETITEMRECT takes the item in the rectangle
        tree.SendMessage(TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        const int y = (r.top + r.bottom) / 2;
        // The state icon lies left of the item's text, at a distance that depends on the tree's
        // layout. The search therefore walks left from the text, at most 47 pixels, until the hit
        // test names this item's state icon.
        for (int x = r.left - 1; x > r.left - 48 && x >= 0; --x) {
            TVHITTESTINFO hit = {};
            hit.pt.x = x;
            hit.pt.y = y;
            tree.SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
            if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
                const LPARAM at = MAKELPARAM(x, y);
                POINT screen = { x, y };
                tree.ClientToScreen(&screen);
                ::SetCursorPos(screen.x, screen.y);  // where the click's messages say the mouse is
                // The press is handled in a loop that runs inside SendMessage until the button is
                // released. The release must already be waiting in the queue, or the next call
                // would not come back.
                tree.PostMessage(WM_LBUTTONUP, 0, at);
                tree.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                vyxtest::PumpPending();
                return;
            }
        }
        // Reached when no position hit the icon, for instance in a tree without check boxes. The
        // failure is not fatal, so the test goes on and its later checks may fail as a result.
        ADD_FAILURE() << "no state icon";
    }
    static HTREEITEM FindChild(CTreeCtrl& tree, HTREEITEM parent, const wchar_t* part)
    {
        // Looks at the direct children only and returns the first whose text contains the part.
        // The volumes are found by their drive letter in brackets, which does not depend on labels
        // or sizes.
        for (HTREEITEM i = tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
            if (tree.GetItemText(i).Find(part) >= 0)
                return i;
        }
        return NULL;
    }
    // The backup wizard on its summary page: the volume R: checked and the image file typed.
    static void ReachBackupSummary(CRekovoDlg& dlg, const std::wstring& image)
    {
        // Failures in the helper are passed on: a plain call would carry on with a window that was
        // not created. The callers of this function guard it in the same way.
        ASSERT_NO_FATAL_FAILURE(OpenPane(dlg, IDC_MAIN_BACKUP));
        DlgBackupSheet& sheet = dlg.GetBackupSheet();
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
        BackupPageSelect& select = sheet.GetSelectPage();
        CTreeCtrl& tree = select.m_tree;
        // The search starts at the tree's root item, the first disk, so the volume R: has to be
        // one of that disk's volumes.
        HTREEITEM source = FindChild(tree, tree.GetRootItem(), L"(R:)");
        ASSERT_TRUE(source != NULL);
        SpaceOn(tree, source);
        ASSERT_TRUE(vyxtest::TypeText(select.m_hWnd, IDC_BSEL_TARGET, image));
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
        // The second Next checks the choices and stays on page 1 when it refuses them. The page's
        // own message is added to the failure text, so the reason for a refusal can be read from
        // the test's output.
        ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE));
    }
};

}  // namespace

TEST_F(BackupWizardTest, ImagesACheckedVolumeWithProgressJobLogAndReport)
{
    // The test drives are shared by the tests, so files left by an earlier one are removed before
    // the source is filled. The same is done at the end.
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    drtest::Put(drtest::kSource, L"w\\one.txt", "wizard");
    vyxtest::TempDir logs;
    // Log and report both go to a folder of this test, so the checks at the end cannot find the
    // files of another job.
    theApp.GetLogger().SetFolders(logs.Path(), logs.Path());
    CRekovoDlg dlg;
    ASSERT_NO_FATAL_FAILURE(OpenPane(dlg, IDC_MAIN_BACKUP));
    DlgBackupSheet& sheet = dlg.GetBackupSheet();
    EXPECT_EQ(&sheet, dlg.GetCurrentPane());
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_BACK)));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"intro"));

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    ASSERT_EQ(1, sheet.GetCurrentIndex());
    BackupPageSelect& select = sheet.GetSelectPage();
    // On the screen: the page's title alone (not over the introduction's), and no status line
    // left of the enumeration that has ended.
    const DWORD page = 0xFAFAFA;
    EXPECT_EQ(0u, imagingtest::ScreenDiffersFromDrawnAlone(vyxtest::FindControl(select.m_hWnd, IDC_BSEL_TITLE), page))
        << "the title is drawn once";
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_STATUS)));
    EXPECT_EQ(0u, imagingtest::PixelsOtherThan(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_STATUS), page))
        << "\"Looking for disks and volumes...\" is gone from the screen";
    CTreeCtrl& tree = select.m_tree;
    HTREEITEM disk = tree.GetRootItem();
    ASSERT_TRUE(disk != NULL) << "the engine's disks";
    EXPECT_EQ(0, tree.GetItemText(disk).Find(L"Disk 0: "));
    HTREEITEM source = FindChild(tree, disk, L"(R:)");
    HTREEITEM target = FindChild(tree, disk, L"(S:)");
    ASSERT_TRUE(source != NULL && target != NULL);

    // Nothing checked, then no image file: Next is refused with the page's message.
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    // Refusal means that the index stays at 1 and the message names the first thing missing. The
    // volumes are checked before the target: the text about the image file comes only after a
    // volume has been chosen.
    EXPECT_EQ(1, sheet.GetCurrentIndex());
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BACKUP_NOTHING))), vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE));
    // A disk's check goes to its volumes; unchecking one volume unchecks the disk.
    SpaceOn(tree, disk);
    EXPECT_TRUE(tree.GetCheck(disk));
    EXPECT_TRUE(tree.GetCheck(source));
    EXPECT_TRUE(tree.GetCheck(target));
    // With the disk's own box checked too, taking one volume away must also clear the disk, since
    // the disk's check stands for all of its volumes.
    SpaceOn(tree, target);
    EXPECT_FALSE(tree.GetCheck(target));
    EXPECT_FALSE(tree.GetCheck(disk));
    // Unchecks whatever other volumes the disk has, so that only R: goes into the image. The
    // number of volumes is not assumed.
    for (HTREEITEM v = tree.GetChildItem(disk); v; v = tree.GetNextSiblingItem(v)) {
        if (v != source && tree.GetCheck(v))
            SpaceOn(tree, v);
    }
    EXPECT_TRUE(tree.GetCheck(source));
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BACKUP_NO_TARGET))), vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE));

    // A target path gets the backup type's extension; a UNC path shows the credentials button.
    ASSERT_TRUE(vyxtest::TypeText(select.m_hWnd, IDC_BSEL_TARGET, L"\\\\server\\share\\x.qxf"));
    // The network path is typed only to bring up the button. A local path replaces it before Next
    // is pressed again, and the button goes away with it.
    EXPECT_TRUE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_BSEL_CREDENTIALS)));
    const std::wstring image = drtest::StorePath(L"wizard.qxf");
    ASSERT_TRUE(vyxtest::TypeText(select.m_hWnd, IDC_BSEL_TARGET, image));
    EXPECT_EQ(L"", vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE)) << "the typed target ends the refusal that asked for it";
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_BSEL_CREDENTIALS)));
    // Choosing type 1 changes the typed name from wizard.qxf to wizard.qxd and disables the kind.
    // Going back to type 0 has to restore the first name exactly, because the job below writes to
    // it.
    ASSERT_TRUE(vyxtest::SelectItem(select.m_hWnd, IDC_BSEL_TYPE, 1));
    EXPECT_EQ(drtest::StorePath(L"wizard.qxd"), vyxtest::GetText(select.m_hWnd, IDC_BSEL_TARGET));
    EXPECT_FALSE(::IsWindowEnabled(vyxtest::FindControl(select.m_hWnd, IDC_BSEL_KIND)));
    ASSERT_TRUE(vyxtest::SelectItem(select.m_hWnd, IDC_BSEL_TYPE, 0));
    EXPECT_EQ(image, vyxtest::GetText(select.m_hWnd, IDC_BSEL_TARGET));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select"));
    EXPECT_TRUE(vyxtest::SaveTestShot(select.m_hWnd, L"select-page"));

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex());
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_SHEET_START))), vyxtest::GetText(sheet.m_hWnd, IDC_SHEET_NEXT));
    EXPECT_NE(std::wstring::npos, vyxtest::GetText(sheet.GetProcessPage().m_hWnd, IDC_BPROC_SUMMARY).find(image));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"before"));

    // The same button as before, but on page 2 its caption is Start and it begins the job. The
    // busy flag has to be set by the time the click returns, so a second click finds the button
    // disabled.
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    EXPECT_TRUE(theApp.IsBusy());
    EXPECT_FALSE(::IsWindowEnabled(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_NEXT)));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"during"));
    EXPECT_TRUE(vyxtest::SaveTestShot(sheet.GetProcessPage().m_hWnd, L"during-page"));
    // The job runs beside the window, so the test waits for the busy flag to fall instead of for a
    // fixed time. The budget only bounds the wait of a job that hangs.
    ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the image job's end"));
    // 1 is the state of a job that ended well. The tests below expect 2 for an aborted job and 3
    // for a failed one.
    EXPECT_EQ(1, sheet.GetProcessPage().GetState());
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_RESULT_DONE))), vyxtest::GetText(sheet.GetProcessPage().m_hWnd, IDC_BPROC_STATUS));
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_SHEET_RESTART))), vyxtest::GetText(sheet.m_hWnd, IDC_SHEET_CANCEL));
    EXPECT_TRUE(drtest::FileExists(image));
    EXPECT_EQ(0u, imagingtest::PixelsOtherThan(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_STATUS), page))
        << "\"Ready to start.\" is gone once the job started";
    EXPECT_EQ(0u, imagingtest::ScreenDiffersFromDrawnAlone(vyxtest::FindControl(sheet.GetProcessPage().m_hWnd, IDC_BPROC_TITLE), page))
        << "the progress page's title is drawn once";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"after"));
    EXPECT_TRUE(vyxtest::SaveTestShot(sheet.GetProcessPage().m_hWnd, L"after-page"));
    // The job's own log, which the report block ends.
    const std::wstring jobLog = JobLogIn(logs.Path());
    const std::string report = vyxtest::ReadBytes(theApp.GetLogger().GetLogPath(Logger::kReport));
    EXPECT_FALSE(jobLog.empty()) << "the job summary";
    EXPECT_FALSE(report.empty()) << "the report block";

    // Start over: page 0, the disks listed again on the next Next.
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_CANCEL));
    EXPECT_EQ(0, sheet.GetCurrentIndex());
    // The emptied tree shows that the old list is dropped. Handles such as disk and source belong
    // to removed items from here on and must not be used again.
    EXPECT_EQ(NULL, tree.GetRootItem());
    dlg.DestroyWindow();
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
}

namespace {

// Says Yes to questions that have Yes and No buttons and OK to anything else, and notes each text.
// The type is masked because the same value also carries the icon flags.
int AnswerYes(const std::wstring& text, UINT type)
{
    g_boxes.push_back(text);
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

}  // namespace

// The progress page's status line through the engine's two phases (imaging, then the verify that
// the engine flags), one timer tick each, as the page's timer reads the progress the engine's
// events leave in the application.
TEST_F(BackupWizardTest, PhaseTextsFollowTheEnginesProgressAndLatchAtOneHundred)
{
    CRekovoDlg dlg;
    ASSERT_NO_FATAL_FAILURE(OpenPane(dlg, IDC_MAIN_BACKUP));
    BackupPageProcess& page = dlg.GetBackupSheet().GetProcessPage();
    // Builds the expected line from the language's own format string, so the test follows the
    // translation and checks only which text is used and with which number.
    auto percent = [&](UINT id, int p) {
        CString t;
        t.Format(lang.Text(id), p);
        return std::wstring(static_cast<LPCWSTR>(t));
    };
    const std::wstring imaged = std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BPROC_IMAGED)));
    struct Step
    {
        LONG percent;
        bool verifying;   // the engine's progress flag
        std::wstring text;
    };
    const Step steps[] = {
        { 0, false, percent(IDS_BPROC_PERCENT, 0) },
        { 40, false, percent(IDS_BPROC_PERCENT, 40) },
        { 100, false, imaged },                          // 100 in the first phase: its own text
        { 50, false, imaged },                           // latched until the second phase shows
        { 30, true, percent(IDS_BPROC_VERIFYING, 30) },  // the flag starts the second phase
        { 60, false, percent(IDS_BPROC_VERIFYING, 60) }, // and its text stays, whatever the flag
        { 100, true, percent(IDS_BPROC_VERIFYING, 100) },
        { 20, true, percent(IDS_BPROC_VERIFYING, 100) }, // latched at 100
    };
    // Taken as the starting value, so the check counts the ticks made here and does not depend on
    // what the counter held before.
    DWORD ticks = page.GetElapsed();
    for (const Step& step : steps) {
        // No job runs in this test. The call takes the place of an event from the engine and
        // leaves the value in the application; the tick after it makes the page read that value.
        // Waiting for the real timer would take a second for each step.
        CRekovoApp::OnEngineProgress(step.percent, step.verifying);
        page.OnTimerTick();
        EXPECT_EQ(step.text, vyxtest::GetText(page.m_hWnd, IDC_BPROC_STATUS)) << step.percent << " " << step.verifying;
        EXPECT_EQ(++ticks, page.GetElapsed()) << "every tick counts a second";
    }
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(CRekovoApp::FormatDuration(ticks))), vyxtest::GetText(page.m_hWnd, IDC_BPROC_ELAPSED));
    // The progress is kept in the application, which the other tests share. The abort test waits
    // for a progress above 0, and a value left from here could satisfy that wait too early.
    CRekovoApp::OnEngineProgress(0, false);
    dlg.DestroyWindow();
}

// Abort while the engine images a large file: the question, the engine told to stop, the job
// ending as aborted without an image, the abort button gone and Start over offered.
TEST_F(BackupWizardTest, AbortStopsTheImageAndEndsTheJobAsAborted)
{
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    // A file of 6 GB with text only at its start and at 3 GB. It takes little room on the drive
    // but gives the engine enough work for the abort to arrive while the image is still being
    // made.
    drtest::PutSparse(drtest::kSource, L"huge.bin", 6ull << 30, { { 0, "start" }, { 3ull << 30, "middle" } });
    vyxtest::TempDir logs;
    theApp.GetLogger().SetFolders(logs.Path(), logs.Path());
    // The function installed by SetUp answers OK, which is not Yes, so the abort question would
    // not be confirmed. This one replaces it before the window exists.
    oocode::SetQuestionBox(&AnswerYes);
    CRekovoDlg dlg;
    const std::wstring image = drtest::StorePath(L"aborted.qxf");
    ASSERT_NO_FATAL_FAILURE(ReachBackupSummary(dlg, image));
    DlgBackupSheet& sheet = dlg.GetBackupSheet();
    BackupPageProcess& page = sheet.GetProcessPage();
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    ASSERT_TRUE(theApp.IsBusy());
    HWND abort = vyxtest::FindControl(page.m_hWnd, IDC_BPROC_ABORT);
    EXPECT_TRUE(::IsWindowVisible(abort));
    // The abort should meet an engine that is already copying. The busy flag alone would not show
    // this, since it is set as soon as the job is started.
    ASSERT_TRUE(vyxtest::WaitUntil([] { return theApp.GetProgress() > 0; }, vyxtest::budget::kJobMs, "the image's first progress"));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"during"));
    // Drops any box recorded up to here, so that the only entry after the click is the abort
    // question.
    g_boxes.clear();
    ASSERT_TRUE(vyxtest::Click(page.m_hWnd, IDC_BPROC_ABORT));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BPROC_ASK_ABORT))), g_boxes[0]);
    // The page counts as aborted from the answer on, while the engine is still busy stopping. The
    // same state is checked again after the job's end, which must not turn it into done or failed.
    EXPECT_EQ(2, page.GetState());
    ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the aborted job's end"));
    EXPECT_EQ(2, page.GetState()) << "the end of an aborted job keeps it aborted";
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_RESULT_ABORTED))), vyxtest::GetText(page.m_hWnd, IDC_BPROC_STATUS));
    EXPECT_FALSE(::IsWindowVisible(abort));
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_SHEET_RESTART))), vyxtest::GetText(sheet.m_hWnd, IDC_SHEET_CANCEL));
    EXPECT_TRUE(::IsWindowEnabled(vyxtest::FindControl(sheet.m_hWnd, IDC_SHEET_CANCEL)));
    EXPECT_FALSE(drtest::FileExists(image));
    // Neither the image nor a file with .part added to its name may remain, so an aborted image
    // cannot be mistaken for a complete one.
    EXPECT_FALSE(drtest::FileExists(image + L".part"));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"after"));
    dlg.DestroyWindow();
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
}

// A job the engine fails says why on its page: the result, the engine's codes and the system's
// sentence for the status, on lines of the status control that hold all of it.
TEST_F(BackupWizardTest, AFailedJobSaysWhyOnItsPage)
{
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    drtest::PutSparse(drtest::kSource, L"small.bin", 1ull << 20, { { 0, "start" } });
    vyxtest::TempDir logs;
    theApp.GetLogger().SetFolders(logs.Path(), logs.Path());
    CRekovoDlg dlg;
    // The selection page accepts this path: the summary is reached although the folder is missing.
    // The error therefore comes from the job itself, which is the case this test needs.
    ASSERT_NO_FATAL_FAILURE(ReachBackupSummary(dlg, drtest::StorePath(L"no such folder\\image.qxf")));  // its folder does not exist
    DlgBackupSheet& sheet = dlg.GetBackupSheet();
    BackupPageProcess& page = sheet.GetProcessPage();
    const std::wstring summary = vyxtest::GetText(page.m_hWnd, IDC_BPROC_SUMMARY);
    for (UINT heading : { IDS_BPROC_SOURCES, IDS_BPROC_TARGET, IDS_BPROC_TYPE, IDS_JOB_KIND, IDS_BSEL_OPTIONS }) {
        const std::wstring text(static_cast<LPCWSTR>(lang.Text(heading)));
        EXPECT_EQ(L':', text.back()) << "every heading of the summary ends the same way";
        EXPECT_NE(std::wstring::npos, summary.find(text + L"\r\n\t")) << vyxtest::U8(text);
    }
    EXPECT_EQ(std::wstring::npos, summary.find(L"\t\r\n")) << "no line holds only the separator";
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
    ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the failed job's end"));
    EXPECT_EQ(3, page.GetState());
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_PROC_ENDED))), vyxtest::GetText(page.m_hWnd, IDC_BPROC_INTRO))
        << "the page no longer asks for Start";
    // The time itself may differ from run to run, so only the label up to and including the first
    // colon is compared. FormatDuration(0) supplies that label in the loaded language.
    const std::wstring elapsed = vyxtest::GetText(page.m_hWnd, IDC_BPROC_ELAPSED);
    const std::wstring label(static_cast<LPCWSTR>(CRekovoApp::FormatDuration(0)));
    EXPECT_EQ(label.substr(0, label.find(L':') + 1), elapsed.substr(0, label.find(L':') + 1))
        << "a job that ended within its first second shows its time too: " << vyxtest::U8(elapsed);
    const std::wstring status = vyxtest::GetText(page.m_hWnd, IDC_BPROC_STATUS);
    const std::wstring failed(static_cast<LPCWSTR>(lang.Text(IDS_RESULT_FAILED)));
    EXPECT_EQ(0u, status.find(failed)) << vyxtest::U8(status);
    // Asks for more than 20 characters beyond the result, so a lone code or a line end after it
    // would not pass as a reason.
    EXPECT_GT(status.size(), failed.size() + 20) << "the reason follows the result: " << vyxtest::U8(status);
    // The engine hands over the Windows error wrapped as an HRESULT. The macro builds the same
    // value here, and the cast gives both sides of the comparison the same signed type.
    EXPECT_EQ(static_cast<LONG>(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)), theApp.GetEngineThread().GetDetail());
    wchar_t reason[512] = L"";
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, ERROR_PATH_NOT_FOUND, 0, reason, 512, NULL);
    std::wstring sentence(reason);
    // The system's messages end with a line break. It is trimmed, because the sentence may stand
    // in the middle of the status text or be followed by something else.
    while (!sentence.empty() && iswspace(sentence.back()))
        sentence.pop_back();
    ASSERT_FALSE(sentence.empty());
    EXPECT_NE(std::wstring::npos, status.find(sentence)) << vyxtest::U8(status);
    // All of it fits the control: no line is cut off.
    HWND hStatus = vyxtest::FindControl(page.m_hWnd, IDC_BPROC_STATUS);
    CRect rc;
    ::GetClientRect(hStatus, &rc);
    CClientDC dc(CWnd::FromHandle(hStatus));
    // A new device context has the system's default font. The control's own font is selected so
    // that the measured height is that of the text as the control draws it.
    CFont* old = dc.SelectObject(CWnd::FromHandle(hStatus)->GetFont());
    // With DT_CALCRECT nothing is drawn. The width stays that of the control, long lines are
    // wrapped at words, and the bottom of the rectangle moves to the height that the whole text
    // needs.
    CRect need(0, 0, rc.Width(), 0);
    dc.DrawText(status.c_str(), static_cast<int>(status.size()), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    dc.SelectObject(old);
    EXPECT_LE(need.Height(), rc.Height()) << vyxtest::U8(status);
    EXPECT_EQ(std::vector<std::string>(), vyxtest::OverlappingChildren(page.m_hWnd));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd));
    dlg.DestroyWindow();
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
}

TEST_F(BackupWizardTest, FullThenDifferentialThenIncrementalOnTheirBaseImages)
{
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    drtest::Put(drtest::kSource, L"chain\\one.txt", "full");
    vyxtest::TempDir logs;
    theApp.GetLogger().SetFolders(logs.Path(), logs.Path());
    // The hook answers the file dialog for the base image with g_chosen. The earlier hook is kept
    // and set again at the end of the test.
    const VYX_FILEDIALOG_HOOK old = VyxSetFileDialogHook(&ChooseFile);
    CRekovoDlg dlg;
    ASSERT_NO_FATAL_FAILURE(OpenPane(dlg, IDC_MAIN_BACKUP));
    DlgBackupSheet& sheet = dlg.GetBackupSheet();
    BackupPageSelect& select = sheet.GetSelectPage();
    struct Step
    {
        int type;
        const wchar_t* target;
        const wchar_t* base;
        const char* change;
    };
    // The type is the index in the type list: full, differential, incremental. Each later step
    // uses the image made by the step before it as its base, so the order of the rows cannot be
    // changed.
    const Step steps[] = {
        { 0, L"chain.qxf", NULL, NULL },
        { 1, L"chain.qxd", L"chain.qxf", "differential" },
        { 2, L"chain.qxi", L"chain.qxd", "incremental" },
    };
    for (const Step& step : steps) {
        // A new file goes onto R: before each later image, two.txt for type 1 and three.txt for
        // type 2, so the based images have a change to record.
        if (step.change)
            drtest::Put(drtest::kSource, L"chain\\" + std::wstring(step.type == 1 ? L"two.txt" : L"three.txt"), step.change);
        // Each round begins on page 0: the first because the pane has just been opened, the others
        // because Start over at the end of the loop leads back there. The disks are listed anew,
        // so the item of R: is looked up again.
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
        ASSERT_EQ(1, sheet.GetCurrentIndex());
        HTREEITEM source = FindChild(select.m_tree, select.m_tree.GetRootItem(), L"(R:)");
        ASSERT_TRUE(source != NULL);
        SpaceOn(select.m_tree, source);
        ASSERT_TRUE(select.m_tree.GetCheck(source));
        const std::wstring target = drtest::StorePath(step.target);
        ASSERT_TRUE(vyxtest::TypeText(select.m_hWnd, IDC_BSEL_TARGET, target));
        ASSERT_TRUE(vyxtest::SelectItem(select.m_hWnd, IDC_BSEL_TYPE, step.type));
        // The field for the base image is shown for the two types that need one and stays hidden
        // for a full image.
        EXPECT_EQ(step.base != NULL, ::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_BSEL_BASE)) != FALSE);
        if (step.base) {
            // The base image through its file dialog; its image type is read from it.
            g_chosen = drtest::StorePath(step.base);
            ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_BSEL_BROWSE_BASE));
            EXPECT_EQ(g_chosen, vyxtest::GetText(select.m_hWnd, IDC_BSEL_BASE));
            // 0 is expected for chain.qxf and for chain.qxd alike, although the second is a
            // differential, so this value is not the index used in the type list.
            EXPECT_EQ(0, select.m_nImageType) << "the base image's type";
            EXPECT_EQ(L"", vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE));
            EXPECT_TRUE(g_boxes.empty()) << "a differential on a full image is not questioned";
        }
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
        ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(vyxtest::GetText(select.m_hWnd, IDC_BSEL_MESSAGE));
        const std::wstring summary = vyxtest::GetText(sheet.GetProcessPage().m_hWnd, IDC_BPROC_SUMMARY);
        // The names of the three types are found by adding the type to the first identifier.
        // IDS_BACKUP_FULL and the two after it must therefore stay consecutive and in the order of
        // the list.
        EXPECT_NE(std::wstring::npos, summary.find(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_BACKUP_FULL + step.type)))));
        if (step.base) {
            EXPECT_NE(std::wstring::npos, summary.find(g_chosen));
        }
        if (step.type == 2) {
            EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"incremental-before"));
        }
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_NEXT));
        ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the image job's end"));
        EXPECT_EQ(1, sheet.GetProcessPage().GetState()) << vyxtest::U8(target);
        DR_IMAGE_INFO* info = NULL;
        ASSERT_EQ(S_OK, theApp.GetEngine().GetImageInformation(target, &info));
        ASSERT_TRUE(info != NULL);
        // The lowest bit of the flags says that the image rests on another one. It is masked out
        // so that other flags do not disturb the comparison.
        EXPECT_EQ(step.base ? 1u : 0u, info->Flags & 1) << "based on another image";
        if (step.base) {
            // The path is a pointer with a length, so the string is built from both and does not
            // rely on a terminating zero.
            EXPECT_EQ(drtest::StorePath(step.base), std::wstring(info->BasePath.Buffer, info->BasePath.Length));
        }
        oocode::FreeImageInformation(info);
        // Start over returns to page 0 for the next round. This has to come after the job's end,
        // when the button has this meaning.
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_SHEET_CANCEL));
        ASSERT_EQ(0, sheet.GetCurrentIndex());
    }
    VyxSetFileDialogHook(old);
    dlg.DestroyWindow();
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
}

namespace {

// The restore wizard against the engine service: images made through the engine link, then put
// back through the wizard's pages.
class RestoreWizardTest : public BackupWizardTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because it checks the language and installs the box function.
        // The drives are emptied after that, so a test starts without files or images of an
        // earlier one.
        BackupWizardTest::SetUp();
        drtest::Empty(drtest::kSource);
        drtest::Empty(drtest::kTarget);
        drtest::Empty(drtest::kStore);
        theApp.GetLogger().SetFolders(m_logs.Path(), m_logs.Path());
        g_chosen.clear();
        // The earlier hook is kept in the fixture and not in the test, so it is set again even
        // when the test stops at a failed assertion.
        m_oldHook = VyxSetFileDialogHook(&ChooseFile);
    }
    void TearDown() override
    {
        VyxSetFileDialogHook(m_oldHook);
        IDrDevice* device = theApp.GetEngine().GetDevice();
        // Each disk the test attached is detached again; otherwise it would show up among the
        // disks that later tests list. The status is not checked, so one failure does not keep the
        // rest attached.
        for (ULONG n : m_attached) {
            LONG status = 0;
            device->DetachDiskImage(n, &status);
        }
        drtest::Empty(drtest::kSource);
        drtest::Empty(drtest::kTarget);
        drtest::Empty(drtest::kStore);
        BackupWizardTest::TearDown();
    }
    ULONG Attach(const std::wstring& path)
    {
        // The engine's string is a length in characters and a pointer that is not const, hence the
        // cast. The path has to stay alive for the length of the call.
        DR_STRING s = { static_cast<ULONG>(path.size()), const_cast<WCHAR*>(path.c_str()) };
        ULONG number = 0;
        // Starts at -1 so that a call which never writes the status is not taken for a success,
        // which is 0.
        LONG status = -1;
        EXPECT_EQ(S_OK, theApp.GetEngine().GetDevice()->AttachDiskImage(&s, &number, &status));
        EXPECT_EQ(0, status);
        m_attached.push_back(number);
        return number;
    }
    // Images the volume of a drive letter, or the disk of a number, into path through the link.
    static void MakeImage(const std::wstring& path, wchar_t letter, ULONG disk = ~0u)
    {
        // One volume or one disk is chosen by the arguments. A letter of 0 selects no volume, and
        // the default disk number, with all bits set, is meant to match no disk.
        oocode::CEngine& engine = theApp.GetEngine();
        IDrDevice* device = engine.GetDevice();
        ASSERT_EQ(S_OK, device->ActivateLocalEngine());
        engine.ClearSelection();
        ULONG nd = 0, nv = 0;
        DR_DISK* disks = NULL;
        DR_VOLUME* volumes = NULL;
        ASSERT_EQ(S_OK, device->EnumDrives(1, &nd, &disks));
        ASSERT_EQ(S_OK, device->EnumVolumes(1, &nv, &volumes));
        for (ULONG i = 0; i < nd; ++i) {
            if (disks[i].DiskNumber == disk)
                engine.AddDisk(&disks[i]);
            // Each record is released on its own after it may have been added to the selection.
            // The arrays that held the records are freed after both loops.
            oocode::FreeDiskRecord(&disks[i], false);
        }
        for (ULONG i = 0; i < nv; ++i) {
            if (letter && volumes[i].DriveLetter == letter)
                engine.AddVolume(&volumes[i]);
            oocode::FreeVolumeRecord(&volumes[i], false);
        }
        ::CoTaskMemFree(disks);
        ::CoTaskMemFree(volumes);
        // Exactly one item must be selected. A letter that does not exist, or a disk number that
        // is gone, stops here instead of making an image of nothing or of too much.
        ASSERT_EQ(1u, engine.GetDiskCount() + engine.GetVolumeCount());
        engine.SetImagePath(path.c_str(), path.size());
        // The engine object is the one the wizards use and may still hold the settings of an
        // earlier job, so each option that matters is set here. The selection is cleared again
        // after the image is made.
        engine.SetBasedOnBase(false);
        engine.SetImageKind(0);
        engine.SetCompress(true);
        engine.SetVerify(false);
        engine.ClearCredentials();
        ASSERT_EQ(S_OK, engine.CreateImage());
        // Two results are checked: S_OK for the call itself and status 0 for the work the engine
        // did.
        ASSERT_EQ(0, engine.GetLastStatus());
        engine.ClearSelection();
    }
    static HTREEITEM FindItem(CTreeCtrl& tree, const wchar_t* part, HTREEITEM parent = TVI_ROOT)
    {
        // Searches depth first: a disk is tested, then its volumes, then the next disk. The inner
        // call gets a parent other than TVI_ROOT and so goes no deeper, which is enough for a tree
        // of disks and volumes.
        for (HTREEITEM i = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent); i; i = tree.GetNextSiblingItem(i)) {
            if (tree.GetItemText(i).Find(part) >= 0)
                return i;
            if (parent == TVI_ROOT) {
                if (HTREEITEM c = FindItem(tree, part, i))
                    return c;
            }
        }
        return NULL;
    }
    static bool HasStateIcons(CTreeCtrl& tree)
    {
        // Two things are needed for visible boxes: a state image list and a state index other than
        // 0 on the items. The index lies in bits 12 to 15, hence the shift. The tree must have a
        // root item.
        return tree.SendMessage(TVM_GETIMAGELIST, TVSIL_STATE, 0) != 0 && (tree.GetItemState(tree.GetRootItem(), TVIS_STATEIMAGEMASK) >> 12) != 0;
    }
    // Runs the progress page's job (Start) to its end.
    void RunJob(DlgRestoreSheet& sheet, const wchar_t* shot)
    {
        // Expects the sheet on its progress page, where Next means Start. The name in shot is the
        // beginning of two picture names, one taken during the job and one after it; NULL takes no
        // pictures.
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
        EXPECT_TRUE(theApp.IsBusy());
        EXPECT_FALSE(::IsWindowEnabled(vyxtest::FindControl(sheet.m_hWnd, IDC_RSHEET_NEXT)));
        EXPECT_TRUE(::IsWindowVisible(vyxtest::FindControl(sheet.GetProcessPage().m_hWnd, IDC_RPROC_ABORT)));
        if (shot) {
            EXPECT_TRUE(vyxtest::SaveTestShot(sheet.GetParent()->m_hWnd, (std::wstring(shot) + L"-during").c_str()));
        }
        ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the restore's end"));
        EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(sheet.GetProcessPage().m_hWnd, IDC_RPROC_ABORT)));
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(IDS_SHEET_RESTART))), vyxtest::GetText(sheet.m_hWnd, IDC_RSHEET_CANCEL));
        if (shot) {
            EXPECT_TRUE(vyxtest::SaveTestShot(sheet.GetParent()->m_hWnd, (std::wstring(shot) + L"-after").c_str()));
        }
    }
    std::wstring Message(RestorePageSelect& select) { return vyxtest::GetText(select.m_hWnd, IDC_RSEL_MESSAGE); }
    // The restore pane on its selection page with an image opened as its file dialog does.
    static RestorePageSelect& SelectImage(CRekovoDlg& dlg, const std::wstring& image)
    {
        // This function returns a reference, so it cannot use the fatal assertions itself. A
        // failure inside OpenPane is recorded but does not stop it, and the callers ask
        // HasFatalFailure right after the call.
        OpenPane(dlg, IDC_MAIN_RESTORE);
        DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
        EXPECT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
        RestorePageSelect& select = sheet.GetSelectPage();
        // Opens the image directly on the page, without the file dialog, so g_chosen plays no part
        // here. The reference returned belongs to the dialog and is valid only as long as the
        // dialog is.
        select.OpenImage(image.c_str());
        return select;
    }
    std::wstring Text(UINT id) { return std::wstring(static_cast<LPCWSTR>(lang.Text(id))); }

    // A new fixture object is made for each test, so each test has an empty log folder of its own.
    vyxtest::TempDir m_logs;
    VYX_FILEDIALOG_HOOK m_oldHook = NULL;
    std::vector<ULONG> m_attached;
};

}  // namespace

TEST_F(RestoreWizardTest, RestoresAVolumeOntoAnotherDriveAndRefusesWhatCannotBeRestored)
{
    drtest::Put(drtest::kSource, L"docs\\one.txt", "first volume");
    // 70000 equal bytes in a nested folder, so the comparison at the end covers a larger file and
    // a folder inside a folder besides the short text.
    drtest::Put(drtest::kSource, L"docs\\deep\\two.bin", std::string(70000, 'z'));
    const std::wstring image = drtest::StorePath(L"volume.qxf");
    MakeImage(image, drtest::kSource);
    // A small disk of this computer: its partition is smaller than the source volume.
    Attach(drtest::MakeDiskImage(L"small.img", 4ull << 20, { { 2048, 4096, 0x07 } }));

    CRekovoDlg dlg;
    ASSERT_NO_FATAL_FAILURE(OpenPane(dlg, IDC_MAIN_RESTORE));
    DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
    ASSERT_EQ(&sheet, dlg.GetCurrentPane());
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(sheet.m_hWnd, IDC_RSHEET_BACK)));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"intro"));

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(1, sheet.GetCurrentIndex());
    RestorePageSelect& select = sheet.GetSelectPage();
    // Only the image's line at the start.
    for (UINT id : { IDC_RSEL_IMAGE_TREE, IDC_RSEL_TARGET_TREE, IDC_RSEL_MIR, IDC_RSEL_FILE_TARGET, IDC_RSEL_TARGET_FILE })
        EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, id))) << id;
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select-empty"));
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    EXPECT_EQ(1, sheet.GetCurrentIndex());
    // Without an image Next names that as the reason and stays on the page.
    EXPECT_EQ(Text(IDS_RSEL_NO_IMAGE), Message(select));

    // The image through the file dialog: its disk with the volume, this computer's disks.
    g_chosen = image;
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_BROWSE_IMAGE));
    EXPECT_EQ(image, vyxtest::GetText(select.m_hWnd, IDC_RSEL_IMAGE));
    EXPECT_TRUE(::IsWindowEnabled(vyxtest::FindControl(sheet.m_hWnd, IDC_RSHEET_NEXT)));
    CTreeCtrl& images = select.m_imageTree;
    CTreeCtrl& targets = select.m_targetTree;
    HTREEITEM imageDisk = images.GetRootItem();
    ASSERT_TRUE(imageDisk != NULL);
    HTREEITEM source = FindItem(images, L"(R:)");
    ASSERT_TRUE(source != NULL);
    // The volume has to hang below its disk, although only the volume was imaged. The disk's item
    // is there to group it and carries no data, which is why it is refused as a source further
    // down.
    EXPECT_EQ(imageDisk, images.GetParentItem(source));
    EXPECT_EQ(imageDisk, images.GetSelectedItem()) << "the first disk is selected";
    EXPECT_EQ(L"Disk 0:", std::wstring(static_cast<LPCWSTR>(images.GetItemText(imageDisk)))) << "a volume's disk by its number";
    EXPECT_FALSE(HasStateIcons(images)) << "no check boxes in single-selection mode";
    EXPECT_FALSE(images.GetStyle() & TVS_CHECKBOXES);
    HTREEITEM target = FindItem(targets, L"(S:)");
    HTREEITEM system = FindItem(targets, L"(C:)");
    HTREEITEM small = FindItem(targets, L"Disk image");
    ASSERT_TRUE(target != NULL && system != NULL && small != NULL);
    HTREEITEM smallVolume = targets.GetChildItem(small);
    ASSERT_TRUE(smallVolume != NULL);
    for (UINT id : { IDC_RSEL_IMAGE_TREE, IDC_RSEL_TARGET_TREE, IDC_RSEL_MIR, IDC_RSEL_FILE_TARGET })
        EXPECT_TRUE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, id))) << id;
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_RSEL_TARGET_FILE)));

    // Every refusal keeps the page with its text.
    struct Case
    {
        HTREEITEM from, onto;
        UINT text;
    };
    // The handles are used in the order from, onto. The last three rows keep the same valid
    // source, so the target alone decides which text appears.
    const Case refused[] = {
        { imageDisk, target, IDS_RSEL_NO_SOURCE },          // the volume's disk is not in the image
        { source, targets.GetRootItem(), IDS_RSEL_KIND_MISMATCH },  // a volume onto a disk
        { source, system, IDS_RSEL_TARGET_IN_USE },         // the running system's volume
        { source, smallVolume, IDS_RSEL_TOO_SMALL },        // smaller than the source
    };
    // Each round first changes the choice, which must empty the message, and then presses Next.
    // Without the check for an empty message, a text left from an earlier refusal could pass for
    // the new one.
    for (const Case& c : refused) {
        images.SelectItem(c.from);
        targets.SelectItem(c.onto);
        EXPECT_EQ(L"", Message(select)) << "a new choice clears the refusal of the earlier Next";
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
        EXPECT_EQ(1, sheet.GetCurrentIndex());
        EXPECT_EQ(Text(c.text), Message(select)) << static_cast<LPCWSTR>(targets.GetItemText(c.onto));
    }
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select-refused"));

    // The volume onto S:, the labels naming both; the last refusal ("too small") went with the choice.
    images.SelectItem(source);
    targets.SelectItem(target);
    EXPECT_EQ(L"", Message(select)) << "the refusal of the smaller target stays no longer than that choice";
    EXPECT_EQ(Text(IDS_JOB_SOURCE) + L" " + std::wstring(static_cast<LPCWSTR>(images.GetItemText(source))),
              vyxtest::GetText(select.m_hWnd, IDC_RSEL_SOURCE_LABEL));
    EXPECT_EQ(Text(IDS_JOB_TARGET) + L" " + std::wstring(static_cast<LPCWSTR>(targets.GetItemText(target))),
              vyxtest::GetText(select.m_hWnd, IDC_RSEL_TARGET_LABEL));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select"));
    EXPECT_TRUE(vyxtest::SaveTestShot(select.m_hWnd, L"select-page"));
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(Message(select));
    RestorePageProcess& process = sheet.GetProcessPage();
    const std::wstring summary = vyxtest::GetText(process.m_hWnd, IDC_RPROC_SUMMARY);
    EXPECT_NE(std::wstring::npos, summary.find(L"(R:)"));
    EXPECT_NE(std::wstring::npos, summary.find(L"(S:)"));
    EXPECT_NE(std::wstring::npos, summary.find(Text(IDS_RPROC_NO_MIR)));
    EXPECT_EQ(Text(IDS_SHEET_START), vyxtest::GetText(sheet.m_hWnd, IDC_RSHEET_NEXT));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"before"));
    RunJob(sheet, L"volume");
    EXPECT_EQ(1, process.GetState());
    EXPECT_EQ(Text(IDS_RESULT_DONE), vyxtest::GetText(process.m_hWnd, IDC_RPROC_STATUS));
    // The comparison returns a list of differences, so an empty list means equal trees, and a
    // failure prints what differs.
    EXPECT_EQ(std::vector<std::string>(), drtest::CompareTrees(drtest::kSource, drtest::kTarget)) << "S: equals R:";
    // The report block (UTF-16): a restore, not a backup, with the image as its data.
    const std::wstring report = Utf16File(theApp.GetLogger().GetLogPath(Logger::kReport));
    // These are parts of lines in the report block: the restore is marked as no backup, without
    // errors, and the image appears as the data path.
    EXPECT_NE(std::wstring::npos, report.find(L"isbackup=0"));
    EXPECT_NE(std::wstring::npos, report.find(L"errors=0"));
    EXPECT_NE(std::wstring::npos, report.find(L"datapath=" + image));

    // Start over: the empty page again.
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    // Start over empties both trees and the path field, so a second restore cannot begin with the
    // choices of the first.
    EXPECT_EQ(0, sheet.GetCurrentIndex());
    EXPECT_EQ(NULL, images.GetRootItem());
    EXPECT_EQ(NULL, targets.GetRootItem());
    EXPECT_EQ(L"", vyxtest::GetText(select.m_hWnd, IDC_RSEL_IMAGE));
    dlg.DestroyWindow();
}

TEST_F(RestoreWizardTest, FileTargetModeSwitchesTheTreesCheckBoxesAndWritesTheChosenVolumes)
{
    drtest::Put(drtest::kSource, L"a.txt", "to a file target");
    const std::wstring image = drtest::StorePath(L"files.qxf");
    MakeImage(image, drtest::kSource);
    CRekovoDlg dlg;
    RestorePageSelect& select = SelectImage(dlg, image);
    ASSERT_FALSE(HasFatalFailure());
    DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
    CTreeCtrl& images = select.m_imageTree;
    ASSERT_TRUE(images.GetRootItem() != NULL);
    // The box is ticked first, so that the switch to file-target mode below can be seen to clear
    // it.
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_MIR));
    EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(select.m_hWnd, IDC_RSEL_MIR));

    // File-target mode: MIR cleared, the image tree rebuilt with boxes, the target file shown.
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_FILE_TARGET));
    EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(select.m_hWnd, IDC_RSEL_MIR));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_RSEL_MIR)));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_RSEL_TARGET_TREE)));
    EXPECT_TRUE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_RSEL_TARGET_FILE)));
    EXPECT_TRUE(::IsWindowVisible(vyxtest::FindControl(select.m_hWnd, IDC_RSEL_BROWSE_TARGET_FILE)));
    EXPECT_EQ(Text(IDS_JOB_SOURCE), vyxtest::GetText(select.m_hWnd, IDC_RSEL_SOURCE_LABEL));
    EXPECT_EQ(Text(IDS_JOB_TARGET), vyxtest::GetText(select.m_hWnd, IDC_RSEL_TARGET_LABEL));
    EXPECT_TRUE(images.GetStyle() & TVS_CHECKBOXES);
    ASSERT_TRUE(HasStateIcons(images)) << "the boxes appear once the style is switched on";
    // The handles are fetched after the switch, because the tree has been rebuilt and the items
    // from before it are gone.
    HTREEITEM disk = images.GetRootItem();
    HTREEITEM volume = FindItem(images, L"(R:)");
    ASSERT_TRUE(volume != NULL);
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    EXPECT_EQ(Text(IDS_RSEL_NO_SOURCE), Message(select));
    SpaceOn(images, volume);
    EXPECT_TRUE(images.GetCheck(volume)) << "a click on the box checks the volume";
    // A volume's check does not go up to its disk, even when it is the only volume; a disk's check
    // does go down, as tested further below.
    EXPECT_FALSE(images.GetCheck(disk));
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    // With a volume checked, the next missing thing is the target file. The source is therefore
    // tested first, in the same order as the two refusals here.
    EXPECT_EQ(Text(IDS_RSEL_NO_TARGET_FILE), Message(select));
    const std::wstring copy = drtest::StorePath(L"copy.qxf");
    g_chosen = copy;
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_BROWSE_TARGET_FILE));
    EXPECT_EQ(copy, vyxtest::GetText(select.m_hWnd, IDC_RSEL_TARGET_FILE));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select"));

    // Switched off and on again: the boxes go and come back; MIR stays cleared.
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_FILE_TARGET));
    EXPECT_FALSE(images.GetStyle() & TVS_CHECKBOXES);
    EXPECT_FALSE(HasStateIcons(images)) << "the boxes go with the style";
    EXPECT_EQ(BST_UNCHECKED, vyxtest::GetCheck(select.m_hWnd, IDC_RSEL_MIR));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"single"));
    ASSERT_TRUE(vyxtest::Click(select.m_hWnd, IDC_RSEL_FILE_TARGET));
    ASSERT_TRUE(HasStateIcons(images));
    // Switching the mode rebuilt the tree again, so the volume is looked up anew. The old handle
    // in this variable would point to an item that no longer exists.
    volume = FindItem(images, L"(R:)");
    SpaceOn(images, images.GetRootItem());
    EXPECT_TRUE(images.GetCheck(volume)) << "a disk's check goes to its volumes";

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(Message(select));
    const std::wstring summary = vyxtest::GetText(sheet.GetProcessPage().m_hWnd, IDC_RPROC_SUMMARY);
    EXPECT_NE(std::wstring::npos, summary.find(Text(IDS_RPROC_TO_FILE)));
    EXPECT_NE(std::wstring::npos, summary.find(copy));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"before"));
    RunJob(sheet, L"file");
    EXPECT_EQ(1, sheet.GetProcessPage().GetState());
    DR_IMAGE_INFO* info = NULL;
    ASSERT_EQ(S_OK, theApp.GetEngine().GetImageInformation(copy, &info));
    ASSERT_TRUE(info != NULL);
    // Only R: was on the image's disk, so the written copy must hold one volume.
    EXPECT_EQ(1u, info->VolumeCount);
    oocode::FreeImageInformation(info);

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    dlg.DestroyWindow();
}

TEST_F(RestoreWizardTest, RestoresADiskImageDiskOntoAnotherDisk)
{
    // The source disk has two partitions and the target, of the same 8 MB, has none. Equal sizes
    // make it possible to compare the two files byte by byte afterwards.
    const std::wstring sourceFile = drtest::MakeDiskImage(L"source.img", 8ull << 20, { { 2048, 4096, 0x07 }, { 6144, 8192, 0x83 } });
    const std::wstring targetFile = drtest::MakeDiskImage(L"target.img", 8ull << 20, {});
    const ULONG sourceDisk = Attach(sourceFile);
    Attach(drtest::MakeDiskImage(L"small.img", 4ull << 20, {}));
    Attach(targetFile);
    const std::wstring image = drtest::StorePath(L"disk.qxf");
    // The letter 0 rules out the volumes, and the number returned by Attach picks the disk.
    MakeImage(image, 0, sourceDisk);

    CRekovoDlg dlg;
    RestorePageSelect& select = SelectImage(dlg, image);
    ASSERT_FALSE(HasFatalFailure());
    DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
    CTreeCtrl& images = select.m_imageTree;
    CTreeCtrl& targets = select.m_targetTree;
    HTREEITEM disk = images.GetRootItem();
    ASSERT_TRUE(disk != NULL);
    int volumes = 0;
    for (HTREEITEM v = images.GetChildItem(disk); v; v = images.GetNextSiblingItem(v))
        ++volumes;
    EXPECT_EQ(2, volumes) << "the image's disk with its two partitions";
    // The target: the second attached disk (the last disk-image disk of the tree).
    HTREEITEM target = NULL;
    // The loop keeps the last match. The disks were attached in the order source, small, target,
    // so the last disk image in the tree is taken as the target and the one before it as the small
    // disk.
    for (HTREEITEM d = targets.GetRootItem(); d; d = targets.GetNextSiblingItem(d)) {
        if (targets.GetItemText(d).Find(L"Disk image") >= 0)
            target = d;
    }
    ASSERT_TRUE(target != NULL);
    HTREEITEM small = targets.GetPrevSiblingItem(target);
    ASSERT_TRUE(small != NULL);
    // Confirms by its size that the neighbour is the small disk. If the tree's order changed, the
    // test would stop here instead of restoring onto the wrong disk.
    ASSERT_NE(-1, targets.GetItemText(small).Find(L"4 MB")) << vyxtest::U8(std::wstring(static_cast<LPCWSTR>(targets.GetItemText(small))));
    struct Case
    {
        HTREEITEM onto;
        UINT text;
    };
    // Here the source is a whole disk, so the first row fails on a volume as the target, the
    // second on the disk that holds the running system and the third on its size.
    const Case refused[] = {
        { FindItem(targets, L"(S:)"), IDS_RSEL_KIND_MISMATCH },  // a disk onto a volume
        { targets.GetRootItem(), IDS_RSEL_TARGET_IN_USE },       // the disk of the running system
        { small, IDS_RSEL_TOO_SMALL },                           // a smaller disk
    };
    images.SelectItem(disk);
    for (const Case& c : refused) {
        targets.SelectItem(c.onto);
        ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
        EXPECT_EQ(1, sheet.GetCurrentIndex());
        EXPECT_EQ(Text(c.text), Message(select)) << vyxtest::U8(std::wstring(static_cast<LPCWSTR>(targets.GetItemText(c.onto))));
    }
    targets.SelectItem(target);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"select"));
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(Message(select));
    // The engine's lines reach the tool's logs, as the program's start sets them.
    oocode::CCommunicateSink::SetLogs([](const std::wstring& line) { theApp.GetLogger().Write(line, Logger::kMain); },
                                      [](const std::wstring& line) { theApp.GetLogger().Write(line, Logger::kJob); });
    RunJob(sheet, L"disk");
    // The functions are taken away right after the job. RunJob returns here even when one of its
    // assertions failed, so they are not left behind for the next test.
    oocode::CCommunicateSink::SetLogs(nullptr, nullptr);
    EXPECT_EQ(1, sheet.GetProcessPage().GetState()) << vyxtest::U8(vyxtest::GetText(sheet.GetProcessPage().m_hWnd, IDC_RPROC_STATUS));
    EXPECT_TRUE(drtest::SameBytes(sourceFile, targetFile)) << "the target disk equals the source disk";
    // The drive letters the tool computed for the two volumes: the job log says they were not given.
    std::wstring jobLog;
    // The texts of all .txt files are joined, so the count does not depend on which file holds the
    // messages. The test for more than four characters keeps size() - 4 from wrapping around for
    // very short names.
    for (const std::wstring& name : vyxtest::ListNames(m_logs.Path())) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, L".txt") == 0)
            jobLog += Utf16File(m_logs / name);
    }
    size_t notGiven = 0;
    // Counts the occurrences of the message, one expected for each of the two volumes. The search
    // goes on one character after the last hit and ends at npos.
    for (size_t at = jobLog.find(L"did not get the drive letter"); at != std::wstring::npos;
         at = jobLog.find(L"did not get the drive letter", at + 1))
        ++notGiven;
    EXPECT_EQ(2u, notGiven) << vyxtest::U8(jobLog);
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    dlg.DestroyWindow();
}

namespace {

// The restore held at the engine's question whether to clear a target that holds other data:
// the question waits until the test releases it (then No: nothing is cleared or restored), and
// the abort question is answered as the test says. The first runs on a thread of the engine's
// events, the second on the window's.
std::wstring g_clearText;
// Atomic because two threads use them: the engine's thread sets the first and waits for the
// second, while the test's thread does the opposite.
std::atomic<bool> g_clearAsked(false), g_clearReleased(false);
// Plain variables are enough for the answer and the list below, as the abort question is asked on
// the window's thread, which is the test's own.
int g_abortAnswer = IDNO;
std::vector<std::pair<std::wstring, UINT>> g_abortBoxes;
// The two questions are told apart by their text, so g_clearText must hold the language's string
// before this function is installed. Boxes without Yes and No are answered with OK and not
// recorded.
int HeldRestoreBox(const std::wstring& text, UINT type)
{
    if (text == g_clearText) {
        g_clearAsked = true;
        // The wait has an end, so a test that never releases the question cannot block the
        // engine's thread for good. The answer is No in both cases.
        const ULONGLONG until = ::GetTickCount64() + vyxtest::budget::kJobMs;
        while (!g_clearReleased && ::GetTickCount64() < until)
            ::Sleep(20);  // an engine thread, not the test's: it only waits for the release
        return IDNO;
    }
    if ((type & MB_TYPEMASK) != MB_YESNO)
        return IDOK;
    g_abortBoxes.push_back(std::make_pair(text, type));
    return g_abortAnswer;
}

class RestoreProgressTest : public RestoreWizardTest
{
protected:
    void SetUp() override
    {
        // The base class installs its own box function and loads the texts, so it must run before
        // the lines below, which need the texts and replace that function.
        RestoreWizardTest::SetUp();
        // The engine's questions reach the boxes, as in the interactive tool.
        theApp.GetOutputThread().Stop();
        // The output thread is stopped and started again with true as its last argument, so that
        // the engine's questions arrive at the box function. TearDown starts it with false again.
        theApp.GetOutputThread().Start(&theApp.GetEngine(), &CRekovoApp::OnEngineProgress, true);
        ASSERT_TRUE(theApp.GetOutputThread().WaitStarted(30000));
        // The text and the flags are set before the function that reads them is installed.
        // Otherwise a flag left by the test before could release the question at once.
        g_clearText = Text(IDS_ASK_CLEAR_TARGET);
        g_clearAsked = false;
        g_clearReleased = false;
        g_abortAnswer = IDNO;
        g_abortBoxes.clear();
        oocode::SetQuestionBox(&HeldRestoreBox);
    }
    void TearDown() override
    {
        // The release comes first: a test that failed while the question was held has a restore
        // still waiting, and the wait for its end in the next line would run out.
        g_clearReleased = true;
        vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the restore's end");
        // Removed only after the job has ended, since the engine could still ask something before
        // that. The output thread is restarted next, and the base class detaches and empties the
        // drives last.
        oocode::SetQuestionBox(NULL);
        theApp.GetOutputThread().Stop();
        theApp.GetOutputThread().Start(&theApp.GetEngine(), &CRekovoApp::OnEngineProgress, false);
        theApp.GetOutputThread().WaitStarted(30000);
        RestoreWizardTest::TearDown();
    }
    // Elapsed-line ticks of the page's timer from now on.
    static bool TicksPass(RestorePageProcess& page, DWORD ticks)
    {
        // Counts from the present value: asked for 2 ticks at an elapsed time of 5, it waits until
        // 7. This gives a test a way to show that something did not change although the timer ran.
        const DWORD until = page.GetElapsed() + ticks;
        return vyxtest::WaitUntil([&] { return page.GetElapsed() >= until; }, vyxtest::budget::kWindowMs, "the page's timer ticks");
    }
};

}  // namespace

TEST_F(RestoreProgressTest, OneHundredPercentLatchesAndAbortEndsTheRestoreAsAborted)
{
    drtest::Put(drtest::kSource, L"keep\\one.txt", "abort me");
    const std::wstring image = drtest::StorePath(L"abort.qxf");
    MakeImage(image, drtest::kSource);
    // The file on S: is what makes the engine ask whether the target may be cleared. On an empty
    // drive the restore would not be held and could end before the checks.
    drtest::Put(drtest::kTarget, L"old.txt", "the target's own data");
    CRekovoDlg dlg;
    RestorePageSelect& select = SelectImage(dlg, image);
    ASSERT_FALSE(HasFatalFailure());
    DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
    HTREEITEM source = FindItem(select.m_imageTree, L"(R:)");
    HTREEITEM target = FindItem(select.m_targetTree, L"(S:)");
    ASSERT_TRUE(source != NULL && target != NULL);
    select.m_imageTree.SelectItem(source);
    select.m_targetTree.SelectItem(target);
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(Message(select));
    RestorePageProcess& page = sheet.GetProcessPage();
    CProgressCtrl* bar = static_cast<CProgressCtrl*>(page.GetDlgItem(IDC_RPROC_PROGRESS));
    ASSERT_TRUE(bar != NULL);

    // Started: the engine holds the restore at its question about S:'s own data.
    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_NEXT));
    EXPECT_TRUE(theApp.IsBusy());
    ASSERT_TRUE(vyxtest::WaitUntil([] { return g_clearAsked.load(); }, vyxtest::budget::kJobMs, "the engine's question"));

    // The percentage follows the engine's progress until 100, which latches: later values are
    // not shown until the job ends.
    CRekovoApp::OnEngineProgress(40, true);
    CString forty;
    forty.Format(static_cast<LPCWSTR>(lang.Text(IDS_RPROC_PERCENT)), 40);
    // The page shows a new value at its next timer tick, so the test waits for the text instead of
    // reading it at once. The bar is read afterwards, once the text has changed.
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(page.m_hWnd, IDC_RPROC_STATUS) == forty.GetString(); },
                                   vyxtest::budget::kWindowMs, "40 %"));
    EXPECT_EQ(40, bar->GetPos());
    CRekovoApp::OnEngineProgress(100, true);
    ASSERT_TRUE(vyxtest::WaitUntil([&] { return vyxtest::GetText(page.m_hWnd, IDC_RPROC_STATUS) == Text(IDS_RPROC_DONE_PERCENT); },
                                   vyxtest::budget::kWindowMs, "100 %"));
    EXPECT_EQ(100, bar->GetPos());
    CRekovoApp::OnEngineProgress(60, true);
    // Two ticks pass after the value 60 was set, so the page has had the chance to show it. Only
    // then does the unchanged text prove the latch.
    ASSERT_TRUE(TicksPass(page, 2));
    EXPECT_EQ(Text(IDS_RPROC_DONE_PERCENT), vyxtest::GetText(page.m_hWnd, IDC_RPROC_STATUS)) << "latched at 100 %";
    EXPECT_EQ(100, bar->GetPos());
    EXPECT_FALSE(vyxtest::GetText(page.m_hWnd, IDC_RPROC_ELAPSED).empty()) << "the elapsed line goes on";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"latched"));

    // Abort asks first; No lets the job run on.
    ASSERT_TRUE(::IsWindowVisible(vyxtest::FindControl(page.m_hWnd, IDC_RPROC_ABORT)));
    ASSERT_TRUE(vyxtest::Click(page.m_hWnd, IDC_RPROC_ABORT));
    ASSERT_EQ(1u, g_abortBoxes.size());
    EXPECT_EQ(Text(IDS_RPROC_ASK_ABORT), g_abortBoxes[0].first);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), g_abortBoxes[0].second);
    // 0 is the state of a running job; the answer No has changed neither it nor the busy flag.
    EXPECT_EQ(0, page.GetState());
    EXPECT_TRUE(theApp.IsBusy());
    // Yes: the abort goes to the engine; the held question is then refused, and the job ends as
    // aborted, not failed, though the engine reports that the target was not restored.
    g_abortAnswer = IDYES;
    ASSERT_TRUE(vyxtest::Click(page.m_hWnd, IDC_RPROC_ABORT));
    EXPECT_EQ(2u, g_abortBoxes.size());
    EXPECT_EQ(2, page.GetState());
    // Released only after the abort has been confirmed and the state is 2. In the other order the
    // refused question could end the job first, as a failed one.
    g_clearReleased = true;
    ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the aborted restore's end"));
    EXPECT_EQ(2, page.GetState());
    EXPECT_NE(S_OK, theApp.GetEngineThread().GetResult()) << "the engine did not restore";
    EXPECT_EQ(Text(IDS_RESULT_ABORTED), vyxtest::GetText(page.m_hWnd, IDC_RPROC_STATUS));
    EXPECT_FALSE(::IsWindowVisible(vyxtest::FindControl(page.m_hWnd, IDC_RPROC_ABORT)));
    EXPECT_EQ(Text(IDS_SHEET_RESTART), vyxtest::GetText(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    // The pressed abort button's focus goes to Start over, not to the summary (all selected).
    EXPECT_EQ(vyxtest::FindControl(sheet.m_hWnd, IDC_RSHEET_CANCEL), ::GetFocus());
    // A range whose two ends are equal is only a caret. If the focus had moved into the summary,
    // the dialog would have selected its whole text, and the ends would differ.
    CHARRANGE selected = { -1, -1 };
    ::SendMessageW(vyxtest::FindControl(page.m_hWnd, IDC_RPROC_SUMMARY), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selected));
    EXPECT_EQ(selected.cpMin, selected.cpMax) << "no text of the summary selected";
    // The answer to the held question was No, so the file that was on S: before must still have
    // its content, and the file from the image must not be there.
    EXPECT_EQ("the target's own data", vyxtest::ReadBytes(std::wstring(drtest::Root(drtest::kTarget)) + L"old.txt"));
    EXPECT_FALSE(drtest::FileExists(std::wstring(drtest::Root(drtest::kTarget)) + L"keep\\one.txt")) << "nothing restored";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"aborted"));
    // The job log's summary and the report say so.
    const std::wstring summary = JobLogIn(m_logs.Path());
    EXPECT_NE(std::wstring::npos, summary.find(Text(IDS_RESULT_ABORTED))) << vyxtest::U8(summary);
    const std::wstring report = Utf16File(theApp.GetLogger().GetLogPath(Logger::kReport));
    EXPECT_NE(std::wstring::npos, report.find(L"isbackup=0"));
    // An aborted restore counts as one error in the report, unlike the finished one in the test
    // above, which has none.
    EXPECT_NE(std::wstring::npos, report.find(L"errors=1"));

    ASSERT_TRUE(vyxtest::Click(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    EXPECT_EQ(0, sheet.GetCurrentIndex());
    dlg.DestroyWindow();
}

// The progress page's first line follows the job: before Start it asks for Start, while the job
// runs (the real mouse pressed Start) it says so and names Abort, and once the job has ended it
// offers Start over.
TEST_F(RestoreProgressTest, TheFirstLineSaysWhileTheJobRunsThatItRuns)
{
    drtest::Put(drtest::kSource, L"keep\\one.txt", "running");
    const std::wstring image = drtest::StorePath(L"running.qxf");
    MakeImage(image, drtest::kSource);
    drtest::Put(drtest::kTarget, L"old.txt", "the target's own data");
    CRekovoDlg dlg;
    RestorePageSelect& select = SelectImage(dlg, image);
    ASSERT_FALSE(HasFatalFailure());
    DlgRestoreSheet& sheet = dlg.GetRestoreSheet();
    HTREEITEM source = FindItem(select.m_imageTree, L"(R:)");
    HTREEITEM target = FindItem(select.m_targetTree, L"(S:)");
    ASSERT_TRUE(source != NULL && target != NULL);
    select.m_imageTree.SelectItem(source);
    select.m_targetTree.SelectItem(target);
    // ClickControl is used instead of Click, so that the buttons are pressed with the mouse as a
    // user does; the change of the first line has to work on that way too.
    ASSERT_TRUE(vyxtest::ClickControl(sheet.m_hWnd, IDC_RSHEET_NEXT));
    ASSERT_EQ(2, sheet.GetCurrentIndex()) << vyxtest::U8(Message(select));
    RestorePageProcess& page = sheet.GetProcessPage();
    EXPECT_EQ(Text(IDS_RPROC_INTRO), vyxtest::GetText(page.m_hWnd, IDC_RPROC_INTRO));

    // Started with the mouse; the engine holds the restore at its question about S:'s own data.
    ASSERT_TRUE(vyxtest::ClickControl(sheet.m_hWnd, IDC_RSHEET_NEXT));
    EXPECT_TRUE(theApp.IsBusy());
    ASSERT_TRUE(vyxtest::WaitUntil([] { return g_clearAsked.load(); }, vyxtest::budget::kJobMs, "the engine's question"));
    // The held question keeps the job running for as long as the check needs. Without it a small
    // restore could end before the text is read.
    EXPECT_EQ(Text(IDS_PROC_RUNNING), vyxtest::GetText(page.m_hWnd, IDC_RPROC_INTRO)) << "no Start asked for while Start is disabled";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"running"));

    // Released (No: nothing is cleared): the job ends.
    g_clearReleased = true;
    ASSERT_TRUE(vyxtest::WaitUntil([] { return !theApp.IsBusy(); }, vyxtest::budget::kJobMs, "the restore's end"));
    // No abort was asked for here: the refusal alone ended the job, and the line still has to
    // change to the text for an ended job.
    EXPECT_EQ(Text(IDS_PROC_ENDED), vyxtest::GetText(page.m_hWnd, IDC_RPROC_INTRO));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"ended"));
    ASSERT_TRUE(vyxtest::ClickControl(sheet.m_hWnd, IDC_RSHEET_CANCEL));
    EXPECT_EQ(0, sheet.GetCurrentIndex());
    dlg.DestroyWindow();
}
