/*
 * Moves a job filter between the script and the controls of a property page. OnInitDialog reads it
 * into m_filter, and four Exchange methods, each with a load and a save direction, pass its parts
 * on: sizes and masks through members that UpdateData carries to the controls, dates and
 * attributes directly. OnKillActive refreshes the members and has ValidateRanges check them before
 * OnOK saves, so the save direction relies on values already fetched and checked.
 */
#include "CPropFilter.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"

#include <atltime.h>

using namespace options;

namespace {

const __int64 kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;

// One pair of date limits: two picker ids and, as pointers to members, the filter fields behind
// them. ExchangeDates and ValidateRanges both loop over the table, so neither names a date field
// itself.
struct DatePair
{
    int nFrom, nUntil;
    long JBR_FILTER::*pFromEnable;
    __int64 JBR_FILTER::*pFrom;
    long JBR_FILTER::*pUntilEnable;
    __int64 JBR_FILTER::*pUntil;
    UINT nRangeMessage;
};

const DatePair kDates[] = {
    {IDC_FLT_CREATED_FROM, IDC_FLT_CREATED_UNTIL, &JBR_FILTER::CreateDateMinimumEnable, &JBR_FILTER::CreateDateMinimum,
     &JBR_FILTER::CreateDateMaximumEnable, &JBR_FILTER::CreateDateMaximum, IDS_FLT_CREATED_RANGE},
    {IDC_FLT_MODIFIED_FROM, IDC_FLT_MODIFIED_UNTIL, &JBR_FILTER::ModifyDateMinimumEnable, &JBR_FILTER::ModifyDateMinimum,
     &JBR_FILTER::ModifyDateMaximumEnable, &JBR_FILTER::ModifyDateMaximum, IDS_FLT_MODIFIED_RANGE},
    {IDC_FLT_ACCESSED_FROM, IDC_FLT_ACCESSED_UNTIL, &JBR_FILTER::AccessDateMinimumEnable, &JBR_FILTER::AccessDateMinimum,
     &JBR_FILTER::AccessDateMaximumEnable, &JBR_FILTER::AccessDateMaximum, IDS_FLT_ACCESSED_RANGE}};

struct AttributeRow
{
    UINT nName, nDescription;
    DWORD dwAttribute;
};
const AttributeRow kAttributes[] = {{IDS_FLT_READONLY, IDS_FLT_READONLY_DESC, FILE_ATTRIBUTE_READONLY},
                                    {IDS_FLT_HIDDEN, IDS_FLT_HIDDEN_DESC, FILE_ATTRIBUTE_HIDDEN},
                                    {IDS_FLT_SYSTEM, IDS_FLT_SYSTEM_DESC, FILE_ATTRIBUTE_SYSTEM}};

// The date a picker holds, in seconds since 1970; false when it holds none.
bool PickerDate(HWND hPicker, __int64& seconds)
{
    SYSTEMTIME st = {};
    if (::SendMessageW(hPicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
        return false;
    // CTime takes the picker's fields as local time while GetTime counts from 1970 in UTC, so a
    // stored date can show differently in another time zone.
    seconds = CTime(st).GetTime();
    return true;
}

} // namespace

// Tries the units from the largest down and takes the first that divides without remainder, so
// nothing is rounded: 1572864 bytes is not whole in MB and comes out as 1536 KB, while 1500 stays
// in bytes. A negative count is passed through in bytes.
void SplitSizeUnit(__int64 v, __int64& value, int& unit)
{
    value = v;
    unit = 0;
    if (v < 0)
        return;
    if (v >= kGB && v % kGB == 0) {
        value = v / kGB;
        unit = 3;
    } else if (v > kMB && v % kMB == 0) {
        value = v / kMB;
        unit = 2;
    } else if (v > kKB && v % kKB == 0) {
        value = v / kKB;
        unit = 1;
    }
}

bool ApplySizeUnit(__int64 v, int unit, __int64& bytes)
{
    const int shift = unit == 3 ? 30 : unit == 2 ? 20 : unit == 1 ? 10 : 0;
    // The limit is tested before the shift, which could otherwise overflow. In GB the largest
    // value is INT64_MAX >> 30 = 8589934591; one more fails and gives INT64_MAX, while a negative
    // value comes back unchanged. A unit outside 1 to 3, such as the -1 of an empty selection,
    // counts as bytes.
    if (v < 0 || v > (INT64_MAX >> shift)) {
        bytes = v < 0 ? v : INT64_MAX;
        return false;
    }
    bytes = v << shift;
    return true;
}

__int64 ApplySizeUnit(__int64 v, int unit)
{
    __int64 bytes = 0;
    ApplySizeUnit(v, unit, bytes);
    return bytes;
}

BEGIN_MESSAGE_MAP(CPropFilter, CPropertyPage)
    ON_BN_CLICKED(IDC_FLT_MIN_SIZE_CHECK, &CPropFilter::OnMinSizeCheck)
    ON_BN_CLICKED(IDC_FLT_MAX_SIZE_CHECK, &CPropFilter::OnMaxSizeCheck)
    ON_BN_CLICKED(IDC_FLT_INCLUDE_CHECK, &CPropFilter::OnIncludeMaskCheck)
    ON_BN_CLICKED(IDC_FLT_EXCLUDE_CHECK, &CPropFilter::OnExcludeMaskCheck)
END_MESSAGE_MAP()

CPropFilter::CPropFilter(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_FILTER), m_bMinSize(0), m_bMaxSize(0), m_nMinSize(0), m_nMaxSize(0), m_nMinUnit(-1),
      m_nMaxUnit(-1), m_bIncludeMask(0), m_bExcludeMask(0), m_pScript(pScript)
{
}

CPropFilter::~CPropFilter()
{
}

void CPropFilter::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FLT_ATTRIBUTES, m_attributes);
    DDX_Check(pDX, IDC_FLT_MIN_SIZE_CHECK, m_bMinSize);
    DDX_Check(pDX, IDC_FLT_MAX_SIZE_CHECK, m_bMaxSize);
    DDX_Control(pDX, IDC_FLT_ACCESSED_FROM, m_accessedFrom);
    DDX_Control(pDX, IDC_FLT_ACCESSED_UNTIL, m_accessedUntil);
    DDX_Control(pDX, IDC_FLT_CREATED_FROM, m_createdFrom);
    DDX_Control(pDX, IDC_FLT_CREATED_UNTIL, m_createdUntil);
    DDX_Control(pDX, IDC_FLT_MODIFIED_FROM, m_modifiedFrom);
    DDX_Control(pDX, IDC_FLT_MODIFIED_UNTIL, m_modifiedUntil);
    DDX_Text(pDX, IDC_FLT_MIN_SIZE, m_nMinSize);
    DDX_Text(pDX, IDC_FLT_MAX_SIZE, m_nMaxSize);
    DDX_CBIndex(pDX, IDC_FLT_MIN_UNIT, m_nMinUnit);
    DDX_CBIndex(pDX, IDC_FLT_MAX_UNIT, m_nMaxUnit);
    DDX_Check(pDX, IDC_FLT_INCLUDE_CHECK, m_bIncludeMask);
    DDX_Check(pDX, IDC_FLT_EXCLUDE_CHECK, m_bExcludeMask);
    DDX_Text(pDX, IDC_FLT_EXCLUDE, m_strExcludeMask);
    // This check must directly follow the DDX call of its own field, because a failure puts the
    // focus on the control exchanged last. When loading, it also caps what can be typed.
    DDV_MaxChars(pDX, m_strExcludeMask, 3070);
    DDX_Text(pDX, IDC_FLT_INCLUDE, m_strIncludeMask);
    DDV_MaxChars(pDX, m_strIncludeMask, 3070);
}

