// Dialog data exchange: moving values between controls and members, with the checks and the
// messages MFC gives when a value is refused.
#include "afximpl.h"
#include <errno.h>
#include <float.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

using namespace vyx_mfc_detail;

// Moves values between dialog controls and variables, in the direction m_bSaveAndValidate gives:
// TRUE reads the control, FALSE fills it. The DDX routines fetch their control through PrepareCtrl
// or PrepareEditCtrl, which also record it as the last one used. The DDV checks work on that
// record, so each belongs directly after the DDX call for the same value. A refused value shows a
// prompt, from the program's resources or the built-in texts, and ends in Fail, which returns the
// focus to the recorded control and throws, so the rest of the exchange does not run.
CString vyx_mfc_detail::LayerPrompt(UINT nID)
{
    // A program may replace a prompt with a string resource of the same id.
    CString text;
    HINSTANCE hInst = AfxFindStringResourceHandle(nID);
    if (hInst != NULL && text.LoadString(hInst, nID))
        return text;
    switch (nID) {
    case AFX_IDP_PARSE_INT: return L"Please enter an integer.";
    case AFX_IDP_PARSE_REAL: return L"Please enter a number.";
    case AFX_IDP_PARSE_INT_RANGE: return L"Please enter an integer between %1 and %2.";
    case AFX_IDP_PARSE_REAL_RANGE: return L"Please enter a number between %1 and %2.";
    case AFX_IDP_PARSE_STRING_SIZE: return L"Please enter no more than %1 characters.";
    case AFX_IDP_PARSE_RADIO_BUTTON: return L"Please select a button.";
    case AFX_IDP_PARSE_BYTE: return L"Please enter an integer between 0 and 255.";
    case AFX_IDP_PARSE_UINT: return L"Please enter a positive integer.";
    case AFX_IDP_PARSE_DATETIME: return L"Please enter a date and/or time.";
    default: return L"";
    }
}

namespace {

// Does not return, since Fail throws. The callers depend on this: what follows a FailWith call in
// them runs only for accepted values.
void FailWith(CDataExchange* pDX, UINT nIDPrompt, LPCTSTR lpsz1 = NULL, LPCTSTR lpsz2 = NULL)
{
    CString prompt = LayerPrompt(nIDPrompt);
    if (lpsz1 != NULL)
        prompt.Replace(L"%1", lpsz1);
    if (lpsz2 != NULL)
        prompt.Replace(L"%2", lpsz2);
    // The box comes before Fail, so the focus moves to the control after the user has closed the
    // message.
    AfxMessageBox(prompt, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

CString ControlText(HWND hWndCtrl)
{
    CString text;
    // The length leaves out the terminator, hence the + 1 in the next call. An empty control gives
    // an empty string.
    const int nLen = ::GetWindowTextLengthW(hWndCtrl);
    ::GetWindowTextW(hWndCtrl, text.GetBuffer(nLen), nLen + 1);
    text.ReleaseBuffer();
    return text;
}

// A whole number with optional sign and surrounding blanks; FALSE for anything else or overflow.
bool ParseSigned(const CString& text, LONGLONG& value)
{
    CString t(text);
    t.Trim();
    if (t.IsEmpty())
        return false;
    const wchar_t* p = t.GetString();
    wchar_t* end = NULL;
    // wcstoll sets errno only on failure, so an old ERANGE would otherwise refuse a good number.
    errno = 0;
    long long v = wcstoll(p, &end, 10);
    // end must have reached the terminator: "12abc" stops at the a and is refused as a whole, not
    // read as 12.
    if (errno == ERANGE || end == p || *end != L'\0')
        return false;
    if (!iswdigit(p[0]) && !((p[0] == L'-' || p[0] == L'+') && iswdigit(p[1])))
        return false;
    value = v;
    return true;
}

bool ParseUnsigned(const CString& text, ULONGLONG& value)
{
    CString t(text);
    t.Trim();
    if (t.IsEmpty())
        return false;
    const wchar_t* p = t.GetString();
    if (p[0] == L'+')
        ++p;
    // wcstoull itself would accept "-1" and wrap it to the largest value, so a digit is required
    // here. It also means that something is sure to be converted, and the check below need not
    // test for that.
    if (!iswdigit(p[0]))
        return false;  // no sign of minus for these
    wchar_t* end = NULL;
    errno = 0;
    unsigned long long v = wcstoull(p, &end, 10);
    if (errno == ERANGE || *end != L'\0')
        return false;
    value = v;
    return true;
}

bool ParseReal(const CString& text, double& value)
{
    CString t(text);
    t.Trim();
    if (t.IsEmpty())
        return false;
    wchar_t* end = NULL;
    errno = 0;
    double v = wcstod(t.GetString(), &end);
    // Text that is no number, such as "abc", leaves end at its first character. As the text is not
    // empty, testing for the terminator covers that case too.
    if (errno == ERANGE || *end != L'\0')
        return false;
    value = v;
    return true;
}

template <class T>
void TextSigned(CDataExchange* pDX, int nIDC, T& value, LONGLONG minVal, LONGLONG maxVal, UINT nIDPrompt)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        LONGLONG v = 0;
        // The number is parsed in 64 bits and compared before it is narrowed. For a short, 40000
        // is refused here; a bare cast would have stored -25536.
        if (!ParseSigned(ControlText(hWndCtrl), v) || v < minVal || v > maxVal)
            FailWith(pDX, nIDPrompt);
        // Reached only with an accepted number, so the variable keeps its old value when the input
        // is refused.
        value = static_cast<T>(v);
    } else {
        CString text;
        // Widening to 64 bits lets one format serve every signed type.
        text.Format(L"%I64d", static_cast<LONGLONG>(value));
        SetWindowTextIfChanged(hWndCtrl, text);
    }
}

template <class T>
void TextUnsigned(CDataExchange* pDX, int nIDC, T& value, ULONGLONG maxVal, UINT nIDPrompt)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        ULONGLONG v = 0;
        // For a BYTE, 256 is refused here, where a bare cast would have stored 0.
        if (!ParseUnsigned(ControlText(hWndCtrl), v) || v > maxVal)
            FailWith(pDX, nIDPrompt);
        value = static_cast<T>(v);
    } else {
        CString text;
        text.Format(L"%I64u", static_cast<ULONGLONG>(value));
        SetWindowTextIfChanged(hWndCtrl, text);
    }
}

