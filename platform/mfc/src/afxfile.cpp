/*
 * Wraps Win32 file handles in CFile, adds text and Unicode handling with read-ahead in CStdioFile,
 * and reports failures as CFileException. An Open failure comes back as FALSE with the details in
 * the caller's exception object, while failed reads, writes and seeks throw a heap-allocated
 * exception. CStdioFile keeps bytes already taken from the handle in m_buf between m_nBufPos and
 * m_nBufLen, so the handle can stand ahead of the caller's position. Anything that writes, seeks
 * or resizes must therefore drop that buffer first. Writes are not buffered.
 */
#include <afxfile.h>
#include <errno.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>
#include <string>

namespace {

const size_t kReadBufferSize = 4096;

struct ErrorCause
{
    DWORD error;
    int cause;
};

// Windows error codes and the file exception cause each one stands for.
const ErrorCause kErrorCauses[] = {
    {NO_ERROR, CFileException::none},
    {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
    {ERROR_PATH_NOT_FOUND, CFileException::badPath},
    {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
    {ERROR_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_INVALID_HANDLE, CFileException::fileNotFound},
    {ERROR_BAD_FORMAT, CFileException::invalidFile},
    {ERROR_INVALID_ACCESS, CFileException::accessDenied},
    {ERROR_INVALID_DRIVE, CFileException::badPath},
    {ERROR_CURRENT_DIRECTORY, CFileException::removeCurrentDir},
    {ERROR_NOT_SAME_DEVICE, CFileException::badPath},
    {ERROR_NO_MORE_FILES, CFileException::fileNotFound},
    {ERROR_WRITE_PROTECT, CFileException::accessDenied},
    {ERROR_BAD_UNIT, CFileException::hardIO},
    {ERROR_NOT_READY, CFileException::hardIO},
    {ERROR_BAD_COMMAND, CFileException::hardIO},
    {ERROR_CRC, CFileException::hardIO},
    {ERROR_BAD_LENGTH, CFileException::badSeek},
    {ERROR_SEEK, CFileException::badSeek},
    {ERROR_NOT_DOS_DISK, CFileException::invalidFile},
    {ERROR_SECTOR_NOT_FOUND, CFileException::badSeek},
    {ERROR_WRITE_FAULT, CFileException::accessDenied},
    {ERROR_READ_FAULT, CFileException::badSeek},
    {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
    {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
    {ERROR_WRONG_DISK, CFileException::badPath},
    {ERROR_SHARING_BUFFER_EXCEEDED, CFileException::tooManyOpenFiles},
    {ERROR_HANDLE_EOF, CFileException::endOfFile},
    {ERROR_HANDLE_DISK_FULL, CFileException::diskFull},
    {ERROR_DUP_NAME, CFileException::badPath},
    {ERROR_BAD_NETPATH, CFileException::badPath},
    {ERROR_NETWORK_BUSY, CFileException::accessDenied},
    {ERROR_DEV_NOT_EXIST, CFileException::badPath},
    {ERROR_ADAP_HDW_ERR, CFileException::hardIO},
    {ERROR_BAD_NET_RESP, CFileException::accessDenied},
    {ERROR_UNEXP_NET_ERR, CFileException::hardIO},
    {ERROR_BAD_REM_ADAP, CFileException::invalidFile},
    {ERROR_NO_SPOOL_SPACE, CFileException::directoryFull},
    {ERROR_NETNAME_DELETED, CFileException::accessDenied},
    {ERROR_NETWORK_ACCESS_DENIED, CFileException::accessDenied},
    {ERROR_BAD_DEV_TYPE, CFileException::invalidFile},
    {ERROR_BAD_NET_NAME, CFileException::badPath},
    {ERROR_TOO_MANY_NAMES, CFileException::tooManyOpenFiles},
    {ERROR_SHARING_PAUSED, CFileException::badPath},
    {ERROR_REQ_NOT_ACCEP, CFileException::accessDenied},
    {ERROR_FILE_EXISTS, CFileException::accessDenied},
    {ERROR_CANNOT_MAKE, CFileException::accessDenied},
    {ERROR_ALREADY_ASSIGNED, CFileException::badPath},
    {ERROR_INVALID_PASSWORD, CFileException::accessDenied},
    {ERROR_NET_WRITE_FAULT, CFileException::hardIO},
    {ERROR_DISK_CHANGE, CFileException::fileNotFound},
    {ERROR_DRIVE_LOCKED, CFileException::lockViolation},
    {ERROR_BUFFER_OVERFLOW, CFileException::badPath},
    {ERROR_DISK_FULL, CFileException::diskFull},
    {ERROR_NO_MORE_SEARCH_HANDLES, CFileException::tooManyOpenFiles},
    {ERROR_INVALID_TARGET_HANDLE, CFileException::invalidFile},
    {ERROR_INVALID_CATEGORY, CFileException::hardIO},
    {ERROR_INVALID_NAME, CFileException::badPath},
    {ERROR_INVALID_LEVEL, CFileException::badPath},
    {ERROR_NO_VOLUME_LABEL, CFileException::badPath},
    {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
    {ERROR_SEEK_ON_DEVICE, CFileException::badSeek},
    {ERROR_DIR_NOT_ROOT, CFileException::badPath},
    {ERROR_DIR_NOT_EMPTY, CFileException::removeCurrentDir},
    {ERROR_LABEL_TOO_LONG, CFileException::badPath},
    {ERROR_BAD_PATHNAME, CFileException::badPath},
    {ERROR_LOCK_FAILED, CFileException::lockViolation},
    {ERROR_BUSY, CFileException::accessDenied},
    {ERROR_INVALID_ORDINAL, CFileException::invalidFile},
    {ERROR_ALREADY_EXISTS, CFileException::accessDenied},
    {ERROR_INVALID_EXE_SIGNATURE, CFileException::invalidFile},
    {ERROR_BAD_EXE_FORMAT, CFileException::invalidFile},
    {ERROR_FILENAME_EXCED_RANGE, CFileException::badPath},
    {ERROR_META_EXPANSION_TOO_LONG, CFileException::badPath},
    {ERROR_DIRECTORY, CFileException::badPath},
    {ERROR_OPERATION_ABORTED, CFileException::hardIO},
    {ERROR_IO_INCOMPLETE, CFileException::hardIO},
    {ERROR_IO_PENDING, CFileException::hardIO},
    {ERROR_SWAPERROR, CFileException::accessDenied},
};

// What each cause says; %s is the file name.
const wchar_t* CauseText(int cause)
{
    switch (cause)
    {
    case CFileException::none: return L"No error occurred while accessing %s.";
    case CFileException::fileNotFound: return L"%s was not found.";
    case CFileException::badPath: return L"%s contains an incorrect path.";
    case CFileException::tooManyOpenFiles: return L"%s could not be opened because there are too many open files.";
    case CFileException::accessDenied: return L"Access to %s was denied.";
    case CFileException::invalidFile: return L"An incorrect file handle was associated with %s.";
    case CFileException::removeCurrentDir: return L"%s could not be removed because it is the current directory.";
    case CFileException::directoryFull: return L"%s could not be created because the directory is full.";
    case CFileException::badSeek: return L"Seek failed on %s.";
    case CFileException::hardIO: return L"A hardware I/O error was reported while accessing %s.";
    case CFileException::sharingViolation: return L"A sharing violation occurred while accessing %s.";
    case CFileException::lockViolation: return L"A locking violation occurred while accessing %s.";
    case CFileException::diskFull: return L"Disk full while accessing %s.";
    case CFileException::endOfFile: return L"An attempt was made to access %s past its end.";
    default: return L"An unexpected error occurred while accessing %s.";
    }
}

// Returns the system's wording for an error code, or an empty string when there is none, which
// GetErrorMessage answers by showing the number alone.
CString SystemErrorText(DWORD error)
{
    LPWSTR buffer = NULL;
    // IGNORE_INSERTS is needed because no arguments are passed for placeholders a system message
    // may contain. The system allocates the buffer, so it has to be released with LocalFree.
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                               NULL, error, 0, reinterpret_cast<LPWSTR>(&buffer), 0, NULL);
    CString text;
    if (n && buffer)
        text = CString(buffer, static_cast<int>(n));
    if (buffer)
        ::LocalFree(buffer);
    // System messages usually end in a line break, which would split the sentence they are placed
    // in.
    text.Trim();
    return text;
}

CString FullPath(LPCTSTR name)
{
    // With no buffer the call returns the size needed including the terminator, but on success the
    // second call returns the length without it. For "C:\a.txt" n is 9 and got is 8, so got < n
    // tells success from a path that has grown in between. Either failure falls back to the name
    // as given.
    DWORD n = ::GetFullPathNameW(name, 0, NULL, NULL);
    if (n == 0)
        return CString(name);
    CString full;
    DWORD got = ::GetFullPathNameW(name, n, full.GetBuffer(static_cast<int>(n)), NULL);
    full.ReleaseBuffer(got && got < n ? static_cast<int>(got) : 0);
    if (full.IsEmpty())
        return CString(name);
    return full;
}

// The part of a path after its last separator.
int NameStart(const CString& path)
{
    // Scans backwards and returns an index: 7 for "C:\dir\a.txt", 0 when there is no separator,
    // and the full length when the path ends in one, which makes the name empty.
    int i = path.GetLength();
    while (i > 0)
    {
        wchar_t c = path[i - 1];
        if (c == L'\\' || c == L'/' || c == L':')
            break;
        --i;
    }
    return i;
}

// "\n" becomes "\r\n"; for text written to a file in text mode.
template <class Ch>
std::basic_string<Ch> ExpandNewlines(const Ch* p, size_t n)
{
    // Each '\n' gets a '\r' whatever stands before it, so "a\nb" grows from 3 to 4 characters and
    // text that already holds "\r\n" gains a second '\r'. The reserve is only a guess at the
    // growth; the string still expands when there are more newlines.
    std::basic_string<Ch> out;
    out.reserve(n + n / 16 + 2);
    for (size_t i = 0; i < n; ++i)
    {
        if (p[i] == Ch('\n'))
            out += Ch('\r');
        out += p[i];
    }
    return out;
}

} // namespace

// --- CFileException --------------------------------------------------------------------------

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

// Takes the first table entry with this code; a code that is not listed becomes genericException.
int PASCAL CFileException::OsErrorToException(LONG lOsError)
{
    for (const ErrorCause& entry : kErrorCauses)
        if (entry.error == static_cast<DWORD>(lOsError))
            return entry.cause;
    return genericException;
}

int PASCAL CFileException::ErrnoToException(int nErrno)
{
    switch (nErrno)
    {
    case EPERM:
    case EACCES: return accessDenied;
    case ENOENT:
    case ENFILE: return fileNotFound;
    case EMFILE: return tooManyOpenFiles;
    case EBADF: return invalidFile;
    case EINVAL:
    case EIO: return hardIO;
    case ESPIPE: return badSeek;
    case ENOSPC: return diskFull;
    case EDEADLOCK: return lockViolation;
    default: return genericException;
    }
}

// Throws a pointer to a heap object, so handlers catch CFileException* and must release it. The
// original system code is kept beside the cause for use in the message.
void PASCAL CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void PASCAL CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName)
{
    // _doserrno holds the system error behind the last failed C runtime call, so this must run
    // before another runtime call can replace it.
    throw new CFileException(ErrnoToException(nErrno), _doserrno, lpszFileName);
}

// Builds the whole sentence first and then cuts it to the caller's buffer. It returns TRUE even
// when the text was cut, and FALSE only when there is no buffer to write to.
BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || !nMaxError)
        return FALSE;
    CString name;
    if (m_strFileName.IsEmpty())
        name = L"an unnamed file";
    else
        name.Format(L"'%s'", m_strFileName.GetString());
    CString text;
    text.Format(CauseText(m_cause), name.GetString());
    if (!text.IsEmpty() && iswlower(text[0]))
        text.SetAt(0, towupper(text[0]));
    // Zero and negative values carry no system error, such as the -1 that CFile::Write passes for
    // a short write. For error 2 on a.txt the result starts "'a.txt' was not found. (error 2".
    if (m_lOsError > 0)
    {
        CString system = SystemErrorText(static_cast<DWORD>(m_lOsError));
        if (system.IsEmpty())
            text.AppendFormat(L" (error %ld)", m_lOsError);
        else
            text.AppendFormat(L" (error %ld: %s)", m_lOsError, system.GetString());
    }
    wcsncpy_s(lpszError, nMaxError, text, _TRUNCATE);
    return TRUE;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

// --- CFile -----------------------------------------------------------------------------------

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
}

// Borrows the handle: the destructor leaves it open because m_bCloseOnDelete is FALSE. An explicit
// Close or Abort, or a new Open, still closes it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile), m_bCloseOnDelete(FALSE)
{
}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE)
{
    // A local object collects the failure, and its values are then copied into a heap exception,
    // since the local one ends with this scope. No handle is held at that point, so nothing leaks.
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile()
{
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        ::CloseHandle(m_hFile);
    m_hFile = hFileNull;
}

// Translates the MFC flags into CreateFileW arguments. On failure it fills pError if given and
// returns FALSE; the object then stays closed, and m_hFile is set only after success.
BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Runs before the flags are checked, so a file that was open is closed even if the new Open
    // fails. Abort ignores errors from closing it.
    if (m_hFile != hFileNull)
        Abort();

    DWORD access = 0;
    // The access mode is a number in the low two bits, not a set of flags; the one value with no
    // mode is refused as an invalid parameter.
    switch (nOpenFlags & 3)
    {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
        if (pError)
        {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = ERROR_INVALID_PARAMETER;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }

    DWORD share = 0;
    // The share modes name what others are denied, while Win32 names what they are allowed.
    // Denying writes therefore becomes FILE_SHARE_READ, and denying reads becomes
    // FILE_SHARE_WRITE.
    switch (nOpenFlags & 0x70)
    {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;   // shareCompat, shareExclusive
    }

    // Without modeCreate the file must exist. With it, an existing file is emptied unless
    // modeNoTruncate is also given, in which case its contents are kept. modeNoTruncate has no
    // effect by itself.
    DWORD creation = OPEN_EXISTING;
    if (nOpenFlags & modeCreate)
        creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (nOpenFlags & osNoBuffer)
        attributes |= FILE_FLAG_NO_BUFFERING;
    if (nOpenFlags & osWriteThrough)
        attributes |= FILE_FLAG_WRITE_THROUGH;
    if (nOpenFlags & osRandomAccess)
        attributes |= FILE_FLAG_RANDOM_ACCESS;
    if (nOpenFlags & osSequentialScan)
        attributes |= FILE_FLAG_SEQUENTIAL_SCAN;

    // Child processes can inherit the handle by default; modeNoInherit turns this off.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), NULL, (nOpenFlags & modeNoInherit) ? FALSE : TRUE};

    HANDLE h = lpszFileName ? ::CreateFileW(lpszFileName, access, share, &sa, creation, attributes, NULL)
                            : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE)
    {
        // The error code is fetched before anything else, because later calls could overwrite it.
        // A null name never reached the system, so it gets a code of its own.
        DWORD error = lpszFileName ? ::GetLastError() : static_cast<DWORD>(ERROR_INVALID_PARAMETER);
        if (pError)
        {
            pError->m_lOsError = static_cast<LONG>(error);
            pError->m_cause = CFileException::OsErrorToException(static_cast<LONG>(error));
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    // The full path is resolved now, so that a later change of the current directory does not
    // alter what the stored name refers to.
    m_strFileName = FullPath(lpszFileName);
    return TRUE;
}

// Returns the number of bytes delivered, which may be less than nCount; for a disk file 0 means
// the end was reached. A zero count returns before the pointer is checked, so a null buffer is
// accepted then.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        vyx_mfc_detail::ThrowInvalidArg();
    DWORD got = 0;
    if (!::ReadFile(m_hFile, lpBuf, nCount, &got, NULL))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    return got;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        vyx_mfc_detail::ThrowInvalidArg();
    DWORD written = 0;
    if (!::WriteFile(m_hFile, lpBuf, nCount, &written, NULL))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    // The system reported success but took fewer bytes than asked. That is treated as a full disk,
    // with -1 because there is no system code to show.
    if (written != nCount)
        AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (nFrom != begin && nFrom != current && nFrom != end)
        vyx_mfc_detail::ThrowInvalidArg();
    LARGE_INTEGER distance;
    distance.QuadPart = lOff;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    // nFrom goes to the system unchanged, so begin, current and end must keep the same values as
    // FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (!::SetFilePointerEx(m_hFile, distance, &position, nFrom))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_hFile, &size))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // SetEndOfFile cuts or extends at the current position, so the handle is moved first and stays
    // at the new end. The qualified call acts on the handle directly and bypasses any derived
    // Seek.
    CFile::Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!::SetEndOfFile(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
}

ULONGLONG CFile::GetPosition() const
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    position.QuadPart = 0;
    // A move by zero from the current position changes nothing and reports where the handle
    // stands.
    if (!::SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    return static_cast<ULONGLONG>(position.QuadPart);
}

void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (!::FlushFileBuffers(m_hFile))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
}

// Closes the handle whether or not the object owned it, and does nothing harmful when it is
// already closed. Unlike Abort, it reports a failure to close.
void CFile::Close()
{
    bool failed = false;
    DWORD error = 0;
    if (m_hFile != hFileNull)
    {
        failed = !::CloseHandle(m_hFile);
        if (failed)
            error = ::GetLastError();
    }
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    // The object is fully reset before the throw, so it counts as closed even after a failure and
    // the handle is not closed twice. The name is copied first because the exception still needs
    // it.
    CString name = m_strFileName;
    m_strFileName.Empty();
    if (failed)
        CFileException::ThrowOsError(static_cast<LONG>(error), name);
}

void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

CString CFile::GetFileName() const
{
    return m_strFileName.Mid(NameStart(m_strFileName));
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    // A leading dot does not start an extension: ".profile" stays whole, while "a.tar.gz" gives
    // "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

void PASCAL CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName)
{
    // MoveFileW fails if the new name already exists. The error names the old path.
    if (!::MoveFileW(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszOldName);
}

void PASCAL CFile::Remove(LPCTSTR lpszFileName)
{
    if (!::DeleteFileW(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszFileName);
}

// --- CStdioFile ------------------------------------------------------------------------------

CStdioFile::CStdioFile()
{
    ResetState();
}

CStdioFile::CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags)
{
    ResetState();
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

// Returns to ANSI text with an empty read buffer. m_buf keeps its memory for reuse, and the two
// indexes alone decide which bytes count.
void CStdioFile::ResetState()
{
    m_bText = true;
    m_bUnicode = false;
    m_bAtStart = true;
    m_nBufPos = 0;
    m_nBufLen = 0;
}

// Settles the type of the file after CFile::Open has succeeded. The type flags are removed from
// the call because only this class acts on them.
BOOL CStdioFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile != hFileNull)
        Abort();
    ResetState();
    if (!CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary | typeUnicode), pError))
        return FALSE;
    m_bText = (nOpenFlags & typeBinary) == 0;
    // Binary files count as Unicode too, so the string methods treat their contents as 16-bit
    // characters without translating newlines.
    m_bUnicode = !m_bText || (nOpenFlags & typeUnicode) != 0;
    // An ANSI request gives way to the file's own mark: a file starting FF FE 41 00 is switched to
    // Unicode. Write-only files are skipped since they cannot be read. ReadFile is called directly
    // so that a failed probe does not throw and simply leaves the file as ANSI.
    if (m_bText && !m_bUnicode && (nOpenFlags & 3) != modeWrite)
    {
        // Look for the UTF-16LE mark, then go back to the start.
        BYTE mark[2] = {0, 0};
        DWORD got = 0;
        if (::ReadFile(m_hFile, mark, sizeof(mark), &got, NULL) && got == 2 && mark[0] == 0xFF && mark[1] == 0xFE)
            m_bUnicode = true;
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        ::SetFilePointerEx(m_hFile, zero, NULL, FILE_BEGIN);
    }
    return TRUE;
}

