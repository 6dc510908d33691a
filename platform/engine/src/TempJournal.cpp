// Journals of the temporary files of restores.
#include "TempJournal.h"
#include "EngineText.h"
#include "VyxEngineCodes.h"

#include <atomic>

namespace vyxeng {

namespace {

const wchar_t kJournals[] = L"\\Journals";
const wchar_t kSuffix[] = L".~vyxtmp";
// The array size counts the terminating zero, hence the minus 1: 9 elements, 8 characters.
const size_t kSuffixLength = sizeof(kSuffix) / sizeof(kSuffix[0]) - 1;
const LONGLONG kLargestJournal = 256LL << 20;

// Decides what a sweep may delete: the line must be a drive or network path that ends in the
// suffix, in any case, with something before it. A damaged line that fails this is skipped.
bool IsTemporaryName(const std::wstring& path)
{
    return path.size() > kSuffixLength && _wcsicmp(path.c_str() + path.size() - kSuffixLength, kSuffix) == 0 &&
           (IsDrivePath(path) || IsNetworkPath(path));
}

// Removes the noted files a journal names; false when the journal is still held by its job.
bool SweepOne(const std::wstring& journal, int& removed)
{
    // Sharing nothing makes this fail while a job has the journal open, which is how a journal in
    // use is left alone.
    HANDLE file = CreateFileW(LongPath(journal).c_str(), GENERIC_READ | DELETE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    std::wstring text;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kLargestJournal) {
        // Whole characters only: 45 bytes give 22 characters of two bytes, and the odd byte is
        // dropped.
        text.resize(static_cast<size_t>(size.QuadPart / sizeof(wchar_t)));
        DWORD got = 0;
        if (!ReadFile(file, &text[0], static_cast<DWORD>(text.size() * sizeof(wchar_t)), &got, NULL))
            got = 0;
        text.resize(got / sizeof(wchar_t));
    }
    // The handle allows no sharing, so the journal could not be deleted below while it is open.
    CloseHandle(file);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            break;  // a line the job was writing when it ended: never acted on
        const std::wstring path = text.substr(start, end - start);
        start = end + 1;
        if (!IsTemporaryName(path))
            continue;
        // A noted file may be gone already, which is no error. Folders and reparse points are
        // never deleted, whatever their name.
        const DWORD a = GetFileAttributesW(LongPath(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES || (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        // DeleteFileW fails on a read-only file, so the attributes are cleared first.
        SetFileAttributesW(LongPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileW(LongPath(path).c_str()))
            ++removed;
    }
    DeleteFileW(LongPath(journal).c_str());
    return true;
}

} // namespace

std::wstring TemporaryNameOf(const std::wstring& target)
{
    return target + kSuffix;
}

CTempJournal::~CTempJournal()
{
    Close();
}

DWORD CTempJournal::Open(const std::wstring& dataFolder)
{
    Close();
    const std::wstring folder = dataFolder + kJournals;
    if (CreateFolderTree(folder) != ERROR_SUCCESS)
        return JBR_E_IO;
    static std::atomic<unsigned> serial(0);
    // CREATE_NEW refuses a name that exists; each try takes a new serial number. Any other error
    // ends the loop, since another name would not help.
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t name[64];
        swprintf(name, 64, L"\\restore-%08lX-%08lX-%04X.jnl", GetCurrentProcessId(), GetTickCount(),
                 static_cast<unsigned>(++serial & 0xFFFF));
        m_path = folder + name;
        m_file = CreateFileW(LongPath(m_path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (m_file != INVALID_HANDLE_VALUE)
            return ERROR_SUCCESS;
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    m_path.clear();
    return JBR_E_IO;
}

// Writes one line per name, each ended by a line feed; SweepOne ignores a last line without it. A
// name must be noted before its file is created, or a job ending in between leaves a file that no
// sweep finds.
DWORD CTempJournal::Note(const std::vector<std::wstring>& temporaries)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return JBR_E_NOT_INITIALIZED;
    std::wstring lines;
    for (const std::wstring& t : temporaries)
        lines += t + L"\n";
    if (lines.empty())
        return ERROR_SUCCESS;
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(lines.size() * sizeof(wchar_t));
    if (!WriteFile(m_file, lines.data(), bytes, &written, NULL) || written != bytes)
        return JBR_E_IO;
    return ERROR_SUCCESS;
}

// Deletes the journal too, so call it only when the noted files are dealt with: no later sweep
// will know them. A second call does nothing.
void CTempJournal::Close()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    DeleteFileW(LongPath(m_path).c_str());
    m_path.clear();
}

// Returns the number of temporary files removed, not of journals. The names are collected first,
// so no journal is deleted while the folder is still being listed.
int SweepTempJournals(const std::wstring& dataFolder)
{
    int removed = 0;
    const std::wstring folder = dataFolder + kJournals;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(LongPath(folder + L"\\restore-*.jnl").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    std::vector<std::wstring> journals;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            journals.push_back(folder + L"\\" + data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const std::wstring& j : journals)
        SweepOne(j, removed);
    return removed;
}

} // namespace vyxeng
