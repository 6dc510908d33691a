/*
 * Implements CString, a wide string with MFC's calling conventions kept in one std::wstring, and
 * the small narrow CStringA beside it. Narrow text enters and leaves through AnsiToWide and
 * WideToAnsi, which use the system ANSI code page. Printf-style calls meet in FormatWithRuntime,
 * which returns a finished string before the target is changed, and resource text comes through
 * LoadResourceString. Out-of-range indexes and counts are clamped in some methods and thrown
 * through ThrowInvalidArg in others. A caller that writes through GetBuffer has to call
 * ReleaseBuffer before it relies on the length again.
 */
#include <afx.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>
#include <vector>

HINSTANCE __stdcall AfxFindStringResourceHandle(UINT nID);

namespace {

// The module whose string table LoadString(nID) reads: the resource handle (a language
// library) when it has the string, else the program (afxwin.h).
HINSTANCE StringResourceModule(UINT nID)
{
    return AfxFindStringResourceHandle(nID);
}

// Converts in two calls: the first, with no output buffer, returns the number of wide units, the
// second fills a string of that size. Because nLength is passed explicitly, no terminator is added
// to the count. NULL, a length of zero or less and a failed conversion give an empty string.
std::wstring AnsiToWide(const char* pch, int nLength)
{
    std::wstring out;
    if (!pch || nLength <= 0)
        return out;
    int n = ::MultiByteToWideChar(CP_ACP, 0, pch, nLength, NULL, 0);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    ::MultiByteToWideChar(CP_ACP, 0, pch, nLength, &out[0], n);
    return out;
}

// Mirror of AnsiToWide. One wide unit can become more than one byte, so the size has to come from
// the measuring call and not from nLength.
std::string WideToAnsi(const wchar_t* pch, int nLength)
{
    std::string out;
    if (!pch || nLength <= 0)
        return out;
    int n = ::WideCharToMultiByte(CP_ACP, 0, pch, nLength, NULL, 0, NULL, NULL);
    if (n <= 0)
        return out;
    out.resize(static_cast<size_t>(n));
    ::WideCharToMultiByte(CP_ACP, 0, pch, nLength, &out[0], n, NULL, NULL);
    return out;
}

// wcschr also matches the terminator of the set, so without the L'\0' test a zero stored inside a
// string would count as a member and be trimmed away.
bool InSet(wchar_t ch, LPCWSTR set)
{
    return ch != L'\0' && wcschr(set, ch) != NULL;
}

// The runtime's own wide printf into a buffer that grows until the whole result fits.
std::wstring FormatWithRuntime(LPCWSTR pszFormat, va_list args)
{
    if (!pszFormat)
        vyx_mfc_detail::ThrowInvalidArg();
    // A first guess that often fits: the format "%s" has length 2 and starts with 132 units.
    size_t capacity = wcslen(pszFormat) * 2 + 128;
    const size_t limit = 0x7FFFFFFF / sizeof(wchar_t);
    std::vector<wchar_t> buffer;
    for (;;)
    {
        buffer.resize(capacity);
        va_list attempt;
        // A va_list is used up by the call that reads it, so the attempt and the measuring call
        // each work on their own copy of args.
        va_copy(attempt, args);
        int n = _vsnwprintf(buffer.data(), capacity, pszFormat, attempt);
        va_end(attempt);
        // _vsnwprintf returns a negative value when the text does not fit, and exactly capacity
        // when only the terminator has no room. Requiring n < capacity sends both cases round
        // again.
        if (n >= 0 && static_cast<size_t>(n) < capacity)
            return std::wstring(buffer.data(), static_cast<size_t>(n));

        // Too small (or the runtime reported an error): ask for the exact size once.
        va_list counting;
        va_copy(counting, args);
        int needed = _vscwprintf(pszFormat, counting);
        va_end(counting);
        if (needed < 0)
            vyx_mfc_detail::ThrowInvalidArg();
        // One more for the terminator: 500 needed characters ask for 501. If that is no larger
        // than the buffer that just failed, doubling makes sure that the loop still moves towards
        // the limit and ends.
        size_t next = static_cast<size_t>(needed) + 1;
        if (next <= capacity)
            next = capacity * 2;
        if (next > limit)
            throw new CMemoryException;
        capacity = next;
    }
}

bool LoadResourceString(HINSTANCE hInstance, UINT nID, std::wstring& out)
{
    const wchar_t* p = NULL;
    // With a buffer size of 0, LoadStringW stores a read-only pointer to the resource text itself
    // in p and returns its length. That text need not end in a zero, so the copy goes by n. An
    // empty table entry has length 0 and counts as not found.
    int n = ::LoadStringW(hInstance, nID, reinterpret_cast<LPWSTR>(&p), 0);
    if (n <= 0 || !p)
        return false;
    out.assign(p, static_cast<size_t>(n));
    return true;
}

} // namespace

