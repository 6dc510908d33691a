// The job script object on real INI files: defaults, every setting through a save and a load,
// merging loads, copies, failing saves and damaged scripts, the user's own named filters, the
// exclusion list, the configuration values and the order a selection is applied in.
#include "CJobScript.h"
#include "ScriptRules.h"
#include "CFilterCollection.h"
#include "JobScriptTestSupport.h"
#include "Profile.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

using jobtest::FileExists;
using jobtest::ReadBytes;
using jobtest::U8;
using jobtest::W;

namespace {

// A short name for the class, needed in the many pointers to members below.
typedef CJobScript J;

// Describes a number by a pointer to its member, so that filling, comparing and checking defaults
// are loops over one table. A new setting is covered by those loops once it has a row here.
struct IntField
{
    const char* name;
    int J::*field;
    int defaultValue;
};

// Has no default column, because each text starts out empty.
struct TextField
{
    const char* name;
    CString J::*field;
};

// As for the texts, the expected start value is the same for each id: twenty zero bytes.
struct IdField
{
    const char* name;
    SdsId J::*field;
};

// The name is made from the member itself, so the label in a failure message cannot differ from
// the field that was compared.
#define INT_FIELD(f, d) {#f, &J::f, d}
#define TEXT_FIELD(f) {#f, &J::f}

// Every stored number of a job, with its default.
const IntField kStoredNumbers[] = {
    INT_FIELD(ScriptVersion, 1), INT_FIELD(JobType, 0), INT_FIELD(JobOwner, 0), INT_FIELD(RunAsLoggedIn, 0),
    INT_FIELD(WizardMode, 0), INT_FIELD(MediaLogicalId, 0), INT_FIELD(SessionLogicalId, 0),
    INT_FIELD(BackupType, 0), INT_FIELD(BackupWriteMode, 1), INT_FIELD(BackupEnableVSS, 1), INT_FIELD(BackupVerify, 1),
    INT_FIELD(BackupACL, 1), INT_FIELD(BackupCompressFiles, 1), INT_FIELD(BackupEncryptFiles, 0),
    INT_FIELD(BackupEjectMedia, 0), INT_FIELD(BackupForceDatabaseFull, 1), INT_FIELD(BackupDeviceDLMEnable, 0),
    INT_FIELD(BackupEmptyFolder, 1),
    INT_FIELD(CopyType, 0), INT_FIELD(CopyFileExist, 2), INT_FIELD(CopyEnableVSS, 1), INT_FIELD(CopyVerify, 1),
    INT_FIELD(CopyACL, 1), INT_FIELD(CopyDeviceDLMEnable, 0), INT_FIELD(CopyEmptyFolder, 1),
    INT_FIELD(RestoreLocation, 0), INT_FIELD(RestoreFileExist, 2), INT_FIELD(RestoreEjectMedia, 0),
    INT_FIELD(RestoreACL, 1), INT_FIELD(RestoreFinalize, 1), INT_FIELD(RestoreEmptyFolder, 1),
    INT_FIELD(GroomCount, 10), INT_FIELD(GroomAgeNum, 1), INT_FIELD(GroomAgeType, 3), INT_FIELD(GroomSelectType, 2),
    INT_FIELD(GroomBackupType, 2), INT_FIELD(GroomMediaType, 2), INT_FIELD(GroomDeleteFull, 1),
    INT_FIELD(GroomOnWarnings, 0), INT_FIELD(GroomMaxWarnings, 0), INT_FIELD(GroomOnErrors, 0),
    INT_FIELD(GroomMaxErrors, 0), INT_FIELD(GroomReadOnly, 0), INT_FIELD(GroomBkpMustGo, 1),
    INT_FIELD(EmailLog, 0), INT_FIELD(EmailLogAttachment, 0), INT_FIELD(PrintLog, 0), INT_FIELD(LogWriteOpt, 2),
    INT_FIELD(LogNotifyOpt, 0), INT_FIELD(UpdateNotify, 1), INT_FIELD(UpdateAutorun, 1),
    INT_FIELD(ChunkSize, 0),
    INT_FIELD(OverwriteDR, 1), INT_FIELD(RekovoType, 0), INT_FIELD(DRImageType, 0), INT_FIELD(DRCompress, 1),
    INT_FIELD(DRVerify, 0), INT_FIELD(DRSettingsVersion, 2),
    INT_FIELD(VirusEnabled, 0), INT_FIELD(VirusAction, 0),
    INT_FIELD(SMTPAuth, 0), INT_FIELD(Retries, 1), INT_FIELD(Timeout, 5), INT_FIELD(SMTPPort, 25), INT_FIELD(UseSSL, 0),
    INT_FIELD(AutoRefreshRstOnTabSwitch, 1), INT_FIELD(ZelqDeviceControl, 0),
    INT_FIELD(WizWeeklyDay, 0), INT_FIELD(WizBackupModel, 0), INT_FIELD(WizUseScheduler, 0), INT_FIELD(WizRanFull, 0),
};

// The values taken from "$prefix$config.ini", with their defaults.
const IntField kConfigNumbers[] = {
    INT_FIELD(FakeBuild99, 0), INT_FIELD(MaxTempFiles, 100), INT_FIELD(MaxLogFiles, 100), INT_FIELD(InitialView, 0),
    INT_FIELD(SortedBackupRestore, 1), INT_FIELD(LogArchiveBitSkippedFiles, 0), INT_FIELD(sizeMBSystemDrive, 1500),
    INT_FIELD(sizeMBTempDirectory, 1500),
};

// The order matters to the filling loop, which numbers the texts by their position here.
const TextField kStoredTexts[] = {
    TEXT_FIELD(RunAsDomain), TEXT_FIELD(RunAsUser), TEXT_FIELD(ScriptSource), TEXT_FIELD(DeviceClassId),
    TEXT_FIELD(DeviceName), TEXT_FIELD(DeviceUnit), TEXT_FIELD(DeviceDomain), TEXT_FIELD(DeviceUsername),
    TEXT_FIELD(MediaName), TEXT_FIELD(MediaExtension), TEXT_FIELD(SessionName), TEXT_FIELD(RestoreRedirect),
    TEXT_FIELD(GroomOnName), TEXT_FIELD(BaseImageFile), TEXT_FIELD(BaseImageFirst), TEXT_FIELD(BackupRunBefore),
    TEXT_FIELD(BackupRunAfter), TEXT_FIELD(RestoreRunBefore), TEXT_FIELD(RestoreRunAfter), TEXT_FIELD(CopyRunBefore),
    TEXT_FIELD(CopyRunAfter), TEXT_FIELD(EmailSendTo), TEXT_FIELD(EmailSendCC), TEXT_FIELD(SMTPHost),
    TEXT_FIELD(EmailSenderName), TEXT_FIELD(EmailSender), TEXT_FIELD(EmailUserName), TEXT_FIELD(EmailSubject),
    TEXT_FIELD(EmailAttach),
};

// Kept apart from the plain texts because a save stores them encoded and their longest length
// differs.
const TextField kSecrets[] = {
    TEXT_FIELD(RunAsPassword), TEXT_FIELD(DevicePassword), TEXT_FIELD(EmailPassword), TEXT_FIELD(SecretKey),
};

const IdField kIds[] = {{"DeviceId", &J::DeviceId}, {"MediaId", &J::MediaId}, {"SessionId", &J::SessionId}};

// Every key a save writes, by section.
const char* const kWrittenKeys[][2] = {
    {"script", "ScriptVersion"},
    {"jobInfo", "JobType"}, {"jobInfo", "JobOwner"}, {"jobInfo", "RunAsLoggedIn"}, {"jobInfo", "RunAsDomain"},
    {"jobInfo", "RunAsUser"}, {"jobInfo", "RunAsPassword"}, {"jobInfo", "ScriptSource"}, {"jobInfo", "WizardMode"},
    {"select", "path.numberOfItems"}, {"preselect", "name.numberOfItems"},
    {"device", "DeviceClassId"}, {"device", "DeviceId"}, {"device", "DeviceName"}, {"device", "DeviceUnit"},
    {"device", "DeviceDomain"}, {"device", "DeviceUsername"}, {"device", "DevicePassword"}, {"device", "MediaId"},
    {"device", "MediaName"}, {"device", "MediaExtension"}, {"device", "MediaLogicalId"}, {"device", "SessionId"},
    {"device", "SessionName"}, {"device", "SessionLogicalId"},
    {"backup", "BackupType"}, {"backup", "BackupWriteMode"}, {"backup", "BackupEjectMedia"},
    {"backup", "BackupCompressFiles"}, {"backup", "BackupEncryptFiles"}, {"backup", "BackupVerify"},
    {"backup", "BackupACL"}, {"backup", "BackupEnableVSS"}, {"backup", "BackupForceDatabaseFull"},
    {"backup", "BackupDeviceDLMEnable"}, {"backup", "BackupEmptyFolder"},
    {"copy", "CopyType"}, {"copy", "CopyACL"}, {"copy", "CopyVerify"}, {"copy", "CopyEnableVSS"},
    {"copy", "CopyFileExist"}, {"copy", "CopyDeviceDLMEnable"}, {"copy", "CopyEmptyFolder"},
    {"restore", "RestoreFileExist"}, {"restore", "RestoreLocation"}, {"restore", "RestoreRedirect"},
    {"restore", "RestoreEjectMedia"}, {"restore", "RestoreFinalize"}, {"restore", "RestoreACL"},
    {"restore", "RestoreEmptyFolder"},
    {"retention", "GroomCount"}, {"retention", "GroomAgeNum"}, {"retention", "GroomAgeType"},
    {"retention", "GroomSelectType"}, {"retention", "GroomBackupType"}, {"retention", "GroomMediaType"},
    {"retention", "GroomDeleteFull"}, {"retention", "GroomOnWarnings"}, {"retention", "GroomMaxWarnings"},
    {"retention", "GroomOnErrors"}, {"retention", "GroomMaxErrors"}, {"retention", "GroomReadOnly"},
    {"retention", "GroomBkpMustGo"}, {"retention", "GroomOnName"},
    {"logs", "EmailLogAttachment"}, {"logs", "EmailLog"}, {"logs", "PrintLog"}, {"logs", "LogWriteOpt"},
    {"logs", "LogNotifyOpt"}, {"logs", "UpdateNotify"}, {"logs", "UpdateAutorun"},
    {"security", "SecretKey"}, {"operations", "ChunkSize"},
    {"DR", "BaseImageFile"}, {"DR", "BaseImageFirst"}, {"DR", "OverwriteDR"}, {"DR", "RekovoType"},
    {"DR", "DRImageType"}, {"DR", "DRCompress"}, {"DR", "DRVerify"}, {"DR", "DRSettingsVersion"},
    {"run before/after operations", "BackupRunBefore"}, {"run before/after operations", "BackupRunAfter"},
    {"run before/after operations", "RestoreRunBefore"}, {"run before/after operations", "RestoreRunAfter"},
    {"run before/after operations", "CopyRunBefore"}, {"run before/after operations", "CopyRunAfter"},
    {"virus", "VirusEnabled"}, {"virus", "VirusAction"},
    {"email", "EmailSendTo"}, {"email", "EmailSendCC"}, {"email", "EmailSender"}, {"email", "EmailSenderName"},
    {"email", "EmailUserName"}, {"email", "EmailPassword"}, {"email", "EmailSubject"}, {"email", "SMTPHost"},
    {"email", "SMTPAuth"}, {"email", "EmailAttach"}, {"email", "Retries"}, {"email", "Timeout"},
    {"email", "SMTPPort"}, {"email", "UseSSL"},
    {"advanceoptions", "AutoRefreshRstOnTabSwitch"}, {"advanceoptions", "ZelqDeviceControl"},
    {"appwizard", "WizWeeklyDay"}, {"appwizard", "WizBackupModel"}, {"appwizard", "WizUseScheduler"},
    {"appwizard", "WizRanFull"},
};

// A path of more than 600 characters with letters outside ASCII.
std::wstring LongPath()
{
    // Comes to 769 characters: 12 for the start, 750 for the forty folders and 7 for the file
    // name. That is well beyond MAX_PATH, and the UTF-8 form is longer still.
    std::wstring path = L"D:\\Sicherung";
    for (int i = 0; i < 40; ++i)
        path += L"\\Verzeichnis-\x00E4\x00F6\x00FC-" + std::to_wstring(i);
    return path + L"\\\x6587\x66F8.txt";
}

// Gives twenty bytes that differ from each other, so a lost, swapped or shifted byte shows. For
// seed 41 they run 41, 54, 67 and so on, wrapping at 256 to end with 32.
SdsId MakeId(BYTE seed)
{
    SdsId id;
    for (int i = 0; i < 20; ++i)
        id.value[i] = static_cast<BYTE>(seed + i * 13);
    return id;
}

bool SameId(const SdsId& a, const SdsId& b)
{
    return memcmp(a.value, b.value, sizeof(a.value)) == 0;
}

// Switches on most of the conditions and fills name, path and description, so a condition lost on
// the way to the file or back is noticed. The name may be empty, as for the job's own filter.
CFilter MakeFilter(const wchar_t* name, const wchar_t* path)
{
    CFilter f;
    wcscpy(f.name, name);
    wcscpy(f.path, path);
    wcscpy(f.Description, L"Beschreibung \x00E4 \x6587");
    f.IconId = 7;
    f.MinimumSizeEnable = 1;
    // This size and the maximum below do not fit in 32 bits, so losing the upper half in a save or
    // load would show.
    f.MinimumSize = 0x123456789ALL;
    f.MaximumSizeEnable = 1;
    f.MaximumSize = 5LL << 40;
    f.CreateDateMinimumEnable = 1;
    f.CreateDateMinimum = 1000000000LL;
    f.AccessDateMaximumEnable = 1;
    // Also above 32 bits, to check the same for a date.
    f.AccessDateMaximum = 0x1FFFFFFFFLL;
    f.ModifyDateMinimumEnable = 1;
    f.ModifyDateMinimum = 1600000000LL;
    f.ModifyDateMaximumEnable = 1;
    f.ModifyDateMaximum = 1700000000LL;
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.doc; *.xls; Bericht-\x00FC*");
    f.ExcludeMaskEnable = 1;
    wcscpy(f.ExcludeMask, L"~*.tmp");
    f.RequiredAttributesEnable = 1;
    f.RequiredAttributes = FILE_ATTRIBUTE_ARCHIVE;
    f.ExcludeAttributesEnable = 1;
    f.ExcludeAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return f;
}

// Compares name, description, path, icon and required attributes here and leaves the remaining
// conditions to the shared helper. The trace adds the caller's label to each failure.
void ExpectSameFilter(const JBR_FILTER& a, const JBR_FILTER& b, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_STREQ(a.Description, b.Description);
    EXPECT_STREQ(a.path, b.path);
    EXPECT_EQ(a.IconId, b.IconId);
    jobtest::ExpectSameFilterConditions(a, b);
    EXPECT_EQ(a.RequiredAttributesEnable, b.RequiredAttributesEnable);
    EXPECT_EQ(a.RequiredAttributes, b.RequiredAttributes);
}

// Entries come in tree order with their mark in front, such as +C:\Alt for a selected path and
// -C:\Alt\Tmp for a deselected one.
std::vector<std::wstring> SelectionOf(const CSelectionSet& set)
{
    CStringArray list;
    set.GetSelectionList(list);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        out.push_back(W(list.GetAt(i)));
    return out;
}

// Takes its argument by value, so the caller's list keeps its order.
std::vector<std::wstring> Sorted(std::vector<std::wstring> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Gives the names in the order the set holds them, which the tests rely on when a load adds to
// existing filters.
std::vector<std::wstring> FilterNamesOf(const CSelectionSet& set)
{
    CStringArray names;
    set.GetFilterNames(names);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        out.push_back(W(names.GetAt(i)));
    return out;
}

// A stored value of a script, or "<absent>".
std::string StoredValue(const std::wstring& path, const char* section, const char* key)
{
    // Reads the file through the profile functions and not through the job class, so an error that
    // a save and a load have in common cannot hide.
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, U8(path).c_str(), SVC_PROFILE_READ, &profile) != 0)
        return "<no file>";
    char value[8192];
    // The default tells a missing key from one that is stored empty.
    const DWORD rc = SvcGetProfileString(profile, section, key, "<absent>", sizeof(value), value);
    SvcReleaseProfile(profile);
    return rc == 0 ? std::string(value) : "<error>";
}

