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

// Posted rather than handled inside the tree's own notification, because NM_CLICK arrives before
// the tree has toggled the box and a check read there would still be the old one. OnCheckMessage
// finds the tree item in lParam.
const UINT WM_CHECK_ITEM = WM_USER + 100;  // 0x464: a tree item's check box was toggled

// Formats a string resource with printf-style arguments. Nothing checks them against the
// placeholders in the resource, so number and types must match, and a CString must be cast to
// LPCWSTR before it is passed for a %s.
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

// ---- Introduction
namespace {

// kBackupIntro stores the address of this function, not its text, so no string resource is loaded
// while the statics of the program are being initialised.
CString BackupIntroBody()
{
    return Res(IDS_BINTRO_1) + L"\n\n" + Res(IDS_BINTRO_2) + L"\n\n\n" + Res(IDS_BINTRO_3) + L"\n\n" + Res(IDS_BINTRO_4) + L"\n" + Res(IDS_BINTRO_5) + L"\n" + Res(IDS_BINTRO_6) +
           L"\n\n\n" + Res(IDS_BINTRO_7) + L"\n\n" + Res(IDS_BINTRO_8) + L"\n" + Res(IDS_BINTRO_9) + L"\n" + Res(IDS_BINTRO_10);
}

const IntroPage::Ids kBackupIntro = { IDC_BINTRO_TITLE, IDC_BINTRO_BODY, IDS_BINTRO_TITLE, L"Bkp INTRO Page activated.\n", &BackupIntroBody };

}  // namespace

BackupPageIntro::BackupPageIntro(DlgBackupSheet* pSheet) : IntroPage(IDD_BACKUP_INTRO, pSheet, kBackupIntro)
{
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
      m_bPrepared(false)
{
}

bool BackupPageSelect::OwnColors(UINT id) const
{
    return id == IDC_BSEL_TREE || id == IDC_BSEL_TYPE || id == IDC_BSEL_KIND || id == IDC_BSEL_TARGET || id == IDC_BSEL_BASE;
}

// Order matters here: the lists are filled before a selection is set, the tree is subclassed
// before its style and images are touched, and the two handlers at the end read what the earlier
// steps put into the controls.
BOOL BackupPageSelect::OnInitDialog()
{
    BackupPage::OnInitDialog();
    // The anchors live in the page object, not in the window, so the flag keeps them from being
    // added a second time if the dialog is initialised again.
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
    SetTitle(m_title, IDC_BSEL_TITLE, IDS_BSEL_TITLE);
    SetDlgItemText(IDC_BSEL_MESSAGE, L"");
    const struct { UINT id, text; } labels[] = {
        { IDC_BSEL_TARGET_LABEL, IDS_BSEL_TARGET }, { IDC_BSEL_SOURCES_LABEL, IDS_BSEL_SOURCES }, { IDC_BSEL_TYPE_LABEL, IDS_BSEL_TYPE },
        { IDC_BSEL_KIND_LABEL, IDS_BSEL_KIND }, { IDC_BSEL_BASE_LABEL, IDS_BSEL_BASE }, { IDC_BSEL_BROWSE_TARGET, IDS_BROWSE },
        { IDC_BSEL_BROWSE_BASE, IDS_BROWSE }, { IDC_BSEL_CREDENTIALS, IDS_BSEL_CREDENTIALS }, { IDC_BSEL_VERIFY, IDS_BSEL_VERIFY },
        { IDC_BSEL_COMPRESS, IDS_BSEL_COMPRESS },
    };
    for (const auto& l : labels)
        SetDlgItemText(l.id, Res(l.text));
    // Relies on consecutive string ids and an unsorted list, since the position becomes
    // m_nBackupType: 0 is full, 1 differential, 2 incremental. A new string between them would
    // shift the meaning of every later index.
    for (UINT t = IDS_BACKUP_FULL; t <= IDS_BACKUP_INCREMENTAL; ++t)
        SendDlgItemMessage(IDC_BSEL_TYPE, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(Res(t))));
    // The position becomes m_nImageType: 0 is used sectors' text IDS_KIND_USED, 1
    // IDS_KIND_FORENSIC, 2 IDS_KIND_DIRECT, as ShowSummary reads it back.
    for (UINT t = IDS_KIND_USED; t <= IDS_KIND_DIRECT; ++t)
        SendDlgItemMessage(IDC_BSEL_KIND, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(Res(t))));
    m_tree.SubclassDlgItem(IDC_BSEL_TREE, this);
    // The check-box style set again after creation: some tree controls make their check boxes
    // only when the style changes.
    const LONG style = ::GetWindowLongW(m_tree.m_hWnd, GWL_STYLE);
    ::SetWindowLongW(m_tree.m_hWnd, GWL_STYLE, style & ~TVS_CHECKBOXES);
    ::SetWindowLongW(m_tree.m_hWnd, GWL_STYLE, style | TVS_CHECKBOXES);
    // A tree control does not take ownership of its normal image list, so m_images has to be a
    // member that lives as long as the tree shows it.
    CreateDeviceImages(m_images);
    m_tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
    SendDlgItemMessage(IDC_BSEL_TYPE, LB_SETCURSEL, 0);
    SendDlgItemMessage(IDC_BSEL_KIND, LB_SETCURSEL, 0);
    CheckDlgButton(IDC_BSEL_VERIFY, m_nVerify);
    CheckDlgButton(IDC_BSEL_COMPRESS, m_nCompress);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so both handlers are called by hand. They set
    // m_extension and hide the base controls and the credentials button that a full backup to an
    // empty target does not need.
    OnBackupTypeChanged();
    OnTargetChanged();
    return TRUE;
}

