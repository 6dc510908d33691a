// The boot-media wizard from the main window's boot-media pane, under Xvfb, with the build's
// deployment kit (a copy a test may break), the imaging engine service on the test drives and
// the tests' own USB stick and CD/DVD drive: the first pages, Create building "DRBoot.iso" with
// drivers and the tool inside, the failures of the kit's tools, writing the stick, burning the
// disc, and burning a chosen ISO file in DlgMakAIK. DRBoot.iso is left for the host-side check.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <afxcmn.h>
#include <afxdlgs.h>
#include "DrDevices.h"
#include "DrTestDrives.h"
#include "KitTestDrives.h"
#include "ProcessLauncher.h"
#include "RekovoApp.h"
#include "RekovoBootIds.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "TestFiles.h"
#include "TestLanguage.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "ScreenPictures.h"
#include "ToolEngineService.h"
#include "bootmedia/BootMediaSheet.h"
#include "ui/RekovoDlg.h"

// Drives the boot-media wizard through its real windows and checks the status texts, files and
// device contents that result. The fixture points the global application object at temporary
// folders and a copied kit, and puts hooks in place of the message box and the file dialog, which
// answer from global variables. Tests walk the sheet with Next: page 2 takes the kit, page 3
// builds the image and page 4 writes the media. Page 4 works on the DRBoot.iso that page 3 built,
// so a test has to create it first. Modal dialogs are worked by a callback set up before the click
// that opens them.
CRekovoApp theApp;

namespace {

using vyxtest::Exists;
using vyxtest::ReadBytes;

struct Box
{
    std::wstring text;
    UINT type;
};
std::vector<Box> g_boxes;
int g_answer = IDNO;
// Stands in for the message box: it shows nothing, keeps the text and type, and answers at once.
// The low four bits of the type hold the button set, so MB_YESNO | MB_DEFBUTTON2 (0x104) masks to
// 4 and gets g_answer, while a box without Yes and No gets IDOK.
int RecordBox(const std::wstring& text, UINT type)
{
    g_boxes.push_back({ text, type });
    return (type & 0xF) == MB_YESNO ? g_answer : IDOK;
}

std::wstring g_chosen;
// Stands in for the file dialog. An empty g_chosen acts as Cancel; otherwise the path goes into
// the dialog's own file buffer, where a caller finds the name after IDOK. The path has to fit in
// nMaxFile characters.
INT_PTR ChooseFile(CFileDialog* pDialog)
{
    if (g_chosen.empty())
        return IDCANCEL;
    wcscpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, g_chosen.c_str());
    return IDOK;
}

bool Put(const std::wstring& path, const std::string& bytes)
{
    // The search starts at index 3 to skip the root "C:\". For "C:\a\b.txt" the first hit is index
    // 4, which creates "C:\a"; the file name itself is never made a folder. Folders that exist
    // already just make the call fail, which does no harm.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), NULL);
    return vyxtest::WriteBytes(path, bytes);
}

// Every file below a folder, relative, '/' separated.
void Files(const std::wstring& root, const std::wstring& rel, std::vector<std::wstring>* out)
{
    // Goes down into folders and adds files alone, so an empty folder leaves no entry. The names
    // keep their backslashes, such as "sources\boot.wim", which lets a caller append them to
    // another root.
    for (const std::wstring& n : vyxtest::ListNames(root + (rel.empty() ? L"" : L"\\" + rel))) {
        const std::wstring path = rel.empty() ? n : rel + L"\\" + n;
        const DWORD a = ::GetFileAttributesW((root + L"\\" + path).c_str());
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            Files(root, path, out);
        else
            out->push_back(path);
    }
}

