// Reading the relay request's question and answer (VyxRelayFile.h).
#include "VyxRelayFile.h"
#include "Vyxw32sup.h"

#include <vector>

namespace {

std::string Utf8Path(const wchar_t* path)
{
    // UTF-8 needs at most 3 bytes for one UTF-16 unit, so 4 per unit plus 4 leaves room for the
    // terminator: a path of 10 units gets 44 bytes and needs at most 31. A failed conversion comes
    // back as an empty string, which OpenRequest turns into ERROR_BAD_PATHNAME.
    std::vector<char> utf8(wcslen(path) * 4 + 4, '\0');
    return SvcUnicodeToUtf8(utf8.data(), static_cast<DWORD>(utf8.size()), path) ? std::string(utf8.data()) : std::string();
}

std::wstring Wide(const char* utf8)
{
    // UTF-8 text never has more UTF-16 units than bytes, so its byte length plus a terminator is
    // enough. An empty result for a text that isn't empty therefore means a failed conversion, and
    // ReadValue relies on that.
    std::vector<wchar_t> wide(strlen(utf8) + 1, L'\0');
    return SvcUtf8ToUnicode(wide.data(), static_cast<DWORD>(wide.size()), utf8) ? std::wstring(wide.data()) : std::wstring();
}

// One value: ERROR_SUCCESS with found false for a missing key; ERROR_INVALID_DATA for a value
// longer than the relay's values or one that is no UTF-8 text.
DWORD ReadValue(HSVCPROFILE profile, const char* section, const char* key, bool secret, std::wstring& value, bool& found,
                std::wstring& why)
{
    // A default no value can hold tells a missing key from an empty one.
    static const char kMissing[] = "\x01";
    char utf8[kRelayValueBytes] = "";
    DWORD rc = secret ? SvcGetProfileEncodedString(profile, section, key, kMissing, sizeof(utf8), utf8)
                      : SvcGetProfileString(profile, section, key, kMissing, sizeof(utf8), utf8);
    // A key that is present but empty counts as found, with an empty value.
    found = rc == ERROR_SUCCESS && strcmp(utf8, kMissing) != 0;
    value = found ? Wide(utf8) : std::wstring();
    const std::wstring name = Wide(section) + L"." + Wide(key);
    // The second test catches bytes that were read but could not be converted: utf8 holds
    // something while value is empty. A key that is truly empty has utf8[0] == 0 and passes.
    if (rc == ERROR_INSUFFICIENT_BUFFER || (found && value.empty() && utf8[0] != '\0')) {
        why = L"the relay file's value " + name + L" is too long or no text";
        rc = ERROR_INVALID_DATA;
    } else if (rc != ERROR_SUCCESS) {
        why = L"the relay file's value " + name + L" cannot be read (" + std::to_wstring(rc) + L")";
    }
    // The buffer may hold a deciphered password, so success and failure both run through this line
    // before the return.
    SecureZeroMemory(utf8, sizeof(utf8));
    return rc;
}

// A value the question or answer cannot do without: ERROR_INVALID_DATA when it is missing.
DWORD RequiredValue(HSVCPROFILE profile, const char* section, const char* key, bool secret, std::wstring& value,
                    const wchar_t* missing, std::wstring& why)
{
    bool found = false;
    DWORD rc = ReadValue(profile, section, key, secret, value, found, why);
    // Only a missing key is refused here; an empty value passes as success. The text in missing
    // completes the sentence, as in "the relay file answers without a password".
    if (rc == ERROR_SUCCESS && !found) {
        why = std::wstring(L"the relay file ") + missing;
        rc = ERROR_INVALID_DATA;
    }
    return rc;
}

DWORD OpenRequest(const wchar_t* path, HSVCPROFILE& profile, std::wstring& why)
{
    // A missing file is not opened: nothing is made in its place.
    if (!path || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
        why = L"there is no relay file";
        return ERROR_FILE_NOT_FOUND;
    }
    const std::string utf8 = Utf8Path(path);
    // On success the caller owns the profile and must release it; after a failure both callers
    // return without releasing anything.
    const DWORD rc = utf8.empty() ? ERROR_BAD_PATHNAME : SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, utf8.c_str(), SVC_PROFILE_READ, &profile);
    if (rc != ERROR_SUCCESS)
        why = L"the relay file cannot be read (" + std::to_wstring(rc) + L")";
    return rc;
}

} // namespace

