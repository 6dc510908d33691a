// Reads, writes, creates and deletes registry keys and values in two ways. A CRegistry object
// keeps a root, a path and one open key: Open and the methods built on it, or CreateAndFlush, set
// them; the value and enumeration methods work on the open key and fail without one; RemoveKey
// closes it and deletes by root and path. The static operations share no state with the objects:
// they work from the root and sub-key passed in, and ScopedKey closes what they open. Open reports
// failure by raising, the static operations by their result or a default.
#define KEST_THIS_FILE L"..\\Registry\\CRegistry"
#include "Registry/CRegistry.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <string.h>
#include <vector>

namespace {

const DWORD kFailed = ERROR_FUNCTION_FAILED;  // 1627, the static operations' failure answer
const DWORD kNameBufferSize = 261;             // characters, for key and value names
const REGSAM kReadWrite = KEY_READ | KEY_WRITE;

// Turns NULL into an empty text. For Windows an empty value name is the key's default value and an
// empty sub-key is the key itself, so NULL arguments get these meanings too.
LPCWSTR Text(LPCTSTR text)
{
    return text ? text : L"";
}

bool IsEmptyText(LPCTSTR text)
{
    return text == NULL || *text == L'\0';
}

// Closes a key this file opened when the scope ends, on every path.
class ScopedKey
{
public:
    ScopedKey() : m_key(NULL) {}
    ~ScopedKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    // Hands out the address without closing a key already held, so one ScopedKey serves one open
    // call.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key;
};

bool OpenKey(HKEY root, LPCTSTR subKey, REGSAM access, ScopedKey& key)
{
    return root != NULL && RegOpenKeyExW(root, Text(subKey), 0, access, key.Out()) == ERROR_SUCCESS;
}

bool CreateOrOpenKey(HKEY root, LPCTSTR subKey, REGSAM access, ScopedKey& key)
{
    return root != NULL &&
           RegCreateKeyExW(root, Text(subKey), 0, NULL, 0, access, NULL, key.Out(), NULL) == ERROR_SUCCESS;
}

// Expand strings are returned with their variables unexpanded, and of a multi-string only the
// first text is read, since TextOfData stops at the first NUL.
bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The text of string data: at most the characters read, up to the first NUL.
CString TextOfData(const wchar_t* data, DWORD bytes)
{
    const DWORD chars = bytes / sizeof(wchar_t);
    DWORD length = 0;
    while (length < chars && data[length] != L'\0')
        ++length;
    return CString(data, static_cast<int>(length));
}

// Reads a string value of an open key: false when it is missing, of another type or unreadable.
bool ReadStringValue(HKEY key, LPCTSTR name, CString& value)
{
    DWORD type = 0;
    DWORD size = 0;
    wchar_t probe = 0;
    // The probe is a valid pointer with a size of 0, so the return code tells the cases apart: an
    // empty value succeeds, while a value with data answers ERROR_MORE_DATA and puts its byte
    // count in size. With a NULL pointer both would succeed.
    LONG rc = RegQueryValueExW(key, Text(name), NULL, &type, reinterpret_cast<BYTE*>(&probe), &size);
    if (rc == ERROR_SUCCESS && size == 0) {
        if (!IsStringType(type))
            return false;
        value.Empty();
        return true;
    }
    if (rc != ERROR_MORE_DATA || !IsStringType(type))
        return false;

    // The byte count taken as characters leaves room for a missing terminator.
    std::vector<wchar_t> buffer(size + 1, L'\0');
    DWORD read = size;
    rc = RegQueryValueExW(key, Text(name), NULL, &type, reinterpret_cast<BYTE*>(&buffer[0]), &read);
    if (rc != ERROR_SUCCESS || !IsStringType(type))
        return false;
    value = TextOfData(&buffer[0], read);
    return true;
}

// The terminator is counted, as REG_SZ data should include it: abc gives 8 bytes and NULL gives 2.
DWORD StringBytes(LPCTSTR value)
{
    return static_cast<DWORD>((wcslen(Text(value)) + 1) * sizeof(wchar_t));
}

} // namespace

// --- the object ---------------------------------------------------------------------------------

