// The engine's language library, its texts, and the event-message module.
#include "VyxUtils.h"
#include "UtilsInternal.h"

#include <vector>

namespace {

HMODULE g_engineResources = NULL;

std::wstring LanguageCode(LANGID language)
{
    wchar_t code[16] = L"";
    if (!GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, code, 16))
        return std::wstring();
    return code;
}

HMODULE LoadResourceLibrary(const std::wstring& path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return NULL;
    // As data only: nothing of the library runs in the program.
    return LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
}

bool LoadText(HMODULE module, UINT id, CString& text)
{
    std::vector<wchar_t> buffer(4096);
    const int n = LoadStringW(module, id, buffer.data(), static_cast<int>(buffer.size()));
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
    FreeEngineResources();
    const std::wstring base = (folder && *folder) ? std::wstring(folder) : vyxutils::ProgramFolder();
    std::vector<std::wstring> codes;
    const std::wstring user = LanguageCode(GetUserDefaultUILanguage());
    if (!user.empty())
        codes.push_back(user);
    if (_wcsicmp(user.c_str(), L"ENU") != 0)
        codes.push_back(L"ENU");
    for (const std::wstring& code : codes) {
        g_engineResources = LoadResourceLibrary(base + L"\\VyxEngRes" + code + L".dll");
        if (g_engineResources)
            return TRUE;
    }
    return FALSE;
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
