// INI profiles of the support library on real files: values, the file's text, modes, secrets,
// and several writers and readers at once (threads and processes), including a writer that dies
// in the middle of replacing the file.
#include "SupportTestEnv.h"
#include "TestWait.h"

#include <algorithm>
#include <set>
#include <thread>

using suptest::Exists;
using suptest::GetEnv;
using suptest::ReadBytes;
using suptest::U8;

namespace {

// Put into an output buffer before a get. If it is still there afterwards, the call wrote nothing.
const char kUnset[] = "<unchanged>";

class SvcProfileTest : public suptest::DataRoot
{
protected:
    void TearDown() override
    {
        // The handles are released before the base fixture tears down. A test that releases a
        // handle from this list itself must also take it out of the list, or it would be released
        // twice here.
        for (HSVCPROFILE h : m_open)
            SvcReleaseProfile(h);
        suptest::DataRoot::TearDown();
    }

    std::wstring ConfigPath(const std::wstring& name) const { return Root() + L"\\Config\\" + name; }

    // Opens a profile by its bare file name, which the library looks up in the Config folder. A
    // failure is recorded in the test and gives NULL, and such a handle is not kept for TearDown.
    HSVCPROFILE Open(const char* name)
    {
        HSVCPROFILE h = NULL;
        EXPECT_EQ(0u, SvcAllocateProfile(8, name, &h)) << "SvcAllocateProfile " << name;
        if (h)
            m_open.push_back(h);
        return h;
    }

    // Opens a profile by its full path, handed over as UTF-8. The default mode is writing, which
    // also accepts a file that does not exist yet.
    HSVCPROFILE OpenPath(const std::wstring& path, DWORD mode = SVC_PROFILE_WRITE)
    {
        HSVCPROFILE h = NULL;
        EXPECT_EQ(0u, SvcAllocateProfileEx(8, U8(path).c_str(), mode, &h)) << "SvcAllocateProfileEx " << U8(path);
        if (h)
            m_open.push_back(h);
        return h;
    }

    // The value as read, or "<rc=N>" when the read failed.
    static std::string Get(HSVCPROFILE h, const char* section, const char* key, const char* def = "<default>")
    {
        char out[4096];
        // A call that reports success without writing then yields "<unchanged>" and not random
        // stack contents.
        strcpy(out, kUnset);
        const DWORD rc = SvcGetProfileString(h, section, key, def, sizeof(out), out);
        return rc == 0 ? std::string(out) : "<rc=" + std::to_string(rc) + ">";
    }

