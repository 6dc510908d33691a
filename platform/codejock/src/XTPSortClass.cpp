/*
 * Sorts the rows of a list control by the text of one column, read as numbers, dates or plain
 * text. Sort puts a pointer to a temporary entry, holding the column text and the item's own data,
 * into each item, lets the control sort through CompareEntries, and then restores the data.
 * CompareEntries leaves the ordering to Compare and only turns the sign for a descending sort.
 * Item data therefore has another meaning while the sort runs.
 */
#include "XTPSortClass.h"
#include <oleauto.h>
#include <vector>

namespace {

struct SortEntry
{
    CString text;
    DWORD_PTR data;
};

struct SortContext
{
    XTSortType type;
    BOOL ascending;
};

// A number written with the user's grouping and decimal separators; false when it is none.
bool ParseNumber(const CString& text, double& value)
{
    // These values stand if the locale query fails. Only the first character of each separator is
    // compared below.
    wchar_t decimal[8] = L".", grouping[8] = L",";
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, _countof(decimal));
    ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, grouping, _countof(grouping));
    CString plain;
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t c = text[i];
        // Grouping marks and blanks, the no-break space included, are dropped. With "." for
        // grouping and "," for decimals, "1.234,5" becomes "1234.5", the form wcstod reads in the
        // C locale.
        if (c == L' ' || c == 0xA0 || (grouping[0] != L'\0' && c == grouping[0]))
            continue;
        plain += (decimal[0] != L'\0' && c == decimal[0]) ? L'.' : c;
    }
    // wcstod would stop at once on an empty string, and the test for the end of the text would
    // then accept it as 0.
    if (plain.IsEmpty())
        return false;
    wchar_t* end = NULL;
    value = wcstod(plain, &end);
    return end != NULL && *end == L'\0';
}

bool ParseDateTime(const CString& text, double& value)
{
    DATE date = 0;
    if (text.IsEmpty() || FAILED(::VarDateFromStr(const_cast<LPOLESTR>(static_cast<LPCWSTR>(text)), LOCALE_USER_DEFAULT, 0, &date)))
        return false;
    // A DATE counts days, with the time of day as the fraction, so dates can be compared as plain
    // doubles.
    value = date;
    return true;
}

int CALLBACK CompareEntries(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const SortEntry* a = reinterpret_cast<const SortEntry*>(lParam1);
    const SortEntry* b = reinterpret_cast<const SortEntry*>(lParam2);
    const SortContext* context = reinterpret_cast<const SortContext*>(lParamSort);
    const int result = CXTPSortClass::Compare(a->text, b->text, context->type);
    return context->ascending ? result : -result;
}

} // namespace

CXTPSortClass::CXTPSortClass(CListCtrl* pListCtrl, int nCol) : m_pList(pListCtrl), m_nCol(nCol)
{
}

int CXTPSortClass::Compare(const CString& a, const CString& b, XTSortType eType)
{
    if (eType == xtSortInt || eType == xtSortDateTime) {
        double x = 0, y = 0;
        const bool hasX = eType == xtSortInt ? ParseNumber(a, x) : ParseDateTime(a, x);
        const bool hasY = eType == xtSortInt ? ParseNumber(b, y) : ParseDateTime(b, y);
        // When only one text parses, the one that doesn't comes first in ascending order. If
        // neither parses, the text comparison below decides.
        if (hasX != hasY)
            return hasX ? 1 : -1;
        if (hasX)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int result = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, a.GetLength(), b, b.GetLength());
    // CompareStringW returns 1, 2 or 3 for less, equal and greater, so subtracting CSTR_EQUAL
    // gives -1, 0 or 1. Its 0 means failure and is treated as equal.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}

BOOL CXTPSortClass::Sort(BOOL bAscending, XTSortType eType)
{
    if (m_pList == NULL || m_pList->GetSafeHwnd() == NULL)
        return FALSE;
    CHeaderCtrl* pHeader = m_pList->GetHeaderCtrl();
    if (m_nCol < 0 || (pHeader != NULL && m_nCol >= pHeader->GetItemCount()))
        return FALSE;
    // Each item's data is replaced by its entry for the sort, and given back afterwards.
    const int count = m_pList->GetItemCount();
    // The vector gets its full size here and must not grow later, since the items hold the
    // addresses of its elements.
    std::vector<SortEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        entries[i].text = m_pList->GetItemText(i, m_nCol);
        entries[i].data = m_pList->GetItemData(i);
        m_pList->SetItemData(i, reinterpret_cast<DWORD_PTR>(&entries[i]));
    }
    SortContext context = {eType, bAscending};
    const BOOL bSorted = m_pList->SortItems(CompareEntries, reinterpret_cast<DWORD_PTR>(&context));
    // Rows have moved, so entries[i] no longer belongs to row i; the pointer stored in each item
    // leads to the right entry. This also runs when SortItems fails, as no item may keep a pointer
    // into the vector after the return.
    for (int i = 0; i < count; i++)
        m_pList->SetItemData(i, reinterpret_cast<const SortEntry*>(m_pList->GetItemData(i))->data);
    return bSorted;
}
