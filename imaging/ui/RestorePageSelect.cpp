// The restore wizard's selection page: the image, its disks and volumes, the target on this
// computer or the target file, and the page's refusals.
#define KEST_THIS_FILE L"..\\imaging\\ui\\RestorePageSelect"
#include <afxdlgs.h>
#include <commctrl.h>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "RestoreWizard.h"

namespace {

const UINT WM_CHECK_IMAGE_ITEM = WM_USER + 101;  // 0x465: an image item's check box was toggled

ULONGLONG VolumeBytes(const DR_VOLUME& v)
{
    // Size in bytes, comparable with the Size of a disk: 1000 units of 4096 bytes give 4,096,000.
    return v.TotalUnits * v.UnitSize;
}

// The check-box style of a tree switched after its creation. Without it the tree's state images
// go too, so that no item keeps a box; with it the tree makes its boxes again (some trees do so
// only when the style changes).
void SetCheckBoxStyle(CTreeCtrl& tree, bool bOn)
{
    const LONG style = ::GetWindowLongW(tree.m_hWnd, GWL_STYLE);
    ::SetWindowLongW(tree.m_hWnd, GWL_STYLE, style & ~TVS_CHECKBOXES);
    if (bOn) {
        ::SetWindowLongW(tree.m_hWnd, GWL_STYLE, style | TVS_CHECKBOXES);
        return;
    }
    // Setting a null state list hands back the previous one. The tree does not destroy that list
    // itself, so it is destroyed here.
    if (HIMAGELIST state = reinterpret_cast<HIMAGELIST>(tree.SendMessage(TVM_SETIMAGELIST, TVSIL_STATE, 0)))
        ImageList_Destroy(state);
}

// Whether the tree item is a volume: one with a parent.
bool IsVolumeItem(CTreeCtrl& tree, HTREEITEM item)
{
    return tree.GetParentItem(item) != NULL;
}

}  // namespace

BEGIN_MESSAGE_MAP(RestorePageSelect, RestorePage)
    ON_BN_CLICKED(IDC_RSEL_BROWSE_IMAGE, &RestorePageSelect::OnBrowseImage)
    ON_BN_CLICKED(IDC_RSEL_BROWSE_TARGET_FILE, &RestorePageSelect::OnBrowseTargetFile)
    ON_BN_CLICKED(IDC_RSEL_MIR, &RestorePageSelect::OnMirClicked)
    ON_BN_CLICKED(IDC_RSEL_FILE_TARGET, &RestorePageSelect::OnFileTargetClicked)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_RSEL_IMAGE_TREE, &RestorePageSelect::OnImageSelChanged)
    ON_NOTIFY(TVN_SELCHANGEDW, IDC_RSEL_TARGET_TREE, &RestorePageSelect::OnTargetSelChanged)
    ON_NOTIFY(NM_CLICK, IDC_RSEL_IMAGE_TREE, &RestorePageSelect::OnTreeClick)
    ON_NOTIFY(TVN_KEYDOWN, IDC_RSEL_IMAGE_TREE, &RestorePageSelect::OnTreeKey)
    ON_MESSAGE(WM_CHECK_IMAGE_ITEM, &RestorePageSelect::OnCheckMessage)
END_MESSAGE_MAP()

RestorePageSelect::RestorePageSelect(DlgRestoreSheet* pSheet)
    : RestorePage(IDD_RESTORE_SELECT, pSheet), m_nMir(0), m_nFileTarget(0), m_nSourceKind(0), m_nTargetKind(0), m_pInfo(NULL),
      m_bSingle(true), m_bPrepared(false), m_nSourceSize(0), m_nTargetSize(0)
{
}

RestorePageSelect::~RestorePageSelect()
{
    // The items of the image tree carry pointers into this block, so it is kept for as long as the
    // page shows an image.
    oocode::FreeImageInformation(m_pInfo);
}

bool RestorePageSelect::OwnColors(UINT id) const
{
    return id == IDC_RSEL_IMAGE_TREE || id == IDC_RSEL_TARGET_TREE || id == IDC_RSEL_IMAGE || id == IDC_RSEL_TARGET_FILE;
}

