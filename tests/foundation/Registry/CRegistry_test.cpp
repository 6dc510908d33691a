// Runs CRegistry against the live registry and judges it with small helpers that use the Windows
// API alone, so an error in the class cannot hide behind itself. Tests prepare keys with CreateRaw
// and WriteRaw, call the class, then look with ReadRaw and RawKeyExists. The object tests follow
// the state kept between calls: the open key, its root and the stored path. The static operations
// get root and path with each call. One fixture works below HKEY_CURRENT_USER, the other in the
// 64-bit view of HKEY_LOCAL_MACHINE, and both delete what they made.
#define KEST_THIS_FILE L"..\\Tests\\CRegistry_test"
#include <gtest/gtest.h>
#include "Registry/CRegistry.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <sddl.h>
#include <string>
#include <vector>

using namespace KestException;

namespace {

// Google Test streams take narrow text. Characters outside the ANSI code page are lost in the
// conversion, so use this for failure messages only, not for comparisons.
std::string Narrow(const std::wstring& text)
{
    return std::string(CStringA(text.c_str()).GetString());
}

// What the registry holds, read with the Windows API alone.
struct RawValue
{
    // Holds the first failure, from opening the key or from querying the value. A missing key and
    // a missing value both give ERROR_FILE_NOT_FOUND, so a test that must tell them apart also
    // needs RawKeyExists.
    LONG rc = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The view is combined with the access rights: pass KEY_WOW64_64KEY to look at the 64-bit registry
// from a 32-bit program. The default 0 takes the view of the process.
RawValue ReadRaw(HKEY root, const std::wstring& path, const wchar_t* name, REGSAM view = 0)
{
    RawValue v;
    HKEY key = NULL;
    v.rc = RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key);
    if (v.rc != ERROR_SUCCESS)
        return v;
    DWORD size = 0;
    // The first query passes no buffer and only learns type and size; the second one fetches the
    // bytes.
    v.rc = RegQueryValueExW(key, name, NULL, &v.type, NULL, &size);
    if (v.rc == ERROR_SUCCESS) {
        v.data.resize(size);
        // An empty vector has no element 0 to point at, so a value without data is queried with
        // NULL.
        v.rc = RegQueryValueExW(key, name, NULL, &v.type, v.data.empty() ? NULL : &v.data[0], &size);
        // The second query sets size to the bytes it delivered, and the vector is cut to match.
        v.data.resize(size);
    }
    RegCloseKey(key);
    return v;
}

// The size is in bytes and is stored as given, with no terminator added or checked. This lets
// tests create malformed strings that the class itself would not write. The key is created if it
// is missing. A failed ASSERT leaves only this helper, not the calling test.
void WriteRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL))
        << Narrow(path);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size)) << Narrow(path);
    RegCloseKey(key);
}

bool RawKeyExists(HKEY root, const std::wstring& path, REGSAM view = 0)
{
    HKEY key = NULL;
    // Every failure to open counts as absent, including a refused access, not just a missing key.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void CreateRaw(HKEY root, const std::wstring& path, REGSAM view = 0)
{
    HKEY key = NULL;
    // RegCreateKeyEx also creates missing levels in between, so one call is enough for a path such
    // as Tree\A\B\C.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS | view, NULL, &key, NULL))
        << Narrow(path);
    RegCloseKey(key);
}

// The size counts bytes, not characters: Bytes(L"abc", 8) covers three characters and the NUL at
// two bytes each.
std::vector<BYTE> Bytes(const void* data, size_t size)
{
    const BYTE* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// A handle value that names no open key.
HKEY BogusKey()
{
    // Calls through this handle fail with ERROR_INVALID_HANDLE, which the constructor test expects
    // to find as the cause.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7FFF0FF0));
}

std::wstring Str(const CString& s)
{
    return std::wstring(s.GetString());
}

// A fresh key HKCU\Software\VyxTest<pid>\<test> for each test, removed afterwards.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps two test programs running at the same time out of each other's
        // keys.
        m_top = L"Software\\VyxTest" + std::to_wstring(GetCurrentProcessId());
        m_base = m_top + L"\\" + std::wstring(CString(::testing::UnitTest::GetInstance()->current_test_info()->name()).GetString());
        // An aborted run whose process id has come round again may have left this key behind. It
        // is deleted before it is created, so that the test starts with an empty key.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str());
        CreateRaw(HKEY_CURRENT_USER, m_base);
    }
    void TearDown() override
    {
        // Removes the parent of the test's key and so also what a test left beside it. A key that
        // is already gone is accepted; another error is reported, since it would leave keys in the
        // user's registry.
        const LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, m_top.c_str());
        EXPECT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) << "RegDeleteTree " << Narrow(m_top) << " " << rc;
    }

    std::wstring Path(const std::wstring& below) const { return m_base + L"\\" + below; }

    // The parent key of this process, which TearDown deletes.
    std::wstring m_top;
    // The key of the current test. Path() builds names below it, and SetUp guarantees that it
    // exists and is empty.
    std::wstring m_base;
};

// --- the object: opening -----------------------------------------------------------------------------

TEST_F(RegistryTest, ConstructingWithAnEmptyPathOpensNothing)
{
    // Many tests start this way: the object keeps the root but opens nothing, so that Open or
    // Create can be tested by itself.
    CRegistry reg(L"", HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.m_hKey == NULL);
    EXPECT_EQ(L"", Str(reg.m_strRegInfoPath));
    EXPECT_TRUE(reg.m_hRootKey == HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.Close()) << "closing with no key open is a success";
}

TEST_F(RegistryTest, ConstructingCreatesEveryLevelAndHoldsTheDeepest)
{
    const std::wstring path = Path(L"A\\B\\C");
    {
        CRegistry reg(path.c_str(), HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.m_hKey != NULL);
        EXPECT_EQ(path, Str(reg.m_strRegInfoPath));
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"A")));
        EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"A\\B")));
        // The held key is A\B\C, with full access.
        EXPECT_TRUE(reg.SetDWORDValue(L"probe", 7));
    }
    const RawValue v = ReadRaw(HKEY_CURRENT_USER, path, L"probe");
    ASSERT_EQ(ERROR_SUCCESS, v.rc);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), v.type);
    // Had the object kept the handle of a level passed on the way, the value would be found here.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRaw(HKEY_CURRENT_USER, Path(L"A\\B"), L"probe").rc);
}

