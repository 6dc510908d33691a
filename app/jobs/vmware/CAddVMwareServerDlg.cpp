/*
 * Asks for a server name, user name and password and tries them out before accepting them. The
 * caller may fill the three members before DoModal and reads them after IDOK. Test and OK take the
 * same path: ReadValues copies the controls into the members, then TestConnection works from the
 * members, so that order must hold.
 */
#include "CAddVMwareServerDlg.h"
#include "AppUtils.h"
#include "Vyxw32sup.h"
#include "options/OptionsCommon.h"
#include "VMwareClient.h"
#include "WizardsIds.h"

BEGIN_MESSAGE_MAP(CAddVMwareServerDlg, CDialog)
    ON_BN_CLICKED(IDC_VMW_TEST, &CAddVMwareServerDlg::OnTest)
    ON_BN_CLICKED(IDOK, &CAddVMwareServerDlg::OnOkClicked)
    ON_BN_CLICKED(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CAddVMwareServerDlg::CAddVMwareServerDlg(CWnd* pParent) : CDialog(IDD_VMWARE_SERVER, pParent)
{
}

CAddVMwareServerDlg::~CAddVMwareServerDlg()
{
    // The password is wiped with the dialog, so a caller must use it while the object still
    // exists.
    options::WipeSecret(m_strPassword);
}

void CAddVMwareServerDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_VMW_SERVER, m_strServerName);
    DDX_Text(pDX, IDC_VMW_USER, m_strUserName);
    DDX_Text(pDX, IDC_VMW_PASSWORD, m_strPassword);
}

BOOL CAddVMwareServerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    UpdateData(FALSE);
    return TRUE;
}

bool CAddVMwareServerDlg::ReadValues()
{
    UpdateData(TRUE);
    if (m_strServerName.IsEmpty() || m_strUserName.IsEmpty() || m_strPassword.IsEmpty()) {
        AfxMessageBox(IDS_VMW_FIELDS_EMPTY, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CAddVMwareServerDlg::OnTest()
{
    if (!ReadValues())
        return;
    if (TestConnection())
        AfxMessageBox(IDS_VMW_TEST_PASSED, MB_OK | MB_ICONINFORMATION);
    else
        AfxMessageBox(IDS_VMW_TEST_FAILED, MB_OK | MB_ICONERROR);
}

void CAddVMwareServerDlg::OnOkClicked()
{
    if (!ReadValues())
        return;
    // Runs again even after a passed Test, since the fields may have been edited in between.
    if (!TestConnection()) {
        AfxMessageBox(IDS_VMW_TEST_FAILED, MB_OK | MB_ICONERROR);
        return;
    }
    CDialog::OnOK();
}

bool CAddVMwareServerDlg::TestConnection()
{
    VMwareRequest request;
    request.strServerName = m_strServerName;
    request.strUserName = m_strUserName;
    request.strPassword = m_strPassword;
    request.strWorkFolder = GetPathMap(SVC_FOLDER_NEW_SCRIPTS);
    CWaitCursor wait;
    // A VMwareBackupRestoreException counts as a failed check, so for it the callers need only the
    // bool.
    try {
        return VMwareCheckConnection(request);
    } catch (VMwareBackupRestoreException&) {
        return false;
    }
}
