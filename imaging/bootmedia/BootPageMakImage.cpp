// The boot-media wizard's image page and the driver dialog.
#define KEST_THIS_FILE L"..\\imaging\\bootmedia\\BootPageMakImage"
#include "BootPageMakImage.h"
#include <afxdlgs.h>
#include <ctime>
#include <cwctype>
#include "BootMediaSheet.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "ProcessLauncher.h"
#include "RekovoApp.h"
#include "RekovoBootIds.h"
#include "RekovoPagesIds.h"

namespace {

// Builds a WinPE recovery image with the deployment kit's tools and collects the driver folders
// that go into it. Create removes old work folders, names a new one and hands over to RunSteps,
// which runs four step methods in a fixed order: copy and mount, fill the mounted image, write the
// scripts and commit, make the ISO. The steps share the work folder held by the application,
// m_arch for the kit's paths, m_status for error texts and m_bMounted for the cleanup. A failing
// step raises an exception that RunSteps catches, discarding an image that is still mounted.
double g_pauseScale = 1.0;

// The index is the step number that RunSteps passes to Step, so this array and the next must keep
// the order in which the steps run.
const UINT kStepLabels[4] = { IDC_IMG_STEP1, IDC_IMG_STEP2, IDC_IMG_STEP3, IDC_IMG_STEP4 };
const UINT kStepMarks[4] = { IDC_IMG_MARK1, IDC_IMG_MARK2, IDC_IMG_MARK3, IDC_IMG_MARK4 };
// ToggleDrivers shows or hides these together. The button that toggles them is not in the list, as
// it has to stay visible to bring them back.
const UINT kDriverControls[5] = { IDC_IMG_DRIVERS_LABEL, IDC_IMG_DRIVERS, IDC_IMG_DRIVERS_HINT, IDC_IMG_ADD_DRIVER,
                                  IDC_IMG_REMOVE_DRIVER };

// Takes off the blank that AddDriverFolder leaves behind a folder name. Text of nothing but white
// space comes back empty.
std::wstring TrimRight(std::wstring s)
{
    // The empty test has to come first, because back() is undefined on an empty string.
    while (!s.empty() && iswspace(s.back()))
        s.pop_back();
    return s;
}

// False for a path that does not exist and for a folder of that name.
bool IsFile(const std::wstring& path)
{
    const DWORD a = ::GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Picks the kit's font package by the exact language id. Any other id, such as 0x0409, gives NULL,
// and StepContents then skips the font step.
const wchar_t* FontPack(LCID lcid)
{
    switch (lcid) {
    case 0x0804: return L"winpe-fontsupport-zh-cn.cab";
    case 0x0404: return L"winpe-fontsupport-zh-tw.cab";
    case 0x0411: return L"winpe-fontsupport-ja-jp.cab";
    default: return NULL;
    }
}

}  // namespace

BootPage::BootPage(UINT nTemplate, DlgBootMediaSheet* pSheet) : SheetPage<DlgBootMediaSheet>(nTemplate, pSheet)
{
}

// Moves on by index without a range check, so the last page has to override this, as the media
// page does.
int BootPage::OnWizardNext()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

int BootPage::OnWizardBack()
{
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    return 1;
}

// m_bShowDrivers starts as true because OnInitDialog calls ToggleDrivers once, which flips it to
// false and hides the driver controls at first.
BootPageMakImage::BootPageMakImage(DlgBootMediaSheet* pSheet)
    : BootPage(IDD_BOOT_IMAGE, pSheet), m_bShowDrivers(true), m_arch(L"x86"), m_bMounted(false), m_bBuilding(false)
{
}

// The factor is shared by all instances and is read at each Pause, so it has to be set before the
// build starts.
void BootPageMakImage::SetPauseScale(double scale)
{
    g_pauseScale = scale;
}

BOOL BootPageMakImage::OnInitDialog()
{
    BootPage::OnInitDialog();
    // The anchors belong to the page object and not to its window, so the flag keeps a second
    // initialisation from adding them twice.
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_IMG_TITLE, 0, 0, 1, 0);
        for (UINT id : { IDC_IMG_DESCRIPTION, IDC_IMG_STEPS_LABEL, IDC_IMG_STEP1, IDC_IMG_STEP2, IDC_IMG_STEP3, IDC_IMG_STEP4,
                         IDC_IMG_MARK1, IDC_IMG_MARK2, IDC_IMG_MARK3, IDC_IMG_MARK4, IDC_IMG_CREATE, IDC_IMG_SHOW_DRIVERS,
                         IDC_IMG_DRIVERS_LABEL, IDC_IMG_DRIVERS, IDC_IMG_ADD_DRIVER, IDC_IMG_REMOVE_DRIVER, IDC_IMG_DRIVERS_HINT,
                         IDC_IMG_STATUS })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    m_drivers.SubclassDlgItem(IDC_IMG_DRIVERS, this);
    SetTitle(m_title, IDC_IMG_TITLE, IDS_IMG_TITLE);
    GetDlgItem(IDC_IMG_DESCRIPTION)->SetFont(&App()->GetNormalFont());
    // The three paragraphs are read by offset from the title, so their string ids must directly
    // follow IDS_IMG_TITLE.
    SetDlgItemText(IDC_IMG_DESCRIPTION, LoadResString(IDS_IMG_TITLE + 1) + L"\n" + LoadResString(IDS_IMG_TITLE + 2) + L"\n\n" +
                                            LoadResString(IDS_IMG_TITLE + 3));
    SetDlgItemText(IDC_IMG_STEPS_LABEL, LoadResString(IDS_IMG_STEPS_LABEL));
    SetDlgItemText(IDC_IMG_DRIVERS_LABEL, LoadResString(IDS_IMG_DRIVERS_LABEL));
    SetDlgItemText(IDC_IMG_DRIVERS_HINT, LoadResString(IDS_IMG_DRIVERS_HINT));
    SetDlgItemText(IDC_IMG_SHOW_DRIVERS, LoadResString(IDS_IMG_SHOW_DRIVERS));
    SetDlgItemText(IDC_IMG_CREATE, LoadResString(IDS_IMG_CREATE));
    SetDlgItemText(IDC_IMG_ADD_DRIVER, LoadResString(IDS_IMG_ADD_DRIVER));
    SetDlgItemText(IDC_IMG_REMOVE_DRIVER, LoadResString(IDS_IMG_REMOVE_DRIVER));
    // Puts the steps into the state before a build: labels greyed, marks hidden. The four label
    // strings must have consecutive ids from IDS_IMG_STEP1.
    for (int i = 0; i < 4; ++i) {
        SetDlgItemText(kStepLabels[i], LoadResString(IDS_IMG_STEP1 + i));
        GetDlgItem(kStepLabels[i])->EnableWindow(FALSE);
        GetDlgItem(kStepMarks[i])->ShowWindow(SW_HIDE);
    }
    SetDlgItemText(IDC_IMG_STATUS, L"");
    ToggleDrivers();
    return TRUE;
}