template <class T>
void TextReal(CDataExchange* pDX, int nIDC, T& value, int nDigits)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double v = 0;
        if (!ParseReal(ControlText(hWndCtrl), v))
            FailWith(pDX, AFX_IDP_PARSE_REAL);
        value = static_cast<T>(v);
    } else {
        CString text;
        // nDigits counts significant digits. A float is shown with FLT_DIG of them, so 0.1f
        // appears as 0.1 without the noise that widening it to double would reveal.
        text.Format(L"%.*g", nDigits, static_cast<double>(value));
        SetWindowTextIfChanged(hWndCtrl, text);
    }
}

template <class T>
void CheckRange(CDataExchange* pDX, T value, T minVal, T maxVal, LPCWSTR pszFormat, UINT nIDPrompt)
{
    // Both bounds are allowed values. Nothing is checked while the dialog is being filled.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal))
        return;
    CString lo, hi;
    // The bounds go through a variable argument list, so pszFormat must match the type T exactly.
    lo.Format(pszFormat, minVal);
    hi.Format(pszFormat, maxVal);
    FailWith(pDX, nIDPrompt, lo, hi);
}

bool IsComboBox(HWND hWnd)
{
    // Starts empty, so if the class name cannot be read the window counts as no combo box.
    WCHAR cls[32] = L"";
    ::GetClassNameW(hWnd, cls, _countof(cls));
    return _wcsicmp(cls, L"ComboBox") == 0 || _wcsicmp(cls, WC_COMBOBOXEXW) == 0;
}

} // namespace

// A last control of 0 means that none has been prepared yet; Fail and DDV_MaxChars both test for
// it.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_idLastControl(0), m_bEditLastControl(FALSE)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (hWndCtrl == NULL)
        AfxThrowNotSupportedException();  // the template has no such control
    // Recorded only once the control is known to exist, so Fail goes back to a real control.
    m_idLastControl = static_cast<UINT>(nIDC);
    // Cleared each time, so that an earlier edit control does not make Fail send EM_SETSEL to a
    // button or list.
    m_bEditLastControl = FALSE;
    return hWndCtrl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hWndCtrl = PrepareCtrl(nIDC);
    // Must follow PrepareCtrl, which resets the flag.
    m_bEditLastControl = TRUE;
    return hWndCtrl;
}

void CDataExchange::Fail()
{
    // Focus and selection change only when user input was refused. The exception below is thrown
    // in either direction, so whoever runs the exchange has to catch it.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        HWND hWndLastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl));
        if (hWndLastControl != NULL) {
            ::SetFocus(hWndLastControl);
            if (m_bEditLastControl)
                ::SendMessageW(hWndLastControl, EM_SETSEL, 0, -1);
        }
    }
    AfxThrowUserException();
}

