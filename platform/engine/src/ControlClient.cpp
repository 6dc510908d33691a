// The client services (zelq members): job scripts of the job folders, job-log entries, client
// and device details, properties and settings of the online device.
#include "ControlHelpers.h"
#include "remote/RemoteMedium.h"
#include "EngineText.h"
#include "LogBook.h"
#include "JobMail.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include "ScriptRules.h"

#include <winioctl.h>

#include <algorithm>
#include <map>

using namespace vyxeng;

namespace {

// Answers client calls by checking the arguments, doing the work and turning the outcome into the
// engine's codes, with texts copied into the caller's buffers. Listing calls keep nothing between
// calls: the caller passes an index, each success moves it on, and JBR_S_NO_MORE_ITEMS ends the
// list, so the source is read again every time. Calls that test or configure something also set a
// status flag, cleared at the start. Script calls go through ScriptPath and ScriptFileCode, and
// the disaster-recovery call draws on ListDrDisks.
const size_t kText = 260;
// The size in characters that detail buffers must have, and also the path buffer of
// zelqGetDRPaths. Other path, label and value buffers are written with kText as their limit.
const size_t kDetail = 1024;
// The file of a script a caller names (CallerScriptFile).
DWORD ScriptPath(const wchar_t* script, JobType jobType, std::wstring& path)
{
    std::wstring text;
    const DWORD rc = ReadText(script, 4096, text, false);
    // A text that cannot be read ends here with its own code; otherwise the code of
    // CallerScriptFile is passed on as it is.
    return rc != ERROR_SUCCESS ? rc : CallerScriptFile(text, jobType, path);
}

// The engine's code for a failed read or write of a script file.
DWORD ScriptFileCode(DWORD rc)
{
    // The script functions report Windows error codes, which callers of the engine do not expect.
    // A bad or oversized file both count as damaged, and whatever is not named here becomes an I/O
    // error.
    switch (rc) {
    case ERROR_SUCCESS:
        return ERROR_SUCCESS;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return JBR_E_UNKNOWN_OBJECT;
    case ERROR_INVALID_PARAMETER:
        return JBR_E_INVALID_ARGUMENT;
    case ERROR_INVALID_DATA:
    case ERROR_FILE_TOO_LARGE:
        return JBR_E_DAMAGED;
    default:
        return JBR_E_IO;
    }
}

// A list of the script a caller names.
DWORD ReadList(const wchar_t* script, JobType jobType, const jobscript::ScriptList& list, std::vector<std::wstring>& items)
{
    std::wstring path;
    const DWORD rc = ScriptPath(script, jobType, path);
    // Only the result of reading the list is translated. The code from ScriptPath is already one
    // of the engine's and would turn into JBR_E_IO if it were mapped again.
    return rc != ERROR_SUCCESS ? rc : ScriptFileCode(jobscript::ReadScriptList(path, list, items));
}

// The lines of a log file as text (UTF-8, or UTF-16 with its byte-order mark).
bool ReadLogLines(const std::wstring& path, std::vector<std::wstring>& lines)
{
    std::string bytes;
    if (!ReadLogFile(path, bytes))
        return false;
    std::wstring text;
    // The first bytes decide the encoding: FF FE means UTF-16, whose text begins after these two
    // bytes. The division drops an odd byte at the end, so a file of 7 bytes gives (7 - 2) / 2 = 2
    // characters.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text = FromUtf8(bytes.c_str() + 3);
    else
        text = FromUtf8(bytes.c_str());
    // Lines are added to what the caller's vector already holds.
    for (std::wstring& line : SplitTextLines(text))
        lines.push_back(std::move(line));
    return true;
}

// Only blanks and tabs at the ends go; those inside stay. For " a b " a is 1 and b is 3, which
// leaves the 3 characters "a b". Text of blanks alone gives an empty string.
std::wstring Trim(const std::wstring& text)
{
    const size_t a = text.find_first_not_of(L" \t");
    if (a == std::wstring::npos)
        return std::wstring();
    const size_t b = text.find_last_not_of(L" \t");
    return text.substr(a, b - a + 1);
}

std::wstring CodeText(const wchar_t* what, DWORD code)
{
    wchar_t text[128];
    // The code is padded to eight hex digits, so 5 is shown as 0x00000005.
    swprintf(text, 128, L"%ls (0x%08lX).", what, static_cast<unsigned long>(code));
    return text;
}

// ---- Disks and volumes of this machine (disaster-recovery paths) -----------------------------------

struct DrVolume
{
    std::wstring name;  // "\\?\Volume{...}\"
    std::wstring root;  // its first mount path ("C:\"), empty when it has none
    std::wstring label, fileSystem;
    // The sum of the volume's extents, else the total its file system reports, else 0 for unknown.
    ULONGLONG size = 0;
    LONGLONG offset = 0;  // where it begins on its disk, when known
    // Stays 0 when the device gives no partition number; breaks ties between volumes with the same
    // offset.
    DWORD partition = 0;
};

struct DrDisk
{
    DWORD number = 0;
    ULONGLONG size = 0;  // 0 when the disk cannot be asked
    std::vector<DrVolume> volumes;
};

// Divides by 1024 until the value is below it: 1023 stays "1023 bytes", 1536 becomes "1.5 KB". TB
// is the last unit, so larger values simply get more digits.
std::wstring SizeText(ULONGLONG bytes)
{
    const wchar_t* units[] = {L"bytes", L"KB", L"MB", L"GB", L"TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    if (unit == 0)
        return std::to_wstring(bytes) + L" bytes";
    wchar_t text[32];
    swprintf(text, 32, L"%.1f %ls", value, units[unit]);
    return text;
}

// The disk a volume lies on: from its extents (the first one), else from its device number.
bool VolumeDisk(const std::wstring& volumeName, DWORD& disk, DrVolume& v)
{
    // A volume name with its final backslash means the root folder of the file system. Without it,
    // CreateFileW opens the volume device, which is what the queries below need.
    std::wstring device = volumeName;
    if (!device.empty() && device.back() == L'\\')
        device.pop_back();
    // Access 0 is enough to ask for device data and does not require the right to read the volume.
    HANDLE h = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    // VOLUME_DISK_EXTENTS declares room for a single extent, and the byte array widens it to 32. A
    // volume with more makes the query fail, and the device number below is then the only source.
    union {
        VOLUME_DISK_EXTENTS extents;
        BYTE bytes[sizeof(VOLUME_DISK_EXTENTS) + 31 * sizeof(DISK_EXTENT)];
    } buffer;
    DWORD got = 0;
    if (DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, NULL, 0, &buffer, sizeof(buffer), &got, NULL) &&
        buffer.extents.NumberOfDiskExtents > 0) {
        disk = buffer.extents.Extents[0].DiskNumber;
        v.offset = buffer.extents.Extents[0].StartingOffset.QuadPart;
        ULONGLONG length = 0;
        // A volume may be spread over several disks. All extents count towards its size, while
        // disk and offset come from the first, so it is listed under that disk alone.
        for (DWORD i = 0; i < buffer.extents.NumberOfDiskExtents && i < 32; ++i)
            length += static_cast<ULONGLONG>(buffer.extents.Extents[i].ExtentLength.QuadPart);
        v.size = length;
        found = true;
    }
    STORAGE_DEVICE_NUMBER number;
    if (DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, NULL, 0, &number, sizeof(number), &got, NULL) &&
        number.DeviceType == FILE_DEVICE_DISK) {
        // The extents have the last word on the disk; the device number fills in only when they
        // gave none. The partition number is taken in both cases.
        if (!found)
            disk = number.DeviceNumber;
        v.partition = number.PartitionNumber;
        found = true;
    }
    CloseHandle(h);
    return found;
}

