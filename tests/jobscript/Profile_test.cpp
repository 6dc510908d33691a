// The profile access layer on real files: wide texts, 64-bit values, lists, identifiers, secrets
// and filter sections.
#include "JobScriptTestSupport.h"
#include "Profile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vyxtest::ReadBytes;

// Converts through a fixed 8192-byte buffer. A text that doesn't fit comes back as "<too long>",
// so a comparison with it fails visibly instead of matching a cut text.
std::string U8(const std::wstring& text)
{
    char buffer[8192];
    return SvcUnicodeToUtf8(buffer, text.c_str()) ? std::string(buffer) : std::string("<too long>");
}

using jobtest::W;

// Each test gets a folder and a profile handle of its own. Tests either write through the handle
// and look at the file's bytes, or write the bytes and read them through the handle, so both
// directions are checked apart from each other.
class ProfileLayerTest : public ::testing::Test
{
protected:
    // When the assertion here fails, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        m_path = m_dir / L"job.scr";
        ASSERT_EQ(0u, SvcAllocateProfileEx(8, U8(m_path).c_str(), SVC_PROFILE_WRITE, &m_profile));
    }
    // Runs before gtest destroys the fixture, so the handle is released while m_dir still exists.
    void TearDown() override { SvcReleaseProfile(m_profile); }

    // Replaces the file's text (the profile reads it again on its next call).
    void WriteFile(const std::string& text) { m_dir.WriteFile(L"job.scr", text); }
    // Reads from disk, past the profile handle, so a test sees what was really stored.
    std::string FileText() const { return ReadBytes(m_path); }
    // The line end is part of the search, so "size.fromlo=7" doesn't match a value of 70, and
    // "includeMask=" matches only an empty value. The start of the line is not anchored.
    bool FileHas(const std::string& line) const { return FileText().find(line + "\r\n") != std::string::npos; }

    vyxtest::TempDir m_dir;
    std::wstring m_path;
    HSVCPROFILE m_profile = NULL;
};

// ---- numbers --------------------------------------------------------------------------------------

TEST_F(ProfileLayerTest, DwordReadsOverwriteOnlyOnSuccess)
{
    WriteFile("[backup]\r\nBackupType=2\r\nBackupVerify=-1\r\nBad=x1\r\n");
    // The start values differ from what the file holds, so a read that reports success but stores
    // nothing is noticed.
    int type = 7, verify = 0, missing = 42, bad = 5;
    EXPECT_EQ(0u, ProfileGetDword(m_profile, L"backup", L"BackupType", type));
    EXPECT_EQ(2, type);
    EXPECT_EQ(0u, ProfileGetDword(m_profile, L"backup", L"BackupVerify", verify));
    EXPECT_EQ(-1, verify);
    // A missing key is no error: the status is 0 and the caller's 42 stays. Callers can therefore
    // preset their defaults and read over them.
    EXPECT_EQ(0u, ProfileGetDword(m_profile, L"backup", L"Missing", missing));
    EXPECT_EQ(42, missing) << "a missing key keeps the default";
    // "x1" is not a number, which is reported, unlike a missing key. The variable keeps its 5.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ProfileGetDword(m_profile, L"backup", L"Bad", bad));
    EXPECT_EQ(5, bad);

    // As a DWORD, -3 is 4294967293. Read back into a signed long it must be -3 again, not be
    // refused as too large.
    EXPECT_EQ(0u, ProfilePutDword(m_profile, L"backup", L"BackupEjectMedia", static_cast<DWORD>(-3)));
    long eject = 0;
    EXPECT_EQ(0u, ProfileGetDword(m_profile, L"backup", L"BackupEjectMedia", eject));
    EXPECT_EQ(-3L, eject) << "signed fields come back signed";
}