// m_arch is also a folder name inside the kit, so its two values must match the kit's spelling.
BOOL BootPageMakImage::OnSetActive()
{
    m_arch = App()->IsWow64() ? L"amd64" : L"x86";
    return TRUE;
}

int BootPageMakImage::OnWizardNext()
{
    // The device list is read before the page changes, so the media page appears with its list
    // already filled.
    m_pSheet->PrepareMediaPage();
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() + 1);
    return 1;
}

// Looks in the current work folder alone. Once Create has set a new folder, the ISO file of an
// earlier build no longer counts.
bool BootPageMakImage::ImageExists() const
{
    return IsFile(App()->GetWorkFolder() + L"\\DRBoot.iso");
}

void BootPageMakImage::ClearDrivers()
{
    // The list box has no window until OnInitDialog has attached it, and a call before that has to
    // do nothing.
    if (m_drivers.m_hWnd)
        m_drivers.ResetContent();
}

// The choice is kept in the item data and the text is for display: "D:\Net (*)" with data 0 goes
// in through Dism, "D:\Net " with data 1 is copied. StepContents takes the marker and the trailing
// blank off again.
void BootPageMakImage::AddDriverFolder(const std::wstring& folder, bool bCopy)
{
    CString text;
    text.Format(L"%s %s", folder.c_str(), bCopy ? L"" : L"(*)");
    // The data is set at the index AddString returns, which is right even if the list box sorts
    // its entries.
    const int index = m_drivers.AddString(text);
    m_drivers.SetItemData(index, bCopy ? 1 : 0);
}

