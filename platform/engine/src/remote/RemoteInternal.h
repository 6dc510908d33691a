#pragma once
// What the two remote clients share inside the engine.
#include "RemoteClient.h"
#include "VyxEngineCodes.h"
#include "../EngineText.h"

#include <stdlib.h>

namespace vyxeng {

std::unique_ptr<IRemoteClient> MakeFtpClient(const RemoteEndpoint& endpoint);
std::unique_ptr<IRemoteClient> MakeDavClient(const RemoteEndpoint& endpoint);

std::wstring HexCode(DWORD code);
// UTF-8 of the engine's text helpers, and from a byte string that may hold NULs.
inline std::wstring FromUtf8(const std::string& text) { return FromUtf8(text.c_str()); }
// A relative remote path: names between single slashes, none empty, "." or "..", no control
// characters or backslashes.
bool IsSafeRemotePath(const std::wstring& path);
std::wstring RemoteParentOf(const std::wstring& path);
// A name beside the path for its upload (random, so that two writers never share one).
std::wstring TemporaryNameFor(const std::wstring& path);
// The pause before the next try of an operation: 1 s, then 2 s, 4 s, at most 8 s.
void PauseBeforeRetry(int attempt);

// An internet handle (WinHTTP's or WinINet's, both LPVOID) that is closed by Close when it goes
// or is reset.
template <class Close>
class CInternetHandleOf
{
public:
    CInternetHandleOf(LPVOID h = NULL) : m_h(h) {}
    ~CInternetHandleOf() { Reset(); }
    CInternetHandleOf(const CInternetHandleOf&) = delete;
    CInternetHandleOf& operator=(const CInternetHandleOf&) = delete;
    void Reset(LPVOID h = NULL)
    {
        if (m_h)
            Close()(m_h);
        m_h = h;
    }
    LPVOID Get() const { return m_h; }
    // Forgets a handle that was closed already.
    void Release() { m_h = NULL; }
    explicit operator bool() const { return m_h != NULL; }

private:
    LPVOID m_h;
};

// What an upload sends, read block by block; Rewind starts it again for another try.
class IUploadSource
{
public:
    virtual ~IUploadSource() {}
    virtual LONGLONG Size() const = 0;
    virtual DWORD Rewind() = 0;
    // Up to want bytes; fewer only at the end. JBR_E_IO (with the reason in why) when the
    // source cannot be read or ended before its size.
    virtual DWORD Read(void* buffer, DWORD want, DWORD& got, std::wstring& why) = 0;
};

class CMemorySource : public IUploadSource
{
public:
    CMemorySource(const void* data, size_t size) : m_data(static_cast<const BYTE*>(data)), m_size(size) {}
    LONGLONG Size() const override { return static_cast<LONGLONG>(m_size); }
    DWORD Rewind() override
    {
        m_at = 0;
        return ERROR_SUCCESS;
    }
    DWORD Read(void* buffer, DWORD want, DWORD& got, std::wstring& why) override;

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A local file of the size it had when it was opened.
class CFileSource : public IUploadSource
{
public:
    CFileSource() {}
    ~CFileSource() override;
    CFileSource(const CFileSource&) = delete;
    CFileSource& operator=(const CFileSource&) = delete;
    DWORD Open(const std::wstring& path, std::wstring& why);
    LONGLONG Size() const override { return m_size; }
    DWORD Rewind() override;
    DWORD Read(void* buffer, DWORD want, DWORD& got, std::wstring& why) override;

private:
    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    LONGLONG m_size = 0;
    LONGLONG m_at = 0;
};

const DWORD kUploadBlock = 256 * 1024;
// The most a download holds in memory at once.
const DWORD kDownloadBlock = 64 * 1024;

// Where a download goes, block by block as it arrives.
class IDownloadSink
{
public:
    virtual ~IDownloadSink() {}
    // The bytes taken so far.
    virtual LONGLONG Taken() const = 0;
    // JBR_E_IO (with the reason in why) when they cannot be kept.
    virtual DWORD Take(const void* data, DWORD size, std::wstring& why) = 0;
};

// Appends to a string.
class CStringSink : public IDownloadSink
{
public:
    explicit CStringSink(std::string& data) : m_data(data), m_start(data.size()) {}
    LONGLONG Taken() const override { return static_cast<LONGLONG>(m_data.size() - m_start); }
    DWORD Take(const void* data, DWORD size, std::wstring& why) override;

private:
    std::string& m_data;
    size_t m_start;
};

// Writes to a file from an offset: a new file of its own (Create) or a file the caller holds
// open (Attach).
class CFileSink : public IDownloadSink
{
public:
    CFileSink() {}
    ~CFileSink() override;
    CFileSink(const CFileSink&) = delete;
    CFileSink& operator=(const CFileSink&) = delete;
    DWORD Create(const std::wstring& path, std::wstring& why);
    void Attach(HANDLE file, LONGLONG offset);
    // Closes a file of its own; JBR_E_IO when what was written cannot be kept.
    DWORD Close(std::wstring& why);
    LONGLONG Taken() const override { return m_taken; }
    DWORD Take(const void* data, DWORD size, std::wstring& why) override;

private:
    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    bool m_own = false;
    LONGLONG m_offset = 0;
    LONGLONG m_taken = 0;
};

// Engine seconds of a SYSTEMTIME in UTC.
LONGLONG SecondsOf(const SYSTEMTIME& utc);

// Whether a failure may pass on another try.
inline bool IsTransient(DWORD code)
{
    return code == JBR_E_NO_CONNECTION;
}

} // namespace vyxeng