CRegistry::CRegistry(LPCTSTR path, HKEY root)
    : m_hKey(NULL), m_strRegInfoPath(Text(path)), m_hRootKey(root)
{
    // An empty path leaves the object without an open key. Otherwise the key is created when
    // missing, and a failure leaves the constructor as an exception.
    KEST_TRY
        if (!m_strRegInfoPath.IsEmpty())
            Open(path, root, false, true);
    KEST_CHECKPOINT
}

CRegistry::~CRegistry()
{
    Close();
}

void CRegistry::Open(LPCTSTR path, HKEY root, bool wow64, bool create)
{
    const CString pathArgument(Text(path));
    try {
        // Both are kept, even when the open then fails.
        if (root != NULL)
            m_hRootKey = root;
        if (!pathArgument.IsEmpty())
            m_strRegInfoPath = pathArgument;
        KEST_PRECONDITION(m_hRootKey != NULL);
        KEST_PRECONDITION(!m_strRegInfoPath.IsEmpty());

        REGSAM access = create ? KEY_ALL_ACCESS : KEY_READ;
        if (wow64)
            access |= KEY_WOW64_64KEY;

        Close();
        if (!create) {
            const LONG rc = RegOpenKeyExW(m_hRootKey, m_strRegInfoPath, 0, access, &m_hKey);
            if (rc != ERROR_SUCCESS) {
                // After a failure the handle must be NULL, or Close would later pass RegCloseKey
                // something that was never opened.
                m_hKey = NULL;
                KEST_RAISE(KestException::Win32ErrorCode(L"RegOpenKeyEx", static_cast<DWORD>(rc)));
            }
        } else {
            // One level at a time, so that every level exists at the end.
            CString soFar;
            int position = 0;
            // For Software\A\B this creates or opens Software, then Software\A, then Software\A\B,
            // each from the root. Tokenize skips empty parts, so doubled backslashes add no level,
            // and it sets position to -1 when no part is left. Every level is opened with the full
            // access mask, so the caller needs those rights on the parents too.
            for (CString part = m_strRegInfoPath.Tokenize(L"\\", position); position >= 0;
                 part = m_strRegInfoPath.Tokenize(L"\\", position)) {
                if (!soFar.IsEmpty())
                    soFar += L'\\';
                soFar += part;
                Close();
                const LONG rc = RegCreateKeyExW(m_hRootKey, soFar, 0, NULL, 0, access, NULL, &m_hKey, NULL);
                if (rc != ERROR_SUCCESS) {
                    m_hKey = NULL;
                    KEST_RAISE(KestException::Win32ErrorCode(L"RegCreateKeyEx", static_cast<DWORD>(rc)));
                }
            }
            KEST_ASSERT(m_hKey != NULL);
        }
    } catch (KestException::Exception& e) {
        // Name the path the open was for: the stored one when the argument was empty.
        const CString named = pathArgument.IsEmpty() ? m_strRegInfoPath : pathArgument;
        KEST_RAISE(RegistryOpenKeyException(e, named));
    }
}

