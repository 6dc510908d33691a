#pragma once
// MFC's string classes for a Unicode build: CString (= CStringW), a wide, growable string that
// behaves like MFC's where callers rely on it, and CStringA, a small narrow counterpart.
//
// A CString converts to LPCTSTR wherever a C string is wanted. CString's own Format, AppendFormat
// and FormatMessage take CString arguments as they are; other printf-style functions (wprintf,
// swprintf, ...) need str.GetString() or (LPCTSTR)str: with this compiler an object passed
// through "..." does not arrive as a character pointer.
#include <windows.h>
#include <oleauto.h>
#include <stdarg.h>
#include <string.h>
#include <string>

class CStringA;
class CString;

namespace vyx_mfc_detail {
// Raises the layer's exception for an argument out of range (a heap CException*).
[[noreturn]] void ThrowInvalidArg();
// Arguments of the formatting templates: strings travel as their character pointers.
template <class T> inline T&& Vararg(T&& value) { return static_cast<T&&>(value); }
LPCWSTR Vararg(CString& value);
LPCWSTR Vararg(const CString& value);
LPCWSTR Vararg(CString&& value);
}

class CString
{
public:
    CString() {}
    CString(const CString& src) : m_str(src.m_str) {}
    CString(CString&& src) noexcept : m_str(std::move(src.m_str)) {}
    // NULL gives an empty string; MAKEINTRESOURCE(id) loads string resource id.
    CString(LPCWSTR psz);
    // Converted from the ANSI code page; MAKEINTRESOURCE(id) loads string resource id.
    CString(LPCSTR psz);
    CString(const CStringA& src);
    CString(wchar_t ch, int nRepeat = 1);
    // Exactly nLength characters from pch (NULL or nLength <= 0 gives an empty string).
    CString(LPCWSTR pch, int nLength);
    CString(LPCSTR pch, int nLength);
    ~CString() {}

    CString& operator=(const CString& src) { m_str = src.m_str; return *this; }
    CString& operator=(CString&& src) noexcept { m_str = std::move(src.m_str); return *this; }
    CString& operator=(LPCWSTR psz);
    CString& operator=(LPCSTR psz);
    CString& operator=(const CStringA& src);
    CString& operator=(wchar_t ch);
    CString& operator=(char ch);

    operator LPCWSTR() const { return m_str.c_str(); }
    LPCWSTR GetString() const { return m_str.c_str(); }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // GetAt/operator[] accept 0..GetLength() (the terminating NUL); SetAt 0..GetLength()-1.
    // Anything else throws the invalid-argument CException*.
    wchar_t GetAt(int iChar) const;
    wchar_t operator[](int iChar) const { return GetAt(iChar); }
    void SetAt(int iChar, wchar_t ch);

    CString& operator+=(const CString& str) { m_str += str.m_str; return *this; }
    CString& operator+=(LPCWSTR psz);
    CString& operator+=(LPCSTR psz);
    CString& operator+=(wchar_t ch) { m_str += ch; return *this; }
    CString& operator+=(char ch);
    void Append(LPCWSTR psz) { *this += psz; }
    void Append(LPCWSTR pch, int nLength);
    void Append(const CString& str) { m_str += str.m_str; }
    void AppendChar(wchar_t ch) { m_str += ch; }

    // Ordinal (wcscmp), case-blind (_wcsicmp) and locale (wcscoll/_wcsicoll) comparisons.
    // NULL compares as the empty string.
    int Compare(LPCWSTR psz) const;
    int CompareNoCase(LPCWSTR psz) const;
    int Collate(LPCWSTR psz) const;
    int CollateNoCase(LPCWSTR psz) const;

    // Substrings; out-of-range positions and counts are clamped to the string.
    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    // The leading run of characters that are (are not) in the set.
    CString SpanIncluding(LPCWSTR pszCharSet) const;
    CString SpanExcluding(LPCWSTR pszCharSet) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Each returns the number of replacements/removals made.
    int Replace(wchar_t chOld, wchar_t chNew);
    int Replace(LPCWSTR pszOld, LPCWSTR pszNew);
    int Remove(wchar_t ch);
    // Insert and Delete clamp the index to the string and return the new length.
    int Insert(int iIndex, wchar_t ch);
    int Insert(int iIndex, LPCWSTR psz);
    int Delete(int iIndex, int nCount = 1);

