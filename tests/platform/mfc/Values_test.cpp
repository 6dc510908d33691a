// The layer's value classes: geometry, times and dates, and the collection templates.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxtempl.h>
#include <atltime.h>
#include <atlcomtime.h>

namespace {

TEST(Geometry, RectanglesPointsAndSizesCombine)
{
    // Width is right minus left, 110 - 10 = 100, and height is bottom minus top, 70 - 20 = 50. The
    // centre is the mean of opposite sides: (10 + 110) / 2 = 60 and (20 + 70) / 2 = 45.
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(100, r.Width());
    EXPECT_EQ(50, r.Height());
    EXPECT_EQ(CSize(100, 50), r.Size());
    EXPECT_EQ(CPoint(60, 45), r.CenterPoint());
    EXPECT_TRUE(r.PtInRect(CPoint(10, 20)));
    EXPECT_FALSE(r.PtInRect(CPoint(110, 20))) << "right and bottom lie outside";

    // The sum is a new rectangle and r keeps its place; the checks below still count on the old r.
    CRect moved = r + CPoint(5, -5);
    EXPECT_EQ(CRect(15, 15, 115, 65), moved);
    CRect grown(r);
    // Each side moves outward, so the width grows by 4 and the height by 6. The four-argument
    // deflate names left, top, right and bottom separately and undoes it exactly.
    grown.InflateRect(2, 3);
    EXPECT_EQ(CRect(8, 17, 112, 73), grown);
    grown.DeflateRect(2, 3, 2, 3);
    EXPECT_EQ(r, grown);
    // The intersection takes the larger left and top and the smaller right and bottom. The union
    // is the bounding box, so it also covers ground that lies in neither rectangle.
    EXPECT_EQ(CRect(60, 20, 110, 70), r & CRect(60, 0, 200, 200));
    EXPECT_EQ(CRect(0, 0, 110, 70), r | CRect(0, 0, 5, 5));
    // Left 50 exceeds right 10 and top 40 exceeds bottom 5, so both pairs are swapped.
    CRect flipped(50, 40, 10, 5);
    flipped.NormalizeRect();
    EXPECT_EQ(CRect(10, 5, 50, 40), flipped);
    // Null needs all four sides at zero; empty needs only a width or height that is not positive.
    CRect empty;
    EXPECT_TRUE(empty.IsRectEmpty());
    EXPECT_TRUE(empty.IsRectNull());
    // Unlike the operators, this changes r itself, keeping its 100 by 50 size, so it comes after
    // the other uses of r.
    r.MoveToXY(0, 0);
    EXPECT_EQ(CRect(0, 0, 100, 50), r);

    CPoint p(3, 4);
    p += CSize(1, 1);
    EXPECT_EQ(CPoint(4, 5), p);
    EXPECT_EQ(CSize(2, 3), CPoint(6, 8) - CPoint(4, 5));
    EXPECT_EQ(CPoint(-4, -5), -p);
    // As a WORD, -7 is 65529. The point has to read each half as a signed short to get -7 back, as
    // happens on screens left of the primary one.
    CPoint fromLParam(MAKELPARAM(static_cast<WORD>(-7), 9));
    EXPECT_EQ(CPoint(-7, 9), fromLParam) << "signed halves of a mouse lParam";
}

TEST(Time, LocalTimeRoundTripsThroughItsFields)
{
    CTime t(2024, 2, 29, 13, 45, 30);
    EXPECT_EQ(2024, t.GetYear());
    EXPECT_EQ(2, t.GetMonth());
    EXPECT_EQ(29, t.GetDay());
    EXPECT_EQ(13, t.GetHour());
    EXPECT_EQ(45, t.GetMinute());
    EXPECT_EQ(30, t.GetSecond());
    EXPECT_EQ(5, t.GetDayOfWeek()) << "29 February 2024 was a Thursday (1 = Sunday)";
    EXPECT_EQ(L"2024-02-29 13:45:30", CStringW(t.Format(L"%Y-%m-%d %H:%M:%S")));

    // 13:45:30 on 29 February plus 1 day 02:03:04 is 15:48:34 on 1 March, so the sum also crosses
    // the end of a leap month. The span's getters return what is left after the larger units: 2
    // hours, not 26.
    CTime later = t + CTimeSpan(1, 2, 3, 4);
    EXPECT_EQ(CTimeSpan(1, 2, 3, 4), later - t);
    EXPECT_EQ(1, (later - t).GetDays());
    EXPECT_EQ(2, (later - t).GetHours());
    EXPECT_EQ(L"1 days, 02:03:04", CStringW((later - t).Format(L"%D days, %H:%M:%S")));
    SYSTEMTIME st = {};
    ASSERT_TRUE(later.GetAsSystemTime(st));
    EXPECT_EQ(3, st.wMonth);
    EXPECT_EQ(1, st.wDay);
    EXPECT_EQ(CTime(st), later);
}

TEST(Time, BadFieldsAreRefusedAndOldSystemTimesGiveZero)
{
    // One field is out of range in each row: month 13, day 0, hour 24, and a year before 1900.
    const int cases[][6] = {{2024, 13, 1, 0, 0, 0}, {2024, 1, 0, 0, 0, 0}, {2024, 1, 1, 24, 0, 0}, {1800, 1, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        bool thrown = false;
        // MFC throws its exceptions by pointer, so whoever catches one must release it with
        // Delete.
        try {
            CTime t(c[0], c[1], c[2], c[3], c[4], c[5]);
        } catch (CException* e) {
            thrown = true;
            e->Delete();
        }
        EXPECT_TRUE(thrown) << c[0] << "-" << c[1] << "-" << c[2] << " " << c[3];
    }
    // The third member is the day of the week, so this is 1 January 1601. This constructor answers
    // a year that is too early with time 0 instead of throwing.
    SYSTEMTIME old = {1601, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, CTime(old).GetTime());
}

TEST(OleDateTime, FieldsValidityAndArithmetic)
{
    // 1900 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
    // Year 99 lies just below the first year the type accepts, 100, and 9999 is the last.
    struct Case
    {
        int y, m, d;
        bool valid;
    } cases[] = {
        {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {99, 1, 1, false}, {9999, 12, 31, true}, {1899, 12, 30, true},
    };
    for (const Case& c : cases) {
        // A bad date does not throw here as it does with CTime; it only sets the status, so the
        // fields are compared for valid rows alone.
        COleDateTime d(c.y, c.m, c.d, 0, 0, 0);
        EXPECT_EQ(c.valid ? COleDateTime::valid : COleDateTime::invalid, d.GetStatus()) << c.y << "-" << c.m << "-" << c.d;
        if (c.valid) {
            EXPECT_EQ(c.y, d.GetYear());
            EXPECT_EQ(c.m, d.GetMonth());
            EXPECT_EQ(c.d, d.GetDay());
        }
    }
    EXPECT_EQ(0.0, static_cast<DATE>(COleDateTime(1899, 12, 30, 0, 0, 0))) << "the day DATE counts from";
    // 1 January 1900 is two days after day 0, and 6 of 24 hours add 0.25.
    EXPECT_EQ(2.25, static_cast<DATE>(COleDateTime(1900, 1, 1, 6, 0, 0)));
    // Below zero the whole part counts days back while the fraction still counts forward within
    // the day: -1 for the 29th and 0.75 for 18:00 give -1.75, not -0.25.
    COleDateTime before(1899, 12, 29, 18, 0, 0);  // a negative DATE
    EXPECT_EQ(-1.75, static_cast<DATE>(before));
    EXPECT_EQ(18, before.GetHour());

    COleDateTime d(2024, 2, 28, 23, 30, 0);
    // 23:30 plus one hour is 00:30 on the leap day, which is day 31 + 29 = 60 of the year.
    COleDateTime next = d + COleDateTimeSpan(0, 1, 0, 0);
    EXPECT_EQ(29, next.GetDay());
    EXPECT_EQ(0, next.GetHour());
    EXPECT_EQ(30, next.GetMinute());
    EXPECT_EQ(5, next.GetDayOfWeek());
    EXPECT_EQ(60, next.GetDayOfYear());
    // GetHours gives the 12 hours beyond the two whole days; GetTotalDays gives the whole span as
    // a fraction.
    COleDateTimeSpan span = COleDateTime(2024, 3, 1, 12, 0, 0) - COleDateTime(2024, 2, 28, 0, 0, 0);
    EXPECT_EQ(2, span.GetDays());
    EXPECT_EQ(12, span.GetHours());
    EXPECT_DOUBLE_EQ(2.5, span.GetTotalDays());
    EXPECT_TRUE(COleDateTime(2024, 1, 1, 0, 0, 0) < COleDateTime(2024, 1, 2, 0, 0, 0));
    EXPECT_TRUE(before < COleDateTime(1899, 12, 30, 0, 0, 0)) << "negative dates order correctly";

    // SYSTEMTIME counts weekdays from Sunday = 0, one less than GetDayOfWeek, so 5 becomes 4.
    SYSTEMTIME st = {};
    ASSERT_TRUE(next.GetAsSystemTime(st));
    EXPECT_EQ(2024, st.wYear);
    EXPECT_EQ(4, st.wDayOfWeek) << "Thursday";
    EXPECT_EQ(L"2024-02-29 00:30", CStringW(next.Format(L"%Y-%m-%d %H:%M")));
}

TEST(OleDateTime, ParsingAndInvalidValues)
{
    COleDateTime d;
    // The fixed locale keeps the result independent of the user's regional settings.
    EXPECT_TRUE(d.ParseDateTime(L"2024-02-29 10:20:30", 0, MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
    EXPECT_EQ(COleDateTime::valid, d.GetStatus());
    EXPECT_EQ(2024, d.GetYear());
    EXPECT_EQ(20, d.GetMinute());
    // A failed parse does not keep the earlier good value: the status turns invalid, the getters
    // return -1 and Format returns a fixed text.
    EXPECT_FALSE(d.ParseDateTime(L"not a date"));
    EXPECT_EQ(COleDateTime::invalid, d.GetStatus());
    EXPECT_EQ(-1, d.GetYear());
    EXPECT_EQ(L"Invalid DateTime", d.Format(L"%Y"));
    COleDateTime plus = d + COleDateTimeSpan(1.0);
    EXPECT_EQ(COleDateTime::invalid, plus.GetStatus()) << "arithmetic keeps an invalid value invalid";
}

TEST(Collections, ArrayGrowsInsertsAndRefusesBadIndexes)
{
    CArray<int> a;
    for (int i = 0; i < 5; i++)
        a.Add(i * 10);
    // 0 10 20 30 40 becomes 0 5 10 20 30 40, and then index 3, the 20, goes.
    a.InsertAt(1, 5);
    a.RemoveAt(3);
    EXPECT_EQ(5, a.GetSize());
    const int expected[] = {0, 5, 10, 30, 40};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(expected[i], a[i]) << "index " << i;
    // Writing at 7 stretches the array from 5 to 8 elements and zeroes the skipped 5 and 6. Index
    // 8 is then the first bad one.
    a.SetAtGrow(7, 70);
    EXPECT_EQ(8, a.GetSize());
    EXPECT_EQ(0, a[6]);
    bool thrown = false;
    try {
        a.GetAt(8);
    } catch (CException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);

    CArray<CString, const CString&> names;
    names.Add(L"b");
    names.InsertAt(0, L"a");
    EXPECT_EQ(L"a", names[0]);
    // Only the address is stored, so names must not grow or shift while ptrs is in use.
    CTypedPtrArray<CPtrArray, CString*> ptrs;
    ptrs.Add(&names[1]);
    EXPECT_EQ(L"b", *ptrs[0]);
}

TEST(Collections, ListWalksBothWaysAndFinds)
{
    CList<int> list;
    list.AddTail(2);
    list.AddTail(3);
    list.AddHead(1);
    POSITION pos3 = list.Find(3);
    ASSERT_NE(nullptr, pos3);
    // The list was 1 2 3; the new element goes in front of the found one without disturbing its
    // position.
    list.InsertBefore(pos3, 25);
    std::vector<int> forward, backward;
    // GetNext returns the current element and moves pos on, leaving it NULL after the last;
    // GetPrev does the same towards the head.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        forward.push_back(list.GetNext(pos));
    for (POSITION pos = list.GetTailPosition(); pos;)
        backward.push_back(list.GetPrev(pos));
    EXPECT_EQ((std::vector<int>{1, 2, 25, 3}), forward);
    EXPECT_EQ((std::vector<int>{3, 25, 2, 1}), backward);
    EXPECT_EQ(1, list.RemoveHead());
    EXPECT_EQ(3, list.RemoveTail());
    EXPECT_EQ(2, list.GetCount());
    // 2 and 25 remain at indexes 0 and 1, so index 2 is past the end.
    EXPECT_EQ(nullptr, list.FindIndex(2));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(Collections, MapLooksUpReplacesRemovesAndWalks)
{
    // Keys are kept as CString but passed as plain strings, so a literal finds its entry by text,
    // not by address.
    CMap<CString, LPCTSTR, int, int> map;
    map[L"one"] = 1;
    map.SetAt(L"two", 2);
    // Setting a key that exists replaces its value, so the count stays at 2.
    map.SetAt(L"one", 11);
    int value = 0;
    EXPECT_TRUE(map.Lookup(L"one", value));
    EXPECT_EQ(11, value);
    EXPECT_FALSE(map.Lookup(L"three", value));
    EXPECT_EQ(2, map.GetCount());
    CString key;
    int n = 0, sum = 0;
    // The order of a walk is not defined, so only the number of entries and the sum, 11 + 2 = 13,
    // are checked.
    for (POSITION pos = map.GetStartPosition(); pos;) {
        map.GetNextAssoc(pos, key, value);
        ++n;
        sum += value;
    }
    EXPECT_EQ(2, n);
    EXPECT_EQ(13, sum);
    EXPECT_TRUE(map.RemoveKey(L"one"));
    EXPECT_FALSE(map.RemoveKey(L"one"));
    EXPECT_EQ(1, map.GetCount());

    CMap<void*, void*, void*, void*> pointers;
    int a = 0, b = 0;
    pointers[&a] = &b;
    void* found = NULL;
    EXPECT_TRUE(pointers.Lookup(&a, found));
    EXPECT_EQ(&b, found);
}

} // namespace
