#pragma once
// Vyxw32sup: the support library shared by the engine service, the main application and the tray.
//
// INI profiles (UTF-8 files, safe for several processes at once), the folder map of the product's
// data, text macros, UTF-8 conversion, an in-process mutex, the debug log, file finding, engine
// path types and identifiers, user logon and folder security.
//
// Conventions:
// - Text crosses the library as NUL-terminated UTF-8. Results are Win32 error codes: 0 (ERROR_SUCCESS)
//   is success. A get that fails leaves its output unchanged.
// - Every function that writes text into a caller's buffer takes the buffer's size (in bytes for
//   UTF-8, in wide characters for UTF-16) and never writes past it; when the result does not fit
//   it answers ERROR_INSUFFICIENT_BUFFER and leaves the buffer unchanged. For arrays the size can
//   be left out: the array overloads at the end of this header pass it.
// - Profiles: every read sees what any process wrote before it; every write goes to the file at
//   once, changes only the key it names and replaces the file atomically (a temporary file in the
//   same folder, flushed, then moved over the old one), under a machine-wide mutex per file.
//   Section and key names are compared without regard to ASCII case. Values are single lines.
#include <windows.h>
#include <stdarg.h>
#include <stddef.h>
#include "JbrRecords.h"  // SdsId

typedef struct SvcProfile_* HSVCPROFILE;
typedef struct SvcFind_* HSVCFIND;
typedef struct SvcMutex_* HSVCMUTEX;

// Recommended size of a UTF-8 path buffer.
#define SVC_MAX_PATH 4096

// --- Start and end ------------------------------------------------------------------------------

// Called once by a program at start (with 0x2015BFF, 0, 0) and at exit. Every other function also
// works without it; SvcInitialize loads the debug settings and counts its callers.
DWORD SvcInitialize(DWORD version, DWORD flags, DWORD reserved);
DWORD SvcDeinitialize(DWORD version = 0);

// --- Folder map ---------------------------------------------------------------------------------
// All folders lie under one data root: the environment variable VYX_DATA_ROOT when it is set (a
// test or a portable run), else the common application-data folder, "Zelqtek", "Zelq Online Backup".
enum SvcFolder
{
    SVC_FOLDER_ROOT = 0,             // the data root itself
    SVC_FOLDER_WORK = 5,             // engine work folder
    SVC_FOLDER_DATA = 6,             // working folder: temporary files, "Logs", "Scripts\Backup"
    SVC_FOLDER_FILTERS = 7,          // predefined filters (*.flt)
    SVC_FOLDER_CONFIG = 8,           // settings INI files
    SVC_FOLDER_SPOOL = 9,            // engine work folder
    SVC_FOLDER_SCRIPTS = 10,         // job scripts (start folder of the script dialogs)
    SVC_FOLDER_BACKUP_JOBS = 11,     // backup and image job folder
    SVC_FOLDER_COPY_JOBS = 12,       // copy job folder
    SVC_FOLDER_RESTORE_JOBS = 13,    // restore job folder
    SVC_FOLDER_RETENTION_JOBS = 14,  // retention job folder
    SVC_FOLDER_WIZARD_JOBS = 15,     // start-up wizard scripts
    SVC_FOLDER_WIZARD_JOBS2 = 16,    // start-up wizard scripts, second set
    SVC_FOLDER_ENGINE_DATA = 17,     // engine data (default data folder)
    SVC_FOLDER_DATASETS = 18,        // legacy XML jobs and dataset descriptions
    SVC_FOLDER_IMAGING = 19,         // hand-off files of the imaging tool
    SVC_FOLDER_LOGS = 20,            // job logs
    SVC_FOLDER_CATALOGS = 21,        // catalogues
    SVC_FOLDER_PLUGINS = 22,         // plug-in lists (*.lst)
    SVC_FOLDER_DEVICES = 23,         // device data
    SVC_FOLDER_NEW_SCRIPTS = 24,     // where new job scripts are named (the job-script folder)
    SVC_FOLDER_DEBUG = 25            // debug log (syslog.txt)
};