// Counts the subkeys that stand for mounted images in the registry. A key that can't be opened
// counts as no mount, and count starts at 0 so that a failed query gives the same answer.
bool AnyMount()
{
    HKEY key = NULL;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\WIMMount\\Mounted Images", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD count = 0;
    ::RegQueryInfoKeyW(key, NULL, NULL, NULL, &count, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    ::RegCloseKey(key);
    return count != 0;
}

std::wstring WindowsFolder()
{
    wchar_t w[MAX_PATH] = {};
    ::GetWindowsDirectoryW(w, MAX_PATH);
    return w;
}

class BootMediaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body but TearDown still runs, so TearDown has to
        // cope with a dialog that was not created and a hook that was not yet replaced.
        ASSERT_TRUE(lang.Loaded()) << lang.Error();
        ASSERT_TRUE(drtest::StartToolEngine(false)) << "the imaging engine service on the test drives";
        ProcessLauncher::SetReporting(NULL, true);
        g_boxes.clear();
        g_answer = IDNO;
        oocode::SetQuestionBox(&RecordBox);
        m_oldHook = VyxSetFileDialogHook(&ChooseFile);
        // The copy is made anew for each test, because one of them deletes winpe.wim from it and
        // the next must find the kit whole.
        kittest::CopyKit(programFiles / L"Windows AIK");
        ASSERT_TRUE(Exists(Kit() + L"\\Tools\\PETools\\amd64\\winpe.wim")) << "the kit set-up (winpe_kit_setup)";
        theApp.SetFolders(vyxtest::ProgramPath(L"DR"), temp.Path(), WindowsFolder(), programFiles.Path());
        // 0x0411 is the Japanese language identifier, 1041 in decimal. The build test relies on it
        // when it expects "-lang=1041" in startnet.cmd and the ja-jp font in the image.
        theApp.SetSystem(0x0411, true, true);
        // theApp is global and outlives the fixture, so the kit folder, work folder and busy flag
        // that an earlier test left are set again here.
        theApp.SetKitFolder(L"");
        theApp.SetWork(temp / L"Rekovo0", L"Rekovo0");
        theApp.SetBusy(false);
        BootPageMakImage::SetPauseScale(0);
    }
    void TearDown() override
    {
        // The window goes while the hooks are still in place, so a box raised during closing could
        // not stop the run. Tests that never call Open have no window to destroy.
        if (dlg.m_hWnd)
            dlg.DestroyWindow();
        VyxSetFileDialogHook(m_oldHook);
        oocode::SetQuestionBox(NULL);
        theApp.SetBusy(false);
    }
    std::wstring Kit() const { return programFiles / L"Windows AIK"; }
    HWND Sheet() { return dlg.GetBootMediaSheet().m_hWnd; }
    // Pages count from 0: introduction, download, kit, image, media.
    HWND Page(int index) { return dlg.GetBootMediaSheet().GetPageSet().GetPage(index)->m_hWnd; }
    int Current() { return dlg.GetBootMediaSheet().GetCurrentIndex(); }
    // True tells that the click was given, not that the page changed. A refused Next returns true
    // as well, so tests compare Current() afterwards.
    bool Next() { return vyxtest::Click(Sheet(), IDC_BSHEET_NEXT); }
    bool Enabled(HWND parent, int id) { return ::IsWindowEnabled(vyxtest::FindControl(parent, id)) != FALSE; }
    bool Visible(HWND parent, int id) { return ::IsWindowVisible(vyxtest::FindControl(parent, id)) != FALSE; }
    void Open()
    {
        ASSERT_TRUE(dlg.Create(IDD_REKOVO_MAIN));
        dlg.ShowWindow(SW_SHOW);
        ASSERT_TRUE(vyxtest::Click(dlg.m_hWnd, IDC_MAIN_BOOTMEDIA));
        // Messages that the click left in the queue are handled before the pane is compared.
        vyxtest::PumpPending();
        ASSERT_EQ(&dlg.GetBootMediaSheet(), dlg.GetCurrentPane());
    }
    // Opened and led to the image page with the kit copy.
    void ToImagePage()
    {
        Open();
        ASSERT_TRUE(Next());
        ASSERT_TRUE(Next());
        ASSERT_EQ(2, Current());
        // The path is typed, so the tests that start here do not depend on the page's own
        // suggestion.
        ASSERT_TRUE(vyxtest::TypeText(Page(2), IDC_INST_KIT, Kit()));
        ASSERT_TRUE(Next());
        ASSERT_EQ(3, Current());
    }
    CString Text(UINT id) { return LoadResString(id); }
    std::wstring Status() { return vyxtest::GetText(Page(3), IDC_IMG_STATUS); }
    BootPageMakImage& ImagePage() { return dlg.GetBootMediaSheet().GetImagePage(); }
    BootPageMakMedia& MediaPage() { return dlg.GetBootMediaSheet().GetMediaPage(); }

    // Members are destroyed in reverse order, so the dialog object is gone before the two
    // temporary folders and the language library.
    vyxtest::LanguageLibrary lang{ vyxtest::kImagingProgram };
    vyxtest::TempDir temp, programFiles;
    CRekovoDlg dlg;
    VYX_FILEDIALOG_HOOK m_oldHook = NULL;
};