// Looks for a first key, so a section heading with no keys under it counts as absent.
bool HasSection(const std::wstring& path, const char* section)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, U8(path).c_str(), SVC_PROFILE_READ, &profile) != 0)
        return false;
    char key[512], value[8192];
    // A missing section and a file that cannot be opened both give false, so pair a false result
    // with a check that the file was written.
    const DWORD rc = SvcGetFirstProfileKeyEx(profile, section, sizeof(key), key, sizeof(value), value);
    SvcReleaseProfile(profile);
    return rc == 0;
}

// Adds a script folder and the comparison helpers to the base fixture, which supplies the data
// root with its configuration, exclusion and filter files.
class JobScriptTest : public jobtest::DataRootTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because it prepares the data root that the jobs read their
        // configuration from.
        DataRootTest::SetUp();
        // The name holds letters outside ASCII, so each save and load through it also exercises
        // the path conversion.
        m_script = m_dir / L"Job \x00E4\x6587.scr";
    }

    // Fills every stored setting with a value of its own that is not its default.
    static void FillEverySetting(CJobScript& job)
    {
        int n = 0;
        for (const IntField& f : kStoredNumbers) {
            // Numbers depend on the position: the 1st gets 1001, the 5th -5007 and the 7th
            // 2147483640. So signs and values near the upper limit are covered, and two swapped
            // fields differ.
            ++n;
            job.*f.field = n % 5 == 0 ? -(n * 1000 + 7) : (n % 7 == 0 ? 0x7FFFFFFF - n : 1000 + n);
        }
        n = 0;
        for (const TextField& f : kStoredTexts) {
            ++n;
            // Each text carries its number, an umlaut, two Chinese characters and a surrogate
            // pair, which take two, three and four bytes per character in UTF-8.
            job.*f.field = (L"Wert " + std::to_wstring(n) + L" J\x00F6rg \x6587\x66F8 \xD83D\xDCC1").c_str();
        }
        // Texts an INI line could get wrong.
        job.RestoreRedirect = LongPath().c_str();
        // This and the next lines replace numbered values set by the loop, so they must come after
        // it.
        job.EmailSubject = L"  blanks at both ends  ";
        job.EmailAttach = L"\"quoted\"";
        job.BackupRunBefore = L"cmd /c \"a=b; c[d]\" # no comment";
        job.GroomOnName = L";not a comment";
        n = 0;
        for (const TextField& f : kSecrets) {
            ++n;
            job.*f.field = (L"P\x00E4ssw\x00F6rd-" + std::to_wstring(n) + L" \x5BC6").c_str();
        }
        job.SecretKey = L"line one\r\nline two";  // a secret is stored encoded, line breaks and all
        BYTE seed = 1;
        // The seed grows before it is used, so the three ids start with 41, 81 and 121.
        for (const IdField& f : kIds)
            job.*f.field = MakeId(seed += 40);
        job.SetJobFilter(MakeFilter(L"Auftrag", L""));
        // The selection mixes a folder, a deselected folder inside it, a network path, a very long
        // path and an object that is not a path at all.
        job.Select(L"C:\\Users\\J\x00F6rg\\Documents");
        job.Deselect(L"C:\\Users\\J\x00F6rg\\Documents\\Temp");
        job.Select(L"\\\\server\\share\\Daten");
        job.Select(LongPath().c_str());
        job.Select(L"System State");
        // No predefined filter has this name, so the script has to carry its whole content and not
        // just the name.
        job.AddFilter(MakeFilter(L"Meine Dateien \x00FC", L"C:\\Users\\:?\\:*\\Projekte"));
    }

    // Covers what a script stores. The configuration values, the script path and the exclusion
    // list are left out, because they do not travel with a save.
    static void ExpectSameSettings(const CJobScript& expected, const CJobScript& actual)
    {
        for (const IntField& f : kStoredNumbers)
            EXPECT_EQ(expected.*f.field, actual.*f.field) << f.name;
        for (const TextField& f : kStoredTexts)
            EXPECT_EQ(W(expected.*f.field), W(actual.*f.field)) << f.name;
        for (const TextField& f : kSecrets)
            EXPECT_EQ(W(expected.*f.field), W(actual.*f.field)) << f.name;
        for (const IdField& f : kIds)
            EXPECT_TRUE(SameId(expected.*f.field, actual.*f.field)) << f.name;
        CFilter a, b;
        expected.GetJobFilter(a);
        actual.GetJobFilter(b);
        ExpectSameFilter(a, b, "job filter");
        // Sorted on both sides, because loading builds the tree anew and a new node goes in front
        // of its siblings, so the order may differ.
        EXPECT_EQ(Sorted(SelectionOf(expected)), Sorted(SelectionOf(actual)));
        // Fatal, so the loop below does not read filters that one side does not have. It ends this
        // helper but not the calling test.
        ASSERT_EQ(expected.GetFilterCount(), actual.GetFilterCount());
        for (int i = 0; i < expected.GetFilterCount(); ++i) {
            CFilter x, y;
            expected.GetFilterAt(i, x);
            actual.GetFilterAt(i, y);
            ExpectSameFilter(x, y, "named filter");
        }
    }

    // The predefined filter "Office" in the filter folder.
    void WriteOfficeFilter() const
    {
        // The heading and keys are those of a filter file; the name inside, not the file name, is
        // what scripts refer to.
        WriteRootFile(L"Filters\\office.flt",
                      "[predefinedFilter]\r\nname=Office\r\ndesc=Office documents\r\npath=C:\\:*\r\n"
                      "includeMask=*.doc;*.xls\r\nicon=3\r\n");
    }

    // Uses one file name throughout, so each call replaces the fixture of the call before.
    std::wstring WriteScript(const std::string& text) const { return m_dir.WriteFile(L"fixture.scr", text); }

    vyxtest::TempDir m_dir;
    // Where saves go. The file does not exist until a test writes it.
    std::wstring m_script;
};

} // namespace

