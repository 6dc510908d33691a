/*
 * Turns the imaging tool's answer file into a two-level check-box tree and the checked boxes back
 * into the job's selection. Fill builds a key for each disk and volume, and InsertItem hangs a
 * heap copy of it on the tree item; an item without that data cannot be chosen, and IsChecked and
 * SetCheck both rely on this. Clicks and the space bar are answered with a posted message, which
 * brings the page back to OnCheckChanged. The copies belong to the items until FreeItemData, which
 * must run while the tree's window still exists.
 */
#include "CDrDriveTree.h"
#include "CJobScript.h"
#include "AppContext.h"
#include "AppCommands.h"
#include "ResourceText.h"
#include "WizardsIds.h"

namespace {

const wchar_t kObjects[] = L"drobjects";

CString ReadAnswer(LPCTSTR lpszFile, const CString& strKey)
{
    // A missing entry reads as empty, which is what ends the loops in Fill. An identifier cut at
    // 1023 characters cannot turn into a wrong key, as it is still far above kMaxKey.
    wchar_t value[1024] = L"";
    ::GetPrivateProfileStringW(kObjects, strKey, L"", value, 1024, lpszFile);
    return value;
}

// The replacement keeps the length, so the limit applies to the finished key: 511 characters pass,
// 512 give the empty string that InsertItem shows as not choosable.
CString FinishKey(CString key)
{
    key.Replace(L'\\', L'|');
    return key.GetLength() > CDrDriveTree::kMaxKey ? CString() : key;
}

// The application's drive and volume pictures in its shared small list (the system's drive
// picture; a volume shows the application's hard-disk picture when it has one).
int DriveImage()
{
    IAppContext* pApp = AppContext();
    return pApp != NULL ? pApp->DriveIconSmall() : 0;
}

int VolumeImage()
{
    IAppContext* pApp = AppContext();
    if (pApp == NULL)
        return 0;
    return pApp->SmallIcon(kIconVolume) >= 0 ? pApp->SmallIcon(kIconVolume) : pApp->DriveIconSmall();
}

} // namespace

CDrDriveTree::CDrDriveTree(CTreeCtrl& tree) : m_tree(tree) {}

CDrDriveTree::~CDrDriveTree() {}

void CDrDriveTree::SetImageList()
{
    // The check boxes' pictures are made when the style is set on a tree that exists (a tree made
    // with the style from a template may have none): set it again.
    if (m_tree.GetImageList(TVSIL_STATE) == NULL) {
        const LONG_PTR style = ::GetWindowLongPtrW(m_tree.GetSafeHwnd(), GWL_STYLE);
        ::SetWindowLongPtrW(m_tree.GetSafeHwnd(), GWL_STYLE, style & ~static_cast<LONG_PTR>(TVS_CHECKBOXES));
        ::SetWindowLongPtrW(m_tree.GetSafeHwnd(), GWL_STYLE, style | TVS_CHECKBOXES);
    }
    IAppContext* pApp = AppContext();
    if (pApp != NULL && pApp->SmallSystemList().GetSafeHandle() != NULL)
        m_tree.SetImageList(&pApp->SmallSystemList(), TVSIL_NORMAL);
}

// Disk 1 with the identifier A\B gives 1[A|B; a NULL identifier gives 1[ alone.
CString CDrDriveTree::MakeDriveKey(int nDrive, LPCTSTR lpszId)
{
    CString key;
    key.Format(L"%d[%s", nDrive, lpszId != NULL ? lpszId : L"");
    return FinishKey(key);
}

CString CDrDriveTree::MakeVolumeKey(int nDrive, int nVolume, LPCTSTR lpszId)
{
    CString key;
    key.Format(L"%d.%d[%s", nDrive, nVolume, lpszId != NULL ? lpszId : L"");
    return FinishKey(key);
}

BOOL CDrDriveTree::Enumerate()
{
    IAppCommands* pApp = AppCommands();
    CString file;
    if (pApp == NULL || !pApp->RunRekovoTool(2, file, NULL)) {
        AfxMessageBox(IDS_DRWIZ_ENUM_FAILED, MB_OK);
        return FALSE;
    }
    Fill(file);
    return TRUE;
}