    // Zero-based position or -1.
    int Find(wchar_t ch, int iStart = 0) const;
    int Find(LPCWSTR pszSub, int iStart = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(LPCWSTR pszCharSet) const;

    // printf formatting by the Windows C runtime's rules (%s is a wide string, %I64u works).
    // CString arguments are passed on as their character pointers.
    template <class... A> void Format(LPCWSTR pszFormat, A&&... args)
    { FormatArgs(pszFormat, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    template <class... A> void Format(UINT nFormatID, A&&... args)
    { FormatArgs(nFormatID, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    void FormatV(LPCWSTR pszFormat, va_list args);
    template <class... A> void AppendFormat(LPCWSTR pszFormat, A&&... args)
    { AppendFormatArgs(pszFormat, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    template <class... A> void AppendFormat(UINT nFormatID, A&&... args)
    { AppendFormatArgs(nFormatID, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    void AppendFormatV(LPCWSTR pszFormat, va_list args);
    // FormatMessage-style inserts (%1, %2!d!, ...).
    template <class... A> void FormatMessage(LPCWSTR pszFormat, A&&... args)
    { FormatMessageArgs(pszFormat, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    template <class... A> void FormatMessage(UINT nFormatID, A&&... args)
    { FormatMessageArgs(nFormatID, vyx_mfc_detail::Vararg(static_cast<A&&>(args))...); }
    void FormatMessageV(LPCWSTR pszFormat, va_list* pArgs);

    // The C-style forms behind the templates.
    void FormatArgs(LPCWSTR pszFormat, ...);
    void FormatArgs(UINT nFormatID, ...);
    void AppendFormatArgs(LPCWSTR pszFormat, ...);
    void AppendFormatArgs(UINT nFormatID, ...);
    void FormatMessageArgs(LPCWSTR pszFormat, ...);
    void FormatMessageArgs(UINT nFormatID, ...);

    // Without an argument these remove white space (iswspace).
    CString& Trim();
    CString& Trim(wchar_t chTarget);
    CString& Trim(LPCWSTR pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t chTarget);
    CString& TrimLeft(LPCWSTR pszTargets);
    CString& TrimRight();
    CString& TrimRight(wchar_t chTarget);
    CString& TrimRight(LPCWSTR pszTargets);

    // Direct access to the characters: room for at least nMinBufferLength characters plus a
    // NUL. Call ReleaseBuffer before any other member; with -1 the length is taken from the
    // first NUL.
    LPWSTR GetBuffer(int nMinBufferLength);
    LPWSTR GetBuffer();
    void ReleaseBuffer(int nNewLength = -1);
    LPWSTR GetBufferSetLength(int nLength);
    void ReleaseBufferSetLength(int nNewLength);
    void Preallocate(int nLength);
    void FreeExtra() { m_str.shrink_to_fit(); }
    int GetAllocLength() const { return static_cast<int>(m_str.capacity()); }
    void Truncate(int nNewLength);
    void SetString(LPCWSTR psz) { *this = psz; }
    void SetString(LPCWSTR pch, int nLength);

    // Loads a string resource; on failure returns FALSE and leaves the string unchanged.
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    // Next token after position iStart, skipping leading delimiters; iStart moves past the
    // token, or becomes -1 (with an empty result) when no token is left.
    CString Tokenize(LPCWSTR pszTokens, int& iStart) const;

    // A new BSTR with the characters (caller frees); SetSysString reallocates *pbstr.
    BSTR AllocSysString() const;
    BSTR SetSysString(BSTR* pbstr) const;

private:
    std::wstring m_str;
};

namespace vyx_mfc_detail {
inline LPCWSTR Vararg(CString& value) { return value.GetString(); }
inline LPCWSTR Vararg(const CString& value) { return value.GetString(); }
inline LPCWSTR Vararg(CString&& value) { return value.GetString(); }  // lives to the end of the call
}

typedef CString CStringW;

CString operator+(const CString& str1, const CString& str2);
CString operator+(const CString& str1, LPCWSTR psz2);
CString operator+(LPCWSTR psz1, const CString& str2);
CString operator+(const CString& str1, wchar_t ch2);
CString operator+(wchar_t ch1, const CString& str2);

inline bool operator==(const CString& a, const CString& b) { return a.Compare(b) == 0; }
inline bool operator==(const CString& a, LPCWSTR b) { return a.Compare(b) == 0; }
inline bool operator==(LPCWSTR a, const CString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const CString& a, const CString& b) { return a.Compare(b) != 0; }
inline bool operator!=(const CString& a, LPCWSTR b) { return a.Compare(b) != 0; }
inline bool operator!=(LPCWSTR a, const CString& b) { return b.Compare(a) != 0; }
inline bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
inline bool operator<(const CString& a, LPCWSTR b) { return a.Compare(b) < 0; }
inline bool operator<(LPCWSTR a, const CString& b) { return b.Compare(a) > 0; }
inline bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
inline bool operator>(const CString& a, LPCWSTR b) { return a.Compare(b) > 0; }
inline bool operator>(LPCWSTR a, const CString& b) { return b.Compare(a) < 0; }
inline bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
inline bool operator<=(const CString& a, LPCWSTR b) { return a.Compare(b) <= 0; }
inline bool operator<=(LPCWSTR a, const CString& b) { return b.Compare(a) >= 0; }
inline bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
inline bool operator>=(const CString& a, LPCWSTR b) { return a.Compare(b) >= 0; }
inline bool operator>=(LPCWSTR a, const CString& b) { return b.Compare(a) <= 0; }

// Narrow string in the ANSI code page; converts to and from CString with CP_ACP.
class CStringA
{
public:
    CStringA() {}
    CStringA(const CStringA& src) : m_str(src.m_str) {}
    CStringA(CStringA&& src) noexcept : m_str(std::move(src.m_str)) {}
    CStringA(LPCSTR psz) : m_str(psz ? psz : "") {}
    CStringA(LPCSTR pch, int nLength);
    CStringA(LPCWSTR psz);
    CStringA(const CString& src);
    CStringA& operator=(const CStringA& src) { m_str = src.m_str; return *this; }
    CStringA& operator=(CStringA&& src) noexcept { m_str = std::move(src.m_str); return *this; }
    CStringA& operator=(LPCSTR psz) { m_str = psz ? psz : ""; return *this; }
    CStringA& operator=(LPCWSTR psz) { return *this = CStringA(psz); }
    CStringA& operator=(const CString& src) { return *this = CStringA(src); }

    operator LPCSTR() const { return m_str.c_str(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    CStringA& operator+=(LPCSTR psz) { if (psz) m_str += psz; return *this; }
    CStringA& operator+=(char ch) { m_str += ch; return *this; }

private:
    std::string m_str;
};

inline bool operator==(const CStringA& a, LPCSTR b) { return strcmp(a.GetString(), b ? b : "") == 0; }
inline bool operator==(const CStringA& a, const CStringA& b) { return strcmp(a.GetString(), b.GetString()) == 0; }
inline bool operator!=(const CStringA& a, LPCSTR b) { return !(a == b); }
inline bool operator!=(const CStringA& a, const CStringA& b) { return !(a == b); }