// Gives 0 when the disk cannot be opened or does not answer, which leaves the size out of the
// detail text.
ULONGLONG DiskSize(DWORD disk)
{
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(disk);
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    DISK_GEOMETRY_EX geometry;
    DWORD got = 0;
    ULONGLONG size = 0;
    if (DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, NULL, 0, &geometry, sizeof(geometry), &got, NULL))
        size = static_cast<ULONGLONG>(geometry.DiskSize.QuadPart);
    CloseHandle(h);
    return size;
}

// The fixed disks of this machine that hold volumes, by disk number, each with its volumes in
// the order they lie on it.
std::vector<DrDisk> ListDrDisks()
{
    std::map<DWORD, DrDisk> disks;
    wchar_t name[MAX_PATH];
    HANDLE find = FindFirstVolumeW(name, MAX_PATH);
    if (find == INVALID_HANDLE_VALUE)
        return std::vector<DrDisk>();
    do {
        DrVolume v;
        v.name = name;
        std::vector<wchar_t> paths(1024);
        DWORD needed = 0;
        // Most volumes have few mount paths, so a fixed buffer is tried first. Only
        // ERROR_MORE_DATA leads to a second try with the size asked for; after other errors the
        // volume goes on without a mount path.
        if (!GetVolumePathNamesForVolumeNameW(name, paths.data(), static_cast<DWORD>(paths.size()), &needed) &&
            GetLastError() == ERROR_MORE_DATA && needed < 65536) {
            paths.assign(needed + 1, L'\0');
            if (!GetVolumePathNamesForVolumeNameW(name, paths.data(), static_cast<DWORD>(paths.size()), &needed))
                paths.assign(1, L'\0');
        }
        // Guarantees a terminator for the next line, which takes only the first of the
        // zero-separated paths. An empty list gives an empty root.
        paths.push_back(L'\0');
        v.root = paths.data();
        const UINT type = GetDriveTypeW(v.root.empty() ? name : v.root.c_str());
        // In a do-while loop, continue jumps to the condition, so the next volume is still
        // fetched. A drive of unknown type is let through only when it has a mount path.
        if (type != DRIVE_FIXED && !(type == DRIVE_UNKNOWN && !v.root.empty()))
            continue;
        DWORD disk = 0;
        if (!VolumeDisk(v.name, disk, v))
            continue;  // not on a disk this machine tells about
        wchar_t label[MAX_PATH + 1] = L"", fs[MAX_PATH + 1] = L"";
        if (GetVolumeInformationW(name, label, MAX_PATH + 1, NULL, NULL, NULL, fs, MAX_PATH + 1)) {
            v.label = label;
            v.fileSystem = fs;
        }
        ULARGE_INTEGER freeBytes, total;
        // Needed when the disk came from the device number alone, as that answer carries no size.
        if (!v.size && GetDiskFreeSpaceExW(name, &freeBytes, &total, NULL))
            v.size = total.QuadPart;
        // The map creates the disk at its first volume and keeps the disks sorted by number. A
        // disk without a listed volume therefore never appears.
        DrDisk& d = disks[disk];
        d.number = disk;
        d.volumes.push_back(v);
    } while (FindNextVolumeW(find, name, MAX_PATH));
    FindVolumeClose(find);
    std::vector<DrDisk> out;
    for (auto& entry : disks) {
        DrDisk& d = entry.second;
        // Volumes without a known offset all have 0 and are ordered by partition, then by name.
        // FindNextVolumeW promises no order, and callers pick volumes by their position, so the
        // order must be the same on each call.
        std::sort(d.volumes.begin(), d.volumes.end(), [](const DrVolume& a, const DrVolume& b) {
            return a.offset != b.offset ? a.offset < b.offset
                                        : a.partition != b.partition ? a.partition < b.partition : a.name < b.name;
        });
        d.size = DiskSize(d.number);
        out.push_back(d);
    }
    return out;
}

} // namespace