TEST_F(RegistryTest, ConstructingBelowAnInvalidRootThrowsWithTheTrail)
{
    try {
        CRegistry reg(L"X\\Y", BogusKey());
        ADD_FAILURE() << "no exception";
    } catch (RegistryOpenKeyException& e) {
        EXPECT_EQ(L"Failed to open key 'X\\Y'", e.GetMessage());
        EXPECT_EQ(L"X\\Y", Str(e.m_keyPath));
        EXPECT_EQ(std::wstring(L"Registry"), e.GetTypeRecord().category);
        EXPECT_EQ(4, e.GetTypeRecord().number);
        ASSERT_TRUE(e.GetCause() != NULL);
        // GetCause gives a base type, so the cast both checks the kind of cause and opens the way
        // to its function name and code.
        Win32ErrorCode* cause = dynamic_cast<Win32ErrorCode*>(e.GetCause());
        ASSERT_TRUE(cause != NULL) << Narrow(e.ToString());
        EXPECT_EQ(L"RegCreateKeyEx", cause->m_function);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), cause->m_code);
        // Raised in Open, then checkpointed and rethrown by the constructor.
        const std::list<ExceptionEvent>& events = e.GetEvents();
        // The iterator below is moved on without comparing it to end(), so the count must be
        // certain first.
        ASSERT_EQ(3u, events.size()) << Narrow(e.ToString());
        for (const ExceptionEvent& ev : events)
            EXPECT_EQ(L"Registry\\CRegistry", ev.file);
        std::list<ExceptionEvent>::const_iterator it = events.begin();
        EXPECT_EQ(ExceptionEvent::Thrown, (it++)->kind);
        EXPECT_EQ(ExceptionEvent::Checkpointed, (it++)->kind);
        EXPECT_EQ(ExceptionEvent::Thrown, it->kind);
    }
}

struct OpenFailureCase
{
    const wchar_t* path;
    bool nullRoot;
    bool create;
    // Only the start is given, because a message may go on after it with text that is not tested.
    const wchar_t* causeMessageStart;
    // Tells whether Create, called next with the same path on the same object, is expected to fail
    // too.
    bool createFailsToo;
};

TEST_F(RegistryTest, OpenFailuresNameTheirCause)
{
    // Four different reasons: the key is missing and may not be created, there is no root, there
    // is no path, and a path of two backslashes. The last one is not empty and so passes the path
    // check, but it names no key, and the later check on m_hKey catches it.
    const OpenFailureCase cases[] = {
        {L"Missing", false, false, L"Function: RegOpenKeyEx, error = 0x80070002", false},
        {L"Missing", true, false, L"precondition failed for expression 'm_hRootKey != NULL'", true},
        {L"", false, true, L"precondition failed for expression '!m_strRegInfoPath.IsEmpty()'", true},
        {L"\\\\", false, true, L"assertion violation for expression 'm_hKey != NULL'", true},
    };
    for (const OpenFailureCase& c : cases) {
        HKEY base = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_ALL_ACCESS, &base));
        // The root is the test's own key, so "Missing" means a key directly below m_base.
        CRegistry reg(L"", c.nullRoot ? NULL : base);
        try {
            // A NULL root makes the object use the one from its constructor. The second row shows
            // it: with NULL there as well, the check on m_hRootKey fails.
            reg.Open(c.path, NULL, false, c.create);
            ADD_FAILURE() << "no exception for " << Narrow(c.path);
        } catch (RegistryOpenKeyException& e) {
            EXPECT_EQ(std::wstring(L"Failed to open key '") + c.path + L"'", e.GetMessage());
            ASSERT_TRUE(e.GetCause() != NULL);
            EXPECT_EQ(0u, e.GetCause()->GetMessage().find(c.causeMessageStart))
                << Narrow(e.GetCause()->GetMessage());
        }
        EXPECT_TRUE(reg.m_hKey == NULL) << Narrow(c.path);
        EXPECT_EQ(std::wstring(c.path), Str(reg.m_strRegInfoPath)) << "the object keeps the path given";
        // Open throws where Create answers false. In the first row only permission to create was
        // lacking, so Create succeeds with the same path. The null-root row that follows is not
        // disturbed by the key this leaves behind.
        EXPECT_EQ(!c.createFailsToo, reg.Create(c.path, NULL)) << Narrow(c.path);
        // The object does not take over the root handle. Whoever opened it closes it.
        RegCloseKey(base);
    }
}

TEST_F(RegistryTest, OpenWithAnEmptyPathReusesTheStoredPathAndNamesIt)
{
    CRegistry reg(L"", HKEY_CURRENT_USER);
    // The member is set directly, so the object knows a path without having tried to open it.
    reg.m_strRegInfoPath = Path(L"NotThere").c_str();
    try {
        reg.Open(L"", NULL, false, false);
        ADD_FAILURE() << "no exception";
    } catch (RegistryOpenKeyException& e) {
        EXPECT_EQ(L"Failed to open key '" + Path(L"NotThere") + L"'", e.GetMessage());
    }
    // With neither path nor root given, both come from the object, and the key that Open just
    // failed to find is created.
    EXPECT_TRUE(reg.Create(L"", NULL)) << "creates the stored path";
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"NotThere")));
}

TEST_F(RegistryTest, CreateReplacesTheHeldKey)
{
    CRegistry reg(Path(L"First").c_str(), HKEY_CURRENT_USER);
    // Create on an object that already holds a key must switch to the new one. The value written
    // next has to land in Second and leave First untouched.
    ASSERT_TRUE(reg.Create(Path(L"Second").c_str(), HKEY_CURRENT_USER));
    EXPECT_TRUE(reg.SetStringValue(L"where", L"second"));
    EXPECT_EQ(ERROR_SUCCESS, ReadRaw(HKEY_CURRENT_USER, Path(L"Second"), L"where").rc);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRaw(HKEY_CURRENT_USER, Path(L"First"), L"where").rc);
}

