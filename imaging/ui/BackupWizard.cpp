// The backup wizard: sheet, introduction, selection and progress pages.
#define KEST_THIS_FILE L"..\\imaging\\ui\\BackupWizard"
#include "BackupWizard.h"
#include <afxdlgs.h>
#include <commctrl.h>
#include <ctime>
#include "CDlgAccess.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "RekovoApp.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "ScriptSelection.h"

namespace {

const UINT WM_CHECK_ITEM = WM_USER + 100;  // 0x464: a tree item's check box was toggled
const UINT WM_JOB_DONE = WM_APP + 1;      // the worker's completion, run on the window's thread

CRekovoApp* App()
{
    return static_cast<CRekovoApp*>(AfxGetApp());
}

CString Res(UINT id)
{
    return LoadResString(id);
}

CString Fmt(UINT id, ...)
{
    CString format = Res(id), text;
    va_list args;
    va_start(args, id);
    text.FormatV(format, args);
    va_end(args);
    return text;
}

}  // namespace

// ---- Pages' common part
BEGIN_MESSAGE_MAP(BackupPage, CEmbeddedDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BackupPage::BackupPage(UINT nTemplate, DlgBackupSheet* pSheet)
    : CEmbeddedDialog(nTemplate, NULL), m_pSheet(pSheet), m_back(RGB(250, 250, 250)), m_bAnchored(false)
{
}

BOOL BackupPage::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    if (m_brush.GetSafeHandle() == NULL)
        m_brush.CreateSolidBrush(m_back);
    return TRUE;
}

HBRUSH BackupPage::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    if (pWnd && OwnColors(static_cast<UINT>(pWnd->GetDlgCtrlID())))
        return CEmbeddedDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    pDC->SetBkColor(m_back);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}

// ---- Introduction
BackupPageIntro::BackupPageIntro(DlgBackupSheet* pSheet) : BackupPage(IDD_BACKUP_INTRO, pSheet)
{
}

BOOL BackupPageIntro::OnInitDialog()
{
    BackupPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_BINTRO_TITLE, 0, 0, 1, 0);
        m_resize.AddControl(IDC_BINTRO_BODY, 0, 0, 1, 1);
        m_bAnchored = true;
    }
    m_title.SubclassDlgItem(IDC_BINTRO_TITLE, this);
    m_title.SetTextFont(16, TRUE);
    m_title.SetTextColor(RGB(0, 60, 127));
    m_title.SetText(Res(IDS_BINTRO_TITLE));
    if (App())
        GetDlgItem(IDC_BINTRO_BODY)->SetFont(&App()->GetNormalFont());
    const CString body = Res(2211) + L"\n\n" + Res(2212) + L"\n\n\n" + Res(2213) + L"\n\n" + Res(2214) + L"\n" + Res(2215) + L"\n" +
                         Res(2216) + L"\n\n\n" + Res(2217) + L"\n\n" + Res(2218) + L"\n" + Res(2219) + L"\n" + Res(2220);
    SetDlgItemText(IDC_BINTRO_BODY, body);
    return TRUE;
}

BOOL BackupPageIntro::OnSetActive()
{
    ::OutputDebugStringW(L"Bkp INTRO Page activated.\n");
    return TRUE;
}

int BackupPageIntro::OnWizardNext()
{
    const int index = m_pPageSet->GetCurrentIndex();
    m_pSheet->PrepareSelectPage();
    m_pPageSet->ShowPage(index + 1);
    return 1;
}

// ---- Selection
BEGIN_MESSAGE_MAP(BackupPageSelect, BackupPage)
    ON_BN_CLICKED(IDC_BSEL_BROWSE_TARGET, &BackupPageSelect::OnBrowseTarget)
    ON_BN_CLICKED(IDC_BSEL_BROWSE_BASE, &BackupPageSelect::OnBrowseBase)
    ON_BN_CLICKED(IDC_BSEL_CREDENTIALS, &BackupPageSelect::OnCredentials)
    ON_BN_CLICKED(IDC_BSEL_VERIFY, &BackupPageSelect::OnOptions)
    ON_BN_CLICKED(IDC_BSEL_COMPRESS, &BackupPageSelect::OnOptions)
    ON_LBN_SELCHANGE(IDC_BSEL_TYPE, &BackupPageSelect::OnTypeSelChange)
    ON_LBN_SELCHANGE(IDC_BSEL_KIND, &BackupPageSelect::OnKindSelChange)
    ON_EN_CHANGE(IDC_BSEL_TARGET, &BackupPageSelect::OnTargetEdit)
    ON_NOTIFY(NM_CLICK, IDC_BSEL_TREE, &BackupPageSelect::OnTreeClick)
    ON_NOTIFY(TVN_KEYDOWN, IDC_BSEL_TREE, &BackupPageSelect::OnTreeKey)
    ON_MESSAGE(WM_CHECK_ITEM, &BackupPageSelect::OnCheckMessage)
END_MESSAGE_MAP()

BackupPageSelect::BackupPageSelect(DlgBackupSheet* pSheet)
    : BackupPage(IDD_BACKUP_SELECT, pSheet), m_nVerify(0), m_nCompress(1), m_nBackupType(0), m_nImageType(0), m_bNetwork(false),
      m_bPrepared(false), m_nDisks(0), m_nVolumes(0), m_pDisks(NULL), m_pVolumes(NULL)
{
}