TEST_F(ProfileLayerTest, SixtyFourBitValuesUseALowAndAHighKey)
{
    // The values sit where the two 32-bit halves meet. 0xFFFFFFFF fills the low half and would
    // turn into -1 if that half were sign-extended; 0x100000000 has an empty low half; -4294967296
    // has a low half of 0 under a negative high half.
    const LONGLONG values[] = {0, 1, 0xFFFFFFFFLL, 0x100000000LL, 0x123456789ABCDEFLL, -1, -4294967296LL,
                               1700000000LL};
    for (LONGLONG v : values) {
        ASSERT_EQ(0u, ProfilePutInt64(m_profile, L"filter", L"size.from", v));
        // 99 is not among the values, so a read that leaves the variable alone cannot pass.
        LONGLONG back = 99;
        EXPECT_EQ(0u, ProfileGetInt64(m_profile, L"filter", L"size.from", back));
        EXPECT_EQ(v, back);
    }
    // 0x500000007 is 5 * 2^32 + 7, so the high key must hold 5 and the low key 7, both in decimal.
    ASSERT_EQ(0u, ProfilePutInt64(m_profile, L"filter", L"size.from", 0x500000007LL));
    EXPECT_TRUE(FileHas("size.fromlo=7")) << FileText();
    EXPECT_TRUE(FileHas("size.fromhi=5")) << FileText();
}

TEST_F(ProfileLayerTest, EachHalfOfASixtyFourBitValueDefaultsToTheCurrentHalf)
{
    // The first value lacks its "hi" key; the second has one that is not a number.
    WriteFile("[f]\r\nonlyLowlo=9\r\nbadHighlo=1\r\nbadHighhi=zz\r\n");
    // The high half is 3 and the low half 0. The file supplies only a low half of 9, so the result
    // combines both: 0x300000009.
    LONGLONG value = 0x300000000LL;
    EXPECT_EQ(0u, ProfileGetInt64(m_profile, L"f", L"onlyLow", value));
    EXPECT_EQ(0x300000009LL, value);
    value = 0x300000000LL;
    // The low half reads well as 1 and the high half fails. Storing each half as it is read would
    // leave 0x300000001, a mix of old and new.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ProfileGetInt64(m_profile, L"f", L"badHigh", value));
    EXPECT_EQ(0x300000000LL, value) << "unchanged unless both halves read";
}

// ---- texts ------------------------------------------------------------------------------------------

TEST_F(ProfileLayerTest, WideTextsRoundTripAsUtf8)
{
    // Covers UTF-8 sequences of two, three and four bytes; the last character is a surrogate pair,
    // two wchar_t that must become one sequence. A \x escape runs on as long as hex digits follow,
    // so the letter after \x00F6 must not be one.
    const std::wstring text = L"C:\\Users\\J\x00F6rg\\\x6587\x66F8 \xD83D\xDCC1";
    ASSERT_EQ(0u, ProfilePutString(m_profile, L"restore", L"RestoreRedirect", text.c_str()));
    CString back = L"default";
    EXPECT_EQ(0u, ProfileGetString(m_profile, L"restore", L"RestoreRedirect", back));
    EXPECT_EQ(text, W(back));
    EXPECT_TRUE(FileHas("RestoreRedirect=" + U8(text))) << FileText();

    CString missing = L"kept";
    EXPECT_EQ(0u, ProfileGetString(m_profile, L"restore", L"Absent", missing));
    EXPECT_EQ(L"kept", W(missing));
}

