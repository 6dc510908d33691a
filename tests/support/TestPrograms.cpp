// The program folder: the build names it on the host (VYX_PROGRAM_DIR, set for this file only);
// under Wine the host path becomes the Windows path of the same folder.
#include "TestPrograms.h"
#include <windows.h>
#include <cstring>

#ifndef VYX_PROGRAM_DIR
#error "VYX_PROGRAM_DIR names the build's program folder"
#endif

namespace vyxtest {

std::wstring WindowsPath(const std::wstring& path)
{
    if (path.empty() || path[0] != L'/')
        return path;
    typedef WCHAR*(CDECL * ToDosFn)(const char*);
    ToDosFn toDos = reinterpret_cast<ToDosFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    std::string host;
    for (wchar_t c : path)
        host += static_cast<char>(c);  // the build's paths are plain ASCII
    if (toDos) {
        if (WCHAR* dos = toDos(host.c_str())) {
            std::wstring out(dos);
            HeapFree(GetProcessHeap(), 0, dos);
            return out;
        }
    }
    // Not under Wine: the drive that maps the host's root by Wine's convention.
    std::wstring out = L"Z:";
    for (wchar_t c : path)
        out += c == L'/' ? L'\\' : c;
    return out;
}

std::wstring ProgramFolder()
{
    static const std::wstring folder = [] {
        const char* host = VYX_PROGRAM_DIR;
        std::wstring f = WindowsPath(std::wstring(host, host + strlen(host)));
        while (!f.empty() && f.back() == L'\\')
            f.pop_back();
        return f;
    }();
    return folder;
}

std::wstring ProgramPath(const std::wstring& name)
{
    return ProgramFolder() + L"\\" + name;
}

} // namespace vyxtest
