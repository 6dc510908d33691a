/*
 * Lists the VMware servers kept in a profile file and lets the user add, edit and remove them. The
 * file holds a count and one section per server, numbered from server0 without gaps; each row
 * carries its section number as item data, which is how edit and remove find the server again. A
 * confirmed change is written to the file at once and the list is then loaded afresh, so
 * cancelling the page does not undo it. m_bChanged only tells OnOK that the backup view needs a
 * refresh.
 */
#include "CPropVMwareServers.h"
#include "CAddVMwareServerDlg.h"
#include "AppContext.h"
#include "ViewIds.h"
#include "Vyxw32sup.h"
#include "CJobScript.h"
#include "CMainFrame.h"
#include "CViewFramework.h"
#include "Profile.h"
#include "ResourceText.h"
#include "WizardsIds.h"

#include <vector>

namespace {

const char kServersFile[] = "VMServers.ini";
const wchar_t kGeneral[] = L"general";
const wchar_t kCount[] = L"servercount";
const wchar_t kDefaultTransport[] = L"nbd";

// Numbers start at 0: with a servercount of 3 the sections are server0, server1 and server2.
CString Section(long n)
{
    CString s;
    s.Format(L"server%ld", n);
    return s;
}

DWORD ServerCount(HSVCPROFILE profile)
{
    DWORD count = 0;
    ProfileGetDword(profile, kGeneral, kCount, count);
    return count;
}

// One server held in memory while the sections are renumbered. The destructor overwrites the
// decoded password before its memory is released.
struct Server
{
    CString name, user, password, transport;
    ~Server()
    {
        if (!password.IsEmpty()) {
            // The size is in bytes: a password of 8 characters clears 16, as wchar_t takes two
            // bytes on Windows.
            SecureZeroMemory(password.GetBuffer(), static_cast<size_t>(password.GetLength()) * sizeof(wchar_t));
            password.ReleaseBuffer(0);
        }
    }
};

} // namespace

BEGIN_MESSAGE_MAP(CPropVMwareServers, CPropertyPage)
    ON_BN_CLICKED(IDC_VMW_ADD, &CPropVMwareServers::OnAddServer)
    ON_BN_CLICKED(IDC_VMW_REMOVE, &CPropVMwareServers::OnRemoveServer)
    ON_BN_CLICKED(IDC_VMW_EDIT, &CPropVMwareServers::OnEditServer)
    ON_NOTIFY(NM_CLICK, IDC_VMW_LIST, &CPropVMwareServers::OnListClick)
    ON_NOTIFY(LVN_KEYDOWN, IDC_VMW_LIST, &CPropVMwareServers::OnListKeyDown)
END_MESSAGE_MAP()

CPropVMwareServers::CPropVMwareServers(CJobScript* pScript)
    : CPropertyPage(IDD_PROP_VMWARE), m_nListStyle(0), m_nListHeader(1), m_bChanged(false)
{
    (void)pScript;  // the servers are the machine's, not the job's
}

void CPropVMwareServers::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_VMW_LIST, m_list);
    DDX_Control(pDX, IDC_VMW_ADD, m_btnAdd);
    DDX_Control(pDX, IDC_VMW_REMOVE, m_btnRemove);
    DDX_Control(pDX, IDC_VMW_EDIT, m_btnEdit);
}

BOOL CPropVMwareServers::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The columns must exist before LoadServerList fills the user and password cells of each row.
    InitColumns();
    m_list.SetRowColors(::GetSysColor(COLOR_WINDOWTEXT), ::GetSysColor(COLOR_WINDOW));
    m_list.SetupReport(m_nListStyle != 0, m_nListHeader != 0);
    m_bChanged = false;
    LoadServerList();
    return TRUE;
}

void CPropVMwareServers::InitColumns()
{
    // The columns move down as column 0 goes, so this ends when none is left.
    while (m_list.DeleteColumn(0)) {
    }
    m_list.InsertColumn(0, LoadText(IDS_VMW_COLUMN_SERVER), LVCFMT_LEFT, 200);
    m_list.InsertColumn(1, LoadText(IDS_VMW_COLUMN_USER), LVCFMT_LEFT, 90);
    m_list.InsertColumn(2, LoadText(IDS_VMW_COLUMN_PASSWORD), LVCFMT_LEFT, 90);
}

