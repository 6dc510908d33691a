// Writing the boot image to a USB disk or a CD/DVD.
#define KEST_THIS_FILE L"..\\imaging\\bootmedia\\BootPageMakMedia"
#include "BootPageMakMedia.h"
#include <cwctype>
#include <fstream>
#include "BootMediaSheet.h"
#include "DrDiagCodes.h"
#include "Engine/CEngine.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Logger.h"
#include "ProcessLauncher.h"
#include "RekovoApp.h"
#include "RekovoBootIds.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "ScriptSelection.h"

namespace {

// Lists the drives that can take the boot image and writes it to the selected one. CdDvdWriter
// fills a list whose rows point into its device arrays, and burns with cdrecord through small
// batch files, first to find the drive's address and then to write. The media page uses it for
// discs and prepares USB disks itself with diskpart and xcopy; DlgMakAIK uses it for an ISO file
// at a given path. Filling the list again releases the records behind the rows, so a pointer taken
// from a row is valid until the next fill.
std::wstring StripBlanks(const std::wstring& s, bool apostrophes)
{
    std::wstring out;
    for (wchar_t c : s) {
        // With apostrophes set, "'ACME  ' 'DVD RW'" becomes "ACMEDVDRW", so names can be compared
        // whatever the padding and quoting.
        if (c != L' ' && c != L'\t' && !(apostrophes && c == L'\''))
            out.push_back(c);
    }
    return out;
}

// The text in the ANSI code page (the OEM one when the file functions use it).
std::string Narrow(const std::wstring& s)
{
    const UINT cp = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    // The first call measures and the second converts. The length is passed, so no terminator is
    // counted, and empty text gives n = 0 and an empty result.
    const int n = ::WideCharToMultiByte(cp, 0, s.c_str(), static_cast<int>(s.size()), NULL, 0, NULL, NULL);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        ::WideCharToMultiByte(cp, 0, s.c_str(), static_cast<int>(s.size()), &out[0], n, NULL, NULL);
    return out;
}

// Writes the bytes as they are and replaces an existing file. A short write counts as a failure.
bool WriteText(const std::wstring& path, const std::string& text)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
    ::CloseHandle(h);
    return ok && written == text.size();
}

// Works on the whole disk: one volume in use is enough to rule it out. Without volumes the answer
// is false.
bool HasInUseVolume(const DR_DISK& disk, const DR_VOLUME* volumes, ULONG count)
{
    for (ULONG v = 0; v < count; ++v) {
        if (rekovo::VolumeDiskNumber(volumes[v]) == disk.DiskNumber && (volumes[v].Flags & drdiag::kVolumeInUse))
            return true;
    }
    return false;
}

}  // namespace

// ---- Writer
void CdDvdWriter::SetUpList(CListCtrl& list)
{
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The column is added when there is none yet, so a repeated call does no harm. Write and
    // DlgMakAIK::Burn read the row text back from column 0.
    if (list.GetHeaderCtrl() == NULL || list.GetHeaderCtrl()->GetItemCount() == 0)
        list.InsertColumn(0, L"", LVCFMT_LEFT, 500);
}

// Finds the disk by number in the arrays of the last fill. NULL comes back for a null volume and
// for one whose disk is not listed.
const DR_DISK* CdDvdWriter::DiskOf(const DR_VOLUME* pVolume) const
{
    for (ULONG d = 0; pVolume && d < m_devices.m_nDisks; ++d) {
        if (m_devices.m_pDisks[d].DiskNumber == rekovo::VolumeDiskNumber(*pVolume))
            return &m_devices.m_pDisks[d];
    }
    return NULL;
}

