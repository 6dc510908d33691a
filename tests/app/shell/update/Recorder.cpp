// A stand-in program for the update tests: appends its command line (UTF-8, one line) to the file
// "<its own path>.log" and ends with 0. Copies of it play the setup, the updater and the program
// that the updater starts again.
#include <windows.h>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    wchar_t self[MAX_PATH * 2] = L"";
    if (GetModuleFileNameW(NULL, self, MAX_PATH * 2) == 0)
        return 1;
    const std::wstring log = std::wstring(self) + L".log";
    const wchar_t* line = GetCommandLineW();
    const int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
    std::string text(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, line, -1, &text[0], n, NULL, NULL);
    text += "\n";
    HANDLE h = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(h);
    return 0;
}
