#pragma once
// What the job script tests share: a data root of their own (the support library's folders lie
// under VYX_DATA_ROOT), file reading and UTF-8 helpers.
#include "JbrRecords.h"
#include "TestTempDir.h"
#include "Vyxw32sup.h"

#include <afx.h>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace jobtest {

inline std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

inline bool FileExists(const std::wstring& path)
{
    const std::wstring full = path.size() > 2 && path[1] == L':' ? L"\\\\?\\" + path : path;
    return GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string U8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, NULL, NULL);
    return out;
}

inline std::wstring W(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

inline std::wstring GetEnv(const wchar_t* name)
{
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

// The value a support-library macro expands to, or the text "$name$" when it is not defined.
inline std::string Macro(const char* name)
{
    char text[4096];
    Txtsprintf(text, "$%s$", name);
    SvcExpandMacros(text);
    return text;
}

// The support library's folders under a fresh folder for the length of one test.
class DataRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previousRoot = GetEnv(L"VYX_DATA_ROOT");
        SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_root.Path().c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"VYX_DATA_ROOT", m_previousRoot.empty() ? NULL : m_previousRoot.c_str());
    }

    // The folder of a support-library folder number.
    std::wstring Folder(DWORD number) const
    {
        char path[SVC_MAX_PATH];
        if (SvcGetPathMap(number, path) != ERROR_SUCCESS)
            return std::wstring();
        wchar_t wide[SVC_MAX_PATH];
        return SvcUtf8ToUnicode(wide, path) ? std::wstring(wide) : std::wstring();
    }
    // Writes a file below the data root (relative name, folders made as needed) and returns its
    // full path.
    std::wstring WriteRootFile(const std::wstring& name, const std::string& bytes) const
    {
        const size_t slash = name.rfind(L'\\');
        if (slash != std::wstring::npos)
            SvcCreateDirectory(0, U8(m_root / name.substr(0, slash)).c_str(), 1);
        return m_root.WriteFile(name, bytes);
    }
    // "$prefix$config.ini" and "$prefix$exc.ini" of the configuration folder.
    void WriteConfig(const std::string& text) const { WriteRootFile(L"Config\\Vyxconfig.ini", text); }
    void WriteExclusions(const std::string& text) const { WriteRootFile(L"Config\\Vyxexc.ini", text); }

    vyxtest::TempDir m_root;
    std::wstring m_previousRoot;
};

// The conditions of two filters are the same: size, date ranges, include and exclude masks and
// the excluded attributes.
inline void ExpectSameFilterConditions(const JBR_FILTER& a, const JBR_FILTER& b)
{
    EXPECT_EQ(a.MinimumSizeEnable, b.MinimumSizeEnable);
    EXPECT_EQ(a.MinimumSize, b.MinimumSize);
    EXPECT_EQ(a.MaximumSizeEnable, b.MaximumSizeEnable);
    EXPECT_EQ(a.MaximumSize, b.MaximumSize);
    EXPECT_EQ(a.CreateDateMinimumEnable, b.CreateDateMinimumEnable);
    EXPECT_EQ(a.CreateDateMinimum, b.CreateDateMinimum);
    EXPECT_EQ(a.CreateDateMaximumEnable, b.CreateDateMaximumEnable);
    EXPECT_EQ(a.CreateDateMaximum, b.CreateDateMaximum);
    EXPECT_EQ(a.AccessDateMinimumEnable, b.AccessDateMinimumEnable);
    EXPECT_EQ(a.AccessDateMinimum, b.AccessDateMinimum);
    EXPECT_EQ(a.AccessDateMaximumEnable, b.AccessDateMaximumEnable);
    EXPECT_EQ(a.AccessDateMaximum, b.AccessDateMaximum);
    EXPECT_EQ(a.ModifyDateMinimumEnable, b.ModifyDateMinimumEnable);
    EXPECT_EQ(a.ModifyDateMinimum, b.ModifyDateMinimum);
    EXPECT_EQ(a.ModifyDateMaximumEnable, b.ModifyDateMaximumEnable);
    EXPECT_EQ(a.ModifyDateMaximum, b.ModifyDateMaximum);
    EXPECT_EQ(a.IncludeMaskEnable, b.IncludeMaskEnable);
    EXPECT_STREQ(a.IncludeMask, b.IncludeMask);
    EXPECT_EQ(a.ExcludeMaskEnable, b.ExcludeMaskEnable);
    EXPECT_STREQ(a.ExcludeMask, b.ExcludeMask);
    EXPECT_EQ(a.ExcludeAttributesEnable, b.ExcludeAttributesEnable);
    EXPECT_EQ(a.ExcludeAttributes, b.ExcludeAttributes);
}

} // namespace jobtest
