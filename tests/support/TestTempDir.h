#pragma once
// A fresh folder under the temporary folder, removed with everything in it when the object goes.
#include <string>

namespace vyxtest {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::wstring& Path() const { return m_path; }            // no trailing backslash
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

    // Writes bytes to a file below the folder (relative name) and returns its full path.
    std::wstring WriteFile(const std::wstring& name, const std::string& bytes) const;

private:
    std::wstring m_path;
};

// Removes a tree without following links; for test clean-up only.
void RemoveTree(const std::wstring& path);

} // namespace vyxtest
