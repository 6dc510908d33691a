#pragma once
// The hardware adaptation of a restored Windows installation, done on its offline SYSTEM hive
// (system32\config\system of the restored Windows folder): the hive is loaded under a key of its
// own (RegLoadKey, with the restore and backup privileges), changed, saved over the file (the
// file as it was stays beside it as "system.premir") and unloaded.
#include <windows.h>
#include <string>
#include <vector>

namespace drdiag {

// The in-box storage drivers of Windows that a system restored onto other hardware must load at
// boot to find its own disk: each one the hive knows gets the boot start (Start = 0).
extern const wchar_t* const kBootStorageDrivers[];
extern const size_t kBootStorageDriverCount;

// Gives every storage driver of kBootStorageDrivers in the control sets that the hive's Select key
// names (Current, Default, LastKnownGood) the boot start. pChanged gets one line per change
// ("ControlSet001\Services\atapi: Start 3 -> 0"). Answers ERROR_SUCCESS (also when nothing needed
// a change); ERROR_BAD_FORMAT when the hive names no control set it has; else the error of the
// load, the save or the replacement, and then the file is as it was.
DWORD AssumeStorageDevices(const std::wstring& hivePath, std::vector<std::wstring>* pChanged);

}  // namespace drdiag