TEST_F(ProfileLayerTest, MacrosAreExpandedInTextsButNotInSecrets)
{
    ASSERT_EQ(0u, SvcSetMacro("env variable.item.0", "C:\\Users\\ann"));
    // The macro is expanded on reading, not on writing: the file keeps the $...$ form, and the
    // read gives "+C:\Users\ann\Documents". The name itself may contain a space and dots.
    ASSERT_EQ(0u, ProfilePutString(m_profile, L"select", L"path.item.0", L"+$env variable.item.0$\\Documents"));
    // A secret may happen to contain text in macro form. It has to come back character for
    // character, or a password with two dollar signs could change.
    ASSERT_EQ(0u, ProfilePutEncodedString(m_profile, L"security", L"SecretKey", L"$prefix$-and-more"));
    EXPECT_TRUE(FileHas("path.item.0=+$env variable.item.0$\\Documents")) << "stored as written";

    CString path;
    EXPECT_EQ(0u, ProfileGetString(m_profile, L"select", L"path.item.0", path));
    EXPECT_EQ(L"+C:\\Users\\ann\\Documents", W(path));
    CString secret;
    EXPECT_EQ(0u, ProfileGetEncodedString(m_profile, L"security", L"SecretKey", secret));
    EXPECT_EQ(L"$prefix$-and-more", W(secret));
    // SvcSetMacro takes no profile handle, so releasing the profile in TearDown is not relied on
    // to undo the setting.
    SvcSetMacro("env variable.item.0", NULL);
}

TEST_F(ProfileLayerTest, ATextTooLongForTheBufferLeavesTheStringUnchanged)
{
    // An overlong text is refused as a whole here, not cut. Filter fields behave differently: they
    // keep the part that fits and report an error.
    WriteFile("[s]\r\nlong=" + std::string(5000, 'a') + "\r\n");
    CString value = L"before";
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), ProfileGetString(m_profile, L"s", L"long", value));
    EXPECT_EQ(L"before", W(value));
}

TEST_F(ProfileLayerTest, SecretsRoundTripAndAreNotInTheFileInTheClear)
{
    const wchar_t* secret = L"P\x00E4ssw\x00F6rd 2024!";
    ASSERT_EQ(0u, ProfilePutEncodedString(m_profile, L"jobInfo", L"RunAsPassword", secret));
    CString back;
    EXPECT_EQ(0u, ProfileGetEncodedString(m_profile, L"jobInfo", L"RunAsPassword", back));
    EXPECT_EQ(std::wstring(secret), W(back));
    const std::string file = FileText();
    // Ordinary texts are stored as UTF-8, so that is the form in which a secret left in the clear
    // would show up.
    EXPECT_EQ(std::string::npos, file.find(U8(secret))) << file;
    EXPECT_NE(std::string::npos, file.find("RunAsPassword=dp2:")) << "kept in the enciphered form: " << file;

    CString missing = L"default";
    EXPECT_EQ(0u, ProfileGetEncodedString(m_profile, L"jobInfo", L"DevicePassword", missing));
    EXPECT_EQ(L"default", W(missing));
}

// ---- identifiers ----------------------------------------------------------------------------------