BOOL BackupPageSelect::OnSetActive()
{
    ::OutputDebugStringW(L"Bkp SELECT Page activated\n");
    return TRUE;
}

// Moves on only when Validate accepts the input; otherwise 0 is returned and the page stays with
// its message. By then Validate has left the engine's selection and this page's members ready for
// the progress page, which reads them directly.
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

// Reads the disks once and then keeps the tree, so going back and forth between pages does not
// lose the user's checks. Only Reset clears the flag, so a disk attached in between does not
// appear before that.
void BackupPageSelect::PrepareSources()
{
    if (m_bPrepared)
        return;
    m_bPrepared = true;
    m_pSheet->SetStatusText(Res(IDS_BACKUP_ENUMERATING));
    FillDriveTree();
    m_pSheet->HideStatus();
}

// The item data of the tree are pointers to device records: a DR_DISK at the root level and a
// DR_VOLUME below it. BuildSelection casts them back by level, so m_devices must keep the records
// as long as the items exist.
void BackupPageSelect::FillDriveTree()
{
    m_devices.FillTree(m_tree, true, IDS_ENUMERATION_FAILED);
}

void BackupPageSelect::OnTreeClick(NMHDR*, LRESULT* pResult)
{
    PostCheckOnClick(this, m_tree, WM_CHECK_ITEM);
    *pResult = 0;
}

void BackupPageSelect::OnTreeKey(NMHDR* pNMHDR, LRESULT* pResult)
{
    PostCheckOnSpace(this, m_tree, pNMHDR, WM_CHECK_ITEM);
    *pResult = 0;
}

LRESULT BackupPageSelect::OnCheckMessage(WPARAM, LPARAM lParam)
{
    // A new choice: the refusal of an earlier Next no longer speaks of it.
    SetDlgItemText(IDC_BSEL_MESSAGE, L"");
    PropagateCheck(m_tree, reinterpret_cast<HTREEITEM>(lParam));
    return 0;
}