// Any text is acceptable, so this overload has nothing to refuse; limits come from DDV_MaxChars.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ControlText(hWndCtrl);
    else
        SetWindowTextIfChanged(hWndCtrl, value);
}

// nMaxLen counts the terminator: 10 leaves room for 9 characters, and longer text is cut without a
// message.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, LPTSTR value, int nMaxLen)
{
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        ::GetWindowTextW(hWndCtrl, value, nMaxLen);
    else
        SetWindowTextIfChanged(hWndCtrl, value);
}

void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, int& value) { TextSigned(pDX, nIDC, value, INT_MIN, INT_MAX, AFX_IDP_PARSE_INT); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, long& value) { TextSigned(pDX, nIDC, value, LONG_MIN, LONG_MAX, AFX_IDP_PARSE_INT); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, short& value) { TextSigned(pDX, nIDC, value, SHRT_MIN, SHRT_MAX, AFX_IDP_PARSE_INT); }
// The bounds are those of the parser's own type, so only its ERANGE test can catch a number that
// is too large.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, LONGLONG& value) { TextSigned(pDX, nIDC, value, LLONG_MIN, LLONG_MAX, AFX_IDP_PARSE_INT); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) { TextUnsigned(pDX, nIDC, value, UINT_MAX, AFX_IDP_PARSE_UINT); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value) { TextUnsigned(pDX, nIDC, value, 0xFFFFFFFFull, AFX_IDP_PARSE_UINT); }
// A BYTE is exchanged as a number from 0 to 255, not as a character, and has a prompt naming that
// range.
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, BYTE& value) { TextUnsigned(pDX, nIDC, value, 255, AFX_IDP_PARSE_BYTE); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, ULONGLONG& value) { TextUnsigned(pDX, nIDC, value, ULLONG_MAX, AFX_IDP_PARSE_UINT); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, float& value) { TextReal(pDX, nIDC, value, FLT_DIG); }
void AFXAPI DDX_Text(CDataExchange* pDX, int nIDC, double& value) { TextReal(pDX, nIDC, value, DBL_DIG); }

void AFXAPI DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hWndCtrl, BM_GETCHECK, 0, 0));
    else {
        // The check states are 0 unchecked, 1 checked and 2 indeterminate. Another value is reset
        // in the caller's variable as well, not just on the screen.
        if (value < 0 || value > 2)
            value = 0;  // not a check state
        ::SendMessageW(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void AFXAPI DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    // nIDC is the first button of a group (the one with WS_GROUP); value is the index of the
    // checked button, -1 for none.
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // Stands if no button in the group turns out to be checked.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int iButton = 0;
    do {
        // Only radio buttons are counted. With a radio button, a label and another radio button in
        // the group, value 1 means the second radio button. While loading, -1 matches no index and
        // so clears them all.
        if (::SendMessageW(hWndCtrl, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageW(hWndCtrl, BM_GETCHECK, 0, 0) != 0)
                    value = iButton;
            } else
                ::SendMessageW(hWndCtrl, BM_SETCHECK, iButton == value, 0);
            iButton++;
        }
        // Moves on before the loop tests for WS_GROUP, because the first button carries that style
        // itself. The next window with it starts another group and ends the walk, so the buttons
        // must follow one another in the dialog's order.
        hWndCtrl = ::GetWindow(hWndCtrl, GW_HWNDNEXT);
    } while (hWndCtrl != NULL && !(::GetWindowLongW(hWndCtrl, GWL_STYLE) & WS_GROUP));
}

void AFXAPI DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // The exchange runs many times in a dialog's life, but a control can be attached only once. No
    // control is recorded as the last one in this case.
    if (rControl.m_hWnd != NULL)
        return;  // attached by an earlier exchange
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(hWndCtrl))
        AfxThrowNotSupportedException();
}