// Throws a pointer, as MFC exceptions are thrown, so a handler must catch a pointer type and
// release the object with Delete.
[[noreturn]] void vyx_mfc_detail::ThrowInvalidArg()
{
    throw new CSimpleException(L"Invalid argument.");
}

// --- construction and assignment -------------------------------------------------------------

CString::CString(LPCWSTR psz)
{
    *this = psz;
}

// Goes through the narrow assignment, so NULL gives an empty string and a MAKEINTRESOURCE value
// loads that string resource.
CString::CString(LPCSTR psz)
{
    *this = psz;
}

CString::CString(const CStringA& src) : m_str(AnsiToWide(src.GetString(), src.GetLength()))
{
}

CString::CString(wchar_t ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<size_t>(nRepeat), ch);
}

CString::CString(LPCWSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CString::CString(LPCSTR pch, int nLength) : m_str(AnsiToWide(pch, nLength))
{
}

// Accepts three kinds of argument: NULL empties the string, a value that fits in 16 bits is a
// string resource ID, and anything else is zero-terminated text. MAKEINTRESOURCE(101) arrives as a
// pointer with the value 101 and ends in LoadString(101).
CString& CString::operator=(LPCWSTR psz)
{
    if (!psz)
        m_str.clear();
    else if (IS_INTRESOURCE(psz))
    {
        // LoadString leaves the string alone when it fails, so clearing first makes an unknown ID
        // give an empty string instead of the old text.
        m_str.clear();
        LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
    }
    else
        m_str.assign(psz);
    return *this;
}

CString& CString::operator=(LPCSTR psz)
{
    if (!psz)
        m_str.clear();
    else if (IS_INTRESOURCE(psz))
    {
        m_str.clear();
        LoadString(LOWORD(reinterpret_cast<ULONG_PTR>(psz)));
    }
    else
        m_str = AnsiToWide(psz, static_cast<int>(strlen(psz)));
    return *this;
}

CString& CString::operator=(const CStringA& src)
{
    m_str = AnsiToWide(src.GetString(), src.GetLength());
    return *this;
}

CString& CString::operator=(wchar_t ch)
{
    m_str.assign(1, ch);
    return *this;
}

CString& CString::operator=(char ch)
{
    m_str = AnsiToWide(&ch, 1);
    return *this;
}

// The temporary is complete before the assignment, so pch may point into this string's own buffer.
void CString::SetString(LPCWSTR pch, int nLength)
{
    *this = CString(pch, nLength);
}

// --- characters ------------------------------------------------------------------------------

wchar_t CString::GetAt(int iChar) const
{
    // The index equal to the length is allowed and reads the terminator: in "abc", 3 gives L'\0'
    // and 4 throws. SetAt stops one earlier, because the terminator must not be overwritten.
    if (iChar < 0 || iChar > GetLength())
        vyx_mfc_detail::ThrowInvalidArg();
    return m_str.c_str()[iChar];
}

void CString::SetAt(int iChar, wchar_t ch)
{
    if (iChar < 0 || iChar >= GetLength())
        vyx_mfc_detail::ThrowInvalidArg();
    m_str[static_cast<size_t>(iChar)] = ch;
}

// NULL adds nothing. There is no resource ID branch here, unlike in operator=, so any other value
// must point to real text.
CString& CString::operator+=(LPCWSTR psz)
{
    if (psz)
        m_str += psz;
    return *this;
}

CString& CString::operator+=(LPCSTR psz)
{
    if (psz)
        m_str += AnsiToWide(psz, static_cast<int>(strlen(psz)));
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_str += AnsiToWide(&ch, 1);
    return *this;
}

void CString::Append(LPCWSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.append(pch, static_cast<size_t>(nLength));
}

CString operator+(const CString& str1, const CString& str2)
{
    CString r(str1);
    r += str2;
    return r;
}

CString operator+(const CString& str1, LPCWSTR psz2)
{
    CString r(str1);
    r += psz2;
    return r;
}

CString operator+(LPCWSTR psz1, const CString& str2)
{
    CString r(psz1);
    r += str2;
    return r;
}

CString operator+(const CString& str1, wchar_t ch2)
{
    CString r(str1);
    r += ch2;
    return r;
}

CString operator+(wchar_t ch1, const CString& str2)
{
    CString r(ch1);
    r += str2;
    return r;
}

// --- comparison ------------------------------------------------------------------------------

int CString::Compare(LPCWSTR psz) const
{
    // NULL compares as an empty string. wcscmp stops at the first zero, so text after an embedded
    // zero plays no part.
    return wcscmp(m_str.c_str(), psz ? psz : L"");
}

int CString::CompareNoCase(LPCWSTR psz) const
{
    return _wcsicmp(m_str.c_str(), psz ? psz : L"");
}

int CString::Collate(LPCWSTR psz) const
{
    return wcscoll(m_str.c_str(), psz ? psz : L"");
}

int CString::CollateNoCase(LPCWSTR psz) const
{
    return _wcsicoll(m_str.c_str(), psz ? psz : L"");
}

// --- substrings ------------------------------------------------------------------------------

CString CString::Mid(int iFirst) const
{
    // A start past the end makes the count negative, which the other overload turns into 0: with
    // length 3, Mid(5) passes -2 and gives an empty string.
    return Mid(iFirst, GetLength() - (iFirst < 0 ? 0 : iFirst));
}

// Clamps instead of failing: on "hello", Mid(1, 100) cuts the count to 4 and gives "ello". A
// negative start moves to 0 without shortening the count, so Mid(-2, 3) gives "hel".
CString CString::Mid(int iFirst, int nCount) const
{
    const int length = GetLength();
    if (iFirst < 0)
        iFirst = 0;
    if (nCount < 0)
        nCount = 0;
    if (iFirst > length)
        return CString();
    // Compared by subtraction because iFirst + nCount could overflow for a huge count.
    if (nCount > length - iFirst)
        nCount = length - iFirst;
    if (iFirst == 0 && nCount == length)
        return *this;
    return CString(m_str.c_str() + iFirst, nCount);
}

CString CString::Left(int nCount) const
{
    if (nCount < 0)
        nCount = 0;
    if (nCount >= GetLength())
        return *this;
    return CString(m_str.c_str(), nCount);
}

CString CString::Right(int nCount) const
{
    const int length = GetLength();
    if (nCount < 0)
        nCount = 0;
    if (nCount >= length)
        return *this;
    return CString(m_str.c_str() + (length - nCount), nCount);
}

CString CString::SpanIncluding(LPCWSTR pszCharSet) const
{
    if (!pszCharSet)
        vyx_mfc_detail::ThrowInvalidArg();
    // wcsspn returns the length of the leading run made of the set's characters, so "12ab" with
    // the digits as set gives 2 and the result "12".
    return Left(static_cast<int>(wcsspn(m_str.c_str(), pszCharSet)));
}

CString CString::SpanExcluding(LPCWSTR pszCharSet) const
{
    if (!pszCharSet)
        vyx_mfc_detail::ThrowInvalidArg();
    // The run ends at the first character from the set: "key=value" with "=" gives 3 and so "key".
    return Left(static_cast<int>(wcscspn(m_str.c_str(), pszCharSet)));
}

// --- in-place changes ------------------------------------------------------------------------

CString& CString::MakeUpper()
{
    if (!m_str.empty())
        _wcsupr(&m_str[0]);
    return *this;
}

CString& CString::MakeLower()
{
    if (!m_str.empty())
        _wcslwr(&m_str[0]);
    return *this;
}

CString& CString::MakeReverse()
{
    std::wstring reversed(m_str.rbegin(), m_str.rend());
    m_str.swap(reversed);
    return *this;
}

int CString::Replace(wchar_t chOld, wchar_t chNew)
{
    if (chOld == chNew)
        return 0;
    int count = 0;
    for (wchar_t& c : m_str)
    {
        if (c == chOld)
        {
            c = chNew;
            ++count;
        }
    }
    return count;
}

// Builds the result beside the original and swaps it in at the end, so both pointers may refer to
// this string's own text.
int CString::Replace(LPCWSTR pszOld, LPCWSTR pszNew)
{
    // An empty search text would be found at the same place on each pass and the loop would not
    // end.
    if (!pszOld || !*pszOld)
        return 0;
    if (!pszNew)
        pszNew = L"";
    const size_t oldLength = wcslen(pszOld);
    std::wstring result;
    int count = 0;
    size_t from = 0;
    for (;;)
    {
        size_t hit = m_str.find(pszOld, from, oldLength);
        if (hit == std::wstring::npos)
            break;
        result.append(m_str, from, hit - from);
        result.append(pszNew);
        // The search goes on behind the match in the old text, so replacements are not searched
        // again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
        from = hit + oldLength;
        ++count;
    }
    if (count)
    {
        result.append(m_str, from, std::wstring::npos);
        m_str.swap(result);
    }
    return count;
}

int CString::Remove(wchar_t ch)
{
    size_t before = m_str.size();
    std::wstring kept;
    kept.reserve(before);
    for (wchar_t c : m_str)
        if (c != ch)
            kept += c;
    m_str.swap(kept);
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int iIndex, wchar_t ch)
{
    if (iIndex < 0)
        iIndex = 0;
    if (iIndex > GetLength())
        iIndex = GetLength();
    m_str.insert(static_cast<size_t>(iIndex), 1, ch);
    return GetLength();
}

int CString::Insert(int iIndex, LPCWSTR psz)
{
    if (iIndex < 0)
        iIndex = 0;
    if (iIndex > GetLength())
        iIndex = GetLength();
    if (psz)
        m_str.insert(static_cast<size_t>(iIndex), psz);
    return GetLength();
}

// Clamps both arguments and returns the new length. On "hello", Delete(3, 10) removes 2 units and
// returns 3; a start at or past the end removes nothing.
int CString::Delete(int iIndex, int nCount)
{
    const int length = GetLength();
    if (iIndex < 0)
        iIndex = 0;
    if (nCount < 0)
        nCount = 0;
    if (iIndex < length)
    {
        if (nCount > length - iIndex)
            nCount = length - iIndex;
        if (nCount > 0)
            m_str.erase(static_cast<size_t>(iIndex), static_cast<size_t>(nCount));
    }
    return GetLength();
}

// --- searching -------------------------------------------------------------------------------

int CString::Find(wchar_t ch, int iStart) const
{
    // The end position is refused here, but the substring overload accepts it, since an empty
    // substring can be found there.
    if (iStart < 0 || iStart >= GetLength())
        return -1;
    const wchar_t* p = wcschr(m_str.c_str() + iStart, ch);
    return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::Find(LPCWSTR pszSub, int iStart) const
{
    if (!pszSub || iStart < 0 || iStart > GetLength())
        return -1;
    if (!*pszSub)
        return iStart;   // not every runtime's wcsstr finds "" at the very end
    const wchar_t* p = wcsstr(m_str.c_str() + iStart, pszSub);
    // The index counts from the start of the string and not from iStart: "bc" in "abcabc" from 2
    // gives 4.
    return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::ReverseFind(wchar_t ch) const
{
    const wchar_t* p = wcsrchr(m_str.c_str(), ch);
    return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

int CString::FindOneOf(LPCWSTR pszCharSet) const
{
    if (!pszCharSet)
        return -1;
    const wchar_t* p = wcspbrk(m_str.c_str(), pszCharSet);
    return p ? static_cast<int>(p - m_str.c_str()) : -1;
}

// --- formatting ------------------------------------------------------------------------------

void CString::FormatArgs(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatArgs(UINT nFormatID, ...)
{
    // If the resource cannot be loaded, format stays empty and the formatted result is empty too.
    CString format;
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatV(format, args);
    va_end(args);
}

// The text is finished before m_str is assigned, so an argument may point to this string's own
// buffer.
void CString::FormatV(LPCWSTR pszFormat, va_list args)
{
    m_str = FormatWithRuntime(pszFormat, args);
}

void CString::AppendFormatArgs(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormatArgs(UINT nFormatID, ...)
{
    CString format;
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::AppendFormatV(LPCWSTR pszFormat, va_list args)
{
    m_str += FormatWithRuntime(pszFormat, args);
}

void CString::FormatMessageArgs(LPCWSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    FormatMessageV(pszFormat, &args);
    va_end(args);
}

void CString::FormatMessageArgs(UINT nFormatID, ...)
{
    CString format;
    format.LoadString(nFormatID);
    va_list args;
    va_start(args, nFormatID);
    FormatMessageV(format, &args);
    va_end(args);
}

void CString::FormatMessageV(LPCWSTR pszFormat, va_list* pArgs)
{
    if (!pszFormat)
        vyx_mfc_detail::ThrowInvalidArg();
    // FormatMessageW returns 0 for an empty result, which the test below takes as a failure, so an
    // empty format is answered here.
    if (!*pszFormat)
    {
        m_str.clear();
        return;
    }
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function writes the address of a new buffer into
    // this variable, hence the cast of its address. The buffer belongs to this method and is
    // released with LocalFree.
    LPWSTR buffer = NULL;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, pszFormat, 0, 0,
                               reinterpret_cast<LPWSTR>(&buffer), 0, pArgs);
    if (n == 0 || !buffer)
    {
        if (buffer)
            ::LocalFree(buffer);
        throw new CMemoryException;
    }
    m_str.assign(buffer, n);
    ::LocalFree(buffer);
}

// --- trimming --------------------------------------------------------------------------------

CString& CString::Trim()
{
    // Taking the right end off first leaves TrimLeft fewer characters to move down.
    return TrimRight().TrimLeft();
}

CString& CString::Trim(wchar_t chTarget)
{
    return TrimRight(chTarget).TrimLeft(chTarget);
}

CString& CString::Trim(LPCWSTR pszTargets)
{
    return TrimRight(pszTargets).TrimLeft(pszTargets);
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_str.size() && iswspace(m_str[i]))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(wchar_t chTarget)
{
    size_t i = 0;
    while (i < m_str.size() && m_str[i] == chTarget)
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimLeft(LPCWSTR pszTargets)
{
    if (!pszTargets || !*pszTargets)
        return *this;
    size_t i = 0;
    while (i < m_str.size() && InSet(m_str[i], pszTargets))
        ++i;
    m_str.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    size_t n = m_str.size();
    while (n > 0 && iswspace(m_str[n - 1]))
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(wchar_t chTarget)
{
    size_t n = m_str.size();
    while (n > 0 && m_str[n - 1] == chTarget)
        --n;
    m_str.resize(n);
    return *this;
}

CString& CString::TrimRight(LPCWSTR pszTargets)
{
    if (!pszTargets || !*pszTargets)
        return *this;
    // n is the length to keep: "a,;" with the set ",;" goes from 3 to 1.
    size_t n = m_str.size();
    while (n > 0 && InSet(m_str[n - 1], pszTargets))
        --n;
    m_str.resize(n);
    return *this;
}

// --- buffer access ---------------------------------------------------------------------------

LPWSTR CString::GetBuffer(int nMinBufferLength)
{
    // Growing changes the real length and fills with zeros: after GetBuffer(10) on "ab" the length
    // is 10 until ReleaseBuffer sets it. The pointer must not be used once the string has been
    // resized or assigned.
    if (nMinBufferLength > GetLength())
        m_str.resize(static_cast<size_t>(nMinBufferLength));
    return &m_str[0];
}

LPWSTR CString::GetBuffer()
{
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length means measuring up to the first zero, so "hello" written into a 10-unit
    // buffer gives 5. The bound on wcsnlen covers a caller that filled the buffer without leaving
    // a zero.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(wcsnlen(m_str.c_str(), m_str.size()));
    if (nNewLength > GetLength())
        nNewLength = GetLength();
    m_str.resize(static_cast<size_t>(nNewLength));
}

LPWSTR CString::GetBufferSetLength(int nLength)
{
    if (nLength < 0)
        vyx_mfc_detail::ThrowInvalidArg();
    m_str.resize(static_cast<size_t>(nLength));
    return &m_str[0];
}

// Takes the length as given: unlike ReleaseBuffer it neither looks for a zero nor limits growth,
// and a negative value throws.
void CString::ReleaseBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        vyx_mfc_detail::ThrowInvalidArg();
    m_str.resize(static_cast<size_t>(nNewLength));
}

void CString::Preallocate(int nLength)
{
    if (nLength > 0)
        m_str.reserve(static_cast<size_t>(nLength));
}

void CString::Truncate(int nNewLength)
{
    if (nNewLength < 0)
        vyx_mfc_detail::ThrowInvalidArg();
    if (nNewLength < GetLength())
        m_str.resize(static_cast<size_t>(nNewLength));
}

// --- resources, tokens, BSTR -----------------------------------------------------------------

BOOL CString::LoadString(UINT nID)
{
    return LoadString(StringResourceModule(nID), nID);
}

// Loads into a local and swaps only on success, so after FALSE the old text is still there.
BOOL CString::LoadString(HINSTANCE hInstance, UINT nID)
{
    std::wstring text;
    if (!LoadResourceString(hInstance, nID, text))
        return FALSE;
    m_str.swap(text);
    return TRUE;
}

// iStart carries the state between calls: the caller begins with 0, passes the same variable again
// and stops when it is -1. A run of delimiters counts as one. For "a,,b" and ",", the calls give
// "a" with iStart 2, "b" with iStart 5, then an empty string with -1.
CString CString::Tokenize(LPCWSTR pszTokens, int& iStart) const
{
    if (iStart < 0)
    {
        iStart = -1;
        return CString();
    }
    if (!pszTokens || !*pszTokens)
    {
        // No delimiters: the rest of the string, and iStart stays where it is.
        if (iStart < GetLength())
            return CString(m_str.c_str() + iStart);
    }
    else if (iStart < GetLength())
    {
        const wchar_t* p = m_str.c_str() + iStart;
        const int including = static_cast<int>(wcsspn(p, pszTokens));
        if (iStart + including < GetLength())
        {
            const int from = iStart + including;
            const int count = static_cast<int>(wcscspn(m_str.c_str() + from, pszTokens));
            // Steps over the delimiter behind the token. After a last token this is length + 1,
            // which is why iStart is compared with the length before a pointer is made from it.
            iStart = from + count + 1;
            return Mid(from, count);
        }
    }
    iStart = -1;
    return CString();
}

// The length is passed, so embedded zeros are kept. The caller owns the BSTR and releases it with
// SysFreeString.
BSTR CString::AllocSysString() const
{
    BSTR b = ::SysAllocStringLen(m_str.c_str(), static_cast<UINT>(m_str.size()));
    if (!b)
        throw new CMemoryException;
    return b;
}

// Reallocates the caller's BSTR, so a copy of the old pointer must not be used afterwards. The
// returned value is the one in *pbstr, not a second string to free.
BSTR CString::SetSysString(BSTR* pbstr) const
{
    if (!pbstr)
        vyx_mfc_detail::ThrowInvalidArg();
    if (!::SysReAllocStringLen(pbstr, m_str.c_str(), static_cast<UINT>(m_str.size())))
        throw new CMemoryException;
    return *pbstr;
}

// --- CStringA --------------------------------------------------------------------------------

CStringA::CStringA(LPCSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<size_t>(nLength));
}

CStringA::CStringA(LPCWSTR psz)
{
    if (psz)
        m_str = WideToAnsi(psz, static_cast<int>(wcslen(psz)));
}

CStringA::CStringA(const CString& src) : m_str(WideToAnsi(src.GetString(), src.GetLength()))
{
}