// Turns the checked tree items into the engine's selection and a readable list of them. It starts
// from an empty selection, so pressing Next twice does not add a source twice. Each source adds
// its text plus a separator, which is why Validate can take an empty m_description as "nothing
// chosen".
void BackupPageSelect::BuildSelection()
{
    oocode::CEngine& engine = App()->GetEngine();
    engine.ClearSelection();
    m_description.Empty();
    for (HTREEITEM disk = m_tree.GetRootItem(); disk; disk = m_tree.GetNextSiblingItem(disk)) {
        // A checked disk is added as a whole and its volumes are skipped, or they would be
        // selected twice. With a disk and its two volumes checked, one AddDisk results; with only
        // the second volume checked, one AddVolume.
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

// Reads the controls into the members, builds the selection and refuses when there is no source
// or, after that, no target. The refusals are thrown and caught right here so that both take the
// same way: shown on the page, written to the log, false returned.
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
    // Only the member is emptied. The hidden edit box keeps its path, so OnBackupTypeChanged picks
    // it up again if the user returns to a differential or incremental backup.
    if (m_nBackupType == 0)
        m_base.Empty();  // a full image has no base
    return true;
}

// The order keeps pointers valid: the engine's selection and the tree items go first, and only
// then are the device records released that the items point to. With m_bPrepared cleared, the next
// PrepareSources reads the disks anew.
void BackupPageSelect::Reset()
{
    m_bPrepared = false;
    App()->GetEngine().ClearSelection();
    m_tree.DeleteAllItems();
    m_devices.Release();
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
    // LB_GETCURSEL gives -1 when nothing is selected; that counts as a full backup.
    m_nBackupType = sel < 0 ? 0 : sel;
    CString filter;
    CRekovoApp::GetImageTypeFilter(m_nBackupType, m_extension, filter);
    const bool based = m_nBackupType != 0;
    for (UINT id : { IDC_BSEL_BASE_LABEL, IDC_BSEL_BASE, IDC_BSEL_BROWSE_BASE })
        GetDlgItem(id)->ShowWindow(based ? SW_SHOW : SW_HIDE);
    // The kind can be chosen only for a full image. For a based one GetBaseImageType takes it over
    // from the base, so the list is locked.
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
    // Only a differential backup (type 1) gets this warning, as its base should be a full image;
    // an incremental one may also build on other images. The test looks at the last three
    // characters, ignoring case, and a path shorter than that counts as not full. It only warns
    // and leaves the path in place.
    if (based && !m_base.IsEmpty() && !m_target.IsEmpty() && m_nBackupType == 1 &&
        (m_base.GetLength() < 3 || m_base.Right(3).CompareNoCase(L"qxf") != 0))
        oocode::ShowBox(static_cast<LPCWSTR>(Fmt(IDS_BACKUP_BASE_NOT_FULL, L"qxf") + L"\n\n" + Res(IDS_BACKUP_BASE_NOT_FULL2)),
                        MB_OK | MB_ICONEXCLAMATION);
}

void BackupPageSelect::OnTargetChanged()
{
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    SetDlgItemText(IDC_BSEL_MESSAGE, L"");
    // A path that begins with a backslash counts as a network target: "\\server\share\pc.qxf" has
    // its first one at 0, while "D:\pc.qxf" has it at 2. StartJob uses the flag to decide whether
    // the credentials go to the engine.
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
    // Eight digits and the terminator fit well into the 16 characters.
    wcsftime(date, 16, L"%Y%m%d", localtime(&now));
    CString name;
    name.Format(L"%s-%s", static_cast<LPCWSTR>(Res(IDS_BACKUP_NAME)), date);
    GetDlgItemText(IDC_BSEL_TARGET, m_target);
    // The folder is everything before the last backslash: "D:\img\pc.qxf" has it at 6, which gives
    // "D:\img". Without a backslash ReverseFind returns -1, which std::max turns into 0 and so
    // into an empty folder.
    const CString folder = m_target.IsEmpty() ? CString(L"C:\\") : m_target.Left(std::max(0, m_target.ReverseFind(L'\\')));
    CFileDialog dlg(FALSE, extension, name, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
    // The dialog structure keeps only the pointer, so the folder string must stay alive until
    // DoModal returns.
    dlg.GetOFN().lpstrInitialDir = folder;
    if (dlg.DoModal() != IDOK)
        return;
    m_target = dlg.GetPathName();
    SetDlgItemText(IDC_BSEL_TARGET, m_target);
    // Reads the path back from the edit box, so the box has to be set before this call.
    OnTargetChanged();
}

void BackupPageSelect::OnBrowseBase()
{
    CString filter;
    // A differential backup is offered full images as base, an incremental one full, differential
    // and incremental images; both can switch to all files.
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
    // Must come before OnBackupTypeChanged: an unreadable base is removed from the edit box here,
    // so the handler that follows finds it empty and does not also warn about its extension.
    GetBaseImageType();
    OnBackupTypeChanged();
}

// Reads the header information of the chosen base and takes over its kind, so that the new image
// matches it. Returns the kind as a list index from 0 to 2, or -1 after a failure, in which case
// the base is cleared, the reason logged and a message left on the page.
int BackupPageSelect::GetBaseImageType()
{
    ShowMessage(Res(IDS_BACKUP_READING_BASE));
    // The read below runs on this thread, so the message just set needs a chance to be painted
    // first.
    CRekovoApp::PumpMessages();
    GetDlgItemText(IDC_BSEL_BASE, m_base);
    int type = -1;
    // Starts as NULL because the handler below passes it on for freeing even when the engine never
    // filled it.
    DR_IMAGE_INFO* info = NULL;
    try {
        std::wstring path(static_cast<LPCWSTR>(m_base));
        if (path.size() > 259)
            path.resize(259);
        oocode::CEngine& engine = App()->GetEngine();
        // The base takes the place of the engine's image path for this read only; StartJob sets
        // the real target there before a job runs.
        engine.SetImagePath(path.c_str(), path.size());
        engine.PrepareUncPath(0);
        const HRESULT hr = engine.GetImageInformation(engine.GetImagePath(), &info);
        // A success code without any information is a failure too. It is replaced by E_FAIL, as
        // the exception would otherwise carry a code that means success.
        if (FAILED(hr) || info == NULL)
            KEST_RAISE(KestException::HResultException(L"BackupPageSelect::GetBaseImageType", FAILED(hr) ? hr : E_FAIL));
        if (info->ImageKind < 1 || info->ImageKind > 3)
            KEST_RAISE(KestException::HResultException(L"BackupPageSelect::GetBaseImageType", E_FAIL));
        // The engine counts kinds from 1, the list from 0: an ImageKind of 2 becomes index 1,
        // forensic. The range check above keeps the index within the three entries.
        type = info->ImageKind - 1;
        // Set by hand, since LB_SETCURSEL does not trigger OnKindSelChange.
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

// The dialog works on copies, so Cancel leaves the earlier entries untouched. StartJob hands them
// to the engine only if the target is a network path.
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
namespace {

const ProgressPage::Ids kBackupProgress = { IDC_BPROC_TITLE, IDC_BPROC_INTRO, IDC_BPROC_STATUS, IDC_BPROC_ELAPSED,
                                             IDC_BPROC_PROGRESS, IDC_BPROC_SUMMARY, IDC_BPROC_ABORT,
                                             IDS_BPROC_TITLE, IDS_ABORT, IDS_BPROC_ASK_ABORT };

}  // namespace

BackupPageProcess::BackupPageProcess(DlgBackupSheet* pSheet)
    : ProgressPage(IDD_BACKUP_PROCESS, pSheet, kBackupProgress), m_pSheet(pSheet), m_bSecondPhase(false), m_bFirstDone(false),
      m_bSecondDone(false)
{
}

BOOL BackupPageProcess::OnSetActive()
{
    ::OutputDebugStringW(L"Bkp PROCESS Page activated\n");
    ShowSummary();
    return TRUE;
}

// On this page Next does not change the page but starts the job.
int BackupPageProcess::OnWizardNext()
{
    m_pSheet->HideStatus();
    StartJob();
    return 1;
}

// Runs whenever the page is shown, so it reflects changes made after going back. Besides building
// the text it hands kind, compression and verification to the engine, which StartJob does not
// repeat, and keeps the wording in members from which OnJobDone writes the log.
void BackupPageProcess::ShowSummary()
{
    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    oocode::CEngine& engine = App()->GetEngine();
    m_source = sel.m_description;
    m_source.Trim();  // the selection's description ends in the separator of a next line
    CString summary;
    summary.Format(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BPROC_SOURCES)), static_cast<LPCWSTR>(m_source));
    summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BPROC_TARGET)), static_cast<LPCWSTR>(sel.m_target));
    // Whether a base path is present decides the wording here, and StartJob applies the same test
    // when it sets up the engine. Validate has emptied the path for a full backup.
    if (sel.m_base.IsEmpty()) {
        m_typeText = Res(IDS_BACKUP_FULL);
        summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_BPROC_TYPE)), static_cast<LPCWSTR>(m_typeText));
    } else {
        m_typeText = Res(sel.m_nBackupType == 1 ? IDS_BACKUP_DIFFERENTIAL : IDS_BACKUP_INCREMENTAL);
        summary.AppendFormat(L"%s\n\t%s", static_cast<LPCWSTR>(Res(IDS_BPROC_TYPE)), static_cast<LPCWSTR>(m_typeText));
        summary.AppendFormat(L"\n\t%s %s\n\n", static_cast<LPCWSTR>(Res(IDS_BSEL_BASED_ON)), static_cast<LPCWSTR>(sel.m_base));
    }
    engine.SetImageKind(sel.m_nImageType);
    m_kindText = Res(sel.m_nImageType == 1 ? IDS_KIND_FORENSIC : (sel.m_nImageType == 2 ? IDS_KIND_DIRECT : IDS_KIND_USED));
    summary.AppendFormat(L"%s\n\t%s\n\n", static_cast<LPCWSTR>(Res(IDS_JOB_KIND)), static_cast<LPCWSTR>(m_kindText));
    engine.SetCompress(sel.m_nCompress == 1);
    engine.SetVerify(sel.m_nVerify == 1);
    m_compressText = Res(sel.m_nCompress == 1 ? IDS_BPROC_COMPRESSED : IDS_BPROC_UNCOMPRESSED);
    m_verifyText = Fmt(sel.m_nVerify == 1 ? IDS_OPTION_ON : IDS_OPTION_OFF, static_cast<LPCWSTR>(Res(IDS_BSEL_VERIFY)));
    summary.AppendFormat(L"%s\n\t%s\n\t%s\n", static_cast<LPCWSTR>(Res(IDS_BSEL_OPTIONS)), static_cast<LPCWSTR>(m_compressText),
                         static_cast<LPCWSTR>(m_verifyText));
    ShowSummaryText(summary, IDS_BPROC_INTRO, IDS_BPROC_READY);
}