// Makes at least need unread bytes available in one run, or returns false at the end of the file
// with the leftover bytes still buffered. need must not exceed the buffer size; callers here ask
// for 1 or 2. Data may move, so m_nBufPos and pointers into m_buf have to be read again
// afterwards.
bool CStdioFile::Fill(size_t need)
{
    if (Available() >= need)
        return true;
    if (m_buf.size() < kReadBufferSize)
        m_buf.resize(kReadBufferSize);
    if (m_nBufPos > 0)
    {
        // Unread bytes move to the front to make room behind them. With one byte left at index
        // 4095, it goes to index 0 and up to 4095 new bytes follow, which joins a character split
        // across two reads.
        size_t left = Available();
        if (left)
            memmove(m_buf.data(), m_buf.data() + m_nBufPos, left);
        m_nBufPos = 0;
        m_nBufLen = left;
    }
    while (m_nBufLen < need)
    {
        UINT got = CFile::Read(m_buf.data() + m_nBufLen, static_cast<UINT>(m_buf.size() - m_nBufLen));
        if (got == 0)
            return false;
        m_nBufLen += got;
    }
    return true;
}

// Skips the UTF-16LE mark once, before the first string read from the start of a Unicode text
// file. In binary mode the mark is left in place and comes back as a character.
void CStdioFile::BeforeRead()
{
    if (!m_bAtStart)
        return;
    m_bAtStart = false;
    if (m_bText && m_bUnicode && Fill(2) && m_buf[m_nBufPos] == 0xFF && m_buf[m_nBufPos + 1] == 0xFE)
        m_nBufPos += 2;
}

