#pragma once
// The restore range that the restore pane leaves in the support library's data folder
// ("rnginfo.tmp", section "settings": RangeMode 1 on, RangeType one of JBR_RANGE_*, RangeDate a
// backup time). It applies to the online store only, where the pane offers it: its browse shows
// and its restores take what the range says instead of the versions of the store or job.
#include "Catalogue.h"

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

} // namespace vyxeng
