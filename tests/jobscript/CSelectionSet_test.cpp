/*
 * Builds trees of selected and deselected paths and checks them mainly through the flat list they
 * give back, where "+" stands before a selected path and "-" before a deselected one. Select and
 * Deselect shape the tree; the list, the nodes under GetRoot, the bits from QueryState and the
 * text from DumpToFile are then compared with fixed values. The directory entries handed to the
 * state queries are made up in memory. Each test works on sets of its own, so the tests need no
 * particular order.
 */
#include <gtest/gtest.h>
#include "CSelectionSet.h"
#include "TestTempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the list into wide strings so that gtest can compare and print it as one vector. The
// order is kept, so a direct comparison also fixes the order of siblings.
std::vector<std::wstring> List(const CSelectionSet& s)
{
    CStringArray a;
    s.GetSelectionList(a);
    std::vector<std::wstring> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.push_back(static_cast<LPCTSTR>(a[i]));
    return out;
}

using Entries = std::vector<std::wstring>;

WIN32_FIND_DATAW Entry(const wchar_t* name, DWORD attributes, DWORD reparseTag = 0)
{
    WIN32_FIND_DATAW fd = {};
    // The copy is unbounded: a name must fit cFileName, which holds MAX_PATH characters with the
    // terminator.
    wcscpy(fd.cFileName, name);
    fd.dwFileAttributes = attributes;
    // Windows puts the reparse tag of a found entry into dwReserved0, and it has meaning only when
    // the attributes contain FILE_ATTRIBUTE_REPARSE_POINT.
    fd.dwReserved0 = reparseTag;
    fd.nFileSizeLow = 10;
    return fd;
}

// Counts the nodes below the given one without the node itself. It recurses once per level, so it
// is unfit for the 12,000-level tree at the end of these tests.
int CountNodes(const CSelectionNode& node)
{
    int n = 0;
    for (const CSelectionNode* c = node.firstChild; c; c = c->next)
        n += 1 + CountNodes(*c);
    return n;
}

} // namespace

TEST(SelectionTree, SelectDeselectAndReselect)
{
    CSelectionSet s;
    s.Select(L"C:\\Data");
    s.Deselect(L"C:\\Data\\Tmp");
    EXPECT_EQ((Entries{L"+C:\\Data", L"-C:\\Data\\Tmp"}), List(s));
    s.Select(L"C:\\Data\\Tmp");
    EXPECT_EQ((Entries{L"+C:\\Data"}), List(s)) << "the parent is selected: the deselected node goes, no new mark";
}

TEST(SelectionTree, SelectingUnderASelectedAncestorOnlyRemovesTheExactNode)
{
    CSelectionSet s;
    s.Select(L"C:\\");
    s.Select(L"C:\\Data");
    // The trailing separator of "C:\\" is dropped on storing. Selecting C:\Data adds nothing,
    // because C: already covers it.
    EXPECT_EQ((Entries{L"+C:"}), List(s));
    s.Deselect(L"C:\\Data");
    s.Select(L"C:\\Data");
    EXPECT_EQ((Entries{L"+C:"}), List(s));
}

TEST(SelectionTree, DeselectUnderNothingSelectedOnlyRemovesTheExactNode)
{
    CSelectionSet s;
    s.Select(L"D:\\x");
    s.Deselect(L"E:\\y");
    // Nothing above E:\y is selected, so there is nothing to take it out of and no "-" entry
    // appears.
    EXPECT_EQ((Entries{L"+D:\\x"}), List(s));
    s.Deselect(L"D:\\x");
    EXPECT_TRUE(List(s).empty()) << "the exact node is removed and nothing selects it again";
}

TEST(SelectionTree, RemovingTheLastMarkRemovesBareAncestorsButNotTheRoot)
{
    CSelectionSet s;
    s.Select(L"C:\\a\\b\\c");
    // The nodes are C:, a, b and c. The root's own counter says 5 because it includes the root.
    EXPECT_EQ(4, CountNodes(s.GetRoot()));
    EXPECT_EQ(5, s.GetRoot().descendantCount) << "the root counts from 1";
    bool all = false;
    CSelectionNode* node = s.FindNode(L"C:\\a\\b\\c", all);
    // The flag tells whether the whole path was found. Without this check RemoveNode could be
    // given a node other than c.
    ASSERT_TRUE(all);
    s.RemoveNode(node);
    // Removing c leaves b, a and C: without a mark or a child, so they go as well and the root's
    // counter falls from 5 back to 1.
    EXPECT_EQ(nullptr, s.GetRoot().firstChild);
    EXPECT_EQ(1, s.GetRoot().descendantCount);
    EXPECT_FALSE(s.HasSelection());
}

