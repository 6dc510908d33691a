// Image and restore throughput of the imaging engine beside a plain copy of the same tree.
// The tree (many small files and a few large ones) is generated on R:, copied or restored to S:,
// and imaged to T:; the figures are megabytes and files per second.
#include <windows.h>
#include <cstdio>
#include <string>
#include <vector>
#include "DrDiagCodes.h"
#include "DrJobs.h"
#include "Stopwatch.h"

using namespace drdiag;

namespace {

// Wipes three fixed drives, writes a repeatable tree, times a plain copy of it, then images,
// verifies and restores that tree through Jobs in two passes, without and with compression. Report
// turns each elapsed time into rates over the generated sizes, not over what a job says it moved.
// Each pass shares one QuietContext, which never stops a job, drops its messages and answers its
// questions, so no step waits for a person. Order matters: verify and restore read the image made
// earlier in the same pass, and S: is emptied before each restore.
class QuietContext : public JobContext
{
public:
    bool Stopped() override { return false; }
    void Inform(long, long, const std::wstring&) override {}
    long Ask(long code, const std::wstring&, std::wstring* answer, unsigned) override
    {
        // This question takes a typed word as well as the 1; questions other than these two get 0.
        if (code == kAskClearTarget) {
            *answer = L"CLEAR";
            return 1;
        }
        return code == kAskOverwrite ? 1 : 0;
    }
};

const int kSmallFiles = 2000;
const size_t kSmallBytes = 16 * 1024;
const int kLargeFiles = 6;
const size_t kLargeBytes = 16u << 20;

std::wstring Root(wchar_t letter)
{
    return L"\\\\?\\" + std::wstring(1, letter) + L":\\";
}

// Deletes what the folder holds but keeps the folder itself. The path must end in a backslash,
// because the wildcard and the names are appended as they are.
void Empty(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring p = folder + name;
        ::SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
        // fd still holds the attributes from the listing, so resetting them on disk just above
        // does not hide a directory here.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Contents go first, since RemoveDirectoryW removes only an empty folder.
            Empty(p + L"\\");
            ::RemoveDirectoryW(p.c_str());
        } else {
            ::DeleteFileW(p.c_str());
        }
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

void Write(const std::wstring& path, const std::vector<char>& bytes)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD n = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, NULL);
    ::CloseHandle(h);
}

void Generate()
{
    std::vector<char> small(kSmallBytes), large(kLargeBytes);
    // A fixed seed gives the same tree on every run, so figures can be compared.
    unsigned seed = 12345;
    // seed is captured by reference and runs on from file to file, so the files differ from each
    // other.
    auto fill = [&](std::vector<char>& b, bool text) {
        for (char& c : b) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of this generator repeat quickly, hence the shift. Text uses 26 of 256
            // byte values, under 5 bits of information a byte, so it compresses; the other branch
            // uses the full range.
            c = text ? static_cast<char>('a' + (seed >> 16) % 26) : static_cast<char>(seed >> 16);
        }
    };
    for (int d = 0; d < 20; ++d)
        ::CreateDirectoryW((Root(L'R') + L"dir" + std::to_wstring(d)).c_str(), NULL);
    for (int i = 0; i < kSmallFiles; ++i) {
        fill(small, true);
        // The remainder spreads the files evenly, 100 to a folder: file 45 becomes
        // dir5\file45.txt.
        Write(Root(L'R') + L"dir" + std::to_wstring(i % 20) + L"\\file" + std::to_wstring(i) + L".txt", small);
    }
    for (int i = 0; i < kLargeFiles; ++i) {
        // Files 0, 2 and 4 are text despite the .bin name; 1, 3 and 5 are noise.
        fill(large, i % 2 == 0);
        Write(Root(L'R') + L"large" + std::to_wstring(i) + L".bin", large);
    }
}

