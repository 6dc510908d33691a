// The deployment kit's tools as the boot-media wizard runs them: copype's work folder, Dism's
// mount, packages, drivers, commit and discard on the kit's file-tree image, oscdimg's ISO 9660
// image with Joliet names and its El Torito entry, diskpart on the test stick and on nothing
// else, cdrecord's device list and burn onto the test disc. Each tool answers 0 only when it did
// its work. The ISO is also left for the host-side check (winpe_iso_check).
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "DrDevices.h"
#include "DrDiagCodes.h"
#include "KitTestDrives.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"

namespace {

using vyxtest::Exists;
using vyxtest::ReadBytes;

// Writes a file, making the folders on its way.
bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    // The search starts at index 3, past the drive's "C:\", so the root itself is not tried. For
    // "C:\a\b.txt" the first hit is index 4, which makes "C:\a", and the next search finds nothing
    // and ends the loop. What follows the last backslash is the file name and stays out. A folder
    // that is already there makes the call fail, which is ignored here.
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        ::CreateDirectoryW(path.substr(0, at).c_str(), NULL);
    // The namespace must be spelled out: a plain WriteBytes would name this very function and
    // recurse without end.
    return vyxtest::WriteBytes(path, bytes);
}

bool IsDir(const std::wstring& p)
{
    // For a missing path the call returns INVALID_FILE_ATTRIBUTES, which has every bit set.
    // Without the first test below, the directory bit would seem to be set and a missing path
    // would pass for a folder.
    const DWORD a = ::GetFileAttributesW(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A program's exit code and what it wrote on stdout and stderr.
struct Output
{
    // Stays ~0 when the pipe cannot be made, the program does not start or it does not end in
    // time, so a caller that expects 0 fails in each of these cases.
    DWORD code = ~0u;
    std::string text;
};

// Runs the program with stdout and stderr on one pipe, reads that pipe to its end and then waits
// for the exit code.
Output Capture(const std::wstring& exe, const std::wstring& options)
{
    Output out;
    // TRUE makes both pipe ends inheritable, which the child needs for its write end. The read end
    // is taken out of inheritance again right after, so that the child gets no copy of it.
    SECURITY_ATTRIBUTES sa = { sizeof(sa), NULL, TRUE };
    HANDLE readEnd = NULL, writeEnd = NULL;
    if (!::CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return out;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    // Both streams share one handle, so the text holds them in the order in which they were
    // written.
    si.hStdOutput = si.hStdError = writeEnd;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    // With no application name passed to CreateProcessW, the program is the first token of the
    // command line, and the quotes keep a path with blanks together.
    std::wstring cmd = L"\"" + exe + L"\" " + options;
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, hence the writable buffer, and the TRUE lets
    // the child inherit the pipe's handle. Our own copy of the write end is closed straight
    // afterwards, started or not: while it stayed open, the read loop would wait forever for the
    // end of the pipe.
    const BOOL started = ::CreateProcessW(NULL, &cmd[0], NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi);
    ::CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        // Read before the wait: a child that writes more than the pipe can buffer would block
        // until someone reads, and a wait placed first would then run into its time limit.
        // ReadFile fails once the last write end is closed, which ends the loop.
        while (::ReadFile(readEnd, buffer, sizeof(buffer), &got, NULL) && got)
            out.text.append(buffer, got);
        // On a time-out the exit code is not fetched and keeps its starting value.
        if (::WaitForSingleObject(pi.hProcess, vyxtest::budget::kProgramMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(pi.hProcess, &out.code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    ::CloseHandle(readEnd);
    return out;
}

// Adds the quotes without escaping anything. The text must hold no quote of its own and should not
// end in a backslash, which the usual argument rules would take together with the closing quote.
std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

// Every test gets its own copy of the kit and its own work folder, because googletest makes a new
// fixture object for each test. That is what lets a test delete winpe.wim from the kit without
// harming the next one.
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CopyKit reports nothing back, so the check for the image below is what shows that the
        // copy is usable.
        kittest::CopyKit(kit.Path());
        ASSERT_TRUE(Exists(Wim())) << "the kit's winpe.wim (made by winpe_kit_setup): " << vyxtest::U8(Wim());
    }
    std::wstring Wim() const { return kit / L"Tools\\PETools\\amd64\\winpe.wim"; }
    std::wstring Dism() const { return kit / L"Tools\\amd64\\Servicing\\Dism.exe"; }
    std::wstring Oscdimg() const { return kit / L"Tools\\amd64\\oscdimg.exe"; }
    std::wstring Cmd() const
    {
        wchar_t sys[MAX_PATH] = {};
        ::GetSystemDirectoryW(sys, MAX_PATH);
        return std::wstring(sys) + L"\\cmd.exe";
    }
    DWORD Copype(const std::wstring& arch, const std::wstring& dest)
    {
        // The whole command stands in one more pair of quotes. When there are more than two quotes
        // after /c, cmd.exe strips the first and the last one, and the quotes around the script
        // and the destination survive. The result is the exit code of the batch file.
        return vyxtest::RunProgram(Cmd(), L"/c \"" + Quoted(kit / L"Tools\\PETools\\copype.cmd") + L" " + arch + L" " +
                                              Quoted(dest) + L"\"");
    }
    DWORD RunDism(const std::wstring& options) { return vyxtest::RunProgram(Dism(), options); }
    // A work folder with the image mounted at its mount folder.
    void Mounted(const std::wstring& work)
    {
        // ASSERT_EQ needs a function that returns void, and it ends this helper without ending the
        // test that called it.
        ASSERT_EQ(0u, Copype(L"amd64", work));
        // The mount folder is the empty one copype has just made. Each option is quoted as a
        // whole, "/WimFile:<path>", so that a blank in the path does not split it.
        ASSERT_EQ(0u, RunDism(L"/Mount-WIM " + Quoted(L"/WimFile:" + work + L"\\winpe.wim") + L" /index:1 " +
                              Quoted(L"/MountDir:" + work + L"\\mount")));
    }
    static bool MountRecorded(const std::wstring& folder)
    {
        // The mounts are subkeys here, each with its folder in the value "Mount Path". Without the
        // key there is no mount on record, and the answer is false.
        HKEY key = NULL;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\WIMMount\\Mounted Images", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        bool found = false;
        wchar_t name[512];
        for (DWORD i = 0;; ++i) {
            // Must be set again for each key: RegEnumKeyExW takes the buffer's size in and puts
            // the length of the name out in the same variable.
            DWORD n = 512;
            if (::RegEnumKeyExW(key, i, name, &n, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
                break;
            wchar_t path[MAX_PATH * 2] = {};
            // Counted in bytes, and one wchar_t less than the buffer, so its last character
            // remains the zero it was initialised with.
            DWORD size = sizeof(path) - 2;
            if (::RegGetValueW(key, name, L"Mount Path", RRF_RT_REG_SZ, NULL, path, &size) == ERROR_SUCCESS &&
                _wcsicmp(path, folder.c_str()) == 0)
                found = true;
        }
        ::RegCloseKey(key);
        return found;
    }
    vyxtest::TempDir kit, work;
};

TEST_F(KitTest, CopypeMakesTheWorkFolderOrSaysWhyNot)
{
    const std::wstring dest = work / L"Rekovo1A";
    ASSERT_EQ(0u, Copype(L"amd64", dest));
    EXPECT_EQ(ReadBytes(Wim()), ReadBytes(dest + L"\\winpe.wim"));
    // 2048 bytes is one CD sector. The ISO test relies on it when it compares a single sector with
    // this file.
    EXPECT_EQ(2048u, ReadBytes(dest + L"\\etfsboot.com").size());
    EXPECT_TRUE(IsDir(dest + L"\\ISO\\sources"));
    EXPECT_TRUE(Exists(dest + L"\\ISO\\boot\\boot.sdi"));
    EXPECT_TRUE(IsDir(dest + L"\\mount"));
    // Dism refuses to mount into a folder that holds something, so copype has to hand over an
    // empty one.
    EXPECT_TRUE(vyxtest::ListNames(dest + L"\\mount").empty());
    // 183 is ERROR_ALREADY_EXISTS. The codes below are 1 for an architecture the kit does not have
    // and 2, ERROR_FILE_NOT_FOUND, for the missing image. Neither of those two failures may leave
    // a half-made folder behind.
    EXPECT_EQ(183u, Copype(L"amd64", dest)) << "an existing work folder";
    EXPECT_EQ(1u, Copype(L"arm", work / L"Other"));
    EXPECT_FALSE(Exists(work / L"Other"));
    // This comes last because the earlier copype run and the comparison above need the image. It
    // is deleted from this test's copy of the kit.
    ASSERT_TRUE(::DeleteFileW(Wim().c_str()));
    EXPECT_EQ(2u, Copype(L"amd64", work / L"NoImage")) << "no winpe.wim in the kit";
    EXPECT_FALSE(Exists(work / L"NoImage"));
}

TEST_F(KitTest, DismAddsPackagesAndDriversAndCommitsOrDiscards)
{
    const std::wstring w = work / L"W", mount = w + L"\\mount", image = L" " + Quoted(L"/image:" + mount);
    Mounted(w);
    EXPECT_TRUE(MountRecorded(mount));
    // The script comes from inside the image, so reading it through the mount folder shows that
    // the content was really laid out there.
    EXPECT_EQ("wpeinit\r\n", ReadBytes(mount + L"\\Windows\\System32\\startnet.cmd"));
    const std::wstring cab = kit / L"Tools\\PETools\\amd64\\WinPE_FPs\\winpe-fontsupport-ja-jp.cab";
    EXPECT_EQ(0u, RunDism(image + L" /Add-Package " + Quoted(L"/PackagePath:" + cab)));
    EXPECT_TRUE(Exists(mount + L"\\Windows\\Fonts\\winpe-font-ja-jp.txt"));
    EXPECT_TRUE(Exists(mount + L"\\Windows\\servicing\\Packages\\winpe-fontsupport-ja-jp.mum"));
    // The .inf files lie at two depths, Net and Storage\Sub, so /recurse has to go down more than
    // one level. Each has a companion file whose content is looked up in the driver store
    // afterwards.
    vyxtest::TempDir drivers;
    WriteBytes(drivers / L"Net\\e1000.inf", "[Version]\r\n");
    WriteBytes(drivers / L"Net\\e1000.sys", "driver");
    WriteBytes(drivers / L"Storage\\Sub\\ahci.inf", "[Version]\r\n");
    WriteBytes(drivers / L"Storage\\Sub\\ahci.cat", "catalog");
    EXPECT_EQ(0u, RunDism(image + L" /Add-Driver " + Quoted(L"/driver:" + drivers.Path()) + L" /recurse"));
    const std::wstring store = mount + L"\\Windows\\System32\\DriverStore\\FileRepository";
    // The store folder bears the name of the .inf in upper case, and the files beside the .inf are
    // expected to have come along.
    EXPECT_EQ("driver", ReadBytes(store + L"\\E1000.INF\\e1000.sys"));
    EXPECT_EQ("catalog", ReadBytes(store + L"\\AHCI.INF\\ahci.cat"));
    // Unmounting has to empty the mount folder and drop the registry record, or the next mount
    // into the same folder would be refused.
    EXPECT_EQ(0u, RunDism(L"/unmount-wim " + Quoted(L"/Mountdir:" + mount) + L" /commit"));
    EXPECT_TRUE(vyxtest::ListNames(mount).empty());
    EXPECT_FALSE(MountRecorded(mount));
    // What was committed is in the image; what was discarded is not.
    ASSERT_EQ(0u, RunDism(L"/Mount-WIM " + Quoted(L"/WimFile:" + w + L"\\winpe.wim") + L" /index:1 " + Quoted(L"/MountDir:" + mount)));
    EXPECT_EQ("driver", ReadBytes(store + L"\\E1000.INF\\e1000.sys"));
    EXPECT_TRUE(Exists(mount + L"\\Windows\\Fonts\\winpe-font-ja-jp.txt"));
    // Written straight into the mounted tree and then unmounted with /discard. The third mount
    // below must not show the file.
    WriteBytes(mount + L"\\Windows\\dropped.txt", "x");
    EXPECT_EQ(0u, RunDism(L"/unmount-wim " + Quoted(L"/Mountdir:" + mount) + L" /discard"));
    EXPECT_FALSE(MountRecorded(mount));
    ASSERT_EQ(0u, RunDism(L"/Mount-WIM " + Quoted(L"/WimFile:" + w + L"\\winpe.wim") + L" /index:1 " + Quoted(L"/MountDir:" + mount)));
    EXPECT_FALSE(Exists(mount + L"\\Windows\\dropped.txt"));
    EXPECT_EQ(0u, RunDism(L"/unmount-wim " + Quoted(L"/Mountdir:" + mount) + L" /discard"));
}

TEST_F(KitTest, DismFailsWithACodeAndChangesNothing)
{
    const std::wstring w = work / L"W", mount = w + L"\\mount", image = L" " + Quoted(L"/image:" + mount);
    Mounted(w);
    vyxtest::TempDir noInf;
    WriteBytes(noInf / L"readme.txt", "no driver here");
    // The file begins with "MSCF", the signature of a cabinet, so a tool that looked at the first
    // four bytes alone would accept it.
    WriteBytes(noInf / L"not-a-cab.cab", "MSCF but not really");
    struct Case
    {
        const char* what;
        std::wstring options;
    };
    // The paths are composed before the options, as / binds tighter than +: L"/driver:" + noInf /
    // L"none" is the option followed by the finished path. The table holds nothing but text, so
    // the folder "Empty" may be made after it, but before the loop. Otherwise the case with index
    // 2 could fail for want of its folder and not because of the index.
    const Case cases[] = {
        { "a driver folder without .inf", image + L" /Add-Driver " + Quoted(L"/driver:" + noInf.Path()) + L" /recurse" },
        { "a missing driver folder", image + L" /Add-Driver " + Quoted(L"/driver:" + noInf / L"none") },
        { "a missing package", image + L" /Add-Package " + Quoted(L"/PackagePath:" + noInf / L"none.cab") },
        { "a file that is no cabinet", image + L" /Add-Package " + Quoted(L"/PackagePath:" + noInf / L"not-a-cab.cab") },
        { "a folder with nothing mounted", L" " + Quoted(L"/image:" + noInf.Path()) + L" /Add-Driver " + Quoted(L"/driver:" + noInf.Path()) },
        { "a mount folder that is not empty", L"/Mount-WIM " + Quoted(L"/WimFile:" + w + L"\\winpe.wim") + L" /index:1 " + Quoted(L"/MountDir:" + w + L"\\ISO") },
        { "a missing image", L"/Mount-WIM " + Quoted(L"/WimFile:" + w + L"\\none.wim") + L" /index:1 " + Quoted(L"/MountDir:" + noInf.Path()) },
        { "an index the image does not have", L"/Mount-WIM " + Quoted(L"/WimFile:" + w + L"\\winpe.wim") + L" /index:2 " + Quoted(L"/MountDir:" + work / L"Empty") },
        { "neither commit nor discard", L"/unmount-wim " + Quoted(L"/Mountdir:" + mount) },
        { "an unknown command", L"/Frobnicate" },
    };
    ::CreateDirectoryW((work / L"Empty").c_str(), NULL);
    // The image's bytes before the failures, compared again after them.
    const std::string wim = ReadBytes(w + L"\\winpe.wim");
    for (const Case& c : cases)
        EXPECT_NE(0u, RunDism(c.options)) << c.what;
    EXPECT_FALSE(Exists(mount + L"\\Windows\\System32\\DriverStore")) << "nothing was added";
    EXPECT_TRUE(vyxtest::ListNames(work / L"Empty").empty()) << "a failed mount leaves its folder empty";
    EXPECT_TRUE(MountRecorded(mount)) << "the failures left the mount as it was";
    EXPECT_EQ(wim, ReadBytes(w + L"\\winpe.wim"));
    // Ends the mount, so that its registry record does not outlive the temporary folder.
    EXPECT_EQ(0u, RunDism(L"/unmount-wim " + Quoted(L"/Mountdir:" + mount) + L" /discard"));
}

// The ISO's own tree: names beyond 8.3, blanks, Unicode, nesting.
std::vector<std::pair<std::wstring, std::string>> IsoTree()
{
    // The sizes cover several sectors and none: 5000 bytes take three sectors of 2048, 3000 bytes
    // take two, and empty.txt has no data at all. The literal is split after \xdf because the
    // following "e" is a hex digit and would be read as part of the escape.
    return {
        { L"sources\\boot.wim", std::string(5000, 'w') },
        { L"Autounattend.xml", "<unattend/>" },
        { L"boot\\boot.sdi", "sdi" },
        { L"A long folder name\\Readme for the recovery disc.txt", "long names" },
        { L"A long folder name\\Deeper\\Gr\xfc\xdf" L"e.txt", std::string(3000, 'g') },
        { L"empty.txt", "" },
    };
}

std::wstring ArtefactFolder()
{
    // GetFullPathNameW resolves the ".." in the text, which gives a plain path beside the program
    // folder. A folder left by an earlier run is used again.
    wchar_t full[MAX_PATH * 2] = {};
    ::GetFullPathNameW((vyxtest::ProgramFolder() + L"\\..\\winpe-artefacts").c_str(), MAX_PATH * 2, full, NULL);
    ::CreateDirectoryW(full, NULL);
    return full;
}

// Reads four bytes, lowest first: 14 01 00 00 gives 0x114, which is 276. The casts to unsigned
// char keep bytes from 0x80 up from being sign-extended, and the top byte is widened before the
// shift so that it does not land in an int's sign bit. The caller makes sure that at + 3 is within
// the text.
uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
           (static_cast<unsigned char>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

TEST_F(KitTest, OscdimgWritesJolietNamesAndTheBootEntry)
{
    for (const auto& f : IsoTree())
        WriteBytes(work / (L"ISO\\" + f.first), f.second);
    const std::wstring boot = kit / L"Tools\\PETools\\amd64\\etfsboot.com", iso = work / L"DRBoot.iso";
    ASSERT_EQ(0u, vyxtest::RunProgram(Oscdimg(), L"-n " + Quoted(L"-b" + boot) + L" " + Quoted(work / L"ISO") + L" " + Quoted(iso)));
    const std::string b = ReadBytes(iso);
    // An ASSERT, since the checks below cut pieces out of sectors 16 to 18, and substr throws when
    // it starts past the end.
    ASSERT_GT(b.size(), 20u * 2048);
    EXPECT_EQ(0u, b.size() % 2048);
    // An ISO 9660 image leaves its first 16 sectors free and begins its descriptors in sector 16.
    // The literal is split because "C" and "D" are hex digits and would be drawn into \x01.
    EXPECT_EQ(std::string("\x01" "CD001\x01", 7), b.substr(16 * 2048, 7)) << "primary volume descriptor";
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. 30 is the type byte, the five letters, the version byte and the 23 characters of
    // the name.
    EXPECT_EQ(std::string("\x00" "CD001\x01" "EL TORITO SPECIFICATION", 30), b.substr(17 * 2048, 30));
    EXPECT_EQ(std::string("\x02" "CD001", 6), b.substr(18 * 2048, 6)) << "Joliet descriptor";
    // Byte 88 of the descriptor holds the escape sequence, and "%/E" is the one for Joliet's level
    // 3.
    EXPECT_EQ("%/E", b.substr(18 * 2048 + 88, 3));
    // The boot record names the sector of the boot catalog as a little-endian number at byte 71.
    const uint32_t catalog = Le32(b, 17 * 2048 + 71);
    // The catalog's first 32 bytes are the validation entry, so the boot entry begins at byte 32.
    // Its sector number follows 8 bytes further on, at byte 40.
    EXPECT_EQ('\x88', b[catalog * 2048 + 32]) << "bootable, no emulation";
    const uint32_t load = Le32(b, catalog * 2048 + 40);
    EXPECT_EQ(ReadBytes(boot), b.substr(load * 2048, 2048)) << "the entry loads etfsboot.com";
    // For the host-side check with isoinfo and xorriso.
    const std::wstring artefacts = ArtefactFolder();
    ASSERT_TRUE(::CopyFileW(iso.c_str(), (artefacts + L"\\tools.iso").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileW(boot.c_str(), (artefacts + L"\\etfsboot.com").c_str(), FALSE));
    std::string list;
    // Turns each path into the form seen on the host, one a line in UTF-8: boot\boot.sdi becomes
    // /boot/boot.sdi.
    for (const auto& f : IsoTree()) {
        std::wstring p = L"/" + f.first;
        for (wchar_t& c : p)
            c = c == L'\\' ? L'/' : c;
        list += vyxtest::U8(p) + "\n";
    }
    WriteBytes(artefacts + L"\\tools.files", list);
    WriteBytes(artefacts + L"\\tools.readme", "long names");

    EXPECT_NE(0u, vyxtest::RunProgram(Oscdimg(), L"-n " + Quoted(work / L"missing") + L" " + Quoted(work / L"none.iso")));
    EXPECT_FALSE(Exists(work / L"none.iso"));
    // 12 bytes, not a full sector. Oscdimg has to refuse it as a boot file and leave no image
    // behind.
    WriteBytes(work / L"odd.com", "not a sector");
    EXPECT_NE(0u, vyxtest::RunProgram(Oscdimg(), Quoted(L"-b" + work / L"odd.com") + L" " + Quoted(work / L"ISO") + L" " +
                                                     Quoted(work / L"odd.iso")));
    EXPECT_FALSE(Exists(work / L"odd.iso"));
}

std::wstring Diskpart()
{
    return kittest::KitDiskpart();
}

// The declared layout in one text, "partition/active/file system", for example "1/1/FAT32".
std::string Layout(wchar_t letter)
{
    const drdiag::DeclaredDrive d = drdiag::ReadDeclaredDrive(letter);
    return std::to_string(d.partition) + "/" + std::to_string(d.active) + "/" + vyxtest::U8(d.fileSystem);
}

TEST(TestDrives, TheEngineListsTheStickAsUsbDiskAndTheDiscDriveWithItsMedium)
{
    kittest::TestDrives drives(5 * 1024 * 1024);
    ASSERT_TRUE(drives.Ok()) << vyxtest::U8(drives.Error());
    drdiag::DeviceTable table;
    std::vector<drdiag::ImageObject> disks, volumes;
    table.Enumerate(&disks, &volumes);
    int found = 0;
    // Joins volumes and disks by their disk number. Disk 0 is passed over because it holds the
    // fixed drives. The count of 2 at the end shows that both letters were met, each once, since
    // the checks inside the loop do not run for a drive that is missing.
    for (const drdiag::ImageObject& v : volumes) {
        for (const drdiag::ImageObject& d : disks) {
            if (d.diskNumber != v.diskNumber || d.diskNumber == 0)
                continue;
            if (v.letter == drives.Stick()) {
                ++found;
                EXPECT_EQ(drdiag::kBusUsb, d.busType);
                EXPECT_EQ(L"Vyxtest Stick 64", d.model);
            } else if (v.letter == drives.Disc()) {
                ++found;
                EXPECT_EQ(drdiag::kBusCdrom, d.busType);
                EXPECT_EQ(L"Vyxtest DVD Writer 9", d.model);
                EXPECT_EQ(5u * 1024 * 1024, d.size) << "the medium's capacity";
            }
        }
    }
    EXPECT_EQ(2, found);
}

TEST(Diskpart, PartitionsAndFormatsTheStickOnly)
{
    kittest::TestDrives drives;
    ASSERT_TRUE(drives.Ok()) << vyxtest::U8(drives.Error());
    const uint32_t disk = drives.StickDiskNumber();
    ASSERT_NE(~0u, disk);
    // An ASSERT, because the scripts below send "clean" to this number and must not get as far as
    // disk 0.
    ASSERT_NE(0u, disk) << "the stick is a disk of its own";
    vyxtest::TempDir dir;
    // The marker file: it has to survive each refused script and to be gone after the accepted
    // one.
    WriteBytes(drives.StickRoot() + L"old\\file.txt", "old");
    const std::wstring letter(1, drives.Stick());
    const std::string sel = "select disk " + std::to_string(disk) + "\r\n";
    // A script that reaches another disk is refused as a whole: nothing is written.
    struct Refused
    {
        const char* what;
        std::string script;
    };
    // Apart from the one with the absent disk, each script has a valid "clean" for the stick
    // before its bad line. A diskpart that worked line by line would have erased the marker before
    // it met the error.
    const Refused refused[] = {
        { "the fixed drives' disk 0", sel + "clean\r\nselect disk 0\r\nclean\r\n" },
        { "a disk that does not exist", "select disk 63\r\nclean\r\n" },
        { "an unknown command", sel + "clean\r\nformat everything\r\nwipe\r\n" },
        { "assign without a letter", sel + "clean\r\ncreate partition primary\r\nassign letter=\r\n" },
    };
    for (const Refused& r : refused) {
        const std::wstring script = dir.WriteFile(L"refused.txt", r.script);
        EXPECT_NE(0u, vyxtest::RunProgram(Diskpart(), L"/s " + Quoted(script))) << r.what;
        EXPECT_EQ("old", ReadBytes(drives.StickRoot() + L"old\\file.txt")) << r.what;
    }
    const std::wstring script =
        dir.WriteFile(L"script.txt", sel + "clean\r\ncreate partition primary\r\nselect partition 1\r\nactive\r\n"
                                           "format quick fs=fat32 label=DRBOOT\r\nassign letter=" + vyxtest::U8(letter) + "\r\nlist disk\r\n");
    ASSERT_EQ(0u, vyxtest::RunProgram(Diskpart(), L"/s " + Quoted(script)));
    EXPECT_FALSE(Exists(drives.StickRoot() + L"old"));
    // Wine keeps the label of a folder drive in the file .windows-label at its root. After "clean"
    // and "format" nothing else may be left there.
    EXPECT_EQ(std::vector<std::wstring>{ L".windows-label" }, vyxtest::ListNames(drives.StickRoot()));
    EXPECT_EQ("DRBOOT\n", ReadBytes(drives.StickRoot() + L".windows-label"));
    EXPECT_EQ("1/1/FAT32", Layout(drives.Stick()));
    // The CD/DVD drive is no disk diskpart works on either.
    drdiag::DeviceTable table;
    std::vector<drdiag::ImageObject> disks, volumes;
    table.Enumerate(&disks, &volumes);
    for (const drdiag::ImageObject& v : volumes) {
        if (v.letter == drives.Disc()) {
            const std::wstring cd = dir.WriteFile(L"cd.txt", "select disk " + std::to_string(v.diskNumber) + "\r\nclean\r\n");
            EXPECT_NE(0u, vyxtest::RunProgram(Diskpart(), L"/s " + Quoted(cd)));
        }
    }
}

TEST_F(KitTest, CdrecordListsTheDriveAndBurnsOntoItsDisc)
{
    for (const auto& f : IsoTree())
        WriteBytes(work / (L"ISO\\" + f.first), f.second);
    const std::wstring iso = work / L"DRBoot.iso";
    ASSERT_EQ(0u, vyxtest::RunProgram(Oscdimg(), L"-n " + Quoted(work / L"ISO") + L" " + Quoted(iso)));
    const std::wstring cdrecord = vyxtest::ProgramPath(L"DR\\cdrecord.exe");
    {
        // The braces end each set of drives before the next is made, so dev=0,0,0 means the drive
        // of the current block.
        kittest::TestDrives drives;
        ASSERT_TRUE(drives.Ok()) << vyxtest::U8(drives.Error());
        const Output scan = Capture(cdrecord, L"-scanbus");
        ASSERT_EQ(0u, scan.code) << scan.text;
        // The vendor is padded to eight characters, hence the blank inside the quotes. The product
        // is matched up to its last visible character, whatever padding follows.
        const size_t at = scan.text.find("'Vyxtest ' 'DVD Writer 9");
        ASSERT_NE(std::string::npos, at) << scan.text;
        // Goes back from the match to the start of its line. The +2 below skips the line feed and
        // the tab, and five characters take in "0,0,0".
        const size_t line = scan.text.rfind('\n', at);
        const std::string address = scan.text.substr(line + 2, 5);  // after the tab
        EXPECT_EQ("0,0,0", address) << scan.text;
        EXPECT_EQ(0u, vyxtest::RunProgram(cdrecord, L"-verbose -eject driveropts=burnproof dev=" + vyxtest::FromU8(address) +
                                                        L" speed=4 " + Quoted(iso)));
        EXPECT_EQ(ReadBytes(iso), ReadBytes(drives.Medium())) << "the disc holds the image";
        EXPECT_EQ("long names", ReadBytes(drives.DiscRoot() + L"A long folder name\\Readme for the recovery disc.txt"));
        EXPECT_EQ(std::string(3000, 'g'), ReadBytes(drives.DiscRoot() + L"A long folder name\\Deeper\\Gr\xfc\xdf" L"e.txt"));
        EXPECT_EQ("", ReadBytes(drives.DiscRoot() + L"empty.txt"));
        // 40 sectors are long enough to have a sector 16, but no descriptor stands there, so the
        // refusal must come from the content and not from the size.
        WriteBytes(work / L"plain.bin", std::string(40 * 2048, 'p'));
        EXPECT_NE(0u, vyxtest::RunProgram(cdrecord, L"dev=0,0,0 " + Quoted(work / L"plain.bin"))) << "no ISO image";
        EXPECT_NE(0u, vyxtest::RunProgram(cdrecord, L"dev=0,0,0 " + Quoted(work / L"none.iso"))) << "no file";
        EXPECT_NE(0u, vyxtest::RunProgram(cdrecord, L"dev=0,5,0 " + Quoted(iso))) << "no such drive";
        // The three refused burns must have left the first image on the disc.
        EXPECT_EQ(ReadBytes(iso), ReadBytes(drives.Medium()));
    }
    {
        kittest::TestDrives empty(64ull * 1024 * 1024, true);
        ASSERT_TRUE(empty.Ok()) << vyxtest::U8(empty.Error());
        EXPECT_NE(0u, vyxtest::RunProgram(cdrecord, L"dev=0,0,0 " + Quoted(iso))) << "no disc in the drive";
        EXPECT_FALSE(Exists(empty.Medium()));
    }
    {
        // 16 sectors are 32768 bytes, which ends just where the ISO's first descriptor would
        // begin. The burn has to be refused before anything is written.
        kittest::TestDrives small(16 * 2048);
        ASSERT_TRUE(small.Ok()) << vyxtest::U8(small.Error());
        EXPECT_NE(0u, vyxtest::RunProgram(cdrecord, L"dev=0,0,0 " + Quoted(iso))) << "too small a disc";
        EXPECT_EQ("", ReadBytes(small.Medium()));
    }
}

}  // namespace