// Reads the devices again and rebuilds the list. The item data of a row is a DR_DISK for an
// optical drive and a DR_VOLUME for another disk, and callers have to cast accordingly; with
// bOpticalOnly set, each row holds a DR_DISK.
void CdDvdWriter::FillDeviceList(CListCtrl& list, bool bOpticalOnly)
{
    // The rows go before the records they point to, so no row is left with a pointer to released
    // memory.
    list.DeleteAllItems();
    m_devices.Release();
    try {
        IDrDevice* device = App()->GetEngine().GetDevice();
        // A missing device is turned into an error code, so that it takes the same way out as a
        // failed activation.
        HRESULT hr = device ? device->ActivateLocalEngine() : E_POINTER;
        if (FAILED(hr))
            KEST_RAISE(KestException::HResultException(L"ActivateLocalEngine", hr));
        LONG status = static_cast<LONG>(0xC0000001);
        device->SelectDeviceKind(bOpticalOnly ? 4 : 1, &status);
        hr = device->EnumDrives(1, &m_devices.m_nDisks, &m_devices.m_pDisks);
        // Without disks the list just stays empty, and no message box appears.
        if (FAILED(hr) || m_devices.m_nDisks == 0)
            return;
        // Volumes are needed for drive letters and for the check for volumes in use, neither of
        // which concerns optical drives.
        if (!bOpticalOnly) {
            hr = device->EnumVolumes(1, &m_devices.m_nVolumes, &m_devices.m_pVolumes);
            if (FAILED(hr))
                KEST_RAISE(KestException::HResultException(L"EnumVolumes", hr));
        }
        int row = 0;
        for (ULONG d = 0; d < m_devices.m_nDisks; ++d) {
            const DR_DISK& disk = m_devices.m_pDisks[d];
            // Leaves out drives that are not present, cannot be written or report no size.
            if (disk.Present != 1 || disk.ReadOnly != 0 || disk.Size == 0)
                continue;
            if (bOpticalOnly || disk.BusType == drdiag::kBusCdrom) {
                // Write recognises an optical row by the text "CD/DVD" at its start, so this row
                // must not get a prefix like the one below.
                const int item = list.InsertItem(row++, oocode::CEngine::FormatDeviceText(&disk).c_str());
                list.SetItemData(item, reinterpret_cast<DWORD_PTR>(&disk));
                continue;
            }
            // A disk that holds the system, the tool or an image in use is never offered.
            if (HasInUseVolume(disk, m_devices.m_pVolumes, m_devices.m_nVolumes))
                continue;
            // The first volume found stands for its disk, and the break keeps it to one row, since
            // WriteUsb erases the disk as a whole. A disk without volumes gets no row.
            for (ULONG v = 0; v < m_devices.m_nVolumes; ++v) {
                if (rekovo::VolumeDiskNumber(m_devices.m_pVolumes[v]) != disk.DiskNumber)
                    continue;
                wchar_t letter[16];
                // Drive E gives " (E:) ", a volume without a letter " (-:) ". The leading blank
                // also keeps the row from being taken for an optical one.
                swprintf(letter, 16, L" (%lc:) ", m_devices.m_pVolumes[v].DriveLetter ? m_devices.m_pVolumes[v].DriveLetter : L'-');
                const std::wstring text = letter + oocode::CEngine::FormatDeviceText(&disk);
                const int item = list.InsertItem(row++, text.c_str());
                list.SetItemData(item, reinterpret_cast<DWORD_PTR>(&m_devices.m_pVolumes[v]));
                break;
            }
        }
    } catch (KestException::Exception& e) {
        // Errors end here with a log entry and a message box; the caller carries on with whatever
        // the list holds.
        CString text;
        text.Format(L"%s : %s", static_cast<LPCWSTR>(LoadResString(IDS_ENUMERATION_FAILED)), e.GetMessage().c_str());
        App()->GetLogger().Write(static_cast<LPCWSTR>(text), Logger::kMain);
        oocode::ShowBox(static_cast<LPCWSTR>(text), MB_OK | MB_ICONERROR);
    }
}

// Tells whether a text can stand in quotes on a batch line and keep its meaning. A percent sign is
// expanded even inside quotes, a double quote would end them, and a line break would start another
// command. "C:\100%\a.iso" is turned down.
bool CdDvdWriter::SafeForBatch(const std::wstring& text)
{
    return text.find(L'%') == std::wstring::npos && text.find(L'"') == std::wstring::npos &&
           text.find_first_of(L"\r\n") == std::wstring::npos;
}

