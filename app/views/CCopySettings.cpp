// The copy pane: copy type, description and source selection of the copy job.
#include "CCopySettings.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "CViewFramework.h"
#include "OptionsIds.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include "ResourceText.h"

// Edits one copy job, m_job, while the embedded pane m_pane collects the sources in a script of
// its own. The two meet at set moments: LoadScript hands the job's selection to the pane, and
// CopySelectionInto brings the pane's selection back when the job is validated, saved or
// estimated. ShowCopyType does nothing until the window exists, so OnInitDialog calls it to catch
// up with the job's state.
IMPLEMENT_DYNAMIC(CCopySettings, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CCopySettings, CEmbeddedDialog)
    ON_CBN_SELCHANGE(IDC_COPY_TYPE, &CCopySettings::OnCopyTypeChange)
END_MESSAGE_MAP()

namespace {
const int kCopyJobType = 5;
// The engine devices the source selector lists: those that copy jobs read (flag) and the device
// types it asks the engine for (the FTP store is 14; 11 was its number in earlier versions).
const DWORD kCopyDeviceFlags = 0x100000;
// One bit per device type number: 0x5800 is 0x4000 + 0x1000 + 0x800, that is bits 14, 12 and 11.
const int kCopyDeviceTypes = 0x5800;

} // namespace

// The pane's switches are set here because its window is created later, in OnInitDialog.
CCopySettings::CCopySettings(CViewFramework* pOwner)
    : CEmbeddedDialog(IDD_COPY_PANE, NULL), m_pOwner(pOwner), m_pane(pOwner, FALSE, NULL), m_bLayoutDone(FALSE)
{
    ResetJob();
    m_pane.m_bPredefinedFilters = FALSE;
    m_pane.m_bPluginObjects = FALSE;
    m_pane.m_bDeviceItems = TRUE;
    m_pane.m_dwDeviceFlagMask = kCopyDeviceFlags;
    m_pane.m_nDeviceTypes = kCopyDeviceTypes;
}

CCopySettings::~CCopySettings()
{
}

void CCopySettings::ResetJob()
{
    if (IAppContext* pApp = AppContext())
        pApp->InitScriptDefaults(m_job, kCopyJobType);
    // Set outside the test, so the job has its type even without an application context.
    m_job.JobType = kCopyJobType;
}

BOOL CCopySettings::Create(CWnd* pParent, UINT nPlaceholderID)
{
    CreateInPlaceholder(pParent, nPlaceholderID);
    return GetSafeHwnd() != NULL;
}

BOOL CCopySettings::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    m_types.SubclassDlgItem(IDC_COPY_TYPE, this);
    static const UINT names[3] = {IDS_COPYTYPE_NORMAL, IDS_COPYTYPE_MIRROR, IDS_COPYTYPE_SYNC};
    for (int i = 0; i < 3; i++) {
        const int nItem = m_types.AddString(LoadText(names[i]));
        // The copy type travels as item data, since a combo box that sorts its strings would make
        // the position differ from the type.
        if (nItem >= 0)
            m_types.SetItemData(nItem, static_cast<DWORD_PTR>(i));
    }
    if (!m_pane.GetSafeHwnd())
        m_pane.Create(this, IDC_COPY_SOURCE);
    if (!m_bLayoutDone) {
        m_bLayoutDone = TRUE;
        m_resize.AddControl(IDC_COPY_TYPE_LABEL, 0, 0, 0, 0);
        m_resize.AddControl(IDC_COPY_TYPE, 0, 0, 0, 0);
        m_resize.AddControl(IDC_COPY_TYPE_TEXT, 0, 0, 1, 0);
        m_resize.AddControl(IDC_COPY_SOURCE, 0, 0, 1, 1);
    }
    ShowCopyType();
    return TRUE;
}

