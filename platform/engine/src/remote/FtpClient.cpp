// The FTP client of the FTP store: WinINet in passive mode, binary transfers.
#include "RemoteInternal.h"
#include "../ControlHelpers.h"

#include <wininet.h>

namespace vyxeng {

namespace {

// Carries out a remote file store's operations over one FTP login made with WinINet. Paths are
// checked first, then the work goes as a lambda to Try, which has Open log in when there is no
// session, runs the lambda, and drops the session and starts again after a transient failure.
// Paths are built by Full inside the lambdas, because it needs m_home, which Open learns from the
// server. Failures pass through Fail, which turns WinINet codes and server replies into the
// store's codes and leaves the reply number in m_reply. Transfers are judged once more by the
// server's closing reply, after the file handle is closed.
struct CloseInternetHandle
{
    void operator()(HINTERNET h) const { InternetCloseHandle(h); }
};
using CInternetHandle = CInternetHandleOf<CloseInternetHandle>;

// Holds at most one session, opened on first use and kept between calls. Calls on one object have
// to follow one another, since session, reply number and error text are shared without a lock.
class CFtpClient : public IRemoteClient
{
public:
    explicit CFtpClient(const RemoteEndpoint& endpoint) : m_endpoint(endpoint) {}

    // The empty path makes EnsureFolder create only the store's own folder, so success means that
    // the login works and the folder can be entered.
    DWORD Connect() override
    {
        return Try([&] { return EnsureFolder(std::wstring()); });
    }

    DWORD List(const std::wstring& folder, std::vector<RemoteEntry>& entries) override
    {
        // The empty folder stands for the store's root and is let through; other names must pass
        // the check before any traffic starts.
        if (!folder.empty() && !IsSafeRemotePath(folder))
            return Invalid(folder);
        return Try([&] { return ListNow(folder, entries); });
    }

    // A negative length means up to the end of the file. The sink keeps its bytes between tries,
    // so a retry asks only for what is still lacking.
    DWORD GetInto(const std::wstring& path, LONGLONG offset, LONGLONG length, IDownloadSink& sink) override
    {
        if (!IsSafeRemotePath(path) || offset < 0)
            return Invalid(path);
        // What the sink held before this call is not part of this range, so progress is measured
        // as the difference from here.
        const LONGLONG start = sink.Taken();
        return Try([&]() -> DWORD {
            // Taken up again where the previous try stopped.
            const LONGLONG have = sink.Taken() - start;
            // The last try may have delivered everything before it failed; then no further
            // transfer is started.
            if (length >= 0 && have >= length)
                return static_cast<DWORD>(ERROR_SUCCESS);
            // With offset 100, length 500 and 200 bytes already taken, the next try reads from 300
            // for 300 bytes. The -1 stays as it is, since subtracting from it would lose the
            // meaning of "to the end".
            return Download(Full(path), offset + have, length < 0 ? -1 : length - have, sink);
        });
    }

    DWORD Remove(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            if (FtpDeleteFileW(m_session.Get(), Full(path).c_str()))
                return static_cast<DWORD>(ERROR_SUCCESS);
            const DWORD e = GetLastError();
            // Fail has to run before m_reply is looked at, because it sets it. When a 550 is then
            // turned into success, m_error still holds the text of the failure.
            const DWORD rc = Fail(e, L"the file " + path + L" cannot be deleted");
            return m_reply == 550 ? static_cast<DWORD>(ERROR_SUCCESS) : rc;  // not there (or refused: seen on the next write)
        });
    }

    DWORD Rename(const std::wstring& from, const std::wstring& to) override
    {
        if (!IsSafeRemotePath(from) || !IsSafeRemotePath(to))
            return Invalid(from + L" -> " + to);
        // Full is called inside the lambda because m_home is known only once Try has opened the
        // session.
        return Try([&] { return RenameOver(Full(from), Full(to)); });
    }

