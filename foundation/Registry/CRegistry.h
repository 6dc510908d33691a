#pragma once
// Access to the Windows registry, in two forms.
//
// Static operations take a root (a predefined key or any open key), a sub-key path and a value
// name; each opens the key, does one thing, closes the key again and never throws. They answer a
// success flag, or ERROR_SUCCESS (0) against ERROR_FUNCTION_FAILED (1627):
//   if (!CRegistry::KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor"))
//       CRegistry::CreateKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor");
//   CRegistry::WriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Vendor", L"Path", L"C:\\x");
//
// An object keeps one key open between calls (m_hKey, which callers may read directly) with the
// path it was opened from and its root. Constructing with a path creates every missing level and
// holds the deepest key with full access; opening throws RegistryOpenKeyException (its cause says
// why). The operations on the open key answer false or null when they fail. The object closes
// its key when it goes.
//   CRegistry reg(L"", HKEY_LOCAL_MACHINE);
//   if (reg.OpenLocalMachine64(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) { ... }
#include <afx.h>
#include <afxcoll.h>
#include <windows.h>

class CRegistry
{
public:
    // Creates and opens path below root when path is not empty (RegistryOpenKeyException).
    CRegistry(LPCTSTR path = L"", HKEY root = HKEY_LOCAL_MACHINE);
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Opens path below root into m_hKey; an empty path or a null root keeps the stored one.
    // create: every level is created and the key held with KEY_ALL_ACCESS, otherwise it is only
    // opened with KEY_READ; wow64 adds KEY_WOW64_64KEY. Throws RegistryOpenKeyException.
    void Open(LPCTSTR path, HKEY root, bool wow64, bool create);
    // Open with create on; false instead of an exception.
    bool Create(LPCTSTR path, HKEY root);
    // Opens path below HKEY_LOCAL_MACHINE read-only in the 64-bit view; false when it cannot.
    bool OpenLocalMachine64(LPCTSTR path);
    // True when no key was open or the close succeeded.
    bool Close();

    // Reads a REG_SZ value (the text up to its first NUL).
    bool QueryStringValue(LPCTSTR name, CString& value);
    bool SetStringValue(LPCTSTR name, LPCTSTR value);
    // True only for a REG_DWORD value; value is left alone otherwise.
    bool QueryDWORDValue(LPCTSTR name, DWORD& value);
    bool SetDWORDValue(LPCTSTR name, DWORD value);
    // A REG_BINARY value in a new buffer of exactly its size (free it with delete[]); the size
    // goes to *size when size is not null. Null when the value is missing or of another type.
    BYTE* QueryBinaryValue(LPCTSTR name, DWORD* size);
    bool RemoveValue(LPCTSTR name);
    // Append the names of the sub-keys (values; the unnamed default value is skipped); true when
    // the whole list was read.
    bool EnumSubKeys(CStringArray& names);
    bool EnumValueNames(CStringArray& names);
    // Closes the key and deletes it; it must have no sub-keys.
    bool RemoveKey();
    // Deletes the key with everything below it, deepest keys first; true only when this call
    // deleted the key itself.
    bool RemoveKeyTree();
    // Creates or opens path below root (empty path: the stored ones) and flushes it to disk.
    bool CreateAndFlush(LPCTSTR path, HKEY root);

    static bool ValueExists(HKEY root, LPCTSTR subKey, LPCTSTR name);
    static bool KeyExists(HKEY root, LPCTSTR subKey);
    // True when the key was created or already existed.
    static bool CreateKey(HKEY root, LPCTSTR subKey);
    // Deletes a key that has no sub-keys.
    static bool DeleteKey(HKEY root, LPCTSTR subKey);
    static bool DeleteValue(HKEY root, LPCTSTR subKey, LPCTSTR name);
    // Reads a string value (REG_SZ, REG_EXPAND_SZ unexpanded, or the first string of a
    // REG_MULTI_SZ); on failure value keeps its text.
    static DWORD ReadString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& value);
    // Reads any value into a new array of as many wide characters as the value has bytes (free it
    // with delete[]); the byte count goes to *size when size is not null. An empty value stores
    // nothing.
    static DWORD ReadBinary(HKEY root, LPCTSTR subKey, LPCTSTR name, LPTSTR& buffer, DWORD* size = NULL);
    // Reads a value of at most 4 bytes, whatever its type.
    static DWORD ReadDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& value);
    // The key must exist.
    static DWORD WriteString(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR value);
    static DWORD WriteDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD value);

    // These create the key when it is missing.
    static DWORD GetDWORDOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD defaultValue);
    static bool PutDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD value);
    static CString GetStringOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR defaultValue);
    // The value's bytes as ANSI text up to the first zero byte; defaultValue in the ANSI code page
    // when it cannot be read.
    static CStringA GetAnsiStringOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR defaultValue);
    // Like the profile-string writer of Windows: an empty name deletes the (childless) sub-key,
    // an empty value deletes the value, anything else is stored as ANSI text (REG_SZ bytes in the
    // thread's ANSI code page followed by two or three zero bytes). The root is never closed.
    static bool PutAnsiString(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR value);

    HKEY m_hKey;               // the open key, or null
    CString m_strRegInfoPath;  // the key's path below m_hRootKey
    HKEY m_hRootKey;           // a predefined key or any open key
};
