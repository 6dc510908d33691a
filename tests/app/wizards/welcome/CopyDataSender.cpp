// Another program of the welcome view's tests: sends the text given to the window given with
// WM_COPYDATA, as a program that puts a page in the welcome view does, and ends with the answer.
//     welcome_copydata.exe <window handle, decimal> <text>
#include <windows.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == NULL || argc != 3)
        return 2;
    HWND hWnd = reinterpret_cast<HWND>(static_cast<INT_PTR>(_wcstoi64(argv[1], NULL, 10)));
    COPYDATASTRUCT data = {};
    data.lpData = argv[2];
    data.cbData = static_cast<DWORD>((wcslen(argv[2]) + 1) * sizeof(wchar_t));
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 30000, &answer))
        return 3;
    return answer == TRUE ? 0 : 1;
}