TEST_F(ProfileLayerTest, IdentifiersRoundTripAndAnEmptyTextLeavesThemAlone)
{
    // The twenty bytes run from 0xA0 to 0xB3 and all differ, so a swapped or lost byte shows in
    // the comparison.
    SdsId id;
    for (int i = 0; i < 20; ++i)
        id.value[i] = static_cast<BYTE>(0xA0 + i);
    ASSERT_EQ(0u, ProfilePutVariant(m_profile, L"device", L"DeviceId", id));
    SdsId back = {};
    EXPECT_EQ(0u, ProfileGetVariant(m_profile, L"device", L"DeviceId", back));
    EXPECT_EQ(0, memcmp(&id, &back, sizeof(id)));

    ASSERT_EQ(0u, ProfilePutString(m_profile, L"device", L"MediaId", L""));
    ASSERT_EQ(0u, ProfilePutString(m_profile, L"device", L"SessionId", L"not an identifier"));
    // Starts from a known identifier, because all three reads below must leave it alone. Only
    // their status differs: an empty text and a missing key count as "not set" and return 0, while
    // a text that is no identifier returns ERROR_INVALID_DATA.
    SdsId kept = id;
    EXPECT_EQ(0u, ProfileGetVariant(m_profile, L"device", L"MediaId", kept));
    EXPECT_EQ(0, memcmp(&id, &kept, sizeof(id)));
    EXPECT_EQ(0u, ProfileGetVariant(m_profile, L"device", L"Absent", kept));
    EXPECT_EQ(0, memcmp(&id, &kept, sizeof(id)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ProfileGetVariant(m_profile, L"device", L"SessionId", kept));
    EXPECT_EQ(0, memcmp(&id, &kept, sizeof(id)));
}

// ---- lists ----------------------------------------------------------------------------------------

std::vector<std::wstring> Items(const CStringArray& list)
{
    // Copied into a vector so that EXPECT_EQ can compare whole lists and print both on a failure.
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        out.push_back(W(list.GetAt(i)));
    return out;
}

TEST_F(ProfileLayerTest, ListsRoundTrip)
{
    CStringArray list;
    list.Add(L"+C:\\Users");
    list.Add(L"-C:\\Users\\ann\\AppData");
    // An empty item is still an item: it keeps its place and is counted, hence the 4 below.
    list.Add(L"");
    list.Add(L"+::Online\\Backups");
    ASSERT_EQ(0u, ProfilePutStringList(m_profile, L"select", L"path", list));
    EXPECT_TRUE(FileHas("path.numberOfItems=4")) << FileText();
    EXPECT_TRUE(FileHas("path.item.0=+C:\\Users")) << FileText();
    EXPECT_TRUE(FileHas("path.item.3=+::Online\\Backups")) << FileText();
    CStringArray back;
    // The read must replace the list's content. Appending to it would give five items.
    back.Add(L"stale");
    EXPECT_EQ(0u, ProfileGetStringList(m_profile, L"select", L"path", back));
    EXPECT_EQ(Items(list), Items(back));
}

TEST_F(ProfileLayerTest, ListEdgeCases)
{
    CStringArray list;
    // A list differs from a single value here: when the key is missing, the old content is
    // cleared, not kept as a default.
    list.Add(L"stale");
    EXPECT_EQ(0u, ProfileGetStringList(m_profile, L"select", L"path", list));
    EXPECT_TRUE(list.IsEmpty()) << "no count key: an empty list";

    WriteFile("[exclude]\r\npath.numberOfItems=3\r\npath.item.0=a\r\npath.item.2=c\r\n");
    EXPECT_EQ(0u, ProfileGetStringList(m_profile, L"exclude", L"path", list));
    // The count decides the length, so the gap keeps its index and "c" stays at 2. The extra
    // parentheses are needed because the preprocessor would otherwise split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"", L"c"}), Items(list)) << "a missing item reads as empty";
}

TEST_F(ProfileLayerTest, AShorterListLeavesTheOldItemsBeyondItsCount)
{
    CStringArray five, two;
    for (const wchar_t* s : {L"1", L"2", L"3", L"4", L"5"})
        five.Add(s);
    two.Add(L"x");
    two.Add(L"y");
    ASSERT_EQ(0u, ProfilePutStringList(m_profile, L"preselect", L"name", five));
    // Only the count and items 0 and 1 are rewritten. Items 2 to 4 stay in the file, and the new
    // count of 2 hides them from the read, so code that looks at item keys directly must respect
    // the count.
    ASSERT_EQ(0u, ProfilePutStringList(m_profile, L"preselect", L"name", two));
    EXPECT_TRUE(FileHas("name.item.2=3")) << FileText();
    EXPECT_TRUE(FileHas("name.item.4=5")) << FileText();
    CStringArray back;
    EXPECT_EQ(0u, ProfileGetStringList(m_profile, L"preselect", L"name", back));
    EXPECT_EQ((std::vector<std::wstring>{L"x", L"y"}), Items(back));
}

TEST_F(ProfileLayerTest, ADamagedCountDoesNotRunAway)
{
    // The count claims four billion items where two exist. Trusting it would mean a lookup for
    // each, so the read has to give up early and report the damage.
    WriteFile("[select]\r\npath.numberOfItems=4000000000\r\npath.item.0=+C:\\a\r\npath.item.1=+C:\\b\r\n");
    CStringArray list;
    const DWORD start = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ProfileGetStringList(m_profile, L"select", L"path", list));
    // The unsigned subtraction stays right even if the tick counter wraps between the two calls.
    EXPECT_LT(GetTickCount() - start, 5000u);
    // The items found before the read gave up are kept. This is an ASSERT because GetAt(1) below
    // needs two items; the upper bound leaves room for one more.
    ASSERT_GE(list.GetSize(), 2);
    EXPECT_LE(list.GetSize(), 3);
    EXPECT_EQ(L"+C:\\a", W(list.GetAt(0)));
    EXPECT_EQ(L"+C:\\b", W(list.GetAt(1)));
}