// The folder of a number, without a trailing backslash. ERROR_INVALID_PARAMETER for a number the
// map does not hold. Folders are not created here (SvcCreateDirectory, or a profile's first write).
DWORD SvcGetPathMap(DWORD folder, char* out, DWORD size);
// The folder of a number, a backslash and the file name (macros expanded; null or empty: the folder).
DWORD SvcGetPathName(char* out, DWORD size, DWORD folder, const char* fileName);
// The folder of one session's relay files (the engine's questions to the tray of that session):
// "Relay\<session>" below the working folder (6), without a trailing backslash. Not created here.
DWORD SvcGetRelayFolder(DWORD session, char* out, DWORD size);
// Appends a backslash (unless path is empty or already ends with one) and the component (its
// leading separators dropped) to path in place.
DWORD SvcAppendPathComponent(char* path, DWORD size, const char* component);
// Creates a folder; with createParents also every missing folder above it. An existing folder is
// success. flags is reserved (0).
DWORD SvcCreateDirectory(DWORD flags, const char* path, DWORD createParents);

// --- Profiles -----------------------------------------------------------------------------------
enum SvcProfileMode
{
    SVC_PROFILE_READ = 0,       // the file must exist; writes answer ERROR_ACCESS_DENIED
    SVC_PROFILE_READWRITE = 1,  // as SVC_PROFILE_WRITE
    SVC_PROFILE_WRITE = 2       // a missing file reads as empty and is created by the first write
};
enum SvcProfileKind
{
    SVC_PROFILE_KIND_SYNC = 0,    // a sync script
    SVC_PROFILE_KIND_SCRIPT = 8   // a job script or settings file
};

// Opens the file name (which may hold macros such as "$prefix$") in a numbered folder, for reading
// and writing. A missing file reads as empty; its first write creates it (and its folder). The
// name is a plain file name: separators and ':' answer ERROR_INVALID_NAME.
DWORD SvcAllocateProfile(DWORD folder, const char* fileName, HSVCPROFILE* out);
// Opens a profile by path (relative paths are taken from the current folder). kind: SvcProfileKind
// (both kinds are plain profiles); mode: SvcProfileMode.
DWORD SvcAllocateProfileEx(DWORD kind, const char* path, DWORD mode, HSVCPROFILE* out);
// The machine's system profile ("$prefix$sys.ini" in the configuration folder), read and write.
DWORD SvcAllocateSystemProfile(HSVCPROFILE* out);
DWORD SvcReleaseProfile(HSVCPROFILE profile);
DWORD SvcReleaseSystemProfile(HSVCPROFILE profile);

// A missing key (or file, or section) gives the default and success. size is out's size in bytes.
// ERROR_INSUFFICIENT_BUFFER when the value (or default) does not fit.
DWORD SvcGetProfileString(HSVCPROFILE profile, const char* section, const char* key,
                          const char* defaultValue, DWORD size, char* out);
DWORD SvcPutProfileString(HSVCPROFILE profile, const char* section, const char* key, const char* value);
// Numbers are stored in decimal; reads also take "0x" hexadecimal and a leading '-'. A value that
// is not a number answers ERROR_INVALID_DATA.
DWORD SvcGetProfileDword(HSVCPROFILE profile, const char* section, const char* key,
                         DWORD defaultValue, DWORD* out);
DWORD SvcPutProfileDword(HSVCPROFILE profile, const char* section, const char* key, DWORD value);
// "yes" / "no" (reads also take true/false, on/off and 1/0, in any case).
DWORD SvcGetProfileYesNo(HSVCPROFILE profile, const char* section, const char* key,
                         BOOL defaultValue, BOOL* out);
DWORD SvcPutProfileYesNo(HSVCPROFILE profile, const char* section, const char* key, BOOL value);
// Secrets: stored enciphered with the Windows data-protection API at machine scope (the service
// and the user programs read the same files), as text; the caller sees the plain text. An empty
// value is stored empty. A stored value that is not in the enciphered form answers
// ERROR_INVALID_DATA.
DWORD SvcGetProfileEncodedString(HSVCPROFILE profile, const char* section, const char* key,
                                 const char* defaultValue, DWORD size, char* out);
DWORD SvcPutProfileEncodedString(HSVCPROFILE profile, const char* section, const char* key,
                                 const char* value);
// The same enciphered form outside profiles (the password of a remote store in its device data):
// an empty text stays empty; a text not in the enciphered form answers ERROR_INVALID_DATA.
DWORD SvcEncodeSecret(const char* plain, DWORD size, char* out);
DWORD SvcDecodeSecret(const char* encoded, DWORD size, char* out);
// Removing what is not there is success.
DWORD SvcRemoveProfileSection(HSVCPROFILE profile, const char* section);
DWORD SvcRemoveProfileKey(HSVCPROFILE profile, const char* section, const char* key);
// Key enumeration of one section, in file order, as the section stood at the First call.
// ERROR_NO_MORE_ITEMS after the last key (and for a missing section).
DWORD SvcGetFirstProfileKeyEx(HSVCPROFILE profile, const char* section,
                              DWORD keySize, char* key, DWORD valueSize, char* value);