    // Live handles that TearDown still has to release.
    std::vector<HSVCPROFILE> m_open;
};

TEST_F(SvcProfileTest, MissingFileReadsAsEmptyAndTheFirstWriteCreatesIt)
{
    HSVCPROFILE h = Open("$prefix$config.ini");
    const std::wstring path = ConfigPath(L"Vyxconfig.ini");
    EXPECT_FALSE(Exists(path));

    EXPECT_EQ("fallback", Get(h, "configuration", "StartupWizard", "fallback"));
    // 7 is neither the default 1 nor the stored 0, so the checks below show that the call really
    // wrote its result.
    DWORD value = 7;
    EXPECT_EQ(0u, SvcGetProfileDword(h, "configuration", "StartupWizard", 1, &value));
    EXPECT_EQ(1u, value) << "a missing key gives the default";
    EXPECT_FALSE(Exists(path)) << "reading creates nothing";

    ASSERT_EQ(0u, SvcPutProfileDword(h, "configuration", "StartupWizard", 0));
    EXPECT_EQ("[configuration]\r\nStartupWizard=0\r\n", ReadBytes(path));
    EXPECT_EQ(0u, SvcGetProfileDword(h, "configuration", "StartupWizard", 1, &value));
    EXPECT_EQ(0u, value);
}

TEST_F(SvcProfileTest, StringValuesRoundTripThroughTheFile)
{
    // Each text holds something a line-based reader could mistake: outer blanks that could be
    // trimmed, quotes that could be stripped, more than one equals sign, the marks of a comment or
    // a section, and dollar signs that must not be expanded in values.
    const std::string texts[] = {
        "plain",
        "",
        "  blanks at both ends  ",
        "\"quoted\"",
        "a=b=c",
        ";not a comment",
        "[not a section]",
        "$not a macro$",
        "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80",  // Grüße ✓ 😀
        "C:\\Program Files\\Zelq\\x.exe /a \"b\"",
    };
    const std::wstring path = ConfigPath(L"values.ini");
    HSVCPROFILE writer = OpenPath(path);
    int i = 0;
    for (const std::string& text : texts) {
        // The position in the list becomes the key, so both loops have to count in the same way.
        const std::string key = "k" + std::to_string(i++);
        ASSERT_EQ(0u, SvcPutProfileString(writer, "values", key.c_str(), text.c_str())) << text;
    }
    // A second handle does the reading, so the values must come from the file and not from
    // anything the writer still holds.
    HSVCPROFILE reader = OpenPath(path, SVC_PROFILE_READ);
    i = 0;
    for (const std::string& text : texts) {
        const std::string key = "k" + std::to_string(i++);
        EXPECT_EQ(text, Get(reader, "values", key.c_str())) << "key " << key;
    }
    const std::string bytes = ReadBytes(path);
    // k8 belongs to the ninth text, counted from zero; a text inserted before it would shift the
    // key. The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow it.
    EXPECT_NE(std::string::npos, bytes.find("k8=Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80\r\n"))
        << "stored as UTF-8 text: " << bytes;
    // The cast matters where char is signed: the byte 0xEF would then read as -17 and never equal
    // 239, so the check could not fail.
    EXPECT_NE(0xEF, static_cast<unsigned char>(bytes[0])) << "no byte-order mark";
}

TEST_F(SvcProfileTest, NamesAreComparedWithoutCase)
{
    HSVCPROFILE h = Open("names.ini");
    ASSERT_EQ(0u, SvcPutProfileString(h, "Configuration", "MaxLogFiles", "10"));
    EXPECT_EQ("10", Get(h, "CONFIGURATION", "maxlogfiles"));
    // A name in other letter case must find the existing line. Otherwise the file would gain a
    // second key with the same meaning.
    ASSERT_EQ(0u, SvcPutProfileString(h, "configuration", "MAXLOGFILES", "20"));
    EXPECT_EQ("[Configuration]\r\nMaxLogFiles=20\r\n", ReadBytes(ConfigPath(L"names.ini")))
        << "the existing key is updated under its own spelling";
}

TEST_F(SvcProfileTest, NumbersAndYesNoValues)
{
    HSVCPROFILE h = Open("numbers.ini");
    ASSERT_EQ(0u, SvcPutProfileDword(h, "n", "max", 0xFFFFFFFFu));
    ASSERT_EQ(0u, SvcPutProfileYesNo(h, "n", "on", TRUE));
    ASSERT_EQ(0u, SvcPutProfileYesNo(h, "n", "off", FALSE));
    // The largest number is stored as unsigned decimal, not as -1, and the flags are stored as
    // words.
    EXPECT_EQ("[n]\r\nmax=4294967295\r\non=yes\r\noff=no\r\n", ReadBytes(ConfigPath(L"numbers.ini")));

    struct Case { const char* stored; DWORD rc; DWORD value; };
    // "-1" is accepted and wraps to the largest DWORD, while 4294967296, one above the range, is
    // refused and does not wrap to 0. Blanks around a number are ignored, but "12x" is not read as
    // 12. The 99 in the refused cases is the value set before the call.
    const Case dwords[] = {
        {"4294967295", 0, 0xFFFFFFFFu}, {"0x1F", 0, 31}, {"-1", 0, 0xFFFFFFFFu}, {"  42  ", 0, 42},
        {"abc", ERROR_INVALID_DATA, 99}, {"", ERROR_INVALID_DATA, 99}, {"4294967296", ERROR_INVALID_DATA, 99},
        {"12x", ERROR_INVALID_DATA, 99},
    };
    for (const Case& c : dwords) {
        ASSERT_EQ(0u, SvcPutProfileString(h, "n", "d", c.stored));
        DWORD value = 99;
        // The default 5 is for a missing key only. A key whose text is no number gives an error,
        // and the output keeps 99.
        EXPECT_EQ(c.rc, SvcGetProfileDword(h, "n", "d", 5, &value)) << "stored " << c.stored;
        EXPECT_EQ(c.value, value) << "stored " << c.stored;
    }
    struct YesNo { const char* stored; DWORD rc; BOOL value; };
    // Words are matched without regard to case, and "true" and "0" count as well. BOOL is an int,
    // so it can be preset to 7, which is neither TRUE nor FALSE and shows that "maybe" left it
    // alone.
    const YesNo flags[] = {
        {"yes", 0, TRUE}, {"NO", 0, FALSE}, {"true", 0, TRUE}, {"0", 0, FALSE}, {"maybe", ERROR_INVALID_DATA, 7},
    };
    for (const YesNo& c : flags) {
        ASSERT_EQ(0u, SvcPutProfileString(h, "n", "y", c.stored));
        BOOL value = 7;
        EXPECT_EQ(c.rc, SvcGetProfileYesNo(h, "n", "y", FALSE, &value)) << "stored " << c.stored;
        EXPECT_EQ(c.value, value) << "stored " << c.stored;
    }
}

TEST_F(SvcProfileTest, AFailedGetLeavesTheOutputUnchanged)
{
    HSVCPROFILE h = Open("fail.ini");
    // Ten characters and the terminator need 11 bytes, and the buffer has 8. The size limit holds
    // for a default too: the one used below has 18 characters.
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "long", "0123456789"));
    char small[8];
    strcpy(small, "keep");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcGetProfileString(h, "s", "long", "", sizeof(small), small));
    EXPECT_STREQ("keep", small);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
              SvcGetProfileString(h, "s", "missing", "a default too long", sizeof(small), small));
    EXPECT_STREQ("keep", small);

    // A pointer that is not null but was never a profile. Reading, writing and releasing must all
    // refuse it, and the read must leave its output at 3.
    HSVCPROFILE bogus = reinterpret_cast<HSVCPROFILE>(small);
    DWORD value = 3;
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcGetProfileDword(bogus, "s", "long", 0, &value));
    EXPECT_EQ(3u, value);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcPutProfileDword(bogus, "s", "x", 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcReleaseProfile(bogus));
}

TEST_F(SvcProfileTest, AWriteChangesOnlyItsOwnLine)
{
    // The text mixes a comment, a line without an equals sign, blanks around a value and an empty
    // line, so a writer that rebuilt the file from parsed keys would be noticed.
    const std::string original =
        "; settings written by hand\r\n"
        "[first]\r\n"
        "a=1\r\n"
        "stray line without equals\r\n"
        "b = two \r\n"
        "\r\n"
        "[second]\r\n"
        "c=3\r\n";
    const std::wstring path = ConfigPath(L"keep.ini");
    // The folder has to exist before the test can put its own file there, since the library has
    // not written anything yet.
    CreateDirectoryW((Root() + L"\\Config").c_str(), NULL);
    m_dir.WriteFile(L"Config\\keep.ini", original);
    HSVCPROFILE h = Open("keep.ini");
    // Reading trims the blanks around the value, yet the line itself must keep them through the
    // writes that follow.
    EXPECT_EQ("two", Get(h, "first", "b"));

    ASSERT_EQ(0u, SvcPutProfileString(h, "first", "a", "10"));
    // A new key goes behind the last line of its section, before the empty line that parts it from
    // the next heading. A new section goes to the end of the file with an empty line in front.
    ASSERT_EQ(0u, SvcPutProfileString(h, "first", "new", "x"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "third", "d", "4"));
    EXPECT_EQ("; settings written by hand\r\n"
              "[first]\r\n"
              "a=10\r\n"
              "stray line without equals\r\n"
              "b = two \r\n"
              "new=x\r\n"
              "\r\n"
              "[second]\r\n"
              "c=3\r\n"
              "\r\n"
              "[third]\r\n"
              "d=4\r\n",
              ReadBytes(path));
}

