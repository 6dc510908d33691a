/*
 * Gathers the name, destination and imaging options of a job and copies them to the owner's
 * script. Control handlers keep the members in step with what the user enters, and Store checks
 * them and fills the script, for Next through OnWizardNext and for other callers through
 * StoreFields. The backup type steers the rest: it sets the media extension, enables the
 * image-type list, shows the base-image controls and switches the overwrite box. The destination's
 * first character decides whether credentials are offered and stored.
 */
#include "CBackupDrWizNameDestination.h"
#include "CBackupSettings.h"
#include "CDlgAccess.h"
#include "CEmbeddedPageSet.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "AppUtils.h"
#include "AppCommands.h"
#include "CMsgBox.h"
#include "CSelectDevice.h"
#include "ResourceText.h"
#include "WizardsIds.h"
#include <afxdlgs.h>
#include <shlobj.h>

namespace {

// The backup types' media extensions (full, differential, incremental).
const wchar_t* const kExtensions[] = {L"qxf", L"qxd", L"qxi"};
// The position in this table is the list index and also the number stored in the script, so the
// order must match kExtensions and the list boxes must not sort. The same holds for kImageTypes.
const UINT kDrBackupTypes[] = {IDS_DRWIZ_TYPE_FULL, IDS_DRWIZ_TYPE_DIFFERENTIAL, IDS_DRWIZ_TYPE_INCREMENTAL};
const UINT kImageTypes[] = {IDS_DRWIZ_IMAGE_USED, IDS_DRWIZ_IMAGE_FORENSIC, IDS_DRWIZ_IMAGE_FORENSIC_DIRECT};
// An answer from the imaging tool that QueryBaseImageType treats as no image type.
const int kImageError = 4;
// The support library's folder of backup job scripts.
const DWORD kBackupScriptFolder = 11;

const struct { UINT nControl; UINT nText; } kTexts[] = {
    {IDC_DRWIZ_NAME_LABEL, IDS_DRWIZ_NAME_LABEL},     {IDC_DRWIZ_DEST_LABEL, IDS_DRWIZ_DEST_LABEL},
    {IDC_DRWIZ_DEST_NOTE, IDS_DRWIZ_DEST_NOTE},       {IDC_DRWIZ_CHOOSE_DEVICE, IDS_DRWIZ_CHOOSE_DEVICE},
    {IDC_DRWIZ_CREDENTIALS, IDS_DRWIZ_CREDENTIALS},   {IDC_DRWIZ_OVERWRITE, IDS_DRWIZ_OVERWRITE},
    {IDC_DRWIZ_TYPE_LABEL, IDS_DRWIZ_TYPE_LABEL},     {IDC_DRWIZ_IMAGE_TYPE_LABEL, IDS_DRWIZ_IMAGE_TYPE_LABEL},
    {IDC_DRWIZ_BASE_LABEL, IDS_DRWIZ_BASE_LABEL},     {IDC_DRWIZ_BROWSE_BASE, IDS_DRWIZ_BROWSE_BASE},
    {IDC_DRWIZ_COMPRESS, IDS_DRWIZ_COMPRESS},         {IDC_DRWIZ_VERIFY, IDS_DRWIZ_VERIFY},
};

} // namespace

