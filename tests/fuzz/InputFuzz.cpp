// Fuzz driver of the files that reach the engine, the imaging engine and the programs from
// outside: the restore pane's range and version choices ("rnginfo.tmp", "verinfo.tmp") as the
// engine reads them, a damaged image file given to the imaging engine's verify, information and
// restores, the imaging tool's command file ("drparams.tmp"), its report as the application reads
// it ("logDR.dbx"), and the relay request ("TRelay.tmp") as the tray reads its question and the
// engine its answer.
//
//     input_fuzz <target|all> [count] [seed]
//     targets: rnginfo verinfo image drparams report relayquestion relayanswer
//
// Each input is a mutation of a valid seed (bits flipped, bytes inserted, removed or replaced by
// bytes that parsers meet at their limits, the file cut short, pieces repeated). An input that
// crashes ends the program; one that takes longer than the answer budget is a hang; a file that
// changes outside the input's own folder (and the restore target the job was given) is an escape.
// The driver prints per target the inputs it ran, the slowest input and the failures; it exits
// non-zero on a hang or an escape. A reader that refuses an input must say why and leave the
// input as it was (the imaging tool's command file may become UTF-16, with the same content).
#include "DrDiagCodes.h"
#include "DrScript.h"
#include "DrJobs.h"
#include "RestoreRange.h"
#include "Vyxw32sup.h"
#include "VyxEngine.h"
#include "VyxRelayFile.h"
#include "VyxImagingReport.h"
#include "../platform/imaging-engine/DrTestDrives.h"

#include <windows.h>
#include <shlobj.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The longest one input may take before it counts as a hang.
const DWORD kAnswerMs = 10000;

class Random
{
public:
    explicit Random(unsigned seed) : m_state(seed * 2654435761u + 1) {}
    unsigned Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    size_t Below(size_t n) { return n ? Next() % n : 0; }

private:
    unsigned m_state;
};

// Bytes parsers meet at their limits.
const char* const kTokens[] = {"\r\n", "\n", "[", "]", "=", ";", "\"", "\\", "..\\", "%s%n", "0", "-1", "4294967295",
                               "4294967296", "99999999999999999999", "0x7FFFFFFF", "Version.", "cnt=", "max=", "[settings]",
                               "RangeMode=1", "RangeType=", "RangeDate=", "\xFF\xFE", "\xEF\xBB\xBF", "\x00", "COM1",
                               "C:\\..\\..\\", "\\\\?\\", "\xFF\xFF\xFF\xFF", "\x00\x00\x00\x80"};

std::string Mutate(const std::string& seed, Random& r)
{
    std::string s = seed;
    const int edits = 1 + static_cast<int>(r.Below(8));
    for (int e = 0; e < edits; ++e) {
        const size_t at = r.Below(s.size() + 1);
        switch (r.Below(7)) {
        case 0:  // flip a bit
            if (!s.empty())
                s[at % s.size()] ^= static_cast<char>(1 << r.Below(8));
            break;
        case 1:  // a random byte
            if (!s.empty())
                s[at % s.size()] = static_cast<char>(r.Next());
            break;
        case 2:  // insert a token
        {
            const char* t = kTokens[r.Below(sizeof(kTokens) / sizeof(kTokens[0]))];
            s.insert(at, t, t[0] ? strlen(t) : 1);
            break;
        }
        case 3:  // remove a piece
            s.erase(at, r.Below(32));
            break;
        case 4:  // cut the file short
            s.resize(at);
            break;
        case 5:  // repeat a piece
        {
            const std::string piece = s.substr(at, r.Below(64));
            for (size_t n = r.Below(64); n > 0; --n)
                s.insert(at, piece);
            break;
        }
        default:  // overwrite four bytes with a limit value
        {
            const unsigned limits[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 0x100000u};
            const unsigned v = limits[r.Below(sizeof(limits) / sizeof(limits[0]))];
            if (s.size() >= 4)
                memcpy(&s[at % (s.size() - 3)], &v, 4);
            break;
        }
        }
        if (s.size() > (1u << 22))
            s.resize(1u << 22);
    }
    return s;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool ok = bytes.empty() || (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, NULL) && put == bytes.size());
    CloseHandle(h);
    return ok;
}