void CPropVMwareServers::LoadServerList()
{
    m_list.SetRedraw(FALSE);
    m_list.LockWindowUpdate();
    // The rows go before the profile is opened, so the list stays empty if the file cannot be
    // opened.
    m_list.DeleteAllItems();
    ProfileHandle profile;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kServersFile, &profile) == ERROR_SUCCESS) {
        const DWORD count = ServerCount(profile);
        for (DWORD n = 0; n < count; ++n) {
            const CString section = Section(static_cast<long>(n));
            CString name, user;
            ProfileGetString(profile, section, L"servername", name);
            ProfileGetString(profile, section, L"username", user);
            const int row = m_list.InsertItem(static_cast<int>(n), name);
            m_list.SetItemText(row, 1, user);
            // The same fixed mask stands in each row; the password is not read here, and the mask
            // tells nothing about its length.
            m_list.SetItemText(row, 2, L"********");
            // OnEditServer and OnRemoveServer build the section name from this number, not from
            // the row's position.
            m_list.SetItemData(row, n);
        }
        // The new rows start unselected, so there is nothing to remove or edit yet.
        m_btnRemove.EnableWindow(FALSE);
        m_btnEdit.EnableWindow(FALSE);
    }
    m_list.SetRedraw(TRUE);
    m_list.UnlockWindowUpdate();
    // Switching redraw back on does not repaint what changed meanwhile, so the list is invalidated
    // as well.
    m_list.Invalidate();
}

void CPropVMwareServers::UpdateButtons()
{
    // Remove works on any number of rows, Edit on exactly one: with three rows selected only
    // Remove is enabled.
    const UINT selected = m_list.GetSelectedCount();
    m_btnRemove.EnableWindow(selected > 0);
    m_btnEdit.EnableWindow(selected == 1);
}

void CPropVMwareServers::OnListClick(NMHDR*, LRESULT* pResult)
{
    UpdateButtons();
    *pResult = 0;
}

void CPropVMwareServers::OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    // The Delete key takes the button's path without regard to the button's state, so
    // OnRemoveServer itself must cope with an empty selection.
    const NMLVKEYDOWN* key = reinterpret_cast<const NMLVKEYDOWN*>(pNMHDR);
    if (key->wVKey == VK_DELETE)
        OnRemoveServer();
    *pResult = 0;
}

void CPropVMwareServers::OnAddServer()
{
    CAddVMwareServerDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return;
    {
        // The inner block ends the life of this handle before LoadServerList opens the file again.
        ProfileHandle profile;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kServersFile, &profile) != ERROR_SUCCESS)
            return;
        // The old count is the number of the new section: with three servers the new one becomes
        // server3 and the count 4.
        const DWORD n = ServerCount(profile);
        ProfilePutDword(profile, kGeneral, kCount, n + 1);
        const CString section = Section(static_cast<long>(n));
        ProfilePutString(profile, section, L"servername", dlg.m_strServerName);
        ProfilePutString(profile, section, L"username", dlg.m_strUserName);
        ProfilePutEncodedString(profile, section, L"password", dlg.m_strPassword);
        ProfilePutString(profile, section, L"transportmodes", kDefaultTransport);
    }
    LoadServerList();
    m_bChanged = true;
}

void CPropVMwareServers::OnEditServer()
{
    POSITION pos = m_list.GetFirstSelectedItemPosition();
    if (!pos)
        return;
    const int row = m_list.GetNextSelectedItem(pos);
    const long n = static_cast<long>(m_list.GetItemData(row));
    const CString section = Section(n);
    ProfileHandle profile;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kServersFile, &profile) != ERROR_SUCCESS)
        return;
    CAddVMwareServerDlg dlg(this);
    // The dialog's members are filled before DoModal, because its OnInitDialog copies them into
    // the controls.
    ProfileGetString(profile, section, L"servername", dlg.m_strServerName);
    ProfileGetString(profile, section, L"username", dlg.m_strUserName);
    ProfileGetEncodedString(profile, section, L"password", dlg.m_strPassword);
    // The dialog has no control for the transport modes. They are read and written back unchanged,
    // and an empty entry becomes the default.
    CString transport;
    ProfileGetString(profile, section, L"transportmodes", transport);
    if (transport.IsEmpty())
        transport = kDefaultTransport;
    // Nothing has been written so far, so a cancelled dialog leaves the file as it was.
    if (dlg.DoModal() != IDOK)
        return;
    ProfilePutString(profile, section, L"servername", dlg.m_strServerName);
    ProfilePutString(profile, section, L"username", dlg.m_strUserName);
    ProfilePutEncodedString(profile, section, L"password", dlg.m_strPassword);
    ProfilePutString(profile, section, L"transportmodes", transport);
    LoadServerList();
    m_bChanged = true;
}

