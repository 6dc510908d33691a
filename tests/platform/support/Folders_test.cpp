// The folder map: numbered folders under one data root, file paths in them, folder creation.
#include "SupportTestEnv.h"

#include <shlobj.h>

using suptest::U8;

namespace {

class SvcFoldersTest : public suptest::DataRoot
{
};

// Folds path and result code into one string, so a failed comparison shows which of them was
// wrong. A call that reports success without writing gives "<unchanged>".
std::string PathMap(DWORD folder)
{
    char out[SVC_MAX_PATH];
    strcpy(out, "<unchanged>");
    const DWORD rc = SvcGetPathMap(folder, out);
    return rc == 0 ? std::string(out) : "<rc=" + std::to_string(rc) + ">";
}

TEST_F(SvcFoldersTest, EveryFolderTheProgramsUseLiesUnderTheRoot)
{
    // Folder 0 is the root itself, so nothing is appended. Numbers 10 and 24 share the Scripts
    // folder.
    const struct { DWORD number; const char* below; } folders[] = {
        {0, ""},           {5, "\\Work"},         {6, "\\Data"},           {7, "\\Filters"},
        {8, "\\Config"},   {9, "\\Spool"},        {10, "\\Scripts"},       {11, "\\Jobs\\Backup"},
        {12, "\\Jobs\\Copy"}, {13, "\\Jobs\\Restore"}, {14, "\\Jobs\\Retention"}, {15, "\\Jobs\\Wizard"},
        {16, "\\Jobs\\Wizard2"}, {17, "\\Engine"}, {18, "\\Datasets"},     {19, "\\Imaging"},
        {20, "\\Logs"},    {21, "\\Catalogs"},    {22, "\\Plugins"},       {23, "\\Devices"},
        {24, "\\Scripts"}, {25, "\\Debug"},
    };
    for (const auto& f : folders)
        EXPECT_EQ(RootU8() + f.below, PathMap(f.number)) << "folder " << f.number;
    // 4 and 26 sit right beside the valid range 5 to 25. 87 is ERROR_INVALID_PARAMETER.
    for (DWORD unknown : {1u, 2u, 3u, 4u, 26u, 1000u})
        EXPECT_EQ("<rc=87>", PathMap(unknown)) << "folder " << unknown;
}

TEST_F(SvcFoldersTest, WithoutTheVariableTheRootIsTheCommonApplicationDataFolder)
{
    // NULL removes the variable from this process, which is not the same as setting it to an empty
    // text.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", NULL);
    wchar_t common[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(NULL, CSIDL_COMMON_APPDATA, NULL, SHGFP_TYPE_CURRENT, common));
    EXPECT_EQ(U8(common) + "\\Zelqtek\\Zelq Online Backup\\Config", PathMap(8));
}

TEST_F(SvcFoldersTest, ARelativeOrSlashEndedRootIsMadeFull)
{
    // The closing backslash must be dropped, or the result would hold two in a row before Config.
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", (Root() + L"\\portable\\").c_str());
    EXPECT_EQ(RootU8() + "\\portable\\Config", PathMap(8));
    // A relative root is resolved against the current directory. That belongs to the whole
    // process, so it is put back at the end; the check in between is an EXPECT, which does not
    // leave the test before that happens.
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    SetCurrentDirectoryW(Root().c_str());
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", L"here");
    EXPECT_EQ(RootU8() + "\\here\\Debug", PathMap(25));
    SetCurrentDirectoryW(cwd);
}

TEST_F(SvcFoldersTest, PathNamesJoinFolderAndFileWithMacrosExpanded)
{
    char out[SVC_MAX_PATH];
    ASSERT_EQ(0u, SvcGetPathName(out, 19, "drparams.tmp"));
    EXPECT_EQ(RootU8() + "\\Imaging\\drparams.tmp", out);
    // The macro is replaced inside the file name: $prefix$ becomes Vyx, which gives Vyxconfig.ini.
    ASSERT_EQ(0u, SvcGetPathName(out, 8, "$prefix$config.ini"));
    EXPECT_EQ(RootU8() + "\\Config\\Vyxconfig.ini", out);
    // A leading backslash is not doubled, and an empty file name gives the folder without a
    // closing backslash.
    ASSERT_EQ(0u, SvcGetPathName(out, 25, "\\syslog.txt"));
    EXPECT_EQ(RootU8() + "\\Debug\\syslog.txt", out);
    ASSERT_EQ(0u, SvcGetPathName(out, 6, ""));
    EXPECT_EQ(RootU8() + "\\Data", out);

    // Both calls must leave the buffer as it was when the path does not fit, so no half path can
    // be used by mistake.
    char small[8];
    strcpy(small, "keep");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcGetPathName(small, 19, "drparams.tmp"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcGetPathMap(6, small));
    EXPECT_STREQ("keep", small);
}

TEST_F(SvcFoldersTest, AppendingPathComponents)
{
    // Exactly one backslash ends up at the joint, whichever side brings it, and none is added when
    // either side is empty.
    const struct { const char* path; const char* component; const char* result; } cases[] = {
        {"C:\\data", "logs", "C:\\data\\logs"},
        {"C:\\data\\", "logs", "C:\\data\\logs"},
        {"C:\\data", "\\logs", "C:\\data\\logs"},
        {"", "logs", "logs"},
        {"C:\\data", "", "C:\\data"},
    };
    for (const auto& c : cases) {
        // The component is appended in place, so the path has to be a writable copy with room to
        // spare.
        char path[64];
        strcpy(path, c.path);
        EXPECT_EQ(0u, SvcAppendPathComponent(path, c.component)) << c.path << " + " << c.component;
        EXPECT_STREQ(c.result, path);
    }
    // 7 characters, a backslash, 10 characters and the terminator need 19 bytes, but there are 12.
    // The old path must survive the refusal.
    char path[12] = "C:\\data";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcAppendPathComponent(path, "syslog.txt"));
    EXPECT_STREQ("C:\\data", path);
}