// Writes one command line to a batch file in the working folder and runs it in the tool's folder.
// Success needs both a clean launch and an exit code of zero. The file stays behind and is
// overwritten by the next run.
bool CdDvdWriter::RunBatch(const std::wstring& name, const std::wstring& line)
{
    Logger& log = App()->GetLogger();
    // The two folders are checked here; a caller that puts another path into the line has to check
    // it first, as Burn does with the ISO path.
    if (!SafeForBatch(m_workingFolder) || !SafeForBatch(App()->GetModuleFolder())) {
        log.Write(L"Refused to write a batch file with a path holding %: " + m_workingFolder, Logger::kMain);
        return false;
    }
    const std::wstring batch = m_workingFolder + L"\\" + name;
    if (!WriteText(batch, Narrow(line) + "\r\n")) {
        log.Write(L"The batch file could not be written: " + batch, Logger::kMain);
        return false;
    }
    // The narrow strings get names so that the pointers taken from them stay valid during the
    // launch.
    const std::string file = Narrow(batch), folder = Narrow(App()->GetModuleFolder());
    const int rc = ProcessLauncher::LaunchNarrow(5, file.c_str(), NULL, folder.c_str());
    const DWORD code = ProcessLauncher::GetLastExitCode();
    if (rc != 0 || code != 0) {
        log.Write(batch + L" (" + line + L") failed: launcher result " + std::to_wstring(rc) + L", exit code " +
                      std::to_wstring(code),
                  Logger::kMain);
        return false;
    }
    return true;
}

// Runs cdrecord's bus scan and looks for the drive in its output. True means that the scan ran and
// could be read; if no line matches, the address is empty, so the caller has to test both.
bool CdDvdWriter::FindDeviceAddress(const std::wstring& deviceName, std::wstring& address)
{
    address.clear();
    const std::wstring list = m_workingFolder + L"\\DevLst.txt";
    // The redirection needs a command interpreter, which is one reason for going through a batch
    // file.
    if (!RunBatch(L"MkDevLst.cmd", Quote(App()->GetModuleFolder() + L"\\cdrecord.exe") + L" -scanbus > " + Quote(list)))
        return false;
    // Blanks are removed from the name and, below, from the scan line too, because the two sources
    // may pad vendor and model differently.
    const std::wstring name = StripBlanks(deviceName, false);
    std::ifstream in(list.c_str());
    if (!in)
        return false;
    std::string raw;
    while (std::getline(in, raw)) {
        // Limits how much of an overlong line is converted and searched.
        if (raw.size() > 2048)
            raw.resize(2048);
        std::wstring line(raw.begin(), raw.end());
        // An empty name would be found in every line and pick the first one, so it matches nothing
        // instead.
        if (name.empty() || StripBlanks(line, true).find(name) == std::wstring::npos)
            continue;
        size_t start = 0;
        while (start < line.size() && iswspace(line[start]))
            ++start;
        // Behind the leading white space the five characters hold an address of three one-digit
        // numbers: from "1,0,0 100) 'ACME' 'DVD RW'" it takes "1,0,0".
        address = line.substr(start, 5);
        // The first match wins, so of two drives with the same name the one listed first is used.
        break;
    }
    return true;
}

// Takes two batch runs, one to find the address and one to write. The ISO file may lie anywhere;
// the working folder receives the batch files and the device list.
bool CdDvdWriter::Burn(const std::wstring& deviceName, const std::wstring& isoPath, const std::wstring& workingFolder)
{
    // Set first, because FindDeviceAddress and RunBatch build their paths from it.
    m_workingFolder = workingFolder;
    // Checked before the scan, since the path goes into the second batch line and RunBatch does
    // not look at it.
    if (!SafeForBatch(isoPath)) {
        App()->GetLogger().Write(L"Refused to burn a file whose path holds %: " + isoPath, Logger::kMain);
        return false;
    }
    std::wstring address;
    // A scan without a match also returns true, hence the separate test for an empty address.
    if (!FindDeviceAddress(deviceName, address) || address.empty()) {
        App()->GetLogger().Write(L"No cdrecord device matches " + deviceName, Logger::kMain);
        return false;
    }
    return RunBatch(L"MkDRBoot.cmd", Quote(App()->GetModuleFolder() + L"\\cdrecord.exe") +
                                         L" -verbose -eject driveropts=burnproof dev=" + address + L" speed=4 " + Quote(isoPath));
}

