/*
 * Keeps filters by value in the order they were added and finds them by a linear, case-blind name
 * scan. Add, Remove and Find all go through IndexOf, so they agree on which names are equal. The
 * two free functions do similar lookups on a plain vector, where nothing here enforces unique
 * names.
 */
#include "CFilterCollection.h"

#include <stdexcept>
#include <wchar.h>

CFilterCollection::CFilterCollection() {}
CFilterCollection::CFilterCollection(const CFilterCollection& other) : m_filters(other.m_filters) {}
CFilterCollection& CFilterCollection::operator=(const CFilterCollection& other)
{
    Copy(other);
    return *this;
}
CFilterCollection::~CFilterCollection() {}

int CFilterCollection::GetCount() const
{
    return static_cast<int>(m_filters.size());
}

void CFilterCollection::RemoveAll()
{
    m_filters.clear();
}

int CFilterCollection::IndexOf(const wchar_t* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_filters.size(); ++i)
        if (_wcsicmp(m_filters[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

bool CFilterCollection::Add(const CFilter& filter)
{
    // This check is what keeps names unique: once "Docs" is held, "docs" is refused and the held
    // filter stays unchanged.
    if (IndexOf(filter.name) >= 0)
        return false;
    m_filters.push_back(filter);
    return true;
}

bool CFilterCollection::Remove(const wchar_t* name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    // Later filters move down by one, so an index obtained earlier may now mean another filter.
    m_filters.erase(m_filters.begin() + i);
    return true;
}

bool CFilterCollection::GetAt(int index, CFilter& out) const
{
    // On failure out keeps its previous contents, as in Find.
    if (index < 0 || index >= GetCount())
        return false;
    out = m_filters[index];
    return true;
}

bool CFilterCollection::Find(const wchar_t* name, CFilter& out) const
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    out = m_filters[i];
    return true;
}

void CFilterCollection::Copy(const CFilterCollection& other)
{
    if (this != &other)
        m_filters = other.m_filters;
}

void CFilterCollection::GetNames(CStringArray& out) const
{
    // Emptied first so that position i in out matches index i here.
    out.RemoveAll();
    for (const CFilter& f : m_filters)
        out.Add(CString(f.name));
}

bool FindFilterByName(const std::vector<CFilter>& filters, const wchar_t* name, CFilter& out)
{
    if (!name)
        return false;
    for (const CFilter& f : filters) {
        if (_wcsicmp(f.name, name) == 0) {
            out = f;
            return true;
        }
    }
    return false;
}

CFilter CopyFilterAt(const std::vector<CFilter>& filters, int index)
{
    // The result is the filter itself, leaving no value to signal failure, so a bad index throws.
    if (index < 0 || static_cast<size_t>(index) >= filters.size())
        throw std::invalid_argument("filter index out of range");
    return filters[index];
}
