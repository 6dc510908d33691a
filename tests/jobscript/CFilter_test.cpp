/*
 * Checks the file filter and the containers that hold filters, without touching a disk: find
 * records are built in memory with chosen sizes, times and attributes and handed to the matching
 * methods. Conditions are tested one kind at a time at their exact limits, then together with the
 * path. The later tests cover copying a filter and looking one up by name or index, both in the
 * collection and in a plain vector.
 */
#include <gtest/gtest.h>
#include "CFilter.h"
#include "CFilterCollection.h"

#include <stdexcept>
#include <string.h>
#include <vector>

namespace {

// Converts Unix seconds to a FILETIME, which counts units of 100 ns from 1601. One second becomes
// 10000000 units on top of the distance to 1970, so 1 gives 116444736010000000.
FILETIME FromUnix(__int64 seconds)
{
    ULARGE_INTEGER v;
    v.QuadPart = static_cast<ULONGLONG>(seconds * 10000000LL + 116444736000000000LL);
    FILETIME ft;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    return ft;
}

WIN32_FIND_DATAW File(const wchar_t* name, ULONGLONG size, __int64 created, __int64 accessed, __int64 written,
                      DWORD attributes = FILE_ATTRIBUTE_ARCHIVE)
{
    WIN32_FIND_DATAW fd = {};
    wcscpy(fd.cFileName, name);
    // A find record holds the size in two halves: 5000000000 bytes become 1 in the high part and
    // 705032704 in the low part.
    fd.nFileSizeLow = static_cast<DWORD>(size);
    fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    fd.ftCreationTime = FromUnix(created);
    fd.ftLastAccessTime = FromUnix(accessed);
    fd.ftLastWriteTime = FromUnix(written);
    fd.dwFileAttributes = attributes;
    return fd;
}

// Leaves the conditions switched off. The texts are copied into fixed arrays without a length
// check, so they must be short.
CFilter Named(const wchar_t* name, const wchar_t* path = L"")
{
    CFilter f;
    wcscpy(f.name, name);
    wcscpy(f.path, path);
    return f;
}

} // namespace

TEST(CFilter, ClearedFilterMatchesEveryFile)
{
    CFilter f;
    EXPECT_EQ(0, f.IncludeMaskEnable);
    EXPECT_STREQ(L"", f.name);
    EXPECT_TRUE(f.Matches(File(L"a.txt", 0, 0, 0, 0)));
    EXPECT_TRUE(f.Matches(File(L"big.iso", 5ull << 32, 1, 2, 3, FILE_ATTRIBUTE_HIDDEN)));
}

TEST(CFilter, LimitsAreInclusive)
{
    CFilter f;
    // The limit counts because its enable flag is set; 100 passes and 99 does not.
    f.MinimumSizeEnable = 1;
    f.MinimumSize = 100;
    EXPECT_TRUE(f.Matches(File(L"a", 100, 0, 0, 0)));
    EXPECT_FALSE(f.Matches(File(L"a", 99, 0, 0, 0)));
    f.MaximumSizeEnable = 1;
    f.MaximumSize = 5000000000LL;  // above 4 GiB: the size is compared in 64 bits
    EXPECT_TRUE(f.Matches(File(L"a", 5000000000ull, 0, 0, 0)));
    EXPECT_FALSE(f.Matches(File(L"a", 5000000001ull, 0, 0, 0)));
}

TEST(CFilter, EachDateRangeReadsItsOwnTime)
{
    const __int64 day = 86400, base = 1600000000;
    // Pairs each minimum and its flag with the position of the file time it should read.
    struct { LONG CFilter::*minEnable; __int64 CFilter::*minimum; int which; } ranges[] = {
        {&CFilter::CreateDateMinimumEnable, &CFilter::CreateDateMinimum, 0},
        {&CFilter::AccessDateMinimumEnable, &CFilter::AccessDateMinimum, 1},
        {&CFilter::ModifyDateMinimumEnable, &CFilter::ModifyDateMinimum, 2},
    };
    for (const auto& r : ranges) {
        CFilter f;
        f.*r.minEnable = 1;
        f.*r.minimum = base;
        // All three times start a day early, then only the one under test is raised to the limit.
        // A filter that read another time would still refuse the second file.
        __int64 t[3] = {base - day, base - day, base - day};
        EXPECT_FALSE(f.Matches(File(L"x", 1, t[0], t[1], t[2]))) << "range " << r.which;
        t[r.which] = base;
        EXPECT_TRUE(f.Matches(File(L"x", 1, t[0], t[1], t[2]))) << "range " << r.which;
    }
    CFilter upper;
    upper.ModifyDateMaximumEnable = 1;
    upper.ModifyDateMaximum = base;
    EXPECT_TRUE(upper.Matches(File(L"x", 1, 0, 0, base)));
    EXPECT_FALSE(upper.Matches(File(L"x", 1, 0, 0, base + 1)));
}

