// What both remote clients share: the certificate check, URL encoding and the client factory.
#include "RemoteInternal.h"
#include "VyxEngineCodes.h"
#include "../ControlHelpers.h"

#include <wincrypt.h>
#include "VyxMail.h"

namespace vyxeng {

// Carries bytes between local memory or files and a remote client, and holds the path and name
// helpers around that. Put and PutFile wrap what is sent in a source and hand it to the client's
// PutFrom; Get and GetFile wrap the destination in a sink and hand it to GetInto. Sources and
// sinks keep their own position, so a client that tries again can rewind a source or ask a sink
// how much it took. PutFile and GetFile leave the reason for a local failure in m_error, where
// LastError finds it.
DWORD CheckServerCertificate(const void* certContext, const std::wstring& host, std::wstring& why)
{
    // The product's one certificate check (trusted root, host name, the chain's own status).
    return vyxmail::CheckServerCertificate(certContext, host, why) == 0 ? ERROR_SUCCESS : JBR_E_CERTIFICATE;
}

std::wstring HexCode(DWORD code)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// Works on the UTF-8 bytes, not the characters, so a letter outside ASCII becomes several escapes:
// U+00E9 gives %C3%A9. The slash stays a separator. A percent sign becomes %25, so encoding a path
// twice changes it.
std::wstring UrlEncodePath(const std::wstring& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : ToUtf8(path)) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~' || c == '/') {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(hex[c >> 4]);
            out += static_cast<wchar_t>(hex[c & 15]);
        }
    }
    return out;
}

// Collects bytes first and converts them at the end, because one character may be spread over
// several escapes: %C3%A9 must be two bytes before it can be read as U+00E9. A percent sign
// without two hex digits after it is kept as it stands.
std::wstring UrlDecode(const std::wstring& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 2 < text.size() && iswxdigit(text[i + 1]) && iswxdigit(text[i + 2])) {
            bytes += static_cast<char>(wcstoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (text[i] < 0x80) {
            bytes += static_cast<char>(text[i]);
        } else {
            bytes += ToUtf8(std::wstring(1, text[i]));
        }
    }
    return FromUtf8(bytes);
}

bool IsSafeRemotePath(const std::wstring& path)
{
    if (path.empty() || path.size() > 1024 || path.front() == L'/' || path.back() == L'/')
        return false;
    size_t start = 0;
    // The name after the last slash is checked too: end is then the path's size and start passes
    // it. Two slashes in a row give an empty name, which refuses the path.
    while (start <= path.size()) {
        size_t end = path.find(L'/', start);
        if (end == std::wstring::npos)
            end = path.size();
        const std::wstring name = path.substr(start, end - start);
        if (name.empty() || name == L"." || name == L"..")
            return false;
        for (wchar_t c : name)
            if (c < 0x20 || c == L'\\' || c == 0x7F)
                return false;
        start = end + 1;
    }
    return true;
}

std::wstring RemoteParentOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring TemporaryNameFor(const std::wstring& path)
{
    unsigned int r = 0;
    rand_s(&r);
    wchar_t tag[24];
    // CommitRemoteMedium finds leftover uploads by this .part- mark, so the two must change
    // together.
    swprintf(tag, 24, L".part-%08x", r);
    return path + tag;
}

void PauseBeforeRetry(int attempt)
{
    // The shift is attempt - 1 held between 0 and 3: attempt 3 gives 1000 << 2 = 4000 ms, and an
    // attempt of 0 or less still waits 1000 ms.
    const DWORD pause = 1000u << (attempt > 1 ? (attempt - 1 < 3 ? attempt - 1 : 3) : 0);
    Sleep(pause);
}

DWORD CMemorySource::Read(void* buffer, DWORD want, DWORD& got, std::wstring& why)
{
    (void)why;
    // The end shows as got = 0 with success, not as an error: with 10 bytes left and want 4096,
    // got is 10 and the next call gives 0.
    const size_t left = m_size - m_at;
    got = static_cast<DWORD>(left < want ? left : want);
    if (got)
        memcpy(buffer, m_data + m_at, got);
    m_at += got;
    return ERROR_SUCCESS;
}

CFileSource::~CFileSource()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
}

DWORD CFileSource::Open(const std::wstring& path, std::wstring& why)
{
    m_path = path;
    m_file = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (m_file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        why = L"the file " + path + L" cannot be read (" + std::to_wstring(e) + L")";
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? JBR_E_UNKNOWN_OBJECT : JBR_E_IO;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size)) {
        why = L"the size of " + path + L" cannot be read";
        return JBR_E_IO;
    }
    // The size is fixed here although others may go on writing the file: bytes appended later are
    // not sent, and a file that shrinks makes Read fail.
    m_size = size.QuadPart;
    m_at = 0;
    return ERROR_SUCCESS;
}

// The count and the file pointer must go back together, as Read takes data from the pointer but
// works out what is left from m_at.
DWORD CFileSource::Rewind()
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    m_at = 0;
    return SetFilePointerEx(m_file, zero, NULL, FILE_BEGIN) ? ERROR_SUCCESS : JBR_E_IO;
}

