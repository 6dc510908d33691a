// The restore pane's range choice as a catalogue view.
#include "RestoreRange.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"

namespace vyxeng {

RangeChoice ReadRestoreRange(CatalogueView& view, std::wstring& description)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, "rnginfo.tmp", &profile) != ERROR_SUCCESS)
        return RANGE_NONE;
    DWORD mode = 0, type = JBR_RANGE_STATE_AT, date = 0;
    SvcGetProfileDword(profile, "settings", "RangeMode", 0, &mode);
    SvcGetProfileDword(profile, "settings", "RangeType", JBR_RANGE_STATE_AT, &type);
    SvcGetProfileDword(profile, "settings", "RangeDate", 0, &date);
    SvcReleaseProfile(profile);
    if (mode != 1)
        return RANGE_NONE;
    if (date == 0 || date == 0xFFFFFFFFUL || type > JBR_RANGE_ONLY_AT)
        return RANGE_INVALID;
    const LONGLONG at = static_cast<LONGLONG>(date);
    view = CatalogueView();
    if (type == JBR_RANGE_STATE_AT) {
        view.newest = at;
        description = L"the state at backup time " + std::to_wstring(at);
    } else if (type == JBR_RANGE_CHANGED_AFTER) {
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