bool BackupPageSelect::OwnColors(UINT id) const
{
    return id == IDC_BSEL_TREE || id == IDC_BSEL_TYPE || id == IDC_BSEL_KIND || id == IDC_BSEL_TARGET || id == IDC_BSEL_BASE;
}

BOOL BackupPageSelect::OnInitDialog()
{
    BackupPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_BSEL_TITLE, 0, 0, 1, 0);
        const UINT ids[] = { IDC_BSEL_MESSAGE, IDC_BSEL_TREE, IDC_BSEL_TARGET, IDC_BSEL_BROWSE_TARGET, IDC_BSEL_CREDENTIALS,
                             IDC_BSEL_BASE_LABEL, IDC_BSEL_BASE, IDC_BSEL_BROWSE_BASE, IDC_BSEL_TARGET_LABEL,
                             IDC_BSEL_SOURCES_LABEL, IDC_BSEL_VERIFY, IDC_BSEL_COMPRESS, IDC_BSEL_TYPE_LABEL, IDC_BSEL_TYPE,
                             IDC_BSEL_KIND_LABEL, IDC_BSEL_KIND };
        for (UINT id : ids)
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    m_title.SubclassDlgItem(IDC_BSEL_TITLE, this);
    m_title.SetTextFont(16, TRUE);
    m_title.SetTextColor(RGB(0, 60, 127));
    m_title.SetText(Res(IDS_BSEL_TITLE));
    SetDlgItemText(IDC_BSEL_MESSAGE, L"");
    const struct { UINT id, text; } labels[] = {
        { IDC_BSEL_TARGET_LABEL, IDS_BSEL_TARGET }, { IDC_BSEL_SOURCES_LABEL, IDS_BSEL_SOURCES }, { IDC_BSEL_TYPE_LABEL, IDS_BSEL_TYPE },
        { IDC_BSEL_KIND_LABEL, IDS_BSEL_KIND }, { IDC_BSEL_BASE_LABEL, IDS_BSEL_BASE }, { IDC_BSEL_BROWSE_TARGET, IDS_BROWSE },
        { IDC_BSEL_BROWSE_BASE, IDS_BROWSE }, { IDC_BSEL_CREDENTIALS, IDS_BSEL_CREDENTIALS }, { IDC_BSEL_VERIFY, IDS_BSEL_VERIFY },
        { IDC_BSEL_COMPRESS, IDS_BSEL_COMPRESS },
    };
    for (const auto& l : labels)
        SetDlgItemText(l.id, Res(l.text));
    for (UINT t = IDS_BACKUP_FULL; t <= IDS_BACKUP_INCREMENTAL; ++t)
        SendDlgItemMessage(IDC_BSEL_TYPE, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(Res(t))));
    for (UINT t = IDS_KIND_USED; t <= IDS_KIND_DIRECT; ++t)
        SendDlgItemMessage(IDC_BSEL_KIND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(Res(t))));
    m_tree.SubclassDlgItem(IDC_BSEL_TREE, this);
    // The check-box style set again after creation: some tree controls make their check boxes
    // only when the style changes.
    const LONG style = ::GetWindowLongW(m_tree.m_hWnd, GWL_STYLE);
    ::SetWindowLongW(m_tree.m_hWnd, GWL_STYLE, style & ~TVS_CHECKBOXES);
    ::SetWindowLongW(m_tree.m_hWnd, GWL_STYLE, style | TVS_CHECKBOXES);
    m_images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (UINT icon : { IDI_DISK, IDI_VOLUME }) {
        HICON h = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
        ImageList_AddIcon(m_images.GetSafeHandle(), h);
        ::DestroyIcon(h);
    }
    m_tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
    SendDlgItemMessage(IDC_BSEL_TYPE, LB_SETCURSEL, 0);
    SendDlgItemMessage(IDC_BSEL_KIND, LB_SETCURSEL, 0);
    CheckDlgButton(IDC_BSEL_VERIFY, m_nVerify);
    CheckDlgButton(IDC_BSEL_COMPRESS, m_nCompress);
    OnBackupTypeChanged();
    OnTargetChanged();
    return TRUE;
}

BOOL BackupPageSelect::OnSetActive()
{
    ::OutputDebugStringW(L"Bkp SELECT Page activated\n");
    return TRUE;
}

int BackupPageSelect::OnWizardNext()
{
    if (!Validate())
        return 0;
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

int BackupPageSelect::OnWizardBack()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}

void BackupPageSelect::PrepareSources()
{
    if (m_bPrepared)
        return;
    m_bPrepared = true;
    m_pSheet->SetStatusText(Res(IDS_BACKUP_ENUMERATING));
    FillDriveTree();
    m_pSheet->HideStatus();
}

void BackupPageSelect::ReleaseDevices()
{
    for (ULONG i = 0; m_pDisks && i < m_nDisks; ++i)
        oocode::FreeDiskRecord(&m_pDisks[i], false);
    for (ULONG i = 0; m_pVolumes && i < m_nVolumes; ++i)
        oocode::FreeVolumeRecord(&m_pVolumes[i], false);
    ::CoTaskMemFree(m_pDisks);
    ::CoTaskMemFree(m_pVolumes);
    m_pDisks = NULL;
    m_pVolumes = NULL;
    m_nDisks = m_nVolumes = 0;
}

