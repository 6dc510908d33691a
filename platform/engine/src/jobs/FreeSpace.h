#pragma once
// The free space a job leaves where it writes: the advanced options page sets how many megabytes
// stay free on the system drive and on the drive of the temporary folder ("sizeMBSystemDrive" and
// "sizeMBTempDirectory" of section "leavefree" in "$prefix$config.ini", 1500 each when not set).
// A job that writes to a folder on one of those drives stops before the free space there would
// fall under the limit. The drive is asked again once the writes since it was last asked have
// used half of the room it then had above the limit (at most 64 MB), or a second later: a job of
// many small files does not ask the drive for each.
#include <windows.h>
#include <string>

namespace vyxeng {

class CFreeSpaceLimit
{
public:
    // The limit for writing below the folder or file (none when it is on neither drive).
    explicit CFreeSpaceLimit(const std::wstring& target);

    // False, with the log's text, when writing `bytes` more would leave less than the limit.
    bool Allows(LONGLONG bytes, std::wstring& why);

private:
    std::wstring m_volume;      // the target's volume ("" when no limit applies)
    ULONGLONG m_leave = 0;      // bytes to leave free there
    std::wstring m_which;       // "the system drive" or "the drive of the temporary folder"
    ULONGLONG m_credit = 0;     // bytes that may still be written before the drive is asked again
    ULONGLONG m_askedTick = 0;  // when it was last asked (GetTickCount64)
};

} // namespace vyxeng