// Makes the pane, the description and the combo box follow m_job.CopyType. Types 0 and 1 show the
// list with mark mode off, type 2 hides it with mark mode on. Another value leaves the pane as it
// is, empties the description and clears the combo box.
void CCopySettings::ShowCopyType()
{
    if (!GetSafeHwnd())
        return;
    UINT nText = 0;
    switch (m_job.CopyType) {
    case 0:
    case 1:
        m_pane.ShowList();
        m_pane.SetMarkMode(FALSE);
        nText = m_job.CopyType == 0 ? IDS_COPYTYPE_NORMAL_DESC : IDS_COPYTYPE_MIRROR_DESC;
        break;
    case 2:
        m_pane.HideList();
        m_pane.SetMarkMode(TRUE);
        nText = IDS_COPYTYPE_SYNC_DESC;
        break;
    default:
        break;
    }
    SetDlgItemText(IDC_COPY_TYPE_TEXT, nText != 0 ? LoadText(nText) : CString());
    for (int i = 0; i < m_types.GetCount(); i++)
        if (static_cast<int>(m_types.GetItemData(i)) == m_job.CopyType) {
            // Selecting from code sends no CBN_SELCHANGE, so OnCopyTypeChange does not run and the
            // job is not marked as modified.
            m_types.SetCurSel(i);
            return;
        }
    m_types.SetCurSel(-1);
}

void CCopySettings::OnCopyTypeChange()
{
    const int nItem = m_types.GetCurSel();
    if (nItem < 0)
        return;
    m_job.CopyType = static_cast<int>(m_types.GetItemData(nItem));
    if (m_pOwner != NULL)
        m_pOwner->SetModified(TRUE);
    ShowCopyType();
}

void CCopySettings::CopySelectionInto(CJobScript& job)
{
    // Both lists are read before job is cleared and set after it, so the result would hold even if
    // job were the pane's own script.
    CJobScript& source = m_pane.Script();
    CStringArray list;
    source.GetSelectionList(list);
    CFilterCollection filters;
    source.GetFilterCollection(filters);
    job.Clear(false);
    job.SetSelectionList(list);
    job.SetFilterCollection(filters);
}

// Tests the pane's script for sources but m_job for the destination. If both are missing, only the
// first message appears; on either failure m_job stays unchanged.
BOOL CCopySettings::TakeSelection()
{
    if (!m_pane.Script().HasSelection()) {
        theMsgBox.Error(IDS_COPY_NOTHING_SELECTED);
        return FALSE;
    }
    if (m_job.DeviceName.IsEmpty()) {
        theMsgBox.Error(IDS_COPY_NO_DESTINATION);
        return FALSE;
    }
    CopySelectionInto(m_job);
    return TRUE;
}

DWORD CCopySettings::SaveScript(CString& strPath)
{
    // TakeSelection has already shown its message, so the code only tells the caller that nothing
    // was written.
    if (!TakeSelection())
        return JBR_E_TEXT_TOO_LONG;
    return m_job.SaveScript(strPath);
}

void CCopySettings::LoadScript(LPCTSTR lpszPath, const CJobScript& script)
{
    m_job.CopyFrom(script);
    // A remote store's unit is the folder on the server, without the store's name before it.
    if (m_job.DeviceClassId.CompareNoCase(L"ftpp://") == 0 || m_job.DeviceClassId.CompareNoCase(L"webp://") == 0) {
        const CString& name = m_job.DeviceName;
        // With the name "store", the unit "store\jobs\a" becomes "jobs\a". A unit without a
        // backslash stays whole.
        if (!name.IsEmpty() && m_job.DeviceUnit.Left(name.GetLength()) == name) {
            const int nSlash = m_job.DeviceUnit.Find(L'\\');
            if (nSlash >= 0)
                m_job.DeviceUnit = m_job.DeviceUnit.Mid(nSlash + 1);
        }
    }
    ShowCopyType();
    // Set after CopyFrom, so the path given here replaces one that came with the script; NULL
    // becomes an empty path.
    m_job.SetScriptPath(lpszPath != NULL ? lpszPath : L"");
    CStringArray list;
    m_job.GetSelectionList(list);
    m_pane.Script().Clear(false);
    m_pane.Script().SetSelectionList(list);
    m_pane.RefreshChecks(-1);
}

void CCopySettings::NewScript()
{
    CWaitCursor wait;
    CXTPTreeCtrl& tree = m_pane.Tree();
    if (tree.GetSafeHwnd() != NULL) {
        HTREEITEM hTop = tree.GetRootItem();
        if (hTop != NULL) {
            tree.SetRedraw(FALSE);
            tree.SelectItem(hTop);
            tree.SetRedraw(TRUE);
        }
    }
    // The job is reset before ShowCopyType runs, so the pane shows the new job's copy type and not
    // the old one.
    ResetJob();
    m_pane.Script().Clear(false);
    m_pane.RefreshChecks(-1);
    ShowCopyType();
}
