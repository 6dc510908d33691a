// vyxshot: waits for a top-level window of a class or caption (at most a number of seconds),
// copies its rectangle from the screen and writes it as a PNG. Used by scripts/run.sh under Xvfb.
//   vyxshot <window class or caption> <output.png> [seconds]
// Exit code 0 when the picture was written, 1 when the window did not appear, 2 on failure.
#include "ScreenPng.h"
#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: vyxshot <window class or caption> <output.png> [seconds]\n");
        return 2;
    }
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 60;
    HWND hWnd = NULL;
    for (int i = 0; i < seconds * 10 && (hWnd == NULL || !IsWindowVisible(hWnd)); i++) {
        hWnd = FindWindowW(argv[1], NULL);
        if (hWnd == NULL)
            hWnd = FindWindowW(NULL, argv[1]);
        Sleep(100);
    }
    if (hWnd == NULL || !IsWindowVisible(hWnd))
        return 1;
    Sleep(1500);  // let the window finish its first paint
    RECT rc;
    GetWindowRect(hWnd, &rc);
    CoInitialize(NULL);
    const BOOL ok = SaveScreenRectPng(rc, argv[2]);
    CoUninitialize();
    return ok ? 0 : 2;
}
