#pragma once
// MFC's file classes over the Windows file API:
//  - CFileException: why a file operation failed (a cause, the Windows error, the file name);
//    thrown by pointer, the catcher calls Delete().
//  - CFile: a binary file handle (Open/Read/Write/Seek/...); errors after opening throw
//    CFileException*.
//  - CStdioFile: a CFile read and written line by line (ReadString/WriteString).
#include <afx.h>
#include <vector>

class CFileException : public CException
{
public:
    enum
    {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    CFileException(int cause = none, LONG lOsError = -1, LPCTSTR lpszArchiveName = NULL);

    // The cause that matches a Windows error code (genericException when none fits).
    static int PASCAL OsErrorToException(LONG lOsError);
    // The cause that matches a C runtime errno value.
    static int PASCAL ErrnoToException(int nErrno);
    // Throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName).
    [[noreturn]] static void PASCAL ThrowOsError(LONG lOsError, LPCTSTR lpszFileName = NULL);
    [[noreturn]] static void PASCAL ThrowErrno(int nErrno, LPCTSTR lpszFileName = NULL);

    // A sentence naming the file and what went wrong, with the system's text for the error.
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// Throws new CFileException(cause, lOsError, lpszFileName).
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCTSTR lpszFileName = NULL);

class CFile
{
public:
    enum OpenFlags
    {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        typeUnicode = 0x00400,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000
    };
    enum SeekPosition
    {
        begin = 0x0,
        current = 0x1,
        end = 0x2
    };

    static const HANDLE hFileNull;

    CFile();
    // Wraps an open handle; the destructor leaves it open (Close closes it).
    explicit CFile(HANDLE hFile);
    // Opens the file or throws CFileException*.
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // The name is passed to CreateFileW as given (long "\\?\" paths included). On failure
    // returns FALSE and, when pError is given, fills it in (nothing is thrown).
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);

    // The number of bytes read; 0 at end of file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes all bytes or throws (diskFull when fewer were written).
    virtual void Write(const void* lpBuf, UINT nCount);
    // Returns the new position from the start of the file.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    // Moves the end of the file; the position is left at the new end.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    // Close throws when the handle cannot be closed; Abort never throws.
    virtual void Close();
    virtual void Abort();

    // The full path (as resolved at Open), the last component, and that without its extension.
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR lpszNewName) { m_strFileName = lpszNewName; }

    static void PASCAL Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);
    static void PASCAL Remove(LPCTSTR lpszFileName);

    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

// A CFile read and written as text, line by line.
// Text mode (the default, or typeText): the file's bytes are ANSI (CP_ACP) characters unless the
// file starts with a UTF-16LE byte order mark, which is then skipped and the rest read as UTF-16.
// A line ends at "\n"; a "\r" before it is dropped. WriteString writes "\n" as "\r\n", in ANSI
// (UTF-16 for a file that started with the mark). Read/Write in text mode translate "\r\n" and
// "\n" in the same way.
// Binary mode (typeBinary): characters are raw UTF-16 units and nothing is translated.
class CStdioFile : public CFile
{
public:
    CStdioFile();
    // Opens the file or throws CFileException*.
    CStdioFile(LPCTSTR lpszFileName, UINT nOpenFlags);

    BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;

    // The next line without its line end; FALSE at end of file (nothing left to read).
    virtual BOOL ReadString(CString& rString);
    // fgets-like: at most nMax-1 characters, stopping after "\n", which is kept; NUL appended.
    // Returns lpsz, or NULL at end of file.
    virtual LPTSTR ReadString(LPTSTR lpsz, UINT nMax);
    virtual void WriteString(LPCTSTR lpsz);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

private:
    void ResetState();
    // Makes at least `need` unread bytes available; false when the file ends first.
    bool Fill(size_t need);
    size_t Available() const { return m_nBufLen - m_nBufPos; }
    // Skips the byte order mark when reading starts at the beginning of a UTF-16 file.
    void BeforeRead();
    // Hands back unread buffered bytes so the handle's position is the logical one again.
    void DropReadBuffer();
    // Reads one character in the file's encoding; false at end of file.
    bool ReadChar(wchar_t& ch);
    bool PeekChar(wchar_t& ch);
    void WriteBytes(const void* p, size_t n);

    bool m_bText;
    bool m_bUnicode;   // UTF-16 characters (binary mode, or a text file with the mark)
    bool m_bAtStart;   // the next read starts at offset 0
    std::vector<BYTE> m_buf;
    size_t m_nBufPos;
    size_t m_nBufLen;
};