// --- the object: the 64-bit view of HKLM -------------------------------------------------------------

class LocalMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = L"Software\\VyxTest" + std::to_wstring(GetCurrentProcessId());
        HKEY key = NULL;
        // Without KEY_WOW64_64KEY a 32-bit test program would be redirected to another branch, and
        // OpenLocalMachine64 would not find the key made here.
        const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, NULL, 0,
                                        KEY_ALL_ACCESS | KEY_WOW64_64KEY, NULL, &key, NULL);
        // Writing here normally takes administrator rights. Being refused says nothing about
        // CRegistry, so the test is skipped instead of failed.
        if (rc == ERROR_ACCESS_DENIED)
            GTEST_SKIP() << "no write access to HKEY_LOCAL_MACHINE";
        ASSERT_EQ(ERROR_SUCCESS, rc) << "RegCreateKeyEx HKLM\\" << Narrow(m_path);
        const DWORD level = 3;
        RegSetValueExW(key, L"ServerCore", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), sizeof(level));
        RegCloseKey(key);
        m_created = true;
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when SetUp skipped or failed, and in those cases there is
        // nothing to delete.
        if (!m_created)
            return;
        // In the 64-bit view, where SetUp made it, also from a 32-bit test program.
        HKEY software = NULL;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &software));
        // RegDeleteTree has no parameter for the view, so it gets a parent handle opened in the
        // 64-bit view and the name relative to it: Software\VyxTest12 becomes VyxTest12.
        EXPECT_EQ(ERROR_SUCCESS, RegDeleteTreeW(software, m_path.substr(wcslen(L"Software\\")).c_str()));
        RegCloseKey(software);
        EXPECT_FALSE(RawKeyExists(HKEY_LOCAL_MACHINE, m_path, KEY_WOW64_64KEY));
    }
    std::wstring m_path;
    // Set as the last step of SetUp, and so true only if the key was really created.
    bool m_created = false;
};

TEST_F(LocalMachineTest, OpensReadOnlyAndTheDestructorCloses)
{
    CRegistry reg(L"", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenLocalMachine64(m_path.c_str()));
    EXPECT_EQ(m_path, Str(reg.m_strRegInfoPath));
    DWORD level = 0;
    // The way the OS version code reads it: straight from m_hKey.
    DWORD size = sizeof(level);
    // Shows that m_hKey is an ordinary handle which callers may pass to the Windows API. The 3 is
    // the value SetUp stored.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(reg.m_hKey, L"ServerCore", NULL, NULL, reinterpret_cast<BYTE*>(&level), &size));
    EXPECT_EQ(3u, level);
    EXPECT_FALSE(reg.SetDWORDValue(L"ServerCore", 4)) << "the key is held read-only";
}

TEST_F(LocalMachineTest, AMissingKeyAnswersFalseAndHoldsNothing)
{
    CRegistry reg(L"", HKEY_LOCAL_MACHINE);
    // Unlike Open, this function reports a missing key by its return value and does not throw. It
    // still stores the path, which the last check of this test relies on.
    EXPECT_FALSE(reg.OpenLocalMachine64((m_path + L"\\Missing").c_str()));
    EXPECT_TRUE(reg.m_hKey == NULL);
    EXPECT_EQ(m_path + L"\\Missing", Str(reg.m_strRegInfoPath));
    EXPECT_FALSE(reg.OpenLocalMachine64(L"")) << "an empty path with the missing one stored";
}

// --- the object: values ----------------------------------------------------------------------------

TEST_F(RegistryTest, StringAndDWORDValuesRoundTripWithTheirTypes)
{
    CRegistry reg(m_base.c_str(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.SetStringValue(L"text", L"abc"));
    // The value lies above the range of a signed 32-bit number, so it must come back without
    // passing through one.
    ASSERT_TRUE(reg.SetDWORDValue(L"number", 0xFFFFFFFEu));

    const RawValue text = ReadRaw(HKEY_CURRENT_USER, m_base, L"text");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), text.type);
    EXPECT_EQ(Bytes(L"abc", 8), text.data) << "three characters and the NUL";

    CString s = L"old";
    EXPECT_TRUE(reg.QueryStringValue(L"text", s));
    EXPECT_EQ(L"abc", Str(s));
    DWORD n = 0;
    EXPECT_TRUE(reg.QueryDWORDValue(L"number", n));
    EXPECT_EQ(0xFFFFFFFEu, n);

    // Wrong types answer false and leave the variable alone.
    n = 5;
    // The variable is given a known value before each failing query, so that an unwanted write
    // would show.
    EXPECT_FALSE(reg.QueryDWORDValue(L"text", n));
    EXPECT_EQ(5u, n);
    s = L"kept";
    EXPECT_FALSE(reg.QueryStringValue(L"number", s));
    EXPECT_EQ(L"kept", Str(s));
    EXPECT_FALSE(reg.QueryStringValue(L"missing", s));
    EXPECT_EQ(L"kept", Str(s));
}