DWORD SvcGetNextProfileKeyEx(HSVCPROFILE profile, DWORD keySize, char* key, DWORD valueSize, char* value);
// Groups many writes through one handle into one write of the file: from Begin to End the file's
// mutex stays taken by the calling thread (other processes wait), gets and puts through the
// handle work on the file's text in memory, and the outermost End writes the file once (atomic as
// every write). End with write FALSE drops the changes; a crash before End changes nothing.
// Pairs nest; both calls belong to one thread (ERROR_NOT_OWNER otherwise). Releasing the handle
// ends an open update with writing.
DWORD SvcBeginProfileUpdate(HSVCPROFILE profile);
DWORD SvcEndProfileUpdate(HSVCPROFILE profile, BOOL write = TRUE);

// --- Macros -------------------------------------------------------------------------------------
// A macro is written "$name$" in a text (names without regard to ASCII case). Built in: "prefix"
// (the product prefix "Vyx"). Names hold no '$'. A null value removes a macro.
DWORD SvcSetMacro(const char* name, const char* value);
// Expands the macros of text in place; unknown names and a lone '$' stay as they are. Expansion
// is not repeated on the values put in.
DWORD SvcExpandMacros(char* text, DWORD size);

// --- Text ---------------------------------------------------------------------------------------
// Size of the text with its terminator: wide characters / bytes. A buffer of four times that size
// always holds the conversion.
DWORD SvcUnicodeSize(const wchar_t* text);
DWORD SvcUtf8Size(const char* text);
// Convert and return out; null when the result does not fit (out is then empty, if size > 0).
char* SvcUnicodeToUtf8(char* out, DWORD size, const wchar_t* text);
wchar_t* SvcUtf8ToUnicode(wchar_t* out, DWORD size, const char* text);
// printf into a UTF-8 buffer (the runtime's narrow rules: %s is a UTF-8 text) and "%y", a result
// code as 0x%08lX. The count of bytes written, or -1 when it did not fit (out is then empty).
int Txtsprintf(char* out, size_t size, const char* format, ...);
int Txtvsprintf(char* out, size_t size, const char* format, va_list args);

// --- Messages and the debug log -----------------------------------------------------------------
// The library's text of a message number (for example 0x10011: the system-profile section of the
// enabled message levels). ERROR_MR_MID_NOT_FOUND for an unknown number.
DWORD SvcGetMessage(DWORD id, char* out, DWORD size);
// Reads the debug settings (enabled message levels) from the given system profile. The library
// also reads them by itself, and again whenever the system profile changes.
DWORD SvcGetDebugSettings(HSVCPROFILE systemProfile);
// Level 0 (errors) is always enabled; others when the system profile lists them.
BOOL SvcIsMessageLevelEnabled(DWORD level);
// Appends one line (time, process and thread, level, the formatted text) to "syslog.txt" in the
// debug folder when the level is enabled. The format follows Txtsprintf (pass outside text as
// "%s"). Answers 0 also when the level is off.
DWORD SvcLogMessage(DWORD level, const char* format, ...);

// --- Mutex (within one process) -----------------------------------------------------------------
DWORD SvcAllocateMutex(HSVCMUTEX* out);
// Waits at most timeoutMs (ERROR_TIMEOUT after it). Recursive for the owning thread.
DWORD SvcLockMutex(HSVCMUTEX mutex, DWORD timeoutMs = INFINITE);
DWORD SvcUnlockMutex(HSVCMUTEX mutex);
DWORD SvcReleaseMutex(HSVCMUTEX mutex);

// --- Files --------------------------------------------------------------------------------------
// The files (not folders) of a numbered folder matching a pattern ('*' and '?'; no separators),
// in name order. A missing folder answers ERROR_PATH_NOT_FOUND; no match is an empty search.
DWORD SvcAllocateFind(DWORD folder, const char* pattern, HSVCFIND* out);
// The next file name; ERROR_NO_MORE_FILES after the last.
DWORD SvcFindRead(HSVCFIND find, char* out, DWORD size);
DWORD SvcReleaseFind(HSVCFIND find);
// Deletes the engine's plug-in lists (the *.lst files of the plug-in folder); non-zero (the first
// error) when one could not be deleted.
DWORD SvcCleanPluginLists();