void BackupPageSelect::FillDriveTree()
{
    try {
        IDrDevice* device = App()->GetEngine().GetDevice();
        HRESULT hr = device ? device->ActivateLocalEngine() : E_POINTER;
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"ActivateLocalEngine", hr));
        LONG status = 0;
        device->SelectDeviceKind(2, &status);
        ReleaseDevices();
        hr = device->EnumDrives(1, &m_nDisks, &m_pDisks);
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"EnumDrives", hr));
        if (m_nDisks) {
            hr = device->EnumVolumes(1, &m_nVolumes, &m_pVolumes);
            if (FAILED(hr))
                KEST_RAISE(KestException::HResultException(L"EnumVolumes", hr));
        }
        for (ULONG d = 0; d < m_nDisks; ++d) {
            const std::wstring text = oocode::CEngine::FormatDiskText(&m_pDisks[d]);
            TVINSERTSTRUCTW ins = {};
            ins.hParent = TVI_ROOT;
            ins.hInsertAfter = TVI_LAST;
            // Every item starts with an unchecked box (some tree controls give none until told).
            ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN | TVIF_PARAM | TVIF_STATE;
            ins.item.state = INDEXTOSTATEIMAGEMASK(1);
            ins.item.stateMask = TVIS_STATEIMAGEMASK;
            ins.item.pszText = const_cast<LPWSTR>(text.c_str());
            ins.item.iImage = ins.item.iSelectedImage = 0;
            ins.item.cChildren = 1;
            ins.item.lParam = reinterpret_cast<LPARAM>(&m_pDisks[d]);
            HTREEITEM disk = m_tree.InsertItem(&ins);
            for (ULONG v = 0; v < m_nVolumes; ++v) {
                if (rekovo::VolumeDiskNumber(m_pVolumes[v]) != m_pDisks[d].DiskNumber)
                    continue;
                const std::wstring vt = oocode::CEngine::FormatVolumeText(&m_pVolumes[v]);
                TVINSERTSTRUCTW vi = {};
                vi.hParent = disk;
                vi.hInsertAfter = TVI_LAST;
                vi.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
                vi.item.state = INDEXTOSTATEIMAGEMASK(1);
                vi.item.stateMask = TVIS_STATEIMAGEMASK;
                vi.item.pszText = const_cast<LPWSTR>(vt.c_str());
                vi.item.iImage = vi.item.iSelectedImage = 1;
                vi.item.lParam = reinterpret_cast<LPARAM>(&m_pVolumes[v]);
                m_tree.InsertItem(&vi);
            }
            m_tree.Expand(disk, TVE_EXPAND);
        }
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"%s : %s", static_cast<LPCWSTR>(Res(IDS_ENUMERATION_FAILED)), e.GetMessage().c_str());
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        oocode::ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONERROR);
    }
}

void BackupPageSelect::OnTreeClick(NMHDR*, LRESULT* pResult)
{
    TVHITTESTINFO hit = {};
    const DWORD pos = ::GetMessagePos();
    hit.pt.x = static_cast<short>(LOWORD(pos));
    hit.pt.y = static_cast<short>(HIWORD(pos));
    m_tree.ScreenToClient(&hit.pt);
    m_tree.SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (hit.hItem && (hit.flags & TVHT_ONITEMSTATEICON))
        PostMessage(WM_CHECK_ITEM, 0, reinterpret_cast<LPARAM>(hit.hItem));
    *pResult = 0;
}

void BackupPageSelect::OnTreeKey(NMHDR* pNMHDR, LRESULT* pResult)
{
    const NMTVKEYDOWN* key = reinterpret_cast<NMTVKEYDOWN*>(pNMHDR);
    if (key->wVKey == VK_SPACE) {
        if (HTREEITEM item = m_tree.GetSelectedItem())
            PostMessage(WM_CHECK_ITEM, 0, reinterpret_cast<LPARAM>(item));
    }
    *pResult = 0;
}

LRESULT BackupPageSelect::OnCheckMessage(WPARAM, LPARAM lParam)
{
    HTREEITEM item = reinterpret_cast<HTREEITEM>(lParam);
    if (item == NULL)
        return 0;
    const BOOL checked = m_tree.GetCheck(item);
    HTREEITEM parent = m_tree.GetParentItem(item);
    if (parent == NULL) {
        for (HTREEITEM child = m_tree.GetChildItem(item); child; child = m_tree.GetNextSiblingItem(child))
            m_tree.SetCheck(child, checked);
    } else if (!checked) {
        m_tree.SetCheck(parent, FALSE);
    }
    return 0;
}

void BackupPageSelect::BuildSelection()
{
    oocode::CEngine& engine = App()->GetEngine();
    engine.ClearSelection();
    m_description.Empty();
    for (HTREEITEM disk = m_tree.GetRootItem(); disk; disk = m_tree.GetNextSiblingItem(disk)) {
        if (m_tree.GetCheck(disk)) {
            engine.AddDisk(reinterpret_cast<const DR_DISK*>(m_tree.GetItemData(disk)));
            m_description += m_tree.GetItemText(disk) + L"\n\t";
            continue;
        }
        for (HTREEITEM v = m_tree.GetChildItem(disk); v; v = m_tree.GetNextSiblingItem(v)) {
            if (m_tree.GetCheck(v)) {
                engine.AddVolume(reinterpret_cast<const DR_VOLUME*>(m_tree.GetItemData(v)));
                m_description += m_tree.GetItemText(v) + L"\n\t";
            }
        }
    }
}

