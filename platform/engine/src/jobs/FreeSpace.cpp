// The free space a job leaves on the system drive and on the drive of the temporary folder.
#include "FreeSpace.h"

#include "Vyxw32sup.h"

namespace vyxeng {

namespace {

const DWORD kDefaultLeaveMB = 1500;

// Between two looks at the drive: at most this much written, and this long.
const ULONGLONG kMostCredit = 64ULL << 20;
const ULONGLONG kCreditMs = 1000;

std::wstring VolumeOf(const std::wstring& path)
{
    wchar_t volume[MAX_PATH] = L"";
    if (path.empty() || !GetVolumePathNameW(path.c_str(), volume, MAX_PATH))
        return std::wstring();
    return volume;
}

bool SameVolume(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

DWORD LeaveMB(const char* key)
{
    DWORD value = kDefaultLeaveMB;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) == ERROR_SUCCESS) {
        if (SvcGetProfileDword(profile, "leavefree", key, kDefaultLeaveMB, &value) != ERROR_SUCCESS)
            value = kDefaultLeaveMB;
        SvcReleaseProfile(profile);
    }
    return value;
}

} // namespace

CFreeSpaceLimit::CFreeSpaceLimit(const std::wstring& target)
{
    const std::wstring volume = VolumeOf(target);
    if (volume.empty())
        return;
    wchar_t windows[MAX_PATH] = L"", temp[MAX_PATH] = L"";
    GetWindowsDirectoryW(windows, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    if (SameVolume(volume, VolumeOf(windows))) {
        m_leave = static_cast<ULONGLONG>(LeaveMB("sizeMBSystemDrive")) << 20;
        m_which = L"the system drive";
    }
    if (SameVolume(volume, VolumeOf(temp))) {
        const ULONGLONG leave = static_cast<ULONGLONG>(LeaveMB("sizeMBTempDirectory")) << 20;
        if (m_which.empty() || leave > m_leave) {
            m_leave = leave;
            m_which = m_which.empty() ? L"the drive of the temporary folder" : m_which;
        }
    }
    if (!m_which.empty())
        m_volume = volume;
}

bool CFreeSpaceLimit::Allows(LONGLONG bytes, std::wstring& why)
{
    if (m_volume.empty())
        return true;
    const ULONGLONG need = bytes > 0 ? static_cast<ULONGLONG>(bytes) : 0;
    const ULONGLONG now = GetTickCount64();
    if (need <= m_credit && now - m_askedTick < kCreditMs) {
        m_credit -= need;
        return true;
    }
    m_credit = 0;
    ULARGE_INTEGER available = {}, total = {}, unused = {};
    if (!GetDiskFreeSpaceExW(m_volume.c_str(), &available, &total, &unused))
        return true;  // the space cannot be read: the write itself will say whether it fits
    if (available.QuadPart >= need && available.QuadPart - need >= m_leave) {
        // Half of what is left above the limit after this write may go before the next look.
        const ULONGLONG half = (available.QuadPart - need - m_leave) / 2;
        m_credit = half < kMostCredit ? half : kMostCredit;
        m_askedTick = now;
        return true;
    }
    wchar_t text[512];
    swprintf(text, 512, L"%ls would have less than the %I64u MB free that the options leave on %ls (%I64u MB free now)",
             m_volume.c_str(), m_leave >> 20, m_which.c_str(), available.QuadPart >> 20);
    why = text;
    return false;
}

} // namespace vyxeng