// ---- defaults ------------------------------------------------------------------------------------

TEST_F(JobScriptTest, ANewJobHasTheDefaultsOfEverySetting)
{
    CJobScript job;
    for (const IntField& f : kStoredNumbers)
        EXPECT_EQ(f.defaultValue, job.*f.field) << f.name;
    for (const IntField& f : kConfigNumbers)
        EXPECT_EQ(f.defaultValue, job.*f.field) << f.name;
    for (const TextField& f : kStoredTexts)
        EXPECT_TRUE((job.*f.field).IsEmpty()) << f.name;
    for (const TextField& f : kSecrets)
        EXPECT_TRUE((job.*f.field).IsEmpty()) << f.name;
    const SdsId zero = {};
    for (const IdField& f : kIds)
        EXPECT_TRUE(SameId(zero, job.*f.field)) << f.name;
    EXPECT_FALSE(job.IsJobFolderScript);
    EXPECT_FALSE(job.IsSyncScript);
    EXPECT_EQ(0, job.ZelqDeviceClassValue);
    EXPECT_EQ(0, job.ZelqPropertyTypeValue);
    CString path = L"untouched";
    // With no path set the call returns false and empties the string it was given, so a caller
    // never sees its old content.
    EXPECT_FALSE(job.GetScriptPath(path));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_FALSE(job.HasSelection());
    EXPECT_EQ(0, job.GetExclusionList().GetSize());
}

