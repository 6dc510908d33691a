/*
 * Keeps a tree of path components with select and deselect marks, and answers whether a path is
 * part of a job. One walk serves both lookup and creation: it returns the deepest node that
 * matches a path, and that node's mark decides for whatever lies below it. Changes to marks end in
 * a propagation pass that refreshes the inherited nodes, so queries can read a node's flag without
 * climbing to its parents. Queries test the exclusion patterns first, then the tree with the job
 * filter, and last the named filters, which can bring in files the tree leaves out. Flat "+path"
 * and "-path" lists carry the marks in and out.
 */
#include "CSelectionSet.h"
#include "FilterMatch.h"
#include "Utf8Text.h"

#include <vector>
#include <wchar.h>
#include "ScriptFields.h"

namespace {

using jobscript_fields::IsSeparator;

} // namespace

// --- CSelectionNode -----------------------------------------------------------------------------

CSelectionNode* CSelectionNode::FindChild(const wchar_t* component, size_t length) const
{
    for (CSelectionNode* child = firstChild; child; child = child->next) {
        // The component points into a longer path and has no terminator of its own, hence the
        // length. Comparing sizes first keeps "Win" from matching a node named "Windows".
        if (child->name.size() == length && _wcsnicmp(child->name.c_str(), component, length) == 0)
            return child;
    }
    return nullptr;
}

void CSelectionNode::Dump(std::string& out, int depth) const
{
    // Iterative: a path may have thousands of components, more than the stack takes in recursion.
    std::vector<std::pair<const CSelectionNode*, int>> pending{{this, depth}};
    while (!pending.empty()) {
        const CSelectionNode* node = pending.back().first;
        const int level = pending.back().second;
        pending.pop_back();
        // At depth 1 a selected explicit node "C:" gives five blanks, "++Exp", four blanks and
        // "C:".
        out.append(static_cast<size_t>(level) * 2, ' ');
        out += "   ";
        out += node->selected ? "++" : "--";
        out += node->isExplicit ? "Exp   " : "Imp   ";
        out += " ";
        out += jobscript_text::ToUtf8(node->name.c_str());
        out += "\n";
        std::vector<const CSelectionNode*> children;
        for (const CSelectionNode* child = node->firstChild; child; child = child->next)
            children.push_back(child);
        // Pushed last to first, so that the stack hands the first sibling back first and each
        // subtree is written right below its parent.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({*it, level + 1});
    }
}

// --- CSelectionSet ------------------------------------------------------------------------------

CSelectionSet::CSelectionSet()
{
    m_root.name = L"[root]";
    // The root's count is one higher than the number of nodes below it; ClearTree restores the
    // same start value.
    m_root.descendantCount = 1;
}

CSelectionSet::~CSelectionSet()
{
    ClearTree();
}

// Links only; the caller raises the descendant counts. The newest child comes first, so siblings
// stand in the reverse order of their creation.
void CSelectionSet::InsertFirst(CSelectionNode* parent, CSelectionNode* child)
{
    child->parent = parent;
    child->previous = nullptr;
    child->next = parent->firstChild;
    if (parent->firstChild)
        parent->firstChild->previous = child;
    parent->firstChild = child;
}

// Follows path from the root and returns the deepest node reached, never null. With create,
// missing components are added as inherited, unselected nodes, and complete stays true. Without it
// the walk stops at the first missing component and complete becomes false. A null or empty path
// gives the root with complete true, so callers must check for the root before they mark or remove
// a node.
CSelectionNode* CSelectionSet::Walk(const wchar_t* path, bool create, bool& complete)
{
    complete = true;
    CSelectionNode* node = &m_root;
    if (!path)
        return node;
    const wchar_t* start = path;
    // path[1] is read only after path[0] proved to be a separator, so an empty path is not read
    // past its terminator.
    const bool network = IsSeparator(path[0]) && IsSeparator(path[1]);
    if (!network)
        while (IsSeparator(*start))
            ++start;
    bool first = true;
    while (*start) {
        // A network path's first component keeps its two leading backslashes.
        const wchar_t* end = (first && network) ? start + 2 : start;
        // For "\\server\share" the scan starts behind the two leading separators, which makes
        // "\\server" the first component and "share" the second. Without the offset the first
        // component would be empty.
        while (*end && !IsSeparator(*end))
            ++end;
        const size_t length = static_cast<size_t>(end - start);
        CSelectionNode* child = node->FindChild(start, length);
        if (!child) {
            if (!create) {
                complete = false;
                return node;
            }
            child = new CSelectionNode();
            child->name.assign(start, length);
            if (first && network) {
                child->name[0] = L'\\';
                child->name[1] = L'\\';
            }
            InsertFirst(node, child);
            // Each new node counts in all its ancestors. Creating "C:\a\b" in an empty tree leaves
            // b at 0, a at 1, C: at 2 and the root at 4.
            for (CSelectionNode* up = node; up; up = up->parent)
                ++up->descendantCount;
        }
        node = child;
        first = false;
        // Runs of separators count as one and trailing ones are dropped, so "C:\a\" and "C:\\a"
        // lead to the same node as "C:\a".
        while (IsSeparator(*end))
            ++end;
        start = end;
    }
    return node;
}

