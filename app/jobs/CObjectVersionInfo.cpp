/*
 * Fills a list with the stored versions of one file path, lets the user check some of them and
 * keeps the checks in a profile section between openings. OnInitDialog runs ListVersions on the
 * caller's store and then, when an online device is given, on a store it opens itself;
 * ListVersions hands each version found to AddRow, which filters them. ReadChecks works on the
 * filled list, so it has to follow the listing. OnOK saves through WriteChecks and closes the
 * dialog unless that answers FALSE. The first row accepted is the default version, which ties both
 * check methods to the listing order.
 */
#include "CObjectVersionInfo.h"
#include "AppUtils.h"
#include "CEngineAccess.h"
#include "Vyxw32sup.h"
#include "CMsgBox.h"
#include "Profile.h"
#include "ViewsIds.h"
#include "ResourceText.h"

namespace {

} // namespace

// m_bSelected starts FALSE, and in that state ReadChecks drops the file's section. For a marked
// file the caller has to set it TRUE between construction and DoModal.
CObjectVersionInfo::CObjectVersionInfo(SdsStore store, const SdsId& objectId, LPCTSTR lpszPath, DWORD dwOnlineDevice,
                                       LPCTSTR lpszOnlineMedia, DWORD dwNasDevice, DWORD nChosenTime, CWnd* pParent)
    : CDialog(IDD_OBJECT_VERSIONS, pParent), m_bSelected(FALSE), m_nDefaultRow(-1), m_nDefaultTime(0), m_store(store),
      m_dwOnlineDevice(dwOnlineDevice), m_strOnlineMedia(lpszOnlineMedia), m_dwNasDevice(dwNasDevice), m_id(objectId), m_strPath(lpszPath),
      m_nChosenTime(nChosenTime)
{
}

void CObjectVersionInfo::AddRow(LONGLONG nBackup, LONGLONG nModify, LONGLONG nSize, LPCTSTR lpszDevice, LPCTSTR lpszMedia, LPCTSTR lpszSession)
{
    (void)nSize;
    // The low 32 bits of the backup time are the row's key. A version met again on the online
    // medium keeps the row it got from the caller's store. A time that needs more than 32 bits
    // never counts as a duplicate.
    for (int i = 0; i < m_list.GetItemCount(); i++)
        if (static_cast<DWORD>(m_list.GetItemData(i)) == static_cast<DWORD>(nBackup & 0xFFFFFFFF) && (nBackup >> 32) == 0)
            return;
    // 0xFFFFFFFF means no limit. With a chosen time of 1000, a version of 1000 is listed and one
    // of 1001 is not.
    if (m_nChosenTime != 0xFFFFFFFF && static_cast<ULONGLONG>(nBackup) > m_nChosenTime)
        return;
    const int nRow = m_list.InsertItem(m_list.GetItemCount(), FormatDateTime64(nBackup));
    if (nRow < 0)
        return;
    m_list.SetItemText(nRow, 1, FormatDateTime64(nModify));
    m_list.SetItemText(nRow, 2, lpszDevice);
    m_list.SetItemText(nRow, 3, lpszMedia);
    m_list.SetItemText(nRow, 4, lpszSession);
    // The key goes into the item data because ReadChecks finds a saved version by it and
    // WriteChecks saves it.
    m_list.SetItemData(nRow, static_cast<DWORD_PTR>(static_cast<DWORD>(nBackup & 0xFFFFFFFF)));
    // The default row is the version a restore takes without a choice: the first answer of the
    // search on the dialog's store, which is the version that store shows.
    if (m_nDefaultRow < 0) {
        m_nDefaultRow = nRow;
        m_nDefaultTime = nBackup;
    }
}

void CObjectVersionInfo::ListVersions(CControl* pEngine, SdsStore store, const SdsId& id, LPCTSTR lpszPath, LPCTSTR lpszDevice, bool bStopAtZero)
{
    SdsFind find = {};
    if (pEngine->JbrSdsAllocateFind(&find) != 0)
        return;
    LONGLONG btime = 0, mtime = 0, size = 0;
    wchar_t device[260] = L"", media[260] = L"", session[260] = L"";
    SdsId object = id;
    DWORD rc = pEngine->JbrSdsFindVersionFirst(find, store, &object, lpszPath, &btime, &mtime, &size, device, media, session, 0);
    while (rc == 0) {
        // With bStopAtZero a backup time of 0 ends the listing, and later answers of the search
        // are not read.
        if (bStopAtZero && btime == 0)
            break;
        // A device name given by the caller replaces the engine's in the row; NULL shows the one
        // the engine reports.
        AddRow(btime, mtime, size, lpszDevice != NULL ? lpszDevice : device, media, session);
        rc = pEngine->JbrSdsFindVersionNext(find, &btime, &mtime, &size, device, media, session);
    }
    // The search is closed and its handle released even when the first call found nothing.
    pEngine->JbrSdsFindVersionClose(find);
    pEngine->JbrSdsReleaseFind(find);
}