// ---- Media page
BootPageMakMedia::BootPageMakMedia(DlgBootMediaSheet* pSheet)
    : BootPage(IDD_BOOT_MEDIA, pSheet), m_bFilled(false), m_bWritten(false), m_nResult(0)
{
}

BOOL BootPageMakMedia::OnInitDialog()
{
    BootPage::OnInitDialog();
    if (!m_bAnchored) {
        m_resize.AddControl(IDC_MEDIA_TITLE, 0, 0, 1, 0);
        for (UINT id : { IDC_MEDIA_DESCRIPTION, IDC_MEDIA_LIST, IDC_MEDIA_REFRESH, IDC_MEDIA_STATUS })
            m_resize.AddControl(id, 1, 1, 1, 1);
        m_bAnchored = true;
    }
    SetTitle(m_title, IDC_MEDIA_TITLE, IDS_MEDIA_TITLE);
    GetDlgItem(IDC_MEDIA_DESCRIPTION)->SetFont(&App()->GetNormalFont());
    SetDlgItemText(IDC_MEDIA_DESCRIPTION, LoadResString(IDS_MEDIA_DESCRIPTION));
    SetDlgItemText(IDC_MEDIA_REFRESH, LoadResString(IDS_BOOT_REFRESH));
    SetDlgItemText(IDC_MEDIA_STATUS, L"");
    GetDlgItem(IDC_MEDIA_STATUS)->ShowWindow(SW_SHOW);
    // The list must be attached to its window before SetUpList can add the column.
    m_list.SubclassDlgItem(IDC_MEDIA_LIST, this);
    CdDvdWriter::SetUpList(m_list);
    return TRUE;
}

BOOL BootPageMakMedia::OnSetActive()
{
    // The sheet's prompt belongs to the choice of a medium: after the write the page's own status
    // line tells the result, and Next, which calls this again, must not bring the prompt back.
    if (!App()->IsBusy() && !m_bWritten)
        m_pSheet->SetStatusText(LoadResString(IDS_MEDIA_READY));
    ::OutputDebugStringW(L"Boot Make Media Page activated\n");
    return TRUE;
}

// Without bForce the devices are read once, however often Next leads here; the Refresh button
// passes true.
void BootPageMakMedia::FillOnce(bool bForce)
{
    if (!bForce && m_bFilled)
        return;
    // Set before the reading starts, so after a failed attempt the next try is up to the Refresh
    // button.
    m_bFilled = true;
    m_pSheet->SetStatusText(LoadResString(IDS_BACKUP_ENUMERATING));
    m_writer.FillDeviceList(m_list, false);
    m_pSheet->HideStatus();
    CRekovoApp::PumpMessages();
}

int BootPageMakMedia::OnWizardBack()
{
    ShowWindow(SW_HIDE);
    m_pPageSet->ShowPage(m_pPageSet->GetCurrentIndex() - 1);
    // Takes away the prompt that OnSetActive put on the sheet, as it has no meaning on the page
    // before.
    m_pSheet->HideStatus();
    return 1;
}

// This is the last page, so Next starts the writing and does not change the page.
int BootPageMakMedia::OnWizardNext()
{
    m_pSheet->HideStatus();
    try {
        Write();
    } catch (KestException::Exception& e) {
        oocode::ShowBox(e.GetMessage(), MB_OK | MB_ICONERROR);
    }
    return 1;
}

BOOL BootPageMakMedia::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_MEDIA_REFRESH) {
        FillOnce(true);
        return TRUE;
    }
    return BootPage::OnCommand(wParam, lParam);
}

void BootPageMakMedia::ShowStatus(UINT nText)
{
    SetDlgItemText(IDC_MEDIA_STATUS, LoadResString(nText));
    // Paints the text at once, because the writing that follows can block the message loop.
    GetDlgItem(IDC_MEDIA_STATUS)->UpdateWindow();
}