CSelectionNode* CSelectionSet::FindNode(const wchar_t* path, bool& allFound) const
{
    // The cast does no harm to constness, because Walk changes nothing when create is false.
    return const_cast<CSelectionSet*>(this)->Walk(path, false, allFound);
}

CSelectionNode* CSelectionSet::FindNearestNode(const wchar_t* path, bool& missing) const
{
    bool complete = false;
    CSelectionNode* node = const_cast<CSelectionSet*>(this)->Walk(path, false, complete);
    // Same walk as FindNode with the flag inverted: missing is true when the returned node is an
    // ancestor of the path and not the path itself.
    missing = !complete;
    return node;
}

CSelectionNode* CSelectionSet::FindOrCreateNode(const wchar_t* path)
{
    bool complete = false;
    return Walk(path, true, complete);
}

// Frees the node and everything below it without touching its parent, siblings or any count. The
// caller unlinks it first or, as ClearTree does, resets the root afterwards.
void CSelectionSet::DeleteSubtree(CSelectionNode* node)
{
    std::vector<CSelectionNode*> pending{node};
    while (!pending.empty()) {
        CSelectionNode* current = pending.back();
        pending.pop_back();
        // The children must be collected before the delete, since their links are reached through
        // the node being freed.
        for (CSelectionNode* child = current->firstChild; child; child = child->next)
            pending.push_back(child);
        delete current;
    }
}

void CSelectionSet::Unlink(CSelectionNode* node)
{
    // The node itself and all below it leave the ancestors' counts: a node with 3 descendants
    // takes 4 from each ancestor.
    const int removed = node->descendantCount + 1;
    if (node->previous)
        node->previous->next = node->next;
    else if (node->parent)
        node->parent->firstChild = node->next;
    if (node->next)
        node->next->previous = node->previous;
    for (CSelectionNode* up = node->parent; up; up = up->parent)
        up->descendantCount -= removed;
    // The parent link is gone after this, so a caller that still needs the parent has to save it
    // before the call.
    node->parent = node->previous = node->next = nullptr;
}

// Ignores null and the root, which is a member of the set and must not be deleted. Pointers to the
// node, to its subtree and to inherited ancestors pruned here are invalid afterwards.
void CSelectionSet::RemoveNode(CSelectionNode* node)
{
    if (!node || node == &m_root)
        return;
    CSelectionNode* up = node->parent;
    Unlink(node);
    DeleteSubtree(node);
    // Inherited nodes left with nothing below them carry no information.
    while (up && up != &m_root && up->descendantCount == 0 && !up->isExplicit) {
        // Removing the lone mark "C:\a\b" leaves "a" empty and then "C:" empty, so both go as
        // well. The climb stops at the first ancestor that has its own mark or other descendants.
        CSelectionNode* parent = up->parent;
        Unlink(up);
        delete up;
        up = parent;
    }
    Propagate();
}

namespace {

void PropagateBelow(CSelectionNode* top)
{
    std::vector<CSelectionNode*> pending{top};
    while (!pending.empty()) {
        CSelectionNode* node = pending.back();
        pending.pop_back();
        for (CSelectionNode* child = node->firstChild; child; child = child->next) {
            // A parent's flag is final before its children are visited, so one pass is enough.
            // Explicit nodes keep their mark but are still pushed, because their inherited
            // descendants take the value from them.
            if (!child->isExplicit)
                child->selected = node->selected;
            pending.push_back(child);
        }
    }
}

} // namespace

void CSelectionSet::Propagate()
{
    // The root is never selected, so top-level inherited nodes come out cleared.
    m_root.selected = 0;
    PropagateBelow(&m_root);
}

void CSelectionSet::MarkPath(const wchar_t* path, bool selected)
{
    CSelectionNode* node = FindOrCreateNode(path);
    // A null or empty path ends at the root, which cannot carry a mark.
    if (node == &m_root)
        return;
    // Just the last node becomes explicit. Components created on the way stay inherited, so
    // marking "C:\a" does not select "C:".
    node->isExplicit = 1;
    node->selected = selected ? 1 : 0;
    Propagate();
}