BOOL RestorePageSelect::OnInitDialog()
{
    RestorePage::OnInitDialog();
    // The anchors are added once per page object; a window created a second time must not register
    // the same controls again.
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_RSEL_TITLE, 0, 0, 1, 0);
        const UINT ids[] = { IDC_RSEL_MESSAGE, IDC_RSEL_IMAGE_LABEL, IDC_RSEL_IMAGE, IDC_RSEL_BROWSE_IMAGE, IDC_RSEL_SOURCE_LABEL,
                             IDC_RSEL_TARGET_LABEL, IDC_RSEL_IMAGE_TREE, IDC_RSEL_TARGET_TREE, IDC_RSEL_TARGET_FILE,
                             IDC_RSEL_BROWSE_TARGET_FILE, IDC_RSEL_MIR, IDC_RSEL_FILE_TARGET };
        for (UINT id : ids)
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, IDC_RSEL_TITLE, IDS_RSEL_TITLE);
    const struct { UINT id, text; } labels[] = {
        { IDC_RSEL_IMAGE_LABEL, IDS_RSEL_IMAGE }, { IDC_RSEL_MIR, IDS_RSEL_MIR }, { IDC_RSEL_FILE_TARGET, IDS_RSEL_FILE_TARGET },
        { IDC_RSEL_BROWSE_IMAGE, IDS_BROWSE }, { IDC_RSEL_BROWSE_TARGET_FILE, IDS_BROWSE },
    };
    for (const auto& l : labels)
        SetDlgItemText(l.id, Res(l.text));
    SetDlgItemText(IDC_RSEL_MESSAGE, L"");
    m_imageTree.SubclassDlgItem(IDC_RSEL_IMAGE_TREE, this);
    m_targetTree.SubclassDlgItem(IDC_RSEL_TARGET_TREE, this);
    CreateDeviceImages(m_images);
    // Both trees share one image list. A tree does not take ownership of it, so m_images stays a
    // member of the page.
    m_imageTree.SetImageList(&m_images, TVSIL_NORMAL);
    m_targetTree.SetImageList(&m_images, TVSIL_NORMAL);
    ShowControls(true);
    return TRUE;
}

BOOL RestorePageSelect::OnSetActive()
{
    ::OutputDebugStringW(L"Rst SELECT Page activated\n");
    return TRUE;
}

int RestorePageSelect::OnWizardNext()
{
    // Validate does more than check: it also fills the engine's selection and the texts and sizes
    // of this page. On a refusal the page stays, with the reason in its message line.
    if (!Validate())
        return 0;
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

int RestorePageSelect::OnWizardBack()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}

void RestorePageSelect::ReadControls()
{
    // The controls are the source of truth and the members are copies. Code that changes one of
    // these values must therefore change the control too, or the next call here undoes it.
    GetDlgItemText(IDC_RSEL_IMAGE, m_imagePath);
    GetDlgItemText(IDC_RSEL_TARGET_FILE, m_targetFile);
    m_nMir = IsDlgButtonChecked(IDC_RSEL_MIR) ? 1 : 0;
    m_nFileTarget = IsDlgButtonChecked(IDC_RSEL_FILE_TARGET) ? 1 : 0;
}

void RestorePageSelect::ShowMessage(const CString& text)
{
    SetDlgItemText(IDC_RSEL_MESSAGE, text);
}

void RestorePageSelect::ShowControls(bool bInitial)
{
    // Two stages. The initial one goes by the image path: without a path everything but the image
    // field is hidden, with one the parts common to both modes appear. The other stage goes by
    // m_bSingle and swaps the target tree and the MIR box for the target file field and its
    // button.
    if (bInitial) {
        GetDlgItemText(IDC_RSEL_IMAGE, m_imagePath);
        const int show = m_imagePath.IsEmpty() ? SW_HIDE : SW_SHOW;
        for (UINT id : { IDC_RSEL_IMAGE_TREE, IDC_RSEL_SOURCE_LABEL, IDC_RSEL_TARGET_LABEL, IDC_RSEL_MIR, IDC_RSEL_FILE_TARGET })
            GetDlgItem(id)->ShowWindow(show);
        // With a path the target controls are left as they are; OpenImage reaches
        // ShowControls(false) later through OnFileTargetToggled, which shows those of the current
        // mode.
        if (m_imagePath.IsEmpty()) {
            for (UINT id : { IDC_RSEL_TARGET_TREE, IDC_RSEL_TARGET_FILE, IDC_RSEL_BROWSE_TARGET_FILE })
                GetDlgItem(id)->ShowWindow(SW_HIDE);
        }
        return;
    }
    const int single = m_bSingle ? SW_SHOW : SW_HIDE, file = m_bSingle ? SW_HIDE : SW_SHOW;
    GetDlgItem(IDC_RSEL_TARGET_TREE)->ShowWindow(single);
    GetDlgItem(IDC_RSEL_MIR)->ShowWindow(single);
    GetDlgItem(IDC_RSEL_TARGET_FILE)->ShowWindow(file);
    GetDlgItem(IDC_RSEL_BROWSE_TARGET_FILE)->ShowWindow(file);
}

