// The utility library: OEM record (built-in and from a settings file), engine language library,
// language texts and the message module's name.
#include "VyxUtils.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Tests the product record and its settings file, text lookup in language libraries, error and
// edition numbers, drive kinds and the splitting of text into lines. The record tests begin with
// the built-in values and lay a file written to a temporary folder over them. The language tests
// use a copy of this program as the library, so its string table must hold the expected texts.
// Loaded libraries and the drive type function are state of the whole process, so the tests
// release or restore what they set.
std::wstring S(const WCHAR* field)
{
    return std::wstring(field);
}

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(NULL, path, MAX_PATH);
    return path;
}

TEST(OemData, BuiltInValuesAreTheEditionsOwn)
{
    JBR_OEM_INFO info;
    // A fill other than zero makes a field that GetDefaultOEMData skips visible; the last check,
    // for an empty text, depends on it.
    memset(&info, 0xCC, sizeof(info));
    GetDefaultOEMData(&info);
    EXPECT_EQ(L"Vyx", S(info.oemProductPrefix));
    EXPECT_EQ(L"Zelqtek", S(info.oemCompanyShortName));
    EXPECT_EQ(L"Zelq Online Backup", S(info.oemProductName));
    EXPECT_EQ(L"Zelq_Online_Backup.exe", S(info.oemGuiName));
    EXPECT_EQ(L"VyxService.exe", S(info.oemServiceName));
    EXPECT_EQ(L"VyxCtrl.exe", S(info.oemTrayName));
    EXPECT_EQ(L"zrt", S(info.oemScriptExt));
    EXPECT_EQ(L"qzd", S(info.oemBackupFileExt[0]));
    EXPECT_EQ(L"qxi", S(info.oemBackupFileExt[3]));
    EXPECT_EQ(14u, info.oemMajorVersion.value);
    EXPECT_EQ(1u, info.oemMinorVersion.value);
    EXPECT_EQ(0u, info.oemOptions.value);
    EXPECT_EQ(0, wcsncmp(info.companyURL, L"https://", 8)) << "a web address: " << info.companyURL[0];
    EXPECT_EQ(L"", S(info.oemVirusDefFile)) << "cleared, not left as it was";
}

