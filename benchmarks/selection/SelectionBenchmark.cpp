// How long the backup selection pane takes to fill its list with a folder of 10,000 files, and
// how many files a second the size estimate's walk counts, beside a plain FindFirstFileW walk of
// the same folder.
//
// selection_benchmark [--files N] [--runs N]
//   --files N  files in the folder (default 10000)
//   --runs N   runs of each kind (default 3); the best and the median are printed
// The folder is made below C:\ and removed afterwards; the engine runs in this process over a
// data root of its own in the temporary folder.
#include "../BenchArgs.h"
#include "../BenchPrograms.h"
#include "../Stopwatch.h"
#include "CBackupSettings.h"
#include "CJobScript.h"
#include "AppTestState.h"
#include "CSelectEnumerator.h"
#include "VyxEngine.h"
#include "VyxUtils.h"
#include <algorithm>
#include <stdio.h>
#include <string>
#include <vector>

CKestBackXApp theApp;

namespace {

using vyxbench::ProgramFolder;
using vyxbench::Seconds;
using vyxbench::Start;

void RemoveTree(const std::wstring& path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
                continue;
            const std::wstring child = path + L"\\" + fd.cFileName;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(path.c_str());
}

// Files counted by a plain walk (the floor any walk of the folder stands on).
long PlainWalk(const std::wstring& folder)
{
    long n = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((folder + L"\\*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (wcscmp(fd.cFileName, L".") == 0 || wcscmp(fd.cFileName, L"..") == 0)
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            n += PlainWalk(folder + L"\\" + fd.cFileName);
        else
            n++;
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return n;
}

void Print(const char* what, std::vector<double> seconds, double per)
{
    std::sort(seconds.begin(), seconds.end());
    const double best = seconds.front(), median = seconds[seconds.size() / 2];
    if (per > 0)
        printf("%-44s best %8.3f s  median %8.3f s  %10.0f files/s\n", what, best, median, per / best);
    else
        printf("%-44s best %8.3f s  median %8.3f s\n", what, best, median);
}

class CHost : public CWnd
{
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int files = 10000, runs = 3;
    if (!vyxbench::ReadCountAndRuns(argc, argv, L"--files", files, runs))
        return 2;
    ::CoInitialize(NULL);
    AfxWinInit(::GetModuleHandleW(NULL), NULL, ::GetCommandLineW(), SW_HIDE);
    wchar_t temp[MAX_PATH] = L"";
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring dataRoot = std::wstring(temp) + L"VyxSelectionBench" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(dataRoot.c_str(), NULL);
    ::SetEnvironmentVariableW(L"VYX_DATA_ROOT", dataRoot.c_str());
    if (!LoadAppResources(L"Zelq_Online_Backup", ProgramFolder().c_str())) {
        printf("the language library is missing from %ls\n", ProgramFolder().c_str());
        return 1;
    }
    CControl* pEngine = NULL;
    if (JbrInitControl() != 0 || JbrAllocateControl(&pEngine) != 0) {
        printf("the engine did not start\n");
        return 1;
    }
    AppState(theApp).Engine().Attach(pEngine);
    AppState(theApp).WindowsDrive() = L"C:";
    AppState(theApp).ProgramFolder() = ProgramFolder().c_str();
    theApp.BuildImageLists();

    const std::wstring root = L"C:\\VyxSelectionBench" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring folder = root + L"\\Files";
    RemoveTree(root);  // a folder an interrupted run left under the same process number
    ::CreateDirectoryW(root.c_str(), NULL);
    ::CreateDirectoryW(folder.c_str(), NULL);
    const LARGE_INTEGER made = Start();
    for (int i = 0; i < files; i++) {
        wchar_t name[64];
        swprintf(name, 64, L"\\file%05d.dat", i);
        HANDLE h = ::CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        DWORD written = 0;
        ::WriteFile(h, name, 16, &written, NULL);
        ::CloseHandle(h);
    }
    printf("%d files made in %.2f s\n", files, Seconds(made));

    // The pane over a placeholder of a hidden window.
    CHost host;
    host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, NULL, NULL);
    CStatic placeholder;
    placeholder.Create(L"", WS_CHILD, CRect(0, 0, 880, 660), &host, 100);
    CBackupSettings pane(NULL, FALSE, &host);
    pane.m_bPluginObjects = FALSE;
    pane.Create(&host, 100);
    HTREEITEM hFolder = pane.ShowPath(folder.c_str());
    HTREEITEM hRoot = pane.Tree().GetParentItem(hFolder);
    if (hFolder == NULL || hRoot == NULL) {
        printf("the folder is not in the tree\n");
        return 1;
    }
    std::vector<double> fill;
    for (int r = 0; r < runs; r++) {
        pane.Tree().SelectItem(hRoot);
        const LARGE_INTEGER t = Start();
        pane.Tree().SelectItem(hFolder);  // the list is filled with the folder's files
        fill.push_back(Seconds(t));
    }
    printf("list items after the fill: %d\n", pane.List().GetItemCount());
    Print("pane list fill of the folder", fill, 0);

    CJobScript script;
    script.JobType = 1;
    script.SortedBackupRestore = 0;
    script.Select(folder.c_str());
    std::vector<double> estimate, plain;
    long counted = 0, walked = 0;
    for (int r = 0; r < runs; r++) {
        volatile BYTE cancel = 0;
        CEstimateEnum count(&script, &cancel);
        LARGE_INTEGER t = Start();
        count.Enumerate(pEngine);
        estimate.push_back(Seconds(t));
        counted = count.m_nFiles;
        t = Start();
        walked = PlainWalk(folder);
        plain.push_back(Seconds(t));
    }
    printf("files counted by the estimate: %ld, by the plain walk: %ld\n", counted, walked);
    Print("estimate walk (selection states, counts)", estimate, static_cast<double>(counted));
    Print("plain FindFirstFileW walk", plain, static_cast<double>(walked));

    pane.DestroyWindow();
    host.DestroyWindow();
    RemoveTree(root);
    AppState(theApp).Engine().Close();
    JbrReleaseControl(pEngine);
    JbrDeinitControl();
    RemoveTree(dataRoot);
    return 0;
}