CString RestorePageSelect::InitialFolder() const
{
    if (m_imagePath.IsEmpty())
        return L"C:\\";
    // "D:\images\a.qxf" gives "D:\images". A name without a backslash makes ReverseFind return -1,
    // which is raised to 0 and gives an empty folder.
    return m_imagePath.Left(std::max(0, m_imagePath.ReverseFind(L'\\')));
}

void RestorePageSelect::OnBrowseImage()
{
    GetDlgItemText(IDC_RSEL_IMAGE, m_imagePath);
    CString filter;
    filter.Format(L"%s|%s|%s|%s", static_cast<LPCWSTR>(Res(IDS_FILTER_FULL)), static_cast<LPCWSTR>(Res(IDS_FILTER_DIFFERENTIAL)),
                  static_cast<LPCWSTR>(Res(IDS_FILTER_INCREMENTAL)), static_cast<LPCWSTR>(Res(IDS_FILTER_ALL)));
    const CString folder = InitialFolder();
    CFileDialog dlg(TRUE, NULL, NULL, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter, this);
    // The dialog structure stores just the pointer, so the folder string has to be a local that
    // lives until DoModal returns.
    dlg.GetOFN().lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    OpenImage(dlg.GetPathName());
}

void RestorePageSelect::OpenImage(const CString& path)
{
    // Next is off while the trees are being rebuilt, so Validate cannot run on a half-filled page.
    // It is turned on again after the catch, so a failed image does not block the wizard; Validate
    // then refuses for want of a source.
    m_pSheet->EnableNext(false);
    try {
        ShowMessage(L"");
        m_imagePath = path;
        // The field must be set before ReadControls, which copies it back into m_imagePath and
        // would otherwise bring back the previous image.
        SetDlgItemText(IDC_RSEL_IMAGE, m_imagePath);
        ReadControls();
        SetSingleSelect(m_bSingle);
        PrepareTargets();
        OnFileTargetToggled();
    } catch (KestException::Exception& e) {
        App()->GetLogger().OnException(e, L"RestorePageSelect::BrowseImage");
    }
    m_pSheet->EnableNext(true);
}

void RestorePageSelect::SetSingleSelect(bool bSingle)
{
    // Set before the loading, because LoadImageContents reads it to decide whether the items get
    // check boxes. The tree is emptied before its style changes and then filled again, so earlier
    // choices and checks are lost.
    m_bSingle = bSingle;
    m_imageTree.DeleteAllItems();
    SetCheckBoxStyle(m_imageTree, !bSingle);
    if (!m_imagePath.IsEmpty())
        LoadImageContents();
}