BEGIN_MESSAGE_MAP(CBackupDrWizNameDestination, CEmbeddedDialog)
    ON_BN_CLICKED(IDC_DRWIZ_CHOOSE_DEVICE, &CBackupDrWizNameDestination::OnBrowseDevice)
    ON_BN_CLICKED(IDC_DRWIZ_BROWSE_BASE, &CBackupDrWizNameDestination::OnBrowseBaseImage)
    ON_BN_CLICKED(IDC_DRWIZ_CREDENTIALS, &CBackupDrWizNameDestination::OnCredentials)
    ON_BN_CLICKED(IDC_DRWIZ_OVERWRITE, &CBackupDrWizNameDestination::OnCheckBox)
    ON_BN_CLICKED(IDC_DRWIZ_COMPRESS, &CBackupDrWizNameDestination::OnCheckBox)
    ON_BN_CLICKED(IDC_DRWIZ_VERIFY, &CBackupDrWizNameDestination::OnCheckBox)
    ON_LBN_SELCHANGE(IDC_DRWIZ_BACKUP_TYPE, &CBackupDrWizNameDestination::OnBackupTypeChange)
    ON_LBN_SELCHANGE(IDC_DRWIZ_IMAGE_TYPE, &CBackupDrWizNameDestination::OnImageTypeChange)
    ON_EN_KILLFOCUS(IDC_DRWIZ_NAME, &CBackupDrWizNameDestination::OnNameKillFocus)
    ON_EN_CHANGE(IDC_DRWIZ_NAME, &CBackupDrWizNameDestination::OnNameChange)
    ON_EN_CHANGE(IDC_DRWIZ_DEST, &CBackupDrWizNameDestination::OnDestinationChange)
END_MESSAGE_MAP()

CBackupDrWizNameDestination::CBackupDrWizNameDestination(CBackupSettings* pOwner)
    : CEmbeddedDialog(IDD_DRWIZ_NAME, NULL), m_bOverwrite(TRUE), m_nBackupType(0), m_nImageType(0), m_bCompress(TRUE), m_bVerify(FALSE),
      m_bNetwork(FALSE), m_pOwner(pOwner), m_bAnchors(FALSE)
{
}

// The list boxes are attached here, but their selections are not exchanged: m_nBackupType and
// m_nImageType are set by the change handlers and by QueryBaseImageType. An UpdateData call
// therefore leaves both numbers alone.
void CBackupDrWizNameDestination::DoDataExchange(CDataExchange* pDX)
{
    CEmbeddedDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DRWIZ_DEST, m_destination);
    DDX_Control(pDX, IDC_DRWIZ_NAME, m_name);
    DDX_Control(pDX, IDC_DRWIZ_BASE_IMAGE, m_baseImage);
    DDX_Control(pDX, IDC_DRWIZ_BACKUP_TYPE, m_backupTypes);
    DDX_Control(pDX, IDC_DRWIZ_IMAGE_TYPE, m_imageTypes);
    DDX_Text(pDX, IDC_DRWIZ_NAME, m_strName);
    DDX_Text(pDX, IDC_DRWIZ_DEST, m_strDestination);
    DDX_Check(pDX, IDC_DRWIZ_OVERWRITE, m_bOverwrite);
    DDX_Text(pDX, IDC_DRWIZ_BASE_IMAGE, m_strBaseImage);
    DDX_Check(pDX, IDC_DRWIZ_COMPRESS, m_bCompress);
    DDX_Check(pDX, IDC_DRWIZ_VERIFY, m_bVerify);
}

BOOL CBackupDrWizNameDestination::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    if (!m_bAnchors)
        m_bAnchors = TRUE;  // every control keeps its place
    // Comes after the base call, because the list boxes have to be attached before they can be
    // filled.
    InitControls();
    return TRUE;
}

void CBackupDrWizNameDestination::InitControls()
{
    for (const auto& t : kTexts)
        SetDlgItemText(t.nControl, LoadText(t.nText));
    for (UINT nText : kDrBackupTypes)
        m_backupTypes.AddString(LoadText(nText));
    for (UINT nText : kImageTypes)
        m_imageTypes.AddString(LoadText(nText));
    m_backupTypes.SetCurSel(0);
    m_imageTypes.SetCurSel(0);
    // SetCurSel sends no change notification, so the handler is called by hand to bring the
    // extension, the base-image controls and the overwrite box in line with type 0.
    OnBackupTypeChange();
    UpdateCredentialsButton();
}

BOOL CBackupDrWizNameDestination::ExchangePageData(BOOL)
{
    return TRUE;
}

