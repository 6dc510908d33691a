#pragma once
// The deployment kit of the build (kit\Windows AIK beside the program folder) and the tests'
// removable drives: a USB stick and a CD/DVD drive made for one test as drives of the prefix
// (folders of a test folder, given a letter and a type by Wine's mount manager) and declared in
// the imaging engine's settings with vendor, product and, for the CD/DVD drive, its medium file
// and capacity. Both are removed again when the object goes.
#include <windows.h>
#include <cstdint>
#include <string>
#include "TestTempDir.h"

namespace kittest {

// "<build>\kit\Windows AIK" and "<build>\kit\System32\diskpart.exe".
std::wstring KitFolder();
std::wstring KitDiskpart();
// Copies the kit to a folder (a test may then break its copy).
void CopyKit(const std::wstring& target);

class TestDrives
{
public:
    // capacity: the disc's size; noMedium: no medium file (an empty drive).
    explicit TestDrives(uint64_t capacity = 64ull * 1024 * 1024, bool noMedium = false);
    ~TestDrives();
    TestDrives(const TestDrives&) = delete;
    TestDrives& operator=(const TestDrives&) = delete;
    bool Ok() const { return m_ok; }
    const std::wstring& Error() const { return m_error; }
    wchar_t Stick() const { return m_stick; }
    wchar_t Disc() const { return m_disc; }
    std::wstring StickRoot() const { return std::wstring(1, m_stick) + L":\\"; }
    std::wstring DiscRoot() const { return std::wstring(1, m_disc) + L":\\"; }
    const std::wstring& Medium() const { return m_medium; }
    // The engine's disk number of the stick (its disk of its own), or ~0.
    uint32_t StickDiskNumber() const;

    static const wchar_t kStickVendor[], kStickProduct[], kDiscVendor[], kDiscProduct[];

private:
    vyxtest::TempDir m_dir;
    wchar_t m_stick = 0, m_disc = 0;
    std::wstring m_medium, m_error;
    bool m_ok = false;
};

}  // namespace kittest
