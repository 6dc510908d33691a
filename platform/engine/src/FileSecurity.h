#pragma once
// The security of the files and folders a backup stores and a restore writes back: each object's
// owner, group and access list (DACL), as a self-relative security descriptor. The audit list
// (SACL) is left out: reading it takes a privilege the engine does not ask for.
//
// A backup reads the descriptor through the handle it reads the file with (or opens the folder
// for it); a restore gives the restored object the stored descriptor and reads back what the file
// system kept of it, so that a file system that keeps less (Wine keeps only what the Unix mode
// bits say) is told apart from one that took it all.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxeng {

class CCheckedFolders;  // CallerFiles.h

const SECURITY_INFORMATION kStoredSecurity =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// The descriptor of an open file or folder (the handle has READ_CONTROL, as GENERIC_READ gives).
// The system's error on failure.
DWORD ReadHandleSecurity(HANDLE object, std::vector<BYTE>& descriptor);
// The descriptor of a folder of the caller's: the path made canonical, no link on the way; the
// caller holds a CCallerRights. The engine's code on failure. `checked` as CheckNoLinkOnTheWay.
// With `changed`, also the folder's change time (FILETIME) as it was before the descriptor was
// read (0 when the system does not say).
DWORD ReadCallerFolderSecurity(const std::wstring& path, std::vector<BYTE>& descriptor, CCheckedFolders* checked = nullptr,
                               LONGLONG* changed = nullptr);

// The parts of a descriptor.
enum SecurityPart : DWORD
{
    SECURITY_PART_OWNER = 1,
    SECURITY_PART_GROUP = 2,
    SECURITY_PART_DACL = 4,
};

// What became of a stored descriptor given to a file or folder.
struct SecurityOutcome
{
    DWORD missed = 0;  // SecurityPart bits the object does not hold as stored
    DWORD error = 0;   // the system's error when setting them failed (0: set, but not kept)
};

// Gives a file or folder the stored descriptor (owner, group and access list; the access list
// alone when the owner cannot be set) and compares what it then holds with what was stored.
SecurityOutcome ApplySecurity(const std::wstring& path, const std::vector<BYTE>& descriptor);
// The same through an open handle that has READ_CONTROL and WRITE_DAC (and WRITE_OWNER for the
// owner): two calls to the system where a path takes six.
SecurityOutcome ApplyHandleSecurity(HANDLE object, const std::vector<BYTE>& descriptor);
// "its owner, its group and its access list" for SecurityPart bits.
std::wstring SecurityPartsText(DWORD parts);

} // namespace vyxeng