std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// Names, sizes and write times of everything below a folder (the escape check).
void Listing(const std::wstring& folder, std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>>& out)
{
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = d.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring full = folder + L"\\" + name;
        out[full] = std::make_pair((static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow,
                                   (static_cast<ULONGLONG>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Listing(full, out);
    } while (FindNextFileW(h, &d));
    FindClose(h);
}

struct Result
{
    int inputs = 0;
    int hangs = 0;
    int escapes = 0;
    int refused = 0;  // inputs the reader refused with its reason
    int unclear = 0;  // refusals without a reason, or inputs the reader changed
    DWORD slowestMs = 0;
};

// What one input's reading ended with: refused (with its reason) or taken.
struct Outcome
{
    bool refused = false;
    std::wstring why;
};

// Runs one input's work on a thread of its own within the answer budget; false for a hang (the
// program then ends: the thread cannot be taken back).
bool Within(const std::function<void()>& work, DWORD& took)
{
    struct Call
    {
        std::function<void()> work;
        static DWORD WINAPI Run(LPVOID p)
        {
            static_cast<Call*>(p)->work();
            return 0;
        }
    };
    Call call{work};
    const ULONGLONG start = GetTickCount64();
    HANDLE t = CreateThread(NULL, 0, &Call::Run, &call, 0, NULL);
    if (!t)
        return false;
    const bool ended = WaitForSingleObject(t, kAnswerMs) == WAIT_OBJECT_0;
    CloseHandle(t);
    took = static_cast<DWORD>(GetTickCount64() - start);
    return ended;
}

std::wstring DataFile(const char* name)
{
    char path[MAX_PATH] = {};
    SvcGetPathName(path, SVC_FOLDER_DATA, name);
    wchar_t wide[MAX_PATH] = {};
    SvcUtf8ToUnicode(wide, MAX_PATH, path);
    return wide;
}

// The escape check of the file readers: the data folder holds only the input afterwards. A
// refusal names its reason; the input is as it was after any reading when `unchanged` is set,
// and at least there.
Result FuzzReader(const char* file, const std::string& seed, int count, unsigned seedValue,
                  const std::function<Outcome(const std::wstring& path)>& read, bool unchanged)
{
    Result r;
    Random random(seedValue);
    const std::wstring path = DataFile(file);
    const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
    std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> before;
    WriteBytes(path, seed);
    Listing(folder, before);
    before.erase(path);
    for (int i = 0; i < count; ++i) {
        const std::string input = i == 0 ? seed : Mutate(seed, random);
        DeleteFileW(path.c_str());
        WriteBytes(path, input);
        DWORD took = 0;
        Outcome outcome;
        if (!Within([&]() { outcome = read(path); }, took)) {
            ++r.hangs;
            printf("%s: input %d did not answer within %lu ms\n", file, i, static_cast<unsigned long>(kAnswerMs));
            WriteBytes(path + L".hang", input);
            break;
        }
        if (took > r.slowestMs)
            r.slowestMs = took;
        ++r.inputs;
        if (outcome.refused)
            ++r.refused;
        const bool lost = unchanged ? ReadBytes(path) != input : GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        if ((outcome.refused && outcome.why.empty()) || lost) {
            if (++r.unclear <= 3) {
                printf("%s: input %d %s\n", file, i, lost ? "was changed or lost by its reading" : "was refused without a reason");
                WriteBytes(path + L".unclear" + std::to_wstring(r.unclear), input);
            }
        }
    }
    std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> after;
    Listing(folder, after);
    after.erase(path);
    for (int n = 1; n <= 3; ++n)
        after.erase(path + L".unclear" + std::to_wstring(n));
    after.erase(path + L".hang");
    if (after != before) {
        ++r.escapes;
        printf("%s: the data folder changed beside the input\n", file);
        for (const auto& e : after)
            if (!before.count(e.first) || before[e.first] != e.second)
                printf("  %ls\n", e.first.c_str());
    }
    DeleteFileW(path.c_str());
    return r;
}

Result FuzzProfile(const char* file, const std::string& seed, int count, unsigned seedValue,
                   const std::function<void()>& read)
{
    return FuzzReader(file, seed, count, seedValue, [&read](const std::wstring&) {
        read();
        return Outcome();
    }, true);
}

Result FuzzRangeFile(int count, unsigned seed)
{
    const std::string valid = "[settings]\r\nModeFlip=1\r\nRangeMode=1\r\nRangeType=1\r\nRangeDate=1500000000\r\n";
    return FuzzProfile("rnginfo.tmp", valid, count, seed, []() {
        vyxeng::CatalogueView view;
        std::wstring what;
        vyxeng::ReadRestoreRange(view, what);
    });
}

Result FuzzVersionFile(int count, unsigned seed)
{
    const std::string valid =
        "[C:\\Data\\a.txt]\r\ncnt=2\r\nmax=4\r\nVersion.0=1500000000\r\nVersion.2=1500000100\r\n"
        "[C:\\Data\\b.txt]\r\ncnt=1\r\nmax=1\r\nVersion.0=1500000200\r\n";
    return FuzzProfile("verinfo.tmp", valid, count, seed, []() {
        HSVCPROFILE profile = NULL;
        if (SvcAllocateProfile(SVC_FOLDER_DATA, vyxeng::kVersionFile, &profile) != ERROR_SUCCESS)
            return;
        for (const wchar_t* p : {L"C:\\Data\\a.txt", L"C:\\Data\\b.txt", L"C:\\Data\\c.txt"})
            vyxeng::CheckedVersions(profile, p);
        SvcReleaseProfile(profile);
    });
}

std::string Utf16Bytes(const std::wstring& text)
{
    std::string bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return bytes;
}

// The imaging tool's command: an image backup with a tagged selection, credentials and every key.
Result FuzzDrScript(int count, unsigned seed)
{
    const std::string valid =
        "[drparams]\r\ncommand=0\r\nsyncsend=20261216083000\r\noutput=T:\\Images\\Daily.qxf\r\nbasimg=T:\\Images\\Base.qxf\r\n"
        "bkptype=1\r\nimgtype=3\r\ncompress=1\r\nverify=0\r\ntagged=1\r\nsels=0,0.1,1\r\n0=DISK-0-ID\r\n0.1=VOL|0|1\r\n"
        "1=DISK-1-ID\r\ndevDomain=OFFICE\r\ndevUsername=bob\r\ndevPassword=0123456789ABCDEF0123456789ABCDEF\r\n";
    return FuzzReader("drparams.tmp", valid, count, seed, [](const std::wstring& path) {
        rekovo::DrScript script;
        Outcome o;
        o.refused = !rekovo::ReadDrScript(path, script, o.why);
        return o;
    }, false);
}

// The imaging tool's report as the application reads it: two blocks as the tool writes them.
Result FuzzImagingReport(int count, unsigned seed)
{
    std::wstring text;
    for (int i = 0; i < 2; ++i)
        text += L"\r\n\r\n[1765900000]\r\nwarnings=2\r\nerrors=" + std::to_wstring(i) + L"\r\nlogpath=C:\\Logs\\6935c7e0.txt\r\n"
                L"bkpfull=1\r\nisbackup=" + std::to_wstring(1 - i) + L"\r\ndatapath=T:\\Images\\Daily.qxf\r\nbasimg=\r\n"
                L"scriptsource=\r\nstarttime=176590000" + std::to_wstring(i) + L"\r\nstarttimehex=6935c7e0\r\n"
                L"starttimetext=16.12.2025 15:46\r\nelapsedtime=75\r\nelapsedtext=0:01:15\r\nendtime=1765900075\r\n"
                L"dbxversion=2\r\njobtypetext=DR Backup\r\n=\r\n";
    return FuzzReader("logDR.dbx", Utf16Bytes(text), count, seed, [](const std::wstring& path) {
        ImagingReport report;
        Outcome o;
        o.refused = ReadImagingReport(path.c_str(), report, o.why) != ERROR_SUCCESS;
        return o;
    }, true);
}

Result FuzzRelayQuestion(int count, unsigned seed)
{
    const std::string valid = "[RCTray]\r\nUser=OFFICE\\bob\r\nJob=pswd\r\nType=QT_QUERY_SECRET_KEY\r\nHint=the blue one\r\n";
    return FuzzReader("TRelay.tmp", valid, count, seed, [](const std::wstring& path) {
        SvcRelayQuestion question;
        Outcome o;
        o.refused = SvcReadRelayQuestion(path.c_str(), question, o.why) != ERROR_SUCCESS;
        return o;
    }, true);
}

// The tray's answer as the engine reads it: the password in the support library's enciphered form.
Result FuzzRelayAnswer(int count, unsigned seed)
{
    const std::wstring path = DataFile("TRelay.tmp");
    DeleteFileW(path.c_str());
    char utf8[MAX_PATH * 4] = "";
    SvcUnicodeToUtf8(utf8, path.c_str());
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, utf8, SVC_PROFILE_WRITE, &profile) == ERROR_SUCCESS) {
        SvcPutProfileString(profile, "RCTray", "User", "OFFICE\\bob");
        SvcPutProfileString(profile, "RCTray", "Job", "pswd");
        SvcPutProfileString(profile, "JBRCtrl", "User", "OFFICE\\alice");
        SvcPutProfileEncodedString(profile, "JBRCtrl", "Pswd", "S3cret-Pa55");
        SvcPutProfileYesNo(profile, "JBRCtrl", "Response", TRUE);
        SvcReleaseProfile(profile);
    }
    const std::string valid = ReadBytes(path);
    DeleteFileW(path.c_str());
    return FuzzReader("TRelay.tmp", valid, count, seed, [](const std::wstring& file) {
        SvcRelayAnswer answer;
        Outcome o;
        o.refused = SvcReadRelayAnswer(file.c_str(), answer, o.why) != ERROR_SUCCESS;
        return o;
    }, true);
}