void RestorePageSelect::LoadImageContents()
{
    // The items point into m_pInfo, so they have to go before that block is freed further down.
    m_imageTree.DeleteAllItems();
    try {
        oocode::CEngine& engine = App()->GetEngine();
        if (IDrDevice* device = engine.GetDevice())
            device->ActivateLocalEngine();
        std::wstring path(static_cast<LPCWSTR>(m_imagePath));
        if (path.size() > 259)
            path.resize(259);
        engine.SetImagePath(path.c_str(), path.size());
        engine.PrepareUncPath(0);
        oocode::FreeImageInformation(m_pInfo);
        // Cleared before the engine is asked again: if that call fails or throws, neither the
        // destructor nor Reset may free the old block a second time.
        m_pInfo = NULL;
        const HRESULT hr = engine.GetImageInformation(engine.GetImagePath(), &m_pInfo);
        if (hr != S_OK || m_pInfo == NULL) {
            oocode::FreeImageInformation(m_pInfo);
            // With no information held, SourceIndex returns -1 and the page cannot be left with a
            // source from the previous image.
            m_pInfo = NULL;
            fputs("An error occurred...\r\n", stdout);
            fflush(stdout);
            // The user reads why the tree stays empty.
            ShowMessage(Res(IDS_RSEL_IMAGE_FAILED));
            return;
        }
        // The image's disks, then the disks of volumes imaged without their disk: those are
        // listed by number only and cannot be chosen themselves.
        std::vector<std::pair<ULONG, const DR_DISK_ENTRY*>> roots;
        for (ULONG d = 0; d < m_pInfo->DiskCount; ++d)
            roots.push_back(std::make_pair(m_pInfo->Disks[d].Disk.DiskNumber, &m_pInfo->Disks[d]));
        for (ULONG v = 0; v < m_pInfo->VolumeCount; ++v) {
            const DR_VOLUME& vol = m_pInfo->Volumes[v].Volume;
            for (ULONG x = 0; vol.Extents && x < vol.ExtentCount; ++x) {
                const ULONG n = vol.Extents[x].DiskNumber;
                // Adds each missing disk once. If the image holds disk 0 and a volume with extents
                // on disks 0 and 1, disk 0 is found and disk 1 is added with a null entry; a
                // second volume on disk 1 adds nothing.
                if (std::find_if(roots.begin(), roots.end(), [n](const std::pair<ULONG, const DR_DISK_ENTRY*>& r) { return r.first == n; }) ==
                    roots.end())
                    roots.push_back(std::make_pair(n, static_cast<const DR_DISK_ENTRY*>(NULL)));
            }
        }
        const bool check = !m_bSingle;
        for (const auto& root : roots) {
            CString number;
            number.Format(Res(IDS_DISK_NUMBER), static_cast<int>(root.first));
            number.TrimRight();
            const std::wstring text = root.second ? oocode::CEngine::FormatDiskText(&root.second->Disk) : std::wstring(number);
            // The entry pointer becomes the item's data. A null one marks a disk known by number
            // only, which is what BuildSourceSelection tests for.
            HTREEITEM disk = InsertDeviceItem(m_imageTree, NULL, text, root.second, check);
            for (ULONG v = 0; v < m_pInfo->VolumeCount; ++v) {
                const DR_VOLUME_ENTRY& ve = m_pInfo->Volumes[v];
                for (ULONG x = 0; ve.Volume.Extents && x < ve.Volume.ExtentCount; ++x) {
                    // A volume goes under every disk that holds one of its extents, so a spanned
                    // volume shows up under several disks.
                    if (ve.Volume.Extents[x].DiskNumber == root.first)
                        InsertDeviceItem(m_imageTree, disk, oocode::CEngine::FormatVolumeText(&ve.Volume), &ve, check);
                }
            }
            m_imageTree.Expand(disk, TVE_EXPAND);
        }
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"%s : %s", static_cast<LPCWSTR>(Res(IDS_RSEL_IMAGE_FAILED)), e.GetMessage().c_str());
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        oocode::ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONERROR);
    }
    if (HTREEITEM first = m_imageTree.GetRootItem())
        m_imageTree.SelectItem(first);
}

void RestorePageSelect::PrepareTargets()
{
    // The computer's disks are listed once and kept while the user tries several images. Reset
    // clears the flag, so the next run of the wizard lists them afresh.
    if (m_bPrepared)
        return;
    m_bPrepared = true;
    m_pSheet->SetStatusText(Res(IDS_BACKUP_ENUMERATING));
    m_devices.FillTree(m_targetTree, false, IDS_RSEL_TARGETS_FAILED);
    if (HTREEITEM first = m_targetTree.GetRootItem())
        m_targetTree.SelectItem(first);
    // The path is set by now, so this shows the controls that OnInitDialog or Reset had hidden.
    ShowControls(true);
    m_pSheet->HideStatus();
}

void RestorePageSelect::OnMirClicked()
{
    ReadControls();
    ShowMessage(L"");
}

void RestorePageSelect::OnFileTargetClicked()
{
    OnFileTargetToggled();
}

void RestorePageSelect::OnFileTargetToggled()
{
    // Reached from the check box and from OpenImage, so both bring the mode, the visible controls,
    // the image tree and the labels into step in the same way.
    ReadControls();
    ShowMessage(L"");
    const bool single = m_nFileTarget == 0;
    // MIR applies to a restore onto this computer, and its box is hidden in file mode. The box
    // itself must be cleared as well as the member, because Validate reads the controls again.
    if (!single && m_nMir) {
        m_nMir = 0;
        CheckDlgButton(IDC_RSEL_MIR, BST_UNCHECKED);
    }
    m_bSingle = single;
    ShowControls(false);
    SetSingleSelect(single);
    if (!single) {
        // Several items can be checked in file mode, so the labels carry no item name there.
        SetDlgItemText(IDC_RSEL_SOURCE_LABEL, Res(IDS_JOB_SOURCE));
        SetDlgItemText(IDC_RSEL_TARGET_LABEL, Res(IDS_JOB_TARGET));
    } else {
        ShowItemText(IDC_RSEL_SOURCE_LABEL, m_imageTree.GetSelectedItem());
        ShowItemText(IDC_RSEL_TARGET_LABEL, m_targetTree.GetRootItem());
    }
}