// Moves the handle back to the caller's position before a write or seek. If 4096 bytes were
// buffered and 100 consumed, it seeks back 3996, so the next write lands at offset 100 and not
// 4096. The indexes are cleared first because Seek can throw.
void CStdioFile::DropReadBuffer()
{
    size_t left = Available();
    m_nBufPos = 0;
    m_nBufLen = 0;
    if (left)
        CFile::Seek(-static_cast<LONGLONG>(left), current);
}

// Decodes the next character without consuming it; ReadChar does the advancing. Returns false when
// no complete character can be had.
bool CStdioFile::PeekChar(wchar_t& ch)
{
    if (m_bUnicode)
    {
        if (!Fill(2))
            return false;
        ch = static_cast<wchar_t>(m_buf[m_nBufPos] | (m_buf[m_nBufPos + 1] << 8));
        return true;
    }
    if (!Fill(1))
        return false;
    // The first byte is copied before Fill(2), which may shift the buffer. A lead byte that is the
    // last byte of the file is converted alone.
    BYTE bytes[2] = {m_buf[m_nBufPos], 0};
    int n = 1;
    if (::IsDBCSLeadByteEx(CP_ACP, bytes[0]) && Fill(2))
    {
        bytes[1] = m_buf[m_nBufPos + 1];
        n = 2;
    }
    wchar_t wide = 0;
    if (::MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), n, &wide, 1) != 1)
        wide = bytes[0];
    ch = wide;
    return true;
}