TEST_F(SvcProfileTest, RemovingKeysAndSections)
{
    HSVCPROFILE h = Open("remove.ini");
    ASSERT_EQ(0u, SvcPutProfileString(h, "a", "x", "1"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "a", "y", "2"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "b", "z", "3"));
    EXPECT_EQ(0u, SvcRemoveProfileKey(h, "a", "x"));
    EXPECT_EQ("<default>", Get(h, "a", "x"));
    EXPECT_EQ("2", Get(h, "a", "y"));
    EXPECT_EQ(0u, SvcRemoveProfileKey(h, "a", "x")) << "removing what is gone is success";
    // The section still holds y, so removing it must take the remaining key along with the
    // heading.
    EXPECT_EQ(0u, SvcRemoveProfileSection(h, "a"));
    EXPECT_EQ("<default>", Get(h, "a", "y"));
    EXPECT_EQ(0u, SvcRemoveProfileSection(h, "nothing"));
    // With the first section gone, the file starts directly at the heading of the second, without
    // an empty line left above it.
    EXPECT_EQ("[b]\r\nz=3\r\n", ReadBytes(ConfigPath(L"remove.ini")));
}

TEST_F(SvcProfileTest, NamesAndValuesThatWouldBreakTheFileAreRefused)
{
    HSVCPROFILE h = Open("bad.ini");
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "good"));
    const std::string before = ReadBytes(ConfigPath(L"bad.ini"));
    struct Case { const char* section; const char* key; const char* value; };
    // Each case would change how the file reads back. A line break in a value could plant a new
    // section, the key "a=b" would read as key a with the value "b=v", "s]" would end the heading
    // early, a leading blank would be trimmed away, and a leading "[" or ";" would turn the line
    // into a heading or a comment.
    const Case cases[] = {
        {"s", "k", "two\r\nlines"}, {"s", "k", "x\n[evil]\nk=y"}, {"s", "a=b", "v"}, {"s]", "k", "v"},
        {"s", "", "v"},           {"", "k", "v"},                 {"s", " k", "v"},  {"s", "[k", "v"},
        {"s", ";k", "v"},         {"s\nt", "k", "v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcPutProfileString(h, c.section, c.key, c.value))
            << "[" << c.section << "] " << c.key << "=" << c.value;
    // The comparison covers the whole file, so a refused write may not even touch its formatting.
    EXPECT_EQ(before, ReadBytes(ConfigPath(L"bad.ini")));
    EXPECT_EQ("good", Get(h, "s", "k"));

    HSVCPROFILE out = NULL;
    // Only a plain file name is accepted here. Separators, a drive prefix, the parent folder,
    // wildcards and an empty name are refused, since they would lead out of the Config folder or
    // name no single file.
    for (const char* name : {"..\\x.ini", "a/b.ini", "C:x.ini", "", "..", "a*.ini"})
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), SvcAllocateProfile(8, name, &out)) << name;
    // The first argument has a range of its own: 99 is refused where 8 is accepted.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcAllocateProfile(99, "x.ini", &out));
}

TEST_F(SvcProfileTest, ModesOfProfilesOpenedByPath)
{
    const std::wstring missing = Root() + L"\\nowhere\\job.scr";
    HSVCPROFILE h = NULL;
    // Mode 0 needs an existing file, and the error tells which part is missing: here the folder
    // itself, in the next call only the file within an existing folder.
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), SvcAllocateProfileEx(8, U8(missing).c_str(), 0, &h));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
              SvcAllocateProfileEx(8, U8(Root() + L"\\job.scr").c_str(), 0, &h));
    // The file is missing here as well, so this result shows that the unknown mode is reported
    // ahead of the missing file.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER),
              SvcAllocateProfileEx(8, U8(Root() + L"\\job.scr").c_str(), 7, &h));

    // Opening for writing succeeds although neither the folder nor the file exists; both come into
    // being with the first put.
    HSVCPROFILE writer = OpenPath(missing, SVC_PROFILE_WRITE);
    ASSERT_EQ(0u, SvcPutProfileDword(writer, "jobInfo", "JobType", 3));
    EXPECT_TRUE(Exists(missing)) << "the first write creates the file and its folder";

    HSVCPROFILE reader = OpenPath(missing, SVC_PROFILE_READ);
    DWORD type = 0;
    EXPECT_EQ(0u, SvcGetProfileDword(reader, "jobInfo", "JobType", 0, &type));
    EXPECT_EQ(3u, type);
    // Taken before the three refused changes, so that the last check can show that none of them
    // reached the file.
    const std::string before = ReadBytes(missing);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SvcPutProfileDword(reader, "jobInfo", "JobType", 1));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SvcRemoveProfileSection(reader, "jobInfo"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SvcPutProfileEncodedString(reader, "s", "k", "pw"));
    EXPECT_EQ(before, ReadBytes(missing));
}

