// diskpart.exe /s <script>: the partitioning commands of a script, on the removable disks the
// imaging engine lists as USB disks (drives declared in its settings) and on nothing else. The
// whole script is checked before anything is done: a disk that is no such USB disk (the fixed
// drives, a disk holding a volume in use, a CD/DVD drive) or an unknown command ends the run
// with a non-zero code and writes nothing. A disk's partition, active flag and file system are
// kept in the engine's settings of its drive; the volume label in the drive's label file.
//
//   list disk | select disk <n> | clean | create partition primary | select partition <n> |
//   active | format [fs=fat32|ntfs] [quick] [label=<text>] | assign letter=<x> | rem ... | exit
#include <windows.h>
#include <cstdio>
#include <cwctype>
#include <fstream>
#include <sstream>
#include "DrDevices.h"
#include "DrDiagCodes.h"
#include "KitTool.h"

using namespace winpe;

namespace {

// One disk of the engine with the verdict whether a script may touch it. When usable is false, why
// holds the reason that List and the select command print.
struct Disk
{
    drdiag::ImageObject disk;
    wchar_t letter = 0;
    bool usable = false;   // a USB disk of the engine, no volume in use
    std::wstring why;      // why not
};

// Takes one snapshot of the disks and judges each of them. Refused disks stay in the list, so that
// they can be shown and a script that selects one gets the reason.
std::vector<Disk> ListDisks()
{
    drdiag::DeviceTable table;
    std::vector<drdiag::ImageObject> disks, volumes;
    table.Enumerate(&disks, &volumes);
    std::vector<Disk> out;
    for (const drdiag::ImageObject& d : disks) {
        Disk e;
        e.disk = d;
        bool inUse = false;
        for (const drdiag::ImageObject& v : volumes) {
            if (v.diskNumber != d.diskNumber)
                continue;
            // The loop must see every volume of the disk, with or without a letter: a single one
            // in use blocks the whole disk. Stopping at the first letter could miss it.
            if (v.flags & drdiag::kVolumeInUse)
                inUse = true;
            // A volume without a letter leaves this at 0, so the first volume that has one
            // decides.
            if (!e.letter)
                e.letter = v.letter;
        }
        // The first reason that fits is kept. A fixed disk that also holds the system is reported
        // as no USB disk.
        if (d.busType != drdiag::kBusUsb)
            e.why = L"it is not a removable USB disk";
        else if (inUse)
            e.why = L"it holds a volume in use (the system, a program or an image)";
        else if (!e.letter)
            e.why = L"it has no drive";
        else
            e.usable = true;
        out.push_back(e);
    }
    return out;
}

// Splits at white space and turns each word into upper case, so commands and options match in any
// spelling. Values change too: label=winpe arrives as LABEL=WINPE.
std::vector<std::wstring> Words(const std::wstring& line)
{
    std::wistringstream in(line);
    std::vector<std::wstring> words;
    std::wstring w;
    while (in >> w)
        words.push_back(Upper(w));
    return words;
}

// The name must be given in upper case, as Words delivers the script. For FS the key is "FS=", so
// "FS=NTFS" yields "NTFS". The first match wins, and an absent option and one with nothing after
// the equals sign both give an empty string.
std::wstring Option(const std::vector<std::wstring>& words, const wchar_t* name)
{
    const std::wstring key = std::wstring(name) + L"=";
    for (const std::wstring& w : words) {
        if (w.compare(0, key.size(), key) == 0)
            return w.substr(key.size());
    }
    return std::wstring();
}

std::vector<std::wstring> ReadScript(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        Fail(::GetLastError(), L"The script " + path + L" could not be opened.");
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // A successful read of 0 bytes marks the end of the file, so both the result and the count are
    // tested.
    while (::ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got)
        bytes.append(buffer, got);
    ::CloseHandle(h);
    // One wide character per byte is room enough, since the ANSI conversion does not yield more
    // characters than bytes. The text is then cut to the real count; an empty script gives 0 and
    // so no lines.
    std::wstring text(bytes.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                        static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    std::wstring line;
    while (std::getline(in, line)) {
        // getline splits at the line feed only, so the carriage return of a Windows line end has
        // to be removed here.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Shifting rounds down: 1610612736 bytes (1.5 GB) show as 1 GB, and 536870912 bytes fall below the
// limit and show as 512 MB. The padding to four digits keeps the columns of List aligned.
std::wstring SizeText(uint64_t bytes)
{
    wchar_t text[32];
    if (bytes >= 1024ull * 1024 * 1024)
        swprintf(text, 32, L"%4llu GB", static_cast<unsigned long long>(bytes >> 30));
    else
        swprintf(text, 32, L"%4llu MB", static_cast<unsigned long long>(bytes >> 20));
    return text;
}

// Runs script commands against one list of disks and remembers the selected disk and partition
// between them. Body makes two sessions, one to check and one to run, so that the selections of
// the check do not carry over.
class Session
{
public:
    explicit Session(const std::vector<Disk>& disks) : m_disks(disks) {}

    // Checks one command (run false) or carries it out (run true).
    void Command(const std::vector<std::wstring>& w, bool run)
    {
        // The test for no words comes first because an empty line has no w[0].
        if (w.empty() || w[0] == L"REM" || w[0] == L"EXIT")
            return;
        if (w[0] == L"LIST" && w.size() >= 2 && w[1] == L"DISK") {
            if (run)
                List();
            return;
        }
        if (w[0] == L"SELECT" && w.size() == 3 && w[1] == L"DISK") {
            const int n = _wtoi(w[2].c_str());
            const Disk* disk = Find(n);
            // _wtoi returns 0 for text that is no number, which would pick disk 0 for "select disk
            // abc". So 0 is accepted only when the word is exactly "0".
            if (disk == NULL || (w[2] != L"0" && n == 0))
                Fail(ERROR_INVALID_PARAMETER, L"There is no disk " + w[2] + L".");
            if (!disk->usable)
                Fail(ERROR_ACCESS_DENIED, L"Disk " + w[2] + L" is refused: " + disk->why + L". Nothing was changed.");
            // Selecting happens in the check as well, because the commands after it call NeedDisk
            // in both passes. The partition is reset since a number chosen on the former disk
            // means nothing on this one.
            m_selected = disk;
            m_partition = 0;
            if (run)
                Print(L"Disk " + w[2] + L" is now the selected disk.");
            return;
        }
        if (w[0] == L"SELECT" && w.size() == 3 && w[1] == L"PARTITION") {
            NeedDisk();
            if (run) {
                // What partition exists depends on clean and create commands earlier in the same
                // script, so this can only be tested while running. The test for 0 comes first:
                // otherwise "select partition 0" would match a cleaned disk.
                if (Layout().partition == 0 || _wtoi(w[2].c_str()) != static_cast<int>(Layout().partition))
                    Fail(ERROR_NOT_FOUND, L"There is no partition " + w[2] + L" on the selected disk.");
                m_partition = Layout().partition;
                Print(L"Partition " + w[2] + L" is now the selected partition.");
            }
            return;
        }
        if (w[0] == L"CLEAN") {
            NeedDisk();
            if (run) {
                const std::wstring root = Root();
                // The files go before the recorded layout. If emptying fails, the settings still
                // describe the partition as it was.
                const DWORD rc = EmptyFolder(root);
                if (rc)
                    Fail(rc, L"The disk could not be cleaned.");
                Store(0, 0, L"");
                m_partition = 0;
                Print(L"DiskPart succeeded in cleaning the disk.");
            }
            return;
        }
        if (w[0] == L"CREATE" && w.size() >= 3 && w[1] == L"PARTITION" && w[2] == L"PRIMARY") {
            NeedDisk();
            if (run) {
                // The settings hold one partition per disk, so a second one is refused until clean
                // has set the number back to 0.
                if (Layout().partition)
                    Fail(ERROR_DISK_FULL, L"The disk holds a partition already: clean it first.");
                Store(1, 0, L"RAW");
                // The new partition is selected at once, so a script may go from create straight
                // to active or format without a select partition line.
                m_partition = 1;
                Print(L"DiskPart succeeded in creating the specified partition.");
            }
            return;
        }
        if (w[0] == L"ACTIVE") {
            NeedDisk();
            if (run) {
                // Only the running pass sets a partition number. In the check it stays 0, and this
                // test would refuse every script there.
                NeedPartition();
                const drdiag::DeclaredDrive d = Layout();
                // Store writes all three values together, so the ones that should not change are
                // read first and passed back.
                Store(d.partition, 1, d.fileSystem);
                Print(L"DiskPart marked the current partition as active.");
            }
            return;
        }
        if (w[0] == L"FORMAT") {
            NeedDisk();
            // The file system is examined before the test for run, so a wrong name already ends
            // the check. Without fs= the choice is FAT32.
            std::wstring fs = Option(w, L"FS");
            if (fs.empty())
                fs = L"FAT32";
            if (fs != L"FAT32" && fs != L"FAT" && fs != L"NTFS")
                Fail(ERROR_INVALID_PARAMETER, L"The file system " + fs + L" is not known.");
            if (run) {
                NeedPartition();
                const drdiag::DeclaredDrive d = Layout();
                const DWORD rc = EmptyFolder(Root());
                if (rc)
                    Fail(rc, L"The volume could not be formatted.");
                // Keeps the partition number and the active flag, so active may stand before or
                // after format in a script.
                Store(d.partition, d.active, fs);
                SetLabel(Option(w, L"LABEL"));
                Print(L"DiskPart successfully formatted the volume.");
            }
            return;
        }
        if (w[0] == L"ASSIGN") {
            NeedDisk();
            const std::wstring letter = Option(w, L"LETTER");
            if (letter.size() != 1 || !iswalpha(letter[0]))
                Fail(ERROR_INVALID_PARAMETER, L"assign needs letter=<drive letter>.");
            if (run) {
                NeedPartition();
                // The letter is fixed by the engine's drive, so this command only confirms it. For
                // a disk at E:, letter=e passes and letter=f ends the run.
                if (static_cast<wchar_t>(towupper(letter[0])) != static_cast<wchar_t>(towupper(m_selected->letter)))
                    Fail(ERROR_ALREADY_ASSIGNED, L"The volume is bound to " + std::wstring(1, m_selected->letter) +
                                                     L": and cannot be moved to another letter here.");
                Print(L"DiskPart successfully assigned the drive letter " + letter + L".");
            }
            return;
        }
        // Known commands with missing words end here too: "select disk" without a number matches
        // none of the tests above. As this also holds in the check, such a script stops before the
        // first change.
        Fail(ERROR_INVALID_FUNCTION, L"The command is not known: " + w[0] + L".");
    }

private:
    // Searches by the engine's disk number, not by position in the list. The pointer leads into
    // m_disks and stays good because the session does not alter that list.
    const Disk* Find(int number) const
    {
        for (const Disk& d : m_disks) {
            if (static_cast<int>(d.disk.diskNumber) == number)
                return &d;
        }
        return NULL;
    }
    void NeedDisk() const
    {
        if (m_selected == NULL)
            Fail(ERROR_INVALID_PARAMETER, L"There is no disk selected.");
    }
    void NeedPartition() const
    {
        if (m_partition == 0)
            Fail(ERROR_INVALID_PARAMETER, L"There is no partition selected.");
    }
    // Root, Layout and Store use m_selected without a test, so callers go through NeedDisk first.
    std::wstring Root() const { return std::wstring(1, m_selected->letter) + L":"; }
    // Reads the settings anew on each call, so a command sees what an earlier Store in the same
    // run recorded.
    drdiag::DeclaredDrive Layout() const { return drdiag::ReadDeclaredDrive(m_selected->letter); }
    void Store(uint32_t partition, uint32_t active, const std::wstring& fs)
    {
        const long rc = drdiag::WriteDriveLayout(m_selected->letter, partition, active, fs);
        if (rc)
            Fail(static_cast<DWORD>(rc), L"The disk's layout could not be recorded.");
    }
    void SetLabel(const std::wstring& label)
    {
        const std::wstring file = Root() + L"\\.windows-label";
        // Formatting without label= ends here, which leaves the drive without a label file.
        if (label.empty()) {
            ::DeleteFileW(file.c_str());
            return;
        }
        // The hidden attribute also matters when the file exists: Windows refuses CREATE_ALWAYS on
        // a hidden file unless the call names that attribute.
        HANDLE h = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, NULL);
        if (h == INVALID_HANDLE_VALUE)
            Fail(::GetLastError(), L"The volume label could not be written.");
        std::string text(label.begin(), label.end());
        text += "\n";
        DWORD written = 0;
        ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
        ::CloseHandle(h);
    }
    void List() const
    {
        Print(L"  Disk ###  Status         Size     Model");
        Print(L"  --------  -------------  -------  -----");
        for (const Disk& d : m_disks) {
            wchar_t line[512];
            swprintf(line, 512, L"  Disk %-3u  %-13ls  %ls  %ls%ls", d.disk.diskNumber, d.usable ? L"Online" : L"Refused",
                     SizeText(d.disk.size).c_str(), d.disk.model.c_str(), d.usable ? L"" : (L" (" + d.why + L")").c_str());
            Print(line);
        }
    }

    std::vector<Disk> m_disks;
    // Points into m_disks; null until a select disk command succeeds.
    const Disk* m_selected = nullptr;
    // 0 means that no partition is selected.
    uint32_t m_partition = 0;
};

int Body(const Arguments& args)
{
    std::wstring script;
    const std::vector<std::wstring>& all = args.All();
    // Stops one short of the end because /s needs a word after it. A lone /s as the last argument
    // leaves the script empty and brings up the usage text.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (_wcsicmp(all[i].c_str(), L"/s") == 0)
            script = all[i + 1];
    }
    if (script.empty())
        Fail(ERROR_INVALID_PARAMETER, L"Usage: diskpart /s <script file>");
    const std::vector<std::wstring> lines = ReadScript(script);
    // Listed once, so both passes judge the same disks under the same numbers.
    const std::vector<Disk> disks = ListDisks();
    // First the whole script is checked, then it runs.
    {
        // Finds unknown commands, refused disks and wrong options while nothing has been written.
        // Whatever depends on the recorded layout shows up only in the second pass, after the
        // commands before it have taken effect.
        Session check(disks);
        for (const std::wstring& line : lines)
            check.Command(Words(line), false);
    }
    Session session(disks);
    for (const std::wstring& line : lines)
        session.Command(Words(line), true);
    Print(L"Leaving DiskPart...");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    Print(L"DiskPart: the disks of the imaging engine");
    return Run(L"DiskPart", Body, argc, argv);
}
