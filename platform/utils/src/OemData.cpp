// The OEM record: the edition's built-in values and the OEM settings file beside the program.
#include "VyxUtils.h"
#include "UtilsInternal.h"
#include "Vyxw32sup.h"

#include <stddef.h>
#include <stdlib.h>
#include <string>

namespace {

// Fills a JBR_OEM_INFO record in two layers, the built-in values first and then whatever the
// settings file overrides. Two tables map keys of the file to byte offsets in the record, so
// loading is two loops that read a key, check the value and write it through the offset. A missing
// file or key leaves the earlier value in place; a bad value is skipped, and the first error code
// is kept for the return. GetOEMDataTCHAR runs the layers in the order they need, because setting
// the defaults clears the whole record.
const char kSection[] = "oem";
const wchar_t kOemFile[] = L"Vyxoem.ini";

// One string member of the record; the loading loop works from these entries and needs no code of
// its own per member.
struct TextField
{
    const char* key;
    size_t offset;
    size_t capacity;  // characters, terminator included
};

// The key is the member's own name as text, so renaming a member also renames its key in the
// settings file. The null pointer stands only inside sizeof, which does not evaluate it.
#define VYX_TEXT_FIELD(name) {#name, offsetof(JBR_OEM_INFO, name), sizeof(((JBR_OEM_INFO*)0)->name) / sizeof(WCHAR)}
// Addresses one row of the extension array: row 2 starts 2 * 16 = 32 characters in and has the key
// oemBackupFileExt.2. The row width 16 must agree with the record's declaration.
#define VYX_EXT_FIELD(i) {"oemBackupFileExt." #i, offsetof(JBR_OEM_INFO, oemBackupFileExt) + (i) * 16 * sizeof(WCHAR), 16}

const TextField kTextFields[] = {
    VYX_TEXT_FIELD(oemProductPrefix),   VYX_TEXT_FIELD(oemCompanyShortName), VYX_TEXT_FIELD(oemCompanyFullName),
    VYX_TEXT_FIELD(oemCompanyDir),      VYX_TEXT_FIELD(oemProductName),      VYX_TEXT_FIELD(oemProductDir),
    VYX_TEXT_FIELD(oemGuiName),         VYX_TEXT_FIELD(oemServiceName),      VYX_TEXT_FIELD(oemTrayName),
    VYX_TEXT_FIELD(oemScriptExt),       VYX_EXT_FIELD(0),                    VYX_EXT_FIELD(1),
    VYX_EXT_FIELD(2),                   VYX_EXT_FIELD(3),                    VYX_TEXT_FIELD(oemSupportInfo),
    VYX_TEXT_FIELD(oemCopyrightInfo),   VYX_TEXT_FIELD(oemVirusDefFile),     VYX_TEXT_FIELD(oemVirusMacFile),
    VYX_TEXT_FIELD(oemVirusDllFile),    VYX_TEXT_FIELD(oemVirusWebPath),     VYX_TEXT_FIELD(companyURL),
    VYX_TEXT_FIELD(webContactSupport),  VYX_TEXT_FIELD(webCustomerCenter),   VYX_TEXT_FIELD(webPurchase),
    VYX_TEXT_FIELD(webProductInfo),     VYX_TEXT_FIELD(webRegister),         VYX_TEXT_FIELD(webUpdates),
};

struct NumberField
{
    const char* key;
    size_t offset;
};

#define VYX_NUMBER_FIELD(name) {#name, offsetof(JBR_OEM_INFO, name)}

// Each member listed here must be a Dword, because the loader casts its address to Dword* before
// writing.
const NumberField kNumberFields[] = {
    VYX_NUMBER_FIELD(oemId),          VYX_NUMBER_FIELD(oemBuildNumber),  VYX_NUMBER_FIELD(oemMajorVersion),
    VYX_NUMBER_FIELD(oemMinorVersion), VYX_NUMBER_FIELD(oemMajorService), VYX_NUMBER_FIELD(oemMinorService),
    VYX_NUMBER_FIELD(oemPlatMask),    VYX_NUMBER_FIELD(oemLngMask),      VYX_NUMBER_FIELD(oemOptions),
};

// With capacity 16, a text of 20 characters keeps its first 15. wcsncpy adds no terminator when
// the text fills the space, so the last slot is set by hand. The capacity must be at least 1, or
// the subtraction wraps.
void SetText(WCHAR* field, size_t capacity, const wchar_t* text)
{
    wcsncpy(field, text, capacity - 1);
    field[capacity - 1] = L'\0';
}

const char kMissing[] = "\x01";  // the default that tells a missing key from an empty one

// The file's value of a key: 0 with found false when the key is absent.
DWORD ReadValue(HSVCPROFILE profile, const char* key, std::string& value, bool& found)
{
    char buffer[4096];
    const DWORD rc = SvcGetProfileString(profile, kSection, key, kMissing, sizeof(buffer), buffer);
    // A value too long for the buffer gets the same code as a text too long for its member.
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_INSUFFICIENT_BUFFER ? static_cast<DWORD>(ERROR_INVALID_DATA) : rc;
    // An empty value differs from the marker, so it counts as found and can blank a built-in text.
    found = strcmp(buffer, kMissing) != 0;
    value = buffer;
    return ERROR_SUCCESS;
}

} // namespace