TEST_F(SvcProfileTest, AReadOnlyFileIsNotReplaced)
{
    HSVCPROFILE h = Open("ro.ini");
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "v"));
    const std::wstring path = ConfigPath(L"ro.ini");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), SvcPutProfileString(h, "s", "k", "w"));
    // The refused value must not linger in the handle either: a read still gives what the file
    // holds.
    EXPECT_EQ("v", Get(h, "s", "k"));
    // Windows does not delete a file while it is marked read-only, so the mark is taken off before
    // the test folder is cleaned up.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(SvcProfileTest, KeyEnumerationGivesKeysAndValuesInFileOrder)
{
    HSVCPROFILE h = Open("enum.ini");
    ASSERT_EQ(0u, SvcPutProfileString(h, "list", "path.numberOfItems", "2"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "list", "path.item.0", "C:\\a"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "list", "path.item.1", "C:\\b"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "other", "x", "y"));

    std::vector<std::string> seen;
    char key[64], value[64];
    DWORD rc = SvcGetFirstProfileKeyEx(h, "list", sizeof(key), key, sizeof(value), value);
    // The next call names no section because the handle itself remembers the section and the
    // position. One handle can therefore carry only one enumeration at a time.
    for (; rc == 0; rc = SvcGetNextProfileKeyEx(h, sizeof(key), key, sizeof(value), value))
        seen.push_back(std::string(key) + "=" + value);
    // The loop ends on any error, so this check tells a normal end from a failure halfway.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS), rc);
    EXPECT_EQ((std::vector<std::string>{"path.numberOfItems=2", "path.item.0=C:\\a", "path.item.1=C:\\b"}), seen);

    // A section that does not exist looks like an empty one: the first call already reports the
    // end.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_ITEMS),
              SvcGetFirstProfileKeyEx(h, "absent", sizeof(key), key, sizeof(value), value));

    // The first key has 18 characters and needs 19 bytes. A call that fails for lack of room must
    // not move the position on, or the caller would lose that key when it retries with a larger
    // buffer.
    char tiny[4];
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
              SvcGetFirstProfileKeyEx(h, "list", sizeof(tiny), tiny, sizeof(value), value));
    EXPECT_EQ(0u, SvcGetNextProfileKeyEx(h, sizeof(key), key, sizeof(value), value))
        << "a key that did not fit is delivered again";
    EXPECT_STREQ("path.numberOfItems", key);
}

TEST_F(SvcProfileTest, FilesWithAByteOrderMarkAreRead)
{
    CreateDirectoryW((Root() + L"\\Config").c_str(), NULL);
    m_dir.WriteFile(L"Config\\utf8bom.ini", "\xEF\xBB\xBF[drparams]\r\ncommand=2\r\n");
    // The literal is split after the escape because the "c" that follows is a hex digit and would
    // be taken into it.
    const std::wstring utf16 = L"\xFEFF[drparams]\r\nimage=C:\\B\x00FC" L"cher\\x.qxf\r\n";
    // The text is handed over as raw bytes with an explicit length. UTF-16 holds zero bytes, at
    // which a plain C string would end.
    m_dir.WriteFile(L"Config\\utf16.ini",
                    std::string(reinterpret_cast<const char*>(utf16.data()), utf16.size() * sizeof(wchar_t)));

    EXPECT_EQ("2", Get(Open("utf8bom.ini"), "drparams", "command"));
    HSVCPROFILE h = Open("utf16.ini");
    EXPECT_EQ("C:\\B\xC3\xBC" "cher\\x.qxf", Get(h, "drparams", "image"));
    // A single put converts the whole file: the mark at the start disappears, and the umlaut, one
    // unit in UTF-16, becomes the two bytes C3 BC.
    ASSERT_EQ(0u, SvcPutProfileString(h, "drparams", "command", "1"));
    EXPECT_EQ("[drparams]\r\nimage=C:\\B\xC3\xBC" "cher\\x.qxf\r\ncommand=1\r\n", ReadBytes(ConfigPath(L"utf16.ini")))
        << "rewritten as UTF-8";
}

TEST_F(SvcProfileTest, TheSystemProfileLivesInTheConfigurationFolder)
{
    HSVCPROFILE h = NULL;
    // The system profile has its own allocate and release pair, so this handle does not go into
    // m_open, whose entries are released with SvcReleaseProfile.
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&h));
    ASSERT_EQ(0u, SvcPutProfileYesNo(h, "install", "installed.DR", TRUE));
    EXPECT_EQ(0u, SvcReleaseSystemProfile(h));
    EXPECT_EQ("[install]\r\ninstalled.DR=yes\r\n", ReadBytes(ConfigPath(L"Vyxsys.ini")));
}

TEST_F(SvcProfileTest, EncodedValuesRoundTripAndAreNotPlainInTheFile)
{
    HSVCPROFILE h = Open("secret.ini");
    // The list covers a text outside ASCII, a single letter, characters that mean something in an
    // INI file, and an empty secret.
    const char* secrets[] = {"S3cret-P\xC3\xA4sswort", "x", "with = and ; and \"quotes\"", ""};
    for (const char* secret : secrets) {
        ASSERT_EQ(0u, SvcPutProfileEncodedString(h, "security", "SecretKey", secret)) << secret;
        char out[1024];
        strcpy(out, kUnset);
        EXPECT_EQ(0u, SvcGetProfileEncodedString(h, "security", "SecretKey", "", sizeof(out), out));
        EXPECT_STREQ(secret, out);
        const std::string bytes = ReadBytes(ConfigPath(L"secret.ini"));
        // For the empty secret only the round trip is checked, not the form it takes in the file.
        if (*secret) {
            // A one-letter secret can turn up in any base64 text; longer ones must not.
            if (strlen(secret) >= 4) {
                EXPECT_EQ(std::string::npos, bytes.find(secret)) << "plain text in the file: " << bytes;
            }
            EXPECT_NE(std::string::npos, bytes.find("SecretKey=dp2:")) << bytes;
        }
    }
    // A value that was never enciphered (written by hand) is refused, not passed on as a secret.
    ASSERT_EQ(0u, SvcPutProfileString(h, "security", "SecretKey", "typed in clear"));
    char out[1024];
    strcpy(out, kUnset);
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA),
              SvcGetProfileEncodedString(h, "security", "SecretKey", "", sizeof(out), out));
    EXPECT_STREQ(kUnset, out);
    // A known mark alone is not enough: what follows it must hold up as well.
    ASSERT_EQ(0u, SvcPutProfileString(h, "security", "SecretKey", "dp1:AAAA"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA),
              SvcGetProfileEncodedString(h, "security", "SecretKey", "", sizeof(out), out));
    EXPECT_STREQ(kUnset, out);
}

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Collects six bits per character and gives out a byte whenever eight are there: two characters
// make 12 bits, hence one byte with 4 bits left over. Reading stops at the first character outside
// the alphabet, which includes the padding.
std::string FromBase64(const std::string& text)
{
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        const char* p = strchr(kBase64, c);
        // The test for a zero character is needed because strchr also finds the terminator of the
        // alphabet, which would count as position 64.
        if (!p || !c)
            break;
        // Old bits drop off the top of the unsigned value. That does no harm, since at most the
        // lowest 12 are still in use.
        value = (value << 6) | static_cast<unsigned>(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

// Turns three bytes at a time into four characters. Bytes missing at the end count as zero and are
// shown as padding: one leftover byte gives two characters and "==", two give three characters and
// "=".
std::string ToBase64(const std::string& data)
{
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        // Unsigned bytes are needed here: a negative char would be sign-extended and spill into
        // the bits of its neighbours.
        const unsigned char b0 = data[i], b1 = i + 1 < data.size() ? data[i + 1] : 0, b2 = i + 2 < data.size() ? data[i + 2] : 0;
        const unsigned v = (b0 << 16) | (b1 << 8) | b2;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
        out += i + 2 < data.size() ? kBase64[v & 63] : '=';
    }
    return out;
}

} // namespace