// Gives one script name per call, with the job folder prefix in front. Start with index 0 and call
// again until JBR_S_NO_MORE_ITEMS; a script added or deleted in between shifts the positions after
// it.
DWORD CControl::zelqGetScriptList(wchar_t* pScript, JobType jobType, int* index)
{
    if (!pScript || !index)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::wstring folder;
    const DWORD rc = jobscript::JobFolder(jobType, folder);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_INVALID_PARAMETER ? JBR_E_INVALID_ARGUMENT : JBR_E_FOLDER_NOT_FOUND;
    if (*index < 0)
        return JBR_E_INVALID_ARGUMENT;
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(LongPath(folder + L"\\*").c_str(), &data);
    // A folder that cannot be searched counts as empty, so the caller gets JBR_S_NO_MORE_ITEMS.
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileW(h, &data));
        FindClose(h);
    }
    // The index is a position in this sorted list, and the order in which a file system returns
    // names is not fixed. Folding the names keeps upper and lower case from splitting the order.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) { return FoldKey(a) < FoldKey(b); });
    if (static_cast<size_t>(*index) >= names.size())
        return JBR_S_NO_MORE_ITEMS;
    const std::wstring script = jobscript::kJobFolderPrefix + names[static_cast<size_t>(*index)];
    // A name of 260 characters would leave no room for the terminator, so 259 is the longest. The
    // index does not move on this failure.
    if (script.size() >= kText)
        return JBR_E_TEXT_TOO_LONG;
    CopyOut(pScript, kText, script);
    ++*index;
    return ERROR_SUCCESS;
}

