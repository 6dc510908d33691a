#pragma once
// The file, text and environment helpers every test program shares, and a data root of the
// test's own:
//
//     vyxtest::ScopedDataRoot root;                 // VYX_DATA_ROOT names a fresh folder
//     const std::string bytes = vyxtest::ReadBytes(root / L"Config\\Vyxconfig.ini");
#include "TestTempDir.h"
#include <string>
#include <vector>

namespace vyxtest {

// The whole content of a file (long paths included, the file may be open elsewhere); empty when
// it cannot be read.
std::string ReadBytes(const std::wstring& path);
// Creates or replaces a file with bytes; false when it cannot be written.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// True when a file or folder of that name exists.
bool Exists(const std::wstring& path);
// The names in a folder, without "." and ".." (in the order the system lists them); empty when
// the folder cannot be read.
std::vector<std::wstring> ListNames(const std::wstring& folder);

// An environment variable of this process, empty when it is not set.
std::wstring GetEnv(const wchar_t* name);

std::string U8(const std::wstring& text);
std::wstring FromU8(const std::string& text);

// A fresh folder (a TempDir) that VYX_DATA_ROOT, the data root of the support library and the
// engine, names for the object's life; then the variable names again what it named before.
class ScopedDataRoot : public TempDir
{
public:
    ScopedDataRoot();
    ~ScopedDataRoot();

private:
    std::wstring m_previous;
    bool m_wasSet;
};

} // namespace vyxtest