// Both paths must end in a backslash, and the target folder must already exist; subfolders are
// made before the descent into them.
void CopyTree(const std::wstring& from, const std::wstring& to)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((from + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ::CreateDirectoryW((to + name).c_str(), NULL);
            CopyTree(from + name + L"\\", to + name + L"\\");
        } else {
            ::CopyFileW((from + name).c_str(), (to + name).c_str(), FALSE);
        }
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
}

void Report(const char* what, double seconds, double megabytes, int files)
{
    printf("%-34s %8.2f s %9.1f MB/s %9.0f files/s\n", what, seconds, megabytes / seconds, files / seconds);
}

}  // namespace

int wmain()
{
    // Must stay ahead of the first Empty, which deletes everything on these drives.
    if (::GetDriveTypeW(L"R:\\") != DRIVE_FIXED || ::GetDriveTypeW(L"S:\\") != DRIVE_FIXED || ::GetDriveTypeW(L"T:\\") != DRIVE_FIXED) {
        fprintf(stderr, "the drives R:, S: and T: of the test prefix are needed\n");
        return 2;
    }
    Empty(Root(L'R'));
    Empty(Root(L'S'));
    Empty(Root(L'T'));
    Generate();
    const int files = kSmallFiles + kLargeFiles;
    // 2000 files of 16 KB and 6 of 16 MB come to 31.25 + 96 = 127.25 MB.
    const double mb = (static_cast<double>(kSmallFiles) * kSmallBytes + static_cast<double>(kLargeFiles) * kLargeBytes) / 1048576.0;
    printf("tree: %d files, %.1f MB (half of the large files compress)\n", files, mb);

    LARGE_INTEGER t = vyxbench::Start();
    CopyTree(Root(L'R'), Root(L'S'));
    Report("plain copy", vyxbench::Seconds(t), mb, files);

    DeviceTable devices;
    Jobs jobs(devices);
    Selection sel;
    sel.volumeIds.push_back(L"");
    sel.volumeLetters.push_back(L'R');
    // Both images stay on T: until the end, so it needs room for the two together.
    for (int compress = 0; compress < 2; ++compress) {
        const std::wstring image = compress ? L"T:\\bench-z.qxf" : L"T:\\bench.qxf";
        CreateOptions options;
        options.compress = compress != 0;
        QuietContext ctx;
        t = vyxbench::Start();
        long st = jobs.CreateImage(image, sel, options, ctx);
        Report(compress ? "image (compressed)" : "image", vyxbench::Seconds(t), mb, files);
        if (st != kStatusOk) {
            fprintf(stderr, "image failed: 0x%08lx\n", static_cast<unsigned long>(st));
            return 1;
        }
        // Zeroed so that a failed query prints a size of 0.
        WIN32_FILE_ATTRIBUTE_DATA fa = {};
        ::GetFileAttributesExW(image.c_str(), GetFileExInfoStandard, &fa);
        // The high half counts units of 4 GB: high 1 and low 0 print as 4096 MB.
        printf("%-34s %8.1f MB\n", "  image file", ((static_cast<double>(fa.nFileSizeHigh) * 4294967296.0) + fa.nFileSizeLow) / 1048576.0);
        t = vyxbench::Start();
        st = jobs.Verify(image, ctx);
        Report(compress ? "verify (compressed)" : "verify", vyxbench::Seconds(t), mb, files);
        Catalog cat;
        jobs.GetInformation(image, &cat, nullptr);
        // Clears the plain copy or the last restore before the clock starts, so deletion is not
        // timed.
        Empty(Root(L'S'));
        t = vyxbench::Start();
        st = jobs.RestoreVolume(image, cat.objects.empty() ? 0 : cat.objects[0].id, L"", L'S', ctx);
        Report(compress ? "restore (compressed)" : "restore", vyxbench::Seconds(t), mb, files);
        if (st != kStatusOk) {
            fprintf(stderr, "restore failed: 0x%08lx\n", static_cast<unsigned long>(st));
            return 1;
        }
    }
    Empty(Root(L'R'));
    Empty(Root(L'S'));
    Empty(Root(L'T'));
    return 0;
}