BOOL BootPageMakImage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_IMG_SHOW_DRIVERS: ToggleDrivers(); return TRUE;
        case IDC_IMG_ADD_DRIVER: OnAddDriver(); return TRUE;
        case IDC_IMG_REMOVE_DRIVER: OnRemoveDriver(); return TRUE;
        case IDC_IMG_CREATE: Create(); return TRUE;
        default: break;
        }
    }
    return BootPage::OnCommand(wParam, lParam);
}

void BootPageMakImage::ToggleDrivers()
{
    m_bShowDrivers = !m_bShowDrivers;
    for (UINT id : kDriverControls)
        GetDlgItem(id)->ShowWindow(m_bShowDrivers ? SW_SHOW : SW_HIDE);
}

void BootPageMakImage::OnAddDriver()
{
    DlgDrivers dlg(this);
    dlg.DoModal();
    if (!dlg.GetFolder().empty())
        AddDriverFolder(dlg.GetFolder(), dlg.GetCopyChoice());
}

void BootPageMakImage::OnRemoveDriver()
{
    const int index = m_drivers.GetCurSel();
    // LB_ERR means that no entry is selected.
    if (index != LB_ERR)
        m_drivers.DeleteString(index);
}

// Decides which folders Create may delete, so each test narrows the match. With the tool name
// "Tool", "Tool5F5E1000" passes; "Tool" has no digits, "Tool123456789" has nine, and "ToolBackup"
// fails at the "k".
bool BootPageMakImage::IsOldWorkFolder(const std::wstring& name, const std::wstring& toolName, DWORD attributes)
{
    // A reparse point may lead to a folder elsewhere, so links and junctions are left alone.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // One to eight digits are accepted, because Create writes a 32-bit number in hexadecimal. The
    // name is compared without regard to case, as Windows file names are.
    if (name.size() <= toolName.size() || name.size() > toolName.size() + 8 || _wcsnicmp(name.c_str(), toolName.c_str(), toolName.size()) != 0)
        return false;
    for (size_t i = toolName.size(); i < name.size(); ++i) {
        if (!iswxdigit(name[i]))
            return false;
    }
    return true;
}

// Composes startnet.cmd, which WinPE runs at start. For a 64-bit image and language 1033 the tool
// is started as "Rekovo64.exe -runningPE -lang=1033". The language is written in decimal.
std::string BootPageMakImage::StartScript(bool bWow64, LCID lcid)
{
    const char* exe = bWow64 ? "Rekovo64.exe" : "Rekovo.exe";
    const char* plat = bWow64 ? "x64" : "Win32";
    char copy[128], run[64];
    snprintf(copy, sizeof(copy), "copy %s\\WindowsVista\\%s  %s ", plat, "oodivss.dll", plat);
    snprintf(run, sizeof(run), "%s -runningPE -lang=%d ", exe, static_cast<int>(lcid));
    // The order matters: the program and the DLL paths are relative, so the cd into \Windows\DR,
    // where StepContents puts the tool, has to come before the lines that use them.
    const std::string lines[] = { "@echo off ", "echo Starting Disaster Recovery environment, please wait...", "wpeinit ",
                                  "cd \"\\Windows\\DR\" ", std::string(exe) + " -install ", copy, run, "exit " };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// ---- The build
void BootPageMakImage::Pause(DWORD ms)
{
    // The product is cut to whole milliseconds: 1000 at a factor of 0.25 sleeps 250, and a factor
    // of 0 skips the call altogether.
    const DWORD scaled = static_cast<DWORD>(ms * g_pauseScale);
    if (scaled)
        ::Sleep(scaled);
}

// Has to be called before the work it names, because Failed and CopyOne put m_status into their
// messages.
void BootPageMakImage::Status(UINT nText)
{
    m_status = LoadResString(nText);
    SetDlgItemText(IDC_IMG_STATUS, m_status);
    // Paints the label at once, since the tool that follows may keep the message loop from doing
    // so for a long time.
    GetDlgItem(IDC_IMG_STATUS)->UpdateWindow();
}

// Does not return to the caller: the exception runs through Step up to RunSteps. Callers rely on
// that and go on as if the check had succeeded.
void BootPageMakImage::Failed(const std::wstring& detail, const std::wstring& reason)
{
    App()->GetLogger().Write(L"Boot image step failed (" + std::wstring(static_cast<LPCWSTR>(m_status)) + L"): " + detail,
                             Logger::kMain);
    // The step, then why it failed in a few words (the log has the whole command).
    CString text = LoadResString(IDS_BOOT_STEP_FAILED) + m_status;
    if (!reason.empty())
        text += L" " + CString(reason.c_str());
    KEST_RAISE(DRException(static_cast<LPCWSTR>(text)));
}

std::wstring BootPageMakImage::FileReason(const std::wstring& path)
{
    CString reason;
    reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_FILE_FAILED)), ToolName(path).c_str());
    return static_cast<LPCWSTR>(reason);
}