// A damaged or forged enciphered value never reaches the platform: it is refused as invalid data
// and the process goes on. Values of the earlier form (the platform's blob alone) still read.
TEST_F(SvcProfileTest, DamagedEncodedValuesAreRefusedAndEarlierValuesStillRead)
{
    HSVCPROFILE h = Open("damaged.ini");
    ASSERT_EQ(0u, SvcPutProfileEncodedString(h, "security", "SecretKey", "Tr0ub4dor&3"));
    char stored[2048];
    // The plain get returns the enciphered text as it stands in the file, so the test can take it
    // apart.
    ASSERT_EQ(0u, SvcGetProfileString(h, "security", "SecretKey", "", sizeof(stored), stored));
    ASSERT_EQ(0, strncmp(stored, "dp2:", 4)) << stored;
    const std::string framed = FromBase64(stored + 4);
    // A frame has 4 bytes in front and 32 at the end, so more than 36 means there is a blob
    // between them. It also makes the reads of the first two bytes valid.
    ASSERT_GT(framed.size(), 36u);
    // The length of the blob is stored with its low byte first. With the bytes 2C 01 it is 300,
    // and the whole frame must then have 4 + 300 + 32 = 336 bytes.
    const size_t length = static_cast<unsigned char>(framed[0]) | (static_cast<unsigned char>(framed[1]) << 8);
    ASSERT_EQ(framed.size(), 4 + length + 32);
    const std::string blob = framed.substr(4, length);

    std::string zeroedCipher = framed;  // the header kept, the rest of the blob zeroed
    // The blob begins at offset 4, so keeping its first 40 bytes means zeroing from 44 on. The
    // length stays right, and only the contents are wrong.
    for (size_t i = 4 + 40; i < 4 + length; ++i)
        zeroedCipher[i] = 0;
    std::string badSum = framed;
    // One flipped bit in the trailing 32 bytes, with the blob itself intact.
    badSum[badSum.size() - 1] ^= 0x01;
    // Eight bytes fewer, so the stored length no longer matches the size of the frame.
    std::string shortened = framed.substr(0, framed.size() - 8);
    std::string earlierZeroed = blob;
    // The earlier form has no frame, so here the same 40 bytes end at offset 40.
    for (size_t i = 40; i < earlierZeroed.size(); ++i)
        earlierZeroed[i] = 0;
    // The first three values keep the framed form, each with a different kind of damage. The last
    // two have no frame to check against, so they must be refused for what the blob itself looks
    // like: once zeroed behind its header, once cut off after it.
    const std::string damaged[] = {"dp2:" + ToBase64(zeroedCipher), "dp2:" + ToBase64(badSum), "dp2:" + ToBase64(shortened),
                                   "dp1:" + ToBase64(earlierZeroed), "dp1:" + ToBase64(blob.substr(0, 40))};
    for (const std::string& value : damaged) {
        ASSERT_EQ(0u, SvcPutProfileString(h, "security", "SecretKey", value.c_str()));
        char out[1024];
        strcpy(out, kUnset);
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA),
                  SvcGetProfileEncodedString(h, "security", "SecretKey", "", sizeof(out), out))
            << value;
        EXPECT_STREQ(kUnset, out);
    }

    // The same intact blob without its frame can still be read. This shows that the two "dp1:"
    // values above were refused for their damage and not for their mark.
    const std::string earlier = "dp1:" + ToBase64(blob);
    ASSERT_EQ(0u, SvcPutProfileString(h, "security", "SecretKey", earlier.c_str()));
    char out[1024];
    EXPECT_EQ(0u, SvcGetProfileEncodedString(h, "security", "SecretKey", "", sizeof(out), out));
    EXPECT_STREQ("Tr0ub4dor&3", out);
}

// ---- updates: many writes, one file write -----------------------------------------------------

int g_replaceCount = 0;
// Called once for each replacement of the file. A plain int is enough, because only the test's own
// thread writes while the hook is set.
void CountingHook(const wchar_t*, const wchar_t*)
{
    ++g_replaceCount;
}