// Registry data need not be well-formed text: the terminator may be missing, or the byte count
// odd. The readers have to go by the size. In the second row 12 bytes are a, b, NUL, c, d, NUL,
// and the text ends at the first NUL. In the third, 5 bytes are x, y and half of z, which gives
// xy.
TEST_F(RegistryTest, QueryStringValueStopsAtTheFirstNulAndNeverPastTheData)
{
    struct Case { std::vector<BYTE> data; const wchar_t* expected; };
    const Case cases[] = {
        {Bytes(L"abc", 6), L"abc"},          // no terminator stored
        {Bytes(L"ab\0cd", 12), L"ab"},       // embedded NUL
        {Bytes(L"xyz", 5), L"xy"},           // odd byte count: half a character is dropped
        {std::vector<BYTE>(), L""},          // no data at all
    };
    CRegistry reg(m_base.c_str(), HKEY_CURRENT_USER);
    for (const Case& c : cases) {
        WriteRaw(HKEY_CURRENT_USER, m_base, L"v", REG_SZ, c.data.empty() ? NULL : &c.data[0],
                 static_cast<DWORD>(c.data.size()));
        // The old text makes the row without data meaningful: the answer must be an emptied
        // string, not one left alone.
        CString s = L"old";
        EXPECT_TRUE(reg.QueryStringValue(L"v", s)) << Narrow(c.expected);
        EXPECT_EQ(std::wstring(c.expected), Str(s));
        s = L"old";
        // The static reader is put through the same data, so both ways of reading must keep to the
        // same rules.
        EXPECT_EQ(ERROR_SUCCESS, CRegistry::ReadString(HKEY_CURRENT_USER, m_base.c_str(), L"v", s));
        EXPECT_EQ(std::wstring(c.expected), Str(s)) << "static reader";
    }
}

TEST_F(RegistryTest, BinaryValuesComeBackInABufferOfTheirSize)
{
    const BYTE blob[] = {0, 1, 2, 0xFE, 0xFF};
    WriteRaw(HKEY_CURRENT_USER, m_base, L"blob", REG_BINARY, blob, sizeof(blob));
    CRegistry reg(m_base.c_str(), HKEY_CURRENT_USER);
    reg.SetStringValue(L"text", L"abc");

    DWORD size = 0;
    // The buffer belongs to the caller, who releases it with delete[]. The size reported is in
    // bytes.
    BYTE* data = reg.QueryBinaryValue(L"blob", &size);
    ASSERT_TRUE(data != NULL);
    EXPECT_EQ(sizeof(blob), size);
    EXPECT_EQ(Bytes(blob, sizeof(blob)), Bytes(data, size));
    delete[] data;

    data = reg.QueryBinaryValue(L"blob", NULL);
    EXPECT_TRUE(data != NULL) << "the size pointer may be null";
    delete[] data;

    // A failed query returns NULL and does not write the size, so the 99 must still be there at
    // the end.
    size = 99;
    EXPECT_TRUE(reg.QueryBinaryValue(L"text", &size) == NULL) << "REG_SZ is not binary";
    EXPECT_TRUE(reg.QueryBinaryValue(L"missing", &size) == NULL);
    EXPECT_EQ(99u, size);
}

TEST_F(RegistryTest, RemoveValueAndOperationsWithoutAKey)
{
    CRegistry reg(m_base.c_str(), HKEY_CURRENT_USER);
    reg.SetDWORDValue(L"gone", 1);
    EXPECT_TRUE(reg.RemoveValue(L"gone"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRaw(HKEY_CURRENT_USER, m_base, L"gone").rc);
    EXPECT_FALSE(reg.RemoveValue(L"gone"));

    // From here on the object holds no key. The operations below must answer false or NULL without
    // throwing, and the array must stay empty.
    ASSERT_TRUE(reg.Close());
    CString s;
    DWORD n = 0;
    CStringArray names;
    EXPECT_FALSE(reg.SetStringValue(L"a", L"b"));
    EXPECT_FALSE(reg.QueryStringValue(L"a", s));
    EXPECT_FALSE(reg.SetDWORDValue(L"a", 1));
    EXPECT_FALSE(reg.QueryDWORDValue(L"a", n));
    EXPECT_TRUE(reg.QueryBinaryValue(L"a", NULL) == NULL);
    EXPECT_FALSE(reg.RemoveValue(L"a"));
    EXPECT_FALSE(reg.EnumSubKeys(names));
    EXPECT_FALSE(reg.EnumValueNames(names));
    EXPECT_FALSE(reg.RemoveKeyTree());
    EXPECT_EQ(0, names.GetSize());
}

// --- the object: enumeration and removal ------------------------------------------------------------

TEST_F(RegistryTest, EnumerationAppendsNamesAndSkipsTheDefaultValue)
{
    CreateRaw(HKEY_CURRENT_USER, Path(L"One"));
    CreateRaw(HKEY_CURRENT_USER, Path(L"Two\\Deeper"));
    const DWORD one = 1;
    // The empty name addresses the key's default value, which EnumValueNames must leave out. The
    // 16 bytes are seven characters and the NUL.
    WriteRaw(HKEY_CURRENT_USER, m_base, L"", REG_SZ, L"default", 16);
    WriteRaw(HKEY_CURRENT_USER, m_base, L"alpha", REG_DWORD, &one, 4);
    WriteRaw(HKEY_CURRENT_USER, m_base, L"beta", REG_DWORD, &one, 4);

    CRegistry reg(m_base.c_str(), HKEY_CURRENT_USER);
    CStringArray keys;
    // An entry present beforehand shows that the list is added to and not cleared: one old name
    // and two sub-keys make three.
    keys.Add(L"already");
    ASSERT_TRUE(reg.EnumSubKeys(keys));
    ASSERT_EQ(3, keys.GetSize());
    EXPECT_EQ(L"already", Str(keys[0]));
    EXPECT_EQ(L"One", Str(keys[1]));
    EXPECT_EQ(L"Two", Str(keys[2])) << "direct sub-keys only";

    CStringArray values;
    ASSERT_TRUE(reg.EnumValueNames(values));
    ASSERT_EQ(2, values.GetSize());
    EXPECT_EQ(L"alpha", Str(values[0]));
    EXPECT_EQ(L"beta", Str(values[1]));

    CRegistry onlyDefault(Path(L"One").c_str(), HKEY_CURRENT_USER);
    // A NULL name means the default value too. With nothing else in the key, the enumeration
    // succeeds and adds no names.
    WriteRaw(HKEY_CURRENT_USER, Path(L"One"), NULL, REG_SZ, L"d", 4);
    CStringArray none;
    EXPECT_TRUE(onlyDefault.EnumValueNames(none));
    EXPECT_EQ(0, none.GetSize());
}

TEST_F(RegistryTest, RemoveKeyDeletesOnlyAChildlessKey)
{
    CRegistry parent(Path(L"Parent\\Child").c_str(), HKEY_CURRENT_USER);
    // Only the constructor's work is wanted here, creating both levels. The handle is given up
    // before the removal is tested.
    parent.Close();
    CRegistry withChild(Path(L"Parent").c_str(), HKEY_CURRENT_USER);
    // RemoveKey does not go down into sub-keys; RemoveKeyTree does. Even when it fails, the object
    // has lost its key and must open it again before further use.
    EXPECT_FALSE(withChild.RemoveKey());
    EXPECT_TRUE(withChild.m_hKey == NULL) << "the key is closed first";
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Parent\\Child")));

    CRegistry child(Path(L"Parent\\Child").c_str(), HKEY_CURRENT_USER);
    EXPECT_TRUE(child.RemoveKey());
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Parent\\Child")));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Parent")));

    CRegistry empty(L"", HKEY_CURRENT_USER);
    // Without a path the only key left to delete would be the root, here HKEY_CURRENT_USER, so the
    // call has to refuse.
    EXPECT_FALSE(empty.RemoveKey()) << "no path: never the root itself";
}

