// Registry key wrapper.
#include <atlbase.h>
#include <string>

namespace ATL {

namespace {

// HKCR while per-user registration is on: HKCU\Software\Classes.
HKEY MapParent(HKEY hKeyParent, LPCTSTR lpszKeyName, std::wstring& mapped)
{
    bool bPerUser = false;
    AtlGetPerUserRegistration(&bPerUser);
    if (hKeyParent != HKEY_CLASSES_ROOT || !bPerUser) {
        mapped = lpszKeyName ? lpszKeyName : L"";
        return hKeyParent;
    }
    mapped = L"Software\\Classes";
    if (lpszKeyName && *lpszKeyName) {
        mapped += L"\\";
        mapped += lpszKeyName;
    }
    return HKEY_CURRENT_USER;
}

LONG DeleteTree(HKEY hParent, LPCTSTR lpszKey)
{
    HKEY hKey = NULL;
    LONG rc = RegOpenKeyExW(hParent, lpszKey, 0, KEY_READ | KEY_WRITE, &hKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (;;) {
        wchar_t sub[256];
        DWORD cch = 256;
        rc = RegEnumKeyExW(hKey, 0, sub, &cch, NULL, NULL, NULL, NULL);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc == ERROR_SUCCESS)
            rc = DeleteTree(hKey, sub);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return rc;
        }
    }
    RegCloseKey(hKey);
    return RegDeleteKeyW(hParent, lpszKey);
}

} // namespace

LONG CRegKey::Create(HKEY hKeyParent, LPCTSTR lpszKeyName, LPTSTR lpszClass, DWORD dwOptions, REGSAM samDesired,
                     LPSECURITY_ATTRIBUTES lpSecAttr, LPDWORD lpdwDisposition)
{
    std::wstring name;
    HKEY hParent = MapParent(hKeyParent, lpszKeyName, name);
    DWORD dw = 0;
    HKEY hKey = NULL;
    const LONG rc = RegCreateKeyExW(hParent, name.c_str(), 0, lpszClass, dwOptions, samDesired, lpSecAttr, &hKey, &dw);
    if (lpdwDisposition != NULL)
        *lpdwDisposition = dw;
    if (rc == ERROR_SUCCESS)
        Attach(hKey);
    return rc;
}

LONG CRegKey::Open(HKEY hKeyParent, LPCTSTR lpszKeyName, REGSAM samDesired)
{
    std::wstring name;
    HKEY hParent = MapParent(hKeyParent, lpszKeyName, name);
    HKEY hKey = NULL;
    const LONG rc = RegOpenKeyExW(hParent, name.c_str(), 0, samDesired, &hKey);
    if (rc == ERROR_SUCCESS)
        Attach(hKey);
    return rc;
}

LONG CRegKey::Close()
{
    LONG rc = ERROR_SUCCESS;
    if (m_hKey != NULL) {
        rc = RegCloseKey(m_hKey);
        m_hKey = NULL;
    }
    return rc;
}

LONG CRegKey::SetValue(LPCTSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes)
{
    return RegSetValueExW(m_hKey, pszValueName, 0, dwType, static_cast<const BYTE*>(pValue), nBytes);
}

LONG CRegKey::SetStringValue(LPCTSTR pszValueName, LPCTSTR pszValue, DWORD dwType)
{
    if (pszValue == NULL)
        return ERROR_INVALID_PARAMETER;
    if (dwType != REG_SZ && dwType != REG_EXPAND_SZ)
        return ERROR_INVALID_PARAMETER;
    return SetValue(pszValueName, dwType, pszValue, static_cast<ULONG>((wcslen(pszValue) + 1) * sizeof(wchar_t)));
}

LONG CRegKey::SetMultiStringValue(LPCTSTR pszValueName, LPCTSTR pszValue)
{
    if (pszValue == NULL)
        return ERROR_INVALID_PARAMETER;
    LPCTSTR p = pszValue;
    while (*p)
        p += wcslen(p) + 1;
    const size_t chars = static_cast<size_t>(p - pszValue) + 1;
    return SetValue(pszValueName, REG_MULTI_SZ, pszValue, static_cast<ULONG>(chars * sizeof(wchar_t)));
}

LONG CRegKey::SetDWORDValue(LPCTSTR pszValueName, DWORD dwValue)
{
    return SetValue(pszValueName, REG_DWORD, &dwValue, sizeof(dwValue));
}

