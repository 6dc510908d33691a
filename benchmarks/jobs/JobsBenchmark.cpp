// Backup and restore jobs run by the engine over a generated tree, beside a plain recursive copy
// of the same tree on the same disk: files per second and megabytes per second of each, and the
// jobs' share of the plain copy's throughput (the aim of backups: 0.5 for small files, 0.7 for
// large ones; of restores: 0.8 and 0.9) and of the copy that flushes each file (the aim of
// restores: 1.0 for small files, 0.9 for large ones).
//
// jobs_benchmark [--small N] [--small-kb K] [--large N] [--large-mb M] [--rounds R] [--root folder] [--keep]
//   --small N     small files, 100 to a folder, 10 folders to a parent (default 20000)
//   --small-kb K  their mean size in kilobytes; sizes spread from 1 byte to 2K KB (default 8)
//   --large N     large files (default 3)
//   --large-mb M  their size in megabytes (default 100)
//   --root folder the work folder (default a new folder under the temporary folder); the tree,
//                 the copies, the restores and the engine's data folder all lie in it
//   --rounds R    rounds of the copies and jobs of both trees (default 5): each ratio is printed
//                 as its median with the least and the greatest of the rounds
//   --keep        leave the work folder in place
//   --no-small-flush  leave out the small tree's copy that flushes each file (one flush per file
//                 takes minutes on a busy disk); the large tree's stays
//   --coded-mb M  the size of the tree backed up once per coding (compression off and on, each
//                 cipher): half noise, half text (default 32; 0 leaves the codings out)
//   --servers F   the state folder of the test servers (tests/platform/engine/remote/servers.py
//                 start F SECONDS, then F as a Windows path, e.g. Z:/tmp/servers): the coded tree
//                 is also backed up to and restored from an FTP, a web and an online store on
//                 them, beside the local folder device in the same run
//   --stores-mb M the size of that tree (default 16)
// The engine's data folder is the work folder's "engine" (VYX_DATA_ROOT), so backups land on
// the same disk as the tree and the plain copy. Until the engine runs jobs, only the plain copy's
// figures are printed and the program says that jobs are unavailable (exit code 2).
//
// Three plain copies are timed in each round: CopyFileW (the measure of the aims), whose data may
// still sit in the system's cache when it ends; a copy by hand that flushes every file to the disk
// before the next, what a copy costs when its data must be on the disk (the engine flushes its
// media); and a copy by hand done as a restore writes a file, under a temporary name that is
// renamed once the bytes are written, without flushing (as the restore). Backups, stored and with
// zlib, are compared with the first two, restores with all three. Backups are made without the
// verify pass; every timed copy and job starts once the file system has committed what the step
// before left (Settle); the two backups change places from round to round (the first may still
// pay for what the copies left in the system's cache), and each is also printed by its place. In
// the large tree each backup's share of the flushed copy is taken against a flushed copy timed
// right before it (the disk's pace swings from minute to minute; the small tree's backups share
// the round's one, the restore takes the mean of the round's two), and the large files are on the
// disk before the first round (so that no timed step pays for writing the tree out). The tree is
// counted at each round's start, so every round's jobs are checked against the tree they read.
// In the small tree each round also changes one file in a hundred and runs an
// incremental backup (its share of the round's full backup), then one more with nothing changed,
// beside a bare walk of the tree with FindFirstFileW/FindNextFileW in this process.
#include "../Spread.h"
#include "../Stopwatch.h"
#include "CJobScript.h"
#include "ChunkCoder.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"

#include <windows.h>
#include <wincrypt.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using vyxbench::Seconds;
using vyxbench::Spread;
using vyxbench::SpreadOf;
using vyxbench::SpreadText;
using vyxbench::Start;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

struct Options
{
    long smallFiles = 20000;
    long smallKb = 8;
    long largeFiles = 3;
    long largeMb = 100;
    long codedMb = 32;
    long storesMb = 16;
    long rounds = 5;
    std::wstring root;
    std::wstring servers;
    bool keep = false;
    bool smallFlush = true;
};

bool ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto number = [&](long& out, long lowest) {
            if (i + 1 >= argc)
                return false;
            wchar_t* end = nullptr;
            const long v = wcstol(argv[++i], &end, 10);
            if (!end || *end || v < lowest || v > 100000000)
                return false;
            out = v;
            return true;
        };
        bool ok = true;
        if (a == L"--small")
            ok = number(o.smallFiles, 0);
        else if (a == L"--small-kb")
            ok = number(o.smallKb, 1);
        else if (a == L"--large")
            ok = number(o.largeFiles, 0);
        else if (a == L"--large-mb")
            ok = number(o.largeMb, 1);
        else if (a == L"--coded-mb")
            ok = number(o.codedMb, 0);
        else if (a == L"--stores-mb")
            ok = number(o.storesMb, 1);
        else if (a == L"--rounds")
            ok = number(o.rounds, 1);
        else if (a == L"--servers" && i + 1 < argc)
            o.servers = argv[++i];
        else if (a == L"--root" && i + 1 < argc)
            o.root = argv[++i];
        else if (a == L"--keep")
            o.keep = true;
        else if (a == L"--no-small-flush")
            o.smallFlush = false;
        else
            ok = false;
        if (!ok) {
            fprintf(stderr, "bad argument near \"%s\"\n", Narrow(a).c_str());
            return false;
        }
    }
    return true;
}

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                continue;
            const std::wstring child = path + L"\\" + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else {
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
}

// Pseudo-random bytes, so that nothing along the way could gain from repeated content.
class Noise
{
public:
    explicit Noise(unsigned long long seed) : m_state(seed | 1) {}
    unsigned long long Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    void Fill(char* buffer, size_t size)
    {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            const unsigned long long v = Next();
            memcpy(buffer + i, &v, 8);
        }
    }

private:
    unsigned long long m_state;
};