TEST_F(BootMediaTest, FirstPagesLeadToTheKitAndRefuseWithoutIt)
{
    Open();
    HWND sheet = Sheet();
    EXPECT_EQ(0, Current());
    EXPECT_FALSE(Visible(sheet, IDC_BSHEET_BACK));
    EXPECT_FALSE(Visible(sheet, IDC_BSHEET_RESTART));
    EXPECT_TRUE(Enabled(sheet, IDC_BSHEET_NEXT));
    EXPECT_EQ(std::wstring(Text(IDS_SHEET_NEXT)), vyxtest::GetText(sheet, IDC_BSHEET_NEXT));
    const std::wstring body = vyxtest::GetText(Page(0), IDC_BOOTINTRO_BODY);
    // Three line feeds make two empty lines between texts 2242 and 2243; the two line feeds
    // checked next make one empty line between 2241 and 2242.
    EXPECT_NE(std::wstring::npos, body.find(std::wstring(Text(2242)) + L"\n\n\n" + std::wstring(Text(2243))));
    EXPECT_NE(std::wstring::npos, body.find(std::wstring(Text(2241)) + L"\n\n" + std::wstring(Text(2242))));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"intro"));
    ASSERT_TRUE(Next());
    EXPECT_EQ(1, Current());
    EXPECT_TRUE(Visible(sheet, IDC_BSHEET_BACK));
    EXPECT_TRUE(Visible(sheet, IDC_BSHEET_RESTART));
    EXPECT_EQ(BST_CHECKED, vyxtest::GetCheck(Page(1), IDC_DNLD_OPTION1));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"download"));
    ASSERT_TRUE(Next());
    EXPECT_EQ(2, Current());
    EXPECT_EQ(Kit(), vyxtest::GetText(Page(2), IDC_INST_KIT)) << "Windows AIK under Program Files is suggested";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"kit"));
    // With the edit emptied, Next must stay on page 2, show the error and put the suggestion back.
    // That restored path is why the later Next gets through without anything being typed.
    ASSERT_TRUE(vyxtest::TypeText(Page(2), IDC_INST_KIT, L""));
    ASSERT_TRUE(Next());
    EXPECT_EQ(2, Current()) << "no kit folder";
    EXPECT_EQ(std::wstring(Text(IDS_INST_NO_KIT)), vyxtest::GetText(Page(2), IDC_INST_ERROR));
    EXPECT_EQ(Kit(), vyxtest::GetText(Page(2), IDC_INST_KIT)) << "the empty edit got the suggestion again";
    // Burning needs an ISO file and none has been chosen, so the error control used for the
    // missing kit now shows the other text.
    ASSERT_TRUE(vyxtest::Click(Page(2), IDC_INST_BURN));
    EXPECT_EQ(std::wstring(Text(IDS_INST_NO_ISO)), vyxtest::GetText(Page(2), IDC_INST_ERROR));
    ASSERT_TRUE(Next());
    EXPECT_EQ(3, Current());
    // Moving on from the kit page hands its folder to the application object, from which the build
    // takes the kit.
    EXPECT_EQ(Kit(), theApp.GetKitFolder());
    EXPECT_FALSE(Enabled(sheet, IDC_BSHEET_NEXT)) << "no DRBoot.iso yet";
    EXPECT_FALSE(Visible(Page(3), IDC_IMG_DRIVERS));
    ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_SHOW_DRIVERS));
    EXPECT_TRUE(Visible(Page(3), IDC_IMG_DRIVERS));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"image"));
    ASSERT_TRUE(vyxtest::Click(sheet, IDC_BSHEET_RESTART));
    EXPECT_EQ(0, Current());
}

// The folders the program computes at its start, not folders a test sets: the kit suggested
// under the real Program Files folder, its batch files started from there, the work folder below
// the real temporary folder. A "\\?\" form of them stops the kit's copype.cmd from running.
TEST_F(BootMediaTest, CreateBuildsTheIsoWithTheFoldersTheProgramComputes)
{
    // Replaces the folders that SetUp put in, so from here on the test works in the real Program
    // Files and temporary folders.
    theApp.SetupFolders();
    const std::wstring folders[] = { theApp.GetWindowsFolder(), theApp.GetProgramFilesFolder(), theApp.GetTempFolder(),
                                     theApp.GetWorkFolder() };
    // rfind with position 0 can match at the start alone, so it returns 0 exactly when the path
    // begins with the prefix. The work folder check further down uses the same form the other way
    // round and expects 0.
    for (const std::wstring& f : folders)
        EXPECT_NE(0u, f.rfind(L"\\\\?\\", 0)) << vyxtest::U8(f) << ": the ordinary path form";
    EXPECT_EQ(WindowsFolder(), theApp.GetWindowsFolder());
    const std::wstring kit = theApp.GetProgramFilesFolder() + L"\\Windows AIK";
    // These folders lie outside the fixture's temporary ones, so nothing else removes them. A
    // destructor does it because a failed ASSERT returns from the test early, and it is set up
    // before the copy so that a half-made kit goes too. It removes the whole "Windows AIK" folder.
    struct Cleanup
    {
        std::wstring kit;
        ~Cleanup()
        {
            vyxtest::RemoveTree(kit);
            vyxtest::RemoveTree(theApp.GetWorkFolder());
        }
    } cleanup{ kit };
    kittest::CopyKit(kit);
    ASSERT_TRUE(Exists(kit + L"\\Tools\\PETools\\copype.cmd"));
    Open();
    ASSERT_TRUE(Next());
    ASSERT_TRUE(Next());
    ASSERT_EQ(2, Current());
    // Nothing was typed on the page, so this path can come from the computed Program Files folder
    // alone.
    EXPECT_EQ(kit, vyxtest::GetText(Page(2), IDC_INST_KIT)) << "the kit under the computed Program Files is suggested";
    ASSERT_TRUE(Next());
    ASSERT_EQ(3, Current());
    ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_CREATE));
    EXPECT_EQ(std::wstring(Text(IDS_IMG_DONE)), Status());
    EXPECT_TRUE(Exists(theApp.GetWorkFolder() + L"\\DRBoot.iso"));
    EXPECT_EQ(0u, theApp.GetWorkFolder().rfind(theApp.GetTempFolder() + L"\\Rekovo", 0));
    EXPECT_TRUE(Enabled(Sheet(), IDC_BSHEET_NEXT));
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"created"));
}