bool CSelectionSet::Select(const wchar_t* path)
{
    bool all = false;
    CSelectionNode* node = FindNode(path, all);
    // Dropping the node also drops the marks below it, so the new choice covers the whole subtree.
    // It has to happen before the nearest node is looked up, or the old mark would answer for
    // itself.
    if (all && node != &m_root)
        RemoveNode(node);
    bool missing = false;
    CSelectionNode* nearest = FindNearestNode(path, missing);
    // A mark is set only where the inherited state differs. With "+C:" and "-C:\a", selecting
    // "C:\a" removes the "-" node, finds "C:" selected and adds nothing.
    if (!nearest->selected)
        MarkPath(path, true);
    return true;
}

bool CSelectionSet::Deselect(const wchar_t* path)
{
    bool all = false;
    CSelectionNode* node = FindNode(path, all);
    if (all && node != &m_root)
        RemoveNode(node);
    bool missing = false;
    CSelectionNode* nearest = FindNearestNode(path, missing);
    // Under an unselected parent, removing the old marks was already enough. With "+C:" alone,
    // deselecting "C:\a" finds "C:" selected and adds an explicit "-" node.
    if (nearest->selected)
        MarkPath(path, false);
    return true;
}

bool CSelectionSet::IsExcluded(const wchar_t* path) const
{
    for (INT_PTR i = 0; i < m_exclusions.GetSize(); ++i) {
        const CString& entry = m_exclusions.GetAt(i);
        if (!entry.IsEmpty() && MatchPathPattern(path, entry))
            return true;
    }
    return false;
}

