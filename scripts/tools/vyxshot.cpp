// vyxshot: waits for a top-level window of a class or caption, waits until it has painted, and
// writes the picture of it that the screen shows as a PNG. Used by scripts/run.sh under Xvfb.
//   vyxshot <window class or caption> <output.png> [seconds]
// The window counts as painted once its thread answers, no paint is pending in it or a visible
// child, two copies of the screen taken a moment apart are equal and the picture is not of one
// colour (a black, white or unpainted window); all within the seconds given (default 60).
// Exit code 0 when such a picture was written, 1 when the window did not appear, 2 on failure,
// 3 when the window still showed one colour at the end (that picture is written all the same).
#include "ScreenCapture.h"
#include <stdio.h>
#include <stdlib.h>

namespace {

struct Search
{
    const wchar_t* name;
    HWND found;
};

// A shown top-level window of the class, or with the caption that is not a dialog (a message box
// or the splash of a program may carry its title).
BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam)
{
    Search* s = reinterpret_cast<Search*>(lParam);
    if (!IsWindowVisible(hWnd))
        return TRUE;
    wchar_t cls[256] = L"", text[256] = L"";
    GetClassNameW(hWnd, cls, 256);
    GetWindowTextW(hWnd, text, 256);
    if (wcscmp(cls, s->name) == 0 || (wcscmp(text, s->name) == 0 && wcscmp(cls, L"#32770") != 0)) {
        s->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindShown(const wchar_t* name)
{
    Search s = {name, NULL};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

DWORD Left(ULONGLONG end)
{
    const ULONGLONG now = GetTickCount64();
    return now >= end ? 0 : static_cast<DWORD>(end - now);
}

// Waits a moment without keeping the machine busy (the window's program needs it).
void Pause(DWORD ms)
{
    HANDLE hTimer = CreateWaitableTimerW(NULL, TRUE, NULL);
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
    if (hTimer != NULL && SetWaitableTimer(hTimer, &due, 0, NULL, NULL, FALSE))
        WaitForSingleObject(hTimer, ms + 1000);
    if (hTimer != NULL)
        CloseHandle(hTimer);
}

const DWORD kIntervalMs = 100;

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: vyxshot <window class or caption> <output.png> [seconds]\n");
        return 2;
    }
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 60;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds > 0 ? seconds : 60) * 1000;

    HWND hWnd = NULL;
    while ((hWnd = FindShown(argv[1])) == NULL && Left(end) > 0)
        Pause(kIntervalMs);
    if (hWnd == NULL)
        return 1;

    CoInitialize(NULL);
    vyxtest::Bitmap picture;
    for (;;) {
        // Its thread has come back to its message loop (a view loading at start-up keeps it busy).
        DWORD_PTR result = 0;
        SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, Left(end) > 0 ? Left(end) : 1, &result);
        if (!IsWindow(hWnd)) {
            fwprintf(stderr, L"vyxshot: the window closed before its picture was taken\n");
            CoUninitialize();
            return 2;
        }
        const DWORD left = Left(end);
        picture = vyxtest::CaptureSettled(hWnd, vyxtest::kShownArea, vyxtest::SettleBudget{left > 0 ? left : 1, kIntervalMs});
        if (!picture.Empty() && !picture.Uniform() && picture.error.empty())
            break;
        if (Left(end) == 0)
            break;
        Pause(kIntervalMs);
    }
    int code = 0;
    if (picture.Empty()) {
        fwprintf(stderr, L"vyxshot: no picture: %ls\n", picture.error.c_str());
        CoUninitialize();
        return 2;
    }
    if (!picture.error.empty())
        fwprintf(stderr, L"vyxshot: %ls\n", picture.error.c_str());
    if (picture.Uniform()) {
        fwprintf(stderr, L"vyxshot: the window shows only the colour %06lx after %d s\n", static_cast<unsigned long>(picture.pixels[0]), seconds);
        code = 3;
    }
    std::wstring error;
    if (!vyxtest::WritePng(picture, argv[2], &error)) {
        fwprintf(stderr, L"vyxshot: %ls\n", error.c_str());
        code = 2;
    }
    CoUninitialize();
    return code;
}