void GetDefaultOEMData(JBR_OEM_INFO* info)
{
    if (!info)
        return;
    // Members without a line below, such as oemVirusDefFile and the two masks, stay empty or zero
    // because of this.
    memset(info, 0, sizeof(*info));
    info->oemId.value = 1;
    info->oemBuildNumber.value = 1;
    info->oemMajorVersion.value = 14;
    info->oemMinorVersion.value = 1;
    // The capacities must not exceed the array sizes in the record, since wcsncpy pads with zeros
    // up to the number given.
    SetText(info->oemProductPrefix, 16, L"Vyx");
    SetText(info->oemCompanyShortName, 128, L"Zelqtek");
    SetText(info->oemCompanyFullName, 128, L"Zelqtek");
    SetText(info->oemCompanyDir, 64, L"Zelqtek");
    SetText(info->oemProductName, 64, L"Zelq Online Backup");
    SetText(info->oemProductDir, 64, L"Zelq Online Backup");
    SetText(info->oemGuiName, 32, L"Zelq_Online_Backup.exe");
    SetText(info->oemServiceName, 32, L"VyxService.exe");
    SetText(info->oemTrayName, 32, L"VyxCtrl.exe");
    SetText(info->oemScriptExt, 16, L"zrt");
    SetText(info->oemBackupFileExt[0], 16, L"qzd");
    SetText(info->oemBackupFileExt[1], 16, L"qxf");
    SetText(info->oemBackupFileExt[2], 16, L"qxd");
    SetText(info->oemBackupFileExt[3], 16, L"qxi");
    SetText(info->oemSupportInfo, 256, L"Support: https://www.zelqtek.com/support");
    SetText(info->oemCopyrightInfo, 256, L"Copyright (C) Zelqtek. All rights reserved.");
    SetText(info->companyURL, 512, L"https://www.zelqtek.com");
    SetText(info->webContactSupport, 512, L"https://www.zelqtek.com/support");
    SetText(info->webCustomerCenter, 512, L"https://www.zelqtek.com/account");
    SetText(info->webPurchase, 512, L"https://www.zelqtek.com/buy");
    SetText(info->webProductInfo, 512, L"https://www.zelqtek.com/online-backup");
    SetText(info->webRegister, 512, L"https://www.zelqtek.com/register");
    SetText(info->webUpdates, 512, L"https://www.zelqtek.com/updates");
}

// Expects a record that already holds its defaults. Good values are applied even when others fail,
// so an error code does not mean that the record is unchanged.
DWORD LoadOEMDataFile(const wchar_t* path, JBR_OEM_INFO* info)
{
    if (!path || !*path || !info)
        return ERROR_INVALID_PARAMETER;
    HSVCPROFILE profile = NULL;
    DWORD rc = SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, vyxutils::ToUtf8(path).c_str(), SVC_PROFILE_READ, &profile);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
        return ERROR_SUCCESS;  // no OEM file: the built-in values stand
    if (rc != ERROR_SUCCESS)
        return rc;
    DWORD first = ERROR_SUCCESS;
    char* base = reinterpret_cast<char*>(info);
    for (const TextField& f : kTextFields) {
        std::string value;
        bool found = false;
        rc = ReadValue(profile, f.key, value, found);
        if (rc == ERROR_SUCCESS && found) {
            const std::wstring text = vyxutils::FromUtf8(value);
            // The + 1 counts the terminator, so a member of 16 takes at most 15 characters. A
            // longer text is refused whole, not cut.
            if (text.size() + 1 <= f.capacity)
                SetText(reinterpret_cast<WCHAR*>(base + f.offset), f.capacity, text.c_str());
            else
                rc = ERROR_INVALID_DATA;
        }
        if (rc != ERROR_SUCCESS && first == ERROR_SUCCESS)
            first = rc;
    }
    for (const NumberField& f : kNumberFields) {
        std::string value;
        bool found = false;
        rc = ReadValue(profile, f.key, value, found);
        if (rc == ERROR_SUCCESS && found) {
            char* end = NULL;
            // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so 010 is read as 8.
            const unsigned long long n = strtoull(value.c_str(), &end, 0);
            // Refuses a value without digits, trailing characters as in 12abc, a number above 32
            // bits, and a leading minus, which strtoull would accept and wrap.
            if (end != value.c_str() && *end == '\0' && n <= 0xFFFFFFFFULL && value[0] != '-')
                reinterpret_cast<Dword*>(base + f.offset)->value = static_cast<unsigned long>(n);
            else
                rc = ERROR_INVALID_DATA;
        }
        if (rc != ERROR_SUCCESS && first == ERROR_SUCCESS)
            first = rc;
    }
    // Neither loop returns early, so this one release is enough.
    SvcReleaseProfile(profile);
    return first;
}

DWORD GetOEMDataTCHAR(JBR_OEM_INFO* info)
{
    if (!info)
        return ERROR_INVALID_PARAMETER;
    GetDefaultOEMData(info);
    return LoadOEMDataFile((vyxutils::ProgramFolder() + L"\\" + kOemFile).c_str(), info);
}
