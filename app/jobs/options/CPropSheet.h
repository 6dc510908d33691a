#pragma once
// The modal option sheet of jobs and of the application's defaults. Its pages write into the job
// script the host hands them; the host decides what happens to it after OK.
#include <afxdlgs.h>

class CPropSheet : public CPropertySheet
{
public:
    CPropSheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage);
    CPropSheet(LPCTSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage);
    BOOL OnInitDialog() override;  // the base, then centred on the parent
};