// Resets the phase flags, gives the engine its paths and credentials and starts the engine thread
// last, since everything the job reads must be set by then. Sources and options are already in the
// engine, put there by BuildSelection and ShowSummary.
void BackupPageProcess::StartJob()
{
    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    CRekovoApp* app = App();
    oocode::CEngine& engine = app->GetEngine();
    try {
        m_bFirstDone = m_bSecondDone = false;
        m_bSecondPhase = false;
        BeginJob(5);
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
            // Set explicitly, as the engine is shared by the whole application and would otherwise
            // keep the setting of an earlier job. ClearCredentials below is there for the same
            // reason.
            engine.SetBasedOnBase(false);
        }
        m_startTime = _time64(NULL);
        app->GetLogger().StartJobLog(true);
        app->SetBusy(true);
        if (sel.m_bNetwork)
            engine.SetNetworkCredentials(sel.m_domain, sel.m_user, sel.m_password);
        else
            engine.ClearCredentials();
        // JobDoneCallback is a ProgressPage function, so the page is passed as a pointer to
        // exactly that class.
        app->GetEngineThread().Run(&engine, &ProgressPage::JobDoneCallback, static_cast<ProgressPage*>(this), 5, NULL, NULL);
    } catch (KestException::Exception& e) {
        oocode::ShowBox(e.GetMessage(), MB_OK | MB_ICONERROR);
    }
}