// Writes to the selected drive. An optical one gets DRBoot.iso through the writer, another disk
// goes to WriteUsb. m_nResult ends as 1 for success or 3 for failure, and each way out after the
// selection check passes through Close.
void BootPageMakMedia::Write()
{
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    // Without a selection the index is -1 and the text stays empty, so one test covers both cases.
    const CString text = selected >= 0 ? m_list.GetItemText(selected, 0) : CString();
    if (text.IsEmpty()) {
        ShowStatus(IDS_BACKUP_NOTHING);
        return;
    }
    // The prefix decides which type the record below is cast to, so it must agree with what
    // FillDeviceList stored.
    const bool optical = text.Left(6) == L"CD/DVD";
    const void* record = reinterpret_cast<const void*>(m_list.GetItemData(selected));
    m_nResult = 0;
    m_pSheet->EnableButtons(false);
    ShowStatus(IDS_MEDIA_WRITING);
    UpdateData(FALSE);
    RedrawWindow();
    CRekovoApp* app = App();
    CRekovoApp::OnEngineProgress(0, false);
    if (optical) {
        if (record == NULL) {
            m_nResult = 3;
        } else {
            app->SetBusy(true);
            const DR_DISK* disk = static_cast<const DR_DISK*>(record);
            m_nResult = m_writer.Burn(Text(disk->Model), app->GetWorkFolder() + L"\\DRBoot.iso", app->GetWorkFolder()) ? 1 : 3;
        }
        // Burn leaves no text on the page, so Close shows the general result.
        Close(true);
        return;
    }
    if (record == NULL) {
        m_nResult = 3;
        Close(true);
        return;
    }
    app->SetBusy(true);
    m_nResult = WriteUsb(static_cast<const DR_VOLUME*>(record)) ? 1 : 3;
    // WriteUsb reports on the status line itself, for example that the user declined, and a
    // general text would cover that up.
    Close(false);
}

