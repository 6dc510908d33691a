// rescheck: the resource check of one language library, run by CTest.
//
//     rescheck <library.dll> <script.i> <script.defs> <system.defs> [source folder...]
//
// script.i is the library's resource script after the preprocessor, script.defs its macros
// (-dM), system.defs the macros of the system headers alone; the source folders hold the code
// that loads from the library. Prints every finding; exit code 1 when there is one, 2 when an
// input cannot be read.
#include "ResourceCheck.h"
#include "TestPrograms.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

bool ReadText(const std::wstring& path, std::string& text)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: rescheck <library.dll> <script.i> <script.defs> <system.defs> [source folder...]\n");
        return 2;
    }
    const std::wstring libraryPath = vyxtest::WindowsPath(argv[1]);
    std::string script, libraryDefs, systemDefs;
    for (int i = 2; i <= 4; ++i) {
        std::string* out = i == 2 ? &script : i == 3 ? &libraryDefs : &systemDefs;
        if (!ReadText(vyxtest::WindowsPath(argv[i]), *out)) {
            std::fprintf(stderr, "rescheck: cannot read %s\n", Narrow(argv[i]).c_str());
            return 2;
        }
    }
    HMODULE library = LoadLibraryExW(libraryPath.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!library) {
        std::fprintf(stderr, "rescheck: cannot load %s (error %lu)\n", Narrow(libraryPath).c_str(), GetLastError());
        return 2;
    }
    std::vector<std::wstring> folders;
    for (int i = 5; i < argc; ++i)
        folders.push_back(vyxtest::WindowsPath(argv[i]));

    rescheck::Counts counts;
    std::vector<rescheck::Finding> findings = rescheck::CheckScript(script, &counts);
    for (const rescheck::Finding& f : rescheck::CheckTemplates(library, &counts))
        findings.push_back(f);
    const rescheck::Macros libraryMacros = rescheck::ParseMacros(libraryDefs);
    const rescheck::Macros systemMacros = rescheck::ParseMacros(systemDefs);
    for (const rescheck::Finding& f : rescheck::CheckUsedIds(library, libraryMacros, systemMacros, folders, &counts))
        findings.push_back(f);
    FreeLibrary(library);

    for (const rescheck::Finding& f : findings)
        std::printf("%s: %s\n", f.where.c_str(), f.text.c_str());
    std::printf("rescheck %s: %u resources, %u templates, %u uses of its ids in the code; %u finding(s)\n",
                Narrow(libraryPath).c_str(), static_cast<unsigned>(counts.resources), static_cast<unsigned>(counts.templates),
                static_cast<unsigned>(counts.usedIds), static_cast<unsigned>(findings.size()));
    return findings.empty() ? 0 : 1;
}