TEST_F(RegistryTest, RemoveKeyTreeRemovesEverythingBelowAndTheKey)
{
    CreateRaw(HKEY_CURRENT_USER, Path(L"Tree\\A\\B\\C"));
    CreateRaw(HKEY_CURRENT_USER, Path(L"Tree\\A\\D"));
    CreateRaw(HKEY_CURRENT_USER, Path(L"Tree\\E"));
    const DWORD one = 1;
    WriteRaw(HKEY_CURRENT_USER, Path(L"Tree\\A\\B\\C"), L"v", REG_DWORD, &one, 4);
    // A neighbour on the same level, to show that the removal stays within Tree.
    CreateRaw(HKEY_CURRENT_USER, Path(L"Sibling"));

    CRegistry tree(Path(L"Tree").c_str(), HKEY_CURRENT_USER);
    EXPECT_TRUE(tree.RemoveKeyTree());
    EXPECT_TRUE(tree.m_hKey == NULL);
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Tree")));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Sibling")));
}

TEST_F(RegistryTest, RemoveKeyTreeReportsAKeyItCouldNotDelete)
{
    // A key the caller may read but not delete.
    PSECURITY_DESCRIPTOR sd = NULL;
    // The descriptor grants everyone read access and nothing more, and the P keeps permissions of
    // the parent key from being inherited, which could bring back the right to delete.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd, NULL));
    SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
    HKEY key = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"Locked").c_str(), 0, NULL, 0, KEY_READ, &sa,
                                             &key, NULL));
    RegCloseKey(key);
    // The registry keeps its own copy of the descriptor, so this one can go once the key exists.
    LocalFree(sd);
    // Whatever happens, the owner opens the key up again so that TearDown can remove it.
    struct Unlock
    {
        std::wstring path;
        // Runs on every way out of the test, including a failed ASSERT and the skip, and before
        // TearDown. Without it the locked key could stay behind and make the cleanup fail.
        ~Unlock()
        {
            HKEY k = NULL;
            PSECURITY_DESCRIPTOR open = NULL;
            // An owner may change the permissions of an object even if its access list does not
            // say so. That is why asking for WRITE_DAC can work on a key that otherwise allows
            // only reading.
            if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &k) == ERROR_SUCCESS &&
                ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, NULL)) {
                EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, open));
            }
            if (open)
                LocalFree(open);
            if (k)
                RegCloseKey(k);
        }
    } unlock = {Path(L"Locked")};
    HKEY probe = NULL;
    // Asks Windows directly whether this user gets the right to delete. The answer decides below
    // which result of RemoveKeyTree is correct.
    const LONG deleteAccess = RegOpenKeyExW(HKEY_CURRENT_USER, Path(L"Locked").c_str(), 0, DELETE, &probe);
    if (probe)
        RegCloseKey(probe);

    CRegistry locked(L"", HKEY_CURRENT_USER);
    locked.Open(Path(L"Locked").c_str(), HKEY_CURRENT_USER, false, false);  // read-only
    ASSERT_TRUE(locked.m_hKey != NULL);

    if (deleteAccess == ERROR_SUCCESS) {
        // The registry grants the deletion anyway (an administrator may): then it succeeds.
        EXPECT_TRUE(locked.RemoveKeyTree());
        GTEST_SKIP() << "key security is not enforced for this user; the refused deletion was not exercised";
    }
    EXPECT_FALSE(locked.RemoveKeyTree()) << "the key is still there";
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Locked")));
}

TEST_F(RegistryTest, RemoveKeyTreeOfAKeyDeletedMeanwhileAnswersFalse)
{
    CreateRaw(HKEY_CURRENT_USER, Path(L"Vanishing\\Child"));
    CRegistry reg(Path(L"Vanishing").c_str(), HKEY_CURRENT_USER);
    // The key is deleted behind the object's back while it still holds a handle to it.
    // RemoveKeyTree must not report this as its own success.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, Path(L"Vanishing").c_str()));
    EXPECT_FALSE(reg.RemoveKeyTree()) << "nothing was deleted by this call";
}

TEST_F(RegistryTest, RemoveKeyTreeBelowARootNoLongerOpenAnswersFalse)
{
    HKEY parent = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_ALL_ACCESS, &parent));
    CRegistry child(L"Orphan\\Inner", parent);
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(parent));
    // The object's own handle is still open, but deleting the key also needs the root it was
    // opened from. A caller must therefore keep that root open for as long as the object may have
    // to remove its key.
    EXPECT_FALSE(child.RemoveKeyTree()) << "the key could not be deleted";
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Orphan\\Inner")));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Orphan\\Inner\\Anything")));
}

