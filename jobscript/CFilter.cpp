/*
 * Decides whether a directory entry passes one filter record, and copies such records as raw
 * bytes. Matches runs the enabled tests in turn (dates, size, name masks, attributes) and rejects
 * the entry at the first that fails; a test whose enable flag is zero is skipped. The path pattern
 * takes no part in Matches; MatchesPathAndFile combines the two.
 */
#include "CFilter.h"
#include "FilterMatch.h"

#include <string.h>
#include <wchar.h>

CFilter::CFilter()
{
    Clear();
}

CFilter::CFilter(const JBR_FILTER& data)
{
    // The cast limits the copy to the base record. A CFilter also holds a virtual table pointer,
    // which a byte copy over the whole object would overwrite.
    memcpy(static_cast<JBR_FILTER*>(this), &data, sizeof(JBR_FILTER));
}

CFilter::CFilter(const CFilter& other) : JBR_FILTER()
{
    memcpy(static_cast<JBR_FILTER*>(this), static_cast<const JBR_FILTER*>(&other), sizeof(JBR_FILTER));
}

CFilter& CFilter::operator=(const CFilter& other)
{
    if (this != &other)
        memcpy(static_cast<JBR_FILTER*>(this), static_cast<const JBR_FILTER*>(&other), sizeof(JBR_FILTER));
    return *this;
}

CFilter& CFilter::operator=(const JBR_FILTER& data)
{
    if (static_cast<const JBR_FILTER*>(this) != &data)
        memcpy(static_cast<JBR_FILTER*>(this), &data, sizeof(JBR_FILTER));
    return *this;
}

CFilter::~CFilter()
{
}

void CFilter::Clear()
{
    memset(static_cast<JBR_FILTER*>(this), 0, sizeof(JBR_FILTER));
}

__int64 CFilter::FileTimeToUnixSeconds(const FILETIME& time)
{
    ULARGE_INTEGER v;
    v.LowPart = time.dwLowDateTime;
    v.HighPart = time.dwHighDateTime;
    // File times count 100 ns units from 1601, so the offset to 1970 comes off before scaling:
    // 116444736010000000 gives 1.
    return (static_cast<__int64>(v.QuadPart) - 116444736000000000LL) / 10000000LL;
}

namespace {

// Both limits are inclusive and a zero flag leaves its side open: with 10 to 20 enabled, 20 passes
// and 21 fails.
bool InRange(__int64 value, LONG minEnable, __int64 minimum, LONG maxEnable, __int64 maximum)
{
    if (minEnable && value < minimum)
        return false;
    if (maxEnable && value > maximum)
        return false;
    return true;
}

} // namespace

bool CFilter::Matches(const WIN32_FIND_DATAW& file) const
{
    if ((CreateDateMinimumEnable || CreateDateMaximumEnable) &&
        !InRange(FileTimeToUnixSeconds(file.ftCreationTime), CreateDateMinimumEnable, CreateDateMinimum,
                 CreateDateMaximumEnable, CreateDateMaximum))
        return false;
    if ((AccessDateMinimumEnable || AccessDateMaximumEnable) &&
        !InRange(FileTimeToUnixSeconds(file.ftLastAccessTime), AccessDateMinimumEnable, AccessDateMinimum,
                 AccessDateMaximumEnable, AccessDateMaximum))
        return false;
    if ((ModifyDateMinimumEnable || ModifyDateMaximumEnable) &&
        !InRange(FileTimeToUnixSeconds(file.ftLastWriteTime), ModifyDateMinimumEnable, ModifyDateMinimum,
                 ModifyDateMaximumEnable, ModifyDateMaximum))
        return false;
    if (MinimumSizeEnable || MaximumSizeEnable) {
        // The high half is widened before the shift, or its bits would be lost: high 1, low 5
        // gives 4294967301.
        const __int64 size = (static_cast<__int64>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
        if (!InRange(size, MinimumSizeEnable, MinimumSize, MaximumSizeEnable, MaximumSize))
            return false;
    }
    if (IncludeMaskEnable && !MatchMaskList(file.cFileName, IncludeMask))
        return false;
    if (ExcludeMaskEnable && MatchMaskList(file.cFileName, ExcludeMask))
        return false;
    // Required attributes must all be present, while one excluded bit is enough to reject: for
    // mask 3, a file with attributes 1 fails either test.
    if (RequiredAttributesEnable &&
        (file.dwFileAttributes & static_cast<DWORD>(RequiredAttributes)) != static_cast<DWORD>(RequiredAttributes))
        return false;
    if (ExcludeAttributesEnable && (file.dwFileAttributes & static_cast<DWORD>(ExcludeAttributes)) != 0)
        return false;
    return true;
}

bool CFilter::MatchesPath(const wchar_t* path) const
{
    // The parameter hides the record's field of the same name, hence this->.
    return MatchPathPattern(path, this->path);
}

bool CFilter::MatchesPathAndFile(const wchar_t* path, const WIN32_FIND_DATAW& file) const
{
    return MatchesPath(path) && Matches(file);
}

bool CFilter::IsNamed(const wchar_t* text) const
{
    return text && wcscmp(name, text) == 0;
}