TEST(SelectionTree, NetworkPathsKeepTheirServerNode)
{
    CSelectionSet s;
    s.Select(L"\\\\srv\\share\\x");
    ASSERT_NE(nullptr, s.GetRoot().firstChild);
    // The two leading backslashes stay part of the first node's name, which lets the list rebuild
    // the path in its network form.
    EXPECT_EQ(L"\\\\srv", s.GetRoot().firstChild->name);
    EXPECT_EQ((Entries{L"+\\\\srv\\share\\x"}), List(s));
}

TEST(SelectionTree, MixedAndDoubledSeparatorsReachTheSameNodes)
{
    CSelectionSet s;
    // Forward slashes count as separators and empty segments are skipped, so this makes the four
    // nodes C:, Data, Sub and Deep.
    s.Select(L"C:/Data//Sub\\\\Deep");
    bool all = false;
    s.FindNode(L"c:\\data\\sub\\deep", all);
    EXPECT_TRUE(all) << "names are compared without regard to case";
    EXPECT_EQ((Entries{L"+C:\\Data\\Sub\\Deep"}), List(s));
    bool missing = false;
    // The flag has the opposite sense to FindNode's: true means that part of the path has no node.
    // The result is the deepest node that exists, here Data.
    CSelectionNode* nearest = s.FindNearestNode(L"C:\\Data\\Other", missing);
    EXPECT_TRUE(missing);
    EXPECT_EQ(L"Data", nearest->name);
}

TEST(SelectionTree, NewNodesGoFirstAndInheritTheirParentsMark)
{
    CSelectionSet s;
    s.Select(L"C:\\a");
    s.Select(L"C:\\b");
    EXPECT_EQ((Entries{L"+C:\\b", L"+C:\\a"}), List(s)) << "a node is inserted first among its siblings";
    CSelectionNode* inner = s.FindOrCreateNode(L"C:\\a\\x\\y");
    EXPECT_FALSE(inner->isExplicit);
    // Marking z as deselected must leave y as it is: y has no mark of its own and keeps the state
    // it took from C:\a.
    s.MarkPath(L"C:\\a\\x\\y\\z", false);
    EXPECT_TRUE(inner->selected) << "inherited from C:\\a";
    bool all = false;
    EXPECT_FALSE(s.FindNode(L"C:", all)->selected) << "top-level inherited nodes are never selected";
}

TEST(SelectionTree, StoredListLoadsBackAndSkipsOtherEntries)
{
    CSelectionSet s;
    CStringArray in;
    in.Add(L"+C:\\Data");
    in.Add(L"-C:\\Data\\Tmp");
    in.Add(L"#comment");
    in.Add(L"");
    in.Add(L"+\\\\nas\\backup");
    s.SetSelectionList(in);
    // The network path was added last and so stands first among the top-level nodes, while Tmp
    // still follows its parent. The comment line and the empty string begin with neither sign and
    // are dropped.
    EXPECT_EQ((Entries{L"+\\\\nas\\backup", L"+C:\\Data", L"-C:\\Data\\Tmp"}), List(s));
}

