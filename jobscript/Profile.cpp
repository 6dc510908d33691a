// The profile access layer over the support library.
//
// Filter section keys (field of JBR_FILTER):
//   "path", "name", "desc"                          strings: path, name, Description
//   "icon"                                          DWORD: IconId
//   "requiredAttributes.enable", "requiredAttributes"  DWORDs: RequiredAttributesEnable, RequiredAttributes
//   "excludeAttributes.enable", "excludeAttributes"    DWORDs: ExcludeAttributesEnable, ExcludeAttributes
//   "dateCreate.fromEnable", "dateCreate.fromDate"  DWORD, 64-bit: CreateDateMinimumEnable, CreateDateMinimum
//   "dateCreate.toEnable", "dateCreate.toDate"      DWORD, 64-bit: CreateDateMaximumEnable, CreateDateMaximum
//   the same for "dateAccess" (AccessDate...) and "dateModify" (ModifyDate...)
//   "size.fromEnable", "size.from"                  DWORD, 64-bit: MinimumSizeEnable, MinimumSize
//   "size.toEnable", "size.to"                      DWORD, 64-bit: MaximumSizeEnable, MaximumSize
//   "excludeMask", "includeMask"                    strings: ExcludeMask, IncludeMask (their enables
//                                                   follow from whether the text is empty)
#include "Utf8Text.h"
#include "Profile.h"

#include <string>
#include <vector>
#include "ScriptFields.h"

namespace {

using jobscript_text::FromUtf8;
using jobscript_text::ToUtf8;

// Builds a derived key name by plain concatenation, with no separator added: "size.from" and "lo"
// give "size.fromlo". A null key counts as empty, so the result would still be a usable name such
// as "lo"; callers therefore have to refuse a null key before they call.
std::wstring Join(LPCWSTR key, LPCWSTR suffix)
{
    return std::wstring(key ? key : L"") + suffix;
}

// Holds a profile update for the lifetime of the object, when one could be begun.
class Update
{
public:
    // When the update cannot be begun, the object stays closed and the profile calls in its scope
    // still run, just without the bracket around them. That failure is not reported: End then
    // returns ERROR_SUCCESS.
    explicit Update(HSVCPROFILE profile) : m_profile(profile), m_open(SvcBeginProfileUpdate(profile) == ERROR_SUCCESS) {}
    // Closes the update on each way out of the scope. The code is dropped here, so a writer that
    // must report a failed end calls End itself first.
    ~Update() { End(); }
    DWORD End()
    {
        if (!m_open)
            return ERROR_SUCCESS;
        // Cleared before the library call, so that the destructor after an explicit End does not
        // end the same update twice.
        m_open = false;
        // TRUE is passed in every case, also when a call made during the update returned an error.
        return SvcEndProfileUpdate(m_profile, TRUE);
    }

private:
    HSVCPROFILE m_profile;
    bool m_open;
};

using jobscript_fields::FirstError;

// Copies a text into a fixed field; false when it had to be cut to fit.
bool CopyField(WCHAR* field, size_t capacity, const CString& text)
{
    // Counted in UTF-16 units, not characters, like the capacity. The capacity must be at least 1,
    // because one unit is kept for the terminator.
    size_t length = static_cast<size_t>(text.GetLength());
    const bool fits = length < capacity;
    if (!fits) {
        // With capacity 4, the text "abcdef" has length 6 and is cut to 3 units, giving "abc" and
        // the terminator in field[3]. If the third unit were the first half of a surrogate pair,
        // the length would drop to 2. A text of exactly 4 units is cut too, as its terminator
        // would have no room.
        length = capacity - 1;
        if (length > 0 && IS_HIGH_SURROGATE(text.GetString()[length - 1]))
            --length;  // never half a character
    }
    wmemcpy(field, text.GetString(), length);
    field[length] = L'\0';
    return fits;
}

using jobscript_fields::FieldText;

// The number of keys of a section.
DWORD CountKeys(HSVCPROFILE profile, const std::string& section)
{
    // The texts read here are thrown away; the buffers exist because the enumeration delivers keys
    // and values together. They can grow, unlike those of ProfileGetFirstKey, so one long value
    // does not end the count early.
    std::vector<char> key(256), value(kProfileStringSize);
    DWORD count = 0;
    DWORD rc = SvcGetFirstProfileKeyEx(profile, section.c_str(), static_cast<DWORD>(key.size()), key.data(),
                                       static_cast<DWORD>(value.size()), value.data());
    // Any code other than these two ends the loop, whether it means the last key or an error, and
    // the count reached so far is the result.
    while (rc == ERROR_SUCCESS || rc == ERROR_INSUFFICIENT_BUFFER) {
        if (rc == ERROR_INSUFFICIENT_BUFFER) {
            // Limits the growth: the value buffer goes from 4096 bytes by factors of four and
            // reaches 64 MB after seven steps. If an entry does not fit even then, counting stops
            // with what was found.
            if (value.size() >= (64u << 20))
                break;
            key.resize(key.size() * 4);  // the key is delivered again with room to spare
            value.resize(value.size() * 4);
        } else {
            // Counted only on a successful read, so a key that first needed larger buffers is not
            // counted twice.
            ++count;
        }
        rc = SvcGetNextProfileKeyEx(profile, static_cast<DWORD>(key.size()), key.data(),
                                    static_cast<DWORD>(value.size()), value.data());
    }
    return count;
}

// Lists whose count goes beyond this are checked against what the section holds.
const DWORD kListCheckCount = 4096;

} // namespace

