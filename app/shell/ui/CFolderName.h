#pragma once
// Asks for a folder: the location and the name of the folder (modal).
#include <afxwin.h>
#include <UiKitIds.h>

class CFolderName : public CDialog
{
    DECLARE_DYNAMIC(CFolderName)
public:
    explicit CFolderName(CWnd* pParent = NULL);

    CString m_strLocation;  // edit 4120 (shown, not edited)
    CString m_strName;      // edit 4117

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