bool CStdioFile::ReadChar(wchar_t& ch)
{
    if (!PeekChar(ch))
        return false;
    if (m_bUnicode)
        m_nBufPos += 2;
    else
        m_nBufPos += (::IsDBCSLeadByteEx(CP_ACP, m_buf[m_nBufPos]) && Available() >= 2) ? 2 : 1;
    return true;
}

// Reads up to the next newline, consuming it but not storing it. A line longer than the buffer is
// gathered over several fills.
BOOL CStdioFile::ReadString(CString& rString)
{
    BeforeRead();
    bool any = false;
    bool newline = false;
    if (m_bUnicode)
    {
        std::wstring line;
        while (Fill(2))
        {
            any = true;
            const BYTE* p = m_buf.data() + m_nBufPos;
            // Only whole 16-bit units are taken. An odd byte at the end of the buffer stays unread
            // until the next Fill joins it with its second half.
            const size_t units = Available() / 2;
            size_t i = 0;
            for (; i < units; ++i)
            {
                wchar_t c = static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8));
                if (c == L'\n')
                {
                    newline = true;
                    break;
                }
                line += c;
            }
            m_nBufPos += 2 * (newline ? i + 1 : units);
            if (newline)
                break;
        }
        if (!newline && Available() == 1)
            m_nBufPos += 1;   // an odd last byte is not a character
        // Done on the gathered line, so a "\r\n" split between two fills is still recognised. A
        // '\r' at the end of a file without a newline is kept.
        if (m_bText && newline && !line.empty() && line.back() == L'\r')
            line.pop_back();
        rString = CString(line.c_str(), static_cast<int>(line.size()));
    }
    else
    {
        std::string bytes;
        while (Fill(1))
        {
            any = true;
            const BYTE* p = m_buf.data() + m_nBufPos;
            const size_t left = Available();
            const BYTE* hit = static_cast<const BYTE*>(memchr(p, '\n', left));
            const size_t take = hit ? static_cast<size_t>(hit - p) : left;
            bytes.append(reinterpret_cast<const char*>(p), take);
            m_nBufPos += hit ? take + 1 : take;
            if (hit)
            {
                newline = true;
                break;
            }
        }
        if (m_bText && newline && !bytes.empty() && bytes.back() == '\r')
            bytes.pop_back();
        rString = CString(bytes.c_str(), static_cast<int>(bytes.size()));
    }
    // An empty line returns TRUE with an empty string, because its newline was read. FALSE means
    // there was nothing left to read.
    return any ? TRUE : FALSE;
}