void BackupPageSelect::ShowMessage(const CString& text)
{
    SetDlgItemText(IDC_BSEL_MESSAGE, text);
    GetDlgItem(IDC_BSEL_MESSAGE)->ShowWindow(SW_SHOW);
}

bool BackupPageSelect::Validate()
{
    ShowMessage(L"");
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    GetDlgItemText(IDC_BSEL_BASE, m_base);
    m_nVerify = IsDlgButtonChecked(IDC_BSEL_VERIFY) ? 1 : 0;
    m_nCompress = IsDlgButtonChecked(IDC_BSEL_COMPRESS) ? 1 : 0;
    try {
        BuildSelection();
        if (m_description.IsEmpty())
            KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(Res(IDS_BACKUP_NOTHING))));
        if (m_target.IsEmpty())
            KEST_RAISE(KestException::Exception(static_cast<LPCWSTR>(Res(IDS_BACKUP_NO_TARGET))));
    } catch (KestException::Exception& e) {
        ShowMessage(e.GetMessage().c_str());
        App()->GetLogger().OnException(e, L"BackupPageSelect::Validate");
        return false;
    }
    if (m_nBackupType == 0)
        m_base.Empty();  // a full image has no base
    return true;
}

void BackupPageSelect::Reset()
{
    m_bPrepared = false;
    App()->GetEngine().ClearSelection();
    m_tree.DeleteAllItems();
    ReleaseDevices();
    m_nBackupType = 0;
    m_target.Empty();
    m_base.Empty();
    SetDlgItemText(IDC_BSEL_TARGET, L"");
    SetDlgItemText(IDC_BSEL_BASE, L"");
    ShowMessage(L"");
}

void BackupPageSelect::OnBackupTypeChanged()
{
    const int sel = static_cast<int>(SendDlgItemMessage(IDC_BSEL_TYPE, LB_GETCURSEL));
    m_nBackupType = sel < 0 ? 0 : sel;
    CString filter;
    CRekovoApp::GetImageTypeFilter(m_nBackupType, m_extension, filter);
    const bool based = m_nBackupType != 0;
    for (UINT id : { IDC_BSEL_BASE_LABEL, IDC_BSEL_BASE, IDC_BSEL_BROWSE_BASE })
        GetDlgItem(id)->ShowWindow(based ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_BSEL_KIND)->EnableWindow(!based);
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    GetDlgItemText(IDC_BSEL_BASE, m_base);
    if (!m_target.IsEmpty()) {
        const CString last = m_target.GetLength() >= 3 ? m_target.Right(3) : m_target;
        if (last.CompareNoCase(m_extension) != 0 && last.CompareNoCase(Res(IDS_FILTER_FULL)) != 0 &&
            last.CompareNoCase(Res(IDS_FILTER_DIFFERENTIAL)) != 0 && last.CompareNoCase(Res(IDS_FILTER_INCREMENTAL)) != 0) {
            m_target = m_target.Left(m_target.GetLength() - last.GetLength()) + m_extension;
            SetDlgItemText(IDC_BSEL_TARGET, m_target);
        }
    }
    if (based && !m_base.IsEmpty() && !m_target.IsEmpty() && m_nBackupType == 1 &&
        (m_base.GetLength() < 3 || m_base.Right(3).CompareNoCase(L"qxf") != 0))
        oocode::ShowBox(static_cast<LPCWSTR>(Fmt(IDS_BACKUP_BASE_NOT_FULL, L"qxf") + L"\n\n" + Res(IDS_BACKUP_BASE_NOT_FULL2)),
                        MB_OK | MB_ICONEXCLAMATION);
}

void BackupPageSelect::OnTargetChanged()
{
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    m_bNetwork = !m_target.IsEmpty() && m_target.Find(L'\\') == 0;
    GetDlgItem(IDC_BSEL_CREDENTIALS)->ShowWindow(m_bNetwork ? SW_SHOW : SW_HIDE);
}

void BackupPageSelect::OnTypeSelChange()
{
    OnBackupTypeChanged();
}

void BackupPageSelect::OnKindSelChange()
{
    const int sel = static_cast<int>(SendDlgItemMessage(IDC_BSEL_KIND, LB_GETCURSEL));
    m_nImageType = sel < 0 ? 0 : sel;
}

void BackupPageSelect::OnTargetEdit()
{
    OnTargetChanged();
}

void BackupPageSelect::OnOptions()
{
    m_nVerify = IsDlgButtonChecked(IDC_BSEL_VERIFY) ? 1 : 0;
    m_nCompress = IsDlgButtonChecked(IDC_BSEL_COMPRESS) ? 1 : 0;
}

