// Size, number and date texts, the support library's folders, network drives, the trace line,
// companion programs, quotes, web addresses.
#include "AppUtils.h"
#include "Vyxw32sup.h"
#include <shellapi.h>
#include <winnetwk.h>
#include <time.h>
#include <vector>

// Turns byte counts, numbers and times into display text and wraps the Windows and support library
// calls for folders, drives, logging, threads and program starts. The starts are layered:
// StartTrayProgram calls StartProcessIfNotRunning, which adds a wait to LaunchProcessIfNotRunning.
// Three things last between calls: the quote buffer, the replaceable address routine and the count
// of running workers. A StripQuotes result therefore holds only until the next call, and each
// BeginWorkerOperation needs one EndWorkerOperation for the count to return to zero.
void FormatSizeText(__int64 nBytes, wchar_t* pBuffer)
{
    // The thresholds compare the exact count: in single precision 0x3CCCCCCD and 0x3CCCCCCC are
    // the same number, and one byte more must already give gigabytes.
    const float fBytes = static_cast<float>(nBytes);
    // The unit changes at 95 percent of the next one: 0xF3333 is 996147, just under 0.95 *
    // 1048576, so 996147 bytes give "973 KB" and 996148 give "0.95 MB".
    if (nBytes > 0x3CCCCCCC)
        swprintf(pBuffer, 64, L"%.2f GB", fBytes * (1.0f / 1073741824.0f));
    else if (nBytes > 0xF3333)
        swprintf(pBuffer, 64, L"%.2f MB", fBytes * (1.0f / 1048576.0f));
    else
        swprintf(pBuffer, 64, L"%d KB", static_cast<int>(nBytes / 1024 + (nBytes > 0 ? 1 : 0)));
}

CString& FormatNumberGrouped(CString& strText, __int64 nNumber)
{
    wchar_t digits[40] = L"";
    _i64tow_s(nNumber, digits, 40, 10);
    CString plain = digits;
    if (plain.IsEmpty()) {
        strText = L"0";
        return strText;
    }
    // The sign is set aside so that it does not count as a digit; otherwise -123 would become
    // "-,123".
    const bool bNegative = plain[0] == L'-';
    CString body = bNegative ? plain.Mid(1) : plain;
    CString grouped;
    const int n = body.GetLength();
    for (int i = 0; i < n; i++) {
        // n - i is the number of digits still to come. For "1234567" it is 6 at i = 1 and 3 at i =
        // 4, which gives "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            grouped += L',';
        grouped += body[i];
    }
    strText = bNegative ? L"-" + grouped : grouped;
    return strText;
}

CString& FormatSizeShort(CString& strText, __int64 nBytes)
{
    if (nBytes == 0) {
        strText = L"0 KB";
    } else if (nBytes <= 0xFFFFF) {
        const __int64 nKB = nBytes / 1024;
        if (nKB == 0)
            strText = L"1 KB";
        else {
            CString grouped;
            strText.Format(L"%s KB", static_cast<LPCTSTR>(FormatNumberGrouped(grouped, nKB)));
        }
    } else if (nBytes <= 0x3FFFFFFF) {
        strText.Format(L"%.2f MB", static_cast<double>(static_cast<float>(static_cast<double>(nBytes) / 1048576.0)));
    } else {
        // The divisor is 1000 * 1048576, so 1073741824 bytes read "1.02 GB" here but "1.00 GB" in
        // FormatSizeText.
        strText.Format(L"%.2f GB", static_cast<double>(static_cast<float>(static_cast<double>(nBytes) / 1048576000.0)));
    }
    return strText;
}

namespace {

CString FormatLocal(__int64 nTime)
{
    __time64_t t = nTime;
    struct tm local = {};
    if (_localtime64_s(&local, &t) != 0)
        return CString();
    SYSTEMTIME st = {};
    // struct tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and
    // months from 1.
    st.wYear = static_cast<WORD>(local.tm_year + 1900);
    st.wMonth = static_cast<WORD>(local.tm_mon + 1);
    st.wDay = static_cast<WORD>(local.tm_mday);
    st.wDayOfWeek = static_cast<WORD>(local.tm_wday);
    st.wHour = static_cast<WORD>(local.tm_hour);
    st.wMinute = static_cast<WORD>(local.tm_min);
    st.wSecond = static_cast<WORD>(local.tm_sec);
    wchar_t date[64] = L"", time[64] = L"";
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, NULL, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, NULL, time, 64);
    return CString(date) + L" " + time;
}

wchar_t g_stripBuffer[1024];
VYX_OPEN_ADDRESS g_pfnOpenAddress = NULL;

} // namespace

CString FormatDateTime(long nTime)
{
    return FormatLocal(nTime);
}

CString FormatDateTime64(__int64 nTime)
{
    return FormatLocal(nTime);
}

CString GetPathMap(DWORD nFolder)
{
    char path[SVC_MAX_PATH] = "";
    if (SvcGetPathMap(nFolder, path) != 0)
        return CString();
    wchar_t wide[SVC_MAX_PATH] = L"";
    SvcUtf8ToUnicode(wide, SVC_MAX_PATH, path);
    return wide;
}

