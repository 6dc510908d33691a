// The selection of a scripted image backup.
#define KEST_THIS_FILE L"..\\imaging\\ScriptSelection"
#include "ScriptSelection.h"
#include <algorithm>
#include <cwctype>
#include "Engine/CEngine.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "RekovoMainIds.h"

namespace rekovo {

namespace {

// A decimal index; false for anything else.
bool Index(const std::wstring& s, ULONG* pIndex)
{
    // Nine digits at most, so the sum stays within a 32-bit ULONG (999999999 is the largest); a
    // tenth digit could overflow it. On false *pIndex is left as it was.
    if (s.empty() || s.size() > 9)
        return false;
    ULONG n = 0;
    for (wchar_t c : s) {
        if (c < L'0' || c > L'9')
            return false;
        // "12" runs 0*10+1 = 1, then 1*10+2 = 12.
        n = n * 10 + static_cast<ULONG>(c - L'0');
    }
    *pIndex = n;
    return true;
}

// Compares addresses, not contents, so a record named by two tokens is kept once, at the place of
// its first choice. The pointers lead into the caller's arrays, which must outlive the choice.
void AddDisk(ScriptChoice& choice, const DR_DISK* d)
{
    if (std::find(choice.disks.begin(), choice.disks.end(), d) == choice.disks.end())
        choice.disks.push_back(d);
}

void AddVolume(ScriptChoice& choice, const DR_VOLUME* v)
{
    if (std::find(choice.volumes.begin(), choice.volumes.end(), v) == choice.volumes.end())
        choice.volumes.push_back(v);
}

// Raises the language library's text of a refused selection.
void Refuse(UINT id)
{
    // Must not return: the callers go on as if the refused case could no longer occur.
    KEST_RAISE(KestException::Exception(oocode::LoadText(id).c_str()));
}

// The disk at an index, or none.
const DR_DISK* DiskAt(const ScriptDevices& devices, const std::wstring& token)
{
    ULONG index = 0;
    // The index is a position in the enumerated array, not a DiskNumber. It is compared only after
    // Index has succeeded, and with no disks every token gives none.
    return Index(token, &index) && index < devices.diskCount ? &devices.disks[index] : nullptr;
}

}  // namespace

// Only the first extent counts: a volume spanning disks 1 and 2 whose first extent is on 1 belongs
// to disk 1 alone, in the selection as in the written listing.
ULONG VolumeDiskNumber(const DR_VOLUME& v)
{
    return v.ExtentCount && v.Extents ? v.Extents[0].DiskNumber : ~0u;
}

std::vector<std::wstring> SplitTokens(const std::wstring& sels)
{
    std::vector<std::wstring> tokens;
    size_t from = 0;
    // "C:,,D:" has 6 characters: the commas at 2 and 3 give "C:" and an empty piece, then the end
    // at 6 gives "D:" and from becomes 7, which ends the loop. Blanks are kept as part of a token.
    while (from <= sels.size()) {
        size_t comma = sels.find(L',', from);
        if (comma == std::wstring::npos)
            comma = sels.size();
        if (comma > from)
            tokens.push_back(sels.substr(from, comma - from));
        from = comma + 1;
    }
    return tokens;
}

// Adds to the choice without clearing it, so a raise may leave it partly filled.
void BuildScriptedSelections(const ScriptDevices& devices, const std::vector<std::wstring>& tokens, bool tagged,
                             const TokenValue& valueOf, ScriptChoice& choice)
{
    std::vector<ULONG> letteredDisks;
    bool lastWasLetter = false;
    for (const std::wstring& token : tokens) {
        const size_t dot = token.find(L'.');
        if (tagged) {
            const std::wstring value = valueOf(token);
            bool chosen = false;
            if (dot == std::wstring::npos) {
                const DR_DISK* d = DiskAt(devices, token);
                // An empty value never matches, or a token without a key would choose a disk that
                // has no identifier.
                if (d && !value.empty() && Text(d->Identifier) == value) {
                    AddDisk(choice, d);
                    chosen = true;
                }
            } else {
                if (devices.volumeCount == 0)
                    Refuse(IDS_SCRIPT_NO_VOLUME);
                // Only the part before the dot is looked up. The volume is found by its
                // identifier, so "0.1" still finds it when its position on the disk has changed.
                const DR_DISK* d = DiskAt(devices, token.substr(0, dot));
                for (ULONG i = 0; d && !chosen && i < devices.volumeCount; ++i) {
                    const DR_VOLUME& v = devices.volumes[i];
                    if (VolumeDiskNumber(v) == d->DiskNumber && !value.empty() && Text(v.Identifier) == value) {
                        AddVolume(choice, &v);
                        chosen = true;
                    }
                }
            }
            // Unlike the untagged forms, a tagged token must hit something. One that names an
            // already chosen record still passes, since chosen tells of the match and not of the
            // adding.
            if (!chosen)
                Refuse(IDS_SCRIPT_NO_MATCH);
            continue;
        }
        if (token.size() < 2 || token[1] != L':') {
            // Not a drive letter: the old forms read the whole list again.
            BuildLegacySelections(devices, tokens, choice);
            // Volumes already chosen by earlier letters stay in the choice, and the System
            // Reserved step below is skipped.
            return;
        }
        if (devices.volumeCount == 0)
            Refuse(IDS_SCRIPT_NO_VOLUME);
        // Never goes back to false: a token that is no letter leaves through the return above.
        lastWasLetter = true;
        for (ULONG i = 0; i < devices.volumeCount; ++i) {
            const DR_VOLUME& v = devices.volumes[i];
            // Unlettered volumes carry 0 and are passed over first; case is ignored. A letter no
            // volume has chooses nothing and raises nothing.
            if (v.DriveLetter && ::towupper(v.DriveLetter) == ::towupper(token[0])) {
                AddVolume(choice, &v);
                letteredDisks.push_back(VolumeDiskNumber(v));
                break;
            }
        }
    }
    // Tagged lists and empty ones end here.
    if (!lastWasLetter)
        return;
    // A system's boot volume without a letter goes with the lettered volumes of its disk.
    for (ULONG i = 0; i < devices.volumeCount; ++i) {
        const DR_VOLUME& v = devices.volumes[i];
        if (v.DriveLetter == 0 && Text(v.Label).find(L"System Reserved") != std::wstring::npos &&
            std::find(letteredDisks.begin(), letteredDisks.end(), VolumeDiskNumber(v)) != letteredDisks.end())
            AddVolume(choice, &v);
    }
}

// Works in two passes: the first gathers "*" and the "d.*" disks from the whole list, the second
// chooses, so a "*" at the end also governs the tokens before it.
void BuildLegacySelections(const ScriptDevices& devices, const std::vector<std::wstring>& tokens, ScriptChoice& choice)
{
    bool allDisks = false;
    std::vector<ULONG> wholeDisks;  // disk numbers of the "d.*" tokens
    for (const std::wstring& token : tokens) {
        if (token == L"*")
            allDisks = true;
        else if (token.size() > 2 && token.compare(token.size() - 2, 2, L".*") == 0) {
            // "2.*" is cut to "2" and looked up as an index; the disk's number is kept, because
            // volumes refer to their disk by number.
            if (const DR_DISK* d = DiskAt(devices, token.substr(0, token.size() - 2)))
                wholeDisks.push_back(d->DiskNumber);
        }
    }
    for (const std::wstring& token : tokens) {
        const size_t dot = token.find(L'.');
        if (dot == std::wstring::npos) {
            // "*" has no dot and arrives here itself. With it in the list, "0,*" chooses every
            // disk, each once.
            if (allDisks) {
                for (ULONG i = 0; i < devices.diskCount; ++i)
                    AddDisk(choice, &devices.disks[i]);
            } else if (const DR_DISK* d = DiskAt(devices, token)) {
                AddDisk(choice, d);
            }
            continue;
        }
        if (devices.volumeCount == 0)
            Refuse(IDS_SCRIPT_NO_VOLUME);
        const std::wstring after = token.substr(dot + 1);
        if (after == L"*") {
            for (ULONG i = 0; i < devices.volumeCount; ++i) {
                const DR_VOLUME& v = devices.volumes[i];
                // Tests against all the "d.*" disks, not just this token's. With "0.*,2.*" the
                // first token already adds the volumes of both, in enumeration order, and the
                // second adds nothing new.
                if (std::find(wholeDisks.begin(), wholeDisks.end(), VolumeDiskNumber(v)) != wholeDisks.end())
                    AddVolume(choice, &v);
            }
            continue;
        }
        const DR_DISK* d = DiskAt(devices, token.substr(0, dot));
        ULONG wanted = 0;
        if (d == nullptr || !Index(after, &wanted))
            continue;
        ULONG n = 0;
        for (ULONG i = 0; i < devices.volumeCount; ++i) {
            const DR_VOLUME& v = devices.volumes[i];
            if (VolumeDiskNumber(v) != d->DiskNumber)
                continue;
            // n counts only the volumes of this disk, from 0. With volumes on disks 0, 1, 1, 0, 1,
            // the wanted number 2 on disk 1 is the fifth record.
            if (n++ == wanted) {
                AddVolume(choice, &v);
                break;
            }
        }
    }
}

}  // namespace rekovo