// Ticks and enables the box together, or clears and disables it. UpdateData(FALSE) rewrites every
// exchanged control from its member, so the members have to be current when this is called.
void CBackupDrWizNameDestination::SetOverwrite(BOOL bOverwrite)
{
    m_bOverwrite = bOverwrite;
    GetDlgItem(IDC_DRWIZ_OVERWRITE)->EnableWindow(bOverwrite);
    UpdateData(FALSE);
}

// Shared by the three check boxes: one UpdateData reads them all, so the handler needn't know
// which was clicked.
void CBackupDrWizNameDestination::OnCheckBox()
{
    UpdateData(TRUE);
}

void CBackupDrWizNameDestination::OnNameKillFocus()
{
    m_name.GetWindowText(m_strName);
    UpdateData(TRUE);
}

void CBackupDrWizNameDestination::OnNameChange()
{
    // Read on every keystroke, so the summary and a later UpdateData(FALSE) work with the text as
    // typed.
    GetDlgItemText(IDC_DRWIZ_NAME, m_strName);
    UpdateCredentialsButton();
    // The handler is optional, and calling an empty std::function would throw.
    if (m_onFieldsChanged)
        m_onFieldsChanged();
}

// A typed network path offers its credentials as a chosen one does.
void CBackupDrWizNameDestination::OnDestinationChange()
{
    m_destination.GetWindowText(m_strDestination);
    UpdateCredentialsButton();
    if (m_onFieldsChanged)
        m_onFieldsChanged();
}

void CBackupDrWizNameDestination::OnImageTypeChange()
{
    // With nothing selected GetCurSel gives -1, and the last valid type is kept.
    const int nSel = m_imageTypes.GetCurSel();
    if (nSel >= 0)
        m_nImageType = nSel;
}

// Derives everything that depends on the backup type. For type 1, for example, the extension
// becomes qxd, the image-type list is disabled, the base-image controls appear and overwriting
// stays allowed.
void CBackupDrWizNameDestination::OnBackupTypeChange()
{
    const int nSel = m_backupTypes.GetCurSel();
    m_nBackupType = nSel >= 0 && nSel < 3 ? nSel : 0;
    // The box's enabled state serves as the memory of the previous type's overwrite rule.
    const BOOL bOverwriteEnabled = GetDlgItem(IDC_DRWIZ_OVERWRITE)->IsWindowEnabled();
    m_strMediaExtension = kExtensions[m_nBackupType];
    m_imageTypes.EnableWindow(m_nBackupType == 0);
    const BOOL bTargetOverwrite = m_nBackupType != 2;
    const BOOL bNeedsBase = m_nBackupType != 0;
    for (UINT nId : {IDC_DRWIZ_BASE_LABEL, IDC_DRWIZ_BASE_IMAGE, IDC_DRWIZ_BROWSE_BASE})
        GetDlgItem(nId)->ShowWindow(bNeedsBase ? SW_SHOW : SW_HIDE);
    // Acts only when the rule changes. From full to differential both sides are TRUE and the
    // user's own tick survives; from full to incremental the box is cleared and disabled, and
    // going back ticks it again.
    if (bTargetOverwrite != bOverwriteEnabled)
        SetOverwrite(bTargetOverwrite);
    // A differential backup is expected to start from a full image: a base ending in qxi brings up
    // the message, one ending in QXF does not, as case is ignored. It only informs; the type and
    // the path stay as they are.
    if (bNeedsBase && !m_strBaseImage.IsEmpty() && m_nBackupType == 1 && m_strBaseImage.Right(3).CompareNoCase(L"qxf") != 0) {
        CString text;
        text.Format(LoadText(IDS_DRWIZ_BASE_NOT_FULL), L"qxf");
        text += L"\n\n" + LoadText(IDS_DRWIZ_BASE_NOT_FULL_MORE);
        AfxMessageBox(text, MB_OK);
    }
}

