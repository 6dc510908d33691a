// The job logs.
#include "LogBook.h"
#include "EngineText.h"
#include "Vyxw32sup.h"

namespace vyxeng {

namespace {

// ReadLog takes these columns by position, so a column added or moved here must be changed there
// too. GetLog and GetNextLog append their own WHERE clause.
const char kLogColumns[] =
    "SELECT id, jobtype, errors, warnings, info, files_finished, bytes_finished, files_selected, bytes_selected,"
    " description, has_file FROM logs";

// The statement must stand on a row, that is, its Step has just answered true. The numbers are the
// positions in kLogColumns, from 0 for id to 10 for has_file.
void ReadLog(CSqlStmt& q, JBR_LOG_INFO& info)
{
    // Clears the padding and the unused end of the description too, since the whole structure is
    // later copied out to the caller.
    ZeroMemory(&info, sizeof(info));
    info.logId = static_cast<long>(q.Int(0));
    info.jobType = static_cast<long>(q.Int(1));
    info.numErrors = static_cast<long>(q.Int(2));
    info.numWarnings = static_cast<long>(q.Int(3));
    info.numInfo = static_cast<long>(q.Int(4));
    info.files_finished = q.Int(5);
    info.bytes_finished = q.Int(6);
    info.files_selected = q.Int(7);
    info.bytes_selected = q.Int(8);
    CopyField(info.logDescription, q.Text(9));
    info.hasLogFile = static_cast<long>(q.Int(10));
}

// Shared by AddLog, CreateJobLog and UpdateLog before they touch a file or the table. The log id
// is not looked at here: AddLog tests it itself, and UpdateLog finds out from the number of rows
// changed.
DWORD CheckLog(const JBR_LOG_INFO& info, std::wstring& description)
{
    if (info.jobType < 0 || info.jobType > 8 || info.numErrors < 0 || info.numWarnings < 0 || info.numInfo < 0 ||
        info.files_finished < 0 || info.bytes_finished < 0 || info.files_selected < 0 || info.bytes_selected < 0)
        return JBR_E_INVALID_ARGUMENT;
    return ReadField(info.logDescription, description);
}

// Gives 100 when the configuration cannot be opened or the value lies outside 1 to 100000. A
// setting of 0 therefore means 100, not "no limit" and not "keep none".
long MaxLogFiles()
{
    DWORD value = 100;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == ERROR_SUCCESS) {
        SvcGetProfileDword(profile, "configuration", "MaxLogFiles", 100, &value);
        SvcReleaseProfile(profile);
    }
    return value >= 1 && value <= 100000 ? static_cast<long>(value) : 100;
}

// Writes a whole file through a temporary file in the same folder.
DWORD WriteFileAtomically(const std::wstring& path, const std::string& bytes)
{
    // The same folder keeps the move below on one volume, where it is a rename and not a copy.
    // CREATE_ALWAYS takes over a temporary file left by an earlier run.
    const std::wstring temp = path + L".~vyxtmp";
    HANDLE f = CreateFileW(LongPath(temp).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return JBR_E_IO;
    DWORD written = 0;
    // Flushed before the move, so that the final name is not given to a file whose bytes are still
    // only in the cache.
    const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL) &&
                    written == bytes.size() && FlushFileBuffers(f);
    CloseHandle(f);
    // The old file stays as it was until this move succeeds; on a failure only the temporary file
    // is removed.
    if (!ok || !MoveFileExW(LongPath(temp).c_str(), LongPath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(LongPath(temp).c_str());
        return JBR_E_IO;
    }
    return ERROR_SUCCESS;
}

// The counts of a log, below its description line, in a block of a fixed size (the last line
// filled with spaces), so that the end of a job writes them over the block in place.
const size_t kCountsBytes = 192;

// With all counts at zero the text has 78 characters, so 112 spaces and the line end make it 192
// bytes. Within CheckLog's ranges the text has at most 177 characters, so it fits the block.
// WriteCountsInPlace depends on this fixed size.
std::string Counts(const JBR_LOG_INFO& info)
{
    char text[kCountsBytes + 64];
    const int made = snprintf(
        text, sizeof(text),
        "Job type: %ld\r\nErrors: %ld\r\nWarnings: %ld\r\nMessages: %ld\r\nFiles: %lld of %lld\r\nBytes: %lld of %lld",
        info.jobType, info.numErrors, info.numWarnings, info.numInfo, info.files_finished, info.files_selected,
        info.bytes_finished, info.bytes_selected);
    std::string counts(text, made > 0 ? static_cast<size_t>(made) : 0);
    if (counts.size() + 2 < kCountsBytes)
        counts.append(kCountsBytes - 2 - counts.size(), ' ');
    return counts + "\r\n";
}

// Begins with the UTF-8 byte order mark. WriteCountsInPlace compares these bytes with the start of
// the file, so a changed description or another form of this line leads to the whole header being
// rewritten.
std::string DescriptionLine(const std::wstring& description)
{
    return "\xEF\xBB\xBF" + ToUtf8(description) + "\r\n";
}

std::string Summary(const JBR_LOG_INFO& info, const std::wstring& description)
{
    return DescriptionLine(description) + Counts(info);
}

// Writes the counts of a log over the block of its file when the file begins with the same
// description line and a block of the size (the lines below are not read or moved). False when
// the file has another header, which is then rewritten whole.
bool WriteCountsInPlace(const std::wstring& path, const JBR_LOG_INFO& info, const std::wstring& description)
{
    const std::string line = DescriptionLine(description);
    const std::string counts = Counts(info);
    if (counts.size() != kCountsBytes)
        return false;
    HANDLE f = CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    // Reads just the description line and the block, however long the log has grown.
    std::string head(line.size() + kCountsBytes, '\0');
    DWORD got = 0;
    bool ok = ReadFile(f, &head[0], static_cast<DWORD>(head.size()), &got, NULL) && got == head.size() &&
              head.compare(0, line.size(), line) == 0 && head.compare(line.size(), 10, "Job type: ") == 0 &&
              head.compare(head.size() - 2, 2, "\r\n") == 0;
    // Six lines in the block, the last ending where the block ends.
    size_t lines = 0;
    // Counts the line ends inside the block. A header with shorter, unpadded count lines would
    // have log lines within these 192 bytes, and more than six line ends; writing over it would
    // destroy them.
    for (size_t at = line.size(); ok && (at = head.find("\r\n", at)) != std::string::npos; at += 2)
        ++lines;
    ok = ok && lines == 6;
    if (ok) {
        LARGE_INTEGER at;
        // The block starts right after the description line, whose length is in bytes of UTF-8,
        // not in characters.
        at.QuadPart = static_cast<LONGLONG>(line.size());
        DWORD written = 0;
        ok = SetFilePointerEx(f, at, NULL, FILE_BEGIN) &&
             WriteFile(f, counts.data(), static_cast<DWORD>(counts.size()), &written, NULL) && written == counts.size();
    }
    CloseHandle(f);
    return ok;
}

// Writes the counts of a log into the header of its file (the description line and the count
// lines after it), keeping every line below the header.
DWORD RewriteHeader(CEngineCore& core, const JBR_LOG_INFO& info, const std::wstring& description)
{
    // Tries the cheap write in place first. Only when that fails is the file read, given a new
    // header and replaced, which also brings a header of another size to the fixed block.
    const std::wstring path = core.LogPath(info.logId);
    if (WriteCountsInPlace(path, info, description))
        return ERROR_SUCCESS;
    std::string bytes;
    if (!ReadLogFile(path, bytes))
        return JBR_E_IO;
    // The description line and the six count lines.
    size_t end = 0;
    // After each round `end` stands just past one more line end, so after seven it is where the
    // log's own lines begin. A file with fewer lines leaves it at npos.
    for (size_t line = 0; line < 7 && end != std::string::npos; ++line) {
        end = bytes.find("\r\n", end);
        if (end != std::string::npos)
            end += 2;
    }
    // The first count line must lie within those seven lines; otherwise cutting at `end` could
    // take away lines that are not a header.
    const size_t summary = bytes.find("\r\nJob type: ");
    if (end == std::string::npos || summary == std::string::npos || summary > end)
        return JBR_E_DAMAGED;  // not a header this engine wrote: left as it is
    return WriteFileAtomically(path, Summary(info, description) + bytes.substr(end));
}

// Removes the logs with the lowest ids beyond the limit: with 103 rows and a limit of 100, the
// three lowest go. The order is by id and not by time of adding, so a log just added under a low
// id can be among them. It takes DbLock itself, and a std::mutex cannot be locked twice by one
// thread, so the caller must not hold it.
void Prune(CEngineCore& core)
{
    const long keep = MaxLogFiles();
    std::vector<long> old;
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt c(core.Db(), "SELECT count(*) FROM logs");
        c.Step();
        const long long excess = c.Int(0) - keep;
        if (excess <= 0)
            return;
        CSqlStmt q(core.Db(), "SELECT id FROM logs ORDER BY id LIMIT ?1");
        q.Bind(1, excess);
        while (q.Step())
            old.push_back(static_cast<long>(q.Int(0)));
        CSqlTransaction t(core.Db());
        CSqlStmt d(core.Db(), "DELETE FROM logs WHERE id = ?1");
        for (long id : old) {
            d.Bind(1, id);
            d.Run();
        }
        t.Commit();
    }
    // The files go after the rows are committed and outside the lock, so the database is not held
    // up by file deletions. A file that cannot be deleted is passed over.
    for (long id : old)
        DeleteFileW(LongPath(core.LogPath(id)).c_str());
}

// Looks for the id and inserts the row under one lock and in one transaction, so a taken id is
// answered with JBR_E_EXISTS and its row is left alone. The caller must not hold DbLock.
DWORD InsertLog(CEngineCore& core, const JBR_LOG_INFO& info, const std::wstring& description)
{
    std::lock_guard<std::mutex> guard(core.DbLock());
    CSqlTransaction t(core.Db());
    CSqlStmt c(core.Db(), "SELECT 1 FROM logs WHERE id = ?1");
    c.Bind(1, info.logId);
    if (c.Step())
        return JBR_E_EXISTS;
    CSqlStmt q(core.Db(),
               "INSERT INTO logs(id, jobtype, errors, warnings, info, files_finished, bytes_finished, files_selected,"
               " bytes_selected, description, has_file) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    q.Bind(1, info.logId).Bind(2, info.jobType).Bind(3, info.numErrors).Bind(4, info.numWarnings).Bind(5, info.numInfo);
    q.Bind(6, info.files_finished).Bind(7, info.bytes_finished).Bind(8, info.files_selected).Bind(9, info.bytes_selected);
    // Any nonzero flag is stored as 1.
    q.Bind(10, description).Bind(11, info.hasLogFile ? 1 : 0);
    q.Run();
    t.Commit();
    return ERROR_SUCCESS;
}

} // namespace

// Takes the id from the caller, unlike CreateJobLog, which chooses one. The order is check, file,
// row, prune, events; a failure before the prune returns without posting an event.
DWORD AddLog(CEngineCore& core, const JBR_LOG_INFO& info)
{
    std::wstring description;
    DWORD rc = CheckLog(info, description);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (info.logId <= 0)
        return JBR_E_INVALID_ARGUMENT;
    const std::wstring path = core.LogPath(info.logId);
    // The text file comes first, so that a listed log with a file always has it.
    bool wroteFile = false;
    // A file already at the path is kept as it is. `wroteFile` records that the file was made
    // here, so a refused insert, for example for a taken id, does not delete the file of another
    // log.
    if (info.hasLogFile && !FileExists(path)) {
        rc = WriteFileAtomically(path, Summary(info, description));
        if (rc != ERROR_SUCCESS)
            return rc;
        wroteFile = true;
    }
    rc = InsertLog(core, info, description);
    if (rc != ERROR_SUCCESS) {
        if (wroteFile)
            DeleteFileW(LongPath(path).c_str());
        return rc;
    }
    Prune(core);
    core.Events().Post(EVENT_LOGS_CHANGED);
    core.Events().Post(EVENT_NEWEST_LOG);
    return ERROR_SUCCESS;
}

// Starts a log that AppendLogLine and UpdateLog then work on. The chosen id and hasLogFile = 1 are
// handed back through `info`.
DWORD CreateJobLog(CEngineCore& core, JBR_LOG_INFO& info)
{
    std::wstring description;
    DWORD rc = CheckLog(info, description);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The mask keeps the low 31 bits, so the value is never negative in a 32-bit long.
    long id = static_cast<long>(Now() & 0x7FFFFFFF);
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(), "SELECT coalesce(max(id), 0) FROM logs");
        q.Step();
        // Keeps new ids above the stored ones, which Prune and GetNextLog rely on for their order.
        // If the clock gives 1000 and the highest id is 1000, the new one is 1001; if the highest
        // is 990, it stays 1000.
        if (q.Int(0) >= id)
            id = static_cast<long>(q.Int(0) + 1);
    }
    info.logId = id;
    info.hasLogFile = 1;
    rc = WriteFileAtomically(core.LogPath(id), Summary(info, description));
    if (rc == ERROR_SUCCESS)
        rc = InsertLog(core, info, description);
    if (rc != ERROR_SUCCESS)
        return rc;
    Prune(core);
    core.Events().Post(EVENT_LOGS_CHANGED);
    return ERROR_SUCCESS;
}