TEST_F(SvcProfileTest, AnUpdateWritesTheFileOnceAtItsEnd)
{
    const std::wstring path = ConfigPath(L"update.ini");
    HSVCPROFILE h = OpenPath(path);
    // This write comes before the hook is set, so it is not counted. It provides an old file to
    // compare with and a key to remove within the update.
    ASSERT_EQ(0u, SvcPutProfileString(h, "select", "stale", "x"));
    const std::string before = ReadBytes(path);
    g_replaceCount = 0;
    SvcSetProfileReplaceHook(CountingHook);
    ASSERT_EQ(0u, SvcBeginProfileUpdate(h));
    // Each begin needs its own end, and only the last end writes.
    ASSERT_EQ(0u, SvcBeginProfileUpdate(h)) << "pairs nest";
    for (int i = 0; i < 50; ++i) {
        const std::string key = "path.item." + std::to_string(i);
        ASSERT_EQ(0u, SvcPutProfileString(h, "select", key.c_str(), key.c_str()));
    }
    EXPECT_EQ(0u, SvcRemoveProfileKey(h, "select", "stale"));
    EXPECT_EQ("path.item.7", Get(h, "select", "path.item.7")) << "the handle sees its own changes";
    EXPECT_EQ("<default>", Get(h, "select", "stale"));
    EXPECT_EQ(0u, SvcEndProfileUpdate(h));
    EXPECT_EQ(before, ReadBytes(path)) << "nothing is written before the outermost end";
    EXPECT_EQ(0, g_replaceCount);
    EXPECT_EQ(0u, SvcEndProfileUpdate(h));
    // The hook is set without a handle and would stay active for later writes, so it is taken off
    // before the count is checked.
    SvcSetProfileReplaceHook(NULL);
    // 50 puts and one removal lead to a single replacement of the file.
    EXPECT_EQ(1, g_replaceCount);
    // A new handle shows that the changes are in the file and not only in the handle that made
    // them.
    HSVCPROFILE other = OpenPath(path);
    EXPECT_EQ("path.item.49", Get(other, "select", "path.item.49"));
    EXPECT_EQ("<default>", Get(other, "select", "stale"));
}

TEST_F(SvcProfileTest, AnUpdateEndedWithoutWritingChangesNothing)
{
    const std::wstring path = ConfigPath(L"discard.ini");
    HSVCPROFILE h = OpenPath(path);
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "old"));
    ASSERT_EQ(0u, SvcBeginProfileUpdate(h));
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "new"));
    // FALSE throws the changes away, for the handle's own view as well as for the file.
    EXPECT_EQ(0u, SvcEndProfileUpdate(h, FALSE));
    EXPECT_EQ("old", Get(h, "s", "k"));
    EXPECT_EQ("[s]\r\nk=old\r\n", ReadBytes(path));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), SvcEndProfileUpdate(h)) << "no update is open";

    ASSERT_EQ(0u, SvcBeginProfileUpdate(h));
    DWORD fromOtherThread = 0;
    // An update belongs to the thread that began it. The refused end must leave it open, because
    // the put and the release that follow still rely on it.
    std::thread([&] { fromOtherThread = SvcEndProfileUpdate(h); }).join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), fromOtherThread);
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "kept"));
    EXPECT_EQ(0u, SvcReleaseProfile(h)) << "releasing ends the update with writing";
    // The handle is already released, and TearDown must not release it again.
    m_open.erase(std::find(m_open.begin(), m_open.end(), h));
    EXPECT_EQ("[s]\r\nk=kept\r\n", ReadBytes(path));
}

TEST_F(SvcProfileTest, OtherReadersWaitForAnUpdateToEnd)
{
    const std::wstring path = ConfigPath(L"wait.ini");
    HSVCPROFILE h = OpenPath(path);
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "old"));
    ASSERT_EQ(0u, SvcBeginProfileUpdate(h));
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "new"));
    volatile LONG done = 0;
    std::string seen;
    // The reader works with a handle of its own, since the handle that made the change would see
    // the new value at once. The text it reads is looked at only after the join, so it needs no
    // lock.
    std::thread reader([&] {
        HSVCPROFILE r = NULL;
        SvcAllocateProfileEx(8, U8(path).c_str(), SVC_PROFILE_READ, &r);
        seen = Get(r, "s", "k");
        SvcReleaseProfile(r);
        // Set as the last step, so it can become true during the update only if the reader did not
        // wait.
        InterlockedExchange(&done, 1);
    });
    // This must run before the update ends, while the reader is still meant to be held up.
    EXPECT_TRUE(vyxtest::StaysFalse([&] { return done != 0; }, vyxtest::budget::kQuietMs,
                                    "the reader going past an open update"));
    EXPECT_EQ(0u, SvcEndProfileUpdate(h));
    reader.join();
    EXPECT_EQ("new", seen) << "and then sees the whole update";
}

// ---- several writers and readers --------------------------------------------------------------

TEST_F(SvcProfileTest, ThreadsWritingOneFileLoseNothing)
{
    const std::wstring path = ConfigPath(L"threads.ini");
    const int threads = 4, perThread = 40;
    std::vector<std::thread> workers;
    // Each thread counts in its own slot, so no lock is needed.
    std::vector<DWORD> failures(threads, 0);
    // Each worker takes its own copy of t, because the loop changes the variable while earlier
    // workers are already running.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Each thread opens its own handle, so the writes have to be kept apart for the file
            // and not just within one handle. Every put rewrites the file, and without that order
            // one of the 4 * 40 = 160 keys could be overwritten by an older state.
            HSVCPROFILE h = NULL;
            if (SvcAllocateProfileEx(8, U8(path).c_str(), SVC_PROFILE_WRITE, &h) != 0) {
                failures[t] = 1;
                return;
            }
            for (int i = 0; i < perThread; ++i) {
                const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (SvcPutProfileString(h, "race", key.c_str(), key.c_str()) != 0)
                    ++failures[t];
            }
            SvcReleaseProfile(h);
        });
    for (std::thread& w : workers)
        w.join();
    HSVCPROFILE h = OpenPath(path);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(0u, failures[t]) << "thread " << t;
        for (int i = 0; i < perThread; ++i) {
            const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(key, Get(h, "race", key.c_str()));
        }
    }
}