TEST_F(BootMediaTest, OldWorkFoldersAreOnlyTheToolsOwn)
{
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
    // The build deletes folders that pass this check, so a wrong yes costs a user's data. A name
    // passes with the prefix followed by hexadecimal digits that fit 32 bits: "5F3A09C1" has eight
    // digits, while the ten of "5F3A09C1FF" would need 40 bits.
    EXPECT_TRUE(BootPageMakImage::IsOldWorkFolder(L"Rekovo5F3A09C1", L"Rekovo", dir));
    EXPECT_FALSE(BootPageMakImage::IsOldWorkFolder(L"Rekovo", L"Rekovo", dir));
    EXPECT_FALSE(BootPageMakImage::IsOldWorkFolder(L"RekovoData", L"Rekovo", dir)) << "not hexadecimal";
    // A delete that follows a link could reach files outside the temporary folder, so a reparse
    // point is refused even when its name fits.
    EXPECT_FALSE(BootPageMakImage::IsOldWorkFolder(L"Rekovo5F3A09C1", L"Rekovo", dir | FILE_ATTRIBUTE_REPARSE_POINT)) << "a link";
    EXPECT_FALSE(BootPageMakImage::IsOldWorkFolder(L"Rekovo5F3A09C1", L"Rekovo", FILE_ATTRIBUTE_ARCHIVE)) << "a file";
    EXPECT_FALSE(BootPageMakImage::IsOldWorkFolder(L"Rekovo5F3A09C1FF", L"Rekovo", dir)) << "more than 32 bits";
    // A path written into a batch file must not change what the batch runs.
    EXPECT_TRUE(CdDvdWriter::SafeForBatch(L"C:\\Users\\Ann Lee\\DRBoot (1).iso"));
    // The command processor expands %COMSPEC% even between quotes, and a line break ends the
    // command and starts another. Spaces and parentheses, as in the accepted path above, do
    // neither inside quotes.
    EXPECT_FALSE(CdDvdWriter::SafeForBatch(L"C:\\%COMSPEC%\\x.iso"));
    EXPECT_FALSE(CdDvdWriter::SafeForBatch(L"C:\\a\r\ndel *.*"));
}