TEST_F(RegistryTest, CreateAndFlushCreatesOrOpensAndUsesTheStoredPath)
{
    CRegistry reg(L"", HKEY_CURRENT_USER);
    // Nothing was given and nothing is stored, so the answer is false and not an exception.
    EXPECT_FALSE(reg.CreateAndFlush(L"", HKEY_CURRENT_USER)) << "no path stored";

    EXPECT_TRUE(reg.CreateAndFlush(Path(L"Flushed").c_str(), HKEY_CURRENT_USER));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Flushed")));
    ASSERT_TRUE(reg.m_hKey != NULL);
    EXPECT_TRUE(reg.SetDWORDValue(L"v", 1)) << "held with write access";

    // Path and root both come from the previous call. Opening a key that exists already is a
    // success as well.
    EXPECT_TRUE(reg.CreateAndFlush(L"", NULL)) << "the stored path, existing now";
    EXPECT_EQ(Path(L"Flushed"), Str(reg.m_strRegInfoPath));

    EXPECT_FALSE(reg.CreateAndFlush(L"Refused", BogusKey()));
    // The object held Flushed until now. A failed call leaves it without a key instead of going
    // back to the old one.
    EXPECT_TRUE(reg.m_hKey == NULL);
}

// --- static operations --------------------------------------------------------------------------

TEST_F(RegistryTest, KeysAndValuesExistCreateAndDelete)
{
    const std::wstring level1 = Path(L"L1"), level2 = Path(L"L1\\L2");
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, level1.c_str()));
    EXPECT_TRUE(CRegistry::CreateKey(HKEY_CURRENT_USER, level1.c_str()));
    // CreateKey answers whether the key is there afterwards, not whether this call made it.
    EXPECT_TRUE(CRegistry::CreateKey(HKEY_CURRENT_USER, level1.c_str())) << "an existing key counts";
    EXPECT_TRUE(CRegistry::CreateKey(HKEY_CURRENT_USER, level2.c_str()));
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_CURRENT_USER, level2.c_str()));

    const DWORD one = 1;
    WriteRaw(HKEY_CURRENT_USER, level1, L"v", REG_DWORD, &one, 4);
    EXPECT_TRUE(CRegistry::ValueExists(HKEY_CURRENT_USER, level1.c_str(), L"v"));
    EXPECT_FALSE(CRegistry::ValueExists(HKEY_CURRENT_USER, level1.c_str(), L"w"));
    EXPECT_FALSE(CRegistry::ValueExists(HKEY_CURRENT_USER, Path(L"None").c_str(), L"v"));
    EXPECT_TRUE(CRegistry::DeleteValue(HKEY_CURRENT_USER, level1.c_str(), L"v"));
    EXPECT_FALSE(CRegistry::DeleteValue(HKEY_CURRENT_USER, level1.c_str(), L"v"));

    // DeleteKey refuses a key with sub-keys, so the levels have to be removed from the bottom up:
    // L2 first, then L1.
    EXPECT_FALSE(CRegistry::DeleteKey(HKEY_CURRENT_USER, level1.c_str())) << "it still has L2";
    EXPECT_TRUE(CRegistry::KeyExists(HKEY_CURRENT_USER, level2.c_str()));
    EXPECT_TRUE(CRegistry::DeleteKey(HKEY_CURRENT_USER, level2.c_str()));
    EXPECT_TRUE(CRegistry::DeleteKey(HKEY_CURRENT_USER, level1.c_str()));
    EXPECT_FALSE(CRegistry::KeyExists(HKEY_CURRENT_USER, level1.c_str()));
    EXPECT_FALSE(CRegistry::DeleteKey(HKEY_CURRENT_USER, level1.c_str()));

    HKEY base = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_ALL_ACCESS, &base));
    // L1 is gone, so m_base has no sub-keys left and the handle has full access. Nothing but the
    // refusal of an empty name keeps the key from being deleted.
    EXPECT_FALSE(CRegistry::DeleteKey(base, L"")) << "an empty sub-key never deletes the root";
    RegCloseKey(base);
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, m_base));
}

TEST_F(RegistryTest, WriteStringStoresTheTextAndItsNulAndNeedsTheKey)
{
    EXPECT_EQ(0u, CRegistry::WriteString(HKEY_CURRENT_USER, m_base.c_str(), L"s", L"abc"));
    const RawValue v = ReadRaw(HKEY_CURRENT_USER, m_base, L"s");
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), v.type);
    // Four characters, the NUL among them, at two bytes each.
    EXPECT_EQ(8u, v.data.size());
    CString s;
    EXPECT_EQ(0u, CRegistry::ReadString(HKEY_CURRENT_USER, m_base.c_str(), L"s", s));
    EXPECT_EQ(L"abc", Str(s));

    // The static readers and writers answer 0 for success. For the failures tested here they give
    // this one number, whatever the cause, so a caller cannot tell a missing key from a missing
    // value.
    EXPECT_EQ(1627u, CRegistry::WriteString(HKEY_CURRENT_USER, Path(L"Absent").c_str(), L"s", L"abc"));
    EXPECT_EQ(1627u, CRegistry::WriteDWORD(HKEY_CURRENT_USER, Path(L"Absent").c_str(), L"d", 1));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Absent"))) << "the writers create nothing";
}

TEST_F(RegistryTest, ReadStringFailureKeepsTheTextAndAnEmptyValueIsEmpty)
{
    const DWORD number = 42;
    // Two bytes hold just the NUL, so the value exists and its text is empty. That is a success,
    // unlike a missing value.
    WriteRaw(HKEY_CURRENT_USER, m_base, L"empty", REG_SZ, L"", 2);
    WriteRaw(HKEY_CURRENT_USER, m_base, L"number", REG_DWORD, &number, 4);
    WriteRaw(HKEY_CURRENT_USER, m_base, L"expand", REG_EXPAND_SZ, L"%TEMP%\\x", 20);
    struct Case { const wchar_t* subKey; const wchar_t* name; DWORD rc; const wchar_t* text; };
    // The table below keeps bare pointers, so the text needs a named variable that lives as long
    // as the loop.
    const std::wstring absent = Path(L"Absent");
    const Case cases[] = {
        {m_base.c_str(), L"empty", 0, L""},
        {m_base.c_str(), L"expand", 0, L"%TEMP%\\x"},  // not expanded
        {m_base.c_str(), L"missing", 1627, L"previous"},
        {m_base.c_str(), L"number", 1627, L"previous"},  // not a string
        {absent.c_str(), L"empty", 1627, L"previous"},
    };
    for (const Case& c : cases) {
        // Filled again for each row: a failure must keep this text, which lets callers put their
        // default in the variable first.
        CString s = L"previous";
        EXPECT_EQ(c.rc, CRegistry::ReadString(HKEY_CURRENT_USER, c.subKey, c.name, s)) << Narrow(c.name);
        EXPECT_EQ(std::wstring(c.text), Str(s)) << Narrow(c.name);
    }
}