TEST_F(SvcProfileTest, TwoProcessesWritingOneFileLoseNothing)
{
    const std::wstring path = ConfigPath(L"shared.ini");
    const int count = 120;
    // The process id keeps the event names of test runs going on at the same time apart. The child
    // learns the name through its environment.
    const std::wstring ready = L"VyxTest.Ready." + std::to_wstring(GetCurrentProcessId());
    // A manual-reset event stays signalled, so nothing is lost if the child is ready before the
    // parent starts to wait.
    HANDLE readyEvent = CreateEventW(NULL, TRUE, FALSE, ready.c_str());
    ASSERT_TRUE(readyEvent != NULL);
    HANDLE child = suptest::StartSelf(L"ProfileChild.Writer", {{L"VYX_TEST_CHILD_PROFILE", path},
                                                                {L"VYX_TEST_CHILD_PREFIX", L"child"},
                                                                {L"VYX_TEST_CHILD_COUNT", std::to_wstring(count)},
                                                                {L"VYX_TEST_CHILD_READY", ready}});
    ASSERT_TRUE(child != NULL) << "CreateProcess " << GetLastError();
    // The parent holds back its first write until the child is about to write, so that the two
    // really overlap. A timeout is only recorded here, so the child is still waited for and its
    // handle closed.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(readyEvent, 30000)) << "the child never started writing";
    CloseHandle(readyEvent);

    HSVCPROFILE h = OpenPath(path);
    for (int i = 0; i < count; ++i) {
        const std::string key = "parent" + std::to_string(i);
        ASSERT_EQ(0u, SvcPutProfileString(h, "race", key.c_str(), key.c_str()));
    }
    EXPECT_EQ(0u, suptest::WaitChild(child, 120000)) << "the child's writes failed or it did not end";
    CloseHandle(child);

    std::set<std::string> keys;
    char key[64], value[64];
    // Key and value were written as the same text, so a mixed-up or torn line shows in the
    // comparison.
    for (DWORD rc = SvcGetFirstProfileKeyEx(h, "race", sizeof(key), key, sizeof(value), value); rc == 0;
         rc = SvcGetNextProfileKeyEx(h, sizeof(key), key, sizeof(value), value)) {
        EXPECT_STREQ(key, value);
        keys.insert(key);
    }
    // Both processes wrote 120 keys under different prefixes, which makes 240. A lost write would
    // lower the number.
    EXPECT_EQ(static_cast<size_t>(2 * count), keys.size());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(1u, keys.count("parent" + std::to_string(i))) << i;
        EXPECT_EQ(1u, keys.count("child" + std::to_string(i))) << i;
    }
}

TEST_F(SvcProfileTest, AReaderSeesWhatAnotherProcessWroteSince)
{
    const std::wstring path = Root() + L"\\Data\\TRelay.tmp";
    HSVCPROFILE h = OpenPath(path);
    // Read once before the file exists, so that a handle which kept its first view would still
    // answer with the default at the end.
    EXPECT_EQ("<default>", Get(h, "race", "child0"));
    HANDLE child = suptest::StartSelf(L"ProfileChild.Writer", {{L"VYX_TEST_CHILD_PROFILE", path},
                                                                {L"VYX_TEST_CHILD_PREFIX", L"child"},
                                                                {L"VYX_TEST_CHILD_COUNT", L"1"}});
    ASSERT_TRUE(child != NULL) << "CreateProcess " << GetLastError();
    EXPECT_EQ(0u, suptest::WaitChild(child, 60000));
    CloseHandle(child);
    EXPECT_EQ("child0", Get(h, "race", "child0")) << "the open handle reads the file as it is now";
}

TEST_F(SvcProfileTest, AnotherProcessReadsTheEncodedValue)
{
    const std::wstring path = ConfigPath(L"shared-secret.ini");
    HSVCPROFILE h = OpenPath(path);
    // The child opens the same file, deciphers the value and puts the plain text under "result".
    // This works only if the encoding is not tied to the process that made it.
    ASSERT_EQ(0u, SvcPutProfileEncodedString(h, "secret", "pw", "open sesame"));
    HANDLE child = suptest::StartSelf(L"ProfileChild.EncodedReader", {{L"VYX_TEST_CHILD_PROFILE", path}});
    ASSERT_TRUE(child != NULL) << "CreateProcess " << GetLastError();
    EXPECT_EQ(0u, suptest::WaitChild(child, 60000));
    CloseHandle(child);
    EXPECT_EQ("open sesame", Get(h, "result", "pw"));
}

// The hook receives nothing but the two paths, so it passes on its findings through these
// pointers. They point at locals of the test and are valid only while it runs.
std::wstring* g_hookTemp = NULL;
std::string* g_hookTarget = NULL;

// Reads the target at the moment just before it is replaced. Both pointers must be set before the
// hook is installed.
void RecordingHook(const wchar_t* temp, const wchar_t* target)
{
    *g_hookTemp = temp;
    *g_hookTarget = ReadBytes(target);
}

TEST_F(SvcProfileTest, TheNewFileIsCompleteBeforeItReplacesTheOld)
{
    const std::wstring path = ConfigPath(L"replace.ini");
    HSVCPROFILE h = OpenPath(path);
    ASSERT_EQ(0u, SvcPutProfileString(h, "s", "k", "old"));
    std::wstring temp;
    std::string targetDuringHook;
    g_hookTemp = &temp;
    g_hookTarget = &targetDuringHook;
    SvcSetProfileReplaceHook(RecordingHook);
    // The result is kept and the hook removed before anything is asserted. A failed assertion
    // leaves the test at once and would leave behind a hook that writes to dead locals.
    const DWORD rc = SvcPutProfileString(h, "s", "k", "new");
    SvcSetProfileReplaceHook(NULL);
    ASSERT_EQ(0u, rc);
    EXPECT_EQ("[s]\r\nk=old\r\n", targetDuringHook) << "the profile is untouched until the replace";
    const std::wstring suffix = L"\\replace.ini.~vyxtmp";
    // Checked first because the subtraction below would wrap around if the path were shorter than
    // the suffix.
    ASSERT_GT(temp.size(), suffix.size());
    EXPECT_EQ(suffix, temp.substr(temp.size() - suffix.size())) << "a temporary file beside the profile: " << U8(temp);
    EXPECT_FALSE(Exists(temp)) << "the temporary file became the profile";
    EXPECT_EQ("[s]\r\nk=new\r\n", ReadBytes(path));
}