// The wizard's road: Create with drivers, then the stick, then the disc.
TEST_F(BootMediaTest, CreateBuildsTheIsoThenTheStickAndTheDiscGetIt)
{
    kittest::TestDrives drives;
    ASSERT_TRUE(drives.Ok()) << vyxtest::U8(drives.Error());
    // This file shows whether the stick was touched: it must still be there after No and be gone
    // after Yes.
    Put(drives.StickRoot() + L"old.txt", "old stick content");
    // "ABC" is hexadecimal, so the build takes this for an old work folder and deletes it. The "K"
    // of "RekovoKeep" is not, so that folder has to stay.
    Put(temp / L"RekovoABC\\x.txt", "an earlier work folder");
    Put(temp / L"RekovoKeep\\x.txt", "not a work folder");
    vyxtest::TempDir drivers;
    // The two folders take different roads into the image. Storage has an .inf and is installed,
    // so its files end up in the driver store; Net has none and is added with the copy option, so
    // it arrives as Windows\Net.
    Put(drivers / L"Storage\\ahci.inf", "[Version]\r\n");
    Put(drivers / L"Storage\\ahci.sys", "ahci");
    Put(drivers / L"Net\\readme.txt", "copied as it is");
    ToImagePage();
    ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_SHOW_DRIVERS));
    // The driver dialog: a folder chosen, the copy option, then Cancel still adds it.
    g_chosen = drivers / L"Net";
    {
        // The callback works the dialog while it is open, so it must exist before the click that
        // opens it. That click comes back after the callback has closed the dialog with Cancel.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            EXPECT_EQ(std::wstring(Text(IDS_DRV_CAPTION)), vyxtest::GetText(pDlg->m_hWnd));
            vyxtest::Click(pDlg->m_hWnd, IDC_DRV_BROWSE);
            EXPECT_EQ(g_chosen, vyxtest::GetText(pDlg->m_hWnd, IDC_DRV_FOLDER));
            vyxtest::Click(pDlg->m_hWnd, IDC_DRV_COPY);
            EXPECT_TRUE(vyxtest::SaveTestShot(pDlg->m_hWnd, L"drivers"));
            vyxtest::Click(pDlg->m_hWnd, IDCANCEL);
        });
        ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_ADD_DRIVER));
        EXPECT_FALSE(driver.TimedOut());
    }
    // Added without the copy option, in contrast to the folder chosen in the dialog.
    ImagePage().AddDriverFolder(drivers / L"Storage", false);
    // The build runs while the click is handled, so its result can be read as soon as Click
    // returns.
    ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_CREATE));
    EXPECT_EQ(std::wstring(Text(IDS_IMG_DONE)), Status());
    for (UINT mark : { IDC_IMG_MARK1, IDC_IMG_MARK2, IDC_IMG_MARK3, IDC_IMG_MARK4 })
        EXPECT_TRUE(Visible(Page(3), mark)) << mark;
    const std::wstring work = theApp.GetWorkFolder(), iso = work + L"\\DRBoot.iso";
    ASSERT_TRUE(Exists(iso));
    EXPECT_TRUE(Enabled(Sheet(), IDC_BSHEET_NEXT));
    EXPECT_FALSE(Exists(temp / L"RekovoABC")) << "the earlier work folder went";
    EXPECT_TRUE(Exists(temp / L"RekovoKeep\\x.txt")) << "not a work folder: kept";
    // Has to be asked before the test mounts the image itself, or its own mount would be counted.
    EXPECT_FALSE(AnyMount());
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"created"));
    EXPECT_EQ(ReadBytes(theApp.GetModuleFolder() + L"\\Unattend_x64.xml"), ReadBytes(work + L"\\ISO\\Autounattend.xml"));
    // What the image holds.
    vyxtest::TempDir mount;
    const std::wstring dism = Kit() + L"\\Tools\\amd64\\Servicing\\Dism.exe";
    // Mounts the first image of boot.wim from the ISO tree, so the checks below read what was
    // really packed and not the build's source folders.
    ASSERT_EQ(0u, vyxtest::RunProgram(dism, L"/Mount-WIM \"/WimFile:" + work + L"\\ISO\\sources\\boot.wim\" /index:1 \"/MountDir:" +
                                                mount.Path() + L"\""));
    EXPECT_TRUE(Exists(mount / L"Windows\\DR\\Rekovo64.exe"));
    EXPECT_TRUE(Exists(mount / L"Windows\\DR\\Resources\\RekovoResENU.dll"));
    // Compared byte for byte, so the blanks before some line ends and the double blank in the copy
    // line count as well.
    EXPECT_EQ("@echo off \r\necho Starting Disaster Recovery environment, please wait...\r\nwpeinit \r\ncd \"\\Windows\\DR\" \r\n"
              "Rekovo64.exe -install \r\ncopy x64\\WindowsVista\\oodivss.dll  x64 \r\nRekovo64.exe -runningPE -lang=1041 \r\nexit \r\n",
              ReadBytes(mount / L"Windows\\System32\\startnet.cmd"));
    // The build adds the font package of the language set in SetUp; a Chinese one would mean that
    // packages go in regardless of language.
    EXPECT_TRUE(Exists(mount / L"Windows\\Fonts\\winpe-font-ja-jp.txt"));
    EXPECT_FALSE(Exists(mount / L"Windows\\Fonts\\winpe-font-zh-cn.txt"));
    EXPECT_EQ("ahci", ReadBytes(mount / L"Windows\\System32\\DriverStore\\FileRepository\\AHCI.INF\\ahci.sys"));
    EXPECT_EQ("copied as it is", ReadBytes(mount / L"Windows\\Net\\readme.txt"));
    EXPECT_TRUE(Exists(mount / L"Windows\\System32\\oledlg.dll"));
    // The image must be released before the mount folder is removed at the end of the test.
    // /discard leaves boot.wim unchanged, which matters because the stick's files are compared
    // with this tree later.
    EXPECT_EQ(0u, vyxtest::RunProgram(dism, L"/unmount-wim \"/Mountdir:" + mount.Path() + L"\" /discard"));
    // For the host-side check: the ISO and its tree.
    wchar_t artefacts[MAX_PATH * 2] = {};
    ::GetFullPathNameW((vyxtest::ProgramFolder() + L"\\..\\winpe-artefacts").c_str(), MAX_PATH * 2, artefacts, NULL);
    ::CreateDirectoryW(artefacts, NULL);
    ASSERT_TRUE(::CopyFileW(iso.c_str(), (std::wstring(artefacts) + L"\\drboot.iso").c_str(), FALSE));
    ::CopyFileW((work + L"\\etfsboot.com").c_str(), (std::wstring(artefacts) + L"\\etfsboot.com").c_str(), FALSE);
    // The list serves twice: written out with '/' for the host, and walked again below to compare
    // the stick with the ISO tree.
    std::vector<std::wstring> tree;
    Files(work + L"\\ISO", L"", &tree);
    std::string list;
    // f is a copy, so turning its separators leaves the entries of tree with backslashes.
    // "sources\boot.wim" goes into the list as "/sources/boot.wim".
    for (std::wstring f : tree) {
        for (wchar_t& c : f)
            c = c == L'\\' ? L'/' : c;
        list += "/" + vyxtest::U8(f) + "\n";
    }
    Put(std::wstring(artefacts) + L"\\drboot.files", list);

    // The media page: the stick and the disc, never the fixed drives' disk.
    ASSERT_TRUE(Next());
    ASSERT_EQ(4, Current());
    CListCtrl& devices = MediaPage().GetList();
    // -1 marks a row not found, so the two ASSERT_NE checks after the loop stop the test before a
    // missing device gets selected.
    int stick = -1, disc = -1;
    for (int i = 0; i < devices.GetItemCount(); ++i) {
        const std::wstring t = static_cast<LPCWSTR>(devices.GetItemText(i, 0));
        if (t == std::wstring(L" (") + drives.Stick() + L":) " + static_cast<LPCWSTR>(Text(3101)) + L" Vyxtest Stick 64")
            stick = i;
        else if (t == L"CD/DVD: Vyxtest DVD Writer 9")
            disc = i;
        // Checked for each row, since offering the disk of the fixed drives would let a user wipe
        // it.
        EXPECT_EQ(std::wstring::npos, t.find(L"Fixed drives")) << "the system disk is never offered";
    }
    ASSERT_NE(-1, stick);
    ASSERT_NE(-1, disc);
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"media"));
    EXPECT_EQ(std::wstring(Text(IDS_SHEET_START)), vyxtest::GetText(Sheet(), IDC_BSHEET_NEXT));
    // The description names the button the page has.
    const std::wstring description = vyxtest::GetText(Page(4), IDC_MEDIA_DESCRIPTION);
    EXPECT_NE(std::wstring::npos, description.find(L"click " + std::wstring(Text(IDS_SHEET_START)) + L".")) << vyxtest::U8(description);
    EXPECT_EQ(std::wstring(Text(IDS_MEDIA_READY)), vyxtest::GetText(Sheet(), IDC_BSHEET_STATUS));
    EXPECT_TRUE(Visible(Sheet(), IDC_BSHEET_STATUS));
    // No to the question: nothing written.
    ASSERT_TRUE(vyxtest::SelectItem(Page(4), IDC_MEDIA_LIST, stick));
    g_answer = IDNO;
    ASSERT_TRUE(Next());
    // The list was emptied in SetUp, so a count of one also shows that the build before asked
    // nothing.
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(L"Vyxtest Stick 64")) << vyxtest::U8(g_boxes[0].text);
    EXPECT_NE(std::wstring::npos, g_boxes[0].text.find(std::wstring(1, drives.Stick()) + L":"));
    // MB_DEFMASK cuts the default button out of the type, leaving the button set and the icon
    // aside.
    EXPECT_EQ(static_cast<UINT>(MB_DEFBUTTON2), g_boxes[0].type & MB_DEFMASK) << "No is the default";
    EXPECT_EQ("old stick content", ReadBytes(drives.StickRoot() + L"old.txt"));
    // Yes: the stick holds the ISO tree, partitioned and formatted by the script.
    ASSERT_TRUE(vyxtest::Click(Sheet(), IDC_BSHEET_RESTART));
    // Four times Next leads from page 0 to page 4. Create is not clicked again, because the ISO
    // built above still opens the way past page 3.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Next());
    ASSERT_EQ(4, Current());
    // The row numbers found on the first visit are used again, so the list has to come back in the
    // same order after a restart.
    ASSERT_TRUE(vyxtest::SelectItem(Page(4), IDC_MEDIA_LIST, stick));
    g_answer = IDYES;
    ASSERT_TRUE(Next());
    EXPECT_EQ(std::wstring(Text(IDS_RESULT_DONE)), vyxtest::GetText(Page(4), IDC_MEDIA_STATUS));
    EXPECT_EQ(1, MediaPage().GetResult());
    EXPECT_FALSE(Exists(drives.StickRoot() + L"old.txt"));
    // Both roots take the same relative name. The contents are compared inside EXPECT_TRUE, so a
    // difference prints the file's name and not megabytes of binary data.
    for (const std::wstring& f : tree)
        EXPECT_TRUE(ReadBytes(work + L"\\ISO\\" + f) == ReadBytes(drives.StickRoot() + f)) << vyxtest::U8(f);
    const drdiag::DeclaredDrive layout = drdiag::ReadDeclaredDrive(drives.Stick());
    EXPECT_EQ(1u, layout.partition);
    EXPECT_EQ(1u, layout.active);
    EXPECT_EQ(L"FAT32", layout.fileSystem);
    // The order of the script matters: the disk is selected by number before clean wipes it, and
    // the partition must exist before it can be made active, formatted and given the stick's
    // letter. A wrong disk number would wipe another disk.
    EXPECT_EQ("select disk " + std::to_string(drives.StickDiskNumber()) +
                  "\r\nclean\r\ncreate partition primary\r\nselect partition 1\r\nactive\r\nformat quick fs=fat32\r\nassign letter=" +
                  std::string(1, static_cast<char>(drives.Stick())) + "\r\n",
              ReadBytes(work + L"\\script.txt"));
    // After a write the page can be left through Restart alone; neither Back nor a second Start is
    // open.
    EXPECT_FALSE(Enabled(Sheet(), IDC_BSHEET_NEXT));
    EXPECT_FALSE(Enabled(Sheet(), IDC_BSHEET_BACK));
    EXPECT_TRUE(Enabled(Sheet(), IDC_BSHEET_RESTART));
    EXPECT_EQ(std::wstring(Text(IDS_SHEET_RESTART)), vyxtest::GetText(Sheet(), IDC_BSHEET_RESTART));
    EXPECT_FALSE(Visible(Sheet(), IDC_BSHEET_STATUS)) << "the prompt to select a medium went with the write";
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"written"));
    // The disc.
    ASSERT_TRUE(vyxtest::Click(Sheet(), IDC_BSHEET_RESTART));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Next());
    ASSERT_TRUE(vyxtest::SelectItem(Page(4), IDC_MEDIA_LIST, disc));
    ASSERT_TRUE(Next());
    EXPECT_EQ(1, MediaPage().GetResult()) << vyxtest::U8(vyxtest::GetText(Page(4), IDC_MEDIA_STATUS));
    // The medium is compared as a whole with the ISO, then one file is looked up through the drive
    // letter to show that the disc can also be read as a file system.
    EXPECT_TRUE(ReadBytes(iso) == ReadBytes(drives.Medium())) << "the disc holds DRBoot.iso";
    EXPECT_TRUE(Exists(drives.DiscRoot() + L"sources\\boot.wim"));
    // Nothing selected: text 2008, nothing written.
    ASSERT_TRUE(vyxtest::Click(Sheet(), IDC_BSHEET_RESTART));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Next());
    // Index -1 addresses all rows, and state 0 under the mask LVIS_SELECTED clears their
    // selection.
    devices.SetItemState(-1, 0, LVIS_SELECTED);
    ASSERT_TRUE(Next());
    EXPECT_EQ(std::wstring(Text(IDS_BACKUP_NOTHING)), vyxtest::GetText(Page(4), IDC_MEDIA_STATUS));
}