TEST_F(SvcFoldersTest, CreatingFolders)
{
    // Gives Jobs\Backup\zelq under the root, where the two folders above the last are missing as
    // well.
    char jobs[SVC_MAX_PATH];
    ASSERT_EQ(0u, SvcGetPathMap(11, jobs));
    ASSERT_EQ(0u, SvcAppendPathComponent(jobs, "zelq"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), SvcCreateDirectory(0, jobs, 0))
        << "without parents the missing folders above stop it";
    // The last argument asks for missing parents to be created too. Once the folder exists, the
    // call succeeds with either value.
    EXPECT_EQ(0u, SvcCreateDirectory(0, jobs, 1));
    const DWORD attributes = GetFileAttributesW(suptest::W(jobs).c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << jobs;
    EXPECT_EQ(0u, SvcCreateDirectory(0, jobs, 1)) << "an existing folder is success";
    EXPECT_EQ(0u, SvcCreateDirectory(0, jobs, 0));

    const std::wstring file = m_dir.WriteFile(L"plain.txt", "x");
    EXPECT_NE(0u, SvcCreateDirectory(0, U8(file).c_str(), 1)) << "a file is in the way";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcCreateDirectory(0, "", 1));
}

TEST_F(SvcFoldersTest, LongPathsWork)
{
    std::string deep = RootU8();
    // Each level adds 28 or 29 characters, 338 in all, which alone passes the classic MAX_PATH of
    // 260 while each single name stays short.
    for (int i = 0; i < 12; ++i)
        deep += "\\a-rather-long-folder-name-" + std::to_string(i);
    // Stops the test if the path is too short to prove anything.
    ASSERT_GT(deep.size(), 300u);
    ASSERT_EQ(0u, SvcCreateDirectory(0, deep.c_str(), 1));
    const std::string file = deep + "\\job.scr";
    HSVCPROFILE h = NULL;
    ASSERT_EQ(0u, SvcAllocateProfileEx(8, file.c_str(), SVC_PROFILE_WRITE, &h));
    EXPECT_EQ(0u, SvcPutProfileString(h, "jobInfo", "RunAsUser", "ann"));
    // Buffer and default are both empty, so "ann" can only come from the stored value.
    char out[16] = "";
    EXPECT_EQ(0u, SvcGetProfileString(h, "jobInfo", "RunAsUser", "", sizeof(out), out));
    EXPECT_STREQ("ann", out);
    SvcReleaseProfile(h);
}

} // namespace
