// The Delete view: stored objects of the engine's devices, confirmed and deleted.
#include "CDeleteView.h"
#include "CEngineAccess.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "AppCommands.h"
#include "CViewFramework.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "GenericMsgDlg.h"
#include "ShellIds.h"
#include "ViewsIds.h"
#include "VyxEngineCodes.h"
#include <memory>
#include "ResourceText.h"

// Shows stored objects in a selection pane and deletes the chosen ones through the engine.
// IsAvailable and the pane use the same device flags, so the tab is offered for the devices the
// pane is set to list. DeleteSelected does the work in a fixed order: collect paths, find the
// device, close the pane's store, open one for deleting, ask and delete object by object, close it
// and then refresh the displays. The pane's script is no job to be saved; NewScript merely resets
// it.
IMPLEMENT_DYNAMIC(CDeleteView, CViewFramework)

BEGIN_MESSAGE_MAP(CDeleteView, CViewFramework)
    ON_BN_CLICKED(IDC_DELETE_RUN, &CDeleteView::OnDelete)
END_MESSAGE_MAP()

namespace {
// Devices whose stored objects can be deleted.
const DWORD kDeletableFlags = 0x60000;
const int kStoreDeleteMode = 11;
const int kPaneJobType = 5;

} // namespace

CDeleteView::CDeleteView() : CViewFramework(VIEW_DELETE, IDS_TAB_DELETE, 40, 0), m_pane(this, FALSE, this), m_bLayoutDone(FALSE)
{
}

CDeleteView::~CDeleteView()
{
}

// The pane's switches are assigned before its window is created. The value -1 sets every bit of
// the type mask, which leaves the choice of devices to the flag mask.
void CDeleteView::InitializeView()
{
    m_pane.m_bCheckPictures = FALSE;
    m_pane.m_bShellItems = FALSE;
    m_pane.m_bPredefinedFilters = FALSE;
    m_pane.m_bPluginObjects = FALSE;
    m_pane.m_bDeviceItems = TRUE;
    m_pane.m_dwDeviceFlagMask = kDeletableFlags;
    m_pane.m_nDeviceTypes = -1;
    if (!m_pane.GetSafeHwnd())
        m_pane.Create(this, IDC_DELETE_PANE);
    if (!m_bLayoutDone) {
        m_bLayoutDone = TRUE;
        m_resize.AddControl(IDC_DELETE_PANE, 0, 0, 1, 1);
        m_resize.AddControl(IDC_DELETE_RUN, 1, 1, 1, 1);
    }
}

void CDeleteView::NewScript()
{
    if (m_pane.Tree().GetSafeHwnd() != NULL)
        m_pane.Tree().SetRedraw(TRUE);
    if (IAppContext* pApp = AppContext())
        pApp->InitScriptDefaults(m_pane.Script(), kPaneJobType);
    if (m_pane.GetSafeHwnd())
        m_pane.RefreshChecks(-1);
}

void CDeleteView::Refresh()
{
    // The script is reset before the reload, so the pane is filled again from default settings.
    NewScript();
    if (m_pane.GetSafeHwnd())
        m_pane.Reload();
}

// No engine or a failed query counts as no device, which hides the tab.
BOOL CDeleteView::IsAvailable()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine == NULL)
        return FALSE;
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    memset(devices.get(), 0, sizeof(*devices));
    if (pEngine->JbrGetDevices(-1, devices.get()) != 0)
        return FALSE;
    // The count comes from the engine, so the loop also stops at 32 entries. One of the two bits
    // in the mask is enough.
    for (int i = 0; i < devices->numDevices && i < 32; i++)
        if (devices->device[i].flags & kDeletableFlags)
            return TRUE;
    return FALSE;
}

void CDeleteView::OnDelete()
{
    DeleteSelected();
}

