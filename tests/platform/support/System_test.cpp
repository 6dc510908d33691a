// Start and end, file times, user logon (through its seam) and data-folder security.
#include "SupportTestEnv.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// Exercises counted start and end, the conversion of file times to seconds, user logon and the
// access list put on a data folder. Logon runs against FakeLogon, which stores its arguments in
// g_call and succeeds or fails as g_accept says, so no real account is needed. The folder test
// first probes with KeepsAccessLists whether the file system stores lists, and reads them back as
// text through DaclText.
TEST(SvcSystem, InitializeIsCounted)
{
    EXPECT_EQ(0u, SvcInitialize(0x2015BFF, 0, 0));
    EXPECT_EQ(0u, SvcInitialize(0x2015BFF, 0, 0));
    EXPECT_EQ(0u, SvcDeinitialize(0x2015BFF));
    EXPECT_EQ(0u, SvcDeinitialize(0x2015BFF));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), SvcDeinitialize(0x2015BFF)) << "one end too many";
}

// Splits a 64-bit tick count into the two 32-bit halves: 0x100000001 gives low 1 and high 1. The
// cast to unsigned keeps the shift free of sign bits.
FILETIME FromTicks(long long ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return ft;
}

TEST(SvcSystem, FileTimesBecomeSecondsSince1970)
{
    // The 100-nanosecond ticks between 1601, where FILETIME starts, and 1970: 11644473600 seconds
    // times 10000000.
    const long long epoch = 116444736000000000LL;
    // Fractions round down and not towards zero: one tick before the epoch is -1, where a plain
    // integer division would give 0. Tick 0 gives the negative distance to 1601.
    const struct { long long ticks; long long seconds; } cases[] = {
        {epoch, 0},
        {epoch + 9999999, 0},
        {epoch + 10000000, 1},
        {epoch - 1, -1},
        {epoch + 1700000000LL * 10000000, 1700000000LL},
        {0, -11644473600LL},
    };
    for (const auto& c : cases) {
        const FILETIME ft = FromTicks(c.ticks);
        EXPECT_EQ(c.seconds, ExtConvertFILETIMEToTime(&ft)) << c.ticks;
    }
    EXPECT_EQ(0, ExtConvertFILETIMEToTime(NULL));
}

struct LogonCall
{
    std::wstring user, domain, password;
    DWORD type;
};
// Holds the arguments of the latest FakeLogon call only, so each check has to come before the next
// logon.
LogonCall g_call;
BOOL g_accept = TRUE;

BOOL WINAPI FakeLogon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD type, DWORD, PHANDLE token)
{
    // Null is stored as a visible text, because the tests must tell a null domain from an empty
    // one and a wstring cannot be built from null.
    g_call.user = user ? user : L"<null>";
    g_call.domain = domain ? domain : L"<null>";
    g_call.password = password ? password : L"<null>";
    g_call.type = type;
    if (!g_accept) {
        // LogonUserW reports its reason through the last error as well; the failing logon below
        // expects this code back from ExtLogonUser.
        SetLastError(ERROR_LOGON_FAILURE);
        return FALSE;
    }
    *token = GetCurrentProcess();  // a stand-in the test never closes
    return TRUE;
}