BOOL MapDriveToUNC(CString& strPath)
{
    if (strPath.GetLength() < 2 || strPath[1] != L':')
        return FALSE;
    // GetDriveTypeW wants the root with its backslash ("Z:\"), WNetGetConnectionW below the bare
    // device name ("Z:").
    const CString root = strPath.Left(2) + L"\\";
    if (::GetDriveTypeW(root) != DRIVE_REMOTE)
        return FALSE;
    wchar_t remote[4096] = L"";
    DWORD size = 4096;
    if (::WNetGetConnectionW(strPath.Left(2), remote, &size) != NO_ERROR)
        return FALSE;
    // Mid(2) keeps the backslash after the colon: with Z: connected to \\server\share, "Z:\data"
    // becomes "\\server\share\data".
    strPath = CString(remote) + strPath.Mid(2);
    return TRUE;
}

void WriteLogMessage(LPCTSTR lpszText, DWORD nLevel)
{
    if (lpszText == NULL)
        return;
    std::vector<char> utf8(SvcUnicodeSize(lpszText) * 4);
    if (SvcUnicodeToUtf8(utf8.data(), static_cast<DWORD>(utf8.size()), lpszText) != NULL)
        SvcLogMessage(nLevel, "%s", utf8.data());
}

bool JoinThread(HANDLE& hThread)
{
    if (hThread == NULL)
        return false;
    ::WaitForSingleObject(hThread, INFINITE);
    ::CloseHandle(hThread);
    // Cleared so that a second call finds no thread and does not close the handle again.
    hThread = NULL;
    return true;
}

BOOL LaunchProcessIfNotRunning(LPCTSTR lpszSemaphore, LPCTSTR lpszCommandLine, LPCTSTR lpszFolder)
{
    HANDLE hSemaphore = ::OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, lpszSemaphore);
    // The handle only proves that the name exists. It is closed at once, because an open handle
    // here would keep the semaphore alive after its owner has ended.
    if (hSemaphore != NULL) {
        ::CloseHandle(hSemaphore);
        return FALSE;
    }
    // CreateProcessW may write into its command line, so it gets a writable copy including the
    // terminating null.
    std::vector<wchar_t> commandLine(lpszCommandLine, lpszCommandLine + wcslen(lpszCommandLine) + 1);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi = {};
    // With a null or empty folder the new process starts in this process's current directory.
    if (!::CreateProcessW(NULL, commandLine.data(), NULL, NULL, FALSE, 0, NULL, lpszFolder && *lpszFolder ? lpszFolder : NULL, &si, &pi))
        return FALSE;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return TRUE;
}

void StartProcessIfNotRunning(LPCTSTR lpszSemaphore, LPCTSTR lpszCommandLine, LPCTSTR lpszFolder)
{
    // FALSE means either already running or failed to start; in both cases there is nothing to
    // wait for.
    if (LaunchProcessIfNotRunning(lpszSemaphore, lpszCommandLine, lpszFolder))
        ::Sleep(1000);
}

void StartTrayProgram(LPCTSTR lpszName, LPCTSTR lpszCommandLine)
{
    StartProcessIfNotRunning(lpszName, lpszCommandLine, L"");
}

LPCTSTR StripQuotes(LPCTSTR lpszText)
{
    wcsncpy_s(g_stripBuffer, lpszText ? lpszText : L"", _TRUNCATE);
    if (g_stripBuffer[0] == L'"') {
        // The search begins behind the opening quote, so "a b" -x in quotes yields a b and drops
        // the rest; without a closing quote the whole remainder stays.
        wchar_t* pEnd = wcschr(g_stripBuffer + 1, L'"');
        if (pEnd != NULL)
            *pEnd = L'\0';
        // The ranges overlap, hence memmove; the + 1 in the length carries the terminating null
        // along.
        memmove(g_stripBuffer, g_stripBuffer + 1, (wcslen(g_stripBuffer + 1) + 1) * sizeof(wchar_t));
    }
    return g_stripBuffer;
}

CString ProgramCommandLine(LPCTSTR lpszFolder, LPCTSTR lpszProgram)
{
    CString path = lpszFolder;
    // An empty folder gets no backslash, which leaves just the quoted program name.
    if (!path.IsEmpty() && path.Right(1) != L"\\")
        path += L"\\";
    return L"\"" + path + lpszProgram + L"\"";
}

BOOL OpenAddress(LPCTSTR lpszAddress)
{
    if (lpszAddress == NULL || *lpszAddress == L'\0')
        return FALSE;
    if (g_pfnOpenAddress != NULL)
        return g_pfnOpenAddress(lpszAddress);
    // ShellExecuteW reports success by a value above 32; lower values are error codes.
    return reinterpret_cast<INT_PTR>(::ShellExecuteW(NULL, L"open", lpszAddress, NULL, NULL, SW_SHOWNORMAL)) > 32;
}

VYX_OPEN_ADDRESS SetOpenAddressRoutine(VYX_OPEN_ADDRESS pfnRoutine)
{
    VYX_OPEN_ADDRESS pfnOld = g_pfnOpenAddress;
    g_pfnOpenAddress = pfnRoutine;
    return pfnOld;
}

namespace {

volatile LONG g_nWorkerOperations = 0;

} // namespace

void BeginWorkerOperation()
{
    ::InterlockedIncrement(&g_nWorkerOperations);
}

void EndWorkerOperation()
{
    ::InterlockedDecrement(&g_nWorkerOperations);
}

LONG RunningWorkerOperations()
{
    // Exchanging 0 for 0 never changes the count; it is an atomic read that matches the
    // interlocked updates.
    return ::InterlockedCompareExchange(&g_nWorkerOperations, 0, 0);
}