// Erases and formats the disk, then copies the ISO folder's tree to it; DRBoot.iso itself is not
// used. The order is fixed: a letter, the user's consent, the diskpart script, the copy. pVolume
// must not be null.
bool BootPageMakMedia::WriteUsb(const DR_VOLUME* pVolume)
{
    CRekovoApp* app = App();
    Logger& log = app->GetLogger();
    // May be NULL; the question then shows an empty model and a size of 0, while the disk number
    // still comes from the volume.
    const DR_DISK* disk = m_writer.DiskOf(pVolume);
    const ULONG number = rekovo::VolumeDiskNumber(*pVolume);
    wchar_t letter = pVolume->DriveLetter;
    if (letter == 0) {
        // A volume without a letter gets the engine's first free one (never A or B).
        ULONG count = 0;
        // Starts as NULL so that CoTaskMemFree below has nothing to free when the engine returned
        // no list.
        WCHAR* letters = NULL;
        IDrDevice* device = app->GetEngine().GetDevice();
        if (device && SUCCEEDED(device->GetFreeDriveLetters(&count, &letters))) {
            for (ULONG i = 0; i < count && !letter; ++i) {
                // From the letters A, B and E it takes E; the loop then stops because letter is no
                // longer zero.
                if (towupper(letters[i]) > L'B')
                    letter = static_cast<wchar_t>(towupper(letters[i]));
            }
        }
        ::CoTaskMemFree(letters);
        if (!letter) {
            log.Write(L"No free drive letter for disk " + std::to_wstring(number), Logger::kMain);
            ShowStatus(IDS_MEDIA_NO_DISKPART);
            return false;
        }
    }
    // Nothing is erased without the user's yes.
    CString question, size, letters;
    size = oocode::CEngine::FormatSize(disk ? static_cast<LONGLONG>(disk->Size) : 0).c_str();
    letters.Format(L"%c:", letter);
    question.Format(LoadResString(IDS_MEDIA_ASK_CLEAN), static_cast<int>(number), disk ? Text(disk->Model).c_str() : L"",
                    static_cast<LPCWSTR>(size), static_cast<LPCWSTR>(letters));
    // No is the default button, so pressing Enter by habit does not erase the disk.
    if (oocode::ShowBox(static_cast<LPCWSTR>(question), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        log.Write(L"Writing the USB disk " + std::to_wstring(number) + L" was declined", Logger::kMain);
        ShowStatus(IDS_RESULT_ABORTED);
        return false;
    }
    wchar_t script[512];
    // "select disk" has to come first, as the commands after it act on the selected disk. "clean"
    // removes all its partitions, not just the listed volume. For disk 2 and letter E the script
    // starts with "select disk 2" and ends with "assign letter=E".
    swprintf(script, 512,
             L"select disk %lu\r\nclean\r\ncreate partition primary\r\nselect partition 1\r\nactive\r\nformat quick fs=fat32\r\n"
             L"assign letter=%lc\r\n",
             static_cast<unsigned long>(number), letter);
    const std::wstring work = app->GetWorkFolder(), scriptPath = work + L"\\script.txt";
    if (!WriteText(scriptPath, Narrow(script))) {
        log.Write(L"The diskpart script could not be written: " + scriptPath, Logger::kMain);
        return false;
    }
    ShowStatus(IDS_MEDIA_DISKPART);
    const std::wstring diskpart = app->GetWindowsFolder() + L"\\System32\\diskpart.exe";
    DWORD code = 0;
    // Has to finish before the copy, because the file system and the drive letter exist only after
    // the script has run.
    if (!RunAndWait(L"", Quote(diskpart) + L" /s " + Quote(scriptPath), &code) || code != 0) {
        log.Write(diskpart + L" /s " + scriptPath + L" failed (exit code " + std::to_wstring(code) + L")", Logger::kMain);
        ShowStatus(IDS_MEDIA_NO_DISKPART);
        return false;
    }
    ShowStatus(IDS_MEDIA_COPY);
    const std::wstring xcopy = Quote(app->GetWindowsFolder() + L"\\System32\\xcopy.exe");
    // Wine's xcopy refuses the switches run together ("/cherky"); one by one they mean the same.
    wchar_t target[8];
    // The root, such as "E:\", stays without quotes: a backslash before a closing quote would be
    // read as an escaped quote.
    swprintf(target, 8, L"%lc:\\", letter);
    // The "*.*" copies the contents of the ISO folder to the root of the disk, not the folder
    // itself.
    const std::wstring params = L" /c /h /e /r /k /y " + Quote(work + L"\\ISO\\*.*") + L" " + target;
    // The launch mode is chosen as in BootPageMakImage::LaunchTool, and the two should change
    // together.
    const int rc = ProcessLauncher::Launch(app->IsNotXpOr2003() ? 3 : 2, xcopy.c_str(), params.c_str(), NULL);
    code = ProcessLauncher::GetLastExitCode();
    if (rc != 0 || code != 0) {
        log.Write(xcopy + params + L" failed (launcher result " + std::to_wstring(rc) + L", exit code " + std::to_wstring(code) + L")",
                  Logger::kMain);
        ShowStatus(IDS_MEDIA_NO_COPY);
        return false;
    }
    ShowStatus(IDS_RESULT_DONE);
    return true;
}

// The common end of a write, after success, failure or a refusal alike.
void BootPageMakMedia::Close(bool bWithText)
{
    if (bWithText)
        SetDlgItemText(IDC_MEDIA_STATUS, CRekovoApp::GetResultText(static_cast<DWORD>(m_nResult)));
    // Also set after a failure: from now on the status line belongs to the result, and OnSetActive
    // leaves the prompt out.
    m_bWritten = true;
    m_pSheet->SetRestartReady();
    App()->SetBusy(false);
}

// ---- Burning an ISO file
DlgMakAIK::DlgMakAIK(CWnd* pParent) : CDialogEx(IDD_BOOT_BURN, pParent), m_nResult(0)
{
}

BOOL DlgMakAIK::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    SetBackgroundColor(RGB(240, 240, 240));
    SetWindowText(LoadResString(IDS_BURN_TITLE));
    m_title.SubclassDlgItem(IDC_BURN_TITLE, this);
    m_title.SetTextFont(14, TRUE);
    m_title.SetTextColor(RGB(0, 0, 0));
    m_title.SetText(LoadResString(IDS_BURN_TITLE));
    GetDlgItem(IDC_BURN_DESCRIPTION)->SetFont(&App()->GetNormalFont());
    // The five paragraphs are read by offset, so their string ids must directly follow
    // IDS_BURN_TITLE.
    SetDlgItemText(IDC_BURN_DESCRIPTION, LoadResString(IDS_BURN_TITLE + 1) + L"\n" + LoadResString(IDS_BURN_TITLE + 2) + L"\n" +
                                             LoadResString(IDS_BURN_TITLE + 3) + L"\n\n" + LoadResString(IDS_BURN_TITLE + 4) +
                                             L"\n\n" + LoadResString(IDS_BURN_TITLE + 5));
    // The file the dialog burns, named before the user chooses a drive.
    CString file;
    // m_isoPath has to be set before the dialog is created, as the text is made once, here.
    file.FormatMessage(static_cast<LPCWSTR>(LoadResString(IDS_BURN_FILE)), m_isoPath.c_str());
    SetDlgItemText(IDC_BURN_FILE, file);
    SetDlgItemText(IDC_BURN_REFRESH, LoadResString(IDS_BOOT_REFRESH));
    SetDlgItemText(IDC_BURN_BURN, LoadResString(IDS_BOOT_BURN));
    SetDlgItemText(IDC_BURN_CLOSE, LoadResString(IDS_BOOT_CLOSE));
    SetDlgItemText(IDC_BURN_STATUS, L"");
    m_list.SubclassDlgItem(IDC_BURN_LIST, this);
    // Prepares the column alone; the rows come with Refresh.
    CdDvdWriter::SetUpList(m_list);
    return TRUE;
}