TEST_F(ProfileLayerTest, AListWithAnItemTheFileCannotHoldIsNotWrittenAtAll)
{
    CStringArray list;
    list.Add(L"good");
    // A line break inside a value would start a new line in the file and be read as something
    // else. The item is refused, and with it the valid one before it and the count: the file's
    // bytes stay the same.
    list.Add(L"two\r\nlines");
    const std::string before = FileText();
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ProfilePutStringList(m_profile, L"select", L"path", list));
    EXPECT_EQ(before, FileText());
}

// A global, since the hook is a plain function with no argument through which a test could pass
// its own counter.
int g_replaces = 0;
void CountReplace(const wchar_t*, const wchar_t*)
{
    ++g_replaces;
}

TEST_F(ProfileLayerTest, AListIsWrittenInOneWriteOfTheFile)
{
    CStringArray list;
    // Two hundred items plus the count make 201 keys. Written one by one they would replace the
    // file that often; the test accepts exactly one replacement.
    for (int i = 0; i < 200; ++i)
        list.Add(CString((L"C:\\folder\\" + std::to_wstring(i)).c_str()));
    g_replaces = 0;
    SvcSetProfileReplaceHook(CountReplace);
    // The status is kept and checked only after the hook is removed, so the read further down runs
    // without it.
    const DWORD rc = ProfilePutStringList(m_profile, L"select", L"path", list);
    SvcSetProfileReplaceHook(NULL);
    EXPECT_EQ(0u, rc);
    EXPECT_EQ(1, g_replaces);
    CStringArray back;
    ProfileGetStringList(m_profile, L"select", L"path", back);
    EXPECT_EQ(Items(list), Items(back));
}

// ---- keys and sections ----------------------------------------------------------------------------

TEST_F(ProfileLayerTest, EnumeratingAndRemoving)
{
    WriteFile("[Env]\r\nEnv variable.numberOfItems=1\r\nEnv variable.item.0=%TEMP%\r\n[other]\r\nk=v\r\n");
    CString key, value;
    std::vector<std::wstring> seen;
    // Only the first call names the section. Each next call takes the previous key in "key" and
    // overwrites it with the following one, so the loop must not change it. Any nonzero status
    // ends the loop, and the comparison below shows whether it ended too soon.
    for (DWORD rc = ProfileGetFirstKey(m_profile, L"Env", key, value); rc == 0;
         rc = ProfileGetNextKey(m_profile, key, value))
        seen.push_back(W(key) + L"=" + W(value));
    EXPECT_EQ((std::vector<std::wstring>{L"Env variable.numberOfItems=1", L"Env variable.item.0=%TEMP%"}), seen);

    // Removing an item does not adjust the list's count, which still says 1 afterwards. Removing a
    // section takes its header line along with its keys.
    EXPECT_EQ(0u, ProfileRemoveKey(m_profile, L"Env", L"Env variable.item.0"));
    EXPECT_EQ(0u, ProfileRemoveSection(m_profile, L"other"));
    EXPECT_EQ("[Env]\r\nEnv variable.numberOfItems=1\r\n", FileText());
}

// ---- filter sections ------------------------------------------------------------------------------