bool WriteWholeFile(const std::wstring& path, const char* data, LONGLONG size, size_t chunk, bool flush = false)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    for (LONGLONG done = 0; done < size && ok;) {
        const DWORD n = static_cast<DWORD>(size - done < static_cast<LONGLONG>(chunk) ? size - done : chunk);
        DWORD wrote = 0;
        ok = WriteFile(h, data + (done % 4096), n, &wrote, NULL) && wrote == n;
        done += n;
    }
    if (ok && flush)
        ok = FlushFileBuffers(h) != FALSE;
    CloseHandle(h);
    return ok;
}

struct Tally
{
    LONGLONG files = 0;
    LONGLONG bytes = 0;
};

// The small files: 100 to a folder, 10 folders to a parent folder.
bool MakeSmallTree(const std::wstring& root, const Options& o, Tally& made)
{
    Noise noise(12345);
    const size_t most = static_cast<size_t>(o.smallKb) * 2048;
    std::vector<char> buffer(most + 4096 + 8);
    noise.Fill(buffer.data(), buffer.size());
    CreateDirectoryW(root.c_str(), NULL);
    for (long i = 0; i < o.smallFiles; ++i) {
        wchar_t part[64];
        swprintf(part, 64, L"\\p%03ld", i / 1000);
        std::wstring folder = root + part;
        if (i % 1000 == 0)
            CreateDirectoryW(folder.c_str(), NULL);
        swprintf(part, 64, L"\\d%02ld", i / 100 % 10);
        folder += part;
        if (i % 100 == 0)
            CreateDirectoryW(folder.c_str(), NULL);
        swprintf(part, 64, L"\\file%05ld.dat", i);
        const LONGLONG size = 1 + static_cast<LONGLONG>(noise.Next() % most);
        if (!WriteWholeFile(folder + part, buffer.data(), size, most + 4096)) {
            fprintf(stderr, "cannot write %s\n", Narrow(folder + part).c_str());
            return false;
        }
        ++made.files;
        made.bytes += size;
    }
    return true;
}

bool MakeLargeFiles(const std::wstring& root, const Options& o, Tally& made)
{
    const size_t chunk = 1 << 20;
    std::vector<char> buffer(chunk + 4096);
    Noise noise(777);
    noise.Fill(buffer.data(), buffer.size());
    CreateDirectoryW(root.c_str(), NULL);
    for (long i = 0; i < o.largeFiles; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"\\large%02ld.bin", i);
        const LONGLONG size = static_cast<LONGLONG>(o.largeMb) << 20;
        if (!WriteWholeFile(root + name, buffer.data(), size, chunk, true)) {
            fprintf(stderr, "cannot write %s\n", Narrow(root + name).c_str());
            return false;
        }
        ++made.files;
        made.bytes += size;
    }
    return true;
}

// How a copy writes each file.
enum class CopyWay
{
    CopyFileW,  // the system's copy, whose data may still sit in the system's cache when it ends
    Flushed,    // 1 MB reads and writes, the file flushed to the disk before the next
    LikeRestore // 1 MB reads and writes under a temporary name, renamed once written, not flushed
};

