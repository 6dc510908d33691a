/*
 * Makes a uniquely named folder for a test and deletes it with its content when the object goes.
 * The name joins the process id and a counter that all objects of the process share. Clean-up is
 * best effort: the results of the delete calls are not looked at, so a file that is still held
 * open stays, and its folder with it.
 */
#include "TestTempDir.h"
#include <windows.h>

namespace vyxtest {

TempDir::TempDir()
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static LONG counter = 0;
    // CreateDirectoryW fails on an existing name, so success proves that the folder is new. A
    // leftover vyxt812_1 is passed over and vyxt812_2 is tried next.
    for (;;) {
        wchar_t name[64];
        wsprintfW(name, L"vyxt%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
        std::wstring candidate = std::wstring(base) + name;
        if (CreateDirectoryW(candidate.c_str(), NULL)) {
            m_path = candidate;
            return;
        }
    }
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

std::wstring TempDir::WriteFile(const std::wstring& name, const std::string& bytes) const
{
    const std::wstring full = *this / name;
    HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
        CloseHandle(h);
    }
    return full;
}

void RemoveTree(const std::wstring& path)
{
    std::wstring root = path;
    if (root.compare(0, 4, L"\\\\?\\") != 0 && root.size() >= 2 && root[1] == L':')
        root = L"\\\\?\\" + root;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((root + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring child = root + L"\\" + name;
            // A read-only file could not be deleted. fd keeps the attributes from the listing, so
            // the tests below still see what kind of entry it is.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A junction or folder link goes as a link; stepping into it would delete the files of
            // its target.
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(child);
            else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &fd));
        // An open search handle keeps the folder in use, so it must be closed before the folder is
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(root.c_str());
}

} // namespace vyxtest
