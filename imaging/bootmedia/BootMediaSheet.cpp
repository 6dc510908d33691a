// The boot-media wizard's sheet and its first three pages.
#include "BootMediaSheet.h"
#include <afxdlgs.h>
#include "RekovoApp.h"
#include "RekovoBootIds.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"

namespace {

// Joins the seven strings that follow the title's id, which must therefore stay consecutive in the
// resources.
CString IntroText()
{
    CString text;
    for (UINT id = IDS_BOOTINTRO_TITLE + 1; id <= IDS_BOOTINTRO_TITLE + 7; ++id) {
        // Nothing goes before the first string, a wider gap of three line breaks before the third,
        // and two before each of the others.
        if (id > IDS_BOOTINTRO_TITLE + 1)
            text += id == IDS_BOOTINTRO_TITLE + 3 ? L"\n\n\n" : L"\n\n";
        text += LoadResString(id);
    }
    return text;
}

// Filled by position, so the order must follow IntroPage::Ids. The text is given as a function, so
// that no resource is loaded while statics are being initialised.
const IntroPage::Ids kIntroIds = { IDC_BOOTINTRO_TITLE, IDC_BOOTINTRO_BODY, IDS_BOOTINTRO_TITLE,
                                   L"Boot Intro Page activated\n", &IntroText };

bool IsFolder(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included; without the first
    // test a missing path would pass for a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---- Introduction
BootPageIntro::BootPageIntro(DlgBootMediaSheet* pSheet) : IntroPage(IDD_BOOT_INTRO, pSheet, kIntroIds)
{
}

// ---- Download page
const wchar_t BootPageDnld::kDownloadAddress[] = L"https://www.microsoft.com/download/details.aspx?id=5753";

BootPageDnld::BootPageDnld(DlgBootMediaSheet* pSheet) : BootPage(IDD_BOOT_DNLD, pSheet), m_nOption(0)
{
}

// Can run more than once for the same page object: the controls are anchored the first time only,
// while the texts and the chosen option are set anew each time.
BOOL BootPageDnld::OnInitDialog()
{
    BootPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_DNLD_TITLE, 0, 0, 1, 0);
        for (UINT id : { IDC_DNLD_BODY, IDC_DNLD_OPTION1, IDC_DNLD_OPTION2, IDC_DNLD_OPTION3, IDC_DNLD_OPEN, IDC_DNLD_STATUS })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, IDC_DNLD_TITLE, IDS_DNLD_TITLE);
    GetDlgItem(IDC_DNLD_BODY)->SetFont(&App()->GetNormalFont());
    SetDlgItemText(IDC_DNLD_BODY, LoadResString(IDS_DNLD_TITLE + 1) + L"\n" + LoadResString(IDS_DNLD_TITLE + 2) + L"\n\n" +
                                      LoadResString(IDS_DNLD_TITLE + 3) + L"\n\n");
    SetDlgItemText(IDC_DNLD_OPEN, LoadResString(IDS_DNLD_OPEN));
    SetDlgItemText(IDC_DNLD_OPTION1, LoadResString(IDS_DNLD_OPTION1));
    SetDlgItemText(IDC_DNLD_OPTION2, LoadResString(IDS_DNLD_OPTION2));
    SetDlgItemText(IDC_DNLD_OPTION3, LoadResString(IDS_DNLD_OPTION3));
    // Relies on the three option ids being consecutive: m_nOption 2 checks IDC_DNLD_OPTION1 + 2,
    // the third button.
    CheckRadioButton(IDC_DNLD_OPTION1, IDC_DNLD_OPTION3, IDC_DNLD_OPTION1 + m_nOption);
    SetDlgItemText(IDC_DNLD_STATUS, L"");
    GetDlgItem(IDC_DNLD_STATUS)->ShowWindow(SW_SHOW);
    return TRUE;
}

BOOL BootPageDnld::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_DNLD_OPEN) {
        App()->ShellOpen(kDownloadAddress);
        return TRUE;
    }
    // The choice is kept in a member so that OnInitDialog can restore it. The click still goes on
    // to the base class.
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_DNLD_OPTION1 && id <= IDC_DNLD_OPTION3)
        m_nOption = static_cast<int>(id - IDC_DNLD_OPTION1);
    return BootPage::OnCommand(wParam, lParam);
}

// ---- Kit and ISO file page
BootPageInstall::BootPageInstall(DlgBootMediaSheet* pSheet) : BootPage(IDD_BOOT_INSTALL, pSheet), m_bSuggested(false)
{
}