TEST_F(JobScriptTest, AScriptOfOneKeyLoadsThatKeyAndTheConfigurationValues)
{
    // The free-space limits come from a section of their own; the other values share the
    // configuration section.
    WriteConfig("[configuration]\r\nMaxLogFiles=7\r\nMaxTempFiles=8\r\nInitialView=2\r\nFakeBuild99=1\r\n"
                "SortedBackupRestore=0\r\nLogArchiveBitSkippedFiles=1\r\nZelqDeviceControl=4\r\n"
                "[leavefree]\r\nsizeMBSystemDrive=250\r\nsizeMBTempDirectory=300\r\n");
    const std::wstring path = WriteScript("[jobInfo]\r\nJobType=3\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ(Restore, job.JobType);
    // The two skipped fields have other sources here: the job type is in the script and the device
    // control in the configuration file. The rest must still be at their defaults.
    for (const IntField& f : kStoredNumbers)
        if (f.field != &J::JobType && f.field != &J::ZelqDeviceControl) {
            EXPECT_EQ(f.defaultValue, job.*f.field) << f.name;
        }
    EXPECT_EQ(7, job.MaxLogFiles);
    EXPECT_EQ(8, job.MaxTempFiles);
    EXPECT_EQ(2, job.InitialView);
    EXPECT_EQ(1, job.FakeBuild99);
    EXPECT_EQ(0, job.SortedBackupRestore);
    EXPECT_EQ(1, job.LogArchiveBitSkippedFiles);
    EXPECT_EQ(4, job.ZelqDeviceControl) << "from the configuration file";
    EXPECT_EQ(250, job.sizeMBSystemDrive);
    EXPECT_EQ(300, job.sizeMBTempDirectory);
}

TEST_F(JobScriptTest, TheScriptsOwnDeviceControlWinsOverTheConfigurationFile)
{
    // Both files set the value, 4 in the configuration and 9 in the script, and the job ends up
    // with 9.
    WriteConfig("[configuration]\r\nZelqDeviceControl=4\r\n");
    const std::wstring path = WriteScript("[advanceoptions]\r\nZelqDeviceControl=9\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ(9, job.ZelqDeviceControl);
}

// ---- save and load -------------------------------------------------------------------------------

TEST_F(JobScriptTest, EverySettingSurvivesASaveAndALoad)
{
    CJobScript saved;
    FillEverySetting(saved);
    ASSERT_EQ(0u, saved.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));

    // A fresh object, so that equal values can only have come from the file.
    CJobScript loaded;
    ASSERT_EQ(0u, loaded.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    ExpectSameSettings(saved, loaded);
    // The comparison would also hold if both objects had no filters; this rules that out.
    EXPECT_EQ(1, loaded.GetFilterCount());
}

TEST_F(JobScriptTest, SecretsAreStoredOnlyEncoded)
{
    CJobScript job;
    job.RunAsPassword = L"RunAsGeheim1";
    job.DevicePassword = L"DeviceGeheim2";
    job.EmailPassword = L"MailGeheim3";
    job.SecretKey = L"SchluesselGeheim4";
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // Searches the raw bytes of the file, not the decoded values. The secrets are plain ASCII, so
    // they would be found as they are if they had been written unencoded.
    const std::string text = ReadBytes(m_script);
    for (const char* secret : {"RunAsGeheim1", "DeviceGeheim2", "MailGeheim3", "SchluesselGeheim4"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret << " in the clear in\n" << text;
    // Without this check a save that simply left the secrets out would pass.
    for (const char* key : {"RunAsPassword", "DevicePassword", "EmailPassword", "SecretKey"})
        EXPECT_NE(std::string::npos, text.find(std::string(key) + "=")) << key;
}

TEST_F(JobScriptTest, ASaveWritesEveryKeyAndNoEnvironment)
{
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // The job is at its defaults, so this also shows that empty texts and default numbers are
    // written and not skipped.
    for (const auto& entry : kWrittenKeys)
        EXPECT_NE("<absent>", StoredValue(m_script, entry[0], entry[1])) << entry[0] << "/" << entry[1];
    EXPECT_FALSE(HasSection(m_script, "Environment variable"));
    EXPECT_EQ("1", StoredValue(m_script, "script", "ScriptVersion"));
    // The id is written as two digits per byte, so twenty zero bytes give forty zeros.
    EXPECT_EQ("0000000000000000000000000000000000000000", StoredValue(m_script, "device", "DeviceId"));
}

TEST_F(JobScriptTest, ASaveKeepsWhatElseTheFileHolds)
{
    // Saving goes into the existing file: sections and keys the job does not know must stay.
    const std::wstring path = WriteScript("; written by hand\r\n[Environment variable]\r\nEnv variable.numberOfItems=1\r\n"
                                          "Env variable.item.0=%TEMP%\r\n[custom]\r\nmine=1\r\n");
    CJobScript job;
    job.JobType = Copy;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, path.c_str()));
    EXPECT_EQ("%TEMP%", StoredValue(path, "Environment variable", "Env variable.item.0"));
    EXPECT_EQ("1", StoredValue(path, "custom", "mine"));
    // The file had no job section before, so this shows that the new values were written next to
    // the kept ones.
    EXPECT_EQ("5", StoredValue(path, "jobInfo", "JobType"));
}

TEST_F(JobScriptTest, ALoadMergesIntoWhatTheObjectHolds)
{
    WriteOfficeFilter();
    const std::wstring path = WriteScript("[jobInfo]\r\nJobType=3\r\n[select]\r\npath.numberOfItems=1\r\n"
                                          "path.item.0=+D:\\Neu\r\n[preselect]\r\nname.numberOfItems=1\r\n"
                                          "name.item.0=office\r\n");
    CJobScript job;
    // Values in the object before the load. The script mentions the job type but not the backup
    // type or device name, which separates replacing from keeping.
    job.JobType = Copy;
    job.BackupType = Differential;
    job.DeviceName = L"Alt";
    job.Select(L"C:\\Alt");
    job.Select(L"C:\\Zweit");
    job.Deselect(L"C:\\Alt\\Tmp");
    job.AddFilter(MakeFilter(L"Meins", L"C:\\x"));
    // Taken from the object before the load, so the check does not depend on how the tree orders
    // the three older marks.
    std::vector<std::wstring> expected = SelectionOf(job);
    expected.insert(expected.begin(), L"+D:\\Neu");  // a new top-level node comes first
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ(Restore, job.JobType);
    EXPECT_EQ(Differential, job.BackupType) << "not in the file: kept";
    EXPECT_EQ(L"Alt", W(job.DeviceName));
    EXPECT_EQ(expected, SelectionOf(job)) << "the marks are added, the tree keeps its order";
    // The script's name.item.0=office finds the predefined filter without regard to case, takes
    // over its spelling and goes behind the filter already there.
    EXPECT_EQ((std::vector<std::wstring>{L"Meins", L"Office"}), FilterNamesOf(job));
}

TEST_F(JobScriptTest, LongestTextsThatFitRoundTrip)
{
    CJobScript job;
    // The limit is in UTF-8 bytes, not characters. The character in the next text takes three
    // bytes, so 1365 of them make 4095 as well.
    job.RestoreRedirect = CString(L'x', 4095);              // 4095 bytes of UTF-8
    job.DeviceName = CString(L'\x6587', 1365);              // 4095 bytes
    job.SecretKey = CString(L'k', 1023);                   // the longest secret
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // A second object, since the first still holds the long texts and would hide a failed load.
    CJobScript back;
    ASSERT_EQ(0u, back.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    EXPECT_EQ(4095, back.RestoreRedirect.GetLength());
    EXPECT_EQ(W(job.DeviceName), W(back.DeviceName));
    EXPECT_EQ(W(job.SecretKey), W(back.SecretKey));
}

// ---- failing saves -------------------------------------------------------------------------------

TEST_F(JobScriptTest, ASaveThatCannotWriteEveryValueFailsAndLeavesTheFileAsItWas)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(CJobScript&);
    };
    // Each entry spoils one value, spread over plain texts, secrets, the selection and the
    // filters. A text of 1366 three-byte characters makes 4098 bytes and is refused, though its
    // character count is far below 4095.
    const Case cases[] = {
        {"line break in a text", [](CJobScript& j) { j.DeviceName = L"two\r\nlines"; }},
        {"line feed in the last section", [](CJobScript& j) { j.EmailAttach = L"a\nb"; }},
        {"line break in a selected path", [](CJobScript& j) { j.Select(L"C:\\a\nb"); }},
        {"text too long to read back", [](CJobScript& j) { j.RestoreRedirect = CString(L'x', 4096); }},
        {"non-ASCII text too long to read back", [](CJobScript& j) { j.SessionName = CString(L'\x6587', 1366); }},
        {"secret too long to read back", [](CJobScript& j) { j.EmailPassword = CString(L'p', 1024); }},
        {"line break in the job filter", [](CJobScript& j) {
             // The line break sits in the filter's path, so the job's own filter is checked as
             // well as the named ones.
             CFilter f;
             wcscpy(f.path, L"C:\\a\r\nb");
             j.SetJobFilter(f);
         }},
        {"line break in a named filter", [](CJobScript& j) { j.AddFilter(MakeFilter(L"Zwei\nZeilen", L"C:\\")); }},
        {"named filter path too long", [](CJobScript& j) {
             CFilter f = MakeFilter(L"Lang", L"");
             // The path fits its array but takes 1400 * 3 = 4200 bytes in UTF-8, more than can be
             // read back.
             for (int i = 0; i < 1400; ++i)
                 f.path[i] = L'\x6587';
             f.path[1400] = L'\0';
             j.AddFilter(f);
         }},
    };
    // A valid file is saved first, so there is something a failed save could damage.
    CJobScript good;
    good.JobType = Backup;
    good.DeviceName = L"Gut";
    ASSERT_EQ(0u, good.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    const std::string before = ReadBytes(m_script);
    for (const Case& c : cases) {
        CJobScript job;
        job.JobType = Restore;  // would change the file if anything were written
        c.spoil(job);
        // The whole job has to be checked before the file is changed, since a bad value in a late
        // section would otherwise leave the earlier ones already written.
        EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.Serialize(JOBSCRIPT_WRITE, m_script.c_str())) << c.what;
        EXPECT_EQ(before, ReadBytes(m_script)) << c.what;
    }
}

TEST_F(JobScriptTest, ASaveToAPlaceThatCannotHoldTheFileFails)
{
    CJobScript job;
    // Stands where the first save below expects a folder.
    const std::wstring file = m_dir.WriteFile(L"plain.txt", "x");
    EXPECT_NE(0u, job.Serialize(JOBSCRIPT_WRITE, (file + L"\\below.scr").c_str())) << "a folder that is a file";
    EXPECT_NE(0u, job.Serialize(JOBSCRIPT_WRITE, m_dir.Path().c_str())) << "the path of a folder";
    // From here on a proper file exists, with job type 0, which the refused save must not change
    // to 3.
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    ASSERT_TRUE(SetFileAttributesW(m_script.c_str(), FILE_ATTRIBUTE_READONLY));
    job.JobType = Restore;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // The attribute is taken off again so that the temporary folder can be removed.
    SetFileAttributesW(m_script.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("0", StoredValue(m_script, "jobInfo", "JobType"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.Serialize(JOBSCRIPT_WRITE, L""));
    // A copy with neither source nor target, and a mode that does not exist, are refused as bad
    // parameters too.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.Serialize(JOBSCRIPT_COPY, NULL, NULL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.Serialize(7, m_script.c_str()));
}

// ---- damaged scripts -----------------------------------------------------------------------------

TEST_F(JobScriptTest, ADamagedScriptFailsAndChangesNothing)
{
    // Longer than the 4095 bytes a stored text may have, and longer than a mask may be.
    const std::string longText(5000, 'a');
    // The expected code tells the kinds of damage apart: malformed content gives
    // ERROR_INVALID_DATA and a text beyond its limit ERROR_INSUFFICIENT_BUFFER.
    struct Case
    {
        const char* what;
        std::string text;
        DWORD expected;
    };
    // The first and last entries put a valid job type in front of the bad value. If a load applied
    // values as it read them, the job would change from 5 to 3 before the error was met.
    const Case cases[] = {
        {"number that is not one", "[jobInfo]\r\nJobType=3\r\n[backup]\r\nBackupType=abc\r\n", ERROR_INVALID_DATA},
        {"number out of range", "[retention]\r\nGroomCount=99999999999\r\n", ERROR_INVALID_DATA},
        {"text too long", "[device]\r\nDeviceName=" + longText + "\r\n", ERROR_INSUFFICIENT_BUFFER},
        {"identifier that is not one", "[device]\r\nDeviceId=not-an-id\r\n", ERROR_INVALID_DATA},
        {"secret stored in the clear", "[jobInfo]\r\nRunAsPassword=plain\r\n", ERROR_INVALID_DATA},
        {"list count that is not a number", "[select]\r\npath.numberOfItems=x\r\n", ERROR_INVALID_DATA},
        {"list count beyond the file", "[select]\r\npath.numberOfItems=99999999\r\npath.item.0=+C:\\x\r\n",
         ERROR_INVALID_DATA},
        {"selected path too long", "[select]\r\npath.numberOfItems=1\r\npath.item.0=+" + longText + "\r\n",
         ERROR_INSUFFICIENT_BUFFER},
        {"filter number", "[filter]\r\nsize.fromEnable=1\r\nsize.fromlo=12x\r\n", ERROR_INVALID_DATA},
        {"filter mask too long", "[filter]\r\nincludeMask=" + longText + "\r\n", ERROR_INSUFFICIENT_BUFFER},
        {"stored named filter",
         "[preselect]\r\nname.numberOfItems=1\r\nname.item.0=F\r\n[preselect.filter.0]\r\nname=F\r\nicon=zz\r\n",
         ERROR_INVALID_DATA},
        {"environment list", "[Environment variable]\r\nEnv variable.numberOfItems=many\r\n", ERROR_INVALID_DATA},
        {"last section", "[jobInfo]\r\nJobType=3\r\n[appwizard]\r\nWizRanFull=-\r\n", ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        const std::wstring path = WriteScript(c.text);
        CJobScript job;
        // The object holds a number, a text, a selection, a named filter and a job filter before
        // the load, so each kind of content can be checked afterwards.
        job.JobType = Copy;
        job.DeviceName = L"bleibt";
        job.Select(L"C:\\bleibt");
        job.AddFilter(MakeFilter(L"bleibt", L"C:\\"));
        CFilter jobFilter = MakeFilter(L"", L"");
        job.SetJobFilter(jobFilter);
        EXPECT_EQ(c.expected, job.Serialize(JOBSCRIPT_READ, path.c_str())) << c.what;
        EXPECT_EQ(Copy, job.JobType) << c.what;
        // Was never set here, so it must still be at its default.
        EXPECT_EQ(Full, job.BackupType) << c.what;
        EXPECT_EQ(L"bleibt", W(job.DeviceName)) << c.what;
        EXPECT_EQ((std::vector<std::wstring>{L"+C:\\bleibt"}), SelectionOf(job)) << c.what;
        EXPECT_EQ((std::vector<std::wstring>{L"bleibt"}), FilterNamesOf(job)) << c.what;
        CFilter after;
        job.GetJobFilter(after);
        ExpectSameFilter(jobFilter, after, c.what);
        // The work folders that a successful load adds must not appear either.
        EXPECT_EQ(0, job.GetExclusionList().GetSize()) << c.what;
    }
}

TEST_F(JobScriptTest, AMissingScriptFailsAndChangesNothing)
{
    CJobScript job;
    job.JobType = Copy;
    // A missing file in an existing folder and a missing folder give different codes, so a caller
    // can tell them apart.
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), job.Serialize(JOBSCRIPT_READ, (m_dir / L"none.scr").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
              job.Serialize(JOBSCRIPT_READ, (m_dir / L"none\\none.scr").c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), job.Serialize(JOBSCRIPT_READ, L""));
    EXPECT_EQ(Copy, job.JobType);
    EXPECT_EQ(0, job.GetExclusionList().GetSize()) << "nothing read, not even the exclusions";
}

TEST_F(JobScriptTest, AScriptWithNoKeysIsAJobWithItsDefaults)
{
    // One section heading is enough to make it a script, in contrast to the empty file that the
    // next test expects to be refused.
    const std::wstring path = WriteScript("[jobInfo]\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ(Unspecified, job.JobType);
    EXPECT_FALSE(job.HasSelection());
}

// An empty file, a byte-order mark alone, UTF-16 big-endian text, a binary file and a file larger
// than any script are no job scripts: refused as damaged ones are, the object unchanged.
TEST_F(JobScriptTest, FilesThatAreNoScriptsAreRefused)
{
    std::string large = "[device]\r\nDeviceName=";
    // With the 21 bytes already there, the file is 21 bytes above the limit.
    large.append(jobscript::kMaxScriptFileSize, 'x');
    // The two texts with zero bytes inside are given with their length, 18 and 16, because a plain
    // literal would end at the first zero.
    const struct
    {
        const char* what;
        std::string bytes;
        DWORD expected;
    } cases[] = {
        {"empty", std::string(), ERROR_INVALID_DATA},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ERROR_INVALID_DATA},
        {"UTF-16 mark alone", "\xFF\xFE", ERROR_INVALID_DATA},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0[\0d\0e\0v\0i\0c\0e\0]", 18), ERROR_INVALID_DATA},
        {"binary", std::string("MZ\x90\0\x03\0\0\0[device]", 16), ERROR_INVALID_DATA},
        {"too large", large, ERROR_FILE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        const std::wstring path = WriteScript(c.bytes);
        CJobScript job;
        job.DeviceName = L"kept";
        // Both ways to load must refuse the file with the same code, so neither can skip the
        // check.
        EXPECT_EQ(c.expected, job.LoadScript(path.c_str())) << c.what;
        EXPECT_EQ(c.expected, job.Serialize(JOBSCRIPT_READ, path.c_str())) << c.what;
        EXPECT_EQ(L"kept", W(job.DeviceName)) << c.what;
        // The size must be as before: a refused load does not rewrite the file.
        EXPECT_EQ(c.bytes.size(), ReadBytes(path).size()) << c.what;
    }
}

// ---- the scripts of each job type ----------------------------------------------------------------

TEST_F(JobScriptTest, ScriptsOfEachJobTypeLoad)
{
    // Besides the job type, each case names one member that matters to that type and the value the
    // script gives it.
    struct Case
    {
        const char* what;
        std::string text;
        int jobType;
        int J::*field;
        int value;
    };
    // The numbers are written as they stand in a file and compared with the enumerators, so
    // renumbering an enumerator would break stored scripts and fail here. JobType=5 must load as
    // Copy, for example.
    const Case cases[] = {
        {"backup", "[jobInfo]\r\nJobType=1\r\n[backup]\r\nBackupType=1\r\n[select]\r\npath.numberOfItems=1\r\n"
                   "path.item.0=+C:\\Data\r\n[device]\r\nDeviceClassId=disk://\r\nDeviceName=E:\\\r\n",
         Backup, &J::BackupType, Incremental},
        {"restore", "[jobInfo]\r\nJobType=3\r\n[restore]\r\nRestoreLocation=1\r\nRestoreRedirect=D:\\Back\r\n",
         Restore, &J::RestoreLocation, RestoreToRedirectPath},
        {"copy", "[jobInfo]\r\nJobType=5\r\n[copy]\r\nCopyType=1\r\nCopyFileExist=0\r\n", Copy, &J::CopyType, Mirror},
        {"disaster recovery", "[jobInfo]\r\nJobType=6\r\n[DR]\r\nRekovoType=2\r\nBaseImageFile=E:\\base.qxf\r\n",
         DR, &J::RekovoType, BkpIncr},
        {"retention", "[jobInfo]\r\nJobType=7\r\n[retention]\r\nGroomCount=4\r\nGroomOnName=Nightly\r\n", Groom,
         &J::GroomCount, 4},
        {"verify", "[jobInfo]\r\nJobType=2\r\n[backup]\r\nBackupVerify=0\r\n", Verify, &J::BackupVerify, 0},
    };
    for (const Case& c : cases) {
        const std::wstring path = WriteScript(c.text);
        CJobScript job;
        ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str())) << c.what;
        EXPECT_EQ(c.jobType, job.JobType) << c.what;
        EXPECT_EQ(c.value, job.*c.field) << c.what;
        // And back: what was read is what is written.
        ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str())) << c.what;
        // The third object knows the settings only from the saved file, so the comparison covers
        // reading, writing and reading again.
        CJobScript again;
        ASSERT_EQ(0u, again.Serialize(JOBSCRIPT_READ, m_script.c_str())) << c.what;
        ExpectSameSettings(job, again);
    }
}

