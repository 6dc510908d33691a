#pragma once
// Texts and paths as the engine takes them from callers and gives them back: bounded reads of
// caller texts, bounded copies into caller buffers, UTF-8 for the databases, the case-folded keys
// that names are compared by, and the splitting of stored-object paths into their names.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxeng {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const char* text);

// Reads a caller's text of at most capacity characters with its terminator. A null text reads as
// empty when allowNull, else JBR_E_INVALID_ARGUMENT; a text without a terminator within capacity
// gives JBR_E_TEXT_TOO_LONG.
DWORD ReadText(const wchar_t* text, size_t capacity, std::wstring& out, bool allowNull = true);
// The same for a fixed field of a record: the field must hold its terminator.
template <size_t N> DWORD ReadField(const WCHAR (&field)[N], std::wstring& out)
{
    return ReadText(field, N, out, false);
}

// Copies text into a caller's buffer of capacity characters, cutting it to fit, always terminated.
void CopyOut(wchar_t* buffer, size_t capacity, const std::wstring& text);
template <size_t N> void CopyField(WCHAR (&field)[N], const std::wstring& text)
{
    CopyOut(field, N, text);
}

// The key a name is compared by: upper case, as the file system compares names.
std::wstring FoldKey(const std::wstring& text);
// The same, in place.
void FoldInPlace(std::wstring& text);
bool SameText(const std::wstring& a, const std::wstring& b);

// A stored object's path as its names, outermost first. Backslashes and slashes separate names;
// a leading "\\?\" or "\\?\UNC\" is dropped; a network path keeps "\\server" as its first name;
// repeated and trailing separators are ignored. An empty path has no names (the store's root).
// "." and ".." and names longer than 255 characters are refused (JBR_E_INVALID_ARGUMENT).
DWORD SplitObjectPath(const std::wstring& path, std::vector<std::wstring>& names);
// A caller's object path (at most 4096 characters, ReadText's rules) and its names (SplitObjectPath).
DWORD ReadObjectPath(const wchar_t* text, std::wstring& path, std::vector<std::wstring>& names, bool allowNull = true);
std::wstring JoinObjectPath(const std::vector<std::wstring>& names, size_t count);

// A name that may stand for a file of its own (a medium, an extension): not empty, none of
// \ / : * ? " < > | or control characters, not "." or ".." and no name Windows keeps for a device.
bool IsPlainFileName(const std::wstring& name);
// True for CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, CONIN$ and CONOUT$, with or without an
// extension and blanks before it, in any case: Windows opens the device for any of them.
bool IsReservedDeviceName(const std::wstring& name);

// Folders on this machine.
std::wstring FullPath(const std::wstring& path);          // absolute, "." and ".." resolved; empty on failure
std::wstring LongPath(const std::wstring& fullPath);      // "\\?\" form for Windows calls
bool IsNetworkPath(const std::wstring& path);             // "\\server\share..."
bool IsDrivePath(const std::wstring& path);               // "C:\..."
bool FolderExists(const std::wstring& fullPath);
bool FileExists(const std::wstring& fullPath);
DWORD CreateFolderTree(const std::wstring& fullPath);     // Win32 code
std::wstring ParentOf(const std::wstring& fullPath);      // empty for a root
std::wstring TrimSeparators(const std::wstring& path);    // without trailing backslashes (roots kept)
std::wstring JoinPath(const std::wstring& folder, const std::wstring& relative);  // one backslash between, also below a root

// Time now in seconds since 1970 (UTC).
LONGLONG Now();

} // namespace vyxeng