    DWORD MakeFolder(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&] { return EnsureFolder(path); });
    }

    DWORD RemoveFolder(const std::wstring& path) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        // Reply 550 does not tell a missing folder from one the server will not remove, so the
        // parent is listed to find out which it is.
        return Try([&]() -> DWORD {
            if (FtpRemoveDirectoryW(m_session.Get(), Full(path).c_str()))
                return static_cast<DWORD>(ERROR_SUCCESS);
            const DWORD rc = Fail(GetLastError(), L"the folder " + path + L" cannot be removed");
            if (m_reply == 550) {
                // Not there is success; a folder that is there and stays was refused.
                std::vector<RemoteEntry> entries;
                const std::wstring parent = RemoteParentOf(path);
                // For "a/b" the parent is "a" and the name starts at index 2, after the slash; for
                // "b" the parent is empty and the name starts at 0.
                const std::wstring name = path.substr(parent.empty() ? 0 : parent.size() + 1);
                if (ListNow(parent, entries) == ERROR_SUCCESS) {
                    for (const RemoteEntry& e : entries)
                        if (e.name == name)
                            return JBR_E_REMOTE_REFUSED;
                    return static_cast<DWORD>(ERROR_SUCCESS);
                }
            }
            // Reached for replies other than 550, and for a 550 when the parent could not be
            // listed; the code of the removal itself is returned.
            return rc;
        });
    }

    // MDTM: "213 YYYYMMDDHHMMSS[.fff]" in UTC.
    DWORD ModifiedTime(const std::wstring& path, LONGLONG& modified) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            const std::wstring command = L"MDTM " + Full(path);
            if (!FtpCommandW(m_session.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, NULL)) {
                const DWORD rc = Fail(GetLastError(), L"the time of " + path + L" cannot be read");
                // Every 5xx reply becomes "not supported" here, whatever code Fail chose; lower
                // replies and connection failures keep Fail's code, so Try can judge them.
                return m_reply >= 500 ? static_cast<DWORD>(JBR_E_NOT_SUPPORTED) : rc;
            }
            const std::wstring reply = LastReply();
            SYSTEMTIME t = {};
            // "213 20240229134501" has 18 characters: four for the code and the space, then 14
            // digits. The field widths split the digits into 2024, 02, 29, 13, 45 and 01; a
            // fraction after them is not read.
            if (wcstol(reply.c_str(), nullptr, 10) != 213 || reply.size() < 18 ||
                swscanf(reply.c_str() + 4, L"%4hu%2hu%2hu%2hu%2hu%2hu", &t.wYear, &t.wMonth, &t.wDay, &t.wHour, &t.wMinute,
                        &t.wSecond) != 6)
                return static_cast<DWORD>(JBR_E_NOT_SUPPORTED);
            modified = SecondsOf(t);
            // A time that does not convert to a positive number counts as no answer, though
            // modified has been overwritten by then.
            return modified > 0 ? static_cast<DWORD>(ERROR_SUCCESS) : static_cast<DWORD>(JBR_E_NOT_SUPPORTED);
        });
    }

