#pragma once
// One file filter: name masks, attributes, size and date limits and, for named filters, a path
// pattern. The data is the engine's JBR_FILTER record; copies copy the record.
#include "JbrRecords.h"
#include <windows.h>

class CFilter : public JBR_FILTER
{
public:
    CFilter();                            // every field zero: matches every file
    CFilter(const JBR_FILTER& data);      // copy of the record
    CFilter(const CFilter& other);
    CFilter& operator=(const CFilter& other);
    CFilter& operator=(const JBR_FILTER& data);
    virtual ~CFilter();

    void Clear();

    // True when every enabled test passes for the directory entry.
    bool Matches(const WIN32_FIND_DATAW& file) const;
    bool MatchesPath(const wchar_t* path) const;
    bool MatchesPathAndFile(const wchar_t* path, const WIN32_FIND_DATAW& file) const;
    // Exact, case-sensitive name comparison.
    bool IsNamed(const wchar_t* text) const;

    // Seconds since 1970-01-01 UTC of a file time.
    static __int64 FileTimeToUnixSeconds(const FILETIME& time);
};