// Accepts both kinds of slash; a name without a folder comes back unchanged.
std::wstring BootPageMakImage::ToolName(const std::wstring& program)
{
    const size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? program : program.substr(slash + 1);
}

// Starts a program directly and waits for it. The arguments are joined to the quoted program as
// they are, so they must begin with a blank.
void BootPageMakImage::RunTool(const std::wstring& program, const std::wstring& arguments)
{
    DWORD code = 0;
    const std::wstring commandLine = Quote(program) + arguments;
    CString reason;
    // Not starting at all and ending with a code other than zero are told apart, so that the
    // status line can name the right reason.
    if (!RunAndWait(L"", commandLine, &code)) {
        reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_TOOL_NOT_STARTED)), ToolName(program).c_str());
        Failed(L"could not start " + commandLine, static_cast<LPCWSTR>(reason));
    }
    if (code != 0) {
        reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_TOOL_EXIT_CODE)), ToolName(program).c_str(),
                             std::to_wstring(code).c_str());
        Failed(program + L" ended with exit code " + std::to_wstring(code) + L": " + commandLine, static_cast<LPCWSTR>(reason));
    }
}

// Runs a tool through ProcessLauncher, which can also start a command script such as copype.cmd,
// in a given folder or with NULL for none. Failures end in Failed, as with RunTool.
void BootPageMakImage::LaunchTool(const std::wstring& program, const std::wstring& parameters, const wchar_t* folder)
{
    const std::wstring file = Quote(program);
    // Compares the last nine characters, the length of "xcopy.exe", without regard to case. The
    // size test keeps the pointer from moving before the start of a shorter path.
    const bool xcopy = program.size() >= 9 && _wcsicmp(program.c_str() + program.size() - 9, L"xcopy.exe") == 0;
    const int mode = xcopy && App()->IsNotXpOr2003() ? 3 : 2;
    const int rc = ProcessLauncher::Launch(mode, file.c_str(), parameters.c_str(), folder);
    CString reason;
    if (rc != 0) {
        reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_TOOL_NOT_STARTED)), ToolName(program).c_str());
        Failed(L"the shell could not run " + file + parameters + L" (launcher result " + std::to_wstring(rc) + L")",
               static_cast<LPCWSTR>(reason));
    }
    // A launcher result of zero speaks for the start alone; the tool's own success is in the exit
    // code.
    const DWORD code = ProcessLauncher::GetLastExitCode();
    if (code != 0) {
        reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_TOOL_EXIT_CODE)), ToolName(program).c_str(),
                             std::to_wstring(code).c_str());
        Failed(program + L" ended with exit code " + std::to_wstring(code) + L":" + parameters, static_cast<LPCWSTR>(reason));
    }
}