// Needs a row in the table that says it has a file. The line is written but not flushed to disk,
// which is left to SyncLog, and no event is posted.
DWORD AppendLogLine(CEngineCore& core, long logId, const std::wstring& line)
{
    JBR_LOG_INFO info;
    if (!GetLog(core, logId, info) || !info.hasLogFile)
        return JBR_E_UNKNOWN_LOG;
    // With FILE_APPEND_DATA and no other write right, Windows puts each write at the end of the
    // file, so the header cannot be overwritten here.
    HANDLE f = CreateFileW(LongPath(core.LogPath(logId)).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return JBR_E_IO;
    const std::string bytes = ToUtf8(line) + "\r\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
    CloseHandle(f);
    return ok && written == bytes.size() ? ERROR_SUCCESS : JBR_E_IO;
}

// Changes the row first and the file's header second. If the header cannot be written, the error
// is returned, but the row keeps the new values and the events are still posted.
DWORD UpdateLog(CEngineCore& core, const JBR_LOG_INFO& info)
{
    std::wstring description;
    DWORD rc = CheckLog(info, description);
    if (rc != ERROR_SUCCESS)
        return rc;
    {
        // The lock ends with this block because GetLog below takes it again.
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlNoDiskWait later(core.Db());  // SyncLog makes it durable
        CSqlStmt q(core.Db(),
                   "UPDATE logs SET jobtype = ?2, errors = ?3, warnings = ?4, info = ?5, files_finished = ?6,"
                   " bytes_finished = ?7, files_selected = ?8, bytes_selected = ?9, description = ?10 WHERE id = ?1");
        q.Bind(1, info.logId).Bind(2, info.jobType).Bind(3, info.numErrors).Bind(4, info.numWarnings).Bind(5, info.numInfo);
        q.Bind(6, info.files_finished).Bind(7, info.bytes_finished).Bind(8, info.files_selected).Bind(9, info.bytes_selected);
        q.Bind(10, description);
        q.Run();
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_LOG;
    }
    JBR_LOG_INFO stored;
    // Asks the stored row whether there is a file; the caller's hasLogFile is neither used nor
    // saved by the update.
    if (GetLog(core, info.logId, stored) && stored.hasLogFile) {
        rc = RewriteHeader(core, info, description);
        if (rc == JBR_E_DAMAGED)
            rc = ERROR_SUCCESS;  // a file whose header is not this engine's keeps it
    }
    core.Events().Post(EVENT_LOGS_CHANGED);
    core.Events().Post(EVENT_NEWEST_LOG);
    return rc;
}

// Makes the earlier appends and updates durable, first the file and then the database. A failed
// flush of the file does not skip the database, but its error is returned.
DWORD SyncLog(CEngineCore& core, long logId)
{
    DWORD rc = ERROR_SUCCESS;
    // FlushFileBuffers needs a handle with write access, although nothing is written. A file that
    // cannot be opened is passed over without an error.
    HANDLE f = CreateFileW(LongPath(core.LogPath(logId)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        if (!FlushFileBuffers(f))
            rc = JBR_E_IO;
        CloseHandle(f);
    }
    std::lock_guard<std::mutex> guard(core.DbLock());
    core.Db().Sync();
    return rc;
}

// The row goes first, so a listed log does not lose its file before its entry. An unknown id
// returns before any file is touched.
DWORD DeleteLog(CEngineCore& core, long logId)
{
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt d(core.Db(), "DELETE FROM logs WHERE id = ?1");
        d.Bind(1, logId);
        d.Run();
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_LOG;
    }
    DeleteFileW(LongPath(core.LogPath(logId)).c_str());
    core.Events().Post(EVENT_LOGS_CHANGED);
    core.Events().Post(EVENT_NEWEST_LOG);
    return ERROR_SUCCESS;
}

// Answers the log with the lowest id above `after`. As it searches by value, the walk goes on
// correctly even when the log answered last has since been deleted.
bool GetNextLog(CEngineCore& core, long after, JBR_LOG_INFO& info)
{
    std::lock_guard<std::mutex> guard(core.DbLock());
    CSqlStmt q(core.Db(), (std::string(kLogColumns) + " WHERE id > ?1 ORDER BY id LIMIT 1").c_str());
    q.Bind(1, after);
    if (!q.Step())
        return false;
    ReadLog(q, info);
    return true;
}

// The size is tested before each append, so the result can pass kMaxLogFileBytes by less than one
// buffer of 65536 bytes. False means the file could not be opened or a read failed, and `bytes`
// may then hold a part.
bool ReadLogFile(const std::wstring& path, std::string& bytes)
{
    bytes.clear();
    HANDLE f = CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    char buffer[65536];
    DWORD got = 0;
    BOOL ok = TRUE;
    while ((ok = ReadFile(f, buffer, sizeof(buffer), &got, NULL)) && got && bytes.size() < kMaxLogFileBytes)
        bytes.append(buffer, got);
    CloseHandle(f);
    return ok != FALSE;
}

// Takes DbLock for the lookup, so it must not be called while holding it. `info` is left untouched
// when the id is not found.
bool GetLog(CEngineCore& core, long logId, JBR_LOG_INFO& info)
{
    std::lock_guard<std::mutex> guard(core.DbLock());
    CSqlStmt q(core.Db(), (std::string(kLogColumns) + " WHERE id = ?1").c_str());
    q.Bind(1, logId);
    if (!q.Step())
        return false;
    ReadLog(q, info);
    return true;
}

} // namespace vyxeng