TEST_F(BootMediaTest, AFailingToolFailsTheBuildAndLeavesNothingMounted)
{
    ToImagePage();
    // One way to break the build and the text it must lead to. The status is the failed step's
    // name followed by the reason in parentheses.
    struct Case
    {
        const char* what;
        UINT status;  // the step's status text
        const wchar_t* reason;  // the start of the reason that follows it
        std::function<void()> breakIt;
    };
    vyxtest::TempDir noInf;
    Put(noInf / L"readme.txt", "no driver");
    // The cases run in this order on one open page and build on each other: the second copies the
    // kit again because the first deleted winpe.wim from it. The third only points the application
    // at a folder that does not exist.
    const Case cases[] = {
        { "no winpe.wim", IDS_IMG_COPYPE, L" (copype.cmd ended with error ", [&] { ::DeleteFileW((Kit() + L"\\Tools\\PETools\\amd64\\winpe.wim").c_str()); } },
        { "a driver folder without .inf", IDS_IMG_ADD_DRIVERS, L" (Dism.exe ended with error ",
          [&] {
              kittest::CopyKit(Kit());
              ImagePage().AddDriverFolder(noInf.Path(), false);
          } },
        { "no kit", IDS_IMG_COPYPE, L" (copype.cmd ", [&] { theApp.SetKitFolder(temp / L"no kit here"); } },
    };
    for (const Case& c : cases) {
        c.breakIt();
        ASSERT_TRUE(vyxtest::Click(Page(3), IDC_IMG_CREATE));
        // The step and why it failed.
        const std::wstring step = std::wstring(Text(IDS_BOOT_STEP_FAILED) + Text(c.status)) + c.reason;
        // The start alone is compared, because the error number after it is the tool's own. The
        // closing parenthesis is then checked separately. In the last case the reason is left open
        // right after "copype.cmd".
        EXPECT_EQ(step, Status().substr(0, step.size())) << c.what;
        EXPECT_EQ(L')', Status().back()) << c.what;
        EXPECT_FALSE(Enabled(Sheet(), IDC_BSHEET_NEXT)) << c.what;
        // Drivers go into a mounted image, so the driver case fails with the mount open and the
        // build has to release it on its way out.
        EXPECT_FALSE(AnyMount()) << c.what;
        EXPECT_FALSE(Exists(theApp.GetWorkFolder() + L"\\DRBoot.iso")) << c.what;
        if (c.status == IDS_IMG_ADD_DRIVERS) {
            EXPECT_TRUE(Visible(Page(3), IDC_IMG_MARK1)) << "the step done keeps its mark";
            EXPECT_FALSE(Visible(Page(3), IDC_IMG_MARK2));
            EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"failed"));
            // Takes the folder without a driver out of the page's list, so the next case does not
            // start with it.
            ImagePage().ClearDrivers();
        }
    }
}