DWORD CControl::zelqDeleteScript(const wchar_t* Script, JobType jobType)
{
    VYXENG_CORE(core);
    (void)core;
    std::wstring path;
    DWORD rc = ScriptPath(Script, jobType, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Checked apart so that a missing script is told from one that exists but cannot be deleted,
    // which gives JBR_E_IO.
    if (!FileExists(path))
        return JBR_E_UNKNOWN_OBJECT;
    return DeleteFileW(LongPath(path).c_str()) ? ERROR_SUCCESS : JBR_E_IO;
}

DWORD CControl::zelqGetSelectedPaths(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath)
{
    if (!index || !pPath)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::vector<std::wstring> items;
    const DWORD rc = ReadList(Script, jobType, jobscript::kSelectionList, items);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (*index < 0)
        return JBR_S_NO_MORE_ITEMS;
    // The included paths of the selection ("+path"), from the item at the index on.
    for (size_t at = static_cast<size_t>(*index); at < items.size(); ++at) {
        const std::wstring& item = items[at];
        if (item.size() > 1 && item[0] == L'+') {
            if (item.size() - 1 >= kText)
                return JBR_E_TEXT_TOO_LONG;
            CopyOut(pPath, kText, item.substr(1));
            *index = static_cast<int>(at + 1);
            return ERROR_SUCCESS;
        }
    }
    return JBR_S_NO_MORE_ITEMS;
}

DWORD CControl::zelqCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser, const wchar_t* pPassword,
                                     long* bPassed)
{
    if (!bPassed)
        return JBR_E_INVALID_ARGUMENT;
    // A refused logon is a valid answer to the question, so it returns ERROR_SUCCESS with *bPassed
    // 0. Other failures come back as their own codes, also with 0.
    const DWORD rc = JbrCheckCredentials(pDomain, pUser, pPassword);
    *bPassed = rc == ERROR_SUCCESS ? 1 : 0;
    return rc == JBR_E_LOGON_FAILED ? ERROR_SUCCESS : rc;
}

DWORD CControl::zelqGetLogDbxEntry(long* pJobId, int* index, const wchar_t* pLabelSeek, wchar_t* pLabel, wchar_t* pValue)
{
    if (!pJobId || !index || !pLabel || !pValue || *index < 0)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        std::wstring seek;
        DWORD rc = ReadText(pLabelSeek, kText, seek);
        if (rc != ERROR_SUCCESS)
            return rc;
        JBR_LOG_INFO info;
        // An unknown job is an error, whereas a known job whose log file cannot be read just has
        // no entries.
        if (!GetLog(*core, *pJobId, info))
            return JBR_E_UNKNOWN_LOG;
        std::vector<std::wstring> lines;
        if (!ReadLogLines(core->LogPath(*pJobId), lines))
            return JBR_S_NO_MORE_ITEMS;
        // The "label=value" entries of the log, those with the sought label when one is given.
        int found = 0;
        for (const std::wstring& line : lines) {
            // The first "=" divides the line, so "a=b=c" has the label "a" and the value "b=c".
            // Lines without one, or with nothing before it, are ordinary log text.
            const size_t eq = line.find(L'=');
            if (eq == std::wstring::npos || eq == 0)
                continue;
            const std::wstring label = Trim(line.substr(0, eq));
            if (label.empty() || (!seek.empty() && !SameText(label, seek)))
                continue;
            // Counts matching entries only, not lines. For "a=1", "b=2", "a=3" with "a" sought,
            // index 1 passes over the first match, gives "3" and becomes 2. The same label must be
            // sought throughout one listing.
            if (found++ < *index)
                continue;
            CopyOut(pLabel, kText, label);
            CopyOut(pValue, kText, Trim(line.substr(eq + 1)));
            ++*index;
            return ERROR_SUCCESS;
        }
        return JBR_S_NO_MORE_ITEMS;
    });
}

DWORD CControl::zelqGetEnvVarTable(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath)
{
    if (!index || !pPath)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::vector<std::wstring> items;
    const DWORD rc = ReadList(Script, jobType, jobscript::kEnvironmentList, items);
    if (rc != ERROR_SUCCESS)
        return rc;
    // A negative index ends the listing here just like one past the end; neither is reported as a
    // bad argument.
    if (*index < 0 || static_cast<size_t>(*index) >= items.size())
        return JBR_S_NO_MORE_ITEMS;
    const std::wstring& item = items[static_cast<size_t>(*index)];
    if (item.size() >= kText)
        return JBR_E_TEXT_TOO_LONG;
    CopyOut(pPath, kText, item);
    ++*index;
    return ERROR_SUCCESS;
}

