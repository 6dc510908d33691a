#pragma once
// The paths a job covers: a tree of path components with include/exclude marks, the system-wide
// exclusion list, the job filter (which thins out what lies under a selected folder) and the named
// filters (which add matching files anywhere under their path pattern).
//
// Paths use '\' or '/' (doubled separators count as one); a leading "\\" is a network path whose
// top-level node keeps the two backslashes ("\\server").
#include "CSelectionNode.h"
#include "CFilter.h"
#include "CFilterCollection.h"
#include <afx.h>
#include <afxcoll.h>
#include <vector>

// State bits answered by QueryState / QueryMarkState.
enum : unsigned long
{
    SEL_STATE_EXCLUDED = 0x40000,     // matches the exclusion list (alone)
    SEL_STATE_NODE = 0x80000,         // the path is itself a node
    SEL_STATE_HAS_CHILDREN = 0x4,     // a directory whose node has children
    SEL_STATE_UNDER_SELECTED = 0x20000,
    SEL_STATE_SELECTED = 0x20002,     // under a selected node and accepted
    SEL_STATE_BY_FILTER = 0x10002,    // taken by a named filter (alone)
};

// What QueryState takes from a folder for the entries directly in it, worked out once for the
// folder (CSelectionSet::QueryFolder): the exclusions that may take one of them, and the node that
// stands for all of them when none of them can be a node of its own.
struct CSelectionFolder
{
    std::vector<INT_PTR> exclusions;         // indexes into the exclusion list
    const CSelectionNode* node = nullptr;    // null: each entry's node is looked for
};

class CSelectionSet
{
public:
    CSelectionSet();
    CSelectionSet(const CSelectionSet&) = delete;
    CSelectionSet& operator=(const CSelectionSet&) = delete;
    ~CSelectionSet();

    // --- tree ---
    CSelectionNode* FindNode(const wchar_t* path, bool& allFound) const;
    CSelectionNode* FindNearestNode(const wchar_t* path, bool& missing) const;
    CSelectionNode* FindOrCreateNode(const wchar_t* path);
    void RemoveNode(CSelectionNode* node);
    void MarkPath(const wchar_t* path, bool selected);
    bool Select(const wchar_t* path);
    bool Deselect(const wchar_t* path);
    const CSelectionNode& GetRoot() const { return m_root; }

    // --- queries ---
    bool IsExcluded(const wchar_t* path) const;
    // filterOnly: only the named filters decide (the tree and the exclusions are not asked).
    unsigned long QueryState(const wchar_t* path, const WIN32_FIND_DATAW* file = NULL, bool filterOnly = false) const;
    unsigned long GetState(const CString& path, const WIN32_FIND_DATAW* file = NULL, bool filterOnly = false) const;
    // QueryState of the entries of one folder (a walk asks it of many): QueryEntryState of a path
    // directly in the folder ("<folder>\<name>") answers what QueryState answers of it.
    void QueryFolder(const wchar_t* folder, CSelectionFolder& out) const;
    unsigned long QueryEntryState(const CSelectionFolder& folder, const wchar_t* path, const WIN32_FIND_DATAW* file) const;
    unsigned long QueryMarkState(const wchar_t* path) const;
    unsigned long GetMarkState(const CString& path) const;

    // --- the stored form: "+path" / "-path" per explicit node ---
    void GetSelectionList(CStringArray& out) const;
    void SetSelectionList(const CStringArray& list);

    void CopyFrom(const CSelectionSet& other);
    // Empties the tree and the named filters; the job filter too unless clearJobFilter is false.
    void Clear(bool clearJobFilter = true);
    bool HasSelection() const;
    bool HasFilters() const;

    // --- exclusion list (path patterns) ---
    CStringArray& GetExclusionList() { return m_exclusions; }
    const CStringArray& GetExclusionList() const { return m_exclusions; }

    // --- job filter and named filters ---
    void SetJobFilter(const CFilter& filter);
    void GetJobFilter(CFilter& out) const;
    bool AddFilter(const CFilter& filter);
    bool AddPredefinedFilter(const wchar_t* name);
    bool RemoveFilter(const wchar_t* name);
    bool GetFilter(const wchar_t* name, CFilter& out) const;
    bool GetFilterAt(int index, CFilter& out) const;
    int GetFilterCount() const;
    void RemoveAllFilters();
    void GetFilterNames(CStringArray& out) const;
    void GetFilterCollection(CFilterCollection& out) const;
    void SetFilterCollection(const CFilterCollection& collection);
    bool IsFilterPath(const wchar_t* path) const;
    bool HasFilter(const wchar_t* name) const;

    // Writes the tree as text (a debugging aid); false when the file cannot be written.
    bool DumpToFile(const wchar_t* fileName) const;

private:
    // QueryState once the exclusions are passed and the path's node is found.
    unsigned long StateOf(const wchar_t* path, const WIN32_FIND_DATAW* file, const CSelectionNode* node, bool all) const;
    CSelectionNode* Walk(const wchar_t* path, bool create, bool& complete);
    void DeleteSubtree(CSelectionNode* node);
    void Unlink(CSelectionNode* node);
    void Propagate();
    void ClearTree();
    static void CopyChildren(const CSelectionNode& from, CSelectionNode& to);
    static void InsertFirst(CSelectionNode* parent, CSelectionNode* child);

    CStringArray m_exclusions;
    CSelectionNode m_root;
    CFilter m_jobFilter;
    CFilterCollection m_filters;
};
