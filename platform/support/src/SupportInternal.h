#pragma once
// Shared inner parts of the support library: text conversion, paths, handle checking and the
// machine-wide mutexes that serialise file access between processes.
#include <windows.h>
#include <stdarg.h>
#include <string.h>
#include <string>

namespace vyxsup {

// The suffix of a profile file while it is being written (the finder skips such files).
const wchar_t kProfileTempSuffix[] = L".~vyxtmp";

// --- text ---
std::wstring Utf8ToWide(const char* text, size_t length);
inline std::wstring Utf8ToWide(const std::string& text) { return Utf8ToWide(text.data(), text.size()); }
inline std::wstring Utf8ToWide(const char* text) { return text ? Utf8ToWide(text, strlen(text)) : std::wstring(); }
std::string WideToUtf8(const wchar_t* text, size_t length);
inline std::string WideToUtf8(const std::wstring& text) { return WideToUtf8(text.data(), text.size()); }

// Copies text and its terminator into out; ERROR_INSUFFICIENT_BUFFER (out untouched) when it
// does not fit, ERROR_INVALID_PARAMETER for a null buffer.
DWORD CopyOut(const std::string& text, char* out, DWORD size);

bool EqualNoCase(const std::string& a, const std::string& b);  // ASCII letters folded
std::string LowerAscii(std::string text);
std::wstring UpperWide(std::wstring text);

// printf with the runtime's narrow rules plus "%y" (a result code as 0x%08lX); false when the
// result would exceed 64 KB.
bool FormatText(std::string& out, const char* format, va_list args);

std::string ExpandMacroText(const std::string& text);

// --- paths ---
// Absolute, normalised form of a path (no "\\?\" prefix); empty when Windows refuses it.
std::wstring FullPath(const std::wstring& path);
// The form handed to the file functions: "\\?\C:\..." or "\\?\UNC\server\..." for a full path.
std::wstring LongForm(const std::wstring& fullPath);
// The folder part of a full path (without the last separator).
std::wstring ParentFolder(const std::wstring& fullPath);
// Creates a folder and every missing folder above it.
DWORD CreateFolderTree(const std::wstring& fullPath);
// The full path of a numbered folder.
DWORD FolderPath(DWORD folder, std::wstring& out);
// The system profile's full path.
std::wstring SystemProfilePath();

// --- handles ---
enum HandleKind { KindProfile = 1, KindFind = 2, KindMutex = 3 };
void RegisterHandle(const void* handle, HandleKind kind);
bool IsHandle(const void* handle, HandleKind kind);
// Forgets a handle; false when it was not a live handle of that kind.
bool UnregisterHandle(const void* handle, HandleKind kind);

// --- machine-wide mutexes ---
// Opens (or creates) the mutex that guards a file across processes and sessions; null on failure.
HANDLE OpenFileMutex(const std::wstring& fullPath);
HANDLE OpenNamedMutex(const std::wstring& baseName);
// Waits for the mutex (an abandoned mutex counts as taken); ERROR_TIMEOUT after timeoutMs.
DWORD LockNamedMutex(HANDLE mutex, DWORD timeoutMs);

// How long file access waits for another process before it gives up.
const DWORD kFileLockTimeoutMs = 15000;

// --- debug settings (log) ---
// Re-reads the enabled levels the next time they are needed.
void InvalidateDebugSettings();

} // namespace vyxsup
