#pragma once
// The walk of a job's selection over the folders of this machine: every file and folder that the
// selection set takes ("+"/"-" marks, the exclusion list, the job filter, the named filters), in
// the order a backup stores them (a folder before what it holds).
//
// The walk goes down the selection tree to the marked nodes and lists real folders only from a
// selected node on (and, for each named filter, from the fixed part of its path pattern), so a
// selection deep inside a large drive does not list the drive. Folders the engine keeps its own
// data in are never taken.
#include "JobContext.h"

#include <set>
#include <string>
#include <vector>

class CSelectionSet;

namespace vyxeng {

struct WalkItem
{
    std::wstring path;     // full path, as the file system gave the names
    DWORD attributes = 0;
    LONGLONG size = 0;
    LONGLONG modified = 0; // seconds since 1970
    size_t rootLength = 0; // characters of the folder the item's selection starts in (its parent)
    std::wstring source;   // where the bytes are read from when it is not the path (a plug-in's export)
    LONGLONG changed = 0;  // a folder's change time (FILETIME) as its parent's listing gave it (0: not known)
    bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // The part below the selection's starting folder ("Docs\a.txt" for C:\Data\Docs\a.txt
    // selected as C:\Data\Docs).
    std::wstring Relative() const;
    // Where the part below the selection's starting folder begins in the path.
    size_t RelativeFrom() const;
};

class CSelectionWalk
{
public:
    // job (may be null) gets the warnings and says when to stop.
    CSelectionWalk(const CSelectionSet& selection, CJobContext* job);
    // A folder or file that is never taken (with everything below it).
    void Avoid(const std::wstring& fullPath);
    // Walks the selection; false when the job was stopped meanwhile.
    bool Run(std::vector<WalkItem>& items);
    // The folders the selection's marked nodes start in (what WalkItem::rootLength gives of their
    // objects): the parent of each selected node whose own parent is not selected. The walk may
    // give others as well (a named filter's fixed folder, a plug-in's objects have none).
    static std::vector<std::wstring> StartFolders(const CSelectionSet& selection);
    // The selected paths of the VMware branch ("VMware", "VMware\<server>", "VMware\<server>\<machine>"),
    // which the walk leaves to the job: their objects come from the plug-in.
    const std::vector<std::wstring>& PluginPaths() const { return m_pluginPaths; }

private:
    void VisitNode(const void* node, const std::wstring& path);
    void WalkPath(const std::wstring& path, size_t rootLength, bool fromFilter);
    void WalkFolder(const std::wstring& folder, size_t rootLength, bool underSelected, bool fromFilter);
    void Take(const std::wstring& path, const WIN32_FIND_DATAW& data, size_t rootLength, LONGLONG changed = 0);
    bool Avoided(const std::wstring& path) const;
    // True when an avoided path lies below the folder.
    bool AvoidsBelow(const std::wstring& folder) const;
    bool Stopped();

    const CSelectionSet& m_selection;
    CJobContext* m_job;
    std::vector<std::wstring> m_avoid;  // folded
    std::set<std::wstring> m_seen;      // folded paths taken (only while named filters are walked)
    bool m_dedupe;
    std::vector<WalkItem>* m_items;
    std::vector<std::wstring> m_pluginPaths;
    bool m_stopped;
};

} // namespace vyxeng
