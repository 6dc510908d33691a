// The restore pane's range choice as a catalogue view.
#include "RestoreRange.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vyxeng {

const char kVersionFile[] = "verinfo.tmp";

// max bounds the row numbers and cnt the number of distinct times returned. With cnt 2, max 5 and
// the keys Version.0, Version.3 and Version.7, row 7 is dropped and rows 0 and 3 are read.
std::set<DWORD> CheckedVersions(HSVCPROFILE profile, const std::wstring& path)
{
    std::set<DWORD> times;
    if (!profile)
        return times;
    const std::string section = ToUtf8(path);
    DWORD count = 0, rows = 0;
    SvcGetProfileDword(profile, section.c_str(), "cnt", 0, &count);
    SvcGetProfileDword(profile, section.c_str(), "max", 0, &rows);
    if (count == 0 || rows == 0)
        return times;
    // The rows the section holds, found in one pass over its keys: a file that claims more rows
    // than it holds costs no more than the rows it holds.
    std::set<DWORD> held;
    std::vector<char> key(1024), value(1024);
    for (DWORD rc = SvcGetFirstProfileKeyEx(profile, section.c_str(), static_cast<DWORD>(key.size()), key.data(),
                                            static_cast<DWORD>(value.size()), value.data());
         rc == ERROR_SUCCESS;
         rc = SvcGetNextProfileKeyEx(profile, static_cast<DWORD>(key.size()), key.data(), static_cast<DWORD>(value.size()),
                                     value.data())) {
        if (_strnicmp(key.data(), "Version.", 8) != 0)
            continue;
        const char* digits = key.data() + 8;
        // strtoul would accept leading blanks and a sign, so the first character must be a digit;
        // the check of end below turns away names such as "Version.3x".
        if (*digits < '0' || *digits > '9')
            continue;
        char* end = nullptr;
        const unsigned long row = strtoul(digits, &end, 10);
        if (end && *end == '\0' && row < rows)
            held.insert(static_cast<DWORD>(row));
    }
    // held is sorted, so the lowest row numbers win when there are more rows than cnt allows. A
    // time of 0 or a repeated one does not count towards the limit.
    for (DWORD row : held) {
        if (times.size() >= count)
            break;
        DWORD time = 0;
        const std::string name = "Version." + std::to_string(row);
        if (SvcGetProfileDword(profile, section.c_str(), name.c_str(), 0, &time) == ERROR_SUCCESS && time != 0)
            times.insert(time);
    }
    return times;
}

bool ShowCheckedVersion(CCatalogue& catalogue, const std::set<DWORD>& times, ObjectRow& row)
{
    if (times.empty() || row.container)
        return false;
    // newest points into versions, so that vector must live until the row is filled.
    const VersionRow* newest = nullptr;
    const std::vector<VersionRow> versions = catalogue.Versions(row.node);
    // The checked times hold just 32 bits, so btime is cut to its low half for the lookup, while
    // the full value decides which version is newest. Implicit versions and those with a negative
    // position are passed over.
    for (const VersionRow& v : versions)
        if (!v.implicit && v.position >= 0 && times.count(static_cast<DWORD>(v.btime & 0xFFFFFFFF)) && (!newest || v.btime > newest->btime))
            newest = &v;
    if (!newest)
        return false;
    row.mtime = newest->mtime;
    row.size = newest->size;
    row.position = newest->position;
    row.session = newest->session;
    row.version = newest->btime;
    return true;
}

// view and description are written only for RANGE_ON; with the other results the caller's values
// stay as they were.
RangeChoice ReadRestoreRange(CatalogueView& view, std::wstring& description)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, "rnginfo.tmp", &profile) != ERROR_SUCCESS)
        return RANGE_NONE;
    // The variables start with the defaults the calls pass, so a file without settings reads as
    // mode 0, no range.
    DWORD mode = 0, type = JBR_RANGE_STATE_AT, date = 0;
    SvcGetProfileDword(profile, "settings", "RangeMode", 0, &mode);
    SvcGetProfileDword(profile, "settings", "RangeType", JBR_RANGE_STATE_AT, &type);
    SvcGetProfileDword(profile, "settings", "RangeDate", 0, &date);
    SvcReleaseProfile(profile);
    if (mode != 1)
        return RANGE_NONE;
    // The type check relies on JBR_RANGE_ONLY_AT being the highest range type; the last branch
    // below takes whatever is neither of the first two.
    if (date == 0 || date == 0xFFFFFFFFUL || type > JBR_RANGE_ONLY_AT)
        return RANGE_INVALID;
    const LONGLONG at = static_cast<LONGLONG>(date);
    // Starts from an empty view so that no bound the caller had set earlier narrows the range.
    view = CatalogueView();
    if (type == JBR_RANGE_STATE_AT) {
        view.newest = at;
        description = L"the state at backup time " + std::to_wstring(at);
    } else if (type == JBR_RANGE_CHANGED_AFTER) {
        // Both bounds are inclusive, hence the + 1: for date 1000 oldest is 1001 and the backup at
        // 1000 is left out. The sum is 64 bits wide and cannot wrap.
        view.oldest = at + 1;
        description = L"what was backed up after backup time " + std::to_wstring(at);
    } else {
        view.newest = at;
        view.oldest = at;
        description = L"what the backup at time " + std::to_wstring(at) + L" stored";
    }
    return RANGE_ON;
}

} // namespace vyxeng
