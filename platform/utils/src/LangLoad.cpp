// The programs' language libraries.
#include "VyxLanguage.h"
#include "UtilsInternal.h"
#include <afxwin.h>
#include <vector>

namespace {

HMODULE g_appResources = NULL;

std::wstring UserLanguageCode()
{
    wchar_t code[16] = L"";
    if (!GetLocaleInfoW(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SABBREVLANGNAME, code, 16))
        return std::wstring();
    return code;
}

std::wstring ProgramBaseName()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD n;
    while ((n = GetModuleFileNameW(NULL, buffer.data(), static_cast<DWORD>(buffer.size()))) >= buffer.size())
        buffer.resize(buffer.size() * 2);
    std::wstring path(buffer.data(), n);
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

} // namespace

BOOL LoadAppResources(const wchar_t* program, const wchar_t* folder)
{
    FreeAppResources();
    const std::wstring base = (folder && *folder) ? std::wstring(folder) : vyxutils::ProgramFolder();
    const std::wstring name = (program && *program) ? std::wstring(program) : ProgramBaseName();
    std::vector<std::wstring> codes;
    const std::wstring user = UserLanguageCode();
    if (!user.empty())
        codes.push_back(user);
    if (_wcsicmp(user.c_str(), L"ENU") != 0)
        codes.push_back(L"ENU");
    for (const std::wstring& code : codes) {
        const std::wstring path = base + L"\\" + name + L"Res" + code + L".dll";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            continue;
        // As data only: nothing of the library runs in the program.
        g_appResources = LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (g_appResources) {
            AfxSetResourceHandle(g_appResources);
            return TRUE;
        }
    }
    return FALSE;
}

HMODULE GetAppResourceHandle()
{
    return g_appResources;
}

void FreeAppResources()
{
    if (g_appResources == NULL)
        return;
    if (AfxGetResourceHandle() == g_appResources)
        AfxSetResourceHandle(NULL);
    FreeLibrary(g_appResources);
    g_appResources = NULL;
}