TEST_F(BootMediaTest, BurnDialogBurnsAChosenIsoAndFailsWithoutADisc)
{
    // An ISO of the kit's own tool.
    vyxtest::TempDir tree;
    Put(tree / L"ISO\\hello.txt", "a chosen ISO");
    const std::wstring iso = tree / L"chosen.iso";
    // The path operator / binds tighter than +, so the folder is joined before the quotes are
    // added around it. The option -n lets oscdimg keep long file names.
    ASSERT_EQ(0u, vyxtest::RunProgram(Kit() + L"\\Tools\\amd64\\oscdimg.exe", L"-n \"" + tree / L"ISO" + L"\" \"" + iso + L"\""));
    Open();
    ASSERT_TRUE(Next());
    ASSERT_TRUE(Next());
    // The hook hands this path to the Browse button; the page keeps it for both rounds below.
    g_chosen = iso;
    ASSERT_TRUE(vyxtest::Click(Page(2), IDC_INST_BROWSE_ISO));
    EXPECT_EQ(iso, vyxtest::GetText(Page(2), IDC_INST_ISO));
    // The first round burns with a disc in the drive, the second without one. The drives are made
    // inside the loop, so the second round does not see the first one's disc.
    for (bool withDisc : { true, false }) {
        kittest::TestDrives drives(64ull * 1024 * 1024, !withDisc);
        ASSERT_TRUE(drives.Ok()) << vyxtest::U8(drives.Error());
        // Both values are read inside the callback, since the dialog's controls are gone once it
        // closes, and checked after the click returns.
        std::wstring status;
        int rows = -1;
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            HWND h = pDlg->m_hWnd;
            EXPECT_EQ(0, ListView_GetItemCount(vyxtest::FindControl(h, IDC_BURN_LIST))) << "empty until Refresh";
            EXPECT_EQ(L"ISO file: " + iso, vyxtest::GetText(h, IDC_BURN_FILE)) << "the dialog names the file it burns";
            vyxtest::Click(h, IDC_BURN_REFRESH);
            rows = ListView_GetItemCount(vyxtest::FindControl(h, IDC_BURN_LIST));
            // Row 0 is enough, as the check after the dialog demands exactly one row.
            vyxtest::SelectItem(h, IDC_BURN_LIST, 0);
            if (withDisc) {
                EXPECT_TRUE(vyxtest::SaveTestShot(h, L"burn"));
            }
            vyxtest::Click(h, IDC_BURN_BURN);
            // Read after the Burn click has returned and before Close, when the result is on
            // display.
            status = vyxtest::GetText(h, IDC_BURN_STATUS);
            vyxtest::Click(h, IDC_BURN_CLOSE);
        });
        ASSERT_TRUE(vyxtest::Click(Page(2), IDC_INST_BURN));
        EXPECT_FALSE(driver.TimedOut());
        EXPECT_EQ(1, rows) << "only the CD/DVD drive is listed";
        if (withDisc) {
            EXPECT_EQ(std::wstring(Text(IDS_RESULT_DONE)), status);
            EXPECT_TRUE(ReadBytes(iso) == ReadBytes(drives.Medium())) << "the disc holds the chosen ISO";
            EXPECT_EQ("a chosen ISO", ReadBytes(drives.DiscRoot() + L"hello.txt"));
        } else {
            EXPECT_EQ(std::wstring(Text(IDS_RESULT_FAILED)), status) << "no disc in the drive";
        }
    }
}

}  // namespace

