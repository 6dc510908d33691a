// The hand-off to the imaging tool, with a stand-in for the tool in the program folder's "DR"
// folder: a command answered (both commands and their keys), one that failed or got no answer,
// a stale file, paths beyond the ANSI code page, a file that cannot be deleted, a base image path
// with a line break, the 64-bit tool's name and the hand-off file's access list.
#include "ServicesTestSupport.h"
#include "AppTestSupport.h"
#include "RekovoHandOff.h"
#include "TestFiles.h"
#include "TestWait.h"
#include <sddl.h>

using namespace servicestest;

namespace {

std::wstring ReadProfile(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[1024] = L"";
    GetPrivateProfileStringW(section, key, L"<none>", value, 1024, file.c_str());
    return value;
}

std::wstring ReadUtf16(const std::wstring& path)
{
    const std::string bytes = vyxtest::ReadBytes(path);
    std::wstring text(bytes.size() / 2, L'\0');
    if (!text.empty())
        memcpy(&text[0], bytes.data(), text.size() * 2);
    return text;
}

CString g_sddl;
void CaptureDescriptor(PSECURITY_DESCRIPTOR pDescriptor)
{
    LPWSTR pszText = NULL;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(pDescriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &pszText, NULL)) {
        g_sddl = pszText;
        LocalFree(pszText);
    }
}

class RekovoHandOffTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        // The program folder holds the tool the application starts (in its "DR" folder), the stand-in.
        ASSERT_FALSE(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").empty()) << "VYX_REKOVO_STANDIN is not set";
        m_tool = m_dir / L"DR";
        CreateDirectoryW(m_tool.c_str(), NULL);
        ASSERT_TRUE(CopyFileW(vyxtest::GetEnv(L"VYX_REKOVO_STANDIN").c_str(), ToolPath().c_str(), FALSE));
        AppState(App()).ProgramFolder() = m_dir.Path().c_str();
        m_file = std::wstring(GetHandOffFilePath());
        ASSERT_FALSE(m_file.empty());
        CreateDirectoryW(m_file.substr(0, m_file.find_last_of(L'\\')).c_str(), NULL);
        Mode("answer");
    }
    // A 64-bit application starts the 64-bit tool.
    std::wstring ToolPath() const { return m_tool + (sizeof(void*) == 8 ? L"\\Rekovo64.exe" : L"\\Rekovo.exe"); }
    void Mode(const char* mode) { ASSERT_TRUE(vyxtest::WriteBytes(m_tool + L"\\mode.txt", mode)); }
    bool ToolRan()
    {
        const bool bRan = vyxtest::Exists(m_tool + L"\\seen.log");
        DeleteFileW((m_tool + L"\\seen.log").c_str());
        return bRan;
    }
    vyxtest::TempDir m_dir;
    std::wstring m_tool, m_file;
};

TEST_F(RekovoHandOffTest, AnsweredCommandsGiveTheFileWithTheToolsResults)
{
    CString file;
    ASSERT_TRUE(App().RunRekovoTool(2, file, NULL));
    EXPECT_EQ(m_file, std::wstring(file));
    // The tool was started with the file's path in quotes and found command and time stamp.
    EXPECT_NE(std::wstring::npos, ReadUtf16(m_tool + L"\\seen.log").find(L"-input \"" + m_file + L"\""));
    const std::string seen = vyxtest::ReadBytes(m_tool + L"\\seen.tmp");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ("\xFF\xFE", seen.substr(0, 2)) << "UTF-16 with a byte-order mark";
    EXPECT_EQ(L"2", ReadProfile(m_file, L"drparams", L"command"));
    const std::wstring stamp = ReadProfile(m_file, L"drparams", L"syncsend");
    EXPECT_EQ(14u, stamp.size());
    EXPECT_EQ(std::wstring::npos, stamp.find_first_not_of(L"0123456789"));
    EXPECT_EQ(L"<none>", ReadProfile(m_file, L"drparams", L"basimg")) << "command 2 names no image";
    EXPECT_EQ(L"Disk 1", ReadProfile(m_file, L"drobjects", L"DRV1.all"));
    EXPECT_EQ(L"\\\\?\\Volume{1}", ReadProfile(m_file, L"drobjects", L"DRV0VOL1.id"));
    EXPECT_EQ(L"<none>", ReadProfile(m_file, L"drobjects", L"DRV2.all"));

    // Command 1 with an image whose path lies beyond the ANSI code page.
    const std::wstring image = L"C:\\Sicherungen\\\u0416\u0443\u0440\u043D\u0430\u043B \u65E5\u672C\\Full 01.sco";
    ASSERT_TRUE(App().RunRekovoTool(1, file, image.c_str()));
    EXPECT_EQ(L"1", ReadProfile(m_file, L"drparams", L"command"));
    EXPECT_EQ(image, ReadProfile(m_file, L"drparams", L"basimg"));
    EXPECT_EQ(image, ReadProfile(m_file, L"drparams", L"seenbasimg")) << "the tool read the path whole";
    EXPECT_EQ(L"2", ReadProfile(m_file, L"drparams", L"imgtype"));
    EXPECT_EQ(L"<none>", ReadProfile(m_file, L"drobjects", L"DRV0.all")) << "the earlier command's results are gone";
}