BOOL DlgMakAIK::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_BURN_REFRESH: Refresh(); return TRUE;
        case IDC_BURN_BURN: Burn(); return TRUE;
        case IDC_BURN_CLOSE: EndDialog(IDOK); return TRUE;
        default: break;
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void DlgMakAIK::ShowStatus(const CString& text)
{
    SetDlgItemText(IDC_BURN_STATUS, text);
    // Repaints the dialog, but also lets other clicks through in the middle of the calling method.
    CRekovoApp::PumpMessages();
}

void DlgMakAIK::Refresh()
{
    ShowStatus(LoadResString(IDS_BACKUP_ENUMERATING));
    // Asks for optical drives alone, which is why Burn may cast the item data to DR_DISK.
    m_writer.FillDeviceList(m_list, true);
    ShowStatus(L"");
}

// Burns the ISO file to the selected drive and reports the result in the dialog. It can be used
// again afterwards, for a second disc.
void DlgMakAIK::Burn()
{
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || m_list.GetItemText(selected, 0).IsEmpty()) {
        ShowStatus(LoadResString(IDS_BACKUP_NOTHING));
        return;
    }
    m_nResult = 0;
    // Both buttons go off before ShowStatus pumps messages; otherwise a click could start a second
    // burn or close the dialog during this one.
    GetDlgItem(IDC_BURN_BURN)->EnableWindow(FALSE);
    GetDlgItem(IDC_BURN_CLOSE)->EnableWindow(FALSE);
    ShowStatus(LoadResString(IDS_BURN_BURNING));
    UpdateData(FALSE);
    RedrawWindow();
    CRekovoApp::OnEngineProgress(0, false);
    const DR_DISK* disk = reinterpret_cast<const DR_DISK*>(m_list.GetItemData(selected));
    CRekovoApp* app = App();
    if (disk == NULL) {
        m_nResult = 3;
    } else {
        app->SetBusy(true);
        // The batch files go to the temp folder, since burning a ready ISO file needs no work
        // folder of a build.
        m_nResult = m_writer.Burn(Text(disk->Model), m_isoPath, app->GetTempFolder()) ? 1 : 3;
    }
    ShowStatus(CRekovoApp::GetResultText(static_cast<DWORD>(m_nResult)));
    GetDlgItem(IDC_BURN_BURN)->EnableWindow(TRUE);
    GetDlgItem(IDC_BURN_CLOSE)->EnableWindow(TRUE);
    // Runs on both ways, also when the record was null and the busy state had not been set.
    app->SetBusy(false);
}