JBR_FILTER FullFilter()
{
    // A record with every condition switched on. The six dates all differ, so a limit stored under
    // another one's key is noticed.
    JBR_FILTER f;
    // Clears padding and the text fields' tails as well, which the tests' memcmp over the whole
    // record would otherwise compare as random bytes.
    memset(&f, 0, sizeof(f));
    wcscpy(f.name, L"Office");
    wcscpy(f.Description, L"Documents, sheets and slides");
    wcscpy(f.path, L"C:\\Users\\:?\\Documents");
    f.IconId = 12;
    f.RequiredAttributesEnable = 1;
    f.RequiredAttributes = FILE_ATTRIBUTE_ARCHIVE;
    f.ExcludeAttributesEnable = 1;
    f.ExcludeAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    f.CreateDateMinimumEnable = 1;
    f.CreateDateMinimum = 1000000000LL;
    f.CreateDateMaximumEnable = 1;
    f.CreateDateMaximum = 1700000000LL;
    f.AccessDateMinimumEnable = 1;
    f.AccessDateMinimum = 1100000000LL;
    f.AccessDateMaximumEnable = 1;
    f.AccessDateMaximum = 1600000000LL;
    f.ModifyDateMinimumEnable = 1;
    f.ModifyDateMinimum = 1200000000LL;
    f.ModifyDateMaximumEnable = 1;
    f.ModifyDateMaximum = 1500000000LL;
    f.MinimumSizeEnable = 1;
    f.MinimumSize = 1;
    f.MaximumSizeEnable = 1;
    // The high half is 2 and the low half 0x80000000, which is above the signed 32-bit range, so
    // the low key has to be handled as unsigned.
    f.MaximumSize = 0x280000000LL;  // 10 GB
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.doc;*.xls;*.ppt");
    f.ExcludeMaskEnable = 1;
    wcscpy(f.ExcludeMask, L"~*");
    return f;
}

TEST_F(ProfileLayerTest, AFilterRoundTripsThroughItsSection)
{
    const JBR_FILTER written = FullFilter();
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", written));
    JBR_FILTER read;
    memset(&read, 0x5A, sizeof(read));  // every field must come from the file or the rules
    EXPECT_EQ(0u, ProfileReadFilter(m_profile, L"filter", read));
    EXPECT_STREQ(written.name, read.name);
    EXPECT_STREQ(written.Description, read.Description);
    EXPECT_STREQ(written.path, read.path);
    EXPECT_EQ(written.IconId, read.IconId);
    EXPECT_EQ(written.MaximumSize, read.MaximumSize);
    EXPECT_EQ(written.CreateDateMinimum, read.CreateDateMinimum);
    EXPECT_EQ(written.ModifyDateMaximum, read.ModifyDateMaximum);
    EXPECT_EQ(written.AccessDateMaximumEnable, read.AccessDateMaximumEnable);
    EXPECT_EQ(written.ExcludeAttributes, read.ExcludeAttributes);
    EXPECT_STREQ(written.IncludeMask, read.IncludeMask);
    EXPECT_STREQ(written.ExcludeMask, read.ExcludeMask);
    EXPECT_EQ(1, read.IncludeMaskEnable);
    EXPECT_EQ(1, read.ExcludeMaskEnable);
    // Every number: the numbers read, put into a copy of the written record, give that record back.
    JBR_FILTER expected = written;
    // Starts from the written record, not the one read: behind the end of a short text the read
    // record may still hold the 0x5A fill, which memcmp would count as a difference. The texts are
    // therefore compared separately above, and only numbers are copied over.
    JBR_FILTER actual = written;
#define COPY(f) actual.f = read.f
    COPY(IconId); COPY(MinimumSizeEnable); COPY(MinimumSize); COPY(MaximumSizeEnable); COPY(MaximumSize);
    COPY(CreateDateMinimumEnable); COPY(CreateDateMinimum); COPY(CreateDateMaximumEnable); COPY(CreateDateMaximum);
    COPY(AccessDateMinimumEnable); COPY(AccessDateMinimum); COPY(AccessDateMaximumEnable); COPY(AccessDateMaximum);
    COPY(ModifyDateMinimumEnable); COPY(ModifyDateMinimum); COPY(ModifyDateMaximumEnable); COPY(ModifyDateMaximum);
    COPY(IncludeMaskEnable); COPY(ExcludeMaskEnable); COPY(RequiredAttributesEnable); COPY(RequiredAttributes);
    COPY(ExcludeAttributesEnable); COPY(ExcludeAttributes);
#undef COPY
    EXPECT_EQ(0, memcmp(&expected, &actual, sizeof(expected)));
}

