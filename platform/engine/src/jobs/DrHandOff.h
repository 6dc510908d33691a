#pragma once
// Disaster-recovery image jobs are carried out by the imaging tool (DR\Rekovo64.exe beside the
// engine's program, DR\Rekovo.exe in the 32-bit build): the engine writes the job as the tool's
// scripted image backup (an INI file, section "drparams", command 0), starts the tool on it and
// waits. What the job script says becomes these keys:
//
//   sels, tagged=1, token keys  the disks and volumes: each selection entry "d[id" (a disk) or
//                               "d.v[id" (a volume; "|" stands for "\" in the identifier) becomes
//                               the token "d" or "d.v" whose value is the identifier
//   output                      DeviceUnit \ MediaName . MediaExtension, with the job's start time
//                               after the name when the job does not overwrite its image
//   bkptype, basimg, imgtype    RekovoType (0 full, 1 differential, 2 incremental), the base image
//                               of the two others and their type 3 (the base image's), else
//                               DRImageType
//   compress, verify            DRCompress, DRVerify
//   devDomain, devUsername,     the device's credentials for an image on a network path, the
//   devPassword                 password enciphered as the tool reads it
//
// Every value is checked before anything is written: no control characters (a line break would
// add keys of its own), no double quotes, whole paths only.
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

class CJobScript;

namespace vyxeng {

struct DrHandOff
{
    std::vector<std::pair<std::wstring, std::wstring>> keys;  // of section drparams, in order
    std::wstring output;                                      // the image the job makes
};

// One selection entry (without its "+"): the tool's token and the identifier. False for an
// entry of another form.
bool ParseDrSelectionKey(const std::wstring& entry, std::wstring& token, std::wstring& id);

// The keys of an image job started at `started` (seconds since 1970); the password is
// enciphered under passwordKey. False with the reason when the script cannot be handed over.
bool BuildImageHandOff(const CJobScript& script, LONGLONG started, const std::wstring& passwordKey, DrHandOff& out,
                       std::wstring& why);

// A password as the tool deciphers it: Blowfish (weak mode, a 7-byte key from the key text) over
// the UTF-8 bytes in blocks of eight, the last filled with zero bytes, as hexadecimal digits.
std::wstring EncipherScriptPassword(const std::wstring& clear, const std::wstring& keyText);

// The key text the tool deciphers script passwords under (its setting, "W4t]" without it).
std::wstring ScriptPasswordKey();

} // namespace vyxeng
