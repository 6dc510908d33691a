// The filter page: sizes in their largest exact unit, date pickers with and without a date, name
// masks, excluded attributes, and the range checks that keep the page open.
#include "CPropFilter.h"
#include "OptionsIds.h"
#include "OptionsTestSupport.h"

#include <atltime.h>
#include <memory>

using namespace optest;
using vyxtest::GetText;

namespace {

// The conversion between bytes and a value with a unit is tested first, as plain functions without
// a window. The other tests show CPropFilter in a property sheet: the page takes the job filter
// from the script, the callback changes the controls, and the filter is read back from the script
// once the sheet has closed. Where input breaks a range rule, the page must refuse to be left,
// show a message and stay active. The picker helpers work on the page's window handle, so they can
// be used only while the sheet is open.
TEST(SizeUnits, LargestExactUnit)
{
    struct Case
    {
        __int64 bytes;
        __int64 value;
        // The unit is the power of 1024: 0 for bytes, 1 for KB, 2 for MB, 3 for GB. Thus
        // 3221225472 is 3 times 1024 cubed, or 3 GB, while 1536 is no whole number of KB and stays
        // in bytes. Exactly 1024 bytes and exactly 1024 KB also keep the smaller unit.
        int unit;
    } const cases[] = {{3221225472LL, 3, 3}, {1073741824LL, 1, 3}, {1048576LL, 1024, 1}, {2097152LL, 2, 2},
                       {1536, 1536, 0},       {1024, 1024, 0},      {2048, 2, 1},          {0, 0, 0},
                       {-5, -5, 0}};
    for (const Case& c : cases) {
        __int64 value = 0;
        int unit = -1;
        SplitSizeUnit(c.bytes, value, unit);
        EXPECT_EQ(c.value, value) << c.bytes;
        EXPECT_EQ(c.unit, unit) << c.bytes;
        __int64 back = 0;
        // Negative sizes are split unchanged but have no way back, since ApplySizeUnit refuses
        // them, as the last check of this test shows.
        if (c.bytes >= 0) {
            EXPECT_TRUE(ApplySizeUnit(value, unit, back));
            EXPECT_EQ(c.bytes, back);
        }
    }
    __int64 bytes = 0;
    EXPECT_FALSE(ApplySizeUnit(8589934592LL, 3, bytes)) << "2^33 GB does not fit 64 bits";
    // One less than the refused value: 2^33 - 1 GB is 2^63 - 2^30 bytes, which still fits, while
    // 2^33 GB is 2^63, one more than a signed 64-bit number can hold.
    EXPECT_TRUE(ApplySizeUnit(8589934591LL, 3, bytes));
    EXPECT_FALSE(ApplySizeUnit(-1, 1, bytes));
}

class FilterPageTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_script.reset(new CJobScript());
    }
    void TearDown() override
    {
        m_script.reset();
        WindowTest::TearDown();
    }
    CJobScript& Script() { return *m_script; }
    std::unique_ptr<CJobScript> m_script;
};

// Finds the check box that the picker holds as a child window of class Button. When there is none
// the result is NULL, and the click sent to it does nothing.
HWND PickerCheck(HWND hPage, int nId)
{
    return ::FindWindowExW(::GetDlgItem(hPage, nId), NULL, L"Button", NULL);
}