HTREEITEM CDrDriveTree::InsertItem(LPCTSTR lpszText, const CString& strKey, int nImage, HTREEITEM hParent)
{
    CString text = lpszText;
    if (strKey.IsEmpty())
        text += L" " + LoadText(IDS_DRWIZ_KEY_TOO_LONG);
    HTREEITEM hItem = m_tree.InsertItem(text, nImage, nImage, hParent, TVI_LAST);
    if (hItem == NULL)
        return NULL;
    if (strKey.IsEmpty()) {
        m_tree.SetItemState(hItem, 0, TVIS_STATEIMAGEMASK);  // no check box
        return hItem;
    }
    // The item owns this buffer from here on. FinishKey has limited the key to 511 characters, so
    // _TRUNCATE never cuts it.
    wchar_t* pKey = new wchar_t[kKeyBuffer];
    wcsncpy_s(pKey, kKeyBuffer, strKey, _TRUNCATE);
    m_tree.SetItemData(hItem, reinterpret_cast<DWORD_PTR>(pKey));
    return hItem;
}

// Only adds items, so the tree must be empty beforehand to avoid duplicates. The numbering must
// have no gaps: with DRV0 and DRV2 but no DRV1, the loop stops at 1 and DRV2 is not read.
void CDrDriveTree::Fill(LPCTSTR lpszAnswerFile)
{
    for (int d = 0;; d++) {
        CString drive;
        drive.Format(L"DRV%d", d);
        const CString text = ReadAnswer(lpszAnswerFile, drive + L".all");
        if (text.IsEmpty())
            break;
        const CString id = ReadAnswer(lpszAnswerFile, drive + L".id");
        HTREEITEM hDrive = InsertItem(text, MakeDriveKey(d, id), DriveImage(), TVI_ROOT);
        if (hDrive == NULL)
            break;
        for (int v = 0;; v++) {
            CString volume;
            volume.Format(L"%sVOL%d", static_cast<LPCTSTR>(drive), v);
            const CString volumeText = ReadAnswer(lpszAnswerFile, volume + L".all");
            if (volumeText.IsEmpty())
                break;
            const CString volumeId = ReadAnswer(lpszAnswerFile, volume + L".id");
            InsertItem(volumeText, MakeVolumeKey(d, v, volumeId), VolumeImage(), hDrive);
        }
        // Expanding has to wait until the disk has its volumes; on an item without children it
        // does nothing.
        m_tree.Expand(hDrive, TVE_EXPAND);
    }
}

LPCTSTR CDrDriveTree::GetKey(HTREEITEM hItem) const
{
    return hItem != NULL ? reinterpret_cast<LPCTSTR>(m_tree.GetItemData(hItem)) : NULL;
}

BOOL CDrDriveTree::IsChecked(HTREEITEM hItem) const
{
    return GetKey(hItem) != NULL && m_tree.GetCheck(hItem);
}

void CDrDriveTree::SetCheck(HTREEITEM hItem, BOOL bCheck)
{
    if (GetKey(hItem) != NULL)
        m_tree.SetCheck(hItem, bCheck);
}

