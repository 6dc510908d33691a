#pragma once
// The selection of a scripted image backup: the tokens of the script's `sels` key matched against
// the engine's enumerated disks and volumes.
//
// Tagged tokens are keys of the script whose values are identifiers: "d" chooses the disk at
// index d when its identifier is the value; "d.v" the first volume on the disk at index d whose
// identifier is the value. Untagged tokens are drive letters ("C:"), each choosing its volume
// (and then the unlettered "System Reserved" volumes of those disks too); the first token that is
// no drive letter hands the whole list to the legacy form: "*" every disk, "d" the disk at index
// d, "d.*" every volume of disk d, "d.v" the v-th volume of disk d. A record is chosen once.
#include <functional>
#include <string>
#include <vector>
#include "drdiag.h"

namespace rekovo {

struct ScriptDevices
{
    const DR_DISK* disks = nullptr;
    ULONG diskCount = 0;
    const DR_VOLUME* volumes = nullptr;
    ULONG volumeCount = 0;
};

struct ScriptChoice
{
    std::vector<const DR_DISK*> disks;
    std::vector<const DR_VOLUME*> volumes;
};

// The disk number a volume lies on (its first extent's), ~0 without extents.
ULONG VolumeDiskNumber(const DR_VOLUME& v);

// Splits `sels` at every ","; empty tokens are dropped.
std::vector<std::wstring> SplitTokens(const std::wstring& sels);

// The value of a tagged token (the script's key of that name).
typedef std::function<std::wstring(const std::wstring& token)> TokenValue;

// Raises KestException::Exception with language string 4021 (a volume token and no volume at
// all) or 4022 (a tagged token that chooses nothing).
void BuildScriptedSelections(const ScriptDevices& devices, const std::vector<std::wstring>& tokens, bool tagged,
                             const TokenValue& valueOf, ScriptChoice& choice);
void BuildLegacySelections(const ScriptDevices& devices, const std::vector<std::wstring>& tokens, ScriptChoice& choice);

}  // namespace rekovo