TEST(OemData, WithoutAFileBesideTheProgramTheBuiltInValuesStand)
{
    JBR_OEM_INFO expected, info;
    GetDefaultOEMData(&expected);
    memset(&info, 0, sizeof(info));
    // Needs a test folder without a settings file, since the lookup is beside the running program.
    EXPECT_EQ(0u, GetOEMDataTCHAR(&info));
    // Compares the whole record byte for byte, so characters behind the end of a text and padding
    // have to agree too, not only the visible values.
    EXPECT_EQ(0, memcmp(&expected, &info, sizeof(info)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetOEMDataTCHAR(NULL));
}

TEST(OemData, TheSettingsFileReplacesTheFieldsItHolds)
{
    vyxtest::TempDir dir;
    // The rows cover key names in another letter case, a UTF-8 value, an array element chosen by
    // ".1", a decimal and a hexadecimal number, and a key that is not known. Element 0 must stay
    // as built in when only element 1 is given.
    const std::wstring path = dir.WriteFile(L"Vyxoem.ini",
        "[oem]\r\n"
        "oemProductName=Other Backup \xE2\x9C\x93\r\n"
        "OEMCOMPANYSHORTNAME=Other\r\n"
        "oemBackupFileExt.1=abc\r\n"
        "oemId=9\r\n"
        "oemOptions=0x1\r\n"
        "oemVirusWebPath=\r\n"
        "unknownKey=ignored\r\n");
    JBR_OEM_INFO info;
    // The defaults go in first, because loading changes only the fields named in the file and
    // leaves the others as they are.
    GetDefaultOEMData(&info);
    EXPECT_EQ(0u, LoadOEMDataFile(path.c_str(), &info));
    EXPECT_EQ(L"Other Backup \x2713", S(info.oemProductName));
    EXPECT_EQ(L"Other", S(info.oemCompanyShortName));
    EXPECT_EQ(L"qzd", S(info.oemBackupFileExt[0]));
    EXPECT_EQ(L"abc", S(info.oemBackupFileExt[1]));
    EXPECT_EQ(9u, info.oemId.value);
    EXPECT_EQ(1u, info.oemOptions.value);
    EXPECT_EQ(L"VyxCtrl.exe", S(info.oemTrayName)) << "fields the file lacks keep their values";
}

TEST(OemData, AValueThatDoesNotFitIsReportedAndKeepsTheBuiltInValue)
{
    vyxtest::TempDir dir;
    // Three bad values stand ahead of a good one: a text too long for its field, a word where a
    // number belongs and a negative number. The good last line shows that reading goes on after an
    // error.
    const std::wstring path = dir.WriteFile(L"Vyxoem.ini",
        "[oem]\r\n"
        "oemScriptExt=" + std::string(16, 'x') + "\r\n"
        "oemMajorVersion=fourteen\r\n"
        "oemMinorVersion=-1\r\n"
        "oemTrayName=OtherTray.exe\r\n");
    JBR_OEM_INFO info;
    GetDefaultOEMData(&info);
    // An error code here does not mean an untouched record: valid values have been taken over all
    // the same.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), LoadOEMDataFile(path.c_str(), &info));
    EXPECT_EQ(L"zrt", S(info.oemScriptExt)) << "never cut to fit";
    EXPECT_EQ(14u, info.oemMajorVersion.value);
    EXPECT_EQ(1u, info.oemMinorVersion.value);
    EXPECT_EQ(L"OtherTray.exe", S(info.oemTrayName)) << "the good values of the file still count";

    // A missing file is no error, which lets a program without one run on its built-in values.
    EXPECT_EQ(0u, LoadOEMDataFile((dir.Path() + L"\\absent.ini").c_str(), &info));
}

TEST(LanguageTexts, TextsComeFromTheProgramWhenNoEngineLibraryIsLoaded)
{
    // Drops an engine library that may still be loaded, so that the lookup falls back to the
    // program's own string table.
    FreeEngineResources();
    EXPECT_EQ(CString(L"Office documents"), ZBQSS_get(1234));
    EXPECT_TRUE(ZBQSS_get(4321).IsEmpty()) << "an unknown number gives an empty text";
}

TEST(LanguageTexts, TheEngineLanguageLibraryIsFoundByLanguage)
{
    vyxtest::TempDir dir;
    EXPECT_FALSE(LoadEngineResources(dir.Path().c_str()));
    EXPECT_EQ(NULL, GetEngineResourceHandle());

    // Any module with a string table serves as a language library: this program's own.
    const std::wstring library = dir / L"VyxEngResENU.dll";
    // The last letters of the file name, ENU, carry the language; the loader is given only the
    // folder and has to work out the name.
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), library.c_str(), FALSE)) << GetLastError();
    ASSERT_TRUE(LoadEngineResources(dir.Path().c_str()));
    HMODULE module = GetEngineResourceHandle();
    ASSERT_TRUE(module != NULL);
    wchar_t text[64] = L"";
    // Reading through the handle shows that the copied module itself holds the text; ZBQSS_get
    // must then return the same.
    EXPECT_GT(LoadStringW(module, 1235, text, 64), 0);
    EXPECT_STREQ(L"Pictures and music", text);
    EXPECT_EQ(CString(L"Pictures and music"), ZBQSS_get(1235));
    // Windows does not delete the file of a loaded module, so the copy is released before its
    // temporary folder goes out of scope.
    FreeEngineResources();
    EXPECT_EQ(NULL, GetEngineResourceHandle());
}

TEST(MessageModule, LiesBesideTheProgram)
{
    const std::wstring program = ProgramPath();
    // Cuts the program's path at its last backslash, so C:\\t\\a.exe would give C:\\t\\VyxMsg.dll.
    const std::wstring expected = program.substr(0, program.find_last_of(L'\\')) + L"\\VyxMsg.dll";
    EXPECT_EQ(expected, std::wstring(GetMessageModuleName().GetString()));
}

} // namespace