namespace {

bool IsDirectory(const WIN32_FIND_DATAW& file)
{
    return (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLinkedFolder(const WIN32_FIND_DATAW& file)
{
    // For a reparse point, Windows stores the tag in dwReserved0. The directory attribute is not
    // tested, so a symbolic link to a file counts too, while reparse points with other tags are
    // treated as ordinary entries.
    return (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (file.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || file.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
}

} // namespace

unsigned long CSelectionSet::QueryState(const wchar_t* path, const WIN32_FIND_DATAW* file, bool filterOnly) const
{
    // With filterOnly neither the exclusions nor the tree is consulted and just the named filters
    // decide. They need file data, so a folder or a null file gives 0.
    if (!filterOnly) {
        if (IsExcluded(path))
            return SEL_STATE_EXCLUDED;
        bool all = false;
        const CSelectionNode* node = FindNode(path, all);
        return StateOf(path, file, node, all);
    }
    if (!file || IsDirectory(*file))
        return 0;
    return StateOf(path, file, nullptr, false);
}

// node is the path's nearest node, and all tells whether it is the path itself. A null node skips
// the tree part and requires a non-null file, which QueryState ensures.
unsigned long CSelectionSet::StateOf(const wchar_t* path, const WIN32_FIND_DATAW* file, const CSelectionNode* node,
                                     bool all) const
{
    unsigned long value = 0;
    if (node) {
        if (all)
            value = SEL_STATE_NODE;
        if (file) {
            if (IsDirectory(*file) && all && node->HasChildren())
                value |= SEL_STATE_HAS_CHILDREN;
            // Comes before the selected test, so a linked entry yields 0 even when it is marked or
            // lies below a selected folder.
            if (IsLinkedFolder(*file))
                return 0;
        }
        if (node->selected) {
            // The job filter applies to files that inherit their selection. Folders pass without
            // it, and so does a file that has its own node in the tree.
            if (!file || IsDirectory(*file) || all || m_jobFilter.Matches(*file))
                return value | SEL_STATE_SELECTED;
            return value | SEL_STATE_UNDER_SELECTED;
        }
        // Must stay ahead of the filter loop, which dereferences file.
        if (!file || IsDirectory(*file))
            return value;
    }
    // (Only files reach the named filters.)
    for (int i = 0; i < m_filters.GetCount(); ++i) {
        const CFilter& f = m_filters[i];
        if (MatchPathPattern(path, f.path) && f.Matches(*file))
            return SEL_STATE_BY_FILTER;
    }
    return value;
}

// Does the lookups shared by all entries of one folder once, for use by QueryEntryState. The
// result holds indexes into the exclusion list and a raw node pointer, so it must be built again
// after any change to the exclusions or the tree.
void CSelectionSet::QueryFolder(const wchar_t* folder, CSelectionFolder& out) const
{
    out.exclusions.clear();
    for (INT_PTR i = 0; i < m_exclusions.GetSize(); ++i) {
        const CString& entry = m_exclusions.GetAt(i);
        if (!entry.IsEmpty() && MayMatchBelow(folder, entry))
            out.exclusions.push_back(i);
    }
    // An entry's node is the folder's nearest node unless the folder is a node with children.
    bool all = false;
    const CSelectionNode* node = FindNode(folder, all);
    const size_t length = folder ? wcslen(folder) : 0;
    const bool plainFolder = length > 0 && !IsSeparator(folder[length - 1]);
    // A folder without child nodes, or one not in the tree, is the place where the walk for each
    // of its entries would stop too. If it has child nodes, an entry may be one of them; node is
    // then null and each entry is looked up on its own. An empty folder or one ending in a
    // separator also takes that route.
    out.node = plainFolder && !(all && node->HasChildren()) ? node : nullptr;
}

unsigned long CSelectionSet::QueryEntryState(const CSelectionFolder& folder, const wchar_t* path,
                                             const WIN32_FIND_DATAW* file) const
{
    for (INT_PTR i : folder.exclusions)
        if (MatchPathPattern(path, m_exclusions.GetAt(i)))
            return SEL_STATE_EXCLUDED;
    // The stored node lies above the entry, never at it, hence false for all.
    if (folder.node)
        return StateOf(path, file, folder.node, false);
    bool all = false;
    const CSelectionNode* node = FindNode(path, all);
    return StateOf(path, file, node, all);
}

unsigned long CSelectionSet::GetState(const CString& path, const WIN32_FIND_DATAW* file, bool filterOnly) const
{
    return QueryState(path, file, filterOnly);
}

unsigned long CSelectionSet::QueryMarkState(const wchar_t* path) const
{
    if (IsExcluded(path))
        return SEL_STATE_EXCLUDED;
    // Reports the mark alone: without file data, neither links nor the job filter or named filters
    // play a part. A path with no node takes the state of its nearest ancestor.
    bool all = false;
    const CSelectionNode* node = FindNode(path, all);
    unsigned long value = all ? static_cast<unsigned long>(SEL_STATE_NODE) : 0ul;
    if (node->selected)
        value |= SEL_STATE_SELECTED;
    return value;
}

unsigned long CSelectionSet::GetMarkState(const CString& path) const
{
    return QueryMarkState(path);
}

namespace {

// Depth first, each node before its children, children in sibling order.
void ListExplicit(const CSelectionNode* root, CStringArray& out)
{
    std::vector<std::pair<const CSelectionNode*, std::wstring>> pending;
    auto pushChildren = [&pending](const CSelectionNode* node, const std::wstring& path) {
        std::vector<const CSelectionNode*> children;
        for (const CSelectionNode* child = node->firstChild; child; child = child->next)
            children.push_back(child);
        // Top-level names are taken as they are, since a network name already starts with its two
        // backslashes; deeper ones are joined with one backslash.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back({*it, path.empty() ? (*it)->name : path + L"\\" + (*it)->name});
    };
    pushChildren(root, std::wstring());
    while (!pending.empty()) {
        const CSelectionNode* node = pending.back().first;
        // Copied, not referenced, because pop_back destroys the stack entry.
        const std::wstring path = pending.back().second;
        pending.pop_back();
        if (node->isExplicit)
            out.Add(CString(node->selected ? L"+" : L"-") + path.c_str());
        pushChildren(node, path);
    }
}

} // namespace

void CSelectionSet::GetSelectionList(CStringArray& out) const
{
    out.RemoveAll();
    ListExplicit(&m_root, out);
}

// Merges into the present tree; nothing is cleared first. Unlike Select, it keeps marks below an
// entry and stores marks that repeat the inherited state. For a path listed twice the last entry
// wins. Sibling order is not kept: "+C:", "+D:" comes back from GetSelectionList as "+D:", "+C:".
void CSelectionSet::SetSelectionList(const CStringArray& list)
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        const CString& entry = list.GetAt(i);
        if (entry.IsEmpty() || (entry[0] != L'+' && entry[0] != L'-'))
            continue;
        CSelectionNode* node = FindOrCreateNode(static_cast<LPCTSTR>(entry) + 1);
        // An entry of just "+" or "-" has an empty path and is skipped here.
        if (node == &m_root)
            continue;
        node->isExplicit = 1;
        node->selected = entry[0] == L'+' ? 1 : 0;
        Propagate();
    }
}

void CSelectionSet::CopyChildren(const CSelectionNode& from, CSelectionNode& to)
{
    std::vector<std::pair<const CSelectionNode*, CSelectionNode*>> pending{{&from, &to}};
    while (!pending.empty()) {
        const CSelectionNode* source = pending.back().first;
        CSelectionNode* target = pending.back().second;
        pending.pop_back();
        for (const CSelectionNode* child = source->firstChild; child; child = child->next) {
            CSelectionNode* copy = new CSelectionNode();
            copy->name = child->name;
            copy->selected = child->selected;
            copy->isExplicit = child->isExplicit;
            // Inserting at the front reverses the order of siblings compared with the source. The
            // target is already linked up to the root, so the count loop reaches every ancestor.
            InsertFirst(target, copy);
            for (CSelectionNode* up = target; up; up = up->parent)
                ++up->descendantCount;
            pending.push_back({child, copy});
        }
    }
}

void CSelectionSet::CopyFrom(const CSelectionSet& other)
{
    // Copying onto itself would clear the tree before it could be read.
    if (this == &other)
        return;
    m_filters.RemoveAll();
    ClearTree();
    m_jobFilter.Clear();
    // Relies on the ClearTree above: the copies are added to whatever the root holds. The
    // exclusion list is not copied and keeps its present entries.
    CopyChildren(other.m_root, m_root);
    m_filters.Copy(other.m_filters);
    m_jobFilter = other.m_jobFilter;
}

void CSelectionSet::ClearTree()
{
    CSelectionNode* child = m_root.firstChild;
    while (child) {
        // Read before the subtree is freed, as the child's own link goes with it.
        CSelectionNode* next = child->next;
        DeleteSubtree(child);
        child = next;
    }
    m_root.firstChild = nullptr;
    m_root.descendantCount = 1;
}

void CSelectionSet::Clear(bool clearJobFilter)
{
    m_filters.RemoveAll();
    ClearTree();
    if (clearJobFilter)
        m_jobFilter.Clear();
}

// A tree that holds only "-" marks counts as a selection too, and so does a named filter without
// any mark. The job filter alone does not.
bool CSelectionSet::HasSelection() const
{
    return m_root.firstChild != nullptr || m_filters.GetCount() > 0;
}

bool CSelectionSet::HasFilters() const
{
    return m_filters.GetCount() > 0;
}

void CSelectionSet::SetJobFilter(const CFilter& filter)
{
    m_jobFilter = filter;
}

void CSelectionSet::GetJobFilter(CFilter& out) const
{
    out = m_jobFilter;
}

bool CSelectionSet::AddFilter(const CFilter& filter)
{
    return m_filters.Add(filter);
}

bool CSelectionSet::AddPredefinedFilter(const wchar_t* name)
{
    std::vector<CFilter> predefined;
    LoadPredefinedFilters(predefined);
    CFilter found;
    // False means either that no predefined filter has this name or that the collection did not
    // take it.
    if (!FindFilterByName(predefined, name, found))
        return false;
    return m_filters.Add(found);
}

bool CSelectionSet::RemoveFilter(const wchar_t* name)
{
    return m_filters.Remove(name);
}

bool CSelectionSet::GetFilter(const wchar_t* name, CFilter& out) const
{
    return m_filters.Find(name, out);
}

bool CSelectionSet::GetFilterAt(int index, CFilter& out) const
{
    return m_filters.GetAt(index, out);
}

int CSelectionSet::GetFilterCount() const
{
    return m_filters.GetCount();
}

void CSelectionSet::RemoveAllFilters()
{
    m_filters.RemoveAll();
}

void CSelectionSet::GetFilterNames(CStringArray& out) const
{
    m_filters.GetNames(out);
}

void CSelectionSet::GetFilterCollection(CFilterCollection& out) const
{
    out.Copy(m_filters);
}

void CSelectionSet::SetFilterCollection(const CFilterCollection& collection)
{
    m_filters.Copy(collection);
}

bool CSelectionSet::IsFilterPath(const wchar_t* path) const
{
    for (int i = 0; i < m_filters.GetCount(); ++i)
        if (m_filters[i].MatchesPath(path))
            return true;
    return false;
}

bool CSelectionSet::HasFilter(const wchar_t* name) const
{
    for (int i = 0; i < m_filters.GetCount(); ++i)
        if (m_filters[i].IsNamed(name))
            return true;
    return false;
}

// Writes UTF-8 without a byte order mark and replaces an existing file. The root is left out, so
// top-level nodes appear at depth 1.
bool CSelectionSet::DumpToFile(const wchar_t* fileName) const
{
    std::string text;
    for (const CSelectionNode* child = m_root.firstChild; child; child = child->next)
        child->Dump(text, 1);
    text += "\n";
    HANDLE h = CreateFileW(fileName, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    CloseHandle(h);
    // A short write counts as failure, but the incomplete file stays on disk.
    return ok && written == text.size();
}