void CBackupDrWizNameDestination::OnBrowseBaseImage()
{
    CString filter;
    filter.Format(L"%s|%s", static_cast<LPCTSTR>(LoadText(IDS_DRWIZ_BASE_FILTER_NAME)), static_cast<LPCTSTR>(LoadText(IDS_DRWIZ_BASE_FILTER)));
    CFileDialog dlg(TRUE, L"qxf", NULL, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, filter, NULL, 0, TRUE);
    // The dialog opens in the destination folder, or in the user's local application data while no
    // destination is set.
    CString folder = m_strDestination;
    if (folder.IsEmpty()) {
        wchar_t local[MAX_PATH] = L"";
        if (SUCCEEDED(::SHGetFolderPathW(NULL, CSIDL_LOCAL_APPDATA, NULL, SHGFP_TYPE_CURRENT, local)))
            folder = local;
    }
    // The dialog keeps only a pointer to this text, so folder must live until DoModal has
    // returned.
    dlg.m_ofn.lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    m_strBaseImage = dlg.GetPathName();
    UpdateData(FALSE);
    if (!m_strBaseImage.IsEmpty())
        QueryBaseImageType();
}

// Runs the tool, then reads imgtype from section drparams of the file it names. An answer of 1
// selects the second image type. If the tool can't be run, the key is missing, or the number is no
// list index, the selection stays unchanged.
void CBackupDrWizNameDestination::QueryBaseImageType()
{
    IAppCommands* pApp = AppCommands();
    CString file;
    if (pApp == NULL || !pApp->RunRekovoTool(1, file, m_strBaseImage))
        return;
    wchar_t value[1024] = L"";
    ::GetPrivateProfileStringW(L"drparams", L"imgtype", L"", value, 1024, file);
    if (value[0] == 0)
        return;
    const int nType = _wtoi(value);
    if (nType == kImageError || nType < 0 || nType >= m_imageTypes.GetCount())
        return;
    // Selecting from code does not trigger OnImageTypeChange, so the stored number is set right
    // after it.
    m_imageTypes.SetCurSel(nType);
    // The list is disabled for images from a base image: what it shows is what the job gets.
    m_nImageType = nType;
}

// The chooser works on the owner's script itself, and the path is then read back from there.
// Cancel leaves the page's destination as it was.
void CBackupDrWizNameDestination::OnBrowseDevice()
{
    CSelectDevice dlg(&m_pOwner->Script(), -1, NULL);
    dlg.m_nMode = 4;
    if (dlg.DoModal() != IDOK)
        return;
    CString path;
    m_pOwner->Script().GetDevicePath(path);
    m_strDestination = path;
    m_destination.SetWindowText(m_strDestination);
    UpdateCredentialsButton();
}

void CBackupDrWizNameDestination::UpdateCredentialsButton()
{
    // Only the first character counts: \\server\share shows the button, D:\Images hides it. The
    // empty test has to come first because the index needs a character. Store uses the same flag
    // to decide about the credentials.
    m_bNetwork = !m_strDestination.IsEmpty() && m_strDestination[0] == L'\\';
    GetDlgItem(IDC_DRWIZ_CREDENTIALS)->ShowWindow(m_bNetwork ? SW_SHOW : SW_HIDE);
}

void CBackupDrWizNameDestination::OnCredentials()
{
    // The dialog edits its own copies, so Cancel keeps the credentials entered before.
    CDlgAccess dlg(NULL);
    dlg.m_strDomain = m_strDomain;
    dlg.m_strUser = m_strUser;
    dlg.m_strPassword = m_strPassword;
    if (dlg.DoModal() == IDCANCEL)
        return;
    m_strDomain = dlg.m_strDomain;
    m_strUser = dlg.m_strUser;
    m_strPassword = dlg.m_strPassword;
}