using namespace vyxeng;

DWORD CControl::JbrAddLog(JBR_LOG_INFO* pLogInfo)
{
    if (!pLogInfo)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&] { return AddLog(*core, *pLogInfo); });
}

DWORD CControl::JbrDeleteLog(long logId)
{
    VYXENG_CORE(core);
    return Guarded([&] { return DeleteLog(*core, logId); });
}

// With logs 5 and 9, a cursor of 0 answers 5, then 9, then JBR_S_NO_MORE_ITEMS. At the end both
// the cursor and the caller's structure keep their values, so a later call picks up logs added
// since with a higher id.
DWORD CControl::JbrGetNextLog(long* pLogId, JBR_LOG_INFO* pLogInfo)
{
    // The cursor starts at 0 and then holds the log id answered last, never below 0.
    if (!pLogId || !pLogInfo || *pLogId < 0)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        JBR_LOG_INFO info;
        if (!GetNextLog(*core, *pLogId, info))
            return JBR_S_NO_MORE_ITEMS;
        *pLogInfo = info;
        *pLogId = info.logId;
        return ERROR_SUCCESS;
    });
}

// The path is made from the id once the row is found; hasLogFile is not tested, so a name alone
// does not prove that the file exists.
DWORD CControl::JbrGetLogName(long logId, wchar_t* pLogName)
{
    if (!pLogName)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        JBR_LOG_INFO info;
        if (!GetLog(*core, logId, info))
            return JBR_E_UNKNOWN_LOG;
        CopyOut(pLogName, 4096, core->LogPath(logId));
        return ERROR_SUCCESS;
    });
}
