#pragma once
// The rules of job-script names, folders and files, in one place for every program: the job
// script object, the settings object of the service and the engine call these and keep no rule of
// their own.
//
// Names a caller may give for a script:
//   "\zelq\<name>"   a script in the subfolder zelq of the job folder of a job type (JobFolder);
//                    <name> stays inside it (IsJobFolderName);
//   "[sync]<path>"   (loads only) a sync script at a full path;
//   anything else    a full path.
// A script a client of the service names (CheckScriptName) lies inside the script, job and data
// folders of the data root, reached without a link.
//
// Script files: INI text, UTF-8 (with or without its mark) or UTF-16 little-endian behind its
// mark; a list N of a section is the key N ".numberOfItems" and one key N ".item.<i>" per item.
#include <windows.h>

#include <string>
#include <vector>

namespace jobscript {

extern const wchar_t kJobFolderPrefix[];  // "\zelq\"
extern const wchar_t kSyncPrefix[];       // "[sync]"
const size_t kJobFolderPrefixLength = 6;
const size_t kSyncPrefixLength = 6;

bool HasJobFolderPrefix(const wchar_t* name);
bool HasSyncPrefix(const wchar_t* name);

// The support library's folder number of the job folder of a job type: restore, copy and
// retention jobs have their own; backup, verify, import and both image types (and a job of no
// type) the backup and image job folder. False for a value that is no job type.
bool JobFolderNumber(int jobType, DWORD& number);
// The folder of a job type's "\zelq\" names (the subfolder zelq of its job folder). 0, or
// ERROR_INVALID_PARAMETER (no job type) or the folder map's code.
DWORD JobFolder(int jobType, std::wstring& folder);
// The name after "\zelq\" stays inside the job folder: components separated by '\' or '/', none
// empty, "." or "..", no drive or stream (':') and nothing Windows does not take in a file name.
bool IsJobFolderName(const wchar_t* name);

// Full paths: FullPath resolves "." and ".." against the current folder (a "\\?\" form is taken
// as its plain form); empty when Windows cannot. LongPath is the "\\?\" form of a full path that
// Windows takes beyond 260 characters; other texts stay as they are.
std::wstring FullPath(const std::wstring& path);
std::wstring LongPath(const std::wstring& fullPath);

// The file a "\zelq\" name, a "[sync]" name (when sync) or a path names, with the name checked:
// ERROR_BAD_PATHNAME when a "\zelq\" name leaves its folder, ERROR_INVALID_PARAMETER for an empty
// name or an unknown job type. Plain paths are returned as given.
DWORD ScriptFileOf(const wchar_t* name, int jobType, bool sync, std::wstring& file);

// Whether a client of the service may read or write the script a name stands for (sync: loads,
// which also take "[sync]" names). 0 with the full path of the file, else ERROR_INVALID_PARAMETER
// (empty), ERROR_BAD_PATHNAME (not a full local path, or with "." / ".." / stream parts, or a device)
// or ERROR_ACCESS_DENIED (outside the script, job and data folders, or through a link).
DWORD CheckScriptName(const wchar_t* name, int jobType, bool sync, std::wstring& file);

// The largest script file read: no real script comes near it.
const DWORD kMaxScriptFileSize = 8u << 20;
// Whether a file may be read as a job script: 0, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND
// (missing), ERROR_FILE_TOO_LARGE (over kMaxScriptFileSize), ERROR_INVALID_DATA (empty, only a
// byte-order mark, UTF-16 big-endian or with a NUL character: not an INI text), or the code of
// the failure to open it. Only the first bytes are read.
DWORD CheckScriptFile(const std::wstring& path);

// The lists of a script: the selection ("+path" and "-path" marks) and the job user's
// environment variables.
struct ScriptList
{
    const wchar_t* section;
    const wchar_t* name;
};
extern const ScriptList kSelectionList;    // [select] path
extern const ScriptList kEnvironmentList;  // [Environment variable] Env variable
std::wstring ListCountKey(const ScriptList& list);
std::wstring ListItemKey(const ScriptList& list, size_t index);

// Reads a list of the script file at a full path (CheckScriptFile first); 0, the file check's
// code or the profile's.
DWORD ReadScriptList(const std::wstring& path, const ScriptList& list, std::vector<std::wstring>& items);
// Stores an item of a list of an existing script file at a full path: index up to the count (the
// count itself appends). 0, ERROR_INVALID_PARAMETER for an index beyond the count, the file
// check's code or the profile's; the file is unchanged on failure.
DWORD PutScriptListItem(const std::wstring& path, const ScriptList& list, int index, const std::wstring& value);

} // namespace jobscript
