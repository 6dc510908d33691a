// The resource check on its fixture: a sound library gives no finding; clashing numbers of one
// kind, controls that share an id and ids the code uses that the library lacks are each found,
// and the command-line check fails on them.
#include "ResourceCheck.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

namespace {

// Widens byte by byte with no code page conversion, so it fits plain ASCII text such as the folder
// names that the build passes in as macros.
std::wstring Wide(const char* s)
{
    return std::wstring(s, s + strlen(s));
}

// The folder goes through WindowsPath before the name is added, so the name itself must already be
// in Windows form.
std::wstring Built(const wchar_t* name)
{
    return vyxtest::WindowsPath(Wide(VYX_FIXTURE_BUILD)) + L"\\" + name;
}

std::wstring Source(const wchar_t* name)
{
    return vyxtest::WindowsPath(Wide(VYX_FIXTURE_SOURCE)) + L"\\" + name;
}

// EXPECT is used because an ASSERT macro cannot stand in a function that returns a value. A
// missing file and an empty one both give a test failure and an empty string, and the calling test
// runs on.
std::string Read(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << "cannot read a fixture file";
    return s.str();
}

// One line per finding, so that a failed assertion shows what the check really reported.
std::string Texts(const std::vector<rescheck::Finding>& findings)
{
    std::string out;
    for (const rescheck::Finding& f : findings)
        out += f.where + ": " + f.text + "\n";
    return out;
}

class ResourceCheck : public testing::Test
{
protected:
    // Loaded as a data file, the library runs no code and serves for its resources alone. A failed
    // ASSERT here makes the test framework skip the test body, so the tests use m_library without
    // a check.
    void SetUp() override
    {
        m_library = LoadLibraryExW(Built(L"rescheck_fixture.dll").c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(nullptr, m_library) << "error " << GetLastError();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp failed, and then the handle is still null.
        if (m_library)
            FreeLibrary(m_library);
    }
    HMODULE m_library = nullptr;
};

TEST_F(ResourceCheck, SoundScriptHasNoClash)
{
    const std::vector<rescheck::Finding> findings = rescheck::CheckScript(Read(Built(L"fixture_library.i")));
    EXPECT_TRUE(findings.empty()) << Texts(findings);
}

TEST_F(ResourceCheck, TextAndTemplateUnderOneNumberAreFoundWhereTheSecondStands)
{
    // The clash is reported at the second resource: where holds its place in SecondArea.rc, while
    // the text names the first one's place in FirstArea.rc.
    const std::vector<rescheck::Finding> findings = rescheck::CheckScript(Read(Built(L"fixture_faulty.i")));
    // Must be an ASSERT, since the lines below index findings[0] and findings[1].
    ASSERT_EQ(2u, findings.size()) << Texts(findings);
    EXPECT_NE(std::string::npos, findings[0].text.find("STRING resource with id 7001 (language 0x0409)")) << Texts(findings);
    EXPECT_NE(std::string::npos, findings[0].where.find("SecondArea.rc:8")) << Texts(findings);
    EXPECT_NE(std::string::npos, findings[0].text.find("FirstArea.rc:8")) << Texts(findings);
    EXPECT_NE(std::string::npos, findings[1].text.find("DIALOG resource with id 7100")) << Texts(findings);
    EXPECT_NE(std::string::npos, findings[1].where.find("SecondArea.rc:11")) << Texts(findings);
}

TEST_F(ResourceCheck, ControlsSharingAnIdInOneTemplateAreFound)
{
    // Template 7100 must stay out of the result. It has two controls with id -1, which are
    // excepted, and it shares 7101 with template 7110, which is no clash because ids are compared
    // within one template.
    const std::vector<rescheck::Finding> findings = rescheck::CheckTemplates(m_library);
    ASSERT_EQ(1u, findings.size()) << Texts(findings);
    EXPECT_EQ("DIALOG 7110 (language 0x0409)", findings[0].where);
    EXPECT_EQ("two controls with id 7101", findings[0].text);
}

TEST_F(ResourceCheck, TemplateControlsAreReadInBothForms)
{
    // The ids are expected in template order. DIALOGEX stores a control id in 32 bits and DIALOG
    // in 16, so one case covers each layout; IDC_STATIC (-1) reads as 0xFFFFFFFF in the first.
    struct Case
    {
        int id;
        std::vector<DWORD> controls;
    } cases[] = {
        {7100, {0xFFFFFFFF, 7101, 0xFFFFFFFF, 7102, IDOK}},  // DIALOGEX
        {7110, {7101, 7101, IDCANCEL}},                     // DIALOG
    };
    for (const Case& c : cases) {
        HRSRC found = FindResourceW(m_library, MAKEINTRESOURCEW(c.id), RT_DIALOG);
        ASSERT_NE(nullptr, found) << c.id;
        // The pointer leads into the loaded library, so it is not freed and holds until TearDown
        // frees the module.
        const void* data = LockResource(LoadResource(m_library, found));
        const DWORD size = SizeofResource(m_library, found);
        std::vector<DWORD> ids;
        ASSERT_TRUE(rescheck::TemplateControlIds(data, size, ids)) << c.id;
        EXPECT_EQ(c.controls, ids) << c.id;
        // A template cut short is damaged, not read past its end.
        std::vector<DWORD> partial;
        // The header in the first half still announces all the controls, so the reader runs out of
        // data before it has read them and has to return false.
        EXPECT_FALSE(rescheck::TemplateControlIds(data, size / 2, partial)) << c.id;
    }
}

TEST_F(ResourceCheck, IdsTheCodeUsesThatTheLibraryLacksAreFound)
{
    const rescheck::Macros library = rescheck::ParseMacros(Read(Built(L"fixture_library.defs")));
    const rescheck::Macros system = rescheck::ParseMacros(Read(Built(L"system.defs")));
    // Preconditions of the test: a name counts when the library's macros define it and the
    // system's do not. Without the 7002 entry the missing text would go unreported; at() throws if
    // the name is absent.
    ASSERT_EQ(7002, library.at("IDS_FIXTURE_MISSING"));
    ASSERT_EQ(1u, system.count("IDC_STATIC"));
    const std::vector<rescheck::Finding> findings =
        rescheck::CheckUsedIds(m_library, library, system, {Source(L"code")});
    ASSERT_EQ(2u, findings.size()) << Texts(findings);
    // Position 0 means that the message starts with this text; what follows it is left open.
    EXPECT_EQ(0u, findings[0].text.find("IDS_FIXTURE_MISSING (7002) is used by the code but the library has no such text"))
        << Texts(findings);
    EXPECT_EQ(0u, findings[1].text.find("IDD_FIXTURE_MISSING (7199) is used by the code but the library has no such template"))
        << Texts(findings);
    EXPECT_NE(std::string::npos, findings[0].where.find("FixturePage.cpp")) << Texts(findings);
}

TEST(ResourceCheckNames, CommentsAndTextsDoNotCount)
{
    // IDS_B, IDD_C and IDD_D stand in a line comment, a block comment and a string. IDSX lacks the
    // underscore and IDS_ has nothing after it. The names come back in the order of the source.
    const std::vector<std::string> names = rescheck::UsedNames(
        "Load(IDS_A); // IDS_B\n/* IDD_C */ Log(\"IDD_D\"); Item(IDC_E); x = 'I'; Bitmap(IDB_F); IDSX; IDS_");
    EXPECT_EQ((std::vector<std::string>{"IDS_A", "IDC_E", "IDB_F"}), names);
}

TEST(ResourceCheckNames, MacroValuesAreEvaluated)
{
    // Covers decimal, hexadecimal, a negative number in parentheses and a sum: (3000 + 26) gives
    // 3026. A macro with parameters or without a value gets no entry at all, rather than a 0.
    const rescheck::Macros m = rescheck::ParseMacros(
        "#define IDD_A 3551\n#define IDC_B 0x3043\n#define IDC_STATIC (-1)\n#define IDC_C (IDC_BASE + 1)\n"
        "#define F(x) x\n#define EMPTY\n#define IDS_D (3000 + 26)\n");
    EXPECT_EQ(3551, m.at("IDD_A"));
    EXPECT_EQ(0x3043, m.at("IDC_B"));
    EXPECT_EQ(-1, m.at("IDC_STATIC"));
    EXPECT_EQ(3026, m.at("IDS_D"));
    EXPECT_EQ(0u, m.count("IDC_C")) << "a macro naming another macro is not a number here";
    EXPECT_EQ(0u, m.count("F"));
    EXPECT_EQ(0u, m.count("EMPTY"));
}

// The program CTest runs on each language library: exit code 1 and every finding printed.
TEST(ResourceCheckProgram, FailsOnTheFaultyFixture)
{
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring exe(self);
    // rescheck.exe is expected in the same folder as this test program.
    exe = exe.substr(0, exe.find_last_of(L'\\')) + L"\\rescheck.exe";
    const std::wstring output = Built(L"rescheck_fixture.out");
    // The program's own path comes first because CreateProcessW hands the command line over as it
    // is, and wmain counts its arguments from argv[1]. The quotes keep paths with spaces whole.
    std::wstring cmd = L"\"" + exe + L"\" \"" + Built(L"rescheck_fixture.dll") + L"\" \"" + Built(L"fixture_faulty.i") +
                       L"\" \"" + Built(L"fixture_library.defs") + L"\" \"" + Built(L"system.defs") + L"\" \"" +
                       Source(L"code") + L"\"";
    // TRUE makes the file handle inheritable; together with the inherit flag of CreateProcessW it
    // lets the child write to it.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), NULL, TRUE};
    HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, out);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    // Errors go to the same file, so a usage or load error shows up in the failure message.
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, hence the writable buffer instead of
    // c_str().
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) << GetLastError();
    // The child has its own copy of the handle. Kept open here, this one would make DeleteFileW
    // below fail, as the file is not shared for deletion.
    CloseHandle(out);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const std::string printed = Read(output);
    DeleteFileW(output.c_str());
    // Exit code 2 would mean that an input could not be read, so 1 shows that the checks really
    // ran.
    EXPECT_EQ(1u, code) << printed;
    // The five are two clashes in the script, one pair of controls and two missing ids. The
    // leading "; " keeps a count such as 15 from matching.
    for (const char* expected : {"a second STRING resource with id 7001", "a second DIALOG resource with id 7100",
                                 "two controls with id 7101", "IDS_FIXTURE_MISSING (7002)", "IDD_FIXTURE_MISSING (7199)",
                                 "; 5 finding(s)"})
        EXPECT_NE(std::string::npos, printed.find(expected)) << expected << "\n" << printed;
}

} // namespace