// Takes the section with all its keys out in a single library call. ProfileRemoveKey is the call
// for a single entry.
DWORD ProfileRemoveSection(HSVCPROFILE profile, LPCWSTR section)
{
    if (!section)
        return ERROR_INVALID_PARAMETER;
    return SvcRemoveProfileSection(profile, ToUtf8(section).c_str());
}

DWORD ProfileRemoveKey(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    // The converted names are temporaries that live until the end of this statement, so their
    // pointers are valid during the call and must not be kept in variables beyond it. The other
    // functions here rely on the same rule.
    return SvcRemoveProfileKey(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str());
}

// Starts an enumeration that ProfileGetNextKey continues. Both results change only on success, so
// a loop must test the code before it uses them. The texts come as stored, without the macro
// expansion of ProfileGetString.
DWORD ProfileGetFirstKey(HSVCPROFILE profile, LPCWSTR section, CString& key, CString& value)
{
    if (!section)
        return ERROR_INVALID_PARAMETER;
    std::vector<char> k(kProfileStringSize), v(kProfileStringSize);
    const DWORD rc = SvcGetFirstProfileKeyEx(profile, ToUtf8(section).c_str(), kProfileStringSize, k.data(),
                                             kProfileStringSize, v.data());
    if (rc == ERROR_SUCCESS) {
        key = FromUtf8(k.data());
        value = FromUtf8(v.data());
    }
    return rc;
}

// Takes no section: it continues the enumeration begun on this profile, so ProfileGetFirstKey has
// to come first.
DWORD ProfileGetNextKey(HSVCPROFILE profile, CString& key, CString& value)
{
    std::vector<char> k(kProfileStringSize), v(kProfileStringSize);
    const DWORD rc = SvcGetNextProfileKeyEx(profile, kProfileStringSize, k.data(), kProfileStringSize, v.data());
    if (rc == ERROR_SUCCESS) {
        key = FromUtf8(k.data());
        value = FromUtf8(v.data());
    }
    return rc;
}

DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, DWORD& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    // The library writes into a copy, and the caller's variable is assigned only after success.
    // This is what keeps a default intact whatever a failing call leaves in its output.
    DWORD read = value;
    const DWORD rc = SvcGetProfileDword(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), value, &read);
    if (rc == ERROR_SUCCESS)
        value = read;
    return rc;
}

// The int and long forms exist because a DWORD reference cannot bind to those types. All three are
// 32 bits wide on Windows, so the casts keep the bits: -1 is handed over as 4294967295 and comes
// back as -1.
DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, int& value)
{
    DWORD v = static_cast<DWORD>(value);
    const DWORD rc = ProfileGetDword(profile, section, key, v);
    if (rc == ERROR_SUCCESS)
        value = static_cast<int>(v);
    return rc;
}

DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, long& value)
{
    DWORD v = static_cast<DWORD>(value);
    const DWORD rc = ProfileGetDword(profile, section, key, v);
    if (rc == ERROR_SUCCESS)
        value = static_cast<long>(v);
    return rc;
}

DWORD ProfilePutDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, DWORD value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    return SvcPutProfileDword(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), value);
}