void CDrDriveTree::OnClick(CWnd* pPage)
{
    const DWORD pos = ::GetMessagePos();
    // NM_CLICK carries no position, so it comes from the message. The casts to short keep the
    // sign: on a screen left of the main one, 0xFFF6 means -10, not 65526.
    CPoint pt(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    m_tree.ScreenToClient(&pt);
    UINT nFlags = 0;
    HTREEITEM hItem = m_tree.HitTest(pt, &nFlags);
    // Posted because the tree toggles the box only after this notification; GetCheck would still
    // give the old state here.
    if (hItem != NULL && (nFlags & TVHT_ONITEMSTATEICON) != 0)
        pPage->PostMessage(WM_DR_CHECK_CHANGED, 0, reinterpret_cast<LPARAM>(hItem));
}

void CDrDriveTree::OnKeyDown(CWnd* pPage, WORD wVKey)
{
    if (wVKey != VK_SPACE)
        return;
    HTREEITEM hItem = m_tree.GetSelectedItem();
    if (hItem != NULL)
        pPage->PostMessage(WM_DR_CHECK_CHANGED, 0, reinterpret_cast<LPARAM>(hItem));
}

void CDrDriveTree::OnCheckChanged(HTREEITEM hItem)
{
    if (hItem == NULL)
        return;
    if (GetKey(hItem) == NULL) {
        m_tree.SetItemState(hItem, 0, TVIS_STATEIMAGEMASK);
        return;
    }
    const BOOL bChecked = m_tree.GetCheck(hItem);
    HTREEITEM hParent = m_tree.GetParentItem(hItem);
    if (hParent != NULL) {
        // With three volumes under a checked disk, unchecking one also unchecks the disk, so that
        // Collect takes the other two singly instead of the whole disk.
        if (!bChecked)
            SetCheck(hParent, FALSE);
        return;
    }
    for (HTREEITEM hVolume = m_tree.GetChildItem(hItem); hVolume != NULL; hVolume = m_tree.GetNextSiblingItem(hVolume))
        SetCheck(hVolume, bChecked);
}

int CDrDriveTree::Collect(CJobScript& script, CString& strList)
{
    script.Clear(false);
    strList.Empty();
    int nKeys = 0;
    auto take = [&](HTREEITEM hItem) {
        script.Select(GetKey(hItem));
        strList += m_tree.GetItemText(hItem) + L"\n\t";
        nKeys++;
    };
    for (HTREEITEM hDrive = m_tree.GetRootItem(); hDrive != NULL; hDrive = m_tree.GetNextSiblingItem(hDrive)) {
        if (IsChecked(hDrive)) {
            take(hDrive);
            // The disk's key stands for its volumes, which must not be selected a second time.
            continue;
        }
        for (HTREEITEM hVolume = m_tree.GetChildItem(hDrive); hVolume != NULL; hVolume = m_tree.GetNextSiblingItem(hVolume))
            if (IsChecked(hVolume))
                take(hVolume);
    }
    return nKeys;
}

// The key is compared as stored, so case counts and backslashes must already be written as "|".
void CDrDriveTree::SetChecks(LPCTSTR lpszKey)
{
    const bool bClear = lpszKey == NULL || *lpszKey == 0;
    for (HTREEITEM hDrive = m_tree.GetRootItem(); hDrive != NULL; hDrive = m_tree.GetNextSiblingItem(hDrive)) {
        LPCTSTR driveKey = GetKey(hDrive);
        const bool bDrive = !bClear && driveKey != NULL && wcscmp(driveKey, lpszKey) == 0;
        // On clearing, bDrive is false and so unchecks; on a match it is true and checks. A disk
        // that does not match is left as it is.
        if (bClear || bDrive)
            SetCheck(hDrive, bDrive);
        for (HTREEITEM hVolume = m_tree.GetChildItem(hDrive); hVolume != NULL; hVolume = m_tree.GetNextSiblingItem(hVolume)) {
            LPCTSTR volumeKey = GetKey(hVolume);
            if (bClear)
                SetCheck(hVolume, FALSE);
            else if (bDrive || (volumeKey != NULL && wcscmp(volumeKey, lpszKey) == 0))
                SetCheck(hVolume, TRUE);
        }
    }
}

void CDrDriveTree::FreeItemData()
{
    if (m_tree.GetSafeHwnd() == NULL)
        return;
    for (HTREEITEM hDrive = m_tree.GetRootItem(); hDrive != NULL; hDrive = m_tree.GetNextSiblingItem(hDrive)) {
        for (HTREEITEM hVolume = m_tree.GetChildItem(hDrive); hVolume != NULL; hVolume = m_tree.GetNextSiblingItem(hVolume)) {
            delete[] reinterpret_cast<wchar_t*>(m_tree.GetItemData(hVolume));
            // Zeroed so that a second call deletes only NULL and GetKey never returns freed
            // memory.
            m_tree.SetItemData(hVolume, 0);
        }
        delete[] reinterpret_cast<wchar_t*>(m_tree.GetItemData(hDrive));
        m_tree.SetItemData(hDrive, 0);
    }
}