// The picker answers GDT_VALID only while its check box is on; the date itself is not used.
bool PickerHasDate(HWND hPage, int nId)
{
    SYSTEMTIME st = {};
    return ::SendDlgItemMessageW(hPage, nId, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
}

// A click toggles the check box, so it is sent only when the picker has no date; clicking a picker
// that is already on would clear it. The time fields are left at zero.
void SetPickerDate(HWND hPage, int nId, int year, int month, int day)
{
    if (!PickerHasDate(hPage, nId))
        ::SendMessageW(PickerCheck(hPage, nId), BM_CLICK, 0, 0);
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    ::SendDlgItemMessageW(hPage, nId, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

TEST_F(FilterPageTest, ShowsTheFilterAndStoresItBack)
{
    // Setting TZ to nothing removes it, and _tzset makes the runtime work out its time zone again.
    // This has to come before CTime turns a local date into seconds.
    _wputenv(L"TZ=");
    _tzset();
    CFilter f;
    wcscpy_s(f.name, L"job filter");
    f.MinimumSizeEnable = 1;
    // 3 times 1024 cubed, expected in the page as "3" with the unit GB.
    f.MinimumSize = 3221225472LL;
    f.MaximumSizeEnable = 0;
    f.ModifyDateMinimumEnable = 1;
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 15;
    f.ModifyDateMinimum = CTime(st).GetTime();
    f.IncludeMaskEnable = 1;
    wcscpy_s(f.IncludeMask, L"*.doc;*.txt");
    f.ExcludeMaskEnable = 0;
    wcscpy_s(f.ExcludeMask, L"ignored");
    f.ExcludeAttributesEnable = 1;
    f.ExcludeAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    // The required attributes and the name have no control that this test touches; they are set so
    // that the checks at the end can show that storing the page leaves them alone.
    f.RequiredAttributesEnable = 1;
    f.RequiredAttributes = 0x20;
    Script().SetJobFilter(f);
    CPropFilter page(&Script());
    std::wstring minText, minUnit, include, exclude;
    // The flags start as the opposite of the values expected, so a callback that never ran would
    // not pass.
    bool maxOff = false, excludeOff = false, modifiedFrom = false, createdFrom = true;
    int readOnly = -1, hidden = -1, system = -1, rows = 0;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        minText = GetText(h, IDC_FLT_MIN_SIZE);
        minUnit = ComboSelection(h, IDC_FLT_MIN_UNIT);
        maxOff = !IsEnabled(h, IDC_FLT_MAX_SIZE) && !IsEnabled(h, IDC_FLT_MAX_UNIT);
        include = GetText(h, IDC_FLT_INCLUDE);
        exclude = GetText(h, IDC_FLT_EXCLUDE);
        excludeOff = !IsEnabled(h, IDC_FLT_EXCLUDE);
        modifiedFrom = PickerHasDate(h, IDC_FLT_MODIFIED_FROM);
        createdFrom = PickerHasDate(h, IDC_FLT_CREATED_FROM);
        rows = page.m_attributes.GetItemCount();
        // Rows 0, 1 and 2 are read-only, hidden and system, matching the attribute bits checked
        // after storing.
        readOnly = page.m_attributes.GetCheck(0);
        hidden = page.m_attributes.GetCheck(1);
        system = page.m_attributes.GetCheck(2);
        Shot(sheet.m_hWnd);
        // Changes: a maximum of 4 MB, the read-only row instead of the hidden one, an exclude
        // mask, the modification date cleared, a creation date set.
        vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_CHECKED);
        // Typed after the box is checked, because the size and its unit are disabled while the box
        // is off.
        vyxtest::TypeText(h, IDC_FLT_MAX_SIZE, L"4");
        vyxtest::SelectItem(h, IDC_FLT_MAX_UNIT, 2);
        vyxtest::TypeText(h, IDC_FLT_MIN_SIZE, L"1536");
        vyxtest::SelectItem(h, IDC_FLT_MIN_UNIT, 0);
        page.m_attributes.SetCheck(0, TRUE);
        page.m_attributes.SetCheck(1, FALSE);
        vyxtest::SetCheck(h, IDC_FLT_EXCLUDE_CHECK, BST_CHECKED);
        vyxtest::TypeText(h, IDC_FLT_EXCLUDE, L"*.tmp");
        ::SendMessageW(PickerCheck(h, IDC_FLT_MODIFIED_FROM), BM_CLICK, 0, 0);
        SetPickerDate(h, IDC_FLT_CREATED_FROM, 2023, 1, 2);
    });
    EXPECT_EQ(L"3", minText);
    EXPECT_EQ(L"GB", minUnit);
    EXPECT_TRUE(maxOff);
    EXPECT_EQ(L"*.doc;*.txt", include);
    EXPECT_EQ(L"", exclude) << "a mask that is off shows nothing";
    EXPECT_TRUE(excludeOff);
    EXPECT_TRUE(modifiedFrom);
    EXPECT_FALSE(createdFrom);
    EXPECT_EQ(3, rows);
    EXPECT_EQ(FALSE, readOnly);
    EXPECT_EQ(TRUE, hidden);
    EXPECT_EQ(TRUE, system);
    CFilter out;
    Script().GetJobFilter(out);
    EXPECT_EQ(1, out.MinimumSizeEnable);
    EXPECT_EQ(1536, out.MinimumSize);
    EXPECT_EQ(1, out.MaximumSizeEnable);
    // The 4 typed with unit 2 must be stored in bytes, as 4194304.
    EXPECT_EQ(4LL * 1024 * 1024, out.MaximumSize);
    EXPECT_EQ(1, out.ExcludeMaskEnable);
    EXPECT_EQ(L"*.tmp", std::wstring(out.ExcludeMask));
    EXPECT_EQ(L"*.doc;*.txt", std::wstring(out.IncludeMask));
    EXPECT_EQ(1, out.ExcludeAttributesEnable);
    // Read-only was switched on, hidden off, and system was left as it was, so these two bits
    // remain.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), out.ExcludeAttributes);
    EXPECT_EQ(0, out.ModifyDateMinimumEnable) << "a cleared date stores no date";
    EXPECT_EQ(0, out.ModifyDateMinimum);
    EXPECT_EQ(1, out.CreateDateMinimumEnable);
    st = {};
    st.wYear = 2023;
    st.wMonth = 1;
    st.wDay = 2;
    // Dividing by the 86400 seconds of a day compares day numbers and leaves a differing time of
    // day out of account.
    EXPECT_EQ(CTime(st).GetTime() / 86400, out.CreateDateMinimum / 86400) << "the day chosen";
    EXPECT_EQ(L"job filter", std::wstring(out.name)) << "fields the page does not edit stay";
    EXPECT_EQ(1, out.RequiredAttributesEnable);
    EXPECT_EQ(0x20u, out.RequiredAttributes);
}