DWORD CControl::zelqPutEnvVarTable(const wchar_t* Script, JobType jobType, int* index, const wchar_t* path)
{
    if (!index)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    std::wstring value;
    DWORD rc = ReadText(path, kText, value, false);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::wstring file;
    rc = ScriptPath(Script, jobType, file);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The value goes to the place given by *index, which moves on only after a successful write,
    // so a caller can store a table by calling again with the same variable.
    rc = ScriptFileCode(jobscript::PutScriptListItem(file, jobscript::kEnvironmentList, *index, value));
    if (rc != ERROR_SUCCESS)
        return rc;
    ++*index;
    return ERROR_SUCCESS;
}

// The name buffer must hold 128 characters and the version buffer 32. The version is put together
// from the three numbers of the OEM record, such as "4.2.117".
DWORD CControl::zelqGetClientDetail(int* oemId, wchar_t* pAppName, wchar_t* pAppVersion)
{
    if (!oemId || !pAppName || !pAppVersion)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    JBR_OEM_INFO oem;
    GetOEMDataTCHAR(&oem);
    *oemId = static_cast<int>(oem.oemId.value);
    CopyOut(pAppName, 128, oem.oemProductName);
    wchar_t version[32];
    swprintf(version, 32, L"%lu.%lu.%lu", static_cast<unsigned long>(oem.oemMajorVersion.value),
             static_cast<unsigned long>(oem.oemMinorVersion.value), static_cast<unsigned long>(oem.oemBuildNumber.value));
    CopyOut(pAppVersion, 32, version);
    return ERROR_SUCCESS;
}

DWORD CControl::zelqTestEmail(const wchar_t* senderName, const wchar_t* senderAddr, const wchar_t* sendTo,
                              const wchar_t* sendCC, const wchar_t* smptHost, int smptAuth, int smptPort,
                              const wchar_t* smtpUser, const wchar_t* smtpPswd, int retries, int timeout, int useSSL,
                              long* bPassed)
{
    if (!bPassed)
        return JBR_E_INVALID_ARGUMENT;
    *bPassed = 0;
    VYXENG_CORE(core);
    (void)core;
    vyxmail::Server server;
    vyxmail::Message message;
    // Each text is read only while all before it were accepted, so the first bad one gives the
    // code.
    DWORD rc = ReadText(senderName, kText, message.senderName);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(senderAddr, kText, message.senderAddress, false);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(sendTo, 4096, message.to, false);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(sendCC, 4096, message.cc);
    if (rc == ERROR_SUCCESS)
        rc = ReadText(smptHost, kText, server.host, false);
    // User and password are looked at only when a login is wanted; without one they may hold
    // anything.
    if (rc == ERROR_SUCCESS && smptAuth) {
        rc = ReadText(smtpUser, kText, server.user, false);
        if (rc == ERROR_SUCCESS)
            rc = ReadText(smtpPswd, kText, server.password, false);
    }
    if (rc != ERROR_SUCCESS)
        return rc;
    if (smptAuth != 0 && smptAuth != 1)
        return JBR_E_INVALID_ARGUMENT;
    if (useSSL != 0 && useSSL != 1)
        return JBR_E_INVALID_ARGUMENT;
    server.port = smptPort;
    server.useSsl = useSSL != 0;
    server.login = smptAuth != 0;
    server.retries = retries;
    server.timeout = timeout;
    JBR_OEM_INFO oem;
    GetOEMDataTCHAR(&oem);
    // An OEM record without a product name would leave gaps in subject and text, so a general
    // wording takes its place.
    const std::wstring product = oem.oemProductName[0] ? std::wstring(oem.oemProductName) : std::wstring(L"the backup client");
    message.subject = L"Test message from " + product;
    message.body = L"This message was sent by " + product +
                   L" to test its e-mail settings.\nThe mail server accepted it, so job logs can be mailed with these settings.\n";
    vyxmail::Outcome outcome;
    rc = MailResultCode(vyxmail::SendMail(server, message, outcome));
    // Wipes this function's own copy of the password. SecureZeroMemory is used because a plain
    // memset just before the string dies may be optimized away.
    if (!server.password.empty())
        SecureZeroMemory(&server.password[0], server.password.size() * sizeof(wchar_t));
    *bPassed = rc == ERROR_SUCCESS ? 1 : 0;
    return rc;
}