// Returns 0 whenever the work cannot begin: no selection, no engine, no suitable object or no open
// store.
int CDeleteView::DeleteSelected()
{
    CXTPTreeCtrl& tree = m_pane.Tree();
    CXTPListCtrl& list = m_pane.List();
    CControl* pEngine = CEngineAccess::CurrentControl();
    // Needed even when the list supplies the objects, because the device is looked up from the
    // tree's current item.
    HTREEITEM hCurrent = tree.GetSafeHwnd() != NULL ? tree.GetSelectedItem() : NULL;
    if (hCurrent == NULL || pEngine == NULL)
        return 0;
    // What to delete: the tree's item when the user's last click was there, else the list's
    // selected items, each with its device's name before its path.
    CStringArray paths;
    const SelectionPaneItem* pLast = NULL;
    if (m_pane.WasLastClickInTree()) {
        pLast = m_pane.GetTreeRecord(hCurrent);
        // A name without a backslash has no object path after the device's name, so it is not
        // taken.
        if (pLast != NULL && wcschr(pLast->name, L'\\') != NULL)
            paths.Add(pLast->name);
    } else {
        if (list.GetItemCount() == 0)
            return 0;
        POSITION pos = list.GetFirstSelectedItemPosition();
        if (pos == NULL)
            return 0;
        while (pos != NULL) {
            const int nItem = list.GetNextSelectedItem(pos);
            pLast = m_pane.GetListRecord(nItem);
            if (pLast != NULL && wcschr(pLast->name, L'\\') != NULL)
                paths.Add(pLast->name);
        }
    }
    if (paths.GetSize() == 0 || pLast == NULL || pLast->kind != SELITEM_DEVICE)
        return 0;
    Instance hSDD = {0};
    SdsId deviceId = CBackupSettings::EmptyObjectId();
    CString strTreePath;
    if (!m_pane.GetDeviceItemInfo(hCurrent, hSDD, deviceId, strTreePath))
        return 0;
    // The pane keeps a browse store of its own open; it is opened again when needed.
    m_pane.CloseStore();
    SdsStore hStore = {0};
    // The engine gets the id through a non-const pointer, so this call and the ones in the loop
    // each receive a fresh copy and deviceId stays intact.
    SdsId storeDevice = deviceId;
    if (pEngine->JbrSdsOpenStore(hSDD, &storeDevice, static_cast<StoreMode>(kStoreDeleteMode), &hStore, 0x7FFFFFFF, 0) != 0)
        return 0;

    // One dialog object serves the whole loop, so a ticked box is remembered from one object to
    // the next. The box is offered only when there is more than one object.
    GenericMsgDlg ask(this, GenericMsgDlg::STYLE_QUESTION);
    ask.m_strTitle = LoadText(IDS_CAPTION_QUESTION);
    if (paths.GetSize() > 1)
        ask.m_strCheckText = LoadText(IDS_DELETE_DONT_ASK);
    int nDeleted = 0;
    int nFailed = 0;
    DWORD dwFirstFailure = 0;
    const int nCount = static_cast<int>(paths.GetSize());
    for (int i = 0; i < nCount; i++) {
        const int nSlash = paths[i].Find(L'\\');
        // Cuts off the device's name: "Disk\docs\a.txt" becomes "docs\a.txt". Find cannot fail
        // here, since only names with a backslash were collected.
        const CString object = paths[i].Mid(nSlash + 1);
        if (!ask.IsDontAskChecked()) {
            ask.m_strText1.Format(LoadText(IDS_DELETE_ASK_OBJECT), static_cast<LPCWSTR>(object), i + 1, nCount);
            if (ask.DoModal() != IDOK) {
                // Declining with the box ticked must not silence the next questions, or the
                // remaining objects would be deleted unasked. Only OK with the box ticked does
                // that: ticked at the first of three, the other two go without a question.
                ask.SetDontAskChecked(FALSE);
                continue;
            }
        }
        SdsId id = deviceId;
        const DWORD rc = pEngine->JbrSdsDeleteObject(hStore, &id, object);
        if (rc == 0) {
            SdsId again = deviceId;
            pEngine->JbrSdsDeleteObject(hStore, &again, L"");
            nDeleted++;
        } else if (rc == JBR_E_DELETE_REFUSED) {
            // This code ends the loop, unlike the failures below. Objects deleted before it still
            // count, and the code after the loop still runs.
            AfxMessageBox(IDS_DELETE_REFUSED, MB_ICONERROR);
            break;
        } else {
            // Reported once after the loop, so that one refusal does not stop the others.
            if (nFailed++ == 0)
                dwFirstFailure = rc;
        }
    }
    // Closed before the pane reloads, and reached after a break as well, so the handle is released
    // on each path through the loop.
    pEngine->JbrSdsCloseStore(hStore);
    if (IAppCommands* pApp = AppCommands())
        pApp->RefreshQuotaDisplay();
    if (nFailed > 0) {
        CString text;
        text.Format(LoadText(IDS_DELETE_FAILED), nFailed, static_cast<LPCWSTR>(CMsgBox::ErrorCodeText(dwFirstFailure)));
        theMsgBox.ErrorText(text, this);
    }
    if (nDeleted > 0) {
        m_pane.Reload();
        IAppContext* pApp = AppContext();
        CMainFrame* pFrame = pApp != NULL ? pApp->MainFrame() : NULL;
        // The Restore view may show objects that are now gone. The cast gives NULL when the view
        // is absent or does not take part, and the step is then skipped.
        if (pFrame != NULL)
            if (IMediaChangedTarget* pRestore = dynamic_cast<IMediaChangedTarget*>(pFrame->FindView(VIEW_RESTORE)))
                pRestore->SetMediaChanged();
    }
    return nDeleted;
}
