#pragma once
// The imaging engine's test drives (made by the test set-up): R: the source, S: the restore
// target, T: the store for images and disk-image files. Helpers to fill, empty and compare them.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace drtest {

extern const wchar_t kSource;  // R
extern const wchar_t kTarget;  // S
extern const wchar_t kStore;   // T

std::wstring Root(wchar_t letter);              // "\\?\X:\"
std::wstring StorePath(const std::wstring& name);  // "T:\name"
// Removes everything below the drive's root (the drive itself stays).
void Empty(wchar_t letter);
// Creates a file (folders on the way) with the given bytes; the path is relative to the root.
void Put(wchar_t letter, const std::wstring& rel, const std::string& bytes, DWORD attributes = 0);
void MakeFolder(wchar_t letter, const std::wstring& rel);
// A sparse file of size bytes with data only at the given offsets.
void PutSparse(wchar_t letter, const std::wstring& rel, uint64_t size, const std::vector<std::pair<uint64_t, std::string>>& data);
// Allocated bytes of a file (holes are not counted).
uint64_t Allocated(wchar_t letter, const std::wstring& rel);

// Every folder and file of the tree with attributes, times, size and content compared; the
// differences as text lines (empty when equal).
std::vector<std::string> CompareTrees(wchar_t a, wchar_t b);

// A disk-image file of size bytes on the store, sparse, with an MBR of the given partitions
// (start and length in sectors) and, for each partition, a marker text written at its start
// and at its end.
struct Part
{
    uint32_t startSector, sectors;
    uint8_t type;
};
std::wstring MakeDiskImage(const std::wstring& name, uint64_t size, const std::vector<Part>& parts);
// Byte-for-byte equality of two files (the first bytes of the longer when prefixOnly).
bool SameBytes(const std::wstring& a, const std::wstring& b, bool prefixOnly = false);
// Overwrites one byte of a file at offset with its complement.
void FlipByte(const std::wstring& path, uint64_t offset);
bool FileExists(const std::wstring& path);
// The engine program of the build (DR\x64\drdiag.exe in the program folder), and a run of it
// with options: its exit code, or ~0 when it did not start or end in time.
std::wstring EngineProgram();
DWORD RunEngine(const std::wstring& options, DWORD budgetMs = 120000);
std::string Narrow(const std::wstring& s);

// An offline SYSTEM hive as Windows keeps one (system32\config\system), written with RegSaveKey
// at rel on the drive: Select\Current = 1 and ControlSet001\Services\<name>\Start = start for
// each service given. False when it could not be made.
bool PutSystemHive(wchar_t letter, const std::wstring& rel, const std::vector<std::pair<std::wstring, DWORD>>& services);
// The Start value of a service in ControlSet001 of a hive file (loaded and unloaded again), or
// ~0 when the hive or the value cannot be read.
DWORD HiveServiceStart(const std::wstring& hivePath, const std::wstring& service);

}  // namespace drtest