void RestorePageSelect::ShowItemText(UINT nLabel, HTREEITEM item)
{
    // The label decides both the tree and the leading text. An item adds its name after a space; a
    // null item leaves the leading text alone.
    CTreeCtrl& tree = nLabel == IDC_RSEL_SOURCE_LABEL ? m_imageTree : m_targetTree;
    CString text = Res(nLabel == IDC_RSEL_SOURCE_LABEL ? IDS_JOB_SOURCE : IDS_JOB_TARGET);
    if (item) {
        const CString name = tree.GetItemText(item);
        if (!name.IsEmpty())
            text += L" " + name;
    }
    SetDlgItemText(nLabel, text);
}

void RestorePageSelect::OnImageSelChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMTREEVIEWW* tv = reinterpret_cast<const NMTREEVIEWW*>(pNMHDR);
    // A new choice: the refusal of an earlier Next no longer speaks of it.
    ShowMessage(L"");
    // The new item is null when the selection goes away, for instance while the tree is being
    // emptied; the label then stays as it is.
    if (m_bSingle && tv->itemNew.hItem)
        ShowItemText(IDC_RSEL_SOURCE_LABEL, tv->itemNew.hItem);
    *pResult = 0;
}

void RestorePageSelect::OnTargetSelChanged(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMTREEVIEWW* tv = reinterpret_cast<const NMTREEVIEWW*>(pNMHDR);
    ShowMessage(L"");
    if (m_bSingle && tv->itemNew.hItem)
        ShowItemText(IDC_RSEL_TARGET_LABEL, tv->itemNew.hItem);
    *pResult = 0;
}

void RestorePageSelect::OnTreeClick(NMHDR*, LRESULT* pResult)
{
    // The click is reported before the tree has flipped the check box. The follow-up is therefore
    // a posted message, and OnCheckMessage runs when the new state can be read. Without check
    // boxes there is nothing to follow up.
    if (!m_bSingle)
        PostCheckOnClick(this, m_imageTree, WM_CHECK_IMAGE_ITEM);
    *pResult = 0;
}

void RestorePageSelect::OnTreeKey(NMHDR* pNMHDR, LRESULT* pResult)
{
    if (!m_bSingle)
        PostCheckOnSpace(this, m_imageTree, pNMHDR, WM_CHECK_IMAGE_ITEM);
    *pResult = 0;
}

LRESULT RestorePageSelect::OnCheckMessage(WPARAM, LPARAM lParam)
{
    ShowMessage(L"");
    // The message carries the toggled item in lParam. Bringing the related items into line keeps
    // disk and volume boxes consistent for BuildSourceSelection.
    PropagateCheck(m_imageTree, reinterpret_cast<HTREEITEM>(lParam));
    return 0;
}