BOOL CObjectVersionInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_OBJECT_VERSIONS_LIST, this);
    // The check box style has to be on before ReadChecks calls SetCheck.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    const struct { UINT nId; int nWidth; } columns[] = {{IDS_VERSION_COL_BACKUP, 200}, {IDS_VERSION_COL_MODIFIED, 200}, {IDS_VERSION_COL_DEVICE, 100},
                                                          {IDS_VERSION_COL_MEDIUM, 100}, {IDS_VERSION_COL_SESSION, 100}};
    int nColumn = 0;
    for (const auto& c : columns)
        m_list.InsertColumn(nColumn++, LoadText(c.nId), LVCFMT_LEFT, c.nWidth);
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pEngine != NULL) {
        // This listing runs before the online one, so its first accepted version becomes the
        // default row.
        ListVersions(pEngine, m_store, m_id, m_strPath, NULL, false);
        // The online medium's versions of the same path, on a store of the dialog's own that it
        // closes again; the caller's store stays as it is.
        if (m_dwOnlineDevice != 0) {
            SdsId zero;
            memset(&zero, 0, sizeof(zero));
            SdsStore online = {};
            Instance device = {m_dwOnlineDevice};
            if (pEngine->JbrSdsOpenStore(device, &zero, StoreQuery, &online, 0x7FFFFFFF, 0) == 0) {
                SdsId none;
                memset(&none, 0, sizeof(none));
                const DWORD mark = 0xFEDC0003UL;
                memcpy(none.value, &mark, sizeof(mark));
                ListVersions(pEngine, online, none, m_strPath, m_strOnlineMedia, true);
                pEngine->JbrSdsCloseStore(online);
            }
        }
    }
    m_list.SetFont(GetFont());
    ReadChecks();
    return TRUE;
}

void CObjectVersionInfo::ReadChecks()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, "verinfo.tmp", &profile) != 0)
        return;
    DWORD cnt = 0, max = 0;
    ProfileGetDword(profile, m_strPath, L"cnt", cnt);
    ProfileGetDword(profile, m_strPath, L"max", max);
    // An unmarked file has no version choice, so a section left from earlier is removed and no row
    // is checked.
    if (!m_bSelected) {
        ProfileRemoveSection(profile, m_strPath);
    } else if (cnt == 0) {
        // A marked file without a count has the default version: WriteChecks stores nothing for
        // that choice.
        if (m_nDefaultRow >= 0)
            m_list.SetCheck(m_nDefaultRow, TRUE);
    } else {
        // The index only builds the key name; the row is found by the stored time. If Version.3
        // holds 5000, the row of 5000 is checked wherever it now stands.
        for (DWORD i = 0; i < max; i++) {
            CString key;
            key.Format(L"Version.%d", static_cast<int>(i));
            DWORD value = 0;
            ProfileGetDword(profile, m_strPath, key, value);
            if (value == 0)
                continue;
            for (int row = 0; row < m_list.GetItemCount(); row++)
                if (static_cast<DWORD>(m_list.GetItemData(row)) == value)
                    m_list.SetCheck(row, TRUE);
        }
    }
    SvcReleaseProfile(profile);
}

BOOL CObjectVersionInfo::WriteChecks()
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, "verinfo.tmp", &profile) != 0)
        return TRUE;  // nothing can be kept: the default applies
    // Removing the section first keeps Version keys of an earlier choice from mixing with the new
    // ones.
    ProfileRemoveSection(profile, m_strPath);  // answers a code also when there was none
    DWORD rc = 0;
    int nChecked = 0;
    for (int i = 0; i < m_list.GetItemCount(); i++)
        if (m_list.GetCheck(i))
            nChecked++;
    if (nChecked == 0) {
        // No check at all means that the file is no longer marked; the caller reads this after
        // IDOK.
        m_bSelected = FALSE;
    } else if (nChecked == 1 && m_nDefaultRow >= 0 && m_list.GetCheck(m_nDefaultRow)) {
        m_bSelected = TRUE;
    } else {
        // With rows 1 and 3 of 5 checked, this writes cnt 2, max 5, Version.1 and Version.3. max
        // is the row count, since ReadChecks has to try each possible row number.
        m_bSelected = TRUE;
        if (rc == 0)
            rc = ProfilePutDword(profile, m_strPath, L"cnt", static_cast<DWORD>(nChecked));
        if (rc == 0)
            rc = ProfilePutDword(profile, m_strPath, L"max", static_cast<DWORD>(m_list.GetItemCount()));
        for (int i = 0; i < m_list.GetItemCount() && rc == 0; i++) {
            if (!m_list.GetCheck(i))
                continue;
            CString key;
            key.Format(L"Version.%d", i);
            rc = ProfilePutDword(profile, m_strPath, key, static_cast<DWORD>(m_list.GetItemData(i)));
        }
    }
    SvcReleaseProfile(profile);
    // A failed write shows its code and answers FALSE, which makes OnOK leave the dialog open.
    if (rc != 0 && nChecked > 0) {
        theMsgBox.ErrorCode(rc, this);
        return FALSE;
    }
    return TRUE;
}

void CObjectVersionInfo::OnOK()
{
    if (WriteChecks())
        EndDialog(IDOK);
}