// ---- copies --------------------------------------------------------------------------------------

TEST_F(JobScriptTest, ACopyTakesTheSettingsButNotTheFileState)
{
    // The configuration and exclusion files must exist before the source is loaded, because the
    // load is what brings their values into the object.
    WriteConfig("[configuration]\r\nMaxLogFiles=7\r\n");
    WriteExclusions("[exclude]\r\npath.numberOfItems=1\r\npath.item.0=C:\\pagefile.sys\r\n");
    CJobScript source;
    FillEverySetting(source);
    ASSERT_EQ(0u, source.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // The load after the save gives the source the log limit of 7 and an exclusion list, which the
    // checks below depend on.
    ASSERT_EQ(0u, source.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    source.SetScriptPath(m_script.c_str());
    source.IsJobFolderScript = true;
    source.IsSyncScript = true;
    source.ZelqDeviceClassValue = 2;
    source.ZelqPropertyTypeValue = 3;
    wcscpy(source.SyncFilter.name, L"sync");

    CJobScript copy;
    // The call returns the object itself, so it can be chained.
    EXPECT_EQ(&copy, &copy.CopyFrom(source));
    ExpectSameSettings(source, copy);
    CString path;
    EXPECT_FALSE(copy.GetScriptPath(path));
    // The source has 7 from the configuration file, while the copy still has the default of 100.
    EXPECT_EQ(100, copy.MaxLogFiles) << "configuration values are not copied";
    EXPECT_FALSE(copy.IsJobFolderScript);
    EXPECT_FALSE(copy.IsSyncScript);
    EXPECT_EQ(0, copy.ZelqDeviceClassValue);
    EXPECT_EQ(0, copy.ZelqPropertyTypeValue);
    EXPECT_STREQ(L"", copy.SyncFilter.name);
    ASSERT_EQ(source.GetExclusionList().GetSize(), copy.GetExclusionList().GetSize()) << "the exclusions are";
    EXPECT_EQ(L"C:\\pagefile.sys", W(copy.GetExclusionList().GetAt(0)));

    // A copy replaces the tree and the filters rather than adding to them.
    CJobScript other;
    // Something that the source does not have, so leftovers from the target would show in the
    // comparison.
    other.Select(L"Z:\\weg");
    other.AddFilter(MakeFilter(L"weg", L"Z:\\"));
    other.CopyFrom(source);
    EXPECT_EQ(Sorted(SelectionOf(source)), Sorted(SelectionOf(other)));
    EXPECT_EQ(FilterNamesOf(source), FilterNamesOf(other));
}

// ---- named filters -------------------------------------------------------------------------------

TEST_F(JobScriptTest, TheUsersOwnNamedFilterIsKeptInTheScript)
{
    WriteOfficeFilter();
    std::vector<CFilter> predefined;
    // The filter is taken from the predefined list unchanged, because a changed one would be
    // stored in full.
    LoadPredefinedFilters(predefined);
    CFilter office;
    ASSERT_TRUE(FindFilterByName(predefined, L"Office", office));

    CJobScript job;
    // The order fixes the indexes checked below: Office is filter 0 and the user's own is filter
    // 1.
    ASSERT_TRUE(job.AddFilter(office));
    ASSERT_TRUE(job.AddFilter(MakeFilter(L"Meine Fotos \x00FC", L"C:\\Users\\:?\\Pictures")));
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    // Readers that know only the names see both names and find the predefined one.
    EXPECT_EQ("2", StoredValue(m_script, "preselect", "name.numberOfItems"));
    EXPECT_EQ("Office", StoredValue(m_script, "preselect", "name.item.0"));
    EXPECT_EQ(U8(L"Meine Fotos \x00FC"), StoredValue(m_script, "preselect", "name.item.1"));
    EXPECT_FALSE(HasSection(m_script, "preselect.filter.0")) << "the predefined filter comes back by its name";
    // The section's number is the filter's index in the list, so it is 1 here although no section
    // 0 exists.
    EXPECT_EQ(U8(L"C:\\Users\\:?\\Pictures"), StoredValue(m_script, "preselect.filter.1", "path"));

    CJobScript loaded;
    ASSERT_EQ(0u, loaded.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    // Office has to come back with its whole content, which the script does not hold, from the
    // filter folder.
    ExpectSameSettings(job, loaded);

    // Dropping the user's filter drops its section too.
    ASSERT_TRUE(loaded.RemoveFilter(L"Meine Fotos \x00FC"));
    // Saved over the same file, since a stale section can only be left behind there.
    ASSERT_EQ(0u, loaded.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    EXPECT_FALSE(HasSection(m_script, "preselect.filter.1"));
    CJobScript again;
    ASSERT_EQ(0u, again.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{L"Office"}), FilterNamesOf(again));
}

TEST_F(JobScriptTest, AChangedPredefinedFilterIsKeptAsChanged)
{
    WriteOfficeFilter();
    // Has the name of a predefined filter but other content, so the name alone would bring back
    // the wrong one.
    CFilter changed = MakeFilter(L"Office", L"D:\\Akten");
    CJobScript job;
    job.AddFilter(changed);
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, m_script.c_str()));
    CJobScript loaded;
    ASSERT_EQ(0u, loaded.Serialize(JOBSCRIPT_READ, m_script.c_str()));
    CFilter back;
    // The load must prefer the section in the script to the file in the filter folder.
    ASSERT_TRUE(loaded.GetFilter(L"Office", back));
    ExpectSameFilter(changed, back, "changed Office");
}

TEST_F(JobScriptTest, ANameWithoutAFilterIsDroppedOnLoad)
{
    WriteOfficeFilter();
    // A stale section of another name does not stand in for the missing filter.
    const std::wstring path = WriteScript("[preselect]\r\nname.numberOfItems=3\r\nname.item.0=Gone\r\n"
                                          "name.item.1=OFFICE\r\nname.item.2=Stale\r\n"
                                          "[preselect.filter.2]\r\nname=Other\r\npath=C:\\\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{L"Office"}), FilterNamesOf(job));
    // Saving over the same file brings the stored count from 3 down to 1.
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_WRITE, path.c_str()));
    EXPECT_EQ("1", StoredValue(path, "preselect", "name.numberOfItems"));
    EXPECT_FALSE(HasSection(path, "preselect.filter.2")) << "sections beyond the list are removed";
}