// A range is refused only when its lower end lies above its upper end, so equal dates, equal sizes
// and a single date all let the page go.
TEST_F(FilterPageTest, RangeChecksKeepThePageOpen)
{
    struct Case
    {
        const wchar_t* name;
        std::function<void(HWND)> input;
        UINT message;  // 0: the page may be left
    };
    const Case cases[] = {
        {L"created", [](HWND h) { SetPickerDate(h, IDC_FLT_CREATED_FROM, 2024, 5, 2); SetPickerDate(h, IDC_FLT_CREATED_UNTIL, 2024, 5, 1); }, IDS_FLT_CREATED_RANGE},
        {L"modified", [](HWND h) { SetPickerDate(h, IDC_FLT_MODIFIED_FROM, 2024, 5, 2); SetPickerDate(h, IDC_FLT_MODIFIED_UNTIL, 2023, 5, 1); }, IDS_FLT_MODIFIED_RANGE},
        {L"accessed", [](HWND h) { SetPickerDate(h, IDC_FLT_ACCESSED_FROM, 2024, 5, 2); SetPickerDate(h, IDC_FLT_ACCESSED_UNTIL, 2024, 1, 1); }, IDS_FLT_ACCESSED_RANGE},
        {L"equal dates", [](HWND h) { SetPickerDate(h, IDC_FLT_CREATED_FROM, 2024, 5, 2); SetPickerDate(h, IDC_FLT_CREATED_UNTIL, 2024, 5, 2); }, 0},
        {L"one date", [](HWND h) { SetPickerDate(h, IDC_FLT_ACCESSED_UNTIL, 2001, 1, 1); }, 0},
        {L"5 MB over 4096 KB", [](HWND h) {
             // Sizes are compared in bytes, not as typed: 5 MB is 5242880 and 4096 KB is 4194304,
             // so the minimum is too large although 5 is less than 4096.
             vyxtest::SetCheck(h, IDC_FLT_MIN_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MIN_SIZE, L"5"); vyxtest::SelectItem(h, IDC_FLT_MIN_UNIT, 2);
             vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MAX_SIZE, L"4096"); vyxtest::SelectItem(h, IDC_FLT_MAX_UNIT, 1); }, IDS_FLT_SIZE_RANGE},
        {L"4 MB and 4096 KB", [](HWND h) {
             // Both ends come to 4194304 bytes, and an equal minimum and maximum are allowed.
             vyxtest::SetCheck(h, IDC_FLT_MIN_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MIN_SIZE, L"4"); vyxtest::SelectItem(h, IDC_FLT_MIN_UNIT, 2);
             vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MAX_SIZE, L"4096"); vyxtest::SelectItem(h, IDC_FLT_MAX_UNIT, 1); }, 0},
        {L"negative in a disabled field", [](HWND h) {
             // The value is typed while the field is enabled and the box is then cleared, which
             // shows that a disabled field is still checked for a negative number.
             vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MAX_SIZE, L"-3");
             vyxtest::SetCheck(h, IDC_FLT_MAX_SIZE_CHECK, BST_UNCHECKED); }, IDS_FLT_SIZE_NEGATIVE},
        {L"bytes beyond 64 bits", [](HWND h) {
             // The number itself fits 64 bits, but multiplied by 1024 cubed it comes to about 9.7
             // times 10^21, above the limit of about 9.2 times 10^18. It gets the same message as
             // a negative size.
             vyxtest::SetCheck(h, IDC_FLT_MIN_SIZE_CHECK, BST_CHECKED); vyxtest::TypeText(h, IDC_FLT_MIN_SIZE, L"9000000000000"); vyxtest::SelectItem(h, IDC_FLT_MIN_UNIT, 3); }, IDS_FLT_SIZE_NEGATIVE},
    };
    for (const Case& c : cases) {
        m_script.reset(new CJobScript());
        CPropFilter page(&Script());
        // A second page is needed only as a place to switch to, since leaving the first page is
        // what starts the checks.
        CPropFilter second(&Script());
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        int active = -1;
        RunSheet({&page, &second}, [&](CPropertySheet& sheet) {
            HWND h = ShowPage(sheet, page);
            c.input(h);
            sheet.SetActivePage(1);
            vyxtest::PumpPending();
            // Read before the sheet is closed below: 0 means that the first page held on, 1 that
            // it let go.
            active = sheet.GetActiveIndex();
            if (c.message == IDS_FLT_SIZE_RANGE)
                Shot(sheet.m_hWnd, L"refused");
            // Cancel is used because a refused page still holds its bad values.
            vyxtest::Click(sheet.m_hWnd, IDCANCEL);
        });
        EXPECT_EQ(c.message ? 0 : 1, active) << c.name;
        if (c.message) {
            ASSERT_FALSE(boxes.Boxes().empty()) << c.name;
            // (A page switch made with PSM_SETCURSEL asks a refusing page twice under Wine.)
            for (const auto& box : boxes.Boxes())
                EXPECT_EQ(LangText(c.message), box.text) << c.name;
        } else {
            EXPECT_TRUE(boxes.Boxes().empty()) << c.name;
        }
    }
}

// The last 30 of the 3100 characters must be dropped by the field itself, and the 3070 left must
// then reach the script without being cut again.
TEST_F(FilterPageTest, MasksAreLimitedTo3070Characters)
{
    CPropFilter page(&Script());
    std::wstring typed;
    RunSheet({&page}, [&](CPropertySheet& sheet) {
        HWND h = ShowPage(sheet, page);
        vyxtest::SetCheck(h, IDC_FLT_INCLUDE_CHECK, BST_CHECKED);
        vyxtest::TypeText(h, IDC_FLT_INCLUDE, std::wstring(3100, L'a'));
        typed = GetText(h, IDC_FLT_INCLUDE);
    });
    EXPECT_EQ(3070u, typed.size()) << "the edit takes no more";
    CFilter out;
    Script().GetJobFilter(out);
    EXPECT_EQ(1, out.IncludeMaskEnable);
    EXPECT_EQ(3070u, wcslen(out.IncludeMask));
}

} // namespace