void BackupPageSelect::OnBrowseTarget()
{
    CString extension, filter;
    CRekovoApp::GetImageTypeFilter(m_nBackupType, extension, filter);
    wchar_t date[16] = {};
    const time_t now = time(NULL);
    wcsftime(date, 16, L"%Y%m%d", localtime(&now));
    CString name;
    name.Format(L"%s-%s", static_cast<LPCWSTR>(Res(IDS_BACKUP_NAME)), date);
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    const CString folder = m_target.IsEmpty() ? CString(L"C:\\") : m_target.Left(std::max(0, m_target.ReverseFind(L'\\')));
    CFileDialog dlg(FALSE, extension, name, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    dlg.GetOFN().lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    m_target = dlg.GetPathName();
    SetDlgItemText(IDC_BSEL_TARGET, m_target);
    OnTargetChanged();
}

void BackupPageSelect::OnBrowseBase()
{
    CString filter;
    if (m_nBackupType == 1)
        filter.Format(L"%s|%s", static_cast<LPCWSTR>(Res(IDS_FILTER_FULL)), static_cast<LPCWSTR>(Res(IDS_FILTER_ALL)));
    else if (m_nBackupType == 2)
        filter.Format(L"%s|%s|%s|%s", static_cast<LPCWSTR>(Res(IDS_FILTER_FULL)), static_cast<LPCWSTR>(Res(IDS_FILTER_DIFFERENTIAL)),
                      static_cast<LPCWSTR>(Res(IDS_FILTER_INCREMENTAL)), static_cast<LPCWSTR>(Res(IDS_FILTER_ALL)));
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    const CString folder = m_target.IsEmpty() ? CString(L"C:\\") : m_target.Left(std::max(0, m_target.ReverseFind(L'\\')));
    CFileDialog dlg(TRUE, NULL, NULL, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.IsEmpty() ? NULL : (LPCWSTR)filter, this);
    dlg.GetOFN().lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    ShowMessage(L"");
    m_base = dlg.GetPathName();
    SetDlgItemText(IDC_BSEL_BASE, m_base);
    GetBaseImageType();
    OnBackupTypeChanged();
}

int BackupPageSelect::GetBaseImageType()
{
    ShowMessage(Res(IDS_BACKUP_READING_BASE));
    CRekovoApp::PumpMessages();
    GetDlgItemText(IDC_BSEL_BASE, m_base);
    int type = -1;
    DR_IMAGE_INFO* info = NULL;
    try {
        std::wstring path(static_cast<LPCWSTR>(m_base));
        if (path.size() > 259)
            path.resize(259);
        oocode::CEngine& engine = App()->GetEngine();
        engine.SetImagePath(path.c_str(), path.size());
        engine.PrepareUncPath(0);
        const HRESULT hr = engine.GetImageInformation(engine.GetImagePath(), &info);
        if (FAILED(hr) || info == NULL)
            KEST_RAISE(KestException::HResultException(L"BackupPageSelect::GetBaseImageType", FAILED(hr) ? hr : E_FAIL));
        if (info->ImageKind < 1 || info->ImageKind > 3)
            KEST_RAISE(KestException::HResultException(L"BackupPageSelect::GetBaseImageType", E_FAIL));
        type = info->ImageKind - 1;
        m_nImageType = type;
        SendDlgItemMessage(IDC_BSEL_KIND, LB_SETCURSEL, static_cast<WPARAM>(type));
    } catch (KestException::Exception& e) {
        CString text;
        text.Format(L"%s : %s", static_cast<LPCWSTR>(Res(IDS_BACKUP_BASE_UNREADABLE)), e.GetMessage().c_str());
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        m_base.Empty();
        SetDlgItemText(IDC_BSEL_BASE, L"");
        oocode::FreeImageInformation(info);
        ShowMessage(Res(IDS_BACKUP_BASE_UNREADABLE));
        return -1;
    }
    oocode::FreeImageInformation(info);
    ShowMessage(L"");
    return type;
}

void BackupPageSelect::OnCredentials()
{
    CDlgAccess dlg(NULL);
    dlg.m_strDomain = m_domain;
    dlg.m_strUser = m_user;
    dlg.m_strPassword = m_password;
    if (dlg.DoModal() != IDCANCEL) {
        m_domain = dlg.m_strDomain;
        m_user = dlg.m_strUser;
        m_password = dlg.m_strPassword;
    }
}

// ---- Progress
BEGIN_MESSAGE_MAP(BackupPageProcess, BackupPage)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_BPROC_ABORT, &BackupPageProcess::OnAbort)
    ON_MESSAGE(WM_JOB_DONE, &BackupPageProcess::OnDoneMessage)
END_MESSAGE_MAP()

BackupPageProcess::BackupPageProcess(DlgBackupSheet* pSheet)
    : BackupPage(IDD_BACKUP_PROCESS, pSheet), m_nTimer(0), m_nState(1), m_nLastPercent(-1), m_nElapsed(0), m_startTime(0),
      m_bSecondPhase(false), m_bFirstDone(false), m_bSecondDone(false)
{
}

BOOL BackupPageProcess::OnInitDialog()
{
    BackupPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_BPROC_TITLE, 0, 0, 1, 0);
        for (UINT id : { IDC_BPROC_PROGRESS, IDC_BPROC_STATUS, IDC_BPROC_ELAPSED, IDC_BPROC_INTRO, IDC_BPROC_SUMMARY, IDC_BPROC_ABORT })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    m_title.SubclassDlgItem(IDC_BPROC_TITLE, this);
    m_title.SetTextFont(16, TRUE);
    m_title.SetTextColor(RGB(0, 60, 127));
    m_title.SetText(Res(IDS_BPROC_TITLE));
    m_summary.SubclassDlgItem(IDC_BPROC_SUMMARY, this);
    m_progress.SubclassDlgItem(IDC_BPROC_PROGRESS, this);
    SetDlgItemText(IDC_BPROC_ABORT, Res(IDS_ABORT));
    return TRUE;
}

