/*
 * Gives exceptions a bounded message copy, which a plain CException answers with an empty string
 * and FALSE, and a Delete that frees the object only when m_bAutoDelete is set.
 */
#include <afx.h>
#include <wchar.h>

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError)
        lpszError[0] = L'\0';
    return FALSE;
}

void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

CSimpleException::CSimpleException(LPCTSTR text, BOOL bAutoDelete) : CException(bAutoDelete)
{
    m_text[0] = L'\0';
    if (text)
        wcsncpy_s(m_text, _countof(m_text), text, _TRUNCATE);
}

BOOL CSimpleException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || !nMaxError)
        return FALSE;
    wcsncpy_s(lpszError, nMaxError, m_text, _TRUNCATE);
    // An empty text reports failure, while one cut to fit still succeeds.
    return m_text[0] != L'\0';
}