TEST(SelectionState, SelectedFilteredExcludedAndLinkedFolders)
{
    CSelectionSet s;
    s.GetExclusionList().Add(L"C:\\Data\\:*\\Cache");
    s.Select(L"C:\\Data");
    CFilter job;
    job.ExcludeMaskEnable = 1;
    wcscpy(job.ExcludeMask, L"*.tmp");
    s.SetJobFilter(job);

    const WIN32_FIND_DATAW doc = Entry(L"a.doc", FILE_ATTRIBUTE_ARCHIVE);
    const WIN32_FIND_DATAW tmp = Entry(L"a.tmp", FILE_ATTRIBUTE_ARCHIVE);
    const WIN32_FIND_DATAW dir = Entry(L"Sub", FILE_ATTRIBUTE_DIRECTORY);
    const WIN32_FIND_DATAW junction = Entry(L"J", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT);
    const WIN32_FIND_DATAW symlink = Entry(L"L", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK);

    EXPECT_EQ(0x80000ul | 0x20002ul, s.QueryState(L"C:\\Data"));
    EXPECT_EQ(0x20002ul, s.QueryState(L"C:\\Data\\a.doc", &doc));
    // The file inherits the selection but fails the job filter, so 0x20002 shrinks to 0x20000.
    EXPECT_EQ(0x20000ul, s.QueryState(L"C:\\Data\\a.tmp", &tmp)) << "the job filter rejects the file";
    EXPECT_EQ(0x20002ul, s.QueryState(L"C:\\Data\\Sub", &dir));
    // Junctions and symbolic links to folders yield 0 although they lie in a selected folder, so
    // their targets are not taken in through the link.
    EXPECT_EQ(0ul, s.QueryState(L"C:\\Data\\J", &junction));
    EXPECT_EQ(0ul, s.QueryState(L"C:\\Data\\L", &symlink));
    // The exclusion covers what lies below the matched Cache folder and outranks the selection of
    // C:\Data.
    EXPECT_EQ(0x40000ul, s.QueryState(L"C:\\Data\\x\\Cache\\f", &doc));
    EXPECT_EQ(0ul, s.QueryState(L"E:\\other", &doc));
    EXPECT_EQ(0x80000ul | 0x20002ul, s.QueryMarkState(L"C:\\Data"));
    EXPECT_EQ(0x20002ul, s.GetMarkState(CString(L"C:\\Data\\deep\\file")));
    EXPECT_EQ(0x40000ul, s.QueryMarkState(L"C:\\Data\\y\\Cache"));
    EXPECT_TRUE(s.IsExcluded(L"C:\\Data\\y\\Cache"));

    // This creates a node for Sub with the child Inner. Sub itself stays selected by inheritance,
    // and its result grows from 0x20002 by 0x80000 and 0x4.
    s.Deselect(L"C:\\Data\\Sub\\Inner");
    EXPECT_EQ(0x80000ul | 0x4ul | 0x20002ul, s.QueryState(L"C:\\Data\\Sub", &dir)) << "a directory with child nodes";
}