TEST_F(SvcProfileTest, AWriterKilledDuringTheReplaceLeavesTheOldFileWhole)
{
    const std::wstring path = ConfigPath(L"crash.ini");
    HSVCPROFILE h = OpenPath(path);
    ASSERT_EQ(0u, SvcPutProfileString(h, "state", "key", "old"));
    ASSERT_EQ(0u, SvcPutProfileString(h, "state", "other", "kept"));
    const std::string before = ReadBytes(path);

    const std::wstring signal = L"VyxTest.InReplace." + std::to_wstring(GetCurrentProcessId());
    HANDLE inReplace = CreateEventW(NULL, TRUE, FALSE, signal.c_str());
    ASSERT_TRUE(inReplace != NULL);
    HANDLE child = suptest::StartSelf(L"ProfileChild.HangInReplace",
                                      {{L"VYX_TEST_CHILD_PROFILE", path}, {L"VYX_TEST_CHILD_READY", signal}});
    ASSERT_TRUE(child != NULL) << "CreateProcess " << GetLastError();
    // The result is judged only after the child has been ended and the handles closed, so a
    // failure here does not leave a sleeping child behind.
    const DWORD waited = WaitForSingleObject(inReplace, 30000);
    CloseHandle(inReplace);
    TerminateProcess(child, 99);
    // Ending a process only starts its end. The wait makes sure the child is gone and has let go
    // of what it held before the file is looked at.
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
    ASSERT_EQ(WAIT_OBJECT_0, waited) << "the child never reached the replace";

    EXPECT_EQ(before, ReadBytes(path)) << "the profile is the old one, whole";
    EXPECT_TRUE(Exists(path + L".~vyxtmp")) << "the dead writer's temporary file is left";
    EXPECT_EQ("old", Get(h, "state", "key"));

    // The next writer takes the abandoned mutex and its own write replaces the leftover.
    ASSERT_EQ(0u, SvcPutProfileString(h, "state", "key", "after"));
    EXPECT_EQ("after", Get(h, "state", "key"));
    // The key that the killed child did not touch must come through the next write too.
    EXPECT_EQ("kept", Get(h, "state", "other"));
    EXPECT_FALSE(Exists(path + L".~vyxtmp"));
}

// ---- the child side of the two-process tests (skipped unless started by them) -----------------

std::wstring ChildProfile()
{
    // Empty unless a parent test set the variable, which is how the child tests know that they
    // have to skip.
    return GetEnv(L"VYX_TEST_CHILD_PROFILE");
}

// Tells the parent that the child has reached the agreed point. Without a name, as in the test
// that starts one writer and just waits for it, nothing happens.
void SignalReady()
{
    const std::wstring name = GetEnv(L"VYX_TEST_CHILD_READY");
    if (name.empty())
        return;
    // The event is only opened, never created, so if the parent has already let it go there is
    // nothing to signal.
    HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (e) {
        SetEvent(e);
        CloseHandle(e);
    }
}

TEST(ProfileChild, Writer)
{
    const std::wstring path = ChildProfile();
    if (path.empty())
        GTEST_SKIP() << "runs only as the child of a two-process test";
    const std::string prefix = U8(GetEnv(L"VYX_TEST_CHILD_PREFIX"));
    // A missing count reads as 0, and the loop then writes nothing.
    const int count = _wtoi(GetEnv(L"VYX_TEST_CHILD_COUNT").c_str());
    HSVCPROFILE h = NULL;
    ASSERT_EQ(0u, SvcAllocateProfileEx(8, U8(path).c_str(), SVC_PROFILE_WRITE, &h));
    // Signalled after the handle is open and before the first write, so that the parent's writes
    // fall into the same time.
    SignalReady();
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        ASSERT_EQ(0u, SvcPutProfileString(h, "race", key.c_str(), key.c_str()));
    }
    SvcReleaseProfile(h);
}

// Stops the write at the point where the new file is ready but the old one is still in place. The
// sleep lasts longer than the 30 seconds the parent waits for the signal.
void HangingHook(const wchar_t*, const wchar_t*)
{
    SignalReady();
    Sleep(60000);  // the parent ends this process long before
}

TEST(ProfileChild, HangInReplace)
{
    const std::wstring path = ChildProfile();
    if (path.empty())
        GTEST_SKIP() << "runs only as the child of a two-process test";
    HSVCPROFILE h = NULL;
    ASSERT_EQ(0u, SvcAllocateProfileEx(8, U8(path).c_str(), SVC_PROFILE_WRITE, &h));
    SvcSetProfileReplaceHook(HangingHook);
    // The new value is far longer than the old one, so a profile that was even partly replaced
    // would differ clearly from the text the parent saved.
    SvcPutProfileString(h, "state", "key", std::string(100000, 'n').c_str());
    // Reached only if the hook returned or was not called at all; in the planned course the
    // process ends inside the line above.
    ADD_FAILURE() << "the write went on past the hook";
}

TEST(ProfileChild, EncodedReader)
{
    const std::wstring path = ChildProfile();
    if (path.empty())
        GTEST_SKIP() << "runs only as the child of a two-process test";
    HSVCPROFILE h = NULL;
    // Opened for writing because the answer goes back to the parent through the same file.
    ASSERT_EQ(0u, SvcAllocateProfileEx(8, U8(path).c_str(), SVC_PROFILE_WRITE, &h));
    char plain[1024] = "";
    ASSERT_EQ(0u, SvcGetProfileEncodedString(h, "secret", "pw", "", sizeof(plain), plain));
    // Stored as plain text, so the parent can compare it with an ordinary get.
    ASSERT_EQ(0u, SvcPutProfileString(h, "result", "pw", plain));
    SvcReleaseProfile(h);
}

} // namespace