TEST(SvcSystem, LogonPassesTheAccountToWindows)
{
    // The replacement holds for the whole process until the last line puts the old function back.
    // The checks in between are all EXPECT, because a failed ASSERT would return early and leave
    // the fake installed.
    SvcLogonUserFunction previous = ExtSetLogonUserFunction(FakeLogon);
    HANDLE token = NULL;
    g_accept = TRUE;
    // The password is UTF-8: the bytes C3 A4 must arrive as the single character U+00E4.
    EXPECT_EQ(0u, ExtLogonUser("OFFICE", "ann", "p\xC3\xA4ss", &token));
    EXPECT_EQ(GetCurrentProcess(), token);
    EXPECT_EQ(L"ann", g_call.user);
    EXPECT_EQ(L"OFFICE", g_call.domain);
    EXPECT_EQ(L"p\x00E4ss", g_call.password);
    EXPECT_EQ(static_cast<DWORD>(LOGON32_LOGON_INTERACTIVE), g_call.type);

    EXPECT_EQ(0u, ExtLogonUser("", "ann", "x", &token));
    EXPECT_EQ(L".", g_call.domain) << "no domain is this machine";
    EXPECT_EQ(0u, ExtLogonUser("IGNORED", "ann@office.example", "x", &token));
    EXPECT_EQ(L"<null>", g_call.domain) << "a principal name carries its domain";

    g_accept = FALSE;
    // Cleared, because the successful logons above left a handle in it that would hide whether the
    // failure sets one.
    token = NULL;
    EXPECT_EQ(static_cast<DWORD>(ERROR_LOGON_FAILURE), ExtLogonUser("", "ann", "wrong", &token));
    EXPECT_EQ(NULL, token);
    // The fake still refuses here and would give ERROR_LOGON_FAILURE, so this code shows that the
    // empty user is judged separately.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ExtLogonUser("", "", "x", &token));
    ExtSetLogonUserFunction(previous);
}

// The access list of a file or folder in text form; empty when it cannot be read.
std::wstring DaclText(const std::wstring& path)
{
    // The list points into the descriptor, so only the descriptor is freed, and not before the
    // text has been made.
    PSECURITY_DESCRIPTOR sd = NULL;
    PACL dacl = NULL;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, NULL, NULL, &dacl, NULL,
                              &sd) != ERROR_SUCCESS)
        return std::wstring();
    LPWSTR sddl = NULL;
    std::wstring text;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl,
                                                             NULL)) {
        text = sddl;
        LocalFree(sddl);
    }
    LocalFree(sd);
    return text;
}

// Whether the file system keeps an access list set on a folder (Wine's often does not).
bool KeepsAccessLists(const std::wstring& folder)
{
    // Replaces the folder's list with one that admits SYSTEM alone and compares the text read
    // back. Use it on a throwaway folder only, since the old list is not restored.
    PSECURITY_DESCRIPTOR sd = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;SY)", SDDL_REVISION_1, &sd, NULL))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = NULL;
    GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring target = folder;
    const DWORD rc = SetNamedSecurityInfoW(&target[0], SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, NULL,
                                           NULL, dacl, NULL);
    // Freed only after the call above, as dacl points into this block.
    LocalFree(sd);
    return rc == ERROR_SUCCESS && DaclText(folder) == L"D:P(A;;FA;;;SY)";
}

TEST(SvcSystem, DataSecurityGivesTheFolderAProtectedList)
{
    vyxtest::TempDir dir;
    const std::wstring folder = dir.Path() + L"\\Config";
    const DWORD rc = ExtSetDataSecurity(suptest::U8(folder).c_str());
    ASSERT_EQ(0u, rc);
    EXPECT_TRUE(suptest::Exists(folder)) << "a missing folder is created";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ExtSetDataSecurity(""));

    // A separate folder, so the probe does not overwrite the list under test. The checks above run
    // even where the rest is skipped.
    const std::wstring probe = dir.Path() + L"\\probe";
    CreateDirectoryW(probe.c_str(), NULL);
    if (!KeepsAccessLists(probe))
        GTEST_SKIP() << "this file system does not keep access lists: " << suptest::U8(DaclText(probe));
    // "D:P" marks a list that inherits nothing from the parent. The endings name who is admitted:
    // SYSTEM, administrators and authenticated users, while WD stands for everyone.
    const std::wstring text = DaclText(folder);
    EXPECT_NE(std::wstring::npos, text.find(L"D:P")) << suptest::U8(text);
    EXPECT_NE(std::wstring::npos, text.find(L";SY)")) << suptest::U8(text);
    EXPECT_NE(std::wstring::npos, text.find(L";BA)")) << suptest::U8(text);
    EXPECT_NE(std::wstring::npos, text.find(L";AU)")) << suptest::U8(text);
    EXPECT_EQ(std::wstring::npos, text.find(L";WD)")) << "no access for everyone: " << suptest::U8(text);
}

} // namespace
