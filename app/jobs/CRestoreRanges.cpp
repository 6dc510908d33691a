/*
 * Keeps nothing of its own: the range choice and the backup times live in the restore pane.
 * OnInitDialog copies the pane's mode and type in and OnOK copies them back, so Cancel leaves the
 * pane's choice as it was. The times are read from the engine when the user first switches to
 * range mode, or taken over at opening if the pane already holds some; FillList turns them into
 * list entries that carry the time as item data. The pane has to outlive the dialog.
 */
#include "CRestoreRanges.h"
#include "AppUtils.h"
#include "CEngineAccess.h"
#include "CRestoreSettings.h"
#include "ViewsIds.h"

CRestoreRanges::CRestoreRanges(SdsStore store, const SdsId& objectId, LPCTSTR lpszPath, CRestoreSettings* pPane, CWnd* pParent)
    : CDialog(IDD_RESTORE_RANGES, pParent), m_bVersionsLoaded(FALSE), m_nMode(0), m_nType(0), m_nDateLow(0), m_nDateHigh(0),
      m_pPane(pPane), m_store(store), m_id(objectId), m_strPath(lpszPath)
{
}

void CRestoreRanges::DoDataExchange(CDataExchange* pDX)
{
    // The base call exchanges nothing here. DDX_Radio counts from the first button of a group, so
    // mode 0 is off and 1 is on, and the type runs from 0 in the order of the buttons.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RESTORE_RANGES_LIST, m_list);
    DDX_Radio(pDX, IDC_RESTORE_RANGES_MODE_OFF, m_nMode);
    DDX_Radio(pDX, IDC_RESTORE_RANGES_TYPE_STATE, m_nType);
}

BOOL CRestoreRanges::OnInitDialog()
{
    // Comes first because its data exchange attaches m_list to the control; FillList below would
    // have no window to fill before that.
    CDialog::OnInitDialog();
    CString wait;
    wait.LoadString(IDS_RANGES_WAIT);
    SetDlgItemText(IDC_RESTORE_RANGES_WAIT, wait);
    m_nMode = m_pPane->m_bRangeMode ? 1 : 0;
    m_nType = m_pPane->m_nRangeType;
    m_nDateLow = m_pPane->m_nRangeDate;
    m_nDateHigh = m_pPane->m_nRangeValue2;
    if (m_pPane->m_versionTimes.GetSize() > 0) {
        m_bVersionsLoaded = TRUE;
        FillList();
    }
    // The base class already moved the constructor's zeros to the buttons; this second exchange
    // shows the values copied from the pane.
    UpdateData(FALSE);
    ShowRangeControls();
    return TRUE;
}

void CRestoreRanges::ShowRangeControls()
{
    const UINT ids[] = {IDC_RESTORE_RANGES_LIST, IDC_RESTORE_RANGES_DATE_LABEL, IDC_RESTORE_RANGES_TYPE_LABEL, IDC_RESTORE_RANGES_TYPE_STATE,
                        IDC_RESTORE_RANGES_TYPE_SINCE, IDC_RESTORE_RANGES_TYPE_ONLY};
    for (UINT nId : ids)
        if (CWnd* p = GetDlgItem(static_cast<int>(nId)))
            p->ShowWindow(m_nMode ? SW_SHOW : SW_HIDE);
}

BOOL CRestoreRanges::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    if ((nId == IDC_RESTORE_RANGES_MODE_OFF || nId == IDC_RESTORE_RANGES_MODE_ON) && HIWORD(wParam) == BN_CLICKED) {
        // Kept to tell a real switch to range mode from a click on the button that is already set.
        const int nOld = m_nMode;
        UpdateData(TRUE);
        if (m_nMode == 1 && nOld != 1 && !m_bVersionsLoaded) {
            for (int id : {IDOK, IDCANCEL})
                GetDlgItem(id)->EnableWindow(FALSE);
            GetDlgItem(IDC_RESTORE_RANGES_WAIT)->ShowWindow(SW_SHOW);
            // LoadVersions runs inside this handler, so no paint message is handled until it ends;
            // the wait text is painted at once.
            GetDlgItem(IDC_RESTORE_RANGES_WAIT)->UpdateWindow();
            LoadVersions();
            m_bVersionsLoaded = TRUE;
            for (int id : {IDOK, IDCANCEL})
                GetDlgItem(id)->EnableWindow(TRUE);
            GetDlgItem(IDC_RESTORE_RANGES_WAIT)->ShowWindow(SW_HIDE);
        }
        ShowRangeControls();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CRestoreRanges::LoadVersions()
{
    CControl* pEngine = CEngineAccess::CurrentControl();
    SdsFind find = {};
    if (pEngine == NULL || pEngine->JbrSdsAllocateFind(&find) != 0)
        return;
    m_pPane->m_versionTimes.RemoveAll();
    LONGLONG btime = 0, mtime = 0, size = 0;
    wchar_t device[260] = L"", media[260] = L"", session[260] = L"";
    SdsId id = m_id;
    if (pEngine->JbrSdsFindVersionFirst(find, m_store, &id, L"", &btime, &mtime, &size, device, media, session, 0) == 0) {
        while (pEngine->JbrSdsFindVersionNext(find, &btime, &mtime, &size, device, media, session) == 0)
            m_pPane->m_versionTimes.Add(static_cast<DWORD>(btime & 0xFFFFFFFF));
    }
    pEngine->JbrSdsFindVersionClose(find);
    pEngine->JbrSdsReleaseFind(find);
    FillList();
}

void CRestoreRanges::FillList()
{
    m_list.ResetContent();
    for (INT_PTR i = 0; i < m_pPane->m_versionTimes.GetSize(); i++) {
        const DWORD nTime = m_pPane->m_versionTimes[i];
        // Finds the place that keeps the list newest first and drops a time already there. Times
        // 100, 300, 200: 300 goes in before 100 at 0, then 200 passes 300 and stops at 100, place
        // 1, giving 300, 200, 100.
        int nAt = m_list.GetCount();
        bool bSeen = false;
        for (int j = 0; j < m_list.GetCount(); j++) {
            const DWORD nEntry = static_cast<DWORD>(m_list.GetItemData(j));
            if (nEntry == nTime) {
                bSeen = true;
                break;
            }
            if (nEntry < nTime) {
                nAt = j;
                break;
            }
        }
        if (bSeen)
            continue;
        const int nIndex = m_list.InsertString(nAt, FormatDateTime64(static_cast<__int64>(nTime)));
        if (nIndex >= 0)
            m_list.SetItemData(nIndex, nTime);
    }
    if (m_list.GetCount() > 0)
        m_list.SetCurSel(0);
}

void CRestoreRanges::OnOK()
{
    UpdateData(TRUE);
    if (m_nMode == 0) {
        m_pPane->m_bRangeMode = 0;
    } else {
        m_pPane->m_bRangeMode = 1;
        m_pPane->m_nRangeType = m_nType;
        const int nSel = m_list.GetCurSel();
        // 0xFFFFFFFF stands for no time selected, as with an empty list, where GetCurSel gives a
        // negative index.
        m_pPane->m_nRangeDate = nSel >= 0 ? static_cast<DWORD>(m_list.GetItemData(nSel)) : 0xFFFFFFFF;
        m_pPane->m_nRangeValue2 = 0;
    }
    EndDialog(IDOK);
}