// --- Engine paths and identifiers ---------------------------------------------------------------
enum SdsPathType
{
    SDS_PATH_FILESYSTEM = 0,  // "C:\...", "\\server\share\...", "\\?\..."
    SDS_PATH_SERVER = 1,      // a network server alone: "\\server"
    SDS_PATH_PLUGIN = 2,      // anything else: an object of an engine plug-in
    SDS_PATH_DEVICE = 3       // "::" and an engine device name
};
// ERROR_INVALID_PARAMETER for a null or empty path.
DWORD SdsGetPathType(const char* path, DWORD* type);
// An identifier as 40 lower-case hexadecimal digits (its 20 bytes in order) and back; reading
// takes either case and surrounding blanks, and answers ERROR_INVALID_DATA for anything else.
DWORD SdsVariantToString(const SdsId* id, char* out, DWORD size);
DWORD SdsStringToVariant(const char* text, SdsId* out);
// 0 when the two could be compared; *result 0 when equal, else below or above 0 (byte order).
DWORD SvcCompareVariant(const SdsId* a, const SdsId* b, int* result);

// --- System -------------------------------------------------------------------------------------
// Seconds since 1970-01-01 UTC of a file time (rounded down; 0 for null).
__int64 ExtConvertFILETIMEToTime(const FILETIME* fileTime);
// Logs a user on (LogonUserW, interactive logon); an empty domain is the local machine, or none
// for a user given as user@domain. The token is the caller's to close.
DWORD ExtLogonUser(const char* domain, const char* user, const char* password, HANDLE* token);
// Gives a data folder (created when missing) a protected access list, inherited by everything in
// it: full control for the local system and the administrators, modify for authenticated users.
DWORD ExtSetDataSecurity(const char* folder);

// --- Seams for tests ----------------------------------------------------------------------------
typedef BOOL(WINAPI* SvcLogonUserFunction)(LPCWSTR user, LPCWSTR domain, LPCWSTR password,
                                           DWORD logonType, DWORD provider, PHANDLE token);
// Replaces the LogonUserW that ExtLogonUser calls (null: the real one); returns the previous one.
SvcLogonUserFunction ExtSetLogonUserFunction(SvcLogonUserFunction function);
// Called during every profile write after the temporary file is complete and flushed, before it
// replaces the profile (null: none); returns the previous hook.
typedef void (*SvcProfileReplaceHook)(const wchar_t* temporaryPath, const wchar_t* profilePath);
SvcProfileReplaceHook SvcSetProfileReplaceHook(SvcProfileReplaceHook hook);

// --- Array overloads: the buffer's size is the array's ------------------------------------------
template <size_t N> inline DWORD SvcGetPathMap(DWORD folder, char (&out)[N])
{ return SvcGetPathMap(folder, out, static_cast<DWORD>(N)); }
template <size_t N> inline DWORD SvcGetPathName(char (&out)[N], DWORD folder, const char* fileName)
{ return SvcGetPathName(out, static_cast<DWORD>(N), folder, fileName); }
template <size_t N> inline DWORD SvcAppendPathComponent(char (&path)[N], const char* component)
{ return SvcAppendPathComponent(path, static_cast<DWORD>(N), component); }
template <size_t N> inline DWORD SvcGetRelayFolder(DWORD session, char (&out)[N])
{ return SvcGetRelayFolder(session, out, static_cast<DWORD>(N)); }
template <size_t N> inline DWORD SvcExpandMacros(char (&text)[N])
{ return SvcExpandMacros(text, static_cast<DWORD>(N)); }
template <size_t N> inline char* SvcUnicodeToUtf8(char (&out)[N], const wchar_t* text)
{ return SvcUnicodeToUtf8(out, static_cast<DWORD>(N), text); }
template <size_t N> inline wchar_t* SvcUtf8ToUnicode(wchar_t (&out)[N], const char* text)
{ return SvcUtf8ToUnicode(out, static_cast<DWORD>(N), text); }
template <size_t N> inline DWORD SvcGetMessage(DWORD id, char (&out)[N])
{ return SvcGetMessage(id, out, static_cast<DWORD>(N)); }
template <size_t N> inline DWORD SvcFindRead(HSVCFIND find, char (&out)[N])
{ return SvcFindRead(find, out, static_cast<DWORD>(N)); }
template <size_t N> inline DWORD SdsVariantToString(const SdsId* id, char (&out)[N])
{ return SdsVariantToString(id, out, static_cast<DWORD>(N)); }
template <size_t N> inline int Txtsprintf(char (&out)[N], const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = Txtvsprintf(out, N, format, args);
    va_end(args);
    return n;
}