TEST_F(ProfileLayerTest, AFilterWritesItsKeysInOrderAndOnlyThePartsInUse)
{
    JBR_FILTER f;
    memset(&f, 0, sizeof(f));
    wcscpy(f.name, L"Recent");
    f.ModifyDateMinimumEnable = 1;
    f.ModifyDateMinimum = 1700000000LL;
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.txt");
    // Fills the section first, so the second write has to remove the keys of conditions no longer
    // in use, not merely leave them unwritten.
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", FullFilter()));
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", f));
    // Compares the whole file, so a left-over key fails the test. The date fits into 32 bits,
    // hence a "hi" of 0, which is written all the same. The empty path and description and the
    // icon 0 leave no key.
    EXPECT_EQ("[filter]\r\n"
              "name=Recent\r\n"
              "dateModify.fromEnable=1\r\n"
              "dateModify.fromDatelo=1700000000\r\n"
              "dateModify.fromDatehi=0\r\n"
              "includeMask=*.txt\r\n",
              FileText());

    // Uses a section that doesn't exist yet, so the order comes from this write alone and not from
    // keys already in place.
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"fresh", FullFilter()));
    const std::string file = FileText();
    const char* order[] = {"path=", "name=", "desc=", "icon=", "requiredAttributes.enable=", "requiredAttributes=",
                           "excludeAttributes.enable=", "excludeAttributes=", "size.fromEnable=", "size.fromlo=",
                           "size.fromhi=", "size.toEnable=", "size.tolo=", "dateAccess.fromEnable=",
                           "dateAccess.toEnable=", "dateCreate.fromEnable=", "dateCreate.toEnable=",
                           "dateModify.fromEnable=", "dateModify.toEnable=", "includeMask=", "excludeMask="};
    // The search starts at the new section, because [filter] earlier in the file holds some of the
    // same keys.
    size_t at = file.find("[fresh]");
    for (const char* key : order) {
        // The leading line break ties the key to the start of a line. Each search begins where the
        // last key was found, so a key that comes too early is not found. Keys not listed, such as
        // "size.tohi=", may lie in between.
        const size_t next = file.find(std::string("\r\n") + key, at);
        EXPECT_NE(std::string::npos, next) << key << "\n" << file;
        if (next == std::string::npos)
            break;
        at = next;
    }
}

TEST_F(ProfileLayerTest, ARangeWithOnlyALowerLimitKeepsItOnTheNextRead)
{
    JBR_FILTER f;
    memset(&f, 0, sizeof(f));
    f.CreateDateMinimumEnable = 1;
    f.CreateDateMinimum = 1234567890LL;
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", FullFilter()));
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", f));
    const std::string file = FileText();
    EXPECT_NE(std::string::npos, file.find("dateCreate.fromEnable=1")) << file;
    // The shortened name matches the enable key as well as both halves of the date.
    EXPECT_EQ(std::string::npos, file.find("dateCreate.to")) << "both keys of the unused end are gone: " << file;

    JBR_FILTER read;
    // A missing key keeps the record's value, so the record must start at zero for the upper limit
    // to read as disabled.
    memset(&read, 0, sizeof(read));
    EXPECT_EQ(0u, ProfileReadFilter(m_profile, L"filter", read));
    EXPECT_EQ(1, read.CreateDateMinimumEnable);
    EXPECT_EQ(1234567890LL, read.CreateDateMinimum);
    EXPECT_EQ(0, read.CreateDateMaximumEnable);
}