// Works like fgets: it stores at most nMax - 1 characters, keeps the '\n', and always terminates
// the buffer. NULL means the end came before any character, except that nMax of 1 returns an empty
// string without reading a character.
LPTSTR CStdioFile::ReadString(LPTSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0)
        vyx_mfc_detail::ThrowInvalidArg();
    BeforeRead();
    UINT n = 0;
    bool any = false;
    while (n + 1 < nMax)
    {
        wchar_t ch;
        if (!ReadChar(ch))
            break;
        any = true;
        if (m_bText && ch == L'\r')
        {
            // Looks ahead so that "\r\n" takes one place in the buffer as '\n', while a lone '\r'
            // is stored as it is and the character after it stays unread.
            wchar_t next;
            if (PeekChar(next) && next == L'\n')
            {
                ReadChar(next);
                ch = L'\n';
            }
        }
        lpsz[n++] = ch;
        if (ch == L'\n')
            break;
    }
    lpsz[n] = L'\0';
    return (any || nMax == 1) ? lpsz : NULL;
}

void CStdioFile::WriteBytes(const void* p, size_t n)
{
    const BYTE* bytes = static_cast<const BYTE*>(p);
    while (n > 0)
    {
        // CFile::Write takes a UINT count, so a larger size is sent in pieces. An exception from a
        // later piece leaves the earlier ones in the file.
        UINT chunk = n > 0x40000000 ? 0x40000000u : static_cast<UINT>(n);
        CFile::Write(bytes, chunk);
        bytes += chunk;
        n -= chunk;
    }
}