private:
    // Runs an operation on a live session, reconnecting and trying again for failures that may pass.
    template <class F> DWORD Try(F operation)
    {
        // The operation may run several times, so it must be able to start over: listings clear
        // their result, uploads rewind their source, downloads count what the sink has. At least
        // one try is made even if attempts is zero or negative.
        DWORD rc = ERROR_SUCCESS;
        for (int attempt = 0; attempt < (m_endpoint.attempts > 0 ? m_endpoint.attempts : 1); ++attempt) {
            if (attempt > 0)
                PauseBeforeRetry(attempt);
            // Costs nothing while a session is there; after Drop it logs in anew. A failed login
            // is retried under the same rule as a failed operation.
            rc = Open();
            if (rc == ERROR_SUCCESS)
                rc = operation();
            if (rc == ERROR_SUCCESS || !IsTransient(rc))
                return rc;
            Drop();  // a session that failed this way is not used again
        }
        return rc;
    }

    // One listing on the live session.
    DWORD ListNow(const std::wstring& folder, std::vector<RemoteEntry>& entries)
    {
        // A retry starts with an empty list, so entries from a listing that broke off do not
        // appear twice.
        entries.clear();
        const std::wstring base = Full(folder);
        const std::wstring pattern = base + (base == L"/" ? L"*" : L"/*");
        WIN32_FIND_DATAW data;
        CInternetHandle find(FtpFindFirstFileW(m_session.Get(), pattern.c_str(), &data,
                                               INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
        if (!find) {
            const DWORD e = GetLastError();
            // An empty folder: Wine answers without a code, Windows with "no more files".
            if (e == ERROR_NO_MORE_FILES || e == ERROR_SUCCESS)
                return static_cast<DWORD>(ERROR_SUCCESS);
            return Fail(e, L"the folder " + Shown(folder) + L" cannot be listed");
        }
        do {
            const std::wstring name = data.cFileName;
            // Some servers list the folder itself and its parent; neither is an entry of the
            // store.
            if (name == L"." || name == L".." || name.empty())
                continue;
            RemoteEntry entry;
            entry.name = name;
            entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The high half is widened before the shift, as shifting a 32-bit value by 32 is
            // undefined. High 1 and low 5 give 4294967301.
            entry.size = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.modified = FromFileTime(data.ftLastWriteTime);  // as coarse as the listing
            entries.push_back(entry);
        } while (InternetFindNextFileW(find.Get(), &data));
        // The loop ends the same way for the end of the list and for a broken connection; only
        // this code tells them apart. On failure entries holds what had arrived.
        const DWORD e = GetLastError();
        if (e != ERROR_NO_MORE_FILES)
            return Fail(e, L"the folder " + Shown(folder) + L" cannot be listed");
        return static_cast<DWORD>(ERROR_SUCCESS);
    }

    // Logs in unless a session exists, and learns the starting folder. On failure after the
    // connect step both handles are dropped, so a session that is kept has a known m_home.
    DWORD Open()
    {
        if (m_session)
            return ERROR_SUCCESS;
        m_internet.Reset(InternetOpenW(L"Vyx", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0));
        if (!m_internet)
            return Fail(GetLastError(), L"the Internet functions cannot be started");
        // The timeouts are set on the outer handle before connecting, because the session made
        // from it inherits them.
        DWORD timeout = m_endpoint.timeoutMs;
        for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                             INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
            InternetSetOptionW(m_internet.Get(), option, &timeout, sizeof(timeout));
        // WinINet's own connect retries are turned off; Try does the repeating, with its pauses
        // and its limit.
        DWORD retries = 0;
        InternetSetOptionW(m_internet.Get(), INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof(retries));
        // Port 0 in the endpoint means the standard FTP port.
        const INTERNET_PORT port = static_cast<INTERNET_PORT>(m_endpoint.port ? m_endpoint.port : INTERNET_DEFAULT_FTP_PORT);
        m_session.Reset(InternetConnectW(m_internet.Get(), m_endpoint.server.c_str(), port, m_endpoint.user.c_str(),
                                         m_endpoint.password.c_str(), INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0));
        if (!m_session) {
            // The code is taken, and Fail has read the server's text, before Drop closes handles
            // and could change either.
            const DWORD e = GetLastError();
            const DWORD rc = Fail(e, L"no FTP session with " + m_endpoint.server);
            Drop();
            return rc;
        }
        // Paths are given from the folder the login starts in (or from the root for a folder
        // that begins with "/").
        DWORD size = MAX_PATH;
        wchar_t current[MAX_PATH] = L"";
        if (!FtpGetCurrentDirectoryW(m_session.Get(), current, &size)) {
            const DWORD rc = Fail(GetLastError(), L"no FTP session with " + m_endpoint.server);
            Drop();
            return rc;
        }
        m_home = current;
        // A home of "/" becomes empty, so that Full, which puts a slash before each part, gives
        // "/a" and not "//a".
        while (!m_home.empty() && m_home.back() == L'/')
            m_home.pop_back();
        return ERROR_SUCCESS;
    }

    // The session was made from the outer handle, so it is closed first.
    void Drop()
    {
        m_session.Reset();
        m_internet.Reset();
    }

    // Joins home, store folder and path into an absolute path, leaving out empty parts. Home
    // "/home/u", folder "store/" and path "a//b" give "/home/u/store/a/b"; with the folder "/srv"
    // the home is left out and the result is "/srv/a/b". Nothing at all gives "/".
    std::wstring Full(const std::wstring& path) const
    {
        std::wstring full = !m_endpoint.folder.empty() && m_endpoint.folder[0] == L'/' ? std::wstring() : m_home;
        for (const std::wstring* part : {&m_endpoint.folder, &path}) {
            size_t start = 0;
            while (start < part->size()) {
                size_t end = part->find(L'/', start);
                if (end == std::wstring::npos)
                    end = part->size();
                if (end > start)
                    full += L"/" + part->substr(start, end - start);
                start = end + 1;
            }
        }
        return full.empty() ? L"/" : full;
    }

    // For messages only: an empty path reads as "the folder of the store".
    static std::wstring Shown(const std::wstring& folder) { return folder.empty() ? L"of the store" : folder; }

    // Used before Try, so a bad name causes neither a connection nor a retry.
    DWORD Invalid(const std::wstring& path)
    {
        m_error = L"not a usable remote name: " + path;
        return JBR_E_INVALID_ARGUMENT;
    }

    // The code of a WinINet failure; the server's last reply (m_reply) when it gave one.
    DWORD Fail(DWORD error, const std::wstring& what)
    {
        // Cleared first, so that a reply from an earlier failure is not taken for this one's; zero
        // means that the server gave none.
        m_reply = 0;
        std::wstring reply;
        // Only for these codes is the server's text fetched; for others, the stored text could
        // belong to an earlier command.
        if (error == ERROR_INTERNET_EXTENDED_ERROR || error == ERROR_INTERNET_LOGIN_FAILURE ||
            error == ERROR_FTP_TRANSFER_IN_PROGRESS || error == ERROR_FTP_DROPPED) {
            DWORD code = 0, size = 0;
            // Called without a buffer to learn the length; the extra zeroed character below keeps
            // the text terminated.
            InternetGetLastResponseInfoW(&code, NULL, &size);
            if (size) {
                std::vector<wchar_t> text(size + 1, L'\0');
                if (InternetGetLastResponseInfoW(&code, text.data(), &size)) {
                    reply = text.data();
                    while (!reply.empty() && (reply.back() == L'\n' || reply.back() == L'\r'))
                        reply.pop_back();
                    // A reply may span several lines, and the final one carries the deciding code.
                    // From "230-Hello", then "550 No such file", 550 is taken.
                    const size_t last = reply.find_last_of(L'\n');
                    const std::wstring line = last == std::wstring::npos ? reply : reply.substr(last + 1);
                    m_reply = static_cast<int>(wcstol(line.c_str(), nullptr, 10));
                }
            }
        }
        DWORD rc = JBR_E_NO_CONNECTION;
        std::wstring why;
        // The order of the tests matters: 530 and 552 are also above 500 and would otherwise count
        // as plain refusals.
        if (error == ERROR_INTERNET_LOGIN_FAILURE || m_reply == 530 || m_reply == 331 || m_reply == 332) {
            rc = JBR_E_LOGON_FAILED;
            why = L"the server did not accept the user name or password";
        } else if (m_reply == 552 || m_reply == 452) {
            rc = JBR_E_REMOTE_REFUSED;
            why = L"the server has no space left";
        } else if (m_reply >= 500) {
            // FTP replies from 500 are permanent refusals, while those from 400 to 499 are passing
            // troubles, hence the different codes.
            rc = JBR_E_REMOTE_REFUSED;
            why = L"the server refused it";
        } else if (m_reply >= 400) {
            rc = JBR_E_NO_CONNECTION;
            why = L"the server could not do it now";
        } else if (error == ERROR_INTERNET_TIMEOUT) {
            why = L"the server did not answer in time";
        } else if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) {
            why = L"the server's name is not known";
        } else if (error == ERROR_INTERNET_CANNOT_CONNECT) {
            why = L"the server cannot be reached";
        } else {
            why = L"the connection failed (" + std::to_wstring(error) + L")";
        }
        m_error = what + L": " + why + (reply.empty() ? L"" : L" (\"" + reply + L"\")");
        return rc;
    }

    // Uploads under a temporary name and renames at the end, so a transfer that breaks off does
    // not leave half a file under the real name.
    DWORD PutFrom(const std::wstring& path, IUploadSource& source) override
    {
        if (!IsSafeRemotePath(path))
            return Invalid(path);
        return Try([&]() -> DWORD {
            const std::wstring temporary = TemporaryNameFor(Full(path));
            // An earlier try may have read part of the source, so each try begins at its start.
            DWORD rc = source.Rewind();
            if (rc == ERROR_SUCCESS)
                rc = Upload(temporary, source);
            if (rc == ERROR_SUCCESS)
                rc = RenameOver(temporary, Full(path));
            // Needs the session free of an open transfer, which is why Upload closes its file on
            // every way out. The result is ignored, and rc and m_error keep telling of the first
            // failure.
            if (rc != ERROR_SUCCESS && m_session)
                FtpDeleteFileW(m_session.Get(), temporary.c_str());  // what a failed upload left
            return rc;
        });
    }

    // The final line of the server's last reply without its line end, or an empty string when
    // there is none.
    std::wstring LastReply()
    {
        DWORD code = 0, size = 0;
        InternetGetLastResponseInfoW(&code, NULL, &size);
        std::vector<wchar_t> text(size + 1, L'\0');
        if (!size || !InternetGetLastResponseInfoW(&code, text.data(), &size))
            return std::wstring();
        std::wstring reply = text.data();
        while (!reply.empty() && (reply.back() == L'\n' || reply.back() == L'\r'))
            reply.pop_back();
        const size_t last = reply.find_last_of(L'\n');
        return last == std::wstring::npos ? reply : reply.substr(last + 1);
    }

    // Sends the source block by block until it reports zero bytes. Success needs every write, the
    // closing of the file and the server's final reply to be good.
    DWORD Upload(const std::wstring& remote, IUploadSource& source)
    {
        CInternetHandle file(FtpOpenFileW(m_session.Get(), remote.c_str(), GENERIC_WRITE,
                                          FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0));
        if (!file)
            return Fail(GetLastError(), L"the file " + remote + L" cannot be written");
        std::vector<BYTE> block(kUploadBlock);
        for (;;) {
            DWORD got = 0;
            std::wstring why;
            // A source that cannot be read is no server failure, so its own text and JBR_E_IO are
            // used instead of Fail.
            if (source.Read(block.data(), kUploadBlock, got, why) != ERROR_SUCCESS) {
                file.Reset();
                m_error = why;
                return JBR_E_IO;
            }
            if (got == 0)
                break;
            const BYTE* p = block.data();
            while (got > 0) {
                DWORD written = 0;
                // A write that succeeds with zero bytes counts as a failure, or this loop would
                // never end. The error is saved before the file is closed, since closing may
                // change it.
                if (!InternetWriteFile(file.Get(), p, got, &written) || written == 0) {
                    const DWORD e = GetLastError();
                    file.Reset();
                    return Fail(e ? e : ERROR_INTERNET_CONNECTION_ABORTED, L"the file " + remote + L" cannot be written");
                }
                // A write may take only part of the block: of 1000 bytes with 400 written, the
                // next round sends the 600 that begin at p + 400.
                p += written;
                got -= written;
            }
        }
        // The server's reply to the end of the transfer comes with closing the file.
        const BOOL closed = InternetCloseHandle(file.Get());
        const DWORD e = GetLastError();
        // The handle was closed by hand to see the result, so the wrapper must give it up or it
        // would be closed twice.
        file.Release();
        if (!closed)
            return Fail(e, L"the file " + remote + L" cannot be written");
        return CheckTransferReply(L"the file " + remote + L" cannot be written");
    }

    // After a transfer (its file handle closed): the server's last reply must say it is
    // complete. A server that went away mid-transfer left an earlier reply or none.
    DWORD CheckTransferReply(const std::wstring& what)
    {
        const std::wstring reply = LastReply();
        const int status = static_cast<int>(wcstol(reply.c_str(), nullptr, 10));
        // 226 after a transfer is success. A leftover 150, or no reply, which reads as 0, falls
        // below 400 and is reported as a lost connection.
        if (status >= 200 && status < 300)
            return ERROR_SUCCESS;
        m_reply = status;
        if (status < 400) {
            m_error = what + L": the connection was lost before the transfer ended";
            return JBR_E_NO_CONNECTION;
        }
        m_error = what + L": \"" + reply + L"\"";
        if (status == 552 || status == 452)
            m_error = what + L": the server has no space left (\"" + reply + L"\")";
        // 426 gives "no connection" and 552 gives "refused", the same split that Fail makes.
        return status >= 500 ? JBR_E_REMOTE_REFUSED : JBR_E_NO_CONNECTION;
    }

    // Reads length bytes from offset, or to the end of the file for a negative length. It must not
    // find another transfer open on the session.
    DWORD Download(const std::wstring& remote, LONGLONG offset, LONGLONG length, IDownloadSink& sink)
    {
        if (offset > 0) {
            // A restart marker for the next transfer; a server without it gives the whole file,
            // whose first bytes are then skipped.
            const std::wstring command = L"REST " + std::to_wstring(offset);
            m_restarted = FtpCommandW(m_session.Get(), FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, NULL) != FALSE;
            if (m_restarted) {
                DWORD code = 0, size = 0;
                InternetGetLastResponseInfoW(&code, NULL, &size);
                std::vector<wchar_t> text(size + 1, L'\0');
                // The command counts as accepted only with reply 350; any other number means that
                // the file will come from its beginning. Without a reply text, the result of the
                // command itself stands.
                if (size && InternetGetLastResponseInfoW(&code, text.data(), &size))
                    m_restarted = wcstol(text.data(), nullptr, 10) == 350;
            }
        } else {
            // From offset 0 there is nothing to skip, as if a restart had worked.
            m_restarted = true;
        }
        CInternetHandle file(FtpOpenFileW(m_session.Get(), remote.c_str(), GENERIC_READ,
                                          FTP_TRANSFER_TYPE_BINARY | INTERNET_FLAG_RELOAD, 0));
        if (!file) {
            const DWORD rc = Fail(GetLastError(), L"the file " + remote + L" cannot be read");
            // For reading, 550 is reported as a missing file with a code of its own, in place of
            // the general refusal.
            if (m_reply == 550) {
                m_error = L"the file " + remote + L" is not on the server";
                return JBR_E_UNKNOWN_OBJECT;
            }
            return rc;
        }
        // Bytes still to be thrown away when the server sends the file from its beginning.
        LONGLONG skip = m_restarted ? 0 : offset;
        std::vector<char> buffer(kDownloadBlock);
        while (length != 0) {
            DWORD got = 0;
            if (!InternetReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
                return Fail(GetLastError(), L"the file " + remote + L" cannot be read");
            if (got == 0)
                break;
            size_t from = 0;
            if (skip > 0) {
                // With 1000 to skip and reads of 600, the first is dropped whole, leaving 400; of
                // the second, 400 are dropped and 200 go to the sink.
                const size_t s = static_cast<size_t>(skip < got ? skip : got);
                from = s;
                skip -= s;
            }
            size_t take = got - from;
            // The last read may reach past the range, so it is cut to what is still wanted.
            if (length > 0 && static_cast<LONGLONG>(take) > length)
                take = static_cast<size_t>(length);
            std::wstring why;
            if (take > 0 && sink.Take(buffer.data() + from, static_cast<DWORD>(take), why) != ERROR_SUCCESS) {
                m_error = why;
                return JBR_E_IO;
            }
            // A negative length is left alone and so never becomes zero; then only the end of the
            // data stops the loop.
            if (length > 0)
                length -= static_cast<LONGLONG>(take);
        }
        // Closing early can leave a reply that speaks of a broken transfer, so it is not checked
        // here. A file that ends before the range does goes on below and is judged by the server's
        // reply.
        if (length == 0) {
            // All that was asked for is here: the rest of the transfer is not waited for.
            file.Reset();
            return ERROR_SUCCESS;
        }
        // The end of the data: the server's reply says whether the file ended or the connection.
        const BOOL closed = InternetCloseHandle(file.Get());
        file.Release();
        if (!closed)
            return Fail(GetLastError(), L"the file " + remote + L" cannot be read");
        return CheckTransferReply(L"the file " + remote + L" cannot be read");
    }

    // Both paths must already be complete, as Full gives them. The reason for a failure is taken
    // from the second rename.
    DWORD RenameOver(const std::wstring& from, const std::wstring& to)
    {
        if (FtpRenameFileW(m_session.Get(), from.c_str(), to.c_str()))
            return ERROR_SUCCESS;
        // Servers that do not rename onto an existing name: remove it, then rename.
        FtpDeleteFileW(m_session.Get(), to.c_str());
        if (FtpRenameFileW(m_session.Get(), from.c_str(), to.c_str()))
            return ERROR_SUCCESS;
        return Fail(GetLastError(), L"the file " + from + L" cannot be renamed to " + to);
    }

    // Makes the store's folder and the folders of a path below it, one level after another.
    DWORD EnsureFolder(const std::wstring& path)
    {
        const std::wstring full = Full(path);
        // Starts behind the leading slash. "/srv/store" is tried as "/srv" and then "/srv/store";
        // for "/" the loop does not run.
        size_t start = 1;
        while (start < full.size()) {
            size_t end = full.find(L'/', start);
            if (end == std::wstring::npos)
                end = full.size();
            const std::wstring sofar = full.substr(0, end);
            start = end + 1;
            // Entering a folder is the test for its being there, so existing levels are passed
            // without trying to create them.
            if (FtpSetCurrentDirectoryW(m_session.Get(), sofar.c_str()))
                continue;
            if (!FtpCreateDirectoryW(m_session.Get(), sofar.c_str())) {
                const DWORD rc = Fail(GetLastError(), L"the folder " + sofar + L" cannot be made");
                // Creation also fails if the folder appeared in the meantime, so it counts as an
                // error only if the folder still cannot be entered.
                if (!FtpSetCurrentDirectoryW(m_session.Get(), sofar.c_str()))
                    return rc;
            }
        }
        // A session that answers a command is alive and logged in.
        if (!FtpSetCurrentDirectoryW(m_session.Get(), (m_home.empty() ? L"/" : m_home.c_str())))
            return Fail(GetLastError(), L"no FTP session with " + m_endpoint.server);
        return ERROR_SUCCESS;
    }

    // A copy, because each new login needs the server, user name and password again.
    RemoteEndpoint m_endpoint;
    CInternetHandle m_internet;
    CInternetHandle m_session;
    std::wstring m_home;  // the folder the login started in, without a slash at the end
    // The server's reply number from the last Fail, or from a transfer that CheckTransferReply
    // turned down; to be read right after those.
    int m_reply = 0;
    // Whether the current download begins at the offset asked for; set anew by each Download.
    bool m_restarted = false;
};

} // namespace

// Does not connect; the first operation does, so a wrong server or password shows up there.
std::unique_ptr<IRemoteClient> MakeFtpClient(const RemoteEndpoint& endpoint)
{
    return std::unique_ptr<IRemoteClient>(new CFtpClient(endpoint));
}

} // namespace vyxeng