BOOL CPropFilter::OnInitDialog()
{
    // The base call attaches the controls that everything below needs, but shows only the
    // constructor's values. The UpdateData at the end shows the loaded ones, and must come after
    // the combo boxes have rows to select.
    CPropertyPage::OnInitDialog();
    m_pScript->GetJobFilter(m_filter);
    // The row order is the unit number used by SplitSizeUnit and ApplySizeUnit, from 0 for bytes
    // to 3 for GB.
    static const wchar_t* const kUnits[] = {L"bytes", L"KB", L"MB", L"GB"};
    for (const wchar_t* unit : kUnits) {
        SendDlgItemMessage(IDC_FLT_MIN_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
        SendDlgItemMessage(IDC_FLT_MAX_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
    }
    m_attributes.SetExtendedStyle(LVS_EX_CHECKBOXES);
    m_attributes.InsertColumn(0, Text(IDS_FLT_COL_ATTRIBUTE), LVCFMT_LEFT, 125);
    m_attributes.InsertColumn(1, Text(IDS_FLT_COL_DESCRIPTION), LVCFMT_LEFT, 300);
    ExchangeDates(false);
    ExchangeSizes(false);
    ExchangeMasks(false);
    ExchangeAttributes(false);
    UpdateData(FALSE);
    return TRUE;
}

// A limit that is off loads as 0 bytes with its fields disabled and saves as 0, so a number typed
// before unticking is not kept. When on, 5 with unit 2 is saved as 5 << 20 = 5242880 bytes.
void CPropFilter::ExchangeSizes(bool bSave)
{
    if (!bSave) {
        m_bMinSize = m_filter.MinimumSizeEnable ? 1 : 0;
        if (m_bMinSize)
            SplitSizeUnit(m_filter.MinimumSize, m_nMinSize, m_nMinUnit);
        else
            m_nMinSize = 0, m_nMinUnit = 0;
        m_bMaxSize = m_filter.MaximumSizeEnable ? 1 : 0;
        if (m_bMaxSize)
            SplitSizeUnit(m_filter.MaximumSize, m_nMaxSize, m_nMaxUnit);
        else
            m_nMaxSize = 0, m_nMaxUnit = 0;
        EnableControl(this, IDC_FLT_MIN_SIZE, m_bMinSize != 0);
        EnableControl(this, IDC_FLT_MIN_UNIT, m_bMinSize != 0);
        EnableControl(this, IDC_FLT_MAX_SIZE, m_bMaxSize != 0);
        EnableControl(this, IDC_FLT_MAX_UNIT, m_bMaxSize != 0);
        return;
    }
    m_filter.MinimumSizeEnable = m_bMinSize ? 1 : 0;
    m_filter.MinimumSize = m_bMinSize ? ApplySizeUnit(m_nMinSize, m_nMinUnit) : 0;
    m_filter.MaximumSizeEnable = m_bMaxSize ? 1 : 0;
    m_filter.MaximumSize = m_bMaxSize ? ApplySizeUnit(m_nMaxSize, m_nMaxUnit) : 0;
}

// Talks to the pickers by message instead of through DDX, because whether a picker holds a date
// decides the enable flag. Without one, flag and value are both saved as 0.
void CPropFilter::ExchangeDates(bool bSave)
{
    for (const DatePair& pair : kDates) {
        const int ids[2] = {pair.nFrom, pair.nUntil};
        long JBR_FILTER::*enables[2] = {pair.pFromEnable, pair.pUntilEnable};
        __int64 JBR_FILTER::*values[2] = {pair.pFrom, pair.pUntil};
        for (int i = 0; i < 2; ++i) {
            HWND hPicker = ::GetDlgItem(m_hWnd, ids[i]);
            if (!bSave) {
                // A fresh picker holds no date; one with a date gets it.
                if (m_filter.*enables[i]) {
                    SYSTEMTIME st = {};
                    if (CTime(m_filter.*values[i]).GetAsSystemTime(st))
                        ::SendMessageW(hPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
                }
                continue;
            }
            __int64 seconds = 0;
            if (PickerDate(hPicker, seconds)) {
                m_filter.*enables[i] = 1;
                m_filter.*values[i] = seconds;
            } else {
                m_filter.*enables[i] = 0;
                m_filter.*values[i] = 0;
            }
        }
    }
}

void CPropFilter::ExchangeMasks(bool bSave)
{
    if (!bSave) {
        m_bIncludeMask = m_filter.IncludeMaskEnable ? 1 : 0;
        m_strIncludeMask = m_bIncludeMask ? CString(m_filter.IncludeMask) : CString();
        m_bExcludeMask = m_filter.ExcludeMaskEnable ? 1 : 0;
        m_strExcludeMask = m_bExcludeMask ? CString(m_filter.ExcludeMask) : CString();
        EnableControl(this, IDC_FLT_INCLUDE, m_bIncludeMask != 0);
        EnableControl(this, IDC_FLT_EXCLUDE, m_bExcludeMask != 0);
        return;
    }
    m_filter.IncludeMaskEnable = m_bIncludeMask ? 1 : 0;
    // _TRUNCATE cuts a mask too long for the filter's array and still terminates it; without it
    // wcsncpy_s would call the invalid parameter handler.
    wcsncpy_s(m_filter.IncludeMask, m_bIncludeMask ? static_cast<LPCTSTR>(m_strIncludeMask) : L"", _TRUNCATE);
    m_filter.ExcludeMaskEnable = m_bExcludeMask ? 1 : 0;
    wcsncpy_s(m_filter.ExcludeMask, m_bExcludeMask ? static_cast<LPCTSTR>(m_strExcludeMask) : L"", _TRUNCATE);
}

void CPropFilter::ExchangeAttributes(bool bSave)
{
    if (!bSave) {
        m_attributes.DeleteAllItems();
        int row = 0;
        for (const AttributeRow& a : kAttributes) {
            const int item = m_attributes.InsertItem(row++, Text(a.nName));
            m_attributes.SetItemText(item, 1, Text(a.nDescription));
            m_attributes.SetItemData(item, a.dwAttribute);
            m_attributes.SetCheck(item, (m_filter.ExcludeAttributes & a.dwAttribute) != 0);
        }
        return;
    }
    // The mask is built from the ticked rows alone, by the bit kept as each row's item data:
    // read-only (1) and system (4) give 5. An attribute without a row is not carried over from the
    // loaded filter.
    DWORD mask = 0;
    for (int i = 0; i < m_attributes.GetItemCount(); ++i)
        if (m_attributes.GetCheck(i))
            mask |= static_cast<DWORD>(m_attributes.GetItemData(i));
    m_filter.ExcludeAttributesEnable = mask ? 1 : 0;
    m_filter.ExcludeAttributes = mask;
}

void CPropFilter::OnMinSizeCheck()
{
    // DoDataExchange fetches both size ticks before any text field, so m_bMinSize is current even
    // if UpdateData stops at a bad number.
    UpdateData(TRUE);
    EnableControl(this, IDC_FLT_MIN_SIZE, m_bMinSize != 0);
    EnableControl(this, IDC_FLT_MIN_UNIT, m_bMinSize != 0);
}

void CPropFilter::OnMaxSizeCheck()
{
    UpdateData(TRUE);
    EnableControl(this, IDC_FLT_MAX_SIZE, m_bMaxSize != 0);
    EnableControl(this, IDC_FLT_MAX_UNIT, m_bMaxSize != 0);
}

void CPropFilter::OnIncludeMaskCheck()
{
    UpdateData(TRUE);
    EnableControl(this, IDC_FLT_INCLUDE, m_bIncludeMask != 0);
}

void CPropFilter::OnExcludeMaskCheck()
{
    UpdateData(TRUE);
    EnableControl(this, IDC_FLT_EXCLUDE, m_bExcludeMask != 0);
}

BOOL CPropFilter::ValidateRanges()
{
    // Dates are compared only when both pickers hold one; an open end is no error, and equal ends
    // pass.
    for (const DatePair& pair : kDates) {
        __int64 from = 0, until = 0;
        if (PickerDate(::GetDlgItem(m_hWnd, pair.nFrom), from) && PickerDate(::GetDlgItem(m_hWnd, pair.nUntil), until) &&
            from > until) {
            AfxMessageBox(pair.nRangeMessage, MB_OK);
            return FALSE;
        }
    }
    __int64 minBytes = 0, maxBytes = 0;
    const bool minFits = ApplySizeUnit(m_nMinSize, m_nMinUnit, minBytes);
    const bool maxFits = ApplySizeUnit(m_nMaxSize, m_nMaxUnit, maxBytes);
    // Compared in bytes because the units can differ: a minimum of 2000 KB (2048000) with a
    // maximum of 1 MB (1048576) is refused.
    if (m_bMinSize && m_bMaxSize && minFits && maxFits && minBytes > maxBytes) {
        AfxMessageBox(IDS_FLT_SIZE_RANGE, MB_OK);
        return FALSE;
    }
    // A negative size, or one whose bytes do not fit 64 bits, is refused whether its limit is on
    // or not.
    if (!minFits || !maxFits) {
        AfxMessageBox(IDS_FLT_SIZE_NEGATIVE, MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Runs when the user leaves the page and before OnOK; FALSE keeps the page active. UpdateData
// comes first because ValidateRanges reads the sizes from the members.
BOOL CPropFilter::OnKillActive()
{
    if (!UpdateData(TRUE))
        return FALSE;
    if (!ValidateRanges())
        return FALSE;
    return CPropertyPage::OnKillActive();
}

void CPropFilter::OnOK()
{
    ExchangeAttributes(true);
    ExchangeMasks(true);
    ExchangeDates(true);
    ExchangeSizes(true);
    // m_filter is the copy read in OnInitDialog with this page's parts replaced, and it goes back
    // in one call, so fields without a control here return as they were read.
    m_pScript->SetJobFilter(m_filter);
    CPropertyPage::OnOK();
}
