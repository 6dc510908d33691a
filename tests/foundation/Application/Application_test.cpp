// The program's path helpers and the common folders.
#include <gtest/gtest.h>
#include "Application/Application.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "FileSystem/CommonDirectories.h"
#include "FileSystem/Paths.h"
#include "FileSystem/SHFolderWrapper.h"

TEST(ApplicationTest, ProgramPathFolderAndName)
{
    wchar_t raw[MAX_PATH] = {};
    ::GetModuleFileNameW(NULL, raw, MAX_PATH);
    const CString path = Application::GetModulePath();
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(0, path.CompareNoCase(raw));
    const CString longPath = Application::GetModulePathLong();
    EXPECT_EQ(CString(L"\\\\?\\") + path, longPath);
    EXPECT_EQ(CString(L"foundation_application_test.exe"), Application::GetModuleFileName());
    const CString folder = Application::GetModuleDirectory();
    // ReverseFind gives the index of the last backslash and Left stops just before it, so
    // C:\bin\a.exe gives C:\bin without a trailing separator.
    EXPECT_EQ(path.Left(path.ReverseFind(L'\\')), folder);
    EXPECT_NE(L'\\', folder[folder.GetLength() - 1]);
}

TEST(ApplicationTest, ModuleOfALoadedLibrary)
{
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    EXPECT_EQ(0, Application::GetModuleFileName(kernel).CompareNoCase(L"kernel32.dll"));
    // Nine characters cover the backslash and the eight letters of system32, so a folder that
    // merely ends in that word does not match.
    EXPECT_EQ(0, Application::GetModuleDirectory(kernel).Right(9).CompareNoCase(L"\\system32"));
}

TEST(CommonDirectoriesTest, WindowsAndProgramFilesInLongForm)
{
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    EXPECT_EQ(CString(L"\\\\?\\") + windows, CommonDirectories::GetWindowsDirectory());
    const CString programFiles = CommonDirectories::GetProgramFilesDirectory();
    EXPECT_TRUE(Paths::HasLongPathPrefix(programFiles));
    EXPECT_TRUE(Paths::IsDirectory(programFiles));
    wchar_t buffer[MAX_PATH] = {};
    SHFolderWrapper shell;
    EXPECT_EQ(S_OK, shell.GetFolderPath(buffer));
    EXPECT_EQ(CString(L"\\\\?\\") + buffer, programFiles);
    // A null buffer is refused with an exception, not with a failing HRESULT, so callers cannot
    // learn of it from the return value.
    EXPECT_THROW(shell.GetFolderPath(NULL), KestException::PreconditionFailed0);
}
