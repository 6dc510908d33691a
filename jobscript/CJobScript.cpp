// The job script object and its INI format: defaults, and the one routine that reads, writes or
// copies every setting.
//
// Sections of a script, in the order they are processed (keys in the order of the tables below):
//   script, jobInfo                     settings
//   Environment variable                list "Env variable", read only (published as macros)
//   select                              list "path" of "+path" / "-path" marks
//   filter                              the job filter (the sync filter of sync scripts)
//   preselect                           list "name" of the named filters; a filter that is not
//                                       the predefined filter of its name is also kept whole in
//                                       section "preselect.filter.<i>" (i: its index in "name"),
//                                       which readers that do not know it pass over
//   device ... appwizard                settings
// Read on every load from the configuration folder: "$prefix$exc.ini" (exclude: list "path") and
// "$prefix$config.ini" (leavefree, configuration).
#include "Utf8Text.h"
#include "CJobScript.h"
#include "CFilterCollection.h"
#include "Profile.h"
#include "ScriptRules.h"

#include <memory>
#include <string>
#include <vector>
#include <wchar.h>
#include "ScriptFields.h"

namespace {

// ---- text helpers --------------------------------------------------------------------------------

using jobscript_text::FromUtf8;
using jobscript_text::ToUtf8;

// Gives the number of bytes the text takes in UTF-8, without a terminator. FitsBuffer needs this
// because the reading buffers are sized in bytes, while CString counts wide characters.
size_t Utf8Length(const wchar_t* text, size_t length)
{
    // WideCharToMultiByte treats a length of zero as an invalid parameter, so an empty text is
    // answered here.
    if (length == 0)
        return 0;
    // With no output buffer and an output size of 0 the call converts nothing and returns the size
    // needed. Since the length is passed explicitly, that size holds no terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), NULL, 0, NULL, NULL);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// A text a read can take back: its UTF-8 form and the terminator fit the reading buffer.
bool FitsBuffer(const wchar_t* text, size_t length, DWORD bufferSize)
{
    // The comparison is strict so that one byte stays free for the terminator. "Größe" has 5
    // characters but 7 bytes in UTF-8: it fits a buffer of 8 and is refused for a buffer of 7.
    return Utf8Length(text, length) < bufferSize;
}

using jobscript_fields::FieldText;

// Builds the key of one list item, counted from zero: name "path" and index 2 give "path.item.2".
// GetList uses these keys to read the items again one by one, so the format has to stay in step
// with the one the list reader and writer use.
CString ListKey(const wchar_t* name, INT_PTR index)
{
    CString key;
    key.Format(L"%s.item.%d", name, static_cast<int>(index));
    return key;
}

// Index 3 gives "preselect.filter.3". ReadPreselect and WritePreselect both take the section name
// from here, which keeps the two sides in agreement.
CString StoredFilterSection(INT_PTR index)
{
    CString section;
    section.Format(L"preselect.filter.%d", static_cast<int>(index));
    return section;
}

using jobscript_fields::FirstError;

// Every get and put through one profile within one update: one reading of the file, and for
// writes one atomic write of the file at the end, or none when Finish is told so.
class ProfileUpdate
{
public:
    // Begins the update at once and keeps the result in m_rc. The caller has to look at Started()
    // before it uses the profile, since a constructor has no return value.
    explicit ProfileUpdate(HSVCPROFILE profile) : m_profile(profile), m_rc(SvcBeginProfileUpdate(profile)) {}
    // A copy would end the same update a second time from its own destructor, so copying is ruled
    // out.
    ProfileUpdate(const ProfileUpdate&) = delete;
    ProfileUpdate& operator=(const ProfileUpdate&) = delete;
    // An early return between construction and Finish ends up here, and the pending changes are
    // dropped instead of written.
    ~ProfileUpdate() { Finish(false); }
    DWORD Started() const { return m_rc; }
    DWORD Finish(bool write)
    {
        // Covers two cases: the update did not start, and then the error of the start is returned,
        // or it was finished before. Either way SvcEndProfileUpdate is not called, so one
        // successful begin is matched by one end.
        if (m_rc != ERROR_SUCCESS)
            return m_rc;
        // Marks the update as ended before the end call is made. The destructor's Finish(false)
        // then returns at the check above, even when ending the update failed.
        m_rc = ERROR_INVALID_HANDLE;  // finished
        return SvcEndProfileUpdate(m_profile, write ? TRUE : FALSE);
    }

private:
    HSVCPROFILE m_profile;
    DWORD m_rc;
};

// ---- checked reads and writes --------------------------------------------------------------------

// A value that the file cannot hold so that a read gives it back is refused before anything is
// written (the support library refuses line breaks itself).
DWORD PutText(HSVCPROFILE profile, const wchar_t* section, const wchar_t* key, const CString& value)
{
    // Measured against the size of the reading buffer: a longer text could be stored, but a later
    // load would not get it back whole.
    if (!FitsBuffer(value.GetString(), static_cast<size_t>(value.GetLength()), kProfileStringSize))
        return ERROR_INVALID_PARAMETER;
    return ProfilePutString(profile, section, key, value.GetString());
}

DWORD PutSecret(HSVCPROFILE profile, const wchar_t* section, const wchar_t* key, const CString& value)
{
    // Same check as in PutText, but against kProfileEncodedSize. What is measured is the plain
    // text, before ProfilePutEncodedString encodes it.
    if (!FitsBuffer(value.GetString(), static_cast<size_t>(value.GetLength()), kProfileEncodedSize))
        return ERROR_INVALID_PARAMETER;
    return ProfilePutEncodedString(profile, section, key, value.GetString());
}

DWORD PutList(HSVCPROFILE profile, const wchar_t* section, const wchar_t* name, const CStringArray& list)
{
    // All items are checked before the first one is put, so a list with one oversized item is
    // refused as a whole and not left half replaced in the pending update.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CString& item = list.GetAt(i);
        if (!FitsBuffer(item.GetString(), static_cast<size_t>(item.GetLength()), kProfileStringSize))
            return ERROR_INVALID_PARAMETER;
    }
    return ProfilePutStringList(profile, section, name, list);
}

// Reads a list and answers the first item that could not be read (the list reader itself reads a
// damaged item as empty).
DWORD GetList(HSVCPROFILE profile, const wchar_t* section, const wchar_t* name, CStringArray& list)
{
    // The count itself is not used further on. It is read for its return code, so that a damaged
    // "numberOfItems" is reported before the list is read.
    DWORD count = 0;
    DWORD rc = ProfileGetDword(profile, section, (CString(name) + L".numberOfItems").GetString(), count);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = ProfileGetStringList(profile, section, name, list);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Second pass over the items, for the return codes alone: the texts go into a scratch string
    // and list keeps what the list reader delivered. On an error list is already filled, so
    // callers must look at the result before they use it.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        CString item;
        rc = ProfileGetString(profile, section, ListKey(name, i).GetString(), item);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

// CheckFilterSection walks this table and the next one. A filter key that stands in neither is not
// tried, and a damaged value under it would then be passed over by the section reader without an
// error.
const wchar_t* const kFilterTextKeys[] = {L"path", L"name", L"desc", L"excludeMask", L"includeMask"};
const wchar_t* const kFilterNumberKeys[] = {
    L"icon",
    L"requiredAttributes.enable", L"requiredAttributes", L"excludeAttributes.enable", L"excludeAttributes",
    L"dateCreate.fromEnable", L"dateCreate.fromDatelo", L"dateCreate.fromDatehi",
    L"dateCreate.toEnable", L"dateCreate.toDatelo", L"dateCreate.toDatehi",
    L"dateAccess.fromEnable", L"dateAccess.fromDatelo", L"dateAccess.fromDatehi",
    L"dateAccess.toEnable", L"dateAccess.toDatelo", L"dateAccess.toDatehi",
    L"dateModify.fromEnable", L"dateModify.fromDatelo", L"dateModify.fromDatehi",
    L"dateModify.toEnable", L"dateModify.toDatelo", L"dateModify.toDatehi",
    L"size.fromEnable", L"size.fromlo", L"size.fromhi", L"size.toEnable", L"size.tolo", L"size.tohi"};

// The section reader passes over keys it cannot read; a script's filter must not lose a setting
// that way, so every key is tried first.
DWORD CheckFilterSection(HSVCPROFILE profile, const wchar_t* section)
{
    // The values go into locals and are thrown away; what counts is the return code. The first key
    // that cannot be read ends the check with its error.
    for (const wchar_t* key : kFilterTextKeys) {
        CString text;
        const DWORD rc = ProfileGetString(profile, section, key, text);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    for (const wchar_t* key : kFilterNumberKeys) {
        DWORD value = 0;
        const DWORD rc = ProfileGetDword(profile, section, key, value);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}

DWORD ReadFilterChecked(HSVCPROFILE profile, const wchar_t* section, JBR_FILTER& filter)
{
    // The check runs before the filter is touched, so a damaged section leaves the caller's filter
    // as it was.
    const DWORD rc = CheckFilterSection(profile, section);
    if (rc != ERROR_SUCCESS)
        return rc;
    return ProfileReadFilter(profile, section, filter);
}

// Expands to two arguments, the text and its length, as FitsBuffer takes them. It works for arrays
// and not for pointers, because sizeof supplies the capacity. wcsnlen stops at that capacity when
// the array has no terminator.
#define VYX_FIELD_TEXT(f) (f), wcsnlen((f), sizeof(f) / sizeof((f)[0]))

DWORD WriteFilterChecked(HSVCPROFILE profile, const wchar_t* section, const JBR_FILTER& filter)
{
    // The masks are checked just when they are enabled, so an overlong text in a mask that is
    // switched off does not block the write.
    if (!FitsBuffer(VYX_FIELD_TEXT(filter.path), kProfileStringSize) ||
        !FitsBuffer(VYX_FIELD_TEXT(filter.name), kProfileStringSize) ||
        !FitsBuffer(VYX_FIELD_TEXT(filter.Description), kProfileStringSize) ||
        (filter.IncludeMaskEnable && !FitsBuffer(VYX_FIELD_TEXT(filter.IncludeMask), kProfileStringSize)) ||
        (filter.ExcludeMaskEnable && !FitsBuffer(VYX_FIELD_TEXT(filter.ExcludeMask), kProfileStringSize)))
        return ERROR_INVALID_PARAMETER;
    return ProfileWriteFilter(profile, section, filter);
}

// What a filter section keeps of a filter: the parts in use, the masks enabled by their text.
JBR_FILTER StoredForm(const JBR_FILTER& f)
{
    JBR_FILTER s;
    // Clears the whole structure, padding and the tails of the text arrays included, because
    // SameStoredFilter compares raw bytes. It also supplies the terminators: the wcsncpy calls
    // below fill at most capacity minus one characters.
    memset(&s, 0, sizeof(s));
    wcsncpy(s.name, f.name, _countof(s.name) - 1);
    wcsncpy(s.Description, f.Description, _countof(s.Description) - 1);
    wcsncpy(s.path, f.path, _countof(s.path) - 1);
    s.IconId = f.IconId;
    // A limit that is switched off loses its value. A filter with MinimumSizeEnable 0 and
    // MinimumSize 5000 gets the same stored form as one with 0 and 0, since the number has no
    // effect in either.
    auto range = [](long enable, LONGLONG value, long& outEnable, LONGLONG& outValue) {
        outEnable = enable;
        outValue = enable ? value : 0;
    };
    range(f.MinimumSizeEnable, f.MinimumSize, s.MinimumSizeEnable, s.MinimumSize);
    range(f.MaximumSizeEnable, f.MaximumSize, s.MaximumSizeEnable, s.MaximumSize);
    range(f.CreateDateMinimumEnable, f.CreateDateMinimum, s.CreateDateMinimumEnable, s.CreateDateMinimum);
    range(f.CreateDateMaximumEnable, f.CreateDateMaximum, s.CreateDateMaximumEnable, s.CreateDateMaximum);
    range(f.AccessDateMinimumEnable, f.AccessDateMinimum, s.AccessDateMinimumEnable, s.AccessDateMinimum);
    range(f.AccessDateMaximumEnable, f.AccessDateMaximum, s.AccessDateMaximumEnable, s.AccessDateMaximum);
    range(f.ModifyDateMinimumEnable, f.ModifyDateMinimum, s.ModifyDateMinimumEnable, s.ModifyDateMinimum);
    range(f.ModifyDateMaximumEnable, f.ModifyDateMaximum, s.ModifyDateMaximumEnable, s.ModifyDateMaximum);
    if (f.IncludeMaskEnable)
        wcsncpy(s.IncludeMask, f.IncludeMask, _countof(s.IncludeMask) - 1);
    // The flag follows from the text: an enabled mask with empty text becomes a disabled one, and
    // any nonzero flag with a text becomes 1. Filters that differ just in this way compare as
    // equal.
    s.IncludeMaskEnable = s.IncludeMask[0] ? 1 : 0;
    if (f.ExcludeMaskEnable)
        wcsncpy(s.ExcludeMask, f.ExcludeMask, _countof(s.ExcludeMask) - 1);
    s.ExcludeMaskEnable = s.ExcludeMask[0] ? 1 : 0;
    s.RequiredAttributesEnable = f.RequiredAttributesEnable;
    s.RequiredAttributes = f.RequiredAttributesEnable ? f.RequiredAttributes : 0;
    s.ExcludeAttributesEnable = f.ExcludeAttributesEnable;
    s.ExcludeAttributes = f.ExcludeAttributesEnable ? f.ExcludeAttributes : 0;
    return s;
}

bool SameStoredFilter(const JBR_FILTER& a, const JBR_FILTER& b)
{
    // Both sides are normalised first. WritePreselect uses the answer to decide whether the
    // filter's name alone is enough in the script or the filter must be stored in full.
    const JBR_FILTER sa = StoredForm(a);
    const JBR_FILTER sb = StoredForm(b);
    return memcmp(&sa, &sb, sizeof(sa)) == 0;
}

// ---- the plain settings, one table for reading, writing and copying -------------------------------

enum KeyKind { KEY_NUMBER, KEY_TEXT, KEY_SECRET, KEY_ID };

// One row of the settings tables. Of the three member pointers the one that fits kind is set and
// the other two are null, so code that uses a row has to switch on kind first. KEY_TEXT and
// KEY_SECRET share text, because a secret differs in how it is stored in the file and not in its
// type.
struct KeyEntry
{
    const wchar_t* section;
    const wchar_t* key;
    KeyKind kind;
    int CJobScript::*number;
    CString CJobScript::*text;
    SdsId CJobScript::*id;
};

// The four row builders tie the kind to the type of the field: a CString member in a number row
// does not compile. What the compiler cannot tell apart is T and S, so a secret entered with T
// would be written as plain text.
KeyEntry N(const wchar_t* section, const wchar_t* key, int CJobScript::*field)
{
    return KeyEntry{section, key, KEY_NUMBER, field, nullptr, nullptr};
}
KeyEntry T(const wchar_t* section, const wchar_t* key, CString CJobScript::*field)
{
    return KeyEntry{section, key, KEY_TEXT, nullptr, field, nullptr};
}
KeyEntry S(const wchar_t* section, const wchar_t* key, CString CJobScript::*field)
{
    return KeyEntry{section, key, KEY_SECRET, nullptr, field, nullptr};
}
KeyEntry I(const wchar_t* section, const wchar_t* key, SdsId CJobScript::*field)
{
    return KeyEntry{section, key, KEY_ID, nullptr, nullptr, field};
}

// Keeps the rows of the two tables short.
typedef CJobScript J;

// Sections "script" and "jobInfo".
const std::vector<KeyEntry>& HeadKeys()
{
    // Built on the first call and shared from then on. These keys form a table of their own
    // because environment variables, selection and filters are handled between them and the keys
    // of TailKeys.
    static const std::vector<KeyEntry> keys = {
        N(L"script", L"ScriptVersion", &J::ScriptVersion),
        N(L"jobInfo", L"JobType", &J::JobType),
        N(L"jobInfo", L"JobOwner", &J::JobOwner),
        N(L"jobInfo", L"RunAsLoggedIn", &J::RunAsLoggedIn),
        T(L"jobInfo", L"RunAsDomain", &J::RunAsDomain),
        T(L"jobInfo", L"RunAsUser", &J::RunAsUser),
        S(L"jobInfo", L"RunAsPassword", &J::RunAsPassword),
        T(L"jobInfo", L"ScriptSource", &J::ScriptSource),
        N(L"jobInfo", L"WizardMode", &J::WizardMode),
    };
    return keys;
}

// Sections "device" to "appwizard".
const std::vector<KeyEntry>& TailKeys()
{
    // One row here makes a setting take part in reading, writing and copying at once. A new number
    // also needs a default in the constructor, and a new secret an entry in the destructor's list.
    // The row order is the order in which the keys are put into the file.
    static const std::vector<KeyEntry> keys = {
        T(L"device", L"DeviceClassId", &J::DeviceClassId),
        I(L"device", L"DeviceId", &J::DeviceId),
        T(L"device", L"DeviceName", &J::DeviceName),
        T(L"device", L"DeviceUnit", &J::DeviceUnit),
        T(L"device", L"DeviceDomain", &J::DeviceDomain),
        T(L"device", L"DeviceUsername", &J::DeviceUsername),
        S(L"device", L"DevicePassword", &J::DevicePassword),
        I(L"device", L"MediaId", &J::MediaId),
        T(L"device", L"MediaName", &J::MediaName),
        T(L"device", L"MediaExtension", &J::MediaExtension),
        N(L"device", L"MediaLogicalId", &J::MediaLogicalId),
        I(L"device", L"SessionId", &J::SessionId),
        T(L"device", L"SessionName", &J::SessionName),
        N(L"device", L"SessionLogicalId", &J::SessionLogicalId),

        N(L"backup", L"BackupType", &J::BackupType),
        N(L"backup", L"BackupWriteMode", &J::BackupWriteMode),
        N(L"backup", L"BackupEjectMedia", &J::BackupEjectMedia),
        N(L"backup", L"BackupCompressFiles", &J::BackupCompressFiles),
        N(L"backup", L"BackupEncryptFiles", &J::BackupEncryptFiles),
        N(L"backup", L"BackupVerify", &J::BackupVerify),
        N(L"backup", L"BackupACL", &J::BackupACL),
        N(L"backup", L"BackupEnableVSS", &J::BackupEnableVSS),
        N(L"backup", L"BackupForceDatabaseFull", &J::BackupForceDatabaseFull),
        N(L"backup", L"BackupDeviceDLMEnable", &J::BackupDeviceDLMEnable),
        N(L"backup", L"BackupEmptyFolder", &J::BackupEmptyFolder),

        N(L"copy", L"CopyType", &J::CopyType),
        N(L"copy", L"CopyACL", &J::CopyACL),
        N(L"copy", L"CopyVerify", &J::CopyVerify),
        N(L"copy", L"CopyEnableVSS", &J::CopyEnableVSS),
        N(L"copy", L"CopyFileExist", &J::CopyFileExist),
        N(L"copy", L"CopyDeviceDLMEnable", &J::CopyDeviceDLMEnable),
        N(L"copy", L"CopyEmptyFolder", &J::CopyEmptyFolder),

        N(L"restore", L"RestoreFileExist", &J::RestoreFileExist),
        N(L"restore", L"RestoreLocation", &J::RestoreLocation),
        T(L"restore", L"RestoreRedirect", &J::RestoreRedirect),
        N(L"restore", L"RestoreEjectMedia", &J::RestoreEjectMedia),
        N(L"restore", L"RestoreFinalize", &J::RestoreFinalize),
        N(L"restore", L"RestoreACL", &J::RestoreACL),
        N(L"restore", L"RestoreEmptyFolder", &J::RestoreEmptyFolder),

        N(L"retention", L"GroomCount", &J::GroomCount),
        N(L"retention", L"GroomAgeNum", &J::GroomAgeNum),
        N(L"retention", L"GroomAgeType", &J::GroomAgeType),
        N(L"retention", L"GroomSelectType", &J::GroomSelectType),
        N(L"retention", L"GroomBackupType", &J::GroomBackupType),
        N(L"retention", L"GroomMediaType", &J::GroomMediaType),
        N(L"retention", L"GroomDeleteFull", &J::GroomDeleteFull),
        N(L"retention", L"GroomOnWarnings", &J::GroomOnWarnings),
        N(L"retention", L"GroomMaxWarnings", &J::GroomMaxWarnings),
        N(L"retention", L"GroomOnErrors", &J::GroomOnErrors),
        N(L"retention", L"GroomMaxErrors", &J::GroomMaxErrors),
        N(L"retention", L"GroomReadOnly", &J::GroomReadOnly),
        N(L"retention", L"GroomBkpMustGo", &J::GroomBkpMustGo),
        T(L"retention", L"GroomOnName", &J::GroomOnName),

        N(L"logs", L"EmailLogAttachment", &J::EmailLogAttachment),
        N(L"logs", L"EmailLog", &J::EmailLog),
        N(L"logs", L"PrintLog", &J::PrintLog),
        N(L"logs", L"LogWriteOpt", &J::LogWriteOpt),
        N(L"logs", L"LogNotifyOpt", &J::LogNotifyOpt),
        N(L"logs", L"UpdateNotify", &J::UpdateNotify),
        N(L"logs", L"UpdateAutorun", &J::UpdateAutorun),

        S(L"security", L"SecretKey", &J::SecretKey),

        N(L"operations", L"ChunkSize", &J::ChunkSize),

        T(L"DR", L"BaseImageFile", &J::BaseImageFile),
        T(L"DR", L"BaseImageFirst", &J::BaseImageFirst),
        N(L"DR", L"OverwriteDR", &J::OverwriteDR),
        N(L"DR", L"RekovoType", &J::RekovoType),
        N(L"DR", L"DRImageType", &J::DRImageType),
        N(L"DR", L"DRCompress", &J::DRCompress),
        N(L"DR", L"DRVerify", &J::DRVerify),
        N(L"DR", L"DRSettingsVersion", &J::DRSettingsVersion),

        T(L"run before/after operations", L"BackupRunBefore", &J::BackupRunBefore),
        T(L"run before/after operations", L"BackupRunAfter", &J::BackupRunAfter),
        T(L"run before/after operations", L"RestoreRunBefore", &J::RestoreRunBefore),
        T(L"run before/after operations", L"RestoreRunAfter", &J::RestoreRunAfter),
        T(L"run before/after operations", L"CopyRunBefore", &J::CopyRunBefore),
        T(L"run before/after operations", L"CopyRunAfter", &J::CopyRunAfter),

        N(L"virus", L"VirusEnabled", &J::VirusEnabled),
        N(L"virus", L"VirusAction", &J::VirusAction),

        T(L"email", L"EmailSendTo", &J::EmailSendTo),
        T(L"email", L"EmailSendCC", &J::EmailSendCC),
        T(L"email", L"EmailSender", &J::EmailSender),
        T(L"email", L"EmailSenderName", &J::EmailSenderName),
        T(L"email", L"EmailUserName", &J::EmailUserName),
        S(L"email", L"EmailPassword", &J::EmailPassword),
        T(L"email", L"EmailSubject", &J::EmailSubject),
        T(L"email", L"SMTPHost", &J::SMTPHost),
        N(L"email", L"SMTPAuth", &J::SMTPAuth),
        T(L"email", L"EmailAttach", &J::EmailAttach),
        N(L"email", L"Retries", &J::Retries),
        N(L"email", L"Timeout", &J::Timeout),
        N(L"email", L"SMTPPort", &J::SMTPPort),
        N(L"email", L"UseSSL", &J::UseSSL),

        N(L"advanceoptions", L"AutoRefreshRstOnTabSwitch", &J::AutoRefreshRstOnTabSwitch),
        N(L"advanceoptions", L"ZelqDeviceControl", &J::ZelqDeviceControl),

        N(L"appwizard", L"WizWeeklyDay", &J::WizWeeklyDay),
        N(L"appwizard", L"WizBackupModel", &J::WizBackupModel),
        N(L"appwizard", L"WizUseScheduler", &J::WizUseScheduler),
        N(L"appwizard", L"WizRanFull", &J::WizRanFull),
    };
    return keys;
}

DWORD ReadKeys(HSVCPROFILE profile, CJobScript& job, const std::vector<KeyEntry>& keys)
{
    // The loop goes on after a failed key, so the remaining settings are still read, and the
    // combined result is returned at the end. Fields may have changed by then; ReadProfile deals
    // with that by reading into a staged object.
    FirstError rc;
    for (const KeyEntry& k : keys) {
        switch (k.kind) {
        // The member access k.number binds tighter than the .* operator, so this reads as
        // job.*(k.number): the field of job that the row points to.
        case KEY_NUMBER: rc += ProfileGetDword(profile, k.section, k.key, job.*k.number); break;
        case KEY_TEXT: rc += ProfileGetString(profile, k.section, k.key, job.*k.text); break;
        case KEY_SECRET: rc += ProfileGetEncodedString(profile, k.section, k.key, job.*k.text); break;
        case KEY_ID: rc += ProfileGetVariant(profile, k.section, k.key, job.*k.id); break;
        }
    }
    return rc.Result();
}

DWORD WriteKeys(HSVCPROFILE profile, const CJobScript& job, const std::vector<KeyEntry>& keys)
{
    // Works through the same rows as ReadKeys, but in the other direction and with an early stop.
    FirstError rc;
    for (const KeyEntry& k : keys) {
        switch (k.kind) {
        // The cast keeps the bit pattern of a negative number: -1 goes to the file as the DWORD
        // 4294967295.
        case KEY_NUMBER: rc += ProfilePutDword(profile, k.section, k.key, static_cast<DWORD>(job.*k.number)); break;
        case KEY_TEXT: rc += PutText(profile, k.section, k.key, job.*k.text); break;
        case KEY_SECRET: rc += PutSecret(profile, k.section, k.key, job.*k.text); break;
        case KEY_ID: rc += ProfilePutVariant(profile, k.section, k.key, job.*k.id); break;
        }
        // Unlike reading, writing stops at the first failure: Serialize then drops the whole
        // update, so further puts would be wasted.
        if (rc.Result() != ERROR_SUCCESS)
            break;
    }
    return rc.Result();
}

void CopyKeys(CJobScript& job, const CJobScript& source, const std::vector<KeyEntry>& keys)
{
    // Plain assignments within memory, with no size checks and nothing that reports an error.
    // Secrets are copied like any other text.
    for (const KeyEntry& k : keys) {
        switch (k.kind) {
        case KEY_NUMBER: job.*k.number = source.*k.number; break;
        case KEY_TEXT:
        case KEY_SECRET: job.*k.text = source.*k.text; break;
        case KEY_ID: job.*k.id = source.*k.id; break;
        }
    }
}

// ---- exclusion list ------------------------------------------------------------------------------

CString LongPathName(const CString& path)
{
    std::vector<wchar_t> buffer(4096);
    const DWORD n = GetLongPathNameW(path.GetString(), buffer.data(), static_cast<DWORD>(buffer.size()));
    // Zero means failure, for instance because the path does not exist; a value not below the
    // buffer size means the buffer was too small. In both cases the path is returned unchanged, so
    // an entry is kept and not lost.
    if (n == 0 || n >= buffer.size())
        return path;
    return CString(buffer.data(), static_cast<int>(n));
}

CString ProgramFolder()
{
    // 32768 characters cover the longest path Windows supports. When the name does not fit,
    // GetModuleFileNameW returns the full buffer size, which the next check treats as a failure.
    std::vector<wchar_t> buffer(32768);
    const DWORD n = GetModuleFileNameW(NULL, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        return CString();
    CString path(buffer.data(), static_cast<int>(n));
    // Cuts the file name and the backslash before it: "C:\Tools\job.exe" becomes "C:\Tools".
    const int slash = path.ReverseFind(L'\\');
    if (slash >= 0)
        path = path.Left(slash);
    return LongPathName(path);
}

// Replaces every %NAME% by the process environment variable NAME (empty when unset). A '%' whose
// closing '%' is not among the next 127 characters stays as it is.
CString ExpandPercentVariables(const CString& text)
{
    CString out;
    const int length = text.GetLength();
    int i = 0;
    while (i < length) {
        const wchar_t c = text[i];
        if (c != L'%') {
            out += c;
            ++i;
            continue;
        }
        int close = -1;
        // Searches for the closing sign. For "%TEMP%\x" with i at 0, close becomes 5, the name is
        // the 4 characters from position 1, and the scan resumes at position 6.
        for (int j = i + 1; j < length && j <= i + 127; ++j)
            if (text[j] == L'%') {
                close = j;
                break;
            }
        if (close < 0) {
            // The single sign is copied and the scan moves on by one character, so the text behind
            // it is still examined normally.
            out += c;
            ++i;
            continue;
        }
        const CString name = text.Mid(i + 1, close - i - 1);
        // In "%%" the name is empty: both signs are dropped and nothing takes their place.
        if (!name.IsEmpty()) {
            // The first call asks for the size, which includes the terminator; the second returns
            // the length without it. A result above need means the variable grew between the
            // calls, and then nothing is inserted, because the buffer does not hold a valid value.
            const DWORD need = GetEnvironmentVariableW(name.GetString(), NULL, 0);
            if (need > 0) {
                std::vector<wchar_t> value(need + 1);
                const DWORD got = GetEnvironmentVariableW(name.GetString(), value.data(), need + 1);
                if (got > 0 && got <= need)
                    out += CString(value.data(), static_cast<int>(got));
            }
        }
        // Continues behind the closing sign. The inserted value is not scanned again, so a '%'
        // inside a variable's value stays as it is and cannot cause an endless expansion.
        i = close + 1;
    }
    return out;
}

CString FolderOf(DWORD number)
{
    // The library fills in a narrow string, which is converted from UTF-8 here. When the folder is
    // not known the result is an empty string.
    char folder[SVC_MAX_PATH];
    if (SvcGetPathMap(number, folder) != ERROR_SUCCESS)
        return CString();
    return FromUtf8(folder);
}

// ---- selection order -----------------------------------------------------------------------------

void SortLargestFirst(std::vector<CString>& items)
{
    // A simple exchange sort: after the pass for i, items[i] holds the largest entry of those from
    // i on. Its cost grows with the square of the number of entries. Entries that compare as equal
    // may change places.
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            if (IsPathLess(items[i].GetString(), items[j].GetString()))
                std::swap(items[i], items[j]);
}

// Plug-in objects first, smallest first, then the file-system entries, largest first.
void SortSelection(CStringArray& list)
{
    std::vector<CString> plugins, others;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CString& entry = list.GetAt(i);
        DWORD type = 0;
        // Skips the first character, the '+' or '-' mark, because the library expects a bare path.
        // An empty entry has no mark to skip. A path the library cannot classify is treated as a
        // file-system entry.
        const std::string path = ToUtf8(entry.GetString() + (entry.IsEmpty() ? 0 : 1));
        if (SdsGetPathType(path.c_str(), &type) == ERROR_SUCCESS && type == SDS_PATH_PLUGIN)
            plugins.push_back(entry);
        else
            others.push_back(entry);
    }
    SortLargestFirst(plugins);
    SortLargestFirst(others);
    list.RemoveAll();
    // Walks the largest-first vector backwards to get the smallest first. The test comes before
    // the decrement takes effect in the body, so with two plug-ins i is 1 and then 0, and an empty
    // vector ends the loop at once without the unsigned index wrapping.
    for (size_t i = plugins.size(); i-- > 0;)
        list.Add(plugins[i]);
    for (const CString& entry : others)
        list.Add(entry);
}

} // namespace

// ---- order of selection entries ------------------------------------------------------------------

bool IsPathLess(const wchar_t* a, const wchar_t* b)
{
    // A null pointer is compared like an empty text.
    if (!a)
        a = L"";
    if (!b)
        b = L"";
    // Leading '+' marks do not take part in the order. A '-' is kept and becomes part of the first
    // component, so "-C:" sorts below "C:". Sorted largest first, "+C:\data" therefore stands
    // before "-C:\data\tmp".
    while (*a == L'+')
        ++a;
    while (*b == L'+')
        ++b;
    // The two leading backslashes are noted and then skipped, since they would otherwise produce
    // two empty components in the loop below.
    const bool networkA = a[0] == L'\\' && a[1] == L'\\';
    const bool networkB = b[0] == L'\\' && b[1] == L'\\';
    if (networkA)
        a += 2;
    if (networkB)
        b += 2;
    if (networkA != networkB)
        return networkB;  // a local path is less than a network path
    // Compares one component at a time instead of the whole text. In a plain text comparison the
    // blank in "C:\a b" would sort below the backslash in "C:\a\x" and separate a folder from its
    // contents; here "a" is simply less than "a b".
    while (*a || *b) {
        const wchar_t* endA = wcschr(a, L'\\');
        const wchar_t* endB = wcschr(b, L'\\');
        const size_t lengthA = endA ? static_cast<size_t>(endA - a) : wcslen(a);
        const size_t lengthB = endB ? static_cast<size_t>(endB - b) : wcslen(b);
        const CString partA(a, static_cast<int>(lengthA));
        const CString partB(b, static_cast<int>(lengthB));
        const int order = partA.CompareNoCase(partB);
        if (order != 0)
            return order < 0;
        if (!endA || !endB) {
            // At least one path ends with this component, and all components so far were equal.
            // "C:\a" against "C:\a\b" gives true, the reverse gives false. When both end here they
            // are equal and the answer is false in both directions, as a strict order requires.
            if (endA || endB)
                return endB != NULL;  // the shorter path (fewer components) is less
            return false;
        }
        a = endA + 1;
        b = endB + 1;
    }
    // Reached when both texts run out together, for example "C:\" against "C:\", or two empty
    // paths. They are equal, so neither is less.
    return false;
}

// ---- construction --------------------------------------------------------------------------------

CJobScript::CJobScript()
    : IsJobFolderScript(false),
      IsSyncScript(false),
      ZelqDeviceClassValue(0),
      ZelqPropertyTypeValue(0),
      ScriptVersion(1),
      JobType(0),
      JobOwner(0),
      RunAsLoggedIn(0),
      WizardMode(0),
      MediaLogicalId(0),
      SessionLogicalId(0),
      BackupType(0),
      BackupWriteMode(1),
      BackupEnableVSS(1),
      BackupVerify(1),
      BackupACL(1),
      BackupCompressFiles(1),
      BackupEncryptFiles(0),
      BackupEjectMedia(0),
      BackupForceDatabaseFull(1),
      BackupDeviceDLMEnable(0),
      BackupEmptyFolder(1),
      CopyType(0),
      CopyFileExist(2),
      CopyEnableVSS(1),
      CopyVerify(1),
      CopyACL(1),
      CopyDeviceDLMEnable(0),
      CopyEmptyFolder(1),
      RestoreLocation(0),
      RestoreFileExist(2),
      RestoreEjectMedia(0),
      RestoreACL(1),
      RestoreFinalize(1),
      RestoreEmptyFolder(1),
      GroomCount(10),
      GroomAgeNum(1),
      GroomAgeType(3),
      GroomSelectType(2),
      GroomBackupType(2),
      GroomMediaType(2),
      GroomDeleteFull(1),
      GroomOnWarnings(0),
      GroomMaxWarnings(0),
      GroomOnErrors(0),
      GroomMaxErrors(0),
      GroomReadOnly(0),
      GroomBkpMustGo(1),
      EmailLog(0),
      EmailLogAttachment(0),
      PrintLog(0),
      LogWriteOpt(2),
      LogNotifyOpt(0),
      UpdateNotify(1),
      UpdateAutorun(1),
      ChunkSize(0),
      OverwriteDR(1),
      RekovoType(0),
      DRImageType(0),
      DRCompress(1),
      DRVerify(0),
      DRSettingsVersion(2),
      VirusEnabled(0),
      VirusAction(0),
      SMTPAuth(0),
      Retries(1),
      Timeout(5),
      SMTPPort(25),
      UseSSL(0),
      AutoRefreshRstOnTabSwitch(1),
      ZelqDeviceControl(0),
      WizWeeklyDay(0),
      WizBackupModel(0),
      WizUseScheduler(0),
      WizRanFull(0),
      FakeBuild99(0),
      MaxTempFiles(100),
      MaxLogFiles(100),
      InitialView(0),
      SortedBackupRestore(1),
      LogArchiveBitSkippedFiles(0),
      sizeMBSystemDrive(1500),
      sizeMBTempDirectory(1500),
      m_profile(NULL)
{
    // The ids are plain structures that the initializer list leaves out, so they are set to zero
    // bytes here. The CString fields start empty by themselves.
    memset(&DeviceId, 0, sizeof(DeviceId));
    memset(&MediaId, 0, sizeof(MediaId));
    memset(&SessionId, 0, sizeof(SessionId));
}

CJobScript::~CJobScript()
{
    // The secrets do not outlive the object in freed memory.
    CString* secrets[] = {&RunAsPassword, &DevicePassword, &EmailPassword, &SecretKey};
    // The list has to match the rows built with S in the two tables. GetBuffer gives write access
    // to the characters, the length is turned into bytes for SecureZeroMemory, a call the compiler
    // may not drop, and ReleaseBuffer(0) then sets the length to zero.
    for (CString* secret : secrets) {
        if (!secret->IsEmpty()) {
            SecureZeroMemory(secret->GetBuffer(), static_cast<size_t>(secret->GetLength()) * sizeof(wchar_t));
            secret->ReleaseBuffer(0);
        }
    }
}

CJobScript& CJobScript::CopyFrom(const CJobScript& source)
{
    Serialize(JOBSCRIPT_COPY, NULL, &source);
    // The copy has the settings of the source but belongs to no file yet: GetScriptPath returns
    // false until SetScriptPath is called. The result of Serialize needs no check, as a copy from
    // a source that is not null returns ERROR_SUCCESS.
    ScriptPath.Empty();
    return *this;
}

bool CJobScript::GetScriptPath(CString& out) const
{
    // The output is set in both cases; the return value tells whether it holds a path.
    out = ScriptPath;
    return !ScriptPath.IsEmpty();
}

void CJobScript::SetScriptPath(const wchar_t* path)
{
    ScriptPath = path ? path : L"";
}

// ---- Serialize -----------------------------------------------------------------------------------

DWORD CJobScript::Serialize(int mode, const wchar_t* path, const CJobScript* source)
{
    // Reading and writing use path and ignore source; copying uses source and ignores path.
    switch (mode) {
    case JOBSCRIPT_READ:
        return ReadProfile(path);
    case JOBSCRIPT_WRITE: {
        if (!path || !*path)
            return ERROR_INVALID_PARAMETER;
        ProfileHandle profile;
        DWORD rc = SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, ToUtf8(path).c_str(), SVC_PROFILE_WRITE, &profile);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Declared after profile, so it is destroyed first: the update ends while the handle still
        // exists. The order of the two declarations must stay.
        ProfileUpdate update(profile);
        if (update.Started() != ERROR_SUCCESS)
            return update.Started();
        // The member holds the handle just while the sections are processed. It is reset
        // afterwards because profile is local to this case and the handle would outlive it.
        m_profile = profile;
        rc = WriteSections(profile);
        m_profile = NULL;
        // Nothing reaches the file unless every key could be written.
        const DWORD end = update.Finish(rc == ERROR_SUCCESS);
        // An error from the sections takes precedence over the result of ending the update, since
        // it is the cause. When all keys were put, the outcome of the actual file write is
        // returned.
        return rc != ERROR_SUCCESS ? rc : end;
    }
    case JOBSCRIPT_COPY:
        if (!source)
            return ERROR_INVALID_PARAMETER;
        // Copying an object onto itself would clear or rebuild lists while they are being read, so
        // it is answered as done.
        if (source != this)
            CopySettings(*source);
        return ERROR_SUCCESS;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

DWORD CJobScript::ReadProfile(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    // What is not a script (too large to be one, empty, binary or in a text form no program here
    // writes) is refused before the profile reads it.
    DWORD rc = jobscript::CheckScriptFile(path);
    if (rc != ERROR_SUCCESS)
        return rc;
    ProfileHandle profile;
    // IsSyncScript is not found out from the file. The caller has to set it before the load, and
    // it selects the profile kind here and the sections in ReadSections.
    rc = SvcAllocateProfileEx(IsSyncScript ? SVC_PROFILE_KIND_SYNC : SVC_PROFILE_KIND_SCRIPT,
                                    ToUtf8(path).c_str(), SVC_PROFILE_READ, &profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    ProfileUpdate update(profile);
    if (update.Started() != ERROR_SUCCESS)
        return update.Started();
    // Read into a copy, so that a script with a damaged value changes nothing.
    std::unique_ptr<CJobScript> staged(new CJobScript);
    // The staged object starts as a full copy of this one. That brings over the two script-kind
    // flags ReadSections branches on, and values the files do not give stay as they were instead
    // of falling back to the defaults.
    staged->TakeOver(*this);
    staged->m_profile = profile;
    rc = staged->ReadSections(profile);
    staged->m_profile = NULL;
    // Nothing was changed in the profile, so the update is ended without a write.
    update.Finish(false);
    // The one point where a load alters this object. After any error the staged object is dropped
    // together with what was read so far.
    if (rc == ERROR_SUCCESS)
        TakeOver(*staged);
    return rc;
}

DWORD CJobScript::ReadSections(HSVCPROFILE profile)
{
    FirstError rc;
    // The configuration has to come before the script's own sections. ReadSelection looks at
    // SortedBackupRestore, and ZelqDeviceControl occurs in both files: the script's value, read
    // with the tail keys, replaces the one from the configuration.
    ReadExclusions();
    ReadConfiguration();
    rc += ReadKeys(profile, *this, HeadKeys());
    if (!IsJobFolderScript && !IsSyncScript) {
        rc += LoadEnvironmentVariables(jobscript::kEnvironmentList.section);
        rc += ReadSelection(profile);
    }
    if (IsSyncScript) {
        rc += ReadFilterChecked(profile, L"filter", SyncFilter);
    } else {
        CFilter filter;
        GetJobFilter(filter);
        rc += ReadFilterChecked(profile, L"filter", filter);
        // The filter goes back even when reading it failed. This does no lasting harm, because the
        // method runs on the staged object, which ReadProfile discards on an error.
        SetJobFilter(filter);
    }
    rc += ReadPreselect(profile);
    rc += ReadKeys(profile, *this, TailKeys());
    return rc.Result();
}

DWORD CJobScript::WriteSections(HSVCPROFILE profile)
{
    // Follows the section order given at the top and returns at the first error, after which
    // Serialize drops the update. The environment list has no step here, as it is read and not
    // written.
    DWORD rc = WriteKeys(profile, *this, HeadKeys());
    if (rc != ERROR_SUCCESS)
        return rc;
    CStringArray selection;
    GetSelectionList(selection);
    rc = PutList(profile, jobscript::kSelectionList.section, jobscript::kSelectionList.name, selection);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (IsJobFolderScript) {
        rc = WriteFilterChecked(profile, L"filter", SyncFilter);
    } else {
        CFilter filter;
        GetJobFilter(filter);
        rc = WriteFilterChecked(profile, L"filter", filter);
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = WritePreselect(profile);
    if (rc != ERROR_SUCCESS)
        return rc;
    return WriteKeys(profile, *this, TailKeys());
}

void CJobScript::CopySettings(const CJobScript& source)
{
    GetExclusionList().Copy(source.GetExclusionList());
    CopyKeys(*this, source, HeadKeys());
    // The qualification is essential: an unqualified CopyFrom would call the one of CJobScript,
    // which leads through Serialize back to this method without end.
    CSelectionSet::CopyFrom(source);
    CopyKeys(*this, source, TailKeys());
}

void CJobScript::TakeOver(const CJobScript& source)
{
    // A tree copy reverses the order of siblings; two copies keep it.
    std::unique_ptr<CJobScript> between(new CJobScript);
    // Siblings A, B, C arrive in the intermediate object as C, B, A and in this one as A, B, C
    // again. Calling CopyEverything directly would turn the order round.
    between->CopyEverything(source);
    CopyEverything(*between);
}

void CJobScript::CopyEverything(const CJobScript& source)
{
    // CopySettings covers the tables, the exclusions and the selection set; the rest of the method
    // adds what JOBSCRIPT_COPY leaves out. A field that ReadConfiguration fills and no table lists
    // must be copied here, or a load loses it on the way from the staged object. m_profile is left
    // out on purpose, since a handle belongs to one running operation.
    CopySettings(source);
    ScriptPath = source.ScriptPath;
    IsJobFolderScript = source.IsJobFolderScript;
    IsSyncScript = source.IsSyncScript;
    ZelqDeviceClassValue = source.ZelqDeviceClassValue;
    ZelqPropertyTypeValue = source.ZelqPropertyTypeValue;
    SyncFilter = source.SyncFilter;
    FakeBuild99 = source.FakeBuild99;
    MaxTempFiles = source.MaxTempFiles;
    MaxLogFiles = source.MaxLogFiles;
    InitialView = source.InitialView;
    SortedBackupRestore = source.SortedBackupRestore;
    LogArchiveBitSkippedFiles = source.LogArchiveBitSkippedFiles;
    sizeMBSystemDrive = source.sizeMBSystemDrive;
    sizeMBTempDirectory = source.sizeMBTempDirectory;
}

// The system-wide exclusions: "$prefix$exc.ini" with its entries made into paths, then the
// engine's work folders. Problems with the file leave the list as it was.
void CJobScript::ReadExclusions()
{
    ProfileHandle profile;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$exc.ini", &profile) != ERROR_SUCCESS)
        return;
    CStringArray entries;
    ProfileGetStringList(profile, L"exclude", L"path", entries);
    CStringArray& list = GetExclusionList();
    // The list is rebuilt on each load that can open the file, so repeated loads do not pile up
    // entries.
    list.RemoveAll();
    for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
        const CString& entry = entries.GetAt(i);
        // "%apppath%" is recognised, in any letter case, as a whole entry. It stands for the
        // program's own folder and not for an environment variable, so it must be tested before
        // the general expansion.
        if (entry.CompareNoCase(L"%apppath%") == 0)
            list.Add(ProgramFolder());
        else
            list.Add(LongPathName(ExpandPercentVariables(entry)));
    }
    const DWORD folders[] = {SVC_FOLDER_DATA, SVC_FOLDER_WORK, SVC_FOLDER_SPOOL};
    for (DWORD folder : folders)
        list.Add(FolderOf(folder));
}

// Values of "$prefix$config.ini"; those the file does not give keep their values.
void CJobScript::ReadConfiguration()
{
    ProfileHandle profile;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != ERROR_SUCCESS)
        return;
    // Joins the nine reads below into one reading of the file. The destructor ends the update
    // without writing. The return codes are ignored, so a damaged configuration value does not
    // stop a script from loading.
    ProfileUpdate update(profile);
    ProfileGetDword(profile, L"leavefree", L"sizeMBSystemDrive", sizeMBSystemDrive);
    ProfileGetDword(profile, L"leavefree", L"sizeMBTempDirectory", sizeMBTempDirectory);
    ProfileGetDword(profile, L"configuration", L"MaxLogFiles", MaxLogFiles);
    ProfileGetDword(profile, L"configuration", L"MaxTempFiles", MaxTempFiles);
    ProfileGetDword(profile, L"configuration", L"InitialView", InitialView);
    ProfileGetDword(profile, L"configuration", L"FakeBuild99", FakeBuild99);
    ProfileGetDword(profile, L"configuration", L"SortedBackupRestore", SortedBackupRestore);
    ProfileGetDword(profile, L"configuration", L"LogArchiveBitSkippedFiles", LogArchiveBitSkippedFiles);
    ProfileGetDword(profile, L"configuration", L"ZelqDeviceControl", ZelqDeviceControl);
}

DWORD CJobScript::ReadSelection(HSVCPROFILE profile)
{
    CStringArray list;
    const DWORD rc = GetList(profile, jobscript::kSelectionList.section, jobscript::kSelectionList.name, list);
    if (rc != ERROR_SUCCESS)
        return rc;
    // With SortedBackupRestore at 0 the entries keep the order they have in the script.
    if (SortedBackupRestore != 0)
        SortSelection(list);
    // Reached after the whole list was read without an error, so a damaged item leaves the
    // previous selection in place.
    SetSelectionList(list);
    return ERROR_SUCCESS;
}

DWORD CJobScript::ReadPreselect(HSVCPROFILE profile)
{
    CStringArray names;
    DWORD rc = GetList(profile, L"preselect", L"name", names);
    // An empty list is not an error: rc is ERROR_SUCCESS then, and the filters are left alone.
    if (rc != ERROR_SUCCESS || names.GetSize() == 0)
        return rc;
    std::vector<CFilter> predefined;
    bool predefinedLoaded = false;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        const CString& name = names.GetAt(i);
        // A filter kept whole in the script (the user's own, or a changed predefined one).
        const CString section = StoredFilterSection(i);
        CString key, value;
        // Looks whether the section has any key at all. Without one there is no stored filter, and
        // the name is looked up among the predefined ones.
        if (ProfileGetFirstKey(profile, section.GetString(), key, value) == ERROR_SUCCESS) {
            CFilter stored;
            rc = ReadFilterChecked(profile, section.GetString(), stored);
            if (rc != ERROR_SUCCESS)
                return rc;
            // The section is tied to its name by index alone. If another program changed the list
            // but left the sections, index 1 may now belong to a different name; the comparison
            // notices this, and the lookup by name is used instead. FieldText is given the array
            // size, as the field is a fixed array.
            if (name.CompareNoCase(FieldText(stored.name, _countof(stored.name))) == 0) {
                AddFilter(stored);
                continue;
            }
        }
        // The predefined filters are loaded when the first name needs them and then reused. A
        // script whose filters are all stored whole does without them.
        if (!predefinedLoaded) {
            LoadPredefinedFilters(predefined);
            predefinedLoaded = true;
        }
        CFilter filter;
        // A name that is neither stored nor predefined is skipped without an error, so the rest of
        // the script still loads.
        if (FindFilterByName(predefined, name.GetString(), filter))
            AddFilter(filter);
    }
    return ERROR_SUCCESS;
}

DWORD CJobScript::WritePreselect(HSVCPROFILE profile)
{
    CStringArray names;
    GetFilterNames(names);
    DWORD earlier = 0;
    // Must be read before PutList replaces the count. If it cannot be read, earlier stays 0 and no
    // old sections are looked for at the end.
    ProfileGetDword(profile, L"preselect", L"name.numberOfItems", earlier);
    DWORD rc = PutList(profile, L"preselect", L"name", names);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<CFilter> predefined;
    if (names.GetSize() > 0)
        LoadPredefinedFilters(predefined);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        CFilter filter, shipped;
        // names and the filters share one index: names.GetAt(i) is the name of the filter that
        // GetFilterAt(i) delivers.
        GetFilterAt(static_cast<int>(i), filter);
        const CString section = StoredFilterSection(i);
        // Removed before the decision below, so that a filter which is now equal to the predefined
        // one leaves no old section behind, since ReadPreselect would prefer that section to the
        // predefined filter.
        rc = ProfileRemoveSection(profile, section.GetString());
        if (rc != ERROR_SUCCESS)
            return rc;
        if (FindFilterByName(predefined, names.GetAt(i).GetString(), shipped) && SameStoredFilter(filter, shipped))
            continue;  // the name alone brings it back
        rc = WriteFilterChecked(profile, section.GetString(), filter);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    // Filters of an earlier, longer list.
    const DWORD stale = earlier < 65536 ? earlier : 65536;
    for (DWORD i = static_cast<DWORD>(names.GetSize()); i < stale; ++i) {
        rc = ProfileRemoveSection(profile, StoredFilterSection(static_cast<INT_PTR>(i)).GetString());
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return ERROR_SUCCESS;
}