DWORD ProfileGetInt64(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LONGLONG& value)
{
    // Has to be tested here, since Join would turn a null key into the valid name "lo". A null
    // section is left to ProfileGetDword, which refuses it.
    if (!key)
        return ERROR_INVALID_PARAMETER;
    const ULONGLONG current = static_cast<ULONGLONG>(value);
    // Each half of the current value is the default of its own key. Both reads are always made,
    // and FirstError keeps the earlier failure.
    DWORD low = static_cast<DWORD>(current & 0xFFFFFFFFULL);
    DWORD high = static_cast<DWORD>(current >> 32);
    FirstError rc;
    rc += ProfileGetDword(profile, section, Join(key, L"lo").c_str(), low);
    rc += ProfileGetDword(profile, section, Join(key, L"hi").c_str(), high);
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. Low 5
    // and high 1 give 0x100000005, which is 4294967301. Both halves are unsigned, so a low half
    // with its top bit set does not spill into the high one.
    if (rc.Result() == ERROR_SUCCESS)
        value = static_cast<LONGLONG>((static_cast<ULONGLONG>(high) << 32) | low);
    return rc.Result();
}

DWORD ProfilePutInt64(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LONGLONG value)
{
    if (!key)
        return ERROR_INVALID_PARAMETER;
    // Split as unsigned, so a negative value survives the round trip: -1 is stored as 4294967295
    // in both keys, and ProfileGetInt64 joins them to -1 again.
    const ULONGLONG v = static_cast<ULONGLONG>(value);
    const DWORD rc = ProfilePutDword(profile, section, Join(key, L"lo").c_str(), static_cast<DWORD>(v & 0xFFFFFFFFULL));
    if (rc != ERROR_SUCCESS)
        return rc;
    return ProfilePutDword(profile, section, Join(key, L"hi").c_str(), static_cast<DWORD>(v >> 32));
}

DWORD ProfileGetString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, CString& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    std::vector<char> buffer(kProfileStringSize);
    // The current value goes in as the default, so a default may contain macros as well and is
    // expanded below like a stored text.
    DWORD rc = SvcGetProfileString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(),
                                   ToUtf8(value.GetString()).c_str(), kProfileStringSize, buffer.data());
    if (rc != ERROR_SUCCESS)
        return rc;
    // Expands in place, so the expanded text has to fit the same 4096 bytes. If this step fails,
    // the caller's value stays as it was, although the read itself worked.
    rc = SvcExpandMacros(buffer.data(), kProfileStringSize);
    if (rc != ERROR_SUCCESS)
        return rc;
    value = FromUtf8(buffer.data());
    return ERROR_SUCCESS;
}

DWORD ProfilePutString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LPCWSTR value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    return SvcPutProfileString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), ToUtf8(value).c_str());
}

DWORD ProfileGetEncodedString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, CString& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    // The default is clear text too, so its UTF-8 copy is wiped as soon as the library call is
    // done.
    std::string current = ToUtf8(value.GetString());
    char buffer[kProfileEncodedSize];
    const DWORD rc = SvcGetProfileEncodedString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(),
                                                current.c_str(), kProfileEncodedSize, buffer);
    SecureZeroMemory(&current[0], current.size());
    if (rc == ERROR_SUCCESS)
        value = FromUtf8(buffer);
    // Must stay after the conversion above, which still needs the text, and before the return on
    // both outcomes. The whole array is cleared, not just the length of the text. The clear copy
    // in value is the caller's to look after.
    SecureZeroMemory(buffer, sizeof(buffer));
    return rc;
}

DWORD ProfilePutEncodedString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LPCWSTR value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    // Held in a named string rather than a temporary, so that it can be overwritten after the
    // call, whether the put worked or not.
    std::string plain = ToUtf8(value);
    const DWORD rc = SvcPutProfileEncodedString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), plain.c_str());
    if (!plain.empty())
        SecureZeroMemory(&plain[0], plain.size());
    return rc;
}

DWORD ProfileGetVariant(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, SdsId& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    std::vector<char> text(kProfileStringSize);
    const DWORD rc = SvcGetProfileString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), "",
                                         kProfileStringSize, text.data());
    // The default is an empty text, not the current identifier, so a missing key ends here with
    // the library's code and value untouched. Only a text that is present reaches the conversion,
    // whose code then becomes the result.
    if (rc != ERROR_SUCCESS || text[0] == '\0')
        return rc;
    return SdsStringToVariant(text.data(), &value);
}

