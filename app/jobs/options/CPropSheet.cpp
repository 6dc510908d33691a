/*
 * A property sheet that centres itself on its parent window, after the base class has given the
 * sheet its final size.
 */
#include "CPropSheet.h"

CPropSheet::CPropSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage)
{
}

CPropSheet::CPropSheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage)
{
}

BOOL CPropSheet::OnInitDialog()
{
    BOOL result = CPropertySheet::OnInitDialog();
    CenterWindow(m_pParentWnd);
    return result;
}