void RestorePageSelect::OnBrowseTargetFile()
{
    // Read again so that InitialFolder opens the dialog in the folder of the image now in the
    // field.
    GetDlgItemText(IDC_RSEL_IMAGE, m_imagePath);
    const CString filterText = Res(IDS_FILTER_IMAGE);
    CString filter;
    filter.Format(L"%s|%s", static_cast<LPCWSTR>(filterText), static_cast<LPCWSTR>(Res(IDS_FILTER_ALL)));
    // The default extension is the one the filter names last ("...|*.qxf": "qxf").
    const CString extension = filterText.Mid(filterText.ReverseFind(L'.') + 1);
    const CString folder = InitialFolder();
    CFileDialog dlg(FALSE, extension, NULL, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    dlg.GetOFN().lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    m_targetFile = dlg.GetPathName();
    // Validate takes the target from this field, not from the member, so the choice counts only
    // once it is written here.
    SetDlgItemText(IDC_RSEL_TARGET_FILE, m_targetFile);
    ShowMessage(L"");
}

void RestorePageSelect::BuildSourceSelection()
{
    oocode::CEngine& engine = App()->GetEngine();
    // Everything from an earlier Next is cleared first, so repeated attempts do not pile up object
    // ids. An empty m_sourceText afterwards means that nothing usable was chosen, which Validate
    // turns into a refusal. Single mode records kind, identifier and size; file mode hands object
    // ids to the engine.
    engine.ClearObjectIds();
    m_sourceText.Empty();
    m_sourceId.clear();
    if (m_bSingle) {
        HTREEITEM item = m_imageTree.GetSelectedItem();
        if (item == NULL)
            return;
        if (IsVolumeItem(m_imageTree, item)) {
            const DR_VOLUME_ENTRY* ve = reinterpret_cast<const DR_VOLUME_ENTRY*>(m_imageTree.GetItemData(item));
            // Kind 1 is a volume and 0 a disk, the same values as in m_nTargetKind, so Validate
            // can compare the two directly.
            m_nSourceKind = 1;
            m_sourceId = Text(ve->Volume.Identifier);
            m_nSourceSize = VolumeBytes(ve->Volume);
        } else {
            const DR_DISK_ENTRY* de = reinterpret_cast<const DR_DISK_ENTRY*>(m_imageTree.GetItemData(item));
            if (de == NULL)
                return;  // a disk the image does not hold
            m_nSourceKind = 0;
            m_sourceId = Text(de->Disk.Identifier);
            m_nSourceSize = de->Disk.Size;
        }
        m_sourceText = m_imageTree.GetItemText(item);
        return;
    }
    for (HTREEITEM disk = m_imageTree.GetRootItem(); disk; disk = m_imageTree.GetNextSiblingItem(disk)) {
        // A checked disk stands for all its volumes, hence the continue: adding them too would
        // name the same data twice. A disk known by number only has no object id, so even when it
        // is checked the loop goes on to its volumes and adds the checked ones.
        if (m_imageTree.GetCheck(disk) && m_imageTree.GetItemData(disk) != 0) {
            engine.AddObjectId(reinterpret_cast<const DR_DISK_ENTRY*>(m_imageTree.GetItemData(disk))->ObjectId);
            // The names are gathered one per line, each followed by a line break and a tab that
            // indent the next.
            m_sourceText += m_imageTree.GetItemText(disk) + L"\n\t";
            continue;
        }
        for (HTREEITEM v = m_imageTree.GetChildItem(disk); v; v = m_imageTree.GetNextSiblingItem(v)) {
            if (m_imageTree.GetCheck(v)) {
                engine.AddObjectId(reinterpret_cast<const DR_VOLUME_ENTRY*>(m_imageTree.GetItemData(v))->ObjectId);
                m_sourceText += m_imageTree.GetItemText(v) + L"\n\t";
            }
        }
    }
}

void RestorePageSelect::BuildTargetSelection()
{
    oocode::CEngine& engine = App()->GetEngine();
    // Clearing first keeps the engine at one target: without it, a second Next after a refusal
    // would add the new choice to the old one.
    engine.ClearSelection();
    m_targetText.Empty();
    HTREEITEM item = m_targetTree.GetSelectedItem();
    if (item == NULL)
        return;
    // The item data are device structures here, not the image entries of the other tree. The two
    // trees need different casts although their items look alike.
    if (IsVolumeItem(m_targetTree, item)) {
        const DR_VOLUME* v = reinterpret_cast<const DR_VOLUME*>(m_targetTree.GetItemData(item));
        m_nTargetKind = 1;
        engine.AddVolume(v);
        m_nTargetSize = VolumeBytes(*v);
    } else {
        const DR_DISK* d = reinterpret_cast<const DR_DISK*>(m_targetTree.GetItemData(item));
        m_nTargetKind = 0;
        engine.AddDisk(d);
        m_nTargetSize = d->Size;
    }
    m_targetText = m_targetTree.GetItemText(item);
}

bool RestorePageSelect::TargetInUse()
{
    HTREEITEM item = m_targetTree.GetSelectedItem();
    if (item == NULL)
        return false;
    // Bit 0x400 of a volume's flags is what this page treats as in use. A volume is tested by
    // itself; a disk counts as in use as soon as one volume below it has the bit, since restoring
    // the disk would overwrite that volume.
    if (IsVolumeItem(m_targetTree, item))
        return (reinterpret_cast<const DR_VOLUME*>(m_targetTree.GetItemData(item))->Flags & 0x400) != 0;
    for (HTREEITEM v = m_targetTree.GetChildItem(item); v; v = m_targetTree.GetNextSiblingItem(v)) {
        if (reinterpret_cast<const DR_VOLUME*>(m_targetTree.GetItemData(v))->Flags & 0x400)
            return true;
    }
    return false;
}

int RestorePageSelect::SourceIndex() const
{
    if (m_pInfo == NULL)
        return -1;
    // Looks up m_sourceId in the list that fits m_nSourceKind, so BuildSourceSelection must have
    // run first. An index of 2 means the third volume for kind 1 but the third disk for kind 0.
    // The first match wins, and -1 means not listed.
    if (m_nSourceKind == 1) {
        for (ULONG i = 0; i < m_pInfo->VolumeCount; ++i) {
            if (Text(m_pInfo->Volumes[i].Volume.Identifier) == m_sourceId)
                return static_cast<int>(i);
        }
        return -1;
    }
    for (ULONG i = 0; i < m_pInfo->DiskCount; ++i) {
        if (Text(m_pInfo->Disks[i].Disk.Identifier) == m_sourceId)
            return static_cast<int>(i);
    }
    return -1;
}

bool RestorePageSelect::Validate()
{
    ShowMessage(L"");
    // File mode does not set the sizes, so values from an earlier single-mode attempt must not
    // survive into the size test.
    m_nSourceSize = m_nTargetSize = 0;
    ReadControls();
    try {
        // Every refusal is raised as an exception, so one catch shows and logs it and the later
        // checks can rely on the earlier ones. The kinds, for example, are compared only after
        // both a source and a target are known.
        auto refuse = [](UINT text) { KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(LoadResString(text)))); };
        if (m_imagePath.IsEmpty())
            refuse(IDS_RSEL_NO_IMAGE);
        BuildSourceSelection();
        if (m_sourceText.IsEmpty())
            refuse(IDS_RSEL_NO_SOURCE);
        // The engine is handed the index of the source: one the image does not list is refused
        // here rather than restoring another disk or volume.
        if (m_bSingle && SourceIndex() < 0)
            refuse(IDS_RSEL_SOURCE_NOT_FOUND);
        if (m_bSingle)
            BuildTargetSelection();
        else
            m_targetText = m_targetFile;
        if (m_targetText.IsEmpty())
            refuse(m_bSingle ? IDS_RSEL_NO_TARGET : IDS_RSEL_NO_TARGET_FILE);
        // A disk goes onto a disk and a volume onto a volume; source kind 0 with target kind 1 is
        // refused.
        if (m_bSingle && m_nSourceKind != m_nTargetKind)
            refuse(IDS_RSEL_KIND_MISMATCH);
        if (m_bSingle && TargetInUse())
            refuse(IDS_RSEL_TARGET_IN_USE);
        // An equal size passes; a source of 500 GB on a target of 480 GB does not. In file mode
        // both sizes are 0, so the test has no effect there.
        if (m_nSourceSize > m_nTargetSize)
            refuse(IDS_RSEL_TOO_SMALL);
    } catch (KestException::Exception& e) {
        ShowMessage(e.GetMessage().c_str());
        App()->GetLogger().OnException(e, L"RestorePageSelect::Validate");
        return false;
    }
    return true;
}

void RestorePageSelect::Reset()
{
    m_bPrepared = false;
    oocode::CEngine& engine = App()->GetEngine();
    engine.ClearSelection();
    engine.ClearObjectIds();
    // Both trees are emptied before m_devices and m_pInfo are released, because their items hold
    // pointers into that data.
    m_imageTree.DeleteAllItems();
    m_targetTree.DeleteAllItems();
    m_devices.Release();
    oocode::FreeImageInformation(m_pInfo);
    m_pInfo = NULL;
    m_imagePath.Empty();
    m_targetFile.Empty();
    m_sourceText.Empty();
    m_targetText.Empty();
    // The field must be empty before ShowControls(true), which reads the path back from it. With
    // the old text still there, m_imagePath would be filled again and the controls would stay
    // visible.
    SetDlgItemText(IDC_RSEL_IMAGE, L"");
    SetDlgItemText(IDC_RSEL_TARGET_FILE, L"");
    ShowControls(true);
    SetDlgItemText(IDC_RSEL_SOURCE_LABEL, L"");
    SetDlgItemText(IDC_RSEL_TARGET_LABEL, L"");
    ShowMessage(L"");
}