DWORD ProfilePutVariant(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, const SdsId& value)
{
    if (!section || !key)
        return ERROR_INVALID_PARAMETER;
    char text[64];
    // Converted before anything is written, so an identifier without a text form leaves the stored
    // key alone.
    const DWORD rc = SdsVariantToString(&value, text);
    if (rc != ERROR_SUCCESS)
        return rc;
    return SvcPutProfileString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), text);
}

DWORD ProfileGetStringList(HSVCPROFILE profile, LPCWSTR section, LPCWSTR name, CStringArray& list)
{
    // Comes before the argument check, so the list is empty even when the call is refused.
    list.RemoveAll();
    if (!section || !name)
        return ERROR_INVALID_PARAMETER;
    Update update(profile);  // one reading of the file for the whole list
    DWORD count = 0;
    // The code is ignored on purpose of the default: if the count cannot be read it stays 0, and
    // the result is an empty list with ERROR_SUCCESS.
    ProfileGetDword(profile, section, Join(name, L".numberOfItems").c_str(), count);
    DWORD result = ERROR_SUCCESS;
    if (count > kListCheckCount) {
        // A count no file of this size can back is damage, not a list: read what is there.
        const DWORD keys = CountKeys(profile, ToUtf8(section));
        // The key count covers the whole section, including the count key and keys of other lists,
        // so it is an upper bound for the items. A stored count of 5000 in a section of 11 keys is
        // lowered to 11 and reported; a count of 4096 or less is taken as it stands.
        if (count > keys) {
            count = keys;
            result = ERROR_INVALID_DATA;
        }
    }
    for (DWORD i = 0; i < count; ++i) {
        // Declared inside the loop so that each item starts empty. A failed read then adds an
        // empty text instead of repeating the item before it, and later items keep their index.
        CString item;
        ProfileGetString(profile, section, (Join(name, L".item.") + std::to_wstring(i)).c_str(), item);
        list.Add(item);
    }
    return result;
}

DWORD ProfilePutStringList(HSVCPROFILE profile, LPCWSTR section, LPCWSTR name, const CStringArray& list)
{
    if (!section || !name)
        return ERROR_INVALID_PARAMETER;
    // An item the file cannot hold would leave a list whose count promises more than it has.
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        if (wcspbrk(list.GetAt(i).GetString(), L"\r\n"))
            return ERROR_INVALID_PARAMETER;
    Update update(profile);
    FirstError rc;
    // A list "path" of three items becomes "path.numberOfItems" = 3 and "path.item.0" to
    // "path.item.2". The loop stops at the first error, including one from this count.
    rc += ProfilePutDword(profile, section, Join(name, L".numberOfItems").c_str(), static_cast<DWORD>(list.GetSize()));
    for (INT_PTR i = 0; i < list.GetSize() && rc.Result() == ERROR_SUCCESS; ++i)
        rc += ProfilePutString(profile, section, (Join(name, L".item.") + std::to_wstring(i)).c_str(),
                               list.GetAt(i).GetString());
    // Ended by hand, so that a failure to end the update reaches the caller; the destructor would
    // lose it.
    rc += update.End();
    return rc.Result();
}

// ---- filter sections -----------------------------------------------------------------------------

