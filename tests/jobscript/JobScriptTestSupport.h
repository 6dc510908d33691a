#pragma once
// What the job script tests share: a data root of their own (the support library's folders lie
// under VYX_DATA_ROOT), file reading and UTF-8 helpers.
#include "JbrRecords.h"
#include "TestFiles.h"
#include "Vyxw32sup.h"

#include <afx.h>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace jobtest {

using vyxtest::GetEnv;
using vyxtest::ReadBytes;
using vyxtest::U8;

inline bool FileExists(const std::wstring& path)
{
    return vyxtest::Exists(path);
}

inline std::wstring W(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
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

    vyxtest::ScopedDataRoot m_root;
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
