// The imaging tool's side of the hand-off, for the tests: started with -input "<file>", it keeps
// its command line and a copy of the file as it found it beside itself ("seen.log", "seen.tmp"),
// then acts as the file "mode.txt" beside it says:
//   answer  carries out the command: 1 writes imgtype (and echoes basimg as seenbasimg), 2 writes
//           two drives with their volumes to drobjects; then echoes syncsend as syncrecv
//   wrong   writes a syncrecv that is not the syncsend
//   fail    writes nothing and ends with 1
//   silent  writes nothing and ends with 0
#include <windows.h>
#include <string>

namespace {

std::wstring Folder()
{
    wchar_t self[MAX_PATH * 2] = L"";
    GetModuleFileNameW(NULL, self, MAX_PATH * 2);
    std::wstring folder(self);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::string ReadAll(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes(GetFileSize(h, NULL), '\0');
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &read, NULL);
    CloseHandle(h);
    return bytes;
}

void WriteAll(const std::wstring& path, const void* data, size_t size)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(h, data, static_cast<DWORD>(size), &written, NULL);
    CloseHandle(h);
}

void Put(const std::wstring& file, const wchar_t* section, const std::wstring& key, const std::wstring& value)
{
    WritePrivateProfileStringW(section, key.c_str(), value.c_str(), file.c_str());
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const std::wstring folder = Folder();
    const wchar_t* line = GetCommandLineW();
    WriteAll(folder + L"\\seen.log", line, wcslen(line) * sizeof(wchar_t));
    const wchar_t* input = wcsstr(line, L"-input \"");
    if (input == NULL)
        return 2;
    input += 8;
    const wchar_t* end = wcschr(input, L'"');
    if (end == NULL)
        return 2;
    const std::wstring file(input, end);
    const std::string seen = ReadAll(file);
    WriteAll(folder + L"\\seen.tmp", seen.data(), seen.size());
    std::string mode = ReadAll(folder + L"\\mode.txt");
    while (!mode.empty() && (mode.back() == '\n' || mode.back() == '\r'))
        mode.pop_back();
    if (mode == "fail")
        return 1;
    if (mode == "silent")
        return 0;
    wchar_t command[16] = L"", stamp[64] = L"", base[1024] = L"";
    GetPrivateProfileStringW(L"drparams", L"command", L"", command, 16, file.c_str());
    GetPrivateProfileStringW(L"drparams", L"syncsend", L"", stamp, 64, file.c_str());
    GetPrivateProfileStringW(L"drparams", L"basimg", L"", base, 1024, file.c_str());
    if (mode == "wrong") {
        Put(file, L"drparams", L"syncrecv", L"19990101000000");
        return 0;
    }
    if (wcscmp(command, L"1") == 0) {
        Put(file, L"drparams", L"imgtype", L"2");
        Put(file, L"drparams", L"seenbasimg", base);
    } else if (wcscmp(command, L"2") == 0) {
        const int volumes[2] = {2, 1};
        for (int d = 0; d < 2; d++) {
            const std::wstring drive = L"DRV" + std::to_wstring(d);
            Put(file, L"drobjects", drive + L".all", L"Disk " + std::to_wstring(d));
            Put(file, L"drobjects", drive + L".id", L"\\\\?\\disk#" + std::to_wstring(d));
            for (int v = 0; v < volumes[d]; v++) {
                const std::wstring volume = drive + L"VOL" + std::to_wstring(v);
                Put(file, L"drobjects", volume + L".all", L"Volume " + std::to_wstring(v));
                Put(file, L"drobjects", volume + L".id", L"\\\\?\\Volume{" + std::to_wstring(d * 10 + v) + L"}");
            }
        }
    }
    Put(file, L"drparams", L"syncrecv", stamp);
    return 0;
}