// Shows imaging and then verification as two runs of the same progress bar. At 40 the status gives
// the percentage; at 100 m_bFirstDone latches and the bar stays full, whatever value follows,
// until the second phase begins. A following 10 is then shown as 10 percent verified. StartJob
// clears the latches.
void BackupPageProcess::OnTimerTick()
{
    CRekovoApp* app = App();
    LONG p = app->GetProgress();
    if (p != m_nLastPercent) {
        // Keeps the raw value, before p may be raised to 100 below; otherwise the next comparison
        // would be made against a number the engine never reported.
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
    // Outside the test above, so the elapsed time goes on while the percentage stands still.
    TickElapsed();
}

void BackupPageProcess::OnJobDone()
{
    CRekovoApp* app = App();
    CString resultText, error;
    // Has to come first: it fills the result and error texts that the job summary below writes
    // out.
    EndJob(resultText, error, IDS_LOGON_FAILURE);

    BackupPageSelect& sel = m_pSheet->GetSelectPage();
    CString description;
    description.Format(L"%s\r\n%s %s\r\n%s %s\r\n%s %s", static_cast<LPCWSTR>(m_typeText), static_cast<LPCWSTR>(Res(IDS_JOB_SOURCE)),
                       static_cast<LPCWSTR>(m_source), static_cast<LPCWSTR>(Res(IDS_JOB_TARGET)), static_cast<LPCWSTR>(sel.m_target),
                       static_cast<LPCWSTR>(Res(IDS_JOB_KIND)), static_cast<LPCWSTR>(m_kindText));
    CString options;
    options.Format(L"%s, %s", static_cast<LPCWSTR>(m_compressText), static_cast<LPCWSTR>(m_verifyText));
    app->LogJobSummary(description, options, StartText(), CRekovoApp::FormatJobDuration(m_nElapsed), resultText, error);
    ReportRecord report;
    report.jobKind = 1;
    report.imageChoice = sel.m_nBackupType;
    report.unused = 0;
    report.warnings = 0;
    // A flag rather than a count: 1 for any end state other than 1, else 0.
    report.errors = m_nState != 1 ? 1 : 0;
    report.startTime = static_cast<DWORD>(m_startTime);
    report.elapsed = m_nElapsed;
    report.dataPath = static_cast<LPCWSTR>(sel.m_target);
    report.basePath = static_cast<LPCWSTR>(sel.m_base);
    report.logPath = app->GetLogFolder();
    WriteReport(app->GetLogger(), report);
}

// ---- Sheet
namespace {

const WizardSheet::Ids kBackupSheet = { IDC_SHEET_BACK, IDC_SHEET_NEXT, IDC_SHEET_CANCEL, IDC_SHEET_HELP, IDC_SHEET_STATUS };

}  // namespace

// The pages receive the sheet while it is still being constructed. SetPages waits for the body,
// when all three exist, and its order is the order in which Next and Back step through them.
DlgBackupSheet::DlgBackupSheet()
    : WizardSheet(IDD_BACKUP_SHEET, kBackupSheet), m_intro(this), m_select(this), m_process(this)
{
    SetPages(&m_intro, &m_select, &m_process);
}


// Can be called repeatedly, since PrepareSources returns at once when the tree is already filled.
void DlgBackupSheet::PrepareSelectPage()
{
    m_select.PrepareSources();
}
