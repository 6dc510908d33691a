// Keeps the prefix's desktop open for a whole test run. Wine starts its desktop process for the
// first program that needs a window, and that process inherits the program's standard output and
// error: when a test program starts it, CTest waits on the test's output until the desktop closes,
// which is long after the test has ended. Started before the tests with its output going nowhere,
// this program is the one the desktop comes from, and it holds the desktop until it is killed.
// The file named by its argument is made once the desktop is there.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR pszReadyFile, int)
{
    HWND hWnd = ::CreateWindowExW(0, L"STATIC", L"vyx desktop holder", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    if (hWnd == NULL || ::GetDesktopWindow() == NULL)
        return 1;
    if (pszReadyFile != NULL && *pszReadyFile != L'\0') {
        HANDLE h = ::CreateFileW(pszReadyFile, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return 2;
        ::CloseHandle(h);
    }
    MSG msg;
    while (::GetMessageW(&msg, NULL, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    return 0;
}
