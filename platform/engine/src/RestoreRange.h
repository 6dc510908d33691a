#pragma once
// The restore range that the restore pane leaves in the support library's data folder
// ("rnginfo.tmp", section "settings": RangeMode 1 on, RangeType one of JBR_RANGE_*, RangeDate a
// backup time). It applies to the online store only, where the pane offers it: its browse shows
// and its restores take what the range says instead of the versions of the store or job.
#include "Catalogue.h"
#include "Vyxw32sup.h"

#include <set>
#include <string>

namespace vyxeng {

enum RangeChoice
{
    RANGE_NONE = 0,     // no range is on
    RANGE_INVALID = 1,  // on, but without a backup time or of an unknown type
    RANGE_ON = 2        // on: view holds what it shows
};

// The range as a device-wide view, with a line saying what it takes.
RangeChoice ReadRestoreRange(CatalogueView& view, std::wstring& description);

// The versions the restore pane checked for single files ("verinfo.tmp" of the same folder, a
// section per stored path: cnt, max and "Version.<row>" = a backup time). Restores take them, and
// the browse of a device-wide store shows the newest checked one in the file's place.
extern const char kVersionFile[];
// The backup times (low 32 bits) checked for a stored file; empty when it has no choice of its own.
std::set<DWORD> CheckedVersions(HSVCPROFILE profile, const std::wstring& path);
// Puts into the row the newest of its checked versions that the catalogue holds; false (the row
// as it was) when it has no choice or none of them is stored. The catalogue is locked by the caller.
bool ShowCheckedVersion(CCatalogue& catalogue, const std::set<DWORD>& times, ObjectRow& row);

} // namespace vyxeng