void AFXAPI DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // The low two style bits hold the kind of combo box. A drop list has no edit field, so its
        // text is taken from the selected item.
        if ((::GetWindowLongW(hWndCtrl, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST) {
            const int nIndex = static_cast<int>(::SendMessageW(hWndCtrl, CB_GETCURSEL, 0, 0));
            value.Empty();
            // With nothing selected the value stays empty.
            if (nIndex != CB_ERR) {
                const int nLen = static_cast<int>(::SendMessageW(hWndCtrl, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
                ::SendMessageW(hWndCtrl, CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(value.GetBuffer(nLen)));
                value.ReleaseBuffer();
            }
        } else
            value = ControlText(hWndCtrl);
    } else if (::SendMessageW(hWndCtrl, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR)
        SetWindowTextIfChanged(hWndCtrl, value);  // ignored by drop lists
}

// Differs from DDX_CBString only in loading. That one selects the first item beginning with the
// value, so "Red" could pick "Reddish"; here the whole item must match, though case is ignored.
void AFXAPI DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        DDX_CBString(pDX, nIDC, value);
        return;
    }
    const int i = static_cast<int>(::SendMessageW(hWndCtrl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())));
    // A value missing from the list can still be shown in the edit field, if there is one.
    if (i < 0)
        SetWindowTextIfChanged(hWndCtrl, value);
    else
        ::SendMessageW(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void AFXAPI DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // No selection reads as CB_ERR, which is -1, and loading -1 clears the selection, so the empty
    // state survives a round trip.
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(hWndCtrl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void AFXAPI DDX_LBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        const int nIndex = static_cast<int>(::SendMessageW(hWndCtrl, LB_GETCURSEL, 0, 0));
        value.Empty();
        // No selection gives an empty string. In the other direction the first item beginning with
        // the value is selected, and if there is none the selection is cleared.
        if (nIndex != LB_ERR) {
            const int nLen = static_cast<int>(::SendMessageW(hWndCtrl, LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
            ::SendMessageW(hWndCtrl, LB_GETTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(value.GetBuffer(nLen)));
            value.ReleaseBuffer();
        }
    } else if (::SendMessageW(hWndCtrl, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())) == LB_ERR)
        ::SendMessageW(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void AFXAPI DDX_LBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        DDX_LBString(pDX, nIDC, value);
        return;
    }
    // Looks for the whole item from the top of the list. Any negative answer becomes -1, which
    // clears the selection, since a list box has no field to show unknown text.
    const int i = static_cast<int>(::SendMessageW(hWndCtrl, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString())));
    ::SendMessageW(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(i < 0 ? -1 : i), 0);
}

void AFXAPI DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // As with the combo box, -1 stands for no selection both ways.
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageW(hWndCtrl, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageW(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Only the position is exchanged. The scroll bar's range has to be set before loading, because the
// system keeps the position within it.
void AFXAPI DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ::GetScrollPos(hWndCtrl, SB_CTL);
    else
        ::SetScrollPos(hWndCtrl, SB_CTL, value, TRUE);
}

// The same holds for the slider: its range comes first. The TRUE sent with TBM_SETPOS asks for a
// redraw.
void AFXAPI DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageW(hWndCtrl, TBM_GETPOS, 0, 0));
    else
        ::SendMessageW(hWndCtrl, TBM_SETPOS, TRUE, value);
}

void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (pDX->m_bSaveAndValidate) {
        // Exactly nChars characters still pass. With a limit of 10, a text of 12 gives "Please
        // enter no more than 10 characters." and the focus returns to the control of the preceding
        // DDX call.
        if (value.GetLength() > nChars) {
            CString count;
            count.Format(L"%d", nChars);
            FailWith(pDX, AFX_IDP_PARSE_STRING_SIZE, count);
        }
    } else if (pDX->m_idLastControl != 0 && pDX->m_bEditLastControl) {
        // While loading, the control itself is limited.
        HWND hWndLastControl = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, static_cast<int>(pDX->m_idLastControl));
        // Combo boxes have their own limit message. One gets here when it was exchanged through
        // DDX_Text, as the flag is set by PrepareEditCtrl.
        if (hWndLastControl != NULL)
            ::SendMessageW(hWndLastControl, IsComboBox(hWndLastControl) ? CB_LIMITTEXT : EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    }
}

// With bounds 1 and 10, a value of 15 gives "Please enter an integer between 1 and 10." Each
// variant below passes the format that fits its type.
void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%d", AFX_IDP_PARSE_INT_RANGE); }
void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, long value, long minVal, long maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%ld", AFX_IDP_PARSE_INT_RANGE); }
void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%u", AFX_IDP_PARSE_INT_RANGE); }
void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%lu", AFX_IDP_PARSE_INT_RANGE); }
void AFXAPI DDV_MinMaxLongLong(CDataExchange* pDX, LONGLONG value, LONGLONG minVal, LONGLONG maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%I64d", AFX_IDP_PARSE_INT_RANGE); }
void AFXAPI DDV_MinMaxULongLong(CDataExchange* pDX, ULONGLONG value, ULONGLONG minVal, ULONGLONG maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%I64u", AFX_IDP_PARSE_INT_RANGE); }
// %g shortens the bounds to six significant digits in the prompt only; the comparison uses the
// full values.
void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal) { CheckRange(pDX, value, minVal, maxVal, L"%g", AFX_IDP_PARSE_REAL_RANGE); }
