// The programs' language libraries and their language.
#include "VyxLanguage.h"
#include "UtilsInternal.h"
#include <afxwin.h>
#include <vector>

namespace {

// Finds and loads the resource library that matches the user's interface language, and answers
// which language is in use. LoadAppResources keeps the library's handle and three-letter code in
// two globals, which the language queries read and FreeAppResources clears. Nothing here locks
// them, so loading and releasing must not run alongside the queries.
HMODULE g_appResources = NULL;
wchar_t g_appCode[8] = L"";

std::wstring ProgramBaseName()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n;
    // GetModuleFileNameW returns the full buffer size when it had to cut the path, so the buffer
    // doubles until the result is shorter.
    while ((n = GetModuleFileNameW(NULL, buffer.data(), static_cast<DWORD>(buffer.size()))) >= buffer.size())
        buffer.resize(buffer.size() * 2);
    std::wstring path(buffer.data(), n);
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Only the last extension goes: "a.b.exe" gives "a.b".
    const size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The language whose three-letter code this is (0 when none of the installed ones has it).
LANGID LanguageOfCode(const wchar_t* code)
{
    // The user's own language first (the usual case), then the common ones.
    const LANGID candidates[] = {GetUserDefaultUILanguage(), 0x0409, 0x0407, 0x040C, 0x0410, 0x0C0A, 0x0413, 0x0416, 0x0411, 0x0804, 0x0419};
    for (LANGID language : candidates) {
        if (_wcsicmp(vyxutils::LanguageCode(language).c_str(), code) == 0)
            return language;
    }
    return 0;
}

} // namespace

namespace vyxutils {

std::wstring LanguageCode(LANGID language)
{
    wchar_t code[16] = L"";
    // For example 0x0409 gives "ENU"; an identifier the system does not know gives an empty
    // string.
    if (!GetLocaleInfoW(MAKELCID(language, SORT_DEFAULT), LOCALE_SABBREVLANGNAME, code, 16))
        return std::wstring();
    return code;
}

} // namespace vyxutils

HMODULE LoadLanguageLibrary(const wchar_t* baseName, const wchar_t* folder, wchar_t* codeOut)
{
    if (baseName == NULL || *baseName == L'\0')
        return NULL;
    const std::wstring base = (folder && *folder) ? std::wstring(folder) : vyxutils::ProgramFolder();
    std::vector<std::wstring> codes;
    const std::wstring user = vyxutils::LanguageCode(GetUserDefaultUILanguage());
    if (!user.empty())
        codes.push_back(user);
    // Keeps ENU from being tried twice for a user whose own code it is; with no user code it is
    // the only candidate.
    if (_wcsicmp(user.c_str(), L"ENU") != 0)
        codes.push_back(L"ENU");
    for (const std::wstring& code : codes) {
        const std::wstring path = base + L"\\" + baseName + code + L".dll";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        // As data only: nothing of the library runs in the program.
        HMODULE module = LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        // A file that exists but does not load is passed over, and the next code is tried.
        if (module) {
            // Four characters hold the three letters and the terminator.
            if (codeOut)
                wcsncpy_s(codeOut, 4, code.c_str(), _TRUNCATE);
            return module;
        }
    }
    return NULL;
}

BOOL LoadAppResources(const wchar_t* program, const wchar_t* folder)
{
    // The old library goes first, so a failed load leaves none loaded.
    FreeAppResources();
    // Program "App" gives "AppRes", and so the file "AppResENU.dll" for ENU.
    const std::wstring name = ((program && *program) ? std::wstring(program) : ProgramBaseName()) + L"Res";
    g_appResources = LoadLanguageLibrary(name.c_str(), folder, g_appCode);
    if (g_appResources == NULL)
        return FALSE;
    AfxSetResourceHandle(g_appResources);
    return TRUE;
}

HMODULE GetAppResourceHandle()
{
    return g_appResources;
}

void FreeAppResources()
{
    if (g_appResources == NULL)
        return;
    // Must come before FreeLibrary, or MFC would keep a handle to an unloaded module. A resource
    // handle that other code has set since is left alone.
    if (AfxGetResourceHandle() == g_appResources)
        AfxSetResourceHandle(NULL);
    FreeLibrary(g_appResources);
    g_appResources = NULL;
    g_appCode[0] = L'\0';
}

LANGID GetLanguageId()
{
    if (g_appResources != NULL) {
        const LANGID language = LanguageOfCode(g_appCode);
        if (language != 0)
            return language;
    }
    return GetUserDefaultUILanguage();
}

CONST WCHAR* GetLanguageIdString()
{
    // The caller gets a pointer to this one buffer, and the next call overwrites its text.
    static wchar_t code[8];
    if (g_appResources != NULL && g_appCode[0])
        wcscpy_s(code, g_appCode);
    else
        wcsncpy_s(code, vyxutils::LanguageCode(GetUserDefaultUILanguage()).c_str(), _TRUNCATE);
    return code;
}

LANGID GetAppLangFromRegistry()
{
    HKEY key = NULL;
    DWORD value = 0, size = sizeof(value), type = 0;
    LANGID language = 0;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Zelqtek\\Zelq Online Backup", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // A language identifier has 16 bits: without the upper bound 0x10409 would be cut to
        // 0x0409. Zero, a larger number or another value type counts as not set.
        if (RegQueryValueExW(key, L"Language", NULL, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS && type == REG_DWORD && value != 0 && value <= 0xFFFF)
            language = static_cast<LANGID>(value);
        RegCloseKey(key);
    }
    return language != 0 ? language : GetLanguageId();
}
