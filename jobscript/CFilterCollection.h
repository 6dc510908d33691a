#pragma once
// A job's named filters, in order; names are unique without regard to case.
#include "CFilter.h"
#include <afx.h>
#include <afxcoll.h>
#include <vector>

class CFilterCollection
{
public:
    CFilterCollection();
    CFilterCollection(const CFilterCollection& other);
    CFilterCollection& operator=(const CFilterCollection& other);
    virtual ~CFilterCollection();

    int GetCount() const;
    void RemoveAll();
    bool Add(const CFilter& filter);           // false when the name is taken
    bool Remove(const wchar_t* name);          // false when absent
    bool GetAt(int index, CFilter& out) const; // false past the end
    bool Find(const wchar_t* name, CFilter& out) const;
    void Copy(const CFilterCollection& other);
    void GetNames(CStringArray& out) const;

    // The filters themselves, for walks that test each one.
    const CFilter& operator[](int index) const { return m_filters[index]; }

private:
    int IndexOf(const wchar_t* name) const;
    std::vector<CFilter> m_filters;
};

// Appends every predefined filter ("*.flt" in the filter folder); true.
bool LoadPredefinedFilters(std::vector<CFilter>& filters);
// Copies the first filter of that name (case ignored); false when none.
bool FindFilterByName(const std::vector<CFilter>& filters, const wchar_t* name, CFilter& out);
// A copy of element index; raises an invalid-argument error for an index out of range.
CFilter CopyFilterAt(const std::vector<CFilter>& filters, int index);
