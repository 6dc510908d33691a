/*
 * Exchanges a folder's location and name between two edit fields and their string members through
 * MFC's data exchange.
 */
#include "CFolderName.h"

IMPLEMENT_DYNAMIC(CFolderName, CDialog)

CFolderName::CFolderName(CWnd* pParent) : CDialog(IDD_FOLDER_NAME, pParent)
{
}

void CFolderName::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FOLDER_NAME_LOCATION, m_strLocation);
    DDX_Text(pDX, IDC_FOLDER_NAME_TEXT, m_strName);
}