// Removes the selected servers by reading the rest into memory, deleting the old sections and
// writing the rest back under new numbers. Removing server1 of three keeps the old 0 and 2, which
// become server0 and server1 with a count of 2.
void CPropVMwareServers::OnRemoveServer()
{
    std::vector<long> removed;
    {
        ProfileHandle profile;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kServersFile, &profile) != ERROR_SUCCESS)
            return;
        const DWORD count = ServerCount(profile);
        // The selection is tested first, so the question is not asked when no row is selected.
        if (m_list.GetSelectedCount() == 0 ||
            AfxMessageBox(IDS_VMW_REMOVE_QUESTION, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        POSITION pos = m_list.GetFirstSelectedItemPosition();
        while (pos)
            removed.push_back(static_cast<long>(m_list.GetItemData(m_list.GetNextSelectedItem(pos))));
        // The servers that stay, read by their original numbers before anything is rewritten.
        std::vector<Server> kept;
        // With room for all servers up front, emplace_back never reallocates. Server's destructor
        // rules out an implicit move, so growth would copy the items, passwords included.
        kept.reserve(count);
        for (DWORD n = 0; n < count; ++n) {
            bool gone = false;
            for (long r : removed)
                gone = gone || r == static_cast<long>(n);
            if (gone)
                continue;
            kept.emplace_back();
            Server& s = kept.back();
            const CString section = Section(static_cast<long>(n));
            // Only these four keys survive a removal. A new key for a server must be added to
            // Server, to this read and to the write below, or removing one server drops it from
            // all the others.
            ProfileGetString(profile, section, L"servername", s.name);
            ProfileGetString(profile, section, L"username", s.user);
            ProfileGetEncodedString(profile, section, L"password", s.password);
            ProfileGetString(profile, section, L"transportmodes", s.transport);
        }
        SvcBeginProfileUpdate(profile);
        // All old sections go, not just the selected ones, since the remaining servers take lower
        // numbers and would otherwise leave stale sections at the end.
        for (DWORD n = 0; n < count; ++n)
            ProfileRemoveSection(profile, Section(static_cast<long>(n)));
        for (size_t i = 0; i < kept.size(); ++i) {
            const CString section = Section(static_cast<long>(i));
            ProfilePutString(profile, section, L"servername", kept[i].name);
            ProfilePutString(profile, section, L"username", kept[i].user);
            ProfilePutEncodedString(profile, section, L"password", kept[i].password);
            ProfilePutString(profile, section, L"transportmodes", kept[i].transport);
        }
        // The count must match the sections just written, because the loops over the servers run
        // from 0 up to it.
        ProfilePutDword(profile, kGeneral, kCount, static_cast<DWORD>(kept.size()));
        SvcEndProfileUpdate(profile, TRUE);
    }
    LoadServerList();
    m_bChanged = true;
}

// The servers are already in the file by now; what remains is to refresh the backup view, if the
// application, its main frame and that view exist.
void CPropVMwareServers::OnOK()
{
    if (m_bChanged) {
        IAppContext* pApp = AppContext();
        CMainFrame* pFrame = pApp ? pApp->MainFrame() : NULL;
        if (pFrame) {
            if (CViewFramework* pView = pFrame->FindView(VIEW_BACKUP))
                pView->Refresh();
        }
        // The Apply button also reaches OnOK through the base class, so the reset spares a second
        // refresh when OK follows with no new change.
        m_bChanged = false;
    }
    CPropertyPage::OnOK();
}