namespace {

// What the page showed while Create built (read by a timer of the test's thread, which fires in
// the build's own message pumps), and the second real click on Create given then.
struct DuringBuild
{
    HWND page = NULL, sheet = NULL;
    // The starting values are the failing ones: a flag that the timer never filled in stays true
    // where the test expects false, and busy stays false where it expects true.
    bool seen = false, createEnabled = true, nextEnabled = true, backEnabled = true, cancelEnabled = true, busy = false;
    bool clicked = false;
} g_during;

void CALLBACK LookDuringBuild(HWND, UINT, UINT_PTR id, DWORD)
{
    // The first step's label is enabled once the build is under way.
    if (g_during.seen || !::IsWindowEnabled(vyxtest::FindControl(g_during.page, IDC_IMG_STEP1)))
        return;
    ::KillTimer(NULL, id);
    // The timer is stopped and seen is set before the picture and the click, both of which may let
    // messages through. A timer message already queued then returns at the first check and does
    // not overwrite the flags.
    g_during.seen = true;
    g_during.createEnabled = ::IsWindowEnabled(vyxtest::FindControl(g_during.page, IDC_IMG_CREATE)) != FALSE;
    g_during.nextEnabled = ::IsWindowEnabled(vyxtest::FindControl(g_during.sheet, IDC_BSHEET_NEXT)) != FALSE;
    g_during.backEnabled = ::IsWindowEnabled(vyxtest::FindControl(g_during.sheet, IDC_BSHEET_BACK)) != FALSE;
    g_during.cancelEnabled = ::IsWindowEnabled(vyxtest::FindControl(g_during.sheet, IDC_BSHEET_RESTART)) != FALSE;
    g_during.busy = theApp.IsBusy();
    // The parent of the sheet is pictured, so that the buttons around the page are in it as well.
    vyxtest::SaveTestShot(::GetParent(g_during.sheet), L"during");
    // A person clicks Create again while the first build runs.
    g_during.clicked = vyxtest::ClickControl(g_during.page, IDC_IMG_CREATE);
}

}  // namespace

// Create builds once: while it runs (its steps let the window answer), Create and the sheet's
// buttons are disabled and the main window counts as busy; a second click on Create starts no
// second build, and the one build ends complete, with Create and Next enabled again.
TEST_F(BootMediaTest, WhileCreateBuildsAnotherClickStartsNothing)
{
    // A failed ASSERT inside ToImagePage leaves only that helper; this wrapper ends the test too,
    // before page handles are taken from a wizard that did not get there.
    ASSERT_NO_FATAL_FAILURE(ToImagePage());
    // The reset comes first, because it would also clear the two window handles set next.
    g_during = DuringBuild();
    g_during.page = Page(3);
    g_during.sheet = Sheet();
    // Without a window the system ignores the given id and returns a new one. The callback runs
    // from whichever message loop of this thread dispatches the timer message, which here is the
    // build's own. The kill after the click covers a build that ended without being looked at.
    const UINT_PTR timer = ::SetTimer(NULL, 0, 100, &LookDuringBuild);
    ASSERT_NE(0u, timer);
    ASSERT_TRUE(vyxtest::ClickControl(Page(3), IDC_IMG_CREATE));  // the build runs while the click is handled
    ::KillTimer(NULL, timer);
    // Without a look during the build the flags hold their starting values and say nothing, so the
    // test stops here.
    ASSERT_TRUE(g_during.seen) << "the page was looked at while the build ran";
    EXPECT_FALSE(g_during.createEnabled) << "Create while it builds";
    EXPECT_FALSE(g_during.nextEnabled);
    EXPECT_FALSE(g_during.backEnabled);
    EXPECT_FALSE(g_during.cancelEnabled);
    EXPECT_TRUE(g_during.busy) << "the main window's buttons refuse while it builds";
    // Tells that the second click was given, not that it had an effect; the finished status and
    // the buttons enabled again show that the build still ended properly.
    EXPECT_TRUE(g_during.clicked);
    EXPECT_EQ(std::wstring(Text(IDS_IMG_DONE)), Status()) << "one build, complete";
    EXPECT_TRUE(Exists(theApp.GetWorkFolder() + L"\\DRBoot.iso"));
    EXPECT_TRUE(Enabled(Page(3), IDC_IMG_CREATE));
    EXPECT_TRUE(Enabled(Sheet(), IDC_BSHEET_NEXT));
    EXPECT_TRUE(Enabled(Sheet(), IDC_BSHEET_BACK));
    EXPECT_FALSE(theApp.IsBusy());
    EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd, L"created"));
}