DWORD SvcReadRelayQuestion(const wchar_t* path, SvcRelayQuestion& out, std::wstring& why)
{
    // Cleared before anything can fail, so a caller never sees fields left from an earlier
    // question.
    out = SvcRelayQuestion();
    HSVCPROFILE profile = NULL;
    DWORD rc = OpenRequest(path, profile, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::wstring job;
    bool found = false;
    rc = ReadValue(profile, "RCTray", "Job", false, job, found, why);
    if (rc == ERROR_SUCCESS && found) {
        // A file without a Job skips this block and returns ERROR_SUCCESS with the kind still
        // unset. In each branch the kind is set last, once the values it depends on have been
        // read.
        if (job == L"pswd") {
            rc = RequiredValue(profile, "RCTray", "User", false, out.user, L"asks for a password without naming the account", why);
            if (rc == ERROR_SUCCESS)
                out.kind = SvcRelayQuestion::kPassword;
        } else if (job == L"skey") {
            rc = RequiredValue(profile, "RCTray", "Type", false, out.type, L"asks for a secret key without saying which", why);
            // The hint is optional: found is not looked at afterwards, and a missing hint just
            // stays empty.
            if (rc == ERROR_SUCCESS)
                rc = ReadValue(profile, "RCTray", "Hint", false, out.hint, found, why);
            if (rc == ERROR_SUCCESS)
                out.kind = SvcRelayQuestion::kSecretKey;
        }
        // Any other job is no question of the relay (yet): kNone.
    }
    // A failure can come after some fields are filled, for example when Type was read but Hint was
    // too long, so the whole question is reset.
    if (rc != ERROR_SUCCESS)
        out = SvcRelayQuestion();
    SvcReleaseProfile(profile);
    return rc;
}

DWORD SvcReadRelayAnswer(const wchar_t* path, SvcRelayAnswer& out, std::wstring& why)
{
    out = SvcRelayAnswer();
    HSVCPROFILE profile = NULL;
    DWORD rc = OpenRequest(path, profile, why);
    if (rc != ERROR_SUCCESS)
        return rc;
    BOOL answered = FALSE;
    rc = SvcGetProfileYesNo(profile, "JBRCtrl", "Response", FALSE, &answered);
    if (rc != ERROR_SUCCESS)
        why = L"the relay file's answer is neither yes nor no";
    bool found = false;
    // The account name is optional here, unlike the password below. After a "no", neither is read.
    if (rc == ERROR_SUCCESS && answered)
        rc = ReadValue(profile, "JBRCtrl", "User", false, out.user, found, why);
    if (rc == ERROR_SUCCESS && answered) {
        rc = RequiredValue(profile, "JBRCtrl", "Pswd", true, out.password, L"answers without a password", why);
        // ERROR_INVALID_DATA already carries an exact reason from ReadValue or RequiredValue,
        // which is kept. Other codes are folded into it, so a caller sees one code for a password
        // that is missing, too long or unreadable.
        if (rc != ERROR_SUCCESS && rc != ERROR_INVALID_DATA) {
            why = L"the relay file's password cannot be deciphered";
            rc = ERROR_INVALID_DATA;
        }
    }
    // A plain "no" returns ERROR_SUCCESS with answered false, so callers must check both the code
    // and this flag.
    out.answered = rc == ERROR_SUCCESS && answered;
    if (rc != ERROR_SUCCESS) {
        SecureZeroMemory(&out.password[0], out.password.size() * sizeof(wchar_t));
        out = SvcRelayAnswer();
    }
    SvcReleaseProfile(profile);
    return rc;
}