// ---- exclusions and configuration ----------------------------------------------------------------

TEST_F(JobScriptTest, ExclusionEntriesBecomePathsAndTheWorkFoldersAreAdded)
{
    SetEnvironmentVariableW(L"VYXJOBTEST_DIR", m_root.Path().c_str());
    // Passing NULL removes the variable, in case the environment already has it.
    SetEnvironmentVariableW(L"VYXJOBTEST_UNSET", NULL);
    // One entry for each rule: the program's folder, a variable with a value, a single percent
    // sign that stays, an unset variable that becomes empty so that \y is left, and a pattern that
    // stays as it is.
    WriteExclusions("[exclude]\r\npath.numberOfItems=5\r\npath.item.0=%APPPATH%\r\n"
                    "path.item.1=%VYXJOBTEST_DIR%\\Config\r\npath.item.2=C:\\50% off\\x\r\n"
                    "path.item.3=%VYXJOBTEST_UNSET%\\y\r\npath.item.4=C:\\:*\\*.tmp\r\n");
    const std::wstring path = WriteScript("[jobInfo]\r\nJobType=1\r\n");

    wchar_t module[MAX_PATH], longForm[MAX_PATH];
    GetModuleFileNameW(NULL, module, MAX_PATH);
    *wcsrchr(module, L'\\') = L'\0';
    // The list holds long path names, while the module path or the temporary folder may be given
    // in the short 8.3 form, so the expected values are converted first.
    ASSERT_NE(0u, GetLongPathNameW(module, longForm, MAX_PATH));
    wchar_t config[MAX_PATH];
    ASSERT_NE(0u, GetLongPathNameW((m_root.Path() + L"\\Config").c_str(), config, MAX_PATH));

    // The entries of the file come first in their own order, followed by the data, work and spool
    // folders.
    const std::vector<std::wstring> expected = {longForm, config, L"C:\\50% off\\x", L"\\y", L"C:\\:*\\*.tmp",
                                                Folder(SVC_FOLDER_DATA), Folder(SVC_FOLDER_WORK),
                                                Folder(SVC_FOLDER_SPOOL)};
    for (int round = 0; round < 2; ++round) {  // a second load replaces the list
        CJobScript job;
        ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
        std::vector<std::wstring> actual;
        for (INT_PTR i = 0; i < job.GetExclusionList().GetSize(); ++i)
            actual.push_back(W(job.GetExclusionList().GetAt(i)));
        EXPECT_EQ(expected, actual);
        if (round == 0) {
            // The exclusion names the folder, and a file inside it counts as excluded too.
            EXPECT_TRUE(job.IsExcluded((m_root.Path() + L"\\Config\\Vyxconfig.ini").c_str()));
        }
    }
    // The environment belongs to the whole test program, so the variable is taken away for the
    // tests that follow.
    SetEnvironmentVariableW(L"VYXJOBTEST_DIR", NULL);
}