namespace {

// The two key names of one limit of a range, so that one reader and one writer serve dates and
// sizes alike.
struct RangeEnd
{
    const wchar_t* enableKey;
    // The base name only: the file holds it with "lo" and "hi" appended.
    const wchar_t* valueKey;
};

// Reads one text key from an empty default into a field; false when it had to be cut.
bool ReadText(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, WCHAR* field, size_t capacity)
{
    // A fresh empty text, not the field's old content, is the default. A missing key or a failed
    // read thus clears the field, even in a record that is used again.
    CString text;
    ProfileGetString(profile, section, key, text);
    return CopyField(field, capacity, text);
}

// The opposite of ReadText: the caller's enable and value are the defaults and stay when their
// keys are missing, so a record used for several sections carries them over.
void ReadRangeEnd(HSVCPROFILE profile, LPCWSTR section, const RangeEnd& keys, long& enable, LONGLONG& value)
{
    ProfileGetDword(profile, section, keys.enableKey, enable);
    ProfileGetInt64(profile, section, keys.valueKey, value);
}

DWORD WriteText(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, const WCHAR* field, size_t capacity)
{
    const CString text = FieldText(field, capacity);
    // An empty text is stored as no key at all, which ReadText turns back into an empty field.
    // FieldText allows for a field that fills its capacity without a terminator.
    if (text.IsEmpty())
        return ProfileRemoveKey(profile, section, key);
    return ProfilePutString(profile, section, key, text.GetString());
}

// Writes both keys or removes both, so a value does not stay behind without its enable. The second
// call is made even if the first fails. The enable is stored as given, not reduced to 1.
DWORD WritePair(HSVCPROFILE profile, LPCWSTR section, LPCWSTR enableKey, LPCWSTR valueKey, long enable, DWORD value)
{
    FirstError rc;
    if (enable) {
        rc += ProfilePutDword(profile, section, enableKey, static_cast<DWORD>(enable));
        rc += ProfilePutDword(profile, section, valueKey, value);
    } else {
        rc += ProfileRemoveKey(profile, section, enableKey);
        rc += ProfileRemoveKey(profile, section, valueKey);
    }
    return rc.Result();
}

DWORD WriteRangeEnd(HSVCPROFILE profile, LPCWSTR section, const RangeEnd& keys, long enable, LONGLONG value)
{
    FirstError rc;
    if (enable) {
        rc += ProfilePutDword(profile, section, keys.enableKey, static_cast<DWORD>(enable));
        rc += ProfilePutInt64(profile, section, keys.valueKey, value);
    } else {
        rc += ProfileRemoveKey(profile, section, keys.enableKey);
        // ProfileRemoveKey knows nothing of split values, so both halves are named here exactly as
        // ProfilePutInt64 writes them.
        rc += ProfileRemoveKey(profile, section, Join(keys.valueKey, L"lo").c_str());
        rc += ProfileRemoveKey(profile, section, Join(keys.valueKey, L"hi").c_str());
    }
    return rc.Result();
}

// These names are the file format, shared by reading and writing. A changed name would make the
// values in existing files look missing.
const RangeEnd kCreateFrom = {L"dateCreate.fromEnable", L"dateCreate.fromDate"};
const RangeEnd kCreateTo = {L"dateCreate.toEnable", L"dateCreate.toDate"};
const RangeEnd kAccessFrom = {L"dateAccess.fromEnable", L"dateAccess.fromDate"};
const RangeEnd kAccessTo = {L"dateAccess.toEnable", L"dateAccess.toDate"};
const RangeEnd kModifyFrom = {L"dateModify.fromEnable", L"dateModify.fromDate"};
const RangeEnd kModifyTo = {L"dateModify.toEnable", L"dateModify.toDate"};
const RangeEnd kSizeFrom = {L"size.fromEnable", L"size.from"};
const RangeEnd kSizeTo = {L"size.toEnable", L"size.to"};

// Expands to two arguments, the field and its length in elements: a WCHAR[260] passes 260. The
// argument must be a real array, since a pointer would yield the size of the pointer instead.
#define VYX_FIELD(f) f, sizeof(f) / sizeof((f)[0])

} // namespace

DWORD ProfileReadFilter(HSVCPROFILE profile, LPCWSTR section, JBR_FILTER& filter)
{
    if (!section)
        return ERROR_INVALID_PARAMETER;
    Update update(profile);
    bool fits = true;
    // The &= operator evaluates its right side every time, unlike &&, so the remaining texts are
    // still read after one was cut.
    fits &= ReadText(profile, section, L"path", VYX_FIELD(filter.path));
    fits &= ReadText(profile, section, L"name", VYX_FIELD(filter.name));
    fits &= ReadText(profile, section, L"desc", VYX_FIELD(filter.Description));
    // Starts from 0 rather than from the record's icon, so a section without the key resets it.
    int icon = 0;
    ProfileGetDword(profile, section, L"icon", icon);
    filter.IconId = icon;
    ProfileGetDword(profile, section, L"requiredAttributes.enable", filter.RequiredAttributesEnable);
    ProfileGetDword(profile, section, L"requiredAttributes", filter.RequiredAttributes);
    ProfileGetDword(profile, section, L"excludeAttributes.enable", filter.ExcludeAttributesEnable);
    ProfileGetDword(profile, section, L"excludeAttributes", filter.ExcludeAttributes);
    ReadRangeEnd(profile, section, kCreateFrom, filter.CreateDateMinimumEnable, filter.CreateDateMinimum);
    ReadRangeEnd(profile, section, kCreateTo, filter.CreateDateMaximumEnable, filter.CreateDateMaximum);
    ReadRangeEnd(profile, section, kAccessFrom, filter.AccessDateMinimumEnable, filter.AccessDateMinimum);
    ReadRangeEnd(profile, section, kAccessTo, filter.AccessDateMaximumEnable, filter.AccessDateMaximum);
    ReadRangeEnd(profile, section, kModifyFrom, filter.ModifyDateMinimumEnable, filter.ModifyDateMinimum);
    ReadRangeEnd(profile, section, kModifyTo, filter.ModifyDateMaximumEnable, filter.ModifyDateMaximum);
    ReadRangeEnd(profile, section, kSizeFrom, filter.MinimumSizeEnable, filter.MinimumSize);
    ReadRangeEnd(profile, section, kSizeTo, filter.MaximumSizeEnable, filter.MaximumSize);
    fits &= ReadText(profile, section, L"excludeMask", VYX_FIELD(filter.ExcludeMask));
    fits &= ReadText(profile, section, L"includeMask", VYX_FIELD(filter.IncludeMask));
    // Derived here because no enable key is stored for the masks: "*.tmp" gives 1, an empty or
    // missing text gives 0.
    filter.ExcludeMaskEnable = filter.ExcludeMask[0] != L'\0' ? 1 : 0;
    filter.IncludeMaskEnable = filter.IncludeMask[0] != L'\0' ? 1 : 0;
    // Reports cut texts only. Codes of the single reads are not collected, so a section with no
    // keys at all also returns ERROR_SUCCESS.
    return fits ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_INVALID_DATA);
}