TEST_F(RegistryTest, ReadDWORDTakesAtMostFourBytesOfAnyType)
{
    // The lowest byte is stored first, so 78 56 34 12 reads as 0x12345678 and 34 12 as 0x1234.
    const BYTE four[] = {0x78, 0x56, 0x34, 0x12};
    const BYTE eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const BYTE two[] = {0x34, 0x12};
    EXPECT_EQ(0u, CRegistry::WriteDWORD(HKEY_CURRENT_USER, m_base.c_str(), L"dword", 0x87654321u));
    WriteRaw(HKEY_CURRENT_USER, m_base, L"binary4", REG_BINARY, four, 4);
    WriteRaw(HKEY_CURRENT_USER, m_base, L"binary8", REG_BINARY, eight, 8);
    // Data shorter than a DWORD is accepted, and the upper bytes become zero. Eight bytes are
    // refused and not cut down to four.
    WriteRaw(HKEY_CURRENT_USER, m_base, L"binary2", REG_BINARY, two, 2);
    struct Case { const wchar_t* name; DWORD rc; DWORD value; };
    const Case cases[] = {
        {L"dword", 0, 0x87654321u},
        {L"binary4", 0, 0x12345678u},
        {L"binary2", 0, 0x1234u},  // zero-extended, not mixed with what the variable held
        {L"binary8", 1627, 0xAAAAAAAAu},
        {L"missing", 1627, 0xAAAAAAAAu},
    };
    for (const Case& c : cases) {
        // The pattern reveals leftovers: if only two bytes were written over it, the short value
        // would come out as 0xAAAA1234.
        DWORD value = 0xAAAAAAAAu;
        EXPECT_EQ(c.rc, CRegistry::ReadDWORD(HKEY_CURRENT_USER, m_base.c_str(), c.name, value)) << Narrow(c.name);
        EXPECT_EQ(c.value, value) << Narrow(c.name);
    }
    const RawValue v = ReadRaw(HKEY_CURRENT_USER, m_base, L"dword");
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), v.type);
    EXPECT_EQ(4u, v.data.size());
}

TEST_F(RegistryTest, ReadBinaryCopiesAnyValueIntoAWideBuffer)
{
    // Five bytes do not fill a whole number of wide characters, although the buffer has a wide
    // character type. The size reported must still be the exact byte count.
    const BYTE blob[] = {'h', 0, 'i', 0, 0xFF};
    WriteRaw(HKEY_CURRENT_USER, m_base, L"blob", REG_BINARY, blob, sizeof(blob));
    WriteRaw(HKEY_CURRENT_USER, m_base, L"empty", REG_BINARY, NULL, 0);

    LPTSTR buffer = NULL;
    DWORD size = 0;
    ASSERT_EQ(0u, CRegistry::ReadBinary(HKEY_CURRENT_USER, m_base.c_str(), L"blob", buffer, &size));
    ASSERT_TRUE(buffer != NULL);
    EXPECT_EQ(sizeof(blob), size);
    EXPECT_EQ(Bytes(blob, sizeof(blob)), Bytes(buffer, size));
    // The reader allocates the buffer and the caller releases it.
    delete[] buffer;

    // An empty or missing value leaves the pointer as it was, so it must not go on holding the
    // address just released.
    buffer = NULL;
    EXPECT_EQ(0u, CRegistry::ReadBinary(HKEY_CURRENT_USER, m_base.c_str(), L"empty", buffer));
    EXPECT_TRUE(buffer == NULL) << "an empty value stores nothing";
    EXPECT_EQ(1627u, CRegistry::ReadBinary(HKEY_CURRENT_USER, m_base.c_str(), L"missing", buffer));
    EXPECT_TRUE(buffer == NULL);
}

TEST_F(RegistryTest, DefaultingReadersCreateTheKeyAndAnswerTheDefault)
{
    const std::wstring fresh = Path(L"Fresh\\Deep");
    // Reading has a side effect: the missing key is created with its parents, though no value is
    // stored. Use ReadDWORD to look without changing anything.
    EXPECT_EQ(17u, CRegistry::GetDWORDOrDefault(HKEY_CURRENT_USER, fresh.c_str(), L"d", 17));
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, fresh)) << "the key is created";
    EXPECT_EQ(L"dflt", Str(CRegistry::GetStringOrDefault(HKEY_CURRENT_USER, fresh.c_str(), L"s", L"dflt")));
    EXPECT_EQ("dflt", std::string(CRegistry::GetAnsiStringOrDefault(HKEY_CURRENT_USER, fresh.c_str(), L"a", L"dflt").GetString()));

    // PutDWORD creates the key it needs, unlike WriteDWORD, which fails when the key is missing.
    // The WriteString below works only because Put exists by then.
    EXPECT_TRUE(CRegistry::PutDWORD(HKEY_CURRENT_USER, Path(L"Put").c_str(), L"d", 99));
    EXPECT_EQ(99u, CRegistry::GetDWORDOrDefault(HKEY_CURRENT_USER, Path(L"Put").c_str(), L"d", 17));
    EXPECT_EQ(0u, CRegistry::WriteString(HKEY_CURRENT_USER, Path(L"Put").c_str(), L"s", L"value"));
    EXPECT_EQ(L"value", Str(CRegistry::GetStringOrDefault(HKEY_CURRENT_USER, Path(L"Put").c_str(), L"s", L"dflt")));

    // A key that cannot be opened or created also leads to the default, and no exception reaches
    // the caller.
    EXPECT_EQ(17u, CRegistry::GetDWORDOrDefault(BogusKey(), L"Refused", L"d", 17));
    EXPECT_FALSE(CRegistry::PutDWORD(BogusKey(), L"Refused", L"d", 1));
    EXPECT_EQ(L"dflt", Str(CRegistry::GetStringOrDefault(BogusKey(), L"Refused", L"s", L"dflt")));
}