TEST_F(JobScriptTest, WithoutAnExclusionFileOnlyTheWorkFoldersAreExcluded)
{
    const std::wstring path = WriteScript("[jobInfo]\r\n");
    CJobScript job;
    // An entry from before the load. It must be gone afterwards, as the list is replaced and not
    // added to; otherwise the count would be 4.
    job.GetExclusionList().Add(L"C:\\earlier");
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    ASSERT_EQ(3, job.GetExclusionList().GetSize());
    EXPECT_EQ(Folder(SVC_FOLDER_DATA), W(job.GetExclusionList().GetAt(0)));
}

// ---- the order a selection is applied in ---------------------------------------------------------

TEST(IsPathLess, OrdersLocalBeforeNetworkThenByComponent)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        bool less;
    };
    // Leading plus signs do not count. A path comes before the paths below it, so C:\a is less
    // than C:\a\b, and the component ab comes after a whatever follows. Equal paths are not less
    // in either direction, which sorting with this function requires.
    const Case cases[] = {
        {L"+C:\\a", L"+C:\\b", true},
        {L"+C:\\b", L"+C:\\a", false},
        {L"+C:\\A", L"C:\\a", false},        // equal without regard to case
        {L"C:\\a", L"++C:\\A", false},
        {L"C:\\zzz", L"\\\\srv\\a", true},    // local before network
        {L"\\\\srv\\a", L"C:\\zzz", false},
        {L"\\\\a\\x", L"\\\\b\\a", true},
        {L"C:\\a\\z", L"C:\\b", true},       // the first differing component decides
        {L"C:\\ab", L"C:\\a\\b", false},
        {L"C:\\a", L"C:\\a\\b", true},
        {L"C:\\a\\b", L"C:\\a", false},
        {L"", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.less, IsPathLess(c.a, c.b)) << U8(c.a) << " < " << U8(c.b);
}