DWORD ProfileWriteFilter(HSVCPROFILE profile, LPCWSTR section, const JBR_FILTER& filter)
{
    if (!section)
        return ERROR_INVALID_PARAMETER;
    Update update(profile);
    // Collects the first failure while the later parts are still written or removed; no error
    // stops the sequence.
    FirstError rc;
    rc += WriteText(profile, section, L"path", VYX_FIELD(filter.path));
    rc += WriteText(profile, section, L"name", VYX_FIELD(filter.name));
    rc += WriteText(profile, section, L"desc", VYX_FIELD(filter.Description));
    // Icon 0 is stored as a missing key, which ProfileReadFilter reads back as 0.
    rc += filter.IconId != 0 ? ProfilePutDword(profile, section, L"icon", static_cast<DWORD>(filter.IconId))
                             : ProfileRemoveKey(profile, section, L"icon");
    rc += WritePair(profile, section, L"requiredAttributes.enable", L"requiredAttributes",
                    filter.RequiredAttributesEnable, filter.RequiredAttributes);
    rc += WritePair(profile, section, L"excludeAttributes.enable", L"excludeAttributes",
                    filter.ExcludeAttributesEnable, filter.ExcludeAttributes);
    rc += WriteRangeEnd(profile, section, kSizeFrom, filter.MinimumSizeEnable, filter.MinimumSize);
    rc += WriteRangeEnd(profile, section, kSizeTo, filter.MaximumSizeEnable, filter.MaximumSize);
    rc += WriteRangeEnd(profile, section, kAccessFrom, filter.AccessDateMinimumEnable, filter.AccessDateMinimum);
    rc += WriteRangeEnd(profile, section, kAccessTo, filter.AccessDateMaximumEnable, filter.AccessDateMaximum);
    rc += WriteRangeEnd(profile, section, kCreateFrom, filter.CreateDateMinimumEnable, filter.CreateDateMinimum);
    rc += WriteRangeEnd(profile, section, kCreateTo, filter.CreateDateMaximumEnable, filter.CreateDateMaximum);
    rc += WriteRangeEnd(profile, section, kModifyFrom, filter.ModifyDateMinimumEnable, filter.ModifyDateMinimum);
    rc += WriteRangeEnd(profile, section, kModifyTo, filter.ModifyDateMaximumEnable, filter.ModifyDateMaximum);
    // Here the enable decides, not the text. A mask that is switched off loses its stored text,
    // and that missing text is what makes the next read set the enable to 0.
    if (filter.IncludeMaskEnable)
        rc += ProfilePutString(profile, section, L"includeMask", FieldText(VYX_FIELD(filter.IncludeMask)).GetString());
    else
        rc += ProfileRemoveKey(profile, section, L"includeMask");
    if (filter.ExcludeMaskEnable)
        rc += ProfilePutString(profile, section, L"excludeMask", FieldText(VYX_FIELD(filter.ExcludeMask)).GetString());
    else
        rc += ProfileRemoveKey(profile, section, L"excludeMask");
    // Added last, so an error of an earlier write takes precedence over one from ending the
    // update.
    rc += update.End();
    return rc.Result();
}