// Copies one file by hand as `way` says; its bytes, or -1 when it failed.
LONGLONG CopyByHand(const std::wstring& src, const std::wstring& dst, CopyWay way, std::vector<char>& buffer)
{
    const std::wstring written = way == CopyWay::LikeRestore ? dst + L".~restore" : dst;
    HANDLE in = CreateFileW(src.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    HANDLE out = CreateFileW(written.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    bool ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    LONGLONG bytes = 0;
    while (ok) {
        DWORD got = 0, wrote = 0;
        ok = ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL) != FALSE;
        if (!ok || got == 0)
            break;
        ok = WriteFile(out, buffer.data(), got, &wrote, NULL) && wrote == got;
        bytes += got;
    }
    if (ok && way == CopyWay::Flushed)
        ok = FlushFileBuffers(out) != FALSE;
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (ok && way == CopyWay::LikeRestore)
        ok = MoveFileExW(written.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    return ok ? bytes : -1;
}

// The plain copies of a tree: folders made, each file copied as `way` says. The copy by hand
// with each file flushed tells how much of a gap is the cost of having the data on the disk;
// the one like a restore is what a restore's writing costs at the least.
bool CopyTree(const std::wstring& from, const std::wstring& to, CopyWay way, std::vector<char>& buffer, Tally& copied)
{
    if (!CreateDirectoryW(to.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((from + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return true;
    bool ok = true;
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
            continue;
        const std::wstring src = from + L"\\" + data.cFileName, dst = to + L"\\" + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ok = CopyTree(src, dst, way, buffer, copied);
            continue;
        }
        LONGLONG bytes = (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (way == CopyWay::CopyFileW)
            ok = CopyFileW(src.c_str(), dst.c_str(), FALSE) != FALSE;
        else
            ok = (bytes = CopyByHand(src, dst, way, buffer)) >= 0;
        if (!ok) {
            fprintf(stderr, "copying %s failed: %lu\n", Narrow(src).c_str(), GetLastError());
            break;
        }
        ++copied.files;
        copied.bytes += bytes;
    } while (ok && FindNextFileW(h, &data));
    FindClose(h);
    return ok;
}

// Lets the disk settle before a timed step: a small file written and flushed in the work folder
// makes the file system commit what the steps before left (the removal of the copies, and the
// freeing of their blocks on the disk), so that no timed step pays for the one before it.
void Settle(const std::wstring& root)
{
    const std::wstring path = root + L"\\settle.tmp";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(h, "settle", 6, &written, NULL);
        FlushFileBuffers(h);
        CloseHandle(h);
    }
    DeleteFileW(path.c_str());
}

void CountTree(const std::wstring& root, Tally& found)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CountTree(root + L"\\" + data.cFileName, found);
        } else {
            ++found.files;
            found.bytes += (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

bool SameBytes(const std::wstring& a, const std::wstring& b)
{
    HANDLE ha = CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE hb = CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    bool same = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (same) {
        DWORD na = 0, nb = 0;
        same = ReadFile(ha, x.data(), 1 << 20, &na, NULL) && ReadFile(hb, y.data(), 1 << 20, &nb, NULL) && na == nb &&
               memcmp(x.data(), y.data(), na) == 0;
        if (na == 0)
            break;
    }
    if (ha != INVALID_HANDLE_VALUE)
        CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE)
        CloseHandle(hb);
    return same;
}

// Where a redirected restore puts a file: the redirect folder, the drive letter, the rest.
std::wstring RestoredPath(const std::wstring& redirect, const std::wstring& original)
{
    return redirect + L"\\" + original.substr(0, 1) + original.substr(2);
}

struct JobFigures
{
    bool ran = false;
    double seconds = 0;
    double preparing = 0, running = 0, ending = 0, waiting = 0;  // rough split by the job's state
    LONGLONG files = 0, bytes = 0;                              // as the job's record (or status) says
    long errors = -1, warnings = -1;                            // from the job's log entry
    DWORD code = 0;
};

long NewestLogId(CControl* control, JBR_LOG_INFO* newest)
{
    long cursor = 0, best = 0;
    std::unique_ptr<JBR_LOG_INFO> info(new JBR_LOG_INFO());
    while (control->JbrGetNextLog(&cursor, info.get()) == 0) {
        if (info->logId > best) {
            best = info->logId;
            if (newest)
                *newest = *info;
        }
    }
    return best;
}

// Writes the script into the script folder of the engine's data root (the engine runs no other)
// under the file name of `scriptPath`, starts the job and follows it to its end (at most
// `budget` seconds).
JobFigures RunJob(CControl* control, CJobScript& script, const std::wstring& scriptPath, double budget)
{
    JobFigures f;
    char folder[SVC_MAX_PATH];
    f.code = SvcGetPathMap(SVC_FOLDER_SCRIPTS, folder);
    if (f.code == 0)
        f.code = SvcCreateDirectory(0, folder, 1);
    if (f.code != 0) {
        fprintf(stderr, "the script folder could not be made: 0x%08lX\n", static_cast<unsigned long>(f.code));
        return f;
    }
    wchar_t wide[SVC_MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, folder, -1, wide, SVC_MAX_PATH))
        wide[0] = L'\0';
    CString path((std::wstring(wide) + L"\\" + scriptPath.substr(scriptPath.find_last_of(L"\\/") + 1)).c_str());
    f.code = script.SaveScript(path);
    if (f.code != 0) {
        fprintf(stderr, "the job script could not be saved: 0x%08lX\n", static_cast<unsigned long>(f.code));
        return f;
    }
    const long logBefore = NewestLogId(control, nullptr);
    std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
    wcsncpy(info->scriptPath, path.GetString(), 4095);
    std::unique_ptr<JBR_JOBSTATUS> status(new JBR_JOBSTATUS());
    const LARGE_INTEGER began = Start();
    f.code = control->JbrJobStart(info.get());
    if (f.code != 0)
        return f;
    double last = 0;
    for (;;) {
        JBR_STATUS engine = {};
        control->JbrGetStatus(&engine);
        ZeroMemory(status.get(), sizeof(*status));
        control->JbrJobGetStatus(status.get());
        const double now = Seconds(began);
        const double step = now - last;
        last = now;
        if (!engine.jobInProgress && !engine.queueCount)
            break;
        switch (status->state) {
        case 5: f.preparing += step; break;
        case 1: f.running += step; break;
        case 4: f.ending += step; break;
        default: f.waiting += step; break;
        }
        if (status->files_finished > f.files)
            f.files = status->files_finished;
        if (status->bytes_finished > f.bytes)
            f.bytes = status->bytes_finished;
        if (now > budget) {
            fprintf(stderr, "the job runs longer than %.0f s: stopped\n", budget);
            control->JbrJobStop(1);
            Sleep(2000);
            break;
        }
        Sleep(10);
    }
    f.seconds = Seconds(began);
    std::unique_ptr<JBR_LOG_INFO> log(new JBR_LOG_INFO());
    if (NewestLogId(control, log.get()) > logBefore) {
        // What the job's own record says it moved: the status read while it started may still
        // be the previous job's final one.
        f.errors = log->numErrors;
        f.warnings = log->numWarnings;
        f.files = log->files_finished;
        f.bytes = log->bytes_finished;
    }
    f.ran = true;
    return f;
}

void PrintRow(const char* what, const Tally& t, double seconds)
{
    const double mb = static_cast<double>(t.bytes) / (1024.0 * 1024.0);
    printf("  %-22s %8lld files %10.1f MB %9.2f s %10.0f files/s %8.1f MB/s\n", what, static_cast<long long>(t.files), mb,
           seconds, seconds > 0 ? static_cast<double>(t.files) / seconds : 0.0, seconds > 0 ? mb / seconds : 0.0);
}

// The seconds of each round's job.
std::vector<double> JobSeconds(const std::vector<JobFigures>& runs)
{
    std::vector<double> seconds;
    for (const JobFigures& f : runs)
        seconds.push_back(f.seconds);
    return seconds;
}

double Median(const std::vector<double>& values)
{
    return SpreadOf(values).median;
}

// Each round's ratio of a copy's seconds over the job's (the job's share of the copy's rate).
Spread ShareOf(const std::vector<double>& copySeconds, const std::vector<JobFigures>& runs)
{
    std::vector<double> shares;
    for (size_t i = 0; i < runs.size() && i < copySeconds.size(); ++i)
        shares.push_back(runs[i].seconds > 0 ? copySeconds[i] / runs[i].seconds : 0.0);
    return SpreadOf(shares);
}

// "  <what>  <spread> of <peer> (aim at least <aim>: met)"; no aim when aim is 0.
void PrintShare(const char* peer, const Spread& share, double aim)
{
    if (share.rounds == 0) {
        printf("  %-22s %s: not measured\n", "", peer);
        return;
    }
    if (aim > 0)
        printf("  %-22s %s of %s (aim %.2f: %s)\n", "", SpreadText(share).c_str(), peer, aim,
               share.median >= aim ? "met" : "missed");
    else
        printf("  %-22s %s of %s\n", "", SpreadText(share).c_str(), peer);
}

// The share of the flushed copy's rate of a backup in the rounds it ran first after the copies
// and in those it ran second.
void PrintPlaces(const std::vector<double>& flushed, const std::vector<JobFigures>& runs, const std::vector<bool>& zlibFirst,
                 bool zlib)
{
    for (const bool first : {true, false}) {
        std::vector<double> copies;
        std::vector<JobFigures> placed;
        for (size_t i = 0; i < runs.size() && i < flushed.size() && i < zlibFirst.size(); ++i)
            if ((zlibFirst[i] == zlib) == first) {
                copies.push_back(flushed[i]);
                placed.push_back(runs[i]);
            }
        if (!placed.empty())
            PrintShare(first ? "the flushed copy's, run first" : "the flushed copy's, run second", ShareOf(copies, placed), 0);
    }
}

// The job's row (median seconds, what the first round moved), its errors and the split of its
// median round by the job's state.
void PrintJobRow(const char* what, const std::vector<JobFigures>& runs, const std::vector<Tally>& counted,
                 bool checkAll = true)
{
    if (runs.empty() || !runs[0].ran) {
        printf("  %-22s not run (0x%08lX)\n", what, runs.empty() ? 0ul : static_cast<unsigned long>(runs[0].code));
        return;
    }
    Tally t;
    t.files = runs[0].files;
    t.bytes = runs[0].bytes;
    const double median = Median(JobSeconds(runs));
    PrintRow(what, t, median);
    long errors = 0, warnings = 0;
    bool all = true;
    const JobFigures* middle = &runs[0];
    for (size_t i = 0; i < runs.size(); ++i) {
        const JobFigures& f = runs[i];
        errors += f.errors > 0 ? f.errors : 0;
        warnings += f.warnings > 0 ? f.warnings : 0;
        const bool same = i < counted.size() && f.files == counted[i].files && f.bytes == counted[i].bytes;
        if (checkAll && !same && i < counted.size())
            printf("  %-22s round %u: the job moved %lld files, %lld bytes; the tree held %lld files, %lld bytes\n", "",
                   static_cast<unsigned>(i + 1), static_cast<long long>(f.files), static_cast<long long>(f.bytes),
                   static_cast<long long>(counted[i].files), static_cast<long long>(counted[i].bytes));
        all = all && same;
        if (f.seconds == median)
            middle = &f;
    }
    printf("  %-22s errors %ld, warnings %ld over the rounds%s; by job state: preparing %.2f s, running %.2f s, "
           "ending %.2f s, other %.2f s\n",
           "", errors, warnings, checkAll && !all ? "; NOT ALL DATA" : "", middle->preparing, middle->running,
           middle->ending, middle->waiting);
}

bool FindLocalDevice(CControl* control, JBR_DEVICE& out)
{
    std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
    if (control->JbrGetDevices(-1, list.get()) != 0)
        return false;
    for (int i = 0; i < list->numDevices && i < 32; ++i) {
        const JBR_DEVICE& d = list->device[i];
        if (d.devtype == JBR_DEVTYPE_FOLDER && (d.flags & JBR_DEVFLAG_BACKUP)) {
            out = d;
            return true;
        }
    }
    return false;
}

void AimAt(CJobScript& script, const JBR_DEVICE& device, const wchar_t* medium)
{
    script.DeviceClassId = device.classId;
    script.DeviceId = device.deviceId;
    script.DeviceName = device.name;
    script.MediaName = medium;
}

struct Category
{
    Category(const char* n, const wchar_t* t, const std::wstring& s, bool files) : name(n), tag(t), source(s), byFiles(files) {}
    const char* name;
    const wchar_t* tag;  // "small" or "large": the folder of its tree, copies and restores
    std::wstring source;
    bool byFiles;
    Tally tally;                                    // the tree as the last round found it
    std::vector<Tally> counted;                     // the tree at each round's start
    std::vector<bool> zlibFirst;                    // in each round, whether the zlib backup ran first
    std::vector<double> copy, flushed, like, walk;  // seconds of each round
    // The flushed copy each backup is compared with (the large tree's timed right before it).
    std::vector<double> flushedZlib, flushedStored;
    std::vector<JobFigures> backup, stored, restore, incremental, unchanged;
    bool restoredSame = true;
};

// A backup of a folder to a medium of the device, without the verify pass (it would read
// everything again).
std::unique_ptr<CJobScript> BackupOf(const std::wstring& source, const JBR_DEVICE& device, const wchar_t* medium, int type)
{
    std::unique_ptr<CJobScript> backup(new CJobScript());
    backup->JobType = Backup;
    backup->BackupType = type;
    backup->BackupVerify = NoVerification;
    backup->Select(source.c_str());
    AimAt(*backup, device, medium);
    return backup;
}

// A restore of a folder's newest versions on a medium of the device to a redirect folder.
std::unique_ptr<CJobScript> RestoreOf(const std::wstring& source, const JBR_DEVICE& device, const wchar_t* medium,
                                      const std::wstring& redirect)
{
    std::unique_ptr<CJobScript> restore(new CJobScript());
    restore->JobType = Restore;
    restore->Select(source.c_str());
    restore->RestoreLocation = RestoreToRedirectPath;
    restore->RestoreRedirect = redirect.c_str();
    restore->RestoreFileExist = OverwriteAlways;
    AimAt(*restore, device, medium);
    return restore;
}

// The tree of the codings: a noise file and a text file of half the size each.
bool MakeCodedTree(const std::wstring& root, long megabytes, Tally& made)
{
    CreateDirectoryW(root.c_str(), NULL);
    const LONGLONG half = static_cast<LONGLONG>(megabytes) * 1048576 / 2;
    std::vector<char> noise(1 << 20);
    Noise(99).Fill(noise.data(), noise.size());
    std::string text;
    for (long line = 0; text.size() < noise.size(); ++line)
        text += "line " + std::to_string(line) + " of a text that compresses: the same words again and again.\n";
    text.resize(noise.size());
    if (!WriteWholeFile(root + L"\\noise.bin", noise.data(), half, noise.size()) ||
        !WriteWholeFile(root + L"\\text.txt", text.data(), half, text.size()))
        return false;
    made.files = 2;
    made.bytes = 2 * half;
    return true;
}

LONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &a))
        return 0;
    return (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

// Backs the coded tree up once per coding and restores it: megabytes a second of each beside the
// flushed copy of the same tree, and the medium's size beside the tree's.
void RunCodings(CControl* control, const JBR_DEVICE& device, const Options& o)
{
    const std::wstring source = o.root + L"\\tree\\coded";
    Tally tree;
    if (!MakeCodedTree(source, o.codedMb, tree))
        return;
    std::vector<char> buffer(1 << 20);
    Tally copied;
    const LARGE_INTEGER began = Start();
    if (!CopyTree(source, o.root + L"\\flushed\\coded", CopyWay::Flushed, buffer, copied))
        return;
    const double flushed = Seconds(began);
    const double mb = static_cast<double>(tree.bytes) / 1048576.0;
    printf("\ncodings (%.0f MB: half noise, half text; one backup and one restore each):\n", mb);
    PrintRow("copy, each file flushed", tree, flushed);

    // The key derivation of an encrypted session.
    {
        vyxeng::SessionCoding coding;
        std::unique_ptr<vyxeng::CChunkCoder> coder;
        const DWORD rounds = vyxeng::CChunkCoder::RoundsForNewSessions();
        const LARGE_INTEGER t = Start();
        vyxeng::CChunkCoder::ForNewSession(EncryptionAES256Key16Block, false, L"benchmark key", coding, coder);
        printf("  key from the secret: PBKDF2-HMAC-SHA-256, %lu rounds, %.0f ms\n", static_cast<unsigned long>(rounds),
               Seconds(t) * 1000);
    }
    printf("  %-22s %12s %12s %14s %14s %8s\n", "coding", "backup MB/s", "restore MB/s", "backup/flushed",
           "restore/flushed", "medium");
    struct Coding
    {
        const char* name;
        int compress;
        int method;
    } codings[] = {
        {"stored as it is", NoCompression, NoEncryption},
        {"zlib", Compression, NoEncryption},
        {"Blowfish", NoCompression, EncryptionBlowFish},
        {"Triple DES", NoCompression, EncryptionTripleDES},
        {"DES", NoCompression, EncryptionDES},
        {"SAFER SK-128", NoCompression, EncryptionSAFERSK},
        {"IDEA", NoCompression, EncryptionIDEA},
        {"RC5 (255 rounds)", NoCompression, EncryptionRC5},
        {"Twofish", NoCompression, EncryptionTwoFish},
        {"MARS", NoCompression, EncryptionMARS},
        {"AES 128-bit", NoCompression, EncryptionAES128Key16Block},
        {"AES 192-bit", NoCompression, EncryptionAES192Key16Block},
        {"AES 256-bit", NoCompression, EncryptionAES256Key16Block},
        {"AES 256-bit and zlib", Compression, EncryptionAES256Key16Block},
    };
    int n = 0;
    for (const Coding& c : codings) {
        ++n;
        wchar_t medium[32];
        swprintf(medium, 32, L"Coded%02d", n);
        const double budget = 600.0 + mb;
        std::unique_ptr<CJobScript> backup = BackupOf(source, device, medium, Full);
        backup->BackupCompressFiles = c.compress;
        backup->BackupEncryptFiles = c.method;
        backup->SecretKey = L"benchmark key";
        const JobFigures b = RunJob(control, *backup, o.root + L"\\backup-coded.scr", budget);
        const std::wstring redirect = o.root + L"\\restore\\coded" + std::to_wstring(n);
        std::unique_ptr<CJobScript> restore = RestoreOf(source, device, medium, redirect);
        restore->SecretKey = L"benchmark key";
        const JobFigures r = RunJob(control, *restore, o.root + L"\\restore-coded.scr", budget);
        const bool same = SameBytes(source + L"\\noise.bin", RestoredPath(redirect, source) + L"\\noise.bin") &&
                          SameBytes(source + L"\\text.txt", RestoredPath(redirect, source) + L"\\text.txt");
        const LONGLONG stored = FileSize(std::wstring(device.name) + L"\\" + medium + L".qzd");
        printf("  %-22s %12.1f %12.1f %14.2f %14.2f %7.2fx%s\n", c.name, b.seconds > 0 ? mb / b.seconds : 0.0,
               r.seconds > 0 ? mb / r.seconds : 0.0, b.seconds > 0 ? flushed / b.seconds : 0.0,
               r.seconds > 0 ? flushed / r.seconds : 0.0, tree.bytes > 0 ? double(stored) / double(tree.bytes) : 0.0,
               same && b.errors == 0 && r.errors == 0 ? "" : "  (FAILED: restored tree differs or errors)");
        RemoveTree(redirect);
    }
}

std::string ReadAll(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// A port of the test servers' servers.ini ("FtpPort=...").
unsigned ServerPort(const std::string& ini, const std::string& name)
{
    const std::string key = name + "Port=";
    const size_t at = ini.find(key);
    return at == std::string::npos ? 0u : static_cast<unsigned>(atoi(ini.c_str() + at + key.size()));
}

// The coded tree backed up to and restored from a store of each kind on the test servers, and
// the local folder device, one after another in this run: megabytes a second of each.
void RunStores(CControl* control, const JBR_DEVICE& local, const Options& o)
{
    const std::string ini = ReadAll(o.servers + L"\\servers.ini");
    if (ini.empty()) {
        printf("\nstores: no servers.ini in %s\n", Narrow(o.servers).c_str());
        return;
    }
    // The online store speaks TLS with the test servers' certificate, whose root the user trusts.
    const std::string der = ReadAll(o.servers + L"\\root.der");
    if (HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root")) {
        CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, NULL);
        CertCloseStore(roots, 0);
    }
    const std::wstring source = o.root + L"\\tree\\stores";
    Tally tree;
    if (!MakeCodedTree(source, o.storesMb, tree))
        return;
    const double mb = static_cast<double>(tree.bytes) / 1048576.0;
    const std::wstring folder = L"bench-" + std::to_wstring(GetTickCount());
    struct Kind
    {
        const char* name;
        int devtype;
        const char* server;
        const wchar_t* tls;
    } kinds[] = {{"local folder device", -1, "", L"0"},
                 {"FTP store (FTP)", JBR_DEVTYPE_FTP, "Ftp", L"0"},
                 {"web store (WebDAV)", JBR_DEVTYPE_WEB, "Dav", L"0"},
                 {"online store (HTTPS)", JBR_DEVTYPE_ONLINE, "Davs", L"1"}};
    printf("\nstores on the local test servers (%.0f MB: half noise, half text; stored as it is):\n", mb);
    printf("  %-22s %12s %12s %14s %14s %10s %11s\n", "store", "backup MB/s", "restore MB/s", "backup/local", "restore/local",
           "copy MB/s", "copy/local");
    double localBackup = 0, localRestore = 0, localCopy = 0;
    int n = 0;
    for (const Kind& k : kinds) {
        ++n;
        JBR_DEVICE device = local;
        if (k.devtype >= 0) {
            wchar_t name[64];
            swprintf(name, 64, L"Bench store %d", n);
            const std::wstring lines = std::wstring(L"Name=") + name + L"\nServer=127.0.0.1\nPort=" +
                                       std::to_wstring(ServerPort(ini, k.server)) + L"\nUser=vyx\nPassword=s3cret\nRemoteFolder=" +
                                       folder + L"/" + std::to_wstring(n) + L"\nTLS=" + k.tls + L"\n";
            JBR_DEVICE_DATA data;
            JbrSetDeviceDataText(&data, lines.c_str());
            Instance add = {JBR_INSTANCE_ADD_TYPE | static_cast<DWORD>(k.devtype)};
            const DWORD rc = control->JbrSdsAddDevice(add, static_cast<unsigned long>(k.devtype), &data);
            bool found = false;
            std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
            if (rc == 0 && control->JbrGetDevices(-1, list.get()) == 0)
                for (int i = 0; i < list->numDevices && !found; ++i)
                    if (wcscmp(list->device[i].name, name) == 0) {
                        device = list->device[i];
                        found = true;
                    }
            if (!found) {
                printf("  %-22s not added (0x%08lX)\n", k.name, static_cast<unsigned long>(rc));
                continue;
            }
        }
        const double budget = 600.0 + mb;
        std::unique_ptr<CJobScript> backup = BackupOf(source, device, L"Stores", Full);
        backup->BackupCompressFiles = NoCompression;
        const JobFigures b = RunJob(control, *backup, o.root + L"\\backup-store.scr", budget);
        const std::wstring redirect = o.root + L"\\restore\\store" + std::to_wstring(n);
        std::unique_ptr<CJobScript> restore = RestoreOf(source, device, L"Stores", redirect);
        const JobFigures r = RunJob(control, *restore, o.root + L"\\restore-store.scr", budget);
        const bool same = SameBytes(source + L"\\noise.bin", RestoredPath(redirect, source) + L"\\noise.bin") &&
                          SameBytes(source + L"\\text.txt", RestoredPath(redirect, source) + L"\\text.txt");
        // A mirror copy of the same tree: plain files in a folder of the store (on its server), or
        // in a folder beside the tree for the local device.
        std::unique_ptr<CJobScript> copy(new CJobScript());
        copy->JobType = Copy;
        copy->CopyType = Mirror;
        copy->Select(source.c_str());
        AimAt(*copy, device, L"");
        const std::wstring copyFolder = o.root + L"\\copy-local";
        CreateDirectoryW(copyFolder.c_str(), NULL);
        copy->DeviceUnit = k.devtype < 0 ? copyFolder.c_str() : L"Copy";
        // The online device takes no copies.
        const bool copies = (device.flags & JBR_DEVFLAG_COPY) != 0;
        const JobFigures c = copies ? RunJob(control, *copy, o.root + L"\\copy-store.scr", budget) : JobFigures();
        const double backupRate = b.seconds > 0 ? mb / b.seconds : 0.0, restoreRate = r.seconds > 0 ? mb / r.seconds : 0.0;
        const double copyRate = copies && c.seconds > 0 && c.ran ? mb / c.seconds : 0.0;
        if (k.devtype < 0) {
            localBackup = backupRate;
            localRestore = restoreRate;
            localCopy = copyRate;
        }
        printf("  %-22s %12.1f %12.1f %14.2f %14.2f %10.1f %11.2f%s\n", k.name, backupRate, restoreRate,
               localBackup > 0 ? backupRate / localBackup : 0.0, localRestore > 0 ? restoreRate / localRestore : 0.0, copyRate,
               localCopy > 0 ? copyRate / localCopy : 0.0,
               !(same && b.errors == 0 && r.errors == 0 && (!copies || c.errors == 0)) ? "  (FAILED: restored tree differs or errors)"
               : copies ? "" : "  (takes no copies)");
        RemoveTree(redirect);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o))
        return 1;
    bool madeRoot = false;
    if (o.root.empty()) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[64];
        swprintf(name, 64, L"vyx-jobs-bench-%08lx", GetTickCount());
        o.root = std::wstring(temp) + name;
        madeRoot = true;
    }
    while (!o.root.empty() && (o.root.back() == L'\\' || o.root.back() == L'/'))
        o.root.pop_back();
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(o.root.c_str(), MAX_PATH, full, NULL)) {
        fprintf(stderr, "bad work folder\n");
        return 1;
    }
    o.root = full;
    CreateDirectoryW(o.root.c_str(), NULL);
    printf("work folder %s\n", Narrow(o.root).c_str());

    Category cats[2] = {Category("small files", L"small", o.root + L"\\tree\\small", true),
                        Category("large files", L"large", o.root + L"\\tree\\large", false)};
    CreateDirectoryW((o.root + L"\\tree").c_str(), NULL);
    LARGE_INTEGER t0 = Start();
    if (!MakeSmallTree(cats[0].source, o, cats[0].tally) || !MakeLargeFiles(cats[1].source, o, cats[1].tally))
        return 1;
    printf("tree made in %.1f s: %lld small files (%.1f MB), %lld large files (%.1f MB); %ld rounds\n", Seconds(t0),
           static_cast<long long>(cats[0].tally.files), static_cast<double>(cats[0].tally.bytes) / 1048576.0,
           static_cast<long long>(cats[1].tally.files), static_cast<double>(cats[1].tally.bytes) / 1048576.0, o.rounds);

    // The engine over a data folder in the work folder.
    const std::wstring data = o.root + L"\\engine";
    CreateDirectoryW(data.c_str(), NULL);
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", data.c_str());
    DWORD rc = JbrInitControl();
    CControl* control = nullptr;
    if (rc == 0)
        rc = JbrAllocateControl(&control);
    if (rc != 0) {
        fprintf(stderr, "the engine could not start: 0x%08lX\n", static_cast<unsigned long>(rc));
        return 1;
    }
    JBR_DEVICE device;
    const bool haveDevice = FindLocalDevice(control, device);
    if (!haveDevice)
        fprintf(stderr, "the engine has no folder device to back up to\n");
    bool jobsRan = false, unavailable = false;
    std::vector<char> copyBuffer(1 << 20);
    for (const wchar_t* folder : {L"\\copy", L"\\flushed", L"\\like", L"\\restore"})
        CreateDirectoryW((o.root + folder).c_str(), NULL);
    for (long round = 0; round < o.rounds && !unavailable; ++round) {
        for (Category& c : cats) {
            if (c.tally.files == 0)
                continue;
            // The tree as it is at this round's start (the rounds before changed some of its
            // files): what each of the round's copies and jobs must move.
            c.tally = Tally();
            CountTree(c.source, c.tally);
            c.counted.push_back(c.tally);
            // The plain copies, each into a folder emptied after the round.
            const struct
            {
                const wchar_t* folder;
                CopyWay way;
                std::vector<double>& seconds;
            } copies[] = {{L"\\copy\\", CopyWay::CopyFileW, c.copy},
                          {L"\\flushed\\", CopyWay::Flushed, c.flushed},
                          {L"\\like\\", CopyWay::LikeRestore, c.like}};
            // One copy timed once the disk has settled (its seconds; -1 when it failed).
            auto timedCopy = [&](const wchar_t* folder, CopyWay way) {
                const std::wstring to = o.root + folder + c.tag;
                Tally copied;
                Settle(o.root);
                const LARGE_INTEGER began = Start();
                const bool copiedAll = CopyTree(c.source, to, way, copyBuffer, copied);
                const double seconds = Seconds(began);
                RemoveTree(to);
                return copiedAll ? seconds : -1.0;
            };
            for (const auto& copy : copies) {
                // (The large tree's flushed copies go right before its backups.)
                if (copy.way == CopyWay::Flushed && (c.byFiles ? !o.smallFlush : haveDevice))
                    continue;
                const double seconds = timedCopy(copy.folder, copy.way);
                if (seconds < 0)
                    return 1;
                copy.seconds.push_back(seconds);
            }
            if (!haveDevice)
                continue;

            // A full backup with zlib (what the default scripts ask for) and one stored as it is,
            // each on a medium of its own round, then the restore of the first. The backup that
            // runs first pays for writing out what the copies left in the system's cache: the two
            // change places from round to round, and each is printed by its place as well.
            const double budget = 600.0 + static_cast<double>(c.tally.bytes) / (2.0 * 1048576.0);
            const std::wstring zlibMedium = L"Bench" + std::wstring(c.tag) + L"Z" + std::to_wstring(round);
            const std::wstring storedMedium = L"Bench" + std::wstring(c.tag) + L"S" + std::to_wstring(round);
            const bool zlibFirst = round % 2 == 0;
            c.zlibFirst.push_back(zlibFirst);
            double flushedSum = 0;
            for (int place = 0; place < 2; ++place) {
                const bool zlib = (place == 0) == zlibFirst;
                std::vector<double>& peer = zlib ? c.flushedZlib : c.flushedStored;
                if (!c.byFiles) {
                    const double seconds = timedCopy(L"\\flushed\\", CopyWay::Flushed);
                    if (seconds < 0)
                        return 1;
                    peer.push_back(seconds);
                    flushedSum += seconds;
                } else if (!c.flushed.empty()) {
                    peer.push_back(c.flushed.back());
                }
                std::unique_ptr<CJobScript> backup = BackupOf(c.source, device, (zlib ? zlibMedium : storedMedium).c_str(), Full);
                if (!zlib)
                    backup->BackupCompressFiles = NoCompression;
                Settle(o.root);
                (zlib ? c.backup : c.stored)
                    .push_back(RunJob(control, *backup, o.root + L"\\backup-" + (zlib ? L"" : L"stored-") + c.tag + L".scr", budget));
            }
            if (!c.byFiles)
                c.flushed.push_back(flushedSum / 2);  // the round's, for the restore
            if (c.backup.back().code == JBR_E_JOBS_UNAVAILABLE) {
                unavailable = true;
                break;
            }
            if (!c.backup.back().ran)
                continue;
            jobsRan = true;
            const std::wstring redirect = o.root + L"\\restore\\" + c.tag;
            {
                std::unique_ptr<CJobScript> restore = RestoreOf(c.source, device, zlibMedium.c_str(), redirect);
                Settle(o.root);
                c.restore.push_back(RunJob(control, *restore, o.root + L"\\restore-" + c.tag + L".scr", budget));
            }
            // What came back: every file, and the bytes of a sample.
            Tally back;
            CountTree(RestoredPath(redirect, c.source), back);
            const std::wstring sample = c.byFiles ? L"\\p000\\d00\\file00000.dat" : L"\\large00.bin";
            c.restoredSame = c.restoredSame && back.files == c.tally.files && back.bytes == c.tally.bytes &&
                             SameBytes(c.source + sample, RestoredPath(redirect, c.source) + sample);
            RemoveTree(redirect);
            if (!c.byFiles)
                continue;
            // One file in a hundred changed, then an incremental backup on the round's zlib medium;
            // then one more with nothing changed, and the bare walk of the same tree.
            char changed[64];
            snprintf(changed, sizeof(changed), "changed by the benchmark in round %ld", round);
            for (long i = 0; i < o.smallFiles; i += 100) {
                wchar_t part[96];
                swprintf(part, 96, L"\\p%03ld\\d%02ld\\file%05ld.dat", i / 1000, i / 100 % 10, i);
                WriteWholeFile(c.source + part, changed, sizeof(changed), sizeof(changed));
            }
            {
                std::unique_ptr<CJobScript> incremental = BackupOf(c.source, device, zlibMedium.c_str(), Incremental);
                c.incremental.push_back(RunJob(control, *incremental, o.root + L"\\backup-small-incremental.scr", budget));
            }
            {
                std::unique_ptr<CJobScript> incremental = BackupOf(c.source, device, zlibMedium.c_str(), Incremental);
                c.unchanged.push_back(RunJob(control, *incremental, o.root + L"\\backup-small-unchanged.scr", budget));
            }
            Tally walked;
            const LARGE_INTEGER began = Start();
            CountTree(c.source, walked);
            c.walk.push_back(Seconds(began));
        }
    }
    if (jobsRan && o.codedMb > 0)
        RunCodings(control, device, o);
    if (jobsRan && !o.servers.empty())
        RunStores(control, device, o);
    JbrReleaseControl(control);
    JbrDeinitControl();

    printf("\n");
    for (Category& c : cats) {
        printf("%s (seconds: medians of the rounds):\n", c.name);
        if (c.tally.files == 0) {
            printf("  none\n");
            continue;
        }
        PrintRow("plain copy (CopyFileW)", c.tally, Median(c.copy));
        if (c.flushed.empty())
            printf("  %-22s not run\n", "copy, each file flushed");
        else
            PrintRow("copy, each file flushed", c.tally, Median(c.flushed));
        PrintRow("copy as a restore", c.tally, Median(c.like));
        if (!jobsRan)
            continue;
        const char* rate = c.byFiles ? "CopyFileW's files/s" : "CopyFileW's MB/s";
        PrintJobRow("backup job (zlib)", c.backup, c.counted);
        PrintShare(rate, ShareOf(c.copy, c.backup), c.byFiles ? 0.5 : 0.7);
        PrintShare("the flushed copy's", ShareOf(c.flushedZlib, c.backup), c.byFiles ? 0 : 0.9);
        PrintPlaces(c.flushedZlib, c.backup, c.zlibFirst, true);
        PrintJobRow("backup, stored", c.stored, c.counted);
        PrintShare(rate, ShareOf(c.copy, c.stored), c.byFiles ? 0.5 : 0.7);
        PrintShare("the flushed copy's", ShareOf(c.flushedStored, c.stored), c.byFiles ? 0 : 0.9);
        PrintPlaces(c.flushedStored, c.stored, c.zlibFirst, false);
        PrintJobRow("restore job", c.restore, c.counted);
        PrintShare(rate, ShareOf(c.copy, c.restore), c.byFiles ? 0.8 : 0.9);
        PrintShare("the flushed copy's", ShareOf(c.flushed, c.restore), c.byFiles ? 1.0 : 0.9);
        PrintShare("the copy as a restore's", ShareOf(c.like, c.restore), 0);
        printf("  %-22s restored trees %s the source\n", "", c.restoredSame ? "match" : "DO NOT MATCH");
        if (!c.incremental.empty()) {
            PrintJobRow("incremental, 1% changed", c.incremental, c.counted, false);
            std::vector<double> share;
            for (size_t i = 0; i < c.incremental.size() && i < c.backup.size(); ++i)
                share.push_back(c.backup[i].seconds > 0 ? c.incremental[i].seconds / c.backup[i].seconds : 0.0);
            const Spread s = SpreadOf(share);
            printf("  %-22s %s of the full backup's time (aim at most 0.05: %s)\n", "", SpreadText(s).c_str(),
                   s.median <= 0.05 ? "met" : "missed");
        }
        if (!c.unchanged.empty()) {
            PrintJobRow("incremental, unchanged", c.unchanged, c.counted, false);
            PrintRow("bare walk (FindFirstFileW)", c.tally, Median(c.walk));
            std::vector<double> times;
            for (size_t i = 0; i < c.unchanged.size() && i < c.walk.size(); ++i)
                times.push_back(c.walk[i] > 0 ? c.unchanged[i].seconds / c.walk[i] : 0.0);
            const Spread s = SpreadOf(times);
            printf("  %-22s %s times the bare walk's time (aim at most 1.5: %s)\n", "", SpreadText(s).c_str(),
                   s.median <= 1.5 ? "met" : "missed");
        }
    }
    if (unavailable)
        printf("\njobs are unavailable: this engine runs no jobs yet (JbrJobStart 0x%08lX)\n",
               static_cast<unsigned long>(JBR_E_JOBS_UNAVAILABLE));
    if (!o.keep && madeRoot)
        RemoveTree(o.root);
    else if (!o.keep) {
        RemoveTree(o.root + L"\\tree");
        RemoveTree(o.root + L"\\copy");
        RemoveTree(o.root + L"\\flushed");
        RemoveTree(o.root + L"\\like");
        RemoveTree(o.root + L"\\restore");
        RemoveTree(data);
    }
    return unavailable ? 2 : 0;
}