BOOL BackupPageProcess::OnSetActive()
{
    ::OutputDebugStringW(L"Bkp PROCESS Page activated\n");
    ShowSummary();
    return TRUE;
}

int BackupPageProcess::OnWizardNext()
{
    m_pSheet->HideStatus();
    StartJob();
    return 1;
}

int BackupPageProcess::OnWizardBack()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    m_pSheet->HideStatus();
    return 1;
}

void BackupPageProcess::ShowSummary()
{
    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    oocode::CEngine& engine = App()->GetEngine();
    m_source = sel.m_description;
    m_source.TrimLeft();
    CString summary;
    summary.Format(L"%s\n\t%s\n", static_cast<LPCWSTR>(Res(IDS_BPROC_SOURCES)), static_cast<LPCWSTR>(m_source));
    summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BPROC_TARGET)), static_cast<LPCWSTR>(sel.m_target));
    if (sel.m_base.IsEmpty()) {
        m_typeText = Res(IDS_BACKUP_FULL);
        summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BSEL_TYPE)), static_cast<LPCWSTR>(m_typeText));
    } else {
        m_typeText = Res(sel.m_nBackupType == 1 ? IDS_BACKUP_DIFFERENTIAL : IDS_BACKUP_INCREMENTAL);
        summary.AppendFormat(L"%s\n\t%s", static_cast<LPCWSTR>(Res(IDS_BSEL_TYPE)), static_cast<LPCWSTR>(m_typeText));
        summary.AppendFormat(L"\n\t%s %s\n\n", static_cast<LPCWSTR>(Res(IDS_BSEL_BASED_ON)), static_cast<LPCWSTR>(sel.m_base));
    }
    engine.SetImageKind(sel.m_nImageType);
    m_kindText = Res(sel.m_nImageType == 1 ? IDS_KIND_FORENSIC : (sel.m_nImageType == 2 ? IDS_KIND_DIRECT : IDS_KIND_USED));
    summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BSEL_KIND)), static_cast<LPCWSTR>(m_kindText));
    engine.SetCompress(sel.m_nCompress == 1);
    engine.SetVerify(sel.m_nVerify == 1);
    m_compressText = Res(sel.m_nCompress == 1 ? IDS_BPROC_COMPRESSED : IDS_BPROC_UNCOMPRESSED);
    m_verifyText = Fmt(sel.m_nVerify == 1 ? IDS_OPTION_ON : IDS_OPTION_OFF, static_cast<LPCWSTR>(Res(IDS_BSEL_VERIFY)));
    summary.AppendFormat(L"%s\n\t%s\n\t%s\n", static_cast<LPCWSTR>(Res(IDS_BSEL_OPTIONS)), static_cast<LPCWSTR>(m_compressText),
                         static_cast<LPCWSTR>(m_verifyText));
    GetDlgItem(IDC_BPROC_INTRO)->SetFont(&App()->GetNormalFont());
    SetDlgItemText(IDC_BPROC_INTRO, Res(IDS_BPROC_INTRO));
    m_summary.SetFont(&App()->GetNormalFont());
    m_summary.SetBackgroundColor(FALSE, RGB(240, 240, 240));
    summary.Replace(L"\n", L"\r\n");
    m_summary.SetWindowText(summary);
    SetDlgItemText(IDC_BPROC_STATUS, L"");
    SetDlgItemText(IDC_BPROC_ELAPSED, L"");
    if (!App()->IsBusy()) {
        m_pSheet->SetStatusText(Res(IDS_BPROC_READY));
        m_progress.ShowWindow(SW_HIDE);
    }
}

void BackupPageProcess::StartJob()
{
    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    CRekovoApp* app = App();
    oocode::CEngine& engine = app->GetEngine();
    try {
        engine.SetCurrentOperation(5);
        m_nState = 0;
        GetDlgItem(IDC_BPROC_ABORT)->ShowWindow(SW_SHOW);
        m_pSheet->EnableButtons(false);
        m_bFirstDone = m_bSecondDone = false;
        m_progress.SetRange(0, 100);
        m_progress.SetPos(0);
        m_progress.ShowWindow(SW_SHOW);
        CRekovoApp::OnEngineProgress(0, false);
        m_bSecondPhase = false;
        m_nLastPercent = -1;
        m_nElapsed = 0;
        m_nTimer = SetTimer(1, 1000, NULL);
        std::wstring target(static_cast<LPCWSTR>(sel.m_target));
        if (target.size() > 259)
            target.resize(259);
        engine.SetImagePath(target.c_str(), target.size());
        if (!sel.m_base.IsEmpty()) {
            std::wstring base(static_cast<LPCWSTR>(sel.m_base));
            if (base.size() > 259)
                base.resize(259);
            engine.SetBaseImagePath(base.c_str(), base.size());
            engine.SetBasedOnBase(true);
        } else {
            engine.SetBasedOnBase(false);
        }
        m_startTime = _time64(NULL);
        app->GetLogger().StartJobLog(true);
        app->SetBusy(true);
        if (sel.m_bNetwork)
            engine.SetNetworkCredentials(sel.m_domain, sel.m_user, sel.m_password);
        else
            engine.ClearCredentials();
        app->GetEngineThread().Run(&engine, &BackupPageProcess::JobDoneCallback, this, 5, NULL, NULL);
    } catch (KestException::Exception& e) {
        oocode::ShowBox(e.GetMessage(), MB_OK | MB_ICONERROR);
    }
}