DWORD CFileSource::Read(void* buffer, DWORD want, DWORD& got, std::wstring& why)
{
    got = 0;
    const LONGLONG left = m_size - m_at;
    const DWORD ask = static_cast<DWORD>(left < want ? left : want);
    if (ask == 0)
        return ERROR_SUCCESS;
    if (!ReadFile(m_file, buffer, ask, &got, NULL) || got != ask) {
        why = L"the file " + m_path + L" cannot be read to its end (it changed or its disk failed)";
        return JBR_E_IO;
    }
    m_at += got;
    return ERROR_SUCCESS;
}

LONGLONG SecondsOf(const SYSTEMTIME& utc)
{
    FILETIME ft;
    return SystemTimeToFileTime(&utc, &ft) ? FromFileTime(ft) : 0;
}

DWORD IRemoteClient::Put(const std::wstring& path, const void* data, size_t size)
{
    CMemorySource source(data, size);
    return PutFrom(path, source);
}

DWORD IRemoteClient::PutFile(const std::wstring& path, const std::wstring& localFile, LONGLONG* size)
{
    CFileSource source;
    const DWORD rc = source.Open(localFile, m_error);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (size)
        *size = source.Size();
    return PutFrom(path, source);
}

DWORD IRemoteClient::Get(const std::wstring& path, LONGLONG offset, LONGLONG length, std::string& data)
{
    CStringSink sink(data);
    return GetInto(path, offset, length, sink);
}

DWORD IRemoteClient::GetFile(const std::wstring& path, const std::wstring& localFile, LONGLONG* size)
{
    CFileSink sink;
    DWORD rc = sink.Create(localFile, m_error);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = GetInto(path, 0, -1, sink);
    std::wstring why;
    // Closed before the file is deleted below, since it was opened without sharing. The close has
    // a why of its own, so that it does not replace the reason a failed transfer left in m_error.
    const DWORD closed = sink.Close(why);
    if (rc == ERROR_SUCCESS && closed != ERROR_SUCCESS) {
        m_error = why;
        rc = closed;
    }
    if (rc != ERROR_SUCCESS)
        DeleteFileW(LongPath(localFile).c_str());
    else if (size)
        *size = sink.Taken();
    return rc;
}

DWORD CStringSink::Take(const void* data, DWORD size, std::wstring& why)
{
    (void)why;
    m_data.append(static_cast<const char*>(data), size);
    return ERROR_SUCCESS;
}

CFileSink::~CFileSink()
{
    if (m_own && m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
}

DWORD CFileSink::Create(const std::wstring& path, std::wstring& why)
{
    m_path = path;
    m_file = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (m_file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        why = L"the local file " + path + L" cannot be made (" + std::to_wstring(e) + L")";
        return JBR_E_IO;
    }
    m_own = true;
    m_offset = 0;
    m_taken = 0;
    return ERROR_SUCCESS;
}

// The handle stays the caller's: with m_own false, neither Close nor the destructor closes it.
void CFileSink::Attach(HANDLE file, LONGLONG offset)
{
    m_file = file;
    m_own = false;
    m_offset = offset;
    m_taken = 0;
}

DWORD CFileSink::Close(std::wstring& why)
{
    if (!m_own || m_file == INVALID_HANDLE_VALUE)
        return ERROR_SUCCESS;
    const BOOL closed = CloseHandle(m_file);
    // Cleared even when closing failed, so that the destructor does not close the handle a second
    // time.
    m_file = INVALID_HANDLE_VALUE;
    if (!closed) {
        why = L"the local file " + m_path + L" cannot be written";
        return JBR_E_IO;
    }
    return ERROR_SUCCESS;
}

DWORD CFileSink::Take(const void* data, DWORD size, std::wstring& why)
{
    OVERLAPPED at = {};
    // Each block names its own place in the file, split into two 32-bit halves: 0x100000010 gives
    // Offset 0x10 and OffsetHigh 1.
    const LONGLONG where = m_offset + m_taken;
    at.Offset = static_cast<DWORD>(where);
    at.OffsetHigh = static_cast<DWORD>(where >> 32);
    DWORD written = 0;
    if (size && (!WriteFile(m_file, data, size, &written, &at) || written != size)) {
        const DWORD e = GetLastError();
        why = L"the local file " + (m_path.empty() ? std::wstring(L"of the download") : m_path) + L" cannot be written (" +
              std::to_wstring(e) + L")";
        return JBR_E_IO;
    }
    // Counted only once the whole block is written, so that another try starts at the block that
    // failed and writes over what part of it got through.
    m_taken += size;
    return ERROR_SUCCESS;
}

std::unique_ptr<IRemoteClient> MakeRemoteClient(const RemoteEndpoint& endpoint)
{
    return endpoint.ftp ? MakeFtpClient(endpoint) : MakeDavClient(endpoint);
}

} // namespace vyxeng