DWORD CControl::zelqConfigDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                                 long* bStatus, wchar_t* pDetail)
{
    if (!bStatus || !pDetail || !pDeviceId || !pData)
        return JBR_E_INVALID_ARGUMENT;
    *bStatus = 0;
    // The given type is only checked for its range. What decides below is the type recorded for
    // the device itself.
    if (zelqType < RLX || zelqType > AMZ)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    const DWORD rc = Guarded([&]() -> DWORD {
        DeviceRecord d;
        const DWORD r = core->ResolveDevice(hSDD, pDeviceId, d);
        if (r != ERROR_SUCCESS)
            return r;
        // Only store types have data lines to save; other devices are refused before anything is
        // written.
        if (!IsStoreType(d.devtype))
            return JBR_E_NOT_SUPPORTED;
        return core->PutDeviceData(d, pData);
    });
    *bStatus = rc == ERROR_SUCCESS ? 1 : 0;
    // The detail is written for success and failure alike, but not on the argument errors above,
    // where callers must not read it.
    CopyOut(pDetail, kDetail, rc == ERROR_SUCCESS ? std::wstring(L"The device is configured.")
                                                  : CodeText(L"The device could not be configured", rc));
    return rc;
}

DWORD CControl::zelqTestDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                               long* bStatus, wchar_t* pDetail)
{
    if (!bStatus || !pDetail || !pDeviceId)
        return JBR_E_INVALID_ARGUMENT;
    *bStatus = 0;
    if (zelqType < RLX || zelqType > AMZ)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    std::wstring why;
    const DWORD rc = Guarded([&]() -> DWORD {
        DeviceRecord d;
        const wchar_t* given = pData ? JbrGetDeviceDataText(pData) : nullptr;
        // The top byte of the handle marks a device that does not exist yet, and the lower 24 bits
        // then carry its type. There is nothing to resolve, so the data lines must come from the
        // caller.
        if ((hSDD.hHandle & 0xFF000000UL) == JBR_INSTANCE_ADD_TYPE) {
            // A store being set up, before it is saved: the lines given are tried.
            d.devtype = static_cast<int>(hSDD.hHandle & 0x00FFFFFFUL);
            if (!IsStoreType(d.devtype))
                return JBR_E_INVALID_HANDLE;
            if (!given || !wcsstr(given, L"Server="))
                return JBR_E_INVALID_ARGUMENT;
        } else {
            const DWORD r = core->ResolveDevice(hSDD, pDeviceId, d);
            if (r != ERROR_SUCCESS)
                return r;
        }
        // True in every case for a store being set up, since its type and its "Server=" line were
        // checked above. Such a device has no folder, so it must not reach the file test further
        // down.
        const bool namesServer = given && wcsstr(given, L"Server=") && IsStoreType(d.devtype);
        if (IsRemoteStore(d) || namesServer) {
            // A store works when its server logs in and has (or makes) the store's folder: the
            // lines given (when they name a server) or the device's own.
            const std::wstring text = namesServer ? std::wstring(given) : d.extra;
            RemoteEndpoint endpoint;
            DWORD t = RemoteEndpointFromData(d.devtype, text, endpoint, why);
            if (t == ERROR_SUCCESS)
                t = TestRemoteStore(endpoint, why);
            return t;
        }
        // A device works when a file can be written in its folder and removed again.
        const std::wstring probe = d.folder + L"\\~vyxprobe.tmp";
        // FILE_FLAG_DELETE_ON_CLOSE ties the file to its handle, so CloseHandle removes it and no
        // separate delete can be forgotten. CREATE_ALWAYS replaces a leftover of the same name.
        HANDLE f = CreateFileW(LongPath(probe).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, NULL);
        // The cause is looked up only after the failure, to tell a missing folder from one that
        // cannot be written.
        if (f == INVALID_HANDLE_VALUE)
            return FolderExists(d.folder) ? JBR_E_IO : JBR_E_FOLDER_NOT_FOUND;
        CloseHandle(f);
        return ERROR_SUCCESS;
    });
    *bStatus = rc == ERROR_SUCCESS ? 1 : 0;
    // The remote test explains itself in why, which is preferred to the bare code. The folder test
    // leaves it empty.
    CopyOut(pDetail, kDetail, rc == ERROR_SUCCESS ? std::wstring(L"The device can be reached and written.")
                              : why.empty()       ? CodeText(L"The device cannot be used", rc)
                                                  : L"The device cannot be used: " + why + L".");
    return rc;
}