// The stored data: the ANSI bytes, then zeros only, an even count ending in a whole zero character.
void ExpectAnsiData(const CStringA& ansi, const std::vector<BYTE>& data)
{
    // Counts bytes, which in a double-byte code page are more than the characters of the text.
    const size_t length = static_cast<size_t>(ansi.GetLength());
    // The data is the text, a two-byte zero and, after an odd length, one more zero to make the
    // count even. "hello" has 5 bytes and takes 8, "even" has 4 and takes 6. This check must stop
    // the function, because the comparison below reads the first length bytes.
    ASSERT_GE(data.size(), length + 2) << ansi.GetString();
    EXPECT_LE(data.size(), length + 3) << ansi.GetString();
    EXPECT_EQ(0u, data.size() % 2) << ansi.GetString();
    EXPECT_EQ(Bytes(ansi.GetString(), length), std::vector<BYTE>(data.begin(), data.begin() + length));
    for (size_t i = length; i < data.size(); ++i)
        EXPECT_EQ(0, data[i]) << "byte " << i << " of " << ansi.GetString();
}

TEST_F(RegistryTest, PutAnsiStringStoresTheConvertedBytesAndOnlyZerosAfterThem)
{
    // Odd and even lengths, because only odd ones need the extra zero, and characters beyond plain
    // ASCII.
    const wchar_t* texts[] = {L"hello", L"caf\u00e9 \u20ac", L"x", L"even"};
    for (const wchar_t* text : texts) {
        ASSERT_TRUE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, Path(L"Ansi").c_str(), L"v", text));
        // The expected bytes come from the same conversion to the ANSI code page, so the test does
        // not depend on which page is set.
        const CStringA ansi(text);
        const RawValue v = ReadRaw(HKEY_CURRENT_USER, Path(L"Ansi"), L"v");
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), v.type);
        ExpectAnsiData(ansi, v.data);
        EXPECT_EQ(std::string(ansi.GetString()),
                  std::string(CRegistry::GetAnsiStringOrDefault(HKEY_CURRENT_USER, Path(L"Ansi").c_str(), L"v", L"d").GetString()));
    }
    // A wide value reads back through the narrow reader only up to its first zero byte.
    EXPECT_EQ(0u, CRegistry::WriteString(HKEY_CURRENT_USER, Path(L"Ansi").c_str(), L"wide", L"abc"));
    // The bytes of the wide text are 61 00 62 00 and so on, and the second one already ends a
    // narrow string.
    EXPECT_EQ("a", std::string(CRegistry::GetAnsiStringOrDefault(HKEY_CURRENT_USER, Path(L"Ansi").c_str(), L"wide", L"d").GetString()));
}

TEST_F(RegistryTest, PutAnsiStringKeepsEveryByteInADoubleByteCodePage)
{
    CPINFO info = {};
    // With one byte per character the length in characters equals the length in bytes, and a
    // mix-up of the two would not show.
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2)
        GTEST_SKIP() << "the ANSI code page " << GetACP() << " is single-byte";
    const wchar_t text[] = L"\u65e5\u672c\u8a9e";  // two bytes each in the usual double-byte pages
    ASSERT_TRUE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, m_base.c_str(), L"v", text));
    const CStringA ansi(text);
    // Three characters must take more than three bytes, or the check that follows would prove
    // nothing.
    ASSERT_GT(ansi.GetLength(), 3);
    ExpectAnsiData(ansi, ReadRaw(HKEY_CURRENT_USER, m_base, L"v").data);
}

TEST_F(RegistryTest, PutAnsiStringDeletesWithEmptyValueOrNameAndLeavesTheRootOpen)
{
    ASSERT_TRUE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, Path(L"Section").c_str(), L"v", L"text"));
    // An empty text deletes the value instead of storing an empty one. The answer then tells
    // whether there was something to delete.
    EXPECT_TRUE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, Path(L"Section").c_str(), L"v", L""));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, ReadRaw(HKEY_CURRENT_USER, Path(L"Section"), L"v").rc);
    EXPECT_FALSE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, Path(L"Section").c_str(), L"v", L"")) << "nothing to delete";

    HKEY root = NULL;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_ALL_ACCESS, &root));
    // An empty name deletes the whole key below the root, and the text is ignored.
    EXPECT_TRUE(CRegistry::PutAnsiString(root, L"Section", L"", L"ignored"));
    EXPECT_FALSE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Section")));
    // The caller's handle is still good.
    DWORD subKeys = 99;
    // The query proves that the handle still works. Starting from 99, the count of 0 must come
    // from the registry, and it confirms that Section is gone.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(root, NULL, NULL, NULL, &subKeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL));
    EXPECT_EQ(0u, subKeys);
    // Closing would fail if PutAnsiString had closed the caller's handle already.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root)) << "closed once, by its owner";

    CreateRaw(HKEY_CURRENT_USER, Path(L"Busy\\Child"));
    // A NULL name asks for the deletion of the key just as an empty one does, but a key with
    // sub-keys is refused and kept whole.
    EXPECT_FALSE(CRegistry::PutAnsiString(HKEY_CURRENT_USER, Path(L"Busy").c_str(), NULL, NULL)) << "a key with sub-keys stays";
    EXPECT_TRUE(RawKeyExists(HKEY_CURRENT_USER, Path(L"Busy\\Child")));
    EXPECT_FALSE(CRegistry::PutAnsiString(NULL, Path(L"Busy").c_str(), L"", L""));
}

} // namespace
