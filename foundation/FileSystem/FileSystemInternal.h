#pragma once
// Helpers shared by the file, path and directory operations; not part of the library's interface.
#include "ErrorHandler/ExceptionCatalogue.h"

#include <afx.h>
#include <comdef.h>
#include <exception>

namespace FileSystemInternal {

// Closes a FindFirstFile search when it goes out of scope.
class ScopedFind
{
public:
    ScopedFind(const CString& pattern, WIN32_FIND_DATAW& data) : m_h(::FindFirstFileW(pattern, &data)) {}
    ~ScopedFind() { Close(); }
    ScopedFind(const ScopedFind&) = delete;
    ScopedFind& operator=(const ScopedFind&) = delete;

    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE; }
    bool Next(WIN32_FIND_DATAW& data) { return ::FindNextFileW(m_h, &data) != FALSE; }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::FindClose(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

inline bool IsDotsName(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

inline bool IsDirectoryEntry(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A junction, a symbolic link or any other reparse point: walks never descend into one, so they
// cannot leave the tree they were asked to walk.
inline bool IsReparseEntry(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Hands an error that a routine which must not throw has caught to the process reporter and
// drops it. Never throws.
inline void ReportDropped(KestException::Exception& e, const wchar_t* file, int guardLine, int handlerLine)
{
    KestException::ReportUnexpectedFailure(e, file, guardLine, handlerLine);
}

} // namespace FileSystemInternal

// Guard of a routine that must not throw: every error is converted to the family (foreign errors
// as MFCException, COMException, STLException or UnhandledException), reported through
// ReportUnexpectedFailure with this file, the guard's line and the handler's line, and dropped.
#define FS_NOTHROW_BEGIN                                                              \
    {                                                                                 \
        const int fsGuardLine_ = __LINE__;                                            \
        try {

#define FS_NOTHROW_END                                                                \
        } catch (::KestException::Exception& fsCaught_) {                             \
            ::FileSystemInternal::ReportDropped(fsCaught_, KEST_THIS_FILE, fsGuardLine_, __LINE__); \
        } catch (_com_error& fsCom_) {                                                \
            try {                                                                     \
                ::KestException::COMException fsConverted_(fsCom_);                   \
                ::FileSystemInternal::ReportDropped(fsConverted_, KEST_THIS_FILE, fsGuardLine_, __LINE__); \
            } catch (...) {                                                           \
            }                                                                         \
        } catch (std::exception& fsStd_) {                                            \
            try {                                                                     \
                ::KestException::STLException fsConverted_(fsStd_);                   \
                ::FileSystemInternal::ReportDropped(fsConverted_, KEST_THIS_FILE, fsGuardLine_, __LINE__); \
            } catch (...) {                                                           \
            }                                                                         \
        } catch (CException* fsMfc_) {                                                \
            try {                                                                     \
                ::KestException::MFCException fsConverted_(fsMfc_);                   \
                ::FileSystemInternal::ReportDropped(fsConverted_, KEST_THIS_FILE, fsGuardLine_, __LINE__); \
            } catch (...) {                                                           \
            }                                                                         \
            fsMfc_->Delete();                                                         \
        } catch (...) {                                                               \
            try {                                                                     \
                ::KestException::UnhandledException fsConverted_;                     \
                ::FileSystemInternal::ReportDropped(fsConverted_, KEST_THIS_FILE, fsGuardLine_, __LINE__); \
            } catch (...) {                                                           \
            }                                                                         \
        }                                                                             \
    }