BOOL BootPageInstall::OnInitDialog()
{
    BootPage::OnInitDialog();
    // The flag keeps a second initialisation from anchoring the same controls again.
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_INST_TITLE, 0, 0, 1, 0);
        for (UINT id : { IDC_INST_ISO_TEXT, IDC_INST_ISO_LABEL, IDC_INST_ISO, IDC_INST_BROWSE_ISO, IDC_INST_BURN, IDC_INST_KIT_TEXT,
                         IDC_INST_KIT_LABEL, IDC_INST_KIT, IDC_INST_BROWSE_KIT, IDC_INST_ERROR })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, IDC_INST_TITLE, IDS_INST_TITLE);
    SetDlgItemText(IDC_INST_ISO_TEXT, LoadResString(IDS_INST_ISO_1) + L"\n" + LoadResString(IDS_INST_ISO_2));
    SetDlgItemText(IDC_INST_ISO_LABEL, LoadResString(IDS_INST_ISO_LABEL));
    SetDlgItemText(IDC_INST_BROWSE_ISO, LoadResString(IDS_BROWSE));
    SetDlgItemText(IDC_INST_KIT_TEXT, LoadResString(IDS_INST_KIT_1) + L"\n" + LoadResString(IDS_INST_KIT_2));
    SetDlgItemText(IDC_INST_KIT_LABEL, LoadResString(IDS_INST_KIT_LABEL));
    SetDlgItemText(IDC_INST_BROWSE_KIT, LoadResString(IDS_INST_BROWSE_KIT));
    SetDlgItemText(IDC_INST_BURN, LoadResString(IDS_INST_BURN));
    // The path is kept in the member and shown again here. The kit field gets no text at this
    // point; OnSetActive may suggest one.
    SetDlgItemText(IDC_INST_ISO, m_isoPath.c_str());
    SetDlgItemText(IDC_INST_ERROR, L"");
    return TRUE;
}

BOOL BootPageInstall::OnSetActive()
{
    // Suggests on the first visit, and on later ones for as long as no kit folder has been
    // accepted by OnWizardNext.
    if (!m_bSuggested || App()->GetKitFolder().empty()) {
        m_bSuggested = true;
        CString current;
        GetDlgItemText(IDC_INST_KIT, current);
        const std::wstring suggestion = App()->GetProgramFilesFolder() + L"\\Windows AIK";
        // Only an empty field is filled, and only with a folder that exists, so typed text is
        // never replaced.
        if (current.IsEmpty() && IsFolder(suggestion))
            SetDlgItemText(IDC_INST_KIT, suggestion.c_str());
    }
    return TRUE;
}

// Requires a kit folder but no ISO path. On refusal it shows the reason and leaves the page set
// alone, which is how the sheet knows to stay; otherwise it turns the page itself.
int BootPageInstall::OnWizardNext()
{
    SetDlgItemText(IDC_INST_ERROR, L"");
    GetDlgItem(IDC_INST_ERROR)->ShowWindow(SW_SHOW);
    CString kit;
    GetDlgItemText(IDC_INST_KIT, kit);
    if (kit.IsEmpty()) {
        SetDlgItemText(IDC_INST_ERROR, LoadResString(IDS_INST_NO_KIT));
        return 0;
    }
    // Stored before the page is turned; from then on OnSetActive no longer makes its suggestion.
    App()->SetKitFolder(static_cast<LPCWSTR>(kit));
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

BOOL BootPageInstall::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_INST_BROWSE_ISO: BrowseIso(); return TRUE;
        case IDC_INST_BROWSE_KIT: BrowseKit(); return TRUE;
        case IDC_INST_BURN: BurnIso(); return TRUE;
        default: break;
        }
    }
    // Keeps the member in step with typing, so that BrowseIso starts from what the field shows.
    if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == IDC_INST_ISO) {
        CString text;
        GetDlgItemText(IDC_INST_ISO, text);
        m_isoPath = static_cast<LPCWSTR>(text);
    }
    return BootPage::OnCommand(wParam, lParam);
}

void BootPageInstall::BrowseIso()
{
    const CString filter = LoadResString(IDS_FILTER_ISO) + L"|" + LoadResString(IDS_FILTER_ALL);
    CFileDialog dlg(TRUE, NULL, NULL, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter, this);
    const size_t slash = m_isoPath.find_last_of(L'\\');
    // "D:\images\boot.iso" opens in "D:\images"; an empty path or one without a backslash opens at
    // the root of C:.
    const std::wstring start = m_isoPath.empty() || slash == std::wstring::npos ? std::wstring(L"C:\\") : m_isoPath.substr(0, slash);
    // The dialog keeps only the pointer, so start has to live until DoModal returns.
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    if (dlg.DoModal() != IDOK)
        return;
    m_isoPath = static_cast<LPCWSTR>(dlg.GetPathName());
    SetDlgItemText(IDC_INST_ISO, m_isoPath.c_str());
}

