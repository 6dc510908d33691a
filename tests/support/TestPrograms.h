#pragma once
// The build's program folder, where every program, library, language library and proxy library
// of the product lies as it is installed side by side (the imaging tool in "DR" below it). Tests
// start the programs and load the libraries from there by full path, as a user's programs do.
//
//     vyxtest::ProgramPath(L"VyxService.exe")      // <build>\program\VyxService.exe
//     LoadAppResources(L"Rekovo", vyxtest::ProgramPath(L"DR\\Resources").c_str());
#include <string>

namespace vyxtest {

// The program folder as a Windows path, without a trailing backslash.
std::wstring ProgramFolder();
// A file or folder in the program folder ("VyxDevCfg.dll", "DR\\Rekovo64.exe").
std::wstring ProgramPath(const std::wstring& name);

// A host path ("/work/...") as Windows sees the same file under Wine; any other path as it is.
std::wstring WindowsPath(const std::wstring& path);

} // namespace vyxtest