TEST(SelectionState, NamedFiltersAddFilesOutsideTheSelection)
{
    CSelectionSet s;
    CFilter f;
    wcscpy(f.name, L"Docs");
    wcscpy(f.path, L"D:\\Users\\:?\\Documents");
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.doc");
    ASSERT_TRUE(s.AddFilter(f));
    // A second filter of the same name and content is refused.
    EXPECT_FALSE(s.AddFilter(f));
    EXPECT_TRUE(s.HasSelection()) << "a named filter alone is a selection";
    EXPECT_TRUE(s.HasFilters());

    const WIN32_FIND_DATAW doc = Entry(L"x.doc", FILE_ATTRIBUTE_ARCHIVE);
    const WIN32_FIND_DATAW txt = Entry(L"x.txt", FILE_ATTRIBUTE_ARCHIVE);
    const WIN32_FIND_DATAW dir = Entry(L"Documents", FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(0x10002ul, s.QueryState(L"D:\\Users\\bob\\Documents\\x.doc", &doc));
    EXPECT_EQ(0ul, s.QueryState(L"D:\\Users\\bob\\Documents\\x.txt", &txt));
    // The directory itself gets nothing from the named filter; the matching file in it does.
    EXPECT_EQ(0ul, s.QueryState(L"D:\\Users\\bob\\Documents", &dir));
    EXPECT_TRUE(s.IsFilterPath(L"D:\\Users\\bob\\Documents\\a"));
    EXPECT_FALSE(s.IsFilterPath(L"D:\\Temp"));
    EXPECT_TRUE(s.HasFilter(L"Docs"));
    // Filter names are compared with regard to case, unlike the names of path nodes.
    EXPECT_FALSE(s.HasFilter(L"docs"));
    s.Select(L"D:\\Users");
    EXPECT_EQ(0x10002ul, s.QueryState(L"D:\\Users\\bob\\Documents\\x.doc", &doc, true)) << "filter-only ignores the marks";
    EXPECT_EQ(0ul, s.QueryState(L"D:\\Users\\bob\\Documents", &dir, true));
}

TEST(SelectionCopy, DeepCopyWithFiltersButNotExclusions)
{
    CSelectionSet a;
    a.Select(L"C:\\x");
    a.Select(L"C:\\y");
    a.Deselect(L"C:\\y\\z");
    a.GetExclusionList().Add(L"C:\\Windows");
    CFilter f;
    wcscpy(f.name, L"F");
    a.AddFilter(f);
    CFilter job;
    job.MinimumSizeEnable = 1;
    a.SetJobFilter(job);

    CSelectionSet b;
    b.Select(L"E:\\old");
    b.CopyFrom(a);
    std::vector<std::wstring> listA = List(a), listB = List(b);
    // Both lists are sorted, so this test does not demand that a copy keeps the order of siblings.
    std::sort(listA.begin(), listA.end());
    std::sort(listB.begin(), listB.end());
    EXPECT_EQ(listA, listB);
    EXPECT_EQ(a.GetRoot().descendantCount, b.GetRoot().descendantCount);
    EXPECT_EQ(1, b.GetFilterCount());
    CFilter out;
    b.GetJobFilter(out);
    EXPECT_EQ(1, out.MinimumSizeEnable);
    EXPECT_EQ(0, b.GetExclusionList().GetSize());

    a.Select(L"C:\\new");
    EXPECT_EQ(listB.size(), List(b).size()) << "the copy does not share nodes";
}

TEST(SelectionClear, ClearKeepsTheExclusionList)
{
    CSelectionSet s;
    s.Select(L"C:\\x");
    s.GetExclusionList().Add(L"C:\\pagefile.sys");
    CFilter f;
    wcscpy(f.name, L"F");
    s.AddFilter(f);
    CFilter job;
    job.IncludeMaskEnable = 1;
    s.SetJobFilter(job);
    s.Clear(false);
    CFilter out;
    s.GetJobFilter(out);
    EXPECT_EQ(1, out.IncludeMaskEnable) << "the job filter stays unless asked";
    s.Clear(true);
    s.GetJobFilter(out);
    EXPECT_EQ(0, out.IncludeMaskEnable);
    // The filter is set again because the previous call emptied it; otherwise the plain Clear
    // would have nothing to remove.
    s.SetJobFilter(job);
    s.Clear();
    s.GetJobFilter(out);
    EXPECT_EQ(0, out.IncludeMaskEnable) << "a plain clear empties the job filter too";
    EXPECT_FALSE(s.HasSelection());
    EXPECT_EQ(1, s.GetExclusionList().GetSize());
}

TEST(SelectionDump, WritesEveryNodeWithItsMark)
{
    vyxtest::TempDir dir;
    CSelectionSet s;
    s.Select(L"C:\\Data");
    s.Deselect(L"C:\\Data\\Inner\\x");
    const std::wstring file = dir / L"select.txt";
    ASSERT_TRUE(s.DumpToFile(file.c_str()));
    // Binary mode keeps line ends as written, so a carriage return in the file would fail the
    // comparison.
    std::ifstream in(file.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The indent grows by two per level, from 5 for C: to 11 for x. Inner has no mark of its own
    // but shows "++" because it inherits from Data.
    EXPECT_EQ("     --Imp    C:\n"
              "       ++Exp    Data\n"
              "         ++Imp    Inner\n"
              "           --Exp    x\n"
              "\n",
              text.str());
}

TEST(SelectionTree, VeryDeepPathsDoNotExhaustTheStack)
{
    // A long path of one-letter folders: 12,000 components, inside what Windows allows (a
    // recursive walk overflowed the stack from about 10,000).
    std::wstring path = L"C:";
    for (int i = 0; i < 12000; ++i)
        path += L"\\a";
    CSelectionSet s;
    s.Select(path.c_str());
    // One more node below the deepest folder gives the list a second entry, so its "-" path is
    // built from the full depth too.
    s.Deselect((path + L"\\b").c_str());
    const std::vector<std::wstring> list = List(s);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(L"+" + path, list[0]);
    CSelectionSet copy;
    copy.CopyFrom(s);
    EXPECT_EQ(s.GetRoot().descendantCount, copy.GetRoot().descendantCount);
    vyxtest::TempDir dir;
    EXPECT_TRUE(s.DumpToFile((dir / L"deep.txt").c_str()));
    bool all = false;
    // Removing the top node takes the whole chain below it along, which must work without one
    // stack frame per level.
    s.RemoveNode(s.FindNode(L"C:", all));
    EXPECT_FALSE(s.HasSelection());
}