void BootPageInstall::BrowseKit()
{
    CFolderPickerDialog dlg(App()->GetProgramFilesFolder().c_str(), 0, this);
    dlg.m_ofn.lpstrTitle = L"Select a folder";
    if (dlg.DoModal() != IDOK)
        return;
    // Only fills the field; the application gets the folder when OnWizardNext reads it.
    SetDlgItemText(IDC_INST_KIT, dlg.GetPathName());
}

// Works on the field's present text, typed or browsed. With no path it shows the reason in the
// page's error line and opens no dialog.
void BootPageInstall::BurnIso()
{
    CString path;
    GetDlgItemText(IDC_INST_ISO, path);
    m_isoPath = static_cast<LPCWSTR>(path);
    if (m_isoPath.empty()) {
        SetDlgItemText(IDC_INST_ERROR, LoadResString(IDS_INST_NO_ISO));
        GetDlgItem(IDC_INST_ERROR)->ShowWindow(SW_SHOW);
        return;
    }
    DlgMakAIK dlg(this);
    dlg.SetIsoPath(m_isoPath);
    dlg.DoModal();
}

// ---- Sheet
namespace {
const WizardSheet::Ids kSheetIds = { IDC_BSHEET_BACK, IDC_BSHEET_NEXT, IDC_BSHEET_RESTART, IDC_BSHEET_HELP, IDC_BSHEET_STATUS };
}

// The pages are members of the sheet and get its address while it is still being built; its
// WizardSheet base is complete by then.
DlgBootMediaSheet::DlgBootMediaSheet()
    : WizardSheet(IDD_BOOT_SHEET, kSheetIds), m_intro(this), m_dnld(this), m_install(this), m_image(this), m_media(this)
{
    // The order here sets the page numbers. UpdateButtons tests for 3 (m_image) and 4 (m_media) as
    // plain numbers, so inserting or moving a page means changing them there too.
    SetPages({ &m_intro, &m_dnld, &m_install, &m_image, &m_media });
}

void DlgBootMediaSheet::UpdateButtons()
{
    // While the application is busy the buttons stay as they are, so this has to be called again
    // afterwards to bring them up to date.
    if (App() && App()->IsBusy())
        return;
    const int show = m_nCurrent != 0 ? SW_SHOW : SW_HIDE;
    GetDlgItem(m_ids.cancel)->ShowWindow(show);
    GetDlgItem(m_ids.back)->ShowWindow(show);
    // With five pages the last is number 4; there the button starts the work instead of leading
    // on.
    SetDlgItemText(m_ids.next, LoadResString(m_nCurrent == m_nCount - 1 ? IDS_SHEET_START : IDS_SHEET_NEXT));
    bool back = true, next = true;
    if (m_nCurrent == 0) {
        SetDlgItemText(m_ids.cancel, LoadResString(IDS_SHEET_CANCEL));
        back = false;
    } else if (m_nCurrent == 3) {
        // There is no going on to the media page until the image exists.
        next = m_image.ImageExists();
    } else if (m_nCurrent == 4 && m_media.HasWritten()) {
        // After a write only Start over leads on.
        back = next = false;
    }
    GetDlgItem(m_ids.back)->EnableWindow(back);
    GetDlgItem(m_ids.next)->EnableWindow(next);
}

// Lets the page decide, then reads back from the page set where things stand. The result of
// OnWizardNext is not used; an unchanged index is what marks a refusal.
void DlgBootMediaSheet::OnNext()
{
    if (m_nCurrent >= m_nCount)
        return;
    // A page that refuses simply does not change the page set.
    m_pages.GetPage(m_nCurrent)->OnWizardNext();
    m_nCurrent = m_pages.GetCurrentIndex();
    // Also runs when the page refused. On the kit page that means an emptied field, once refused,
    // may get its suggestion back.
    m_pages.GetPage(m_nCurrent)->OnSetActive();
    UpdateButtons();
}

// Drops only the drivers of the image page and the filled state of the media page; the ISO path,
// the kit folder and the download option stay.
void DlgBootMediaSheet::ResetSelection()
{
    m_image.ClearDrivers();
    m_media.ClearFilled();
}