void BackupPageProcess::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 1)
        OnTimerTick();
}

void BackupPageProcess::OnTimerTick()
{
    CRekovoApp* app = App();
    LONG p = app->GetProgress();
    if (p != m_nLastPercent) {
        m_nLastPercent = p;
        if (!m_bSecondPhase && app->IsProgressValid())
            m_bSecondPhase = true;
        if (m_bSecondPhase) {
            if (m_bSecondDone || p > 99) {
                m_bSecondDone = true;
                p = 100;
            }
            m_status = Fmt(IDS_BPROC_VERIFYING, static_cast<int>(p));
        } else if (m_bFirstDone || p > 99) {
            m_bFirstDone = true;
            p = 100;
            m_status = Res(IDS_BPROC_IMAGED);
        } else {
            m_status = Fmt(IDS_BPROC_PERCENT, static_cast<int>(p));
        }
        m_progress.SetPos(static_cast<int>(p));
        SetDlgItemText(IDC_BPROC_STATUS, m_status);
    }
    ++m_nElapsed;
    SetDlgItemText(IDC_BPROC_ELAPSED, CRekovoApp::FormatDuration(m_nElapsed));
}

void BackupPageProcess::OnAbort()
{
    if (oocode::ShowBox(static_cast<LPCWSTR>(Res(IDS_BPROC_ASK_ABORT)), MB_YESNO | MB_ICONQUESTION) == IDYES)
        AbortJob();
}

void BackupPageProcess::AbortJob()
{
    m_nState = 2;
    App()->GetOutputThread().Abort();
}

void BackupPageProcess::JobDoneCallback(void* pContext)
{
    BackupPageProcess* page = static_cast<BackupPageProcess*>(pContext);
    if (page == NULL)
        return;
    if (page->m_nState == 0)
        page->m_nState = 1;
    // The rest runs on the window's own thread, in order.
    page->PostMessage(WM_JOB_DONE, 0, 0);
}

LRESULT BackupPageProcess::OnDoneMessage(WPARAM, LPARAM)
{
    OnJobDone();
    return 0;
}

void BackupPageProcess::OnJobDone()
{
    CRekovoApp* app = App();
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
    const HRESULT result = app->GetEngineThread().GetResult();
    const LONG detail = app->GetEngineThread().GetDetail();
    CString error;
    if (result != 0 && m_nState != 2) {
        m_nState = 3;
        error = Fmt(IDS_JOB_ERROR, static_cast<unsigned>(result), static_cast<unsigned>(detail));
        if (static_cast<DWORD>(detail) == 0xC000006D)
            error += L" " + Res(IDS_LOGON_FAILURE);
    }
    const CString resultText = CRekovoApp::GetResultText(static_cast<DWORD>(m_nState));
    if (m_nState == 1)
        m_progress.SetPos(100);
    SetDlgItemText(IDC_BPROC_STATUS, resultText);
    GetDlgItem(IDC_BPROC_ABORT)->ShowWindow(SW_HIDE);
    m_pSheet->SetRestartReady();
    app->SetBusy(false);
    app->GetEngine().SetCurrentOperation(0);

    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    wchar_t start[128] = {};
    const time_t started = static_cast<time_t>(m_startTime);
    wcsftime(start, 128, L"%#c", localtime(&started));
    CString description;
    description.Format(L"%s\r\n%s %s\r\n%s %s\r\n%s %s", static_cast<LPCWSTR>(m_typeText), static_cast<LPCWSTR>(Res(IDS_JOB_SOURCE)),
                       static_cast<LPCWSTR>(m_source), static_cast<LPCWSTR>(Res(IDS_JOB_TARGET)), static_cast<LPCWSTR>(sel.m_target),
                       static_cast<LPCWSTR>(Res(IDS_JOB_KIND)), static_cast<LPCWSTR>(m_kindText));
    CString options;
    options.Format(L"%s, %s", static_cast<LPCWSTR>(m_compressText), static_cast<LPCWSTR>(m_verifyText));
    app->LogJobSummary(description, options, start, CRekovoApp::FormatDuration(m_nElapsed), resultText, error);
    ReportRecord report;
    report.jobKind = 1;
    report.imageChoice = sel.m_nBackupType;
    report.unused = 0;
    report.warnings = 0;
    report.errors = m_nState != 1 ? 1 : 0;
    report.startTime = static_cast<DWORD>(m_startTime);
    report.elapsed = m_nElapsed;
    report.dataPath = static_cast<LPCWSTR>(sel.m_target);
    report.basePath = static_cast<LPCWSTR>(sel.m_base);
    report.logPath = app->GetLogFolder();
    WriteReport(app->GetLogger(), report);
}

// ---- Sheet
BEGIN_MESSAGE_MAP(DlgBackupSheet, CResizeDialog)
    ON_BN_CLICKED(IDC_SHEET_BACK, &DlgBackupSheet::OnBack)
    ON_BN_CLICKED(IDC_SHEET_NEXT, &DlgBackupSheet::OnNext)
    ON_BN_CLICKED(IDC_SHEET_CANCEL, &DlgBackupSheet::OnSheetCancel)
    ON_BN_CLICKED(IDC_SHEET_HELP, &DlgBackupSheet::OnHelp)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