TEST(CFilter, MasksAndAttributes)
{
    CFilter f;
    f.IncludeMaskEnable = 1;
    // Masks are separated by semicolons and ignore case, so Report.DOC passes. The name
    // ~Report.doc fits both lists and is refused, so the exclude mask wins.
    wcscpy(f.IncludeMask, L"*.doc;*.xls");
    f.ExcludeMaskEnable = 1;
    wcscpy(f.ExcludeMask, L"~*");
    EXPECT_TRUE(f.Matches(File(L"Report.DOC", 1, 0, 0, 0)));
    EXPECT_FALSE(f.Matches(File(L"~Report.doc", 1, 0, 0, 0)));
    EXPECT_FALSE(f.Matches(File(L"notes.txt", 1, 0, 0, 0)));

    CFilter a;
    a.RequiredAttributesEnable = 1;
    // Each required bit must be present: archive alone fails. One excluded bit is enough to refuse
    // a file that has both.
    a.RequiredAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
    a.ExcludeAttributesEnable = 1;
    a.ExcludeAttributes = FILE_ATTRIBUTE_SYSTEM;
    EXPECT_TRUE(a.Matches(File(L"x", 1, 0, 0, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY)));
    EXPECT_FALSE(a.Matches(File(L"x", 1, 0, 0, 0, FILE_ATTRIBUTE_ARCHIVE)));
    EXPECT_FALSE(a.Matches(File(L"x", 1, 0, 0, 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)));
}

TEST(CFilter, PathAndNameChecks)
{
    // The component :? stands for one folder name, here ann.
    CFilter f = Named(L"Office", L"C:\\Users\\:?\\Documents");
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.doc");
    EXPECT_TRUE(f.MatchesPath(L"C:\\Users\\ann\\Documents\\x"));
    EXPECT_TRUE(f.MatchesPathAndFile(L"C:\\Users\\ann\\Documents\\a.doc", File(L"a.doc", 1, 0, 0, 0)));
    // The file itself fits the mask, so the refusal comes from the path.
    EXPECT_FALSE(f.MatchesPathAndFile(L"C:\\Temp\\a.doc", File(L"a.doc", 1, 0, 0, 0)));
    EXPECT_TRUE(f.IsNamed(L"Office"));
    EXPECT_FALSE(f.IsNamed(L"office")) << "IsNamed is case-sensitive";
}

TEST(CFilter, CopiesCarryTheWholeRecord)
{
    CFilter f = Named(L"n", L"p");
    f.MaximumSizeEnable = 1;
    f.MaximumSize = 77;
    wcscpy(f.ExcludeMask, L"*.x");
    CFilter copy(f);
    // Compares the raw record, including what lies behind the end of each text, so a member-wise
    // copy of the strings alone would not do.
    EXPECT_EQ(0, memcmp(static_cast<JBR_FILTER*>(&copy), static_cast<JBR_FILTER*>(&f), sizeof(JBR_FILTER)));
    copy.Clear();
    EXPECT_STREQ(L"", copy.ExcludeMask);
    EXPECT_EQ(0, copy.MaximumSize);
}

TEST(CFilterCollection, NamesAreUniqueIgnoringCase)
{
    CFilterCollection c;
    EXPECT_TRUE(c.Add(Named(L"OFFICE")));
    // The second spelling is refused and the first stays, as the count and the later GetAt(0)
    // show.
    EXPECT_FALSE(c.Add(Named(L"Office")));
    EXPECT_EQ(1, c.GetCount());
    EXPECT_TRUE(c.Add(Named(L"Music")));
    CFilter out;
    ASSERT_TRUE(c.Find(L"music", out));
    EXPECT_STREQ(L"Music", out.name);
    EXPECT_TRUE(c.GetAt(0, out));
    EXPECT_STREQ(L"OFFICE", out.name);
    // With two entries, index 2 is the first one out of range; the collection answers false
    // instead of throwing.
    EXPECT_FALSE(c.GetAt(2, out));
    EXPECT_FALSE(c.GetAt(-1, out));

    CStringArray names;
    c.GetNames(names);
    ASSERT_EQ(2, names.GetSize());
    EXPECT_STREQ(L"OFFICE", names[0]);
    EXPECT_STREQ(L"Music", names[1]);

    CFilterCollection other;
    other.Copy(c);
    EXPECT_TRUE(c.Remove(L"office"));
    EXPECT_FALSE(c.Remove(L"office"));
    EXPECT_EQ(1, c.GetCount());
    EXPECT_EQ(2, other.GetCount()) << "a copy is independent";
}

TEST(FilterArrays, FindByNameAndCopyAt)
{
    std::vector<CFilter> filters = {Named(L"Pictures"), Named(L"Video")};
    CFilter out;
    EXPECT_TRUE(FindFilterByName(filters, L"VIDEO", out));
    EXPECT_STREQ(L"Video", out.name);
    EXPECT_FALSE(FindFilterByName(filters, L"Audio", out));
    EXPECT_STREQ(L"Pictures", CopyFilterAt(filters, 0).name);
    // Unlike the collection's GetAt, this helper returns the filter by value and reports a bad
    // index with an exception.
    EXPECT_THROW(CopyFilterAt(filters, 2), std::invalid_argument);
    EXPECT_THROW(CopyFilterAt(filters, -1), std::invalid_argument);
}