// Answers the imaging engine's questions as a user who says yes to restoring over the target.
class QuietContext : public drdiag::JobContext
{
public:
    bool Stopped() override { return false; }
    void Inform(long, long, const std::wstring&) override {}
    long Ask(long, const std::wstring&, std::wstring*, unsigned) override { return 1; }
};

Result FuzzImage(int count, unsigned seed)
{
    using namespace drtest;
    Result r;
    Random random(seed);
    Empty(kSource);
    Empty(kTarget);
    Empty(kStore);
    Put(kSource, L"a.txt", "alpha\r\n");
    Put(kSource, L"folder\\b.bin", std::string(70000, 'b'));
    Put(kSource, L"folder\\inner\\c.txt", "charlie");
    drdiag::DeviceTable devices;
    drdiag::Jobs jobs(devices);
    QuietContext ctx;
    const std::wstring valid = StorePath(L"valid.img");
    drdiag::Selection selection;
    selection.volumeIds.push_back(L"");
    selection.volumeLetters.push_back(kSource);
    if (jobs.CreateImage(valid, selection, drdiag::CreateOptions(), ctx) != drdiag::kStatusOk) {
        printf("image: the seed image could not be made on the test drives\n");
        ++r.escapes;
        return r;
    }
    const std::string seedBytes = ReadBytes(valid);
    const std::wstring input = StorePath(L"input.img"), output = StorePath(L"output.img");
    std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> source;
    Listing(Root(kSource), source);
    for (int i = 0; i < count; ++i) {
        WriteBytes(input, i == 0 ? seedBytes : Mutate(seedBytes, random));
        DWORD took = 0;
        const bool restoreVolume = i % 8 == 0;  // the slow one, every eighth input
        const bool ended = Within([&]() {
            jobs.Verify(input, ctx);
            drdiag::Catalog catalog;
            if (jobs.GetInformation(input, &catalog, nullptr) != drdiag::kStatusOk)
                return;
            std::vector<uint32_t> ids;
            for (const drdiag::ImageObject& o : catalog.objects)
                ids.push_back(o.id);
            jobs.RestoreToFile(input, ids, output, ctx);
            DeleteFileW(output.c_str());
            for (const drdiag::ImageObject& o : catalog.objects)
                if (restoreVolume && o.type == 2) {
                    jobs.RestoreVolume(input, o.id, L"", kTarget, ctx);
                    break;
                }
        }, took);
        if (!ended) {
            ++r.hangs;
            printf("image: input %d did not answer within %lu ms\n", i, static_cast<unsigned long>(kAnswerMs));
            WriteBytes(StorePath(L"hang.img"), ReadBytes(input));
            break;
        }
        if (took > r.slowestMs)
            r.slowestMs = took;
        ++r.inputs;
        // Nothing outside the restore target and the store's own files changed.
        std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> now;
        Listing(Root(kSource), now);
        if (now != source) {
            ++r.escapes;
            printf("image: input %d changed the source drive\n", i);
            WriteBytes(StorePath(L"escape.img"), ReadBytes(input));
            break;
        }
        std::map<std::wstring, std::pair<ULONGLONG, ULONGLONG>> store;
        Listing(Root(kStore), store);
        for (const auto& entry : store) {
            const std::wstring name = entry.first.substr(entry.first.find_last_of(L'\\') + 1);
            if (name != L"valid.img" && name != L"input.img") {
                ++r.escapes;
                printf("image: input %d left a file on the store: %ls\n", i, entry.first.c_str());
                DeleteFileW(entry.first.c_str());
            }
        }
    }
    Empty(kSource);
    Empty(kTarget);
    Empty(kStore);
    return r;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring target = argc > 1 ? argv[1] : L"all";
    const int count = argc > 2 ? _wtoi(argv[2]) : 20000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(_wtoi(argv[3])) : 1;
    // A data root of its own: the profile readers work on files of the support library's folders.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"vyx-fuzz-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(root.c_str(), NULL);
    SetEnvironmentVariableW(L"VYX_DATA_ROOT", root.c_str());
    struct Target
    {
        const wchar_t* name;
        Result (*run)(int, unsigned);
    };
    const Target targets[] = {{L"rnginfo", FuzzRangeFile},         {L"verinfo", FuzzVersionFile},
                              {L"image", FuzzImage},               {L"drparams", FuzzDrScript},
                              {L"report", FuzzImagingReport},      {L"relayquestion", FuzzRelayQuestion},
                              {L"relayanswer", FuzzRelayAnswer}};
    int failures = 0, ran = 0;
    for (const Target& t : targets) {
        if (target != L"all" && target != t.name)
            continue;
        ++ran;
        const Result r = t.run(count, seed);
        printf("%ls: %d inputs (seed %u), slowest %lu ms, %d refused, %d hangs, %d escapes, %d unclear\n", t.name, r.inputs,
               seed, static_cast<unsigned long>(r.slowestMs), r.refused, r.hangs, r.escapes, r.unclear);
        fflush(stdout);
        failures += r.hangs + r.escapes + r.unclear + (r.inputs < count ? 1 : 0);
    }
    if (ran == 0) {
        printf("usage: input_fuzz <rnginfo|verinfo|image|drparams|report|relayquestion|relayanswer|all> [count] [seed]\n");
        return 2;
    }
    return failures ? 1 : 0;
}