void CStdioFile::WriteString(LPCTSTR lpsz)
{
    if (!lpsz)
        vyx_mfc_detail::ThrowInvalidArg();
    // Must come before the write, or the text would land after the bytes read ahead. No UTF-16
    // mark is added here; a caller that wants one writes it itself.
    DropReadBuffer();
    m_bAtStart = false;
    const size_t length = wcslen(lpsz);
    std::wstring text = m_bText ? ExpandNewlines(lpsz, length) : std::wstring(lpsz, length);
    if (m_bUnicode)
    {
        WriteBytes(text.data(), text.size() * sizeof(wchar_t));
        return;
    }
    if (text.empty())
        return;
    // The first call measures and the second converts. The length is passed explicitly, so n
    // counts no terminator and none is written to the file.
    int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), NULL, 0, NULL, NULL);
    if (n <= 0)
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, NULL, NULL);
    WriteBytes(bytes.data(), bytes.size());
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        vyx_mfc_detail::ThrowInvalidArg();
    // Raw reads deliver a UTF-16 mark as ordinary bytes, and later string reads no longer look for
    // it.
    m_bAtStart = false;
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    // Binary and Unicode files are copied without newline translation: buffered bytes come first,
    // then the rest directly from the handle into the caller's memory.
    if (!m_bText || m_bUnicode)
    {
        size_t take = Available() < nCount ? Available() : nCount;
        if (take)
            memcpy(out, m_buf.data() + m_nBufPos, take);
        m_nBufPos += take;
        done = static_cast<UINT>(take);
        if (done < nCount)
            done += CFile::Read(out + done, nCount - done);
        return done;
    }
    while (done < nCount && Fill(1))
    {
        BYTE b = m_buf[m_nBufPos];
        // Fill(2) may shift the buffer, so the next byte is looked up through m_nBufPos again. The
        // '\r' is skipped and the next pass stores the '\n': "a\r\nb" yields 3 bytes. A '\r' at
        // the very end is delivered.
        if (b == '\r' && Fill(2) && m_buf[m_nBufPos + 1] == '\n')
        {
            ++m_nBufPos;   // "\r\n" reads as "\n"
            continue;
        }
        out[done++] = b;
        ++m_nBufPos;
    }
    return done;
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        vyx_mfc_detail::ThrowInvalidArg();
    DropReadBuffer();
    m_bAtStart = false;
    if (!m_bText)
    {
        CFile::Write(lpBuf, nCount);
    }
    else if (m_bUnicode)
    {
        // Copying into a string means lpBuf need not be aligned for wchar_t. With 5 bytes, two
        // units are expanded and the last byte is written unchanged after them.
        std::wstring units(nCount / sizeof(wchar_t), L'\0');
        memcpy(&units[0], lpBuf, units.size() * sizeof(wchar_t));
        std::wstring text = ExpandNewlines(units.data(), units.size());
        WriteBytes(text.data(), text.size() * sizeof(wchar_t));
        if (nCount % sizeof(wchar_t))
            CFile::Write(static_cast<const BYTE*>(lpBuf) + nCount - 1, 1);
    }
    else
    {
        // The bytes are taken as already encoded, so only newlines change; WriteString does the
        // conversion from wide text.
        std::string text = ExpandNewlines(static_cast<const char*>(lpBuf), nCount);
        WriteBytes(text.data(), text.size());
    }
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    // The buffer has to go first, since a move relative to current must count from the caller's
    // position and not from the end of the read-ahead.
    DropReadBuffer();
    ULONGLONG position = CFile::Seek(lOff, nFrom);
    // Returning to offset 0 makes the next string read skip the UTF-16 mark again.
    m_bAtStart = position == 0;
    return position;
}

ULONGLONG CStdioFile::GetPosition() const
{
    // Subtracts the bytes read ahead but not yet consumed: with the handle at 4096 and 3996 bytes
    // unread, the caller is at 100.
    return CFile::GetPosition() - Available();
}

void CStdioFile::SetLength(ULONGLONG dwNewLen)
{
    DropReadBuffer();
    CFile::SetLength(dwNewLen);
    m_bAtStart = dwNewLen == 0;
}

void CStdioFile::Flush()
{
    // Writes go straight to the handle; there is nothing of ours to push out.
}

void CStdioFile::Close()
{
    // Buffered bytes are dropped without seeking back, as the handle is about to close. Resetting
    // first leaves the state cleared even if CFile::Close throws.
    ResetState();
    CFile::Close();
}

void CStdioFile::Abort()
{
    ResetState();
    CFile::Abort();
}