TEST_F(JobScriptTest, ASortedSelectionPutsPluginObjectsFirst)
{
    // Each node made is put first among its siblings, so the tree's order tells the order in
    // which the entries were applied.
    const std::string text = "[select]\r\npath.numberOfItems=5\r\npath.item.0=+C:\\b\r\npath.item.1=+System State\r\n"
                             "path.item.2=+C:\\a\r\npath.item.3=+SQL\\db\r\npath.item.4=+C:\\c\r\n";
    const std::wstring path = WriteScript(text);

    // No configuration file exists yet, so sorting is on by default.
    CJobScript sorted;
    ASSERT_EQ(0u, sorted.Serialize(JOBSCRIPT_READ, path.c_str()));
    // Applied: SQL\db, System State (plug-in objects, smallest first), C:\c, C:\b, C:\a.
    EXPECT_EQ((std::vector<std::wstring>{L"+C:\\a", L"+C:\\b", L"+C:\\c", L"+System State", L"+SQL\\db"}),
              SelectionOf(sorted));

    // The setting is read during a load, so it has to be written before the second object loads
    // the script.
    WriteConfig("[configuration]\r\nSortedBackupRestore=0\r\n");
    // The C: node is made first and so ends up last. Under it b, a and c were added in turn, each
    // in front, which gives c, a, b.
    CJobScript inFileOrder;
    ASSERT_EQ(0u, inFileOrder.Serialize(JOBSCRIPT_READ, path.c_str()));
    // Applied as listed: C:\b, System State, C:\a, SQL\db, C:\c.
    EXPECT_EQ((std::vector<std::wstring>{L"+SQL\\db", L"+System State", L"+C:\\c", L"+C:\\a", L"+C:\\b"}),
              SelectionOf(inFileOrder));
}

TEST_F(JobScriptTest, SelectionEntriesOfOtherKindsAreSkipped)
{
    // The count says 4 but three entries exist, and the third has a mark that is neither plus nor
    // minus. Both the missing entry and the odd one are passed over without failing the load.
    const std::wstring path = WriteScript("[select]\r\npath.numberOfItems=4\r\npath.item.0=+C:\\Data\r\n"
                                          "path.item.1=-C:\\Data\\Tmp\r\npath.item.2=*C:\\odd\r\n");
    CJobScript job;
    ASSERT_EQ(0u, job.Serialize(JOBSCRIPT_READ, path.c_str()));
    EXPECT_EQ((std::vector<std::wstring>{L"+C:\\Data", L"-C:\\Data\\Tmp"}), SelectionOf(job));
    // The file is not listed itself; its state comes from the selected folder above it.
    EXPECT_EQ(static_cast<unsigned long>(SEL_STATE_SELECTED), job.QueryState(L"C:\\Data\\x.txt") & SEL_STATE_SELECTED);
    // The nearer mark decides: the folder is selected further up, but Tmp is deselected, so a file
    // in it is not under a selection.
    EXPECT_EQ(0u, job.QueryState(L"C:\\Data\\Tmp\\x.txt") & SEL_STATE_UNDER_SELECTED);
}
