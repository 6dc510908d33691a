// The engine's language library, its texts, and the event-message module.
#include "VyxUtils.h"
#include "UtilsInternal.h"

#include <vector>

namespace {

// Keeps one language library for the process in g_engineResources and looks texts up in it by id,
// beside helpers for UTF-8 conversion and the program folder. ZBQSS_get falls back to the
// program's own string table, while GetErrorMessage turns an error code into a string id and loads
// the library on demand. Both give an empty text when nothing is found.
HMODULE g_engineResources = NULL;

bool LoadText(HMODULE module, UINT id, CString& text)
{
    std::vector<wchar_t> buffer(4096);
    const int n = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
    // LoadStringW returns 0 for a missing id, so an empty string counts as missing too.
    if (n <= 0)
        return false;
    text = CString(buffer.data(), n);
    return true;
}

} // namespace

namespace vyxutils {

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The first call only measures. The length is passed explicitly, so n counts no terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::wstring ProgramFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(NULL, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::wstring();
        // A result equal to the buffer size means a cut path, so the buffer doubles, 260 to 520
        // and on.
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace vyxutils

BOOL LoadEngineResources(const wchar_t* folder)
{
    // The old library goes first, so a failed load leaves none.
    FreeEngineResources();
    g_engineResources = LoadLanguageLibrary(L"VyxEngRes", folder);
    return g_engineResources != NULL;
}

HMODULE GetEngineResourceHandle()
{
    return g_engineResources;
}

void FreeEngineResources()
{
    if (g_engineResources)
        FreeLibrary(g_engineResources);
    g_engineResources = NULL;
}

CString ZBQSS_get(UINT id)
{
    CString text;
    if (g_engineResources && LoadText(g_engineResources, id, text))
        return text;
    if (LoadText(GetModuleHandleW(NULL), id, text))
        return text;
    return CString();
}

CString GetMessageModuleName()
{
    return CString((vyxutils::ProgramFolder() + L"\\VyxMsg.dll").c_str());
}

UINT GetErrorMessageId(DWORD code)
{
    // Accepts 0xE0020001 to 0xE0020FFF: 0xE0020005 gives 0x6005, while 0xE0021000 gives 0.
    if ((code & 0xFFFF0000UL) != 0xE0020000UL || (code & 0xFFFFUL) == 0 || (code & 0xFFFFUL) > 0x0FFF)
        return 0;
    return 0x6000 + static_cast<UINT>(code & 0x0FFF);
}

CString GetErrorMessage(DWORD code)
{
    const UINT id = GetErrorMessageId(code);
    if (id == 0)
        return CString();
    // After a failed load the handle stays null, so the next call tries again.
    if (g_engineResources == NULL)
        LoadEngineResources();
    CString text;
    if (g_engineResources != NULL && LoadText(g_engineResources, id, text))
        return text;
    return CString();
}

BOOL IsVLWApp(DWORD oemId)
{
    return oemId == 7 || oemId == 9;
}