bool CRegistry::Create(LPCTSTR path, HKEY root)
{
    try {
        Open(path, root, false, true);
        return true;
    } catch (KestException::Exception&) {
        return false;
    } catch (CException* e) {
        // MFC throws its exceptions as pointers, and the handler has to free them with Delete.
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

bool CRegistry::OpenLocalMachine64(LPCTSTR path)
{
    try {
        Open(path, HKEY_LOCAL_MACHINE, true, false);
        return true;
    } catch (KestException::Exception&) {
        return false;
    } catch (CException* e) {
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

bool CRegistry::Close()
{
    if (m_hKey == NULL)
        return true;
    const LONG rc = RegCloseKey(m_hKey);
    // The handle is forgotten even when closing fails, so it is not closed twice.
    m_hKey = NULL;
    return rc == ERROR_SUCCESS;
}

// Accepts REG_SZ only, unlike ReadString and GetStringOrDefault, which also take expand and
// multi-strings. The first call asks for the size, the second reads; value is changed only when
// both succeed.
bool CRegistry::QueryStringValue(LPCTSTR name, CString& value)
{
    if (m_hKey == NULL)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(m_hKey, Text(name), NULL, &type, NULL, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD read = size;
    if (RegQueryValueExW(m_hKey, Text(name), NULL, &type, reinterpret_cast<BYTE*>(&buffer[0]), &read) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    value = TextOfData(&buffer[0], read);
    return true;
}

bool CRegistry::SetStringValue(LPCTSTR name, LPCTSTR value)
{
    return m_hKey != NULL &&
           RegSetValueExW(m_hKey, Text(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(Text(value)),
                          StringBytes(value)) == ERROR_SUCCESS;
}

bool CRegistry::QueryDWORDValue(LPCTSTR name, DWORD& value)
{
    if (m_hKey == NULL)
        return false;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(m_hKey, Text(name), NULL, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        return false;
    value = data;
    return true;
}

bool CRegistry::SetDWORDValue(LPCTSTR name, DWORD value)
{
    return m_hKey != NULL &&
           RegSetValueExW(m_hKey, Text(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

// The caller owns the returned array and frees it with delete[]. The size pointer may be NULL and
// is written through only on success.
BYTE* CRegistry::QueryBinaryValue(LPCTSTR name, DWORD* size)
{
    if (m_hKey == NULL)
        return NULL;
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(m_hKey, Text(name), NULL, &type, NULL, &bytes) != ERROR_SUCCESS || type != REG_BINARY)
        return NULL;
    // An empty value still gets one byte, so that NULL can only mean failure.
    BYTE* buffer = new BYTE[bytes ? bytes : 1];
    DWORD read = bytes;
    if (RegQueryValueExW(m_hKey, Text(name), NULL, &type, buffer, &read) != ERROR_SUCCESS || type != REG_BINARY) {
        delete[] buffer;
        return NULL;
    }
    if (size)
        *size = read;
    return buffer;
}

bool CRegistry::RemoveValue(LPCTSTR name)
{
    return m_hKey != NULL && RegDeleteValueW(m_hKey, Text(name)) == ERROR_SUCCESS;
}

// Names are appended to what the array already holds, and those found before an error stay in it.
// Only ERROR_NO_MORE_ITEMS counts as a complete listing.
bool CRegistry::EnumSubKeys(CStringArray& names)
{
    if (m_hKey == NULL)
        return false;
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameBufferSize];
        DWORD length = kNameBufferSize;
        rc = RegEnumKeyExW(m_hKey, index, name, &length, NULL, NULL, NULL, NULL);
        if (rc != ERROR_SUCCESS)
            break;
        names.Add(CString(name, static_cast<int>(length)));
    }
    return rc == ERROR_NO_MORE_ITEMS;
}

bool CRegistry::EnumValueNames(CStringArray& names)
{
    if (m_hKey == NULL)
        return false;
    LONG rc = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameBufferSize];
        DWORD length = kNameBufferSize;
        rc = RegEnumValueW(m_hKey, index, name, &length, NULL, NULL, NULL, NULL);
        if (rc != ERROR_SUCCESS)
            break;
        // The key's default value has an empty name and is left out.
        if (length > 0)
            names.Add(CString(name, static_cast<int>(length)));
    }
    return rc == ERROR_NO_MORE_ITEMS;
}

bool CRegistry::RemoveKey()
{
    if (!Close())
        return false;
    // An empty path would name the root itself.
    if (m_hRootKey == NULL || m_strRegInfoPath.IsEmpty())
        return false;
    // RegDeleteKey refuses a key that still has sub-keys, which is why RemoveKeyTree removes the
    // children first.
    return RegDeleteKeyW(m_hRootKey, m_strRegInfoPath) == ERROR_SUCCESS;
}

bool CRegistry::RemoveKeyTree()
{
    if (m_hKey == NULL)
        return false;
    CStringArray names;
    // The names are collected before anything is deleted, since deletions would shift the indexes.
    // Each child uses this open key as its root and removes its own children first; m_hKey must
    // therefore stay open until the loop is done, and RemoveKey closes it.
    if (EnumSubKeys(names)) {
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            CRegistry child(names[i], m_hKey);
            child.RemoveKeyTree();
        }
    }
    // A child that could not be removed keeps this key from being deleted, and that is the answer.
    return RemoveKey();
}

bool CRegistry::CreateAndFlush(LPCTSTR path, HKEY root)
{
    // With an empty path the stored root and path are used and the root argument is ignored.
    if (!IsEmptyText(path)) {
        m_hRootKey = root;
        m_strRegInfoPath = path;
    }
    if (m_strRegInfoPath.IsEmpty() || m_hRootKey == NULL)
        return false;
    Close();
    DWORD disposition = 0;
    // One call creates all missing levels, unlike the step-by-step way in Open. The key stays open
    // after success.
    const LONG rc = RegCreateKeyExW(m_hRootKey, m_strRegInfoPath, 0, NULL, 0, kReadWrite, NULL, &m_hKey,
                                    &disposition);
    if (rc == ERROR_SUCCESS &&
        (disposition == REG_CREATED_NEW_KEY || disposition == REG_OPENED_EXISTING_KEY) &&
        RegFlushKey(m_hKey) == ERROR_SUCCESS)
        return true;
    if (rc != ERROR_SUCCESS)
        m_hKey = NULL;
    Close();
    return false;
}

// --- static operations -------------------------------------------------------------------------

bool CRegistry::ValueExists(HKEY root, LPCTSTR subKey, LPCTSTR name)
{
    ScopedKey key;
    return OpenKey(root, subKey, KEY_QUERY_VALUE, key) &&
           RegQueryValueExW(key.Get(), Text(name), NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

bool CRegistry::KeyExists(HKEY root, LPCTSTR subKey)
{
    ScopedKey key;
    return OpenKey(root, subKey, KEY_QUERY_VALUE, key);
}

bool CRegistry::CreateKey(HKEY root, LPCTSTR subKey)
{
    ScopedKey key;
    return CreateOrOpenKey(root, subKey, KEY_CREATE_SUB_KEY, key);
}

bool CRegistry::DeleteKey(HKEY root, LPCTSTR subKey)
{
    // An empty sub-key would name the root itself.
    if (IsEmptyText(subKey))
        return false;
    ScopedKey key;
    return OpenKey(root, NULL, KEY_ALL_ACCESS, key) && RegDeleteKeyW(key.Get(), subKey) == ERROR_SUCCESS;
}

bool CRegistry::DeleteValue(HKEY root, LPCTSTR subKey, LPCTSTR name)
{
    ScopedKey key;
    return OpenKey(root, subKey, KEY_ALL_ACCESS, key) && RegDeleteValueW(key.Get(), Text(name)) == ERROR_SUCCESS;
}

// Failures to open or read all give the same code, so the caller cannot tell a missing key from a
// value of another type. The output text is changed only on success.
DWORD CRegistry::ReadString(HKEY root, LPCTSTR subKey, LPCTSTR name, CString& value)
{
    ScopedKey key;
    if (!OpenKey(root, subKey, KEY_QUERY_VALUE, key))
        return kFailed;
    CString text;
    if (!ReadStringValue(key.Get(), name, text))
        return kFailed;
    value = text;
    return ERROR_SUCCESS;
}

DWORD CRegistry::ReadBinary(HKEY root, LPCTSTR subKey, LPCTSTR name, LPTSTR& buffer, DWORD* size)
{
    ScopedKey key;
    if (!OpenKey(root, subKey, KEY_QUERY_VALUE, key))
        return kFailed;
    DWORD bytes = 0;
    if (RegQueryValueExW(key.Get(), Text(name), NULL, NULL, NULL, &bytes) != ERROR_SUCCESS)
        return kFailed;
    // For an empty value the buffer pointer is left untouched although the result is success, so
    // the caller should set it to NULL beforehand.
    if (bytes == 0) {
        if (size)
            *size = 0;
        return ERROR_SUCCESS;
    }
    // The byte count is used as the element count, which is twice the room needed. The caller
    // frees the array with delete[]; size receives bytes, not characters, and the space behind the
    // data is not initialised.
    wchar_t* data = new wchar_t[bytes];
    DWORD read = bytes;
    if (RegQueryValueExW(key.Get(), Text(name), NULL, NULL, reinterpret_cast<BYTE*>(data), &read) != ERROR_SUCCESS) {
        delete[] data;
        return kFailed;
    }
    buffer = data;
    if (size)
        *size = read;
    return ERROR_SUCCESS;
}

DWORD CRegistry::ReadDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD& value)
{
    ScopedKey key;
    if (!OpenKey(root, subKey, KEY_QUERY_VALUE, key))
        return kFailed;
    // A shorter value is taken as it stands, zero-extended; a longer one does not fit and fails.
    DWORD data = 0;
    DWORD size = sizeof(data);
    // The type is not checked: the two bytes 34 12 of a binary value give 0x1234.
    if (RegQueryValueExW(key.Get(), Text(name), NULL, NULL, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return kFailed;
    value = data;
    return ERROR_SUCCESS;
}

// The key must exist already; PutDWORD and PutAnsiString, in contrast, create it.
DWORD CRegistry::WriteString(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR value)
{
    ScopedKey key;
    if (!OpenKey(root, subKey, KEY_SET_VALUE, key))
        return kFailed;
    if (RegSetValueExW(key.Get(), Text(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(Text(value)),
                       StringBytes(value)) != ERROR_SUCCESS)
        return kFailed;
    return ERROR_SUCCESS;
}

DWORD CRegistry::WriteDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD value)
{
    ScopedKey key;
    if (!OpenKey(root, subKey, KEY_SET_VALUE, key))
        return kFailed;
    if (RegSetValueExW(key.Get(), Text(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value)) != ERROR_SUCCESS)
        return kFailed;
    return ERROR_SUCCESS;
}

// A missing key is created, but the default is not stored in it. As the key is opened for reading
// and writing, refused write access also gives the default.
DWORD CRegistry::GetDWORDOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD defaultValue)
{
    ScopedKey key;
    if (!CreateOrOpenKey(root, subKey, kReadWrite, key))
        return defaultValue;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key.Get(), Text(name), NULL, NULL, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return defaultValue;
    return data;
}

bool CRegistry::PutDWORD(HKEY root, LPCTSTR subKey, LPCTSTR name, DWORD value)
{
    ScopedKey key;
    return CreateOrOpenKey(root, subKey, kReadWrite, key) &&
           RegSetValueExW(key.Get(), Text(name), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

CString CRegistry::GetStringOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR defaultValue)
{
    ScopedKey key;
    CString text;
    // The order matters: the read needs the key opened by the first call. A stored empty text is
    // returned as it is, not replaced by the default.
    if (!CreateOrOpenKey(root, subKey, kReadWrite, key) || !ReadStringValue(key.Get(), name, text))
        return CString(Text(defaultValue));
    return text;
}

// Takes the stored bytes as ANSI text without conversion, the form PutAnsiString writes. In UTF-16
// data the first zero byte ends the text, so AB stored as 41 00 42 00 gives A.
CStringA CRegistry::GetAnsiStringOrDefault(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR defaultValue)
{
    ScopedKey key;
    DWORD size = 0;
    if (!CreateOrOpenKey(root, subKey, kReadWrite, key) ||
        RegQueryValueExW(key.Get(), Text(name), NULL, NULL, NULL, &size) != ERROR_SUCCESS)
        return CStringA(Text(defaultValue));
    // One byte more than the data, so that the text always ends.
    std::vector<char> buffer(size + 1, '\0');
    DWORD read = size;
    if (RegQueryValueExW(key.Get(), Text(name), NULL, NULL, reinterpret_cast<BYTE*>(&buffer[0]), &read) !=
        ERROR_SUCCESS)
        return CStringA(Text(defaultValue));
    return CStringA(&buffer[0]);
}

// The arguments choose the action: an empty name deletes the whole key, an empty value deletes the
// named value, and anything else is written.
bool CRegistry::PutAnsiString(HKEY root, LPCTSTR subKey, LPCTSTR name, LPCTSTR value)
{
    if (IsEmptyText(name)) {
        // The root stays the caller's: it is not closed here.
        if (root == NULL || IsEmptyText(subKey))
            return false;
        return RegDeleteKeyW(root, subKey) == ERROR_SUCCESS;
    }
    ScopedKey key;
    if (!CreateOrOpenKey(root, subKey, kReadWrite, key))
        return false;
    if (IsEmptyText(value))
        return RegDeleteValueW(key.Get(), name) == ERROR_SUCCESS;
    // Every converted byte (a double-byte code page needs more bytes than the text has
    // characters), then zeros up to an even count that ends in a whole zero character: the wide
    // API takes REG_SZ data as UTF-16 and would otherwise read past the data for a terminator.
    const CStringA ansi(value);
    const size_t length = static_cast<size_t>(ansi.GetLength());
    // Three bytes of text get three zeros and four get two, so both end up as 6 bytes whose last
    // two are zero.
    std::vector<char> data(length % 2 ? length + 3 : length + 2, '\0');
    memcpy(&data[0], ansi.GetString(), length);
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(&data[0]),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}