DWORD CControl::zelqGetDRPaths(long asRoot, int diskNum, int itemNum, wchar_t* pPath, long* bStatus, wchar_t* pDetail)
{
    if (!pPath || !bStatus || !pDetail)
        return JBR_E_INVALID_ARGUMENT;
    *bStatus = 0;
    // Both texts are emptied before the numbers are checked, so a caller that shows them after an
    // error does not show old contents.
    CopyOut(pPath, kDetail, std::wstring());
    CopyOut(pDetail, kDetail, std::wstring());
    if (diskNum < 0 || itemNum < 0)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    (void)core;
    return Guarded([&]() -> DWORD {
        const std::vector<DrDisk> disks = ListDrDisks();
        // diskNum is a position in the list, not the system's disk number. With volumes on disks 0
        // and 2 only, diskNum 1 means disk 2, and the detail text names the real number.
        if (static_cast<size_t>(diskNum) >= disks.size()) {
            CopyOut(pDetail, kDetail, L"This machine has " + std::to_wstring(disks.size()) + L" disk(s) with volumes; there is no disk " +
                                          std::to_wstring(diskNum) + L".");
            return JBR_S_NO_MORE_ITEMS;
        }
        const DrDisk& disk = disks[static_cast<size_t>(diskNum)];
        if (static_cast<size_t>(itemNum) >= disk.volumes.size()) {
            CopyOut(pDetail, kDetail, L"Disk " + std::to_wstring(disk.number) + L" has " + std::to_wstring(disk.volumes.size()) +
                                          L" volume(s); there is no volume " + std::to_wstring(itemNum) + L".");
            return JBR_S_NO_MORE_ITEMS;
        }
        const DrVolume& v = disk.volumes[static_cast<size_t>(itemNum)];
        // A volume without a mount path has no root to give, so its volume name is returned even
        // when asRoot is set.
        CopyOut(pPath, kDetail, asRoot && !v.root.empty() ? v.root : v.name);
        std::wstring detail = L"Disk " + std::to_wstring(disk.number);
        if (disk.size)
            detail += L" (" + SizeText(disk.size) + L")";
        detail += L", volume " + std::to_wstring(itemNum) + L": " + (v.root.empty() ? v.name : v.root);
        if (!v.label.empty())
            detail += L" \"" + v.label + L"\"";
        if (!v.fileSystem.empty())
            detail += L", " + v.fileSystem;
        if (v.size)
            detail += L", " + SizeText(v.size);
        CopyOut(pDetail, kDetail, detail);
        *bStatus = 1;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::zelqGetClientProperty(int zelqType, const wchar_t* pLabel, std::wstring& value, long* bStatus,
                                      std::wstring& detail)
{
    if (!bStatus)
        return JBR_E_INVALID_ARGUMENT;
    *bStatus = 0;
    VYXENG_CORE(core);
    (void)core;
    std::wstring label;
    DWORD rc = ReadText(pLabel, 4096, label, false);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (label.empty())
        return JBR_E_INVALID_ARGUMENT;
    // Emptied before the lookup, so a property that is not found leaves no earlier value behind.
    value.clear();
    switch (zelqType) {
    case zelqPropTypeIni: {
        // "section\key" of "$prefix$config.ini", or a key of its section "configuration".
        std::wstring section = L"configuration", key = label;
        // The first backslash divides: "mail\host" asks for key "host" of section "mail", and
        // "a\b\c" for key "b\c" of section "a".
        const size_t slash = label.find(L'\\');
        if (slash != std::wstring::npos) {
            section = label.substr(0, slash);
            key = label.substr(slash + 1);
        }
        HSVCPROFILE profile = NULL;
        if (SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$config.ini", &profile) != ERROR_SUCCESS) {
            detail = L"The settings file cannot be opened.";
            return JBR_E_IO;
        }
        char text[4096];
        // The default the lookup returns for an absent key. An empty default could not be told
        // from a setting that is present but empty.
        const char kMissing[] = "\x01";
        rc = SvcGetProfileString(profile, ToUtf8(section).c_str(), ToUtf8(key).c_str(), kMissing, sizeof(text), text);
        // Released before the result is judged, so that both outcomes give the profile back.
        SvcReleaseProfile(profile);
        if (rc != ERROR_SUCCESS || strcmp(text, kMissing) == 0) {
            detail = L"No such setting.";
            return JBR_E_UNKNOWN_OBJECT;
        }
        value = FromUtf8(text);
        break;
    }
    case zelqPropTypeOem: {
        JBR_OEM_INFO oem;
        GetOEMDataTCHAR(&oem);
        // Each row sets either text or number and leaves the other null; the loop below relies on
        // that when it picks the value.
        struct Field
        {
            const wchar_t* name;
            const WCHAR* text;
            const Dword* number;
        };
        const Field fields[] = {
            {L"oemId", nullptr, &oem.oemId}, {L"oemBuildNumber", nullptr, &oem.oemBuildNumber},
            {L"oemMajorVersion", nullptr, &oem.oemMajorVersion}, {L"oemMinorVersion", nullptr, &oem.oemMinorVersion},
            {L"oemProductPrefix", oem.oemProductPrefix, nullptr}, {L"oemCompanyShortName", oem.oemCompanyShortName, nullptr},
            {L"oemCompanyFullName", oem.oemCompanyFullName, nullptr}, {L"oemProductName", oem.oemProductName, nullptr},
            {L"oemGuiName", oem.oemGuiName, nullptr}, {L"oemServiceName", oem.oemServiceName, nullptr},
            {L"oemTrayName", oem.oemTrayName, nullptr}, {L"oemScriptExt", oem.oemScriptExt, nullptr},
            {L"companyURL", oem.companyURL, nullptr}, {L"webUpdates", oem.webUpdates, nullptr},
        };
        bool found = false;
        for (const Field& f : fields)
            if (SameText(label, f.name)) {
                value = f.text ? std::wstring(f.text) : std::to_wstring(f.number->value);
                found = true;
            }
        if (!found) {
            detail = L"No such field of the OEM record.";
            return JBR_E_UNKNOWN_OBJECT;
        }
        break;
    }
    case zelqPropTypeReg: {
        wchar_t text[4096];
        DWORD size = sizeof(text), type = 0;
        // The flags admit only strings and DWORDs, so another type fails as if the value were
        // absent. RegGetValueW makes sure a string ends with a terminator, which the conversion
        // below needs.
        const LONG r = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Zelqtek\\Zelq Online Backup", label.c_str(),
                                    RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, text, &size);
        if (r != ERROR_SUCCESS) {
            detail = L"No such registry value.";
            return JBR_E_UNKNOWN_OBJECT;
        }
        DWORD number = 0;
        // The number is copied out of the text buffer and not read through a cast pointer. It
        // means something only for a REG_DWORD; for a string it is ignored.
        memcpy(&number, text, sizeof(number));
        value = type == REG_DWORD ? std::to_wstring(number) : std::wstring(text);
        break;
    }
    default:
        detail = L"This kind of property is not known.";
        return JBR_E_NOT_SUPPORTED;
    }
    *bStatus = 1;
    // Reached only by the cases that found a value, as each failure has returned with its own
    // detail.
    detail.clear();
    return ERROR_SUCCESS;
}

DWORD CControl::zelqConfigTempFolderRLX(const wchar_t* pFolder, long* bStatus, wchar_t* pDetail)
{
    if (!bStatus || !pDetail)
        return JBR_E_INVALID_ARGUMENT;
    *bStatus = 0;
    VYXENG_CORE(core);
    std::wstring folder;
    DWORD rc = ReadText(pFolder, 4096, folder, false);
    if (rc == ERROR_SUCCESS) {
        // Only an absolute folder, named without "." or ".." parts.
        std::vector<std::wstring> names;
        // The parts are checked in the text as the caller gave it, before FullPath works on it. A
        // relative folder is refused because its meaning would hang on the current directory of
        // the process.
        if ((!IsDrivePath(folder) && !IsNetworkPath(folder)) || SplitObjectPath(folder, names) != ERROR_SUCCESS)
            rc = JBR_E_INVALID_ARGUMENT;
    }
    if (rc == ERROR_SUCCESS) {
        folder = FullPath(folder);
        // The folder must exist already; it is not created here.
        rc = folder.empty() ? JBR_E_INVALID_ARGUMENT : FolderExists(folder) ? ERROR_SUCCESS : JBR_E_FOLDER_NOT_FOUND;
    }
    // Saved only after all checks, so a refused folder leaves the earlier setting in force.
    if (rc == ERROR_SUCCESS)
        rc = Guarded([&]() -> DWORD {
            core->PutSetting("onlineTempFolder", folder);
            return ERROR_SUCCESS;
        });
    *bStatus = rc == ERROR_SUCCESS ? 1 : 0;
    CopyOut(pDetail, kDetail, rc == ERROR_SUCCESS ? L"The online device's temporary folder is " + folder + L"."
                                                  : CodeText(L"The temporary folder cannot be used", rc));
    return rc;
}