TEST_F(RekovoHandOffTest, NoConfirmationIsFalse)
{
    for (const char* mode : {"fail", "silent", "wrong"}) {
        Mode(mode);
        CString file;
        EXPECT_FALSE(App().RunRekovoTool(2, file, NULL)) << mode;
        EXPECT_TRUE(ToolRan()) << mode;
        EXPECT_EQ(m_file, std::wstring(file)) << "the caller still learns the file: " << mode;
    }
    // A stale file with an echo of its own never confirms a new command.
    Mode("silent");
    ASSERT_TRUE(vyxtest::WriteBytes(m_file, "[drparams]\r\ncommand=2\r\nsyncsend=20250101120000\r\nsyncrecv=20250101120000\r\n"));
    CString file;
    EXPECT_FALSE(App().RunRekovoTool(2, file, NULL));
    EXPECT_EQ(L"<none>", ReadProfile(m_file, L"drparams", L"syncrecv"));
    // The tool missing: FALSE, and nothing is waited for.
    DeleteFileW(ToolPath().c_str());
    EXPECT_FALSE(App().RunRekovoTool(2, file, NULL));
}

TEST_F(RekovoHandOffTest, WhatCannotBeHandedOverStartsNoTool)
{
    CString file;
    // Commands other than 1 and 2: the file holds the command and the time stamp only.
    for (int nCommand : {0, 3, -1}) {
        EXPECT_FALSE(App().RunRekovoTool(nCommand, file, L"C:\\image.sco")) << nCommand;
        EXPECT_FALSE(ToolRan()) << nCommand;
        EXPECT_EQ(std::to_wstring(nCommand), ReadProfile(m_file, L"drparams", L"command"));
        EXPECT_EQ(L"<none>", ReadProfile(m_file, L"drparams", L"basimg"));
    }
    // A base image path with a line break would start keys of its own.
    for (const wchar_t* image : {L"C:\\a.sco\r\nsyncrecv=1", L"C:\\a.sco\nimgtype=0", L"C:\\a\r.sco"}) {
        EXPECT_FALSE(App().RunRekovoTool(1, file, image));
        EXPECT_FALSE(ToolRan());
    }
    // A file that cannot be deleted (here a folder of that name) is never written over.
    DeleteFileW(m_file.c_str());
    ASSERT_TRUE(CreateDirectoryW(m_file.c_str(), NULL));
    EXPECT_FALSE(App().RunRekovoTool(2, file, NULL));
    EXPECT_FALSE(ToolRan());
    RemoveDirectoryW(m_file.c_str());
}

TEST_F(RekovoHandOffTest, TheFileIsMadeForTheUserTheAdministratorsAndTheSystemOnly)
{
    g_sddl.Empty();
    const HANDOFF_SECURITY_HOOK pfnOld = SetHandOffSecurityHook(CaptureDescriptor);
    CString file;
    EXPECT_TRUE(App().RunRekovoTool(2, file, NULL));
    SetHandOffSecurityHook(pfnOld);
    // Protected (nothing inherited from the shared folder), full access for three accounts.
    const std::wstring sddl(g_sddl);
    ASSERT_FALSE(sddl.empty());
    EXPECT_EQ(0u, sddl.find(L"D:P")) << vyxtest::U8(sddl);
    EXPECT_NE(std::wstring::npos, sddl.find(L"(A;;FA;;;BA)")) << vyxtest::U8(sddl);
    EXPECT_NE(std::wstring::npos, sddl.find(L"(A;;FA;;;SY)")) << vyxtest::U8(sddl);
    EXPECT_EQ(std::wstring::npos, sddl.find(L";WD)")) << "everyone";
    EXPECT_EQ(std::wstring::npos, sddl.find(L";BU)")) << "all users";
    size_t nEntries = 0;
    for (size_t p = sddl.find(L"(A;"); p != std::wstring::npos; p = sddl.find(L"(A;", p + 1))
        nEntries++;
    EXPECT_EQ(3u, nEntries) << vyxtest::U8(sddl);
    // The third is the running user's own.
    HANDLE hToken = NULL;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken));
    BYTE buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(hToken, TokenUser, buffer, sizeof(buffer), &size));
    CloseHandle(hToken);
    LPWSTR pszSid = NULL;
    ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &pszSid));
    EXPECT_NE(std::wstring::npos, sddl.find(L"(A;;FA;;;" + std::wstring(pszSid) + L")"));
    LocalFree(pszSid);
}

TEST(RekovoProgramPath, TheSixtyFourBitToolUnderWow64)
{
    EXPECT_EQ(std::wstring(L"C:\\Program Files (x86)\\Zelq\\DR\\Rekovo64.exe"), std::wstring(GetRekovoProgramPath(L"C:\\Program Files (x86)\\Zelq", TRUE)));
    EXPECT_EQ(std::wstring(L"C:\\Program Files\\Zelq\\DR\\Rekovo.exe"), std::wstring(GetRekovoProgramPath(L"C:\\Program Files\\Zelq", FALSE)));
}

} // namespace
