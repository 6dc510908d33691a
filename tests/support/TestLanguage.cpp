// A program's language library from the program folder, for the time of a test.
#include "TestLanguage.h"
#include "TestPrograms.h"
#include "TestProcess.h"
#include "VyxLanguage.h"

namespace vyxtest {

const wchar_t kMainProgram[] = L"Zelq_Online_Backup";
const wchar_t kTrayProgram[] = L"VyxCtrl";
const wchar_t kImagingProgram[] = L"Rekovo";

LanguageLibrary::LanguageLibrary(const wchar_t* program) : m_hLib(NULL)
{
    // The imaging tool lies in a folder of its own below the program folder, its language library
    // in the Resources folder beside it.
    const std::wstring folder = lstrcmpiW(program, kImagingProgram) == 0 ? ProgramPath(L"DR\\Resources") : ProgramFolder();
    if (LoadAppResources(program, folder.c_str()))
        m_hLib = GetAppResourceHandle();
    else
        m_error = "no language library of " + U8(program) + " in the program folder \"" + U8(folder) + "\"";
}

LanguageLibrary::~LanguageLibrary()
{
    if (m_hLib != NULL)
        FreeAppResources();
}

CString LanguageLibrary::Text(UINT nID) const
{
    // Straight from the library: a text the library lacks must not come from the test program.
    const wchar_t* p = NULL;
    const int n = m_hLib ? ::LoadStringW(m_hLib, nID, reinterpret_cast<LPWSTR>(&p), 0) : 0;
    return n > 0 && p ? CString(p, n) : CString();
}

} // namespace vyxtest