LONG CRegKey::SetQWORDValue(LPCTSTR pszValueName, ULONGLONG qwValue)
{
    return SetValue(pszValueName, REG_QWORD, &qwValue, sizeof(qwValue));
}

LONG CRegKey::SetBinaryValue(LPCTSTR pszValueName, const void* pValue, ULONG nBytes)
{
    return SetValue(pszValueName, REG_BINARY, pValue, nBytes);
}

LONG CRegKey::SetKeyValue(LPCTSTR lpszKeyName, LPCTSTR lpszValue, LPCTSTR lpszValueName)
{
    CRegKey key;
    LONG rc = key.Create(m_hKey, lpszKeyName, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE);
    if (rc != ERROR_SUCCESS)
        return rc;
    return key.SetStringValue(lpszValueName, lpszValue);
}

LONG CRegKey::QueryValue(LPCTSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes)
{
    return RegQueryValueExW(m_hKey, pszValueName, NULL, pdwType, static_cast<LPBYTE>(pData), pnBytes);
}

LONG CRegKey::QueryStringValue(LPCTSTR pszValueName, LPTSTR pszValue, ULONG* pnChars)
{
    if (pnChars == NULL)
        return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    ULONG bytes = pszValue ? *pnChars * sizeof(wchar_t) : 0;
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, NULL, &type, reinterpret_cast<LPBYTE>(pszValue), &bytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) {
        return rc;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    ULONG chars = bytes / sizeof(wchar_t);
    if (rc == ERROR_MORE_DATA || pszValue == NULL) {
        *pnChars = chars + 1;
        return pszValue == NULL ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    // Stored texts need not end with a NUL.
    if (chars == 0 || pszValue[chars - 1] != 0) {
        if (chars >= *pnChars) {
            *pnChars = chars + 1;
            return ERROR_MORE_DATA;
        }
        pszValue[chars++] = 0;
    }
    *pnChars = chars;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryMultiStringValue(LPCTSTR pszValueName, LPTSTR pszValue, ULONG* pnChars)
{
    if (pnChars == NULL)
        return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    ULONG bytes = pszValue ? *pnChars * sizeof(wchar_t) : 0;
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, NULL, &type, reinterpret_cast<LPBYTE>(pszValue), &bytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return rc;
    if (type != REG_MULTI_SZ)
        return ERROR_INVALID_DATA;
    *pnChars = bytes / sizeof(wchar_t);
    return rc;
}

LONG CRegKey::QueryDWORDValue(LPCTSTR pszValueName, DWORD& dwValue)
{
    DWORD type = 0;
    DWORD value = 0;
    ULONG bytes = sizeof(value);
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, NULL, &type, reinterpret_cast<LPBYTE>(&value), &bytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return rc;
    if (type != REG_DWORD || bytes != sizeof(value))
        return ERROR_INVALID_DATA;
    dwValue = value;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryQWORDValue(LPCTSTR pszValueName, ULONGLONG& qwValue)
{
    DWORD type = 0;
    ULONGLONG value = 0;
    ULONG bytes = sizeof(value);
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, NULL, &type, reinterpret_cast<LPBYTE>(&value), &bytes);
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)
        return rc;
    if (type != REG_QWORD || bytes != sizeof(value))
        return ERROR_INVALID_DATA;
    qwValue = value;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(LPCTSTR pszValueName, void* pValue, ULONG* pnBytes)
{
    DWORD type = 0;
    LONG rc = RegQueryValueExW(m_hKey, pszValueName, NULL, &type, static_cast<LPBYTE>(pValue), pnBytes);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != REG_BINARY)
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

LONG CRegKey::DeleteValue(LPCTSTR lpszValue)
{
    return RegDeleteValueW(m_hKey, lpszValue);
}

LONG CRegKey::DeleteSubKey(LPCTSTR lpszSubKey)
{
    return RegDeleteKeyW(m_hKey, lpszSubKey);
}

LONG CRegKey::RecurseDeleteKey(LPCTSTR lpszKey)
{
    if (lpszKey == NULL || *lpszKey == 0)
        return ERROR_INVALID_PARAMETER;
    return DeleteTree(m_hKey, lpszKey);
}

LONG CRegKey::EnumKey(DWORD iIndex, LPTSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime)
{
    FILETIME ft;
    return RegEnumKeyExW(m_hKey, iIndex, pszName, pnNameLength, NULL, NULL, NULL,
                         pftLastWriteTime ? pftLastWriteTime : &ft);
}

} // namespace ATL