TEST_F(ProfileLayerTest, MaskEnablesFollowTheMaskTexts)
{
    JBR_FILTER f;
    memset(&f, 0, sizeof(f));
    f.IncludeMaskEnable = 1;  // enabled, but without a text
    f.ExcludeMaskEnable = 0;
    wcscpy(f.ExcludeMask, L"*.tmp");  // a text, but disabled
    ASSERT_EQ(0u, ProfileWriteFilter(m_profile, L"filter", f));
    // The enable flag has no key of its own; it decides whether the mask key is written. Enabled
    // without a text gives an empty value, and a disabled mask gives no key even though it has a
    // text.
    EXPECT_TRUE(FileHas("includeMask=")) << FileText();
    EXPECT_EQ(std::string::npos, FileText().find("excludeMask")) << FileText();
    JBR_FILTER read;
    memset(&read, 0, sizeof(read));
    // Both flags start at 1 to show that the read sets them from the mask text and does not take
    // them as defaults, as it does for the numbers. An empty value and a missing key both end as
    // 0.
    read.IncludeMaskEnable = 1;
    read.ExcludeMaskEnable = 1;
    EXPECT_EQ(0u, ProfileReadFilter(m_profile, L"filter", read));
    EXPECT_EQ(0, read.IncludeMaskEnable) << "an empty mask is off";
    EXPECT_EQ(0, read.ExcludeMaskEnable);
}

TEST_F(ProfileLayerTest, ReadingAFilterResetsTextsAndIconAndKeepsNumbersAsDefaults)
{
    WriteFile("[predefinedFilter]\r\nname=#1234\r\nsize.fromEnable=1\r\nsize.fromlo=100\r\n");
    // Starts from a full record to separate the two rules: texts and the icon are cleared when
    // their keys are missing, while numbers keep what the record held. A caller that wants no
    // left-over limits has to clear the record first.
    JBR_FILTER record = FullFilter();
    EXPECT_EQ(0u, ProfileReadFilter(m_profile, L"predefinedFilter", record));
    EXPECT_STREQ(L"#1234", record.name);
    EXPECT_STREQ(L"", record.Description);
    EXPECT_STREQ(L"", record.path);
    EXPECT_EQ(0, record.IconId);
    EXPECT_EQ(1, record.MinimumSizeEnable);
    EXPECT_EQ(100LL, record.MinimumSize) << "the high half kept the record's 0";
    EXPECT_EQ(1, record.MaximumSizeEnable) << "keys the file lacks keep the record's values";
    EXPECT_EQ(0x280000000LL, record.MaximumSize);
    EXPECT_EQ(static_cast<unsigned long>(FILE_ATTRIBUTE_ARCHIVE), record.RequiredAttributes);
    // The record came in with this flag at 1. Without a mask key the text is empty, so the flag is
    // switched off.
    EXPECT_EQ(0, record.IncludeMaskEnable);
}

TEST_F(ProfileLayerTest, ATextLongerThanItsFieldIsCutAndReported)
{
    const std::string longName(100, 'n');
    WriteFile("[filter]\r\nname=" + longName + "\r\ndesc=fits\r\nincludeMask=*.a\r\n");
    JBR_FILTER read;
    memset(&read, 0, sizeof(read));
    // The error doesn't stop the read. A caller gets ERROR_INVALID_DATA together with a filled
    // record, in which only the overlong text is incomplete.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), ProfileReadFilter(m_profile, L"filter", read));
    // The name field keeps 63 characters and the terminator; the other 37 of the 100 are dropped.
    EXPECT_EQ(63u, wcslen(read.name));
    EXPECT_EQ(std::wstring(63, L'n'), std::wstring(read.name));
    EXPECT_STREQ(L"fits", read.Description) << "the other fields are read all the same";
    EXPECT_STREQ(L"*.a", read.IncludeMask);
}

} // namespace
