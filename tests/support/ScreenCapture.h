#pragma once
// Pictures of windows as the screen shows them, in plain Win32 (no window layer, no test
// framework), shared by the test library and the run script's picture program (vyxshot).
//
// A picture is the window's rectangle copied from the screen DC once the window has painted: no
// paint is pending in the window or a visible descendant, and two copies taken an interval apart
// are equal, with the window raised above every other for the moment of the copy. Each test
// program that opens windows has a screen and a desktop of its own (tests/support/own-screen.sh),
// so no other program's windows come between.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxtest {

// The pixels of a picture, 0x00RRGGBB, rows from the top.
struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    // Why there is no picture (empty when there is one), or a remark on the picture taken.
    std::wstring error;

    bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    explicit operator bool() const { return !Empty(); }
    DWORD At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0xFFFFFF; }
    // Every pixel the same colour (a black, white or unpainted picture).
    bool Uniform() const;
    // The number of pixels of exactly this colour (a COLORREF, RGB()).
    size_t Count(COLORREF clr) const;
    bool operator==(const Bitmap& other) const { return width == other.width && height == other.height && pixels == other.pixels; }
};

// Puts the window where the screen shows all of it while it lives: its top-level window (and any
// hidden window of this process between the two) shown without activation, moved onto the screen
// when part of the rectangle lies off it, and raised above every other window; all put back when
// it ends.
class ScreenStage
{
public:
    explicit ScreenStage(HWND hWnd);
    ~ScreenStage();
    ScreenStage(const ScreenStage&) = delete;
    ScreenStage& operator=(const ScreenStage&) = delete;
    // No other program's or window's shown top-level window lies over the rectangle (another
    // program's window is raised by its own thread, so this comes a moment later); the window's
    // own popups count as part of it. NULL when nothing does, else the first that does.
    HWND Covering(const RECT& rc) const;

private:
    HWND m_hRoot;
    std::vector<HWND> m_shown;
    bool m_bMoved = false;
    POINT m_oldPos = {0, 0};
    bool m_bMadeTopmost = false;
    UINT m_nAsync = 0;
};

// Which rectangle of the window a picture holds (screen coordinates).
enum PictureArea
{
    kClientArea,  // the client area (pixel coordinates are client coordinates)
    kShownArea,   // what a person sees of it: a child with its border and scroll bars, a
                  // top-level window's client area with its menu bar (the frame and caption are
                  // drawn by a window manager, when there is one)
};
RECT PictureRect(HWND hWnd, PictureArea area);

// Copies a rectangle of the screen (cut to the screen).
Bitmap CopyScreen(const RECT& rc);

// Which shown top-level windows above a window count as lying over it.
enum CoverOwner
{
    kOwnProgram,     // those of the window's own process (its splash, its dialogs)
    kOtherPrograms,  // those of other processes (on a screen without a taskbar, the system tray's
                     // icon box, say)
};
// The part of the rectangle that the shown top-level windows above the window cover (the bounds of
// them all); empty when none does.
RECT CoveredPart(HWND hWnd, const RECT& rc, CoverOwner owner);

// A pixel no screen copy holds (they are 0x00RRGGBB): a part of a picture left out.
const DWORD kLeftOutPixel = 0xFF000000;
// Copies a rectangle of the screen (cut to the screen) with the part given left out.
Bitmap CopyScreenExcept(const RECT& rc, const RECT& leftOut);
// The two pictures are of one size and equal wherever both hold the screen's pixels.
bool SameWhereBothShown(const Bitmap& a, const Bitmap& b);

// True while the window or one of its visible descendants has a part waiting for WM_PAINT.
bool PaintPending(HWND hWnd);

// Handles what is waiting in this thread's queue (the windows of this thread paint).
void PumpThreadMessages();

// How long a picture waits for the paint, and the interval between the two copies compared.
struct SettleBudget
{
    DWORD paintMs;
    DWORD intervalMs;
};

// The picture of the window once the paint settled (see the top of this file), under the screen
// lock and staged (ScreenStage). When the window still had a paint pending at the end of the
// budget the picture is empty and error says so; when the copies still differed (an animation, a
// caret) the last copy is answered and error remarks on it.
Bitmap CaptureSettled(HWND hWnd, PictureArea area, const SettleBudget& budget);

// Writes the picture as a PNG file (WIC; COM is initialised here when the thread has not done so).
bool WritePng(const Bitmap& bitmap, const std::wstring& path, std::wstring* pError = NULL);
// Reads a picture file (PNG or any other format WIC decodes); empty with the reason on failure.
Bitmap ReadPicture(const std::wstring& path);

} // namespace vyxtest