DlgBackupSheet::DlgBackupSheet()
    : CResizeDialog(IDD_BACKUP_SHEET, NULL, 1), m_back(RGB(250, 250, 250)), m_bAnchored(false), m_nCurrent(0), m_nCount(3),
      m_intro(this), m_select(this), m_process(this)
{
}

BOOL DlgBackupSheet::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    m_brush.CreateSolidBrush(m_back);
    LONG cx = 0, cy = 0;
    if (App())
        App()->GetWizardArea(cx, cy);
    if (cx > 20 && cy > 70)
        GetDlgItem(IDC_SHEET_PLACEHOLDER)->SetWindowPos(NULL, 0, 0, cx - 20, cy - 70, SWP_NOMOVE | SWP_NOZORDER);
    CEmbeddedDlg* pages[] = { &m_intro, &m_select, &m_process };
    for (CEmbeddedDlg* page : pages) {
        m_pages.AddPage(page, this, IDC_SHEET_PLACEHOLDER);
        page->SetPageSet(&m_pages);
    }
    m_pages.ShowPage(m_nCurrent);
    if (!m_bAnchored) {
        for (UINT id : { IDC_SHEET_BACK, IDC_SHEET_NEXT, IDC_SHEET_CANCEL, IDC_SHEET_HELP, IDC_SHEET_STATUS })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_resize.AddControl(IDC_SHEET_FRAME, 0, 0, 1, 1);
        m_bAnchored = true;
    }
    SetDlgItemText(IDC_SHEET_BACK, Res(IDS_SHEET_BACK));
    SetDlgItemText(IDC_SHEET_NEXT, Res(IDS_SHEET_NEXT));
    SetDlgItemText(IDC_SHEET_CANCEL, Res(IDS_SHEET_CANCEL));
    SetDlgItemText(IDC_SHEET_HELP, Res(IDS_SHEET_HELP));
    SetStatusText(L"");
    UpdateButtons();
    return TRUE;
}

void DlgBackupSheet::UpdateButtons()
{
    if (App() && App()->IsBusy())
        return;
    const int show = m_nCurrent != 0 ? SW_SHOW : SW_HIDE;
    GetDlgItem(IDC_SHEET_CANCEL)->ShowWindow(show);
    GetDlgItem(IDC_SHEET_BACK)->ShowWindow(show);
    SetDlgItemText(IDC_SHEET_NEXT, Res(m_nCurrent == m_nCount - 1 ? IDS_SHEET_START : IDS_SHEET_NEXT));
    if (m_nCurrent == 0) {
        SetDlgItemText(IDC_SHEET_CANCEL, Res(IDS_SHEET_CANCEL));
        GetDlgItem(IDC_SHEET_BACK)->EnableWindow(FALSE);
        GetDlgItem(IDC_SHEET_NEXT)->EnableWindow(TRUE);
    } else if (m_nCurrent == 1 || m_nCurrent == 2) {
        GetDlgItem(IDC_SHEET_BACK)->EnableWindow(TRUE);
        GetDlgItem(IDC_SHEET_NEXT)->EnableWindow(TRUE);
    }
}

void DlgBackupSheet::EnableButtons(bool bEnable)
{
    for (UINT id : { IDC_SHEET_NEXT, IDC_SHEET_BACK, IDC_SHEET_CANCEL })
        GetDlgItem(id)->EnableWindow(bEnable);
}

void DlgBackupSheet::SetRestartReady()
{
    SetDlgItemText(IDC_SHEET_CANCEL, Res(IDS_SHEET_RESTART));
    GetDlgItem(IDC_SHEET_CANCEL)->EnableWindow(TRUE);
}

void DlgBackupSheet::SetStatusText(const CString& text)
{
    SetDlgItemText(IDC_SHEET_STATUS, text);
    GetDlgItem(IDC_SHEET_STATUS)->ShowWindow(SW_SHOW);
    CRekovoApp::PumpMessages();
}

void DlgBackupSheet::HideStatus()
{
    GetDlgItem(IDC_SHEET_STATUS)->ShowWindow(SW_HIDE);
}

void DlgBackupSheet::PrepareSelectPage()
{
    m_select.PrepareSources();
}

void DlgBackupSheet::OnBack()
{
    if (m_nCurrent < 1)
        return;
    m_pages.GetPage(m_nCurrent)->OnWizardBack();
    m_nCurrent = m_pages.GetCurrentIndex();
    m_pages.GetPage(m_nCurrent)->OnSetActive();
    UpdateButtons();
}

void DlgBackupSheet::OnNext()
{
    if (m_nCurrent >= m_nCount)
        return;
    if (m_pages.GetPage(m_nCurrent)->OnWizardNext() != 1)
        return;
    const int before = m_nCurrent;
    m_nCurrent = m_pages.GetCurrentIndex();
    if (m_nCurrent != before)
        m_pages.GetPage(m_nCurrent)->OnSetActive();
    UpdateButtons();
}

void DlgBackupSheet::OnSheetCancel()
{
    m_select.Reset();
    m_pages.ShowPage(0);
    HideStatus();
    m_nCurrent = 0;
    UpdateButtons();
}

void DlgBackupSheet::OnHelp()
{
    App()->ShowHelp();
}

HBRUSH DlgBackupSheet::OnCtlColor(CDC* pDC, CWnd*, UINT)
{
    pDC->SetBkColor(m_back);
    return static_cast<HBRUSH>(m_brush.GetSafeHandle());
}