// Checks and writes by turns, in the order of the page, and stops at the first problem with a
// message. A FALSE return can therefore leave the name or destination already in the script; a
// later successful call writes them all again.
BOOL CBackupDrWizNameDestination::Store(BOOL bAsk)
{
    CJobScript& script = m_pOwner->Script();
    if (m_strName.IsEmpty()) {
        theMsgBox.Error(IDS_DRWIZ_NO_NAME, this);
        m_name.SetFocus();
        return FALSE;
    }
    // These characters can't appear in a Windows file name, and the name becomes part of a script
    // file's name below. Refusing * and ? also keeps the file search there from treating the name
    // as a pattern.
    if (m_strName.FindOneOf(L"\\/:*?\"<>|") >= 0) {
        theMsgBox.Error(IDS_DRWIZ_BAD_NAME, this);
        m_name.SetFocus();
        return FALSE;
    }
    script.MediaName = m_strName;
    IAppContext* pApp = AppContext();
    // The question needs the application context for the script extension, so without one it is
    // skipped. Answering No returns to the name box with the page still open.
    if (bAsk && pApp != NULL) {
        CString existing;
        existing.Format(L"%s\\%s.%s", static_cast<LPCTSTR>(GetPathMap(kBackupScriptFolder)), static_cast<LPCTSTR>(m_strName),
                        pApp->Oem().oemScriptExt);
        WIN32_FIND_DATAW fd;
        HANDLE hFind = ::FindFirstFileW(existing, &fd);
        if (hFind != INVALID_HANDLE_VALUE) {
            ::FindClose(hFind);
            if (theMsgBox.Question(IDS_DRWIZ_NAME_EXISTS, this, MB_YESNO) == IDNO) {
                m_name.SetFocus();
                return FALSE;
            }
        }
    }
    CString destination;
    m_destination.GetWindowText(destination);
    if (destination.IsEmpty()) {
        theMsgBox.Error(IDS_DRWIZ_NO_DEST, this);
        return FALSE;
    }
    script.DeviceUnit = destination;
    // The base image as the box shows it: chosen through the button or typed, like the destination.
    if (m_baseImage.GetSafeHwnd() != NULL)
        m_baseImage.GetWindowText(m_strBaseImage);
    // Differential and incremental backups can't go on without a base image; a full one clears the
    // field, so that a path left from an earlier choice isn't taken as its base.
    if (m_nBackupType != 0) {
        if (m_strBaseImage.IsEmpty()) {
            theMsgBox.Error(IDS_DRWIZ_NO_BASE, this);
            m_baseImage.SetFocus();
            return FALSE;
        }
        script.BaseImageFile = m_strBaseImage;
    } else {
        script.BaseImageFile.Empty();
    }
    script.BaseImageFirst = m_strBaseImage;
    script.MediaExtension = m_strMediaExtension;
    script.OverwriteDR = m_bOverwrite ? 1 : 0;
    script.RekovoType = m_nBackupType;
    script.DRImageType = m_nImageType;
    script.DRCompress = m_bCompress ? 1 : 0;
    script.DRVerify = m_bVerify ? 1 : 0;
    // Credentials typed for an earlier network destination stay in the members, but are blanked in
    // the script once the destination is local.
    script.DeviceDomain = m_bNetwork ? m_strDomain : CString();
    script.DeviceUsername = m_bNetwork ? m_strUser : CString();
    script.DevicePassword = m_bNetwork ? m_strPassword : CString();
    return TRUE;
}

BOOL CBackupDrWizNameDestination::StoreFields()
{
    // Brings the members up to date first, since the caller may come from outside this page's own
    // controls.
    UpdateData(TRUE);
    return Store(FALSE);
}

int CBackupDrWizNameDestination::OnWizardNext()
{
    // -1 reports the refusal and the page stays; 1 is returned even when there is no page set to
    // move.
    if (!Store(TRUE))
        return -1;
    if (m_pPageSet != NULL)
        m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

// Going back checks and stores nothing; the entries stay in the page's members and controls.
int CBackupDrWizNameDestination::OnWizardBack()
{
    if (m_pPageSet != NULL)
        m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}