namespace {

TEST(Editions, OnlyTheOnlineStoreEditionsAreVLW)
{
    for (DWORD id : {0u, 1u, 5u, 6u, 8u, 10u})
        EXPECT_FALSE(IsVLWApp(id)) << id;
    EXPECT_TRUE(IsVLWApp(7));
    EXPECT_TRUE(IsVLWApp(9));
}

TEST(ErrorTexts, EngineCodesMapToTheirStringsAndOthersHaveNone)
{
    // The low part of an engine code is added to 0x6000: 0xE002001F gives 0x601F. A low part of
    // zero, a code without the top bit and a plain Windows code such as 5 all give 0, which means
    // no text.
    EXPECT_EQ(0x6001u, GetErrorMessageId(0xE0020001UL));
    EXPECT_EQ(0x601Fu, GetErrorMessageId(0xE002001FUL));
    EXPECT_EQ(0u, GetErrorMessageId(0xE0020000UL));
    EXPECT_EQ(0u, GetErrorMessageId(0x60020001UL)) << "not an error";
    EXPECT_EQ(0u, GetErrorMessageId(5));
    EXPECT_EQ(CString(), GetErrorMessage(5));
    EXPECT_EQ(CString(), GetErrorMessage(0xE0021000UL));
}

TEST(Languages, WithoutALoadedLibraryTheUsersLanguageIsReported)
{
    // A library loaded earlier would decide the language, so it is released before the user's own
    // setting is compared.
    FreeAppResources();
    EXPECT_EQ(GetUserDefaultUILanguage(), GetLanguageId());
    EXPECT_EQ(3u, wcslen(GetLanguageIdString()));
    EXPECT_EQ(NULL, LoadLanguageLibrary(L"NoSuchLibraryRes"));
    EXPECT_EQ(NULL, LoadLanguageLibrary(L""));
}

} // namespace

namespace {
// FakeDriveType returns this for whatever root it is given, so a row can pair any letter with any
// type without such a drive being present.
UINT g_fakeDriveType = DRIVE_UNKNOWN;
UINT WINAPI FakeDriveType(const wchar_t*)
{
    return g_fakeDriveType;
}
} // namespace

TEST(DriveDeviceType, OpticalRamAndFloppyDrivesAreTheOnesAFileBackupSkips)
{
    // Windows has no floppy type of its own: a removable drive counts as floppy when its letter is
    // A or B, in either case, while E: stays removable.
    const struct { UINT windows; const wchar_t* root; DWORD expected; } cases[] = {
        {DRIVE_CDROM, L"D:\\", DRIVE_DEVICE_OPTICAL}, {DRIVE_RAMDISK, L"R:\\", DRIVE_DEVICE_RAMDISK},
        {DRIVE_REMOVABLE, L"A:\\", DRIVE_DEVICE_FLOPPY}, {DRIVE_REMOVABLE, L"b:\\", DRIVE_DEVICE_FLOPPY},
        {DRIVE_REMOVABLE, L"E:\\", DRIVE_DEVICE_REMOVABLE}, {DRIVE_FIXED, L"C:\\", DRIVE_DEVICE_FIXED},
        {DRIVE_REMOTE, L"N:\\", DRIVE_DEVICE_NETWORK}, {DRIVE_NO_ROOT_DIR, L"Q:\\", DRIVE_DEVICE_NO_ROOT},
        {DRIVE_UNKNOWN, L"U:\\", DRIVE_DEVICE_UNKNOWN}};
    VyxDriveTypeFunction old = SetDriveTypeFunction(FakeDriveType);
    for (const auto& c : cases) {
        g_fakeDriveType = c.windows;
        EXPECT_EQ(c.expected, GetDriveDeviceType(c.root)) << c.windows << " " << static_cast<const void*>(c.root);
    }
    // Put back before the last two checks, which ask Windows itself and expect C: to be a fixed
    // drive.
    SetDriveTypeFunction(old);
    EXPECT_EQ(static_cast<DWORD>(DRIVE_DEVICE_FIXED), GetDriveDeviceType(L"C:\\")) << "the real C: drive";
    EXPECT_EQ(static_cast<DWORD>(DRIVE_DEVICE_NO_ROOT), GetDriveDeviceType(L""));
}

TEST(TextLines, LinesAreSplitAtLineFeedsWithTheirCarriageReturnsDropped)
{
    // Longer than 65535 characters, so a length kept in 16 bits would cut the line.
    const std::wstring longLine(70000, L'x');
    // A line feed ends a line and does not open another: "one\\r\\ntwo\\n" gives two lines,
    // "\\r\\n" one empty line and an empty text none. A carriage return is dropped only directly
    // before a line feed, so one inside a line stays.
    const struct
    {
        std::wstring text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", {}},
        {L"one", {L"one"}},
        {L"one\r\ntwo\n", {L"one", L"two"}},
        {L"a\n\nb", {L"a", L"", L"b"}},
        {L"\r\n", {L""}},
        {L"cr\rinside\r\n", {L"cr\rinside"}},
        {longLine + L"\r\nend", {longLine, L"end"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.lines, SplitTextLines(c.text)) << c.text.substr(0, 20).c_str();
}