// Replaces an existing target. The Windows error travels along as the cause of the exception,
// which Failed cannot carry, so the message is put together here.
void BootPageMakImage::CopyOne(const std::wstring& source, const std::wstring& target)
{
    if (!::CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        // The error code is fetched first, because later calls may overwrite it.
        const DWORD err = ::GetLastError();
        CString text;
        text.Format(L"CopyFile error: Failed to copy %s to %s", source.c_str(), target.c_str());
        KestException::Win32ErrorCode cause(static_cast<LPCWSTR>(text), err);
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        CString reason;
        reason.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BOOT_COPY_FAILED)), ToolName(source).c_str());
        const CString message = LoadResString(IDS_BOOT_STEP_FAILED) + m_status + L" " + reason;
        KEST_RAISE(DRException(cause, static_cast<LPCWSTR>(message)));
    }
}

void BootPageMakImage::MakeFolder(const std::wstring& path)
{
    // A folder that is already there is no error, for instance when a copied driver folder has the
    // name of one in the image's Windows folder. The parent must exist, as CreateDirectoryW makes
    // one level.
    if (!::CreateDirectoryW(path.c_str(), NULL) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        Failed(L"could not create the folder " + path, FileReason(path));
}

std::wstring BootPageMakImage::DismProgram() const
{
    return App()->GetKitFolder() + L"\\Tools\\" + m_arch + L"\\Servicing\\Dism.exe";
}

void BootPageMakImage::StepCopyAndMount()
{
    CRekovoApp* app = App();
    Status(IDS_IMG_COPYPE);
    Pause(1000);
    // copype gets a relative target and runs in the temp folder, so ".\" plus the work name ends
    // up as the path that Create gave to SetWork. The other steps use that full path.
    LaunchTool(app->GetKitFolder() + L"\\Tools\\PETools\\copype.cmd", m_arch + L" .\\" + app->GetWorkName(),
               app->GetTempFolder().c_str());
    Status(IDS_IMG_MOUNT);
    Pause(5000);
    const std::wstring work = app->GetWorkFolder();
    RunTool(DismProgram(), L" /Mount-WIM /WimFile:" + Quote(work + L"\\winpe.wim") + L" /index:1 /MountDir:" + Quote(work + L"\\mount"));
    // Set after Dism has succeeded, so an earlier failure does not make RunSteps discard an image
    // that was not mounted.
    m_bMounted = true;
}

// Changes the mounted image: fonts, then the driver folders for Dism, then those to be copied,
// last the tool itself. It needs the mount of the step before and must finish before the commit.
void BootPageMakImage::StepContents()
{
    CRekovoApp* app = App();
    const std::wstring work = app->GetWorkFolder(), image = L" /image:" + Quote(work + L"\\mount");
    if (const wchar_t* pack = FontPack(app->GetLanguageId())) {
        Status(IDS_IMG_FONTS);
        Pause(1000);
        RunTool(DismProgram(), image + L" /Add-Package /PackagePath:" +
                                   Quote(app->GetKitFolder() + L"\\Tools\\PETools\\" + m_arch + L"\\WinPE_FPs\\" + pack));
    }
    const std::wstring xcopy = app->GetWindowsFolder() + L"\\System32\\xcopy.exe";
    // Wine's xcopy refuses the switches run together ("/cherky"); one by one they mean the same.
    const std::wstring switches = L" /c /h /e /r /k /y ";
    // First pass, for the entries with data 0: Dism installs the drivers it finds in the folder
    // and its subfolders.
    for (int i = 0; i < m_drivers.GetCount(); ++i) {
        CString text;
        m_drivers.GetText(i, text);
        std::wstring folder = static_cast<LPCWSTR>(text);
        if (m_drivers.GetItemData(i) == 0) {
            // Searches from the end, because the marker was appended last and the folder name
            // could hold the same characters: "D:\Net (*)" becomes "D:\Net".
            const size_t mark = folder.rfind(L"(*)");
            folder = TrimRight(mark == std::wstring::npos ? folder : folder.substr(0, mark));
            Status(IDS_IMG_ADD_DRIVERS);
            RunTool(DismProgram(), image + L" /Add-Driver /driver:" + Quote(folder) + L" /recurse");
        }
    }
    // Second pass, for the entries with data 1, which are copied as plain folders.
    for (int i = 0; i < m_drivers.GetCount(); ++i) {
        CString text;
        m_drivers.GetText(i, text);
        if (m_drivers.GetItemData(i) != 1)
            continue;
        const std::wstring folder = TrimRight(static_cast<LPCWSTR>(text));
        const size_t slash = folder.find_last_of(L'\\');
        // The last part of the path becomes the folder name in the image: "D:\Drivers\Net" goes to
        // \Windows\Net. Two folders with the same last name are merged there.
        const std::wstring target = work + L"\\mount\\Windows\\" + (slash == std::wstring::npos ? folder : folder.substr(slash + 1));
        Status(IDS_IMG_COPY_DRIVERS);
        // With the target in place, xcopy has no need to ask whether the name means a file or a
        // folder.
        MakeFolder(target);
        LaunchTool(xcopy, switches + Quote(folder) + L" " + Quote(target), NULL);
    }
    Status(IDS_IMG_COPY_TOOL);
    Pause(2000);
    // The folder name must match the cd line in StartScript.
    MakeFolder(work + L"\\mount\\Windows\\DR");
    LaunchTool(xcopy, switches + Quote(app->GetModuleFolder()) + L" " + Quote(work + L"\\mount\\Windows\\DR"), NULL);
}

// Writes the last files into the mounted image and closes it. The answer files go into the ISO
// tree, not into the image.
void BootPageMakImage::StepFilesAndCommit()
{
    CRekovoApp* app = App();
    const std::wstring work = app->GetWorkFolder();
    Status(IDS_IMG_ANSWER_FILES);
    Pause(2000);
    const std::wstring answers = app->GetModuleFolder() + (app->IsWow64() ? L"\\Unattend_x64.xml" : L"\\Unattend_x86.xml");
    // The same answer file is stored under two names in the root of the ISO tree.
    CopyOne(answers, work + L"\\ISO\\Unattend.xml");
    CopyOne(answers, work + L"\\ISO\\Autounattend.xml");
    Status(IDS_IMG_START_SCRIPT);
    Pause(2000);
    const std::wstring script = work + L"\\mount\\Windows\\System32\\startnet.cmd";
    // CREATE_ALWAYS replaces a start script that is already in the image.
    HANDLE h = ::CreateFileW(script.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        Failed(L"could not create " + script, FileReason(script));
    const std::string text = StartScript(app->IsWow64(), app->GetLanguageId());
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    ::CloseHandle(h);
    // Checked after the handle is closed, since Failed leaves by an exception. A short write
    // counts as a failure too.
    if (!ok || written != text.size())
        Failed(L"could not write " + script, FileReason(script));
    Status(IDS_IMG_DIALOG_LIBRARY);
    Pause(2000);
    CopyOne(app->GetWindowsFolder() + L"\\System32\\oledlg.dll", work + L"\\mount\\Windows\\System32\\oledlg.dll");
    Status(IDS_IMG_COMMIT);
    // Dism writes the changes back into winpe.wim here, so whatever belongs in the image has to be
    // in place by now.
    RunTool(DismProgram(), L" /unmount-wim /Mountdir:" + Quote(work + L"\\mount") + L" /commit");
    // Reached after a successful commit; if the commit fails, the flag stays true and RunSteps
    // discards the mount.
    m_bMounted = false;
}

void BootPageMakImage::StepIso()
{
    CRekovoApp* app = App();
    const std::wstring work = app->GetWorkFolder();
    Status(IDS_IMG_ISO_TREE);
    Pause(2000);
    // The copy has to wait for the commit, as winpe.wim holds the changes only after it.
    CopyOne(work + L"\\winpe.wim", work + L"\\ISO\\sources\\boot.wim");
    Status(IDS_IMG_MAKE_ISO);
    // The ISO is written beside the ISO folder and not inside it, so it does not become part of
    // its own contents. oscdimg takes the boot sector file directly behind -b, without a blank.
    RunTool(app->GetKitFolder() + L"\\Tools\\" + m_arch + L"\\oscdimg.exe",
            L" -n -b" + Quote(work + L"\\etfsboot.com") + L" " + Quote(work + L"\\ISO") + L" " + Quote(work + L"\\DRBoot.iso"));
}

// Frames one step: the label lights up at the start, the mark appears on success alone. An
// exception gets a checkpoint and goes on to RunSteps.
void BootPageMakImage::Step(int index, void (BootPageMakImage::*body)())
{
    GetDlgItem(kStepLabels[index])->EnableWindow(TRUE);
    try {
        (this->*body)();
    } catch (KestException::Exception& e) {
        e.AddCheckpoint(KEST_THIS_FILE, __LINE__);
        throw;
    }
    GetDlgItem(kStepMarks[index])->ShowWindow(SW_SHOW);
    // Lets the window repaint between the steps. Clicks are handled here as well, which is why
    // Create locks the buttons and itself.
    CRekovoApp::PumpMessages();
}

// Runs the steps until one fails and keeps its exception from leaving, so that Create always gets
// to unlock the window after such a failure.
void BootPageMakImage::RunSteps()
{
    m_bMounted = false;
    try {
        Step(0, &BootPageMakImage::StepCopyAndMount);
        Step(1, &BootPageMakImage::StepContents);
        Step(2, &BootPageMakImage::StepFilesAndCommit);
        Step(3, &BootPageMakImage::StepIso);
        SetDlgItemText(IDC_IMG_STATUS, LoadResString(IDS_IMG_DONE));
    } catch (KestException::Exception& e) {
        if (m_bMounted) {
            // Nothing of a failed build stays mounted.
            DWORD code = 0;
            const std::wstring discard = Quote(DismProgram()) + L" /unmount-wim /Mountdir:" +
                                         Quote(App()->GetWorkFolder() + L"\\mount") + L" /discard";
            // The result of the discard is logged and not raised, so the first error remains the
            // one that is reported.
            const bool ran = RunAndWait(L"", discard, &code);
            App()->GetLogger().Write(discard + L": " + (ran ? L"exit code " + std::to_wstring(code) : std::wstring(L"not started")),
                                     Logger::kMain);
            m_bMounted = false;
        }
        // A DRException has a text meant for the status line; other kinds go to the log alone.
        if (dynamic_cast<DRException*>(&e)) {
            SetDlgItemText(IDC_IMG_STATUS, e.GetMessage().c_str());
            App()->GetLogger().Write(e.ToString(), Logger::kMain);
        } else {
            App()->GetLogger().Write(e.ToString(), Logger::kMain);
        }
    }
}

void BootPageMakImage::Create()
{
    // One build at a time, and nothing else while it runs: its steps pump messages, and a
    // second Create, the sheet's buttons or the main window's would act on the build under way.
    if (m_bBuilding)
        return;
    m_bBuilding = true;
    CRekovoApp* app = App();
    app->SetBusy(true);
    GetDlgItem(IDC_IMG_CREATE)->EnableWindow(FALSE);
    m_pSheet->EnableButtons(false);
    for (int i = 0; i < 4; ++i) {
        GetDlgItem(kStepLabels[i])->EnableWindow(FALSE);
        GetDlgItem(kStepMarks[i])->ShowWindow(SW_HIDE);
    }
    SetDlgItemText(IDC_IMG_STATUS, L"");
    m_arch = app->IsWow64() ? L"amd64" : L"x86";
    // The work folders of earlier builds go first: only the tool name with hexadecimal digits,
    // never a link, never a path the command line could read differently.
    const std::wstring temp = app->GetTempFolder();
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW((temp + L"\\" + app->GetToolName() + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        // The names are collected first and deleted after FindClose, so that the search does not
        // run over a folder that is changing.
        std::vector<std::wstring> old;
        do {
            if (IsOldWorkFolder(fd.cFileName, app->GetToolName(), fd.dwFileAttributes))
                old.push_back(temp + L"\\" + fd.cFileName);
        } while (::FindNextFileW(h, &fd));
        ::FindClose(h);
        const std::wstring cmd = app->GetWindowsFolder() + L"\\System32\\cmd.exe";
        for (const std::wstring& dir : old) {
            // cmd replaces %NAME% even inside quotes, so rmdir could be given another path than
            // the one found.
            if (dir.find(L'%') != std::wstring::npos)
                continue;
            DWORD code = 0;
            // A folder that cannot be removed is logged and does not stop the build, which works
            // in a new folder anyway.
            if (!RunAndWait(cmd, Quote(cmd) + L" /c rmdir /q /s " + Quote(dir), &code) || code != 0)
                app->GetLogger().Write(L"Old work folder not removed: " + dir + L" (exit code " + std::to_wstring(code) + L")",
                                       Logger::kMain);
        }
    }
    wchar_t name[64];
    // The time in seconds, as up to eight hexadecimal digits, makes the name new for each build:
    // 1600000000 gives "5F5E1000". IsOldWorkFolder has to recognise this form.
    swprintf(name, 64, L"%ls%X", app->GetToolName().c_str(), static_cast<unsigned>(static_cast<unsigned long long>(time(NULL))));
    // The steps and ImageExists read the folder from the application, so it is set before
    // RunSteps.
    app->SetWork(temp + L"\\" + name, name);
    RunSteps();
    app->SetBusy(false);
    m_pSheet->EnableButtons(true);
    // After a failed build the new folder holds no ISO file, and Next stays off.
    m_pSheet->EnableNext(ImageExists());
    GetDlgItem(IDC_IMG_CREATE)->EnableWindow(TRUE);
    m_bBuilding = false;
}

// ---- Driver dialog
DlgDrivers::DlgDrivers(CWnd* pParent) : CDialogEx(IDD_BOOT_DRIVERS, pParent), m_nChoice(0)
{
}

BOOL DlgDrivers::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetBackgroundColor(RGB(240, 240, 240));
    m_edit.SubclassDlgItem(IDC_DRV_FOLDER, this);
    SetWindowText(LoadResString(IDS_DRV_CAPTION));
    m_title.SubclassDlgItem(IDC_DRV_TITLE, this);
    m_title.SetTextFont(14, TRUE);
    m_title.SetTextColor(RGB(0, 0, 0));
    m_title.SetText(LoadResString(IDS_DRV_TITLE));
    CRekovoApp* app = App();
    GetDlgItem(IDC_DRV_TEXT1)->SetFont(&app->GetNormalFont());
    GetDlgItem(IDC_DRV_TEXT2)->SetFont(&app->GetNormalFont());
    SetDlgItemText(IDC_DRV_TEXT1, LoadResString(IDS_DRV_TEXT1));
    SetDlgItemText(IDC_DRV_TEXT2, LoadResString(IDS_DRV_TEXT2));
    SetDlgItemText(IDC_DRV_BROWSE, LoadResString(IDS_BROWSE));
    SetDlgItemText(IDOK, LoadResString(IDS_BOOT_OK));
    SetDlgItemText(IDCANCEL, LoadResString(IDS_BOOT_CANCEL));
    SetDlgItemText(IDC_DRV_ADD, LoadResString(IDS_DRV_ADD));
    SetDlgItemText(IDC_DRV_COPY, LoadResString(IDS_DRV_COPY));
    // The selected button is found by offset, so IDC_DRV_COPY must be the id right after
    // IDC_DRV_ADD. The choice 0 means Dism, 1 means copy.
    CheckRadioButton(IDC_DRV_ADD, IDC_DRV_COPY, IDC_DRV_ADD + m_nChoice);
    return TRUE;
}

BOOL DlgDrivers::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        const UINT id = LOWORD(wParam);
        if (id == IDC_DRV_ADD || id == IDC_DRV_COPY) {
            m_nChoice = id == IDC_DRV_COPY ? 1 : 0;
            return TRUE;
        }
        if (id == IDC_DRV_BROWSE) {
            CFolderPickerDialog dlg(L"C:\\", 0, this);
            // The structure keeps just a pointer to the title, so the string has to live until
            // DoModal returns.
            const CString title = LoadResString(IDS_DRV_BROWSE_TITLE);
            dlg.m_ofn.lpstrTitle = title;
            if (dlg.DoModal() == IDOK) {
                m_folder = static_cast<LPCWSTR>(dlg.GetPathName());
                m_edit.SetWindowText(m_folder.c_str());
            }
            return TRUE;
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void DlgDrivers::OnOK()
{
    // Takes the choice from the button itself, so the result matches what the dialog shows when it
    // closes.
    m_nChoice = IsDlgButtonChecked(IDC_DRV_COPY) ? 1 : 0;
    CDialogEx::OnOK();
}
