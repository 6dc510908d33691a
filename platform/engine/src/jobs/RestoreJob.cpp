// Restore jobs: the selected stored objects written back, to where they came from or below a
// redirect folder, under the script's overwrite rule.
//
// Which versions: the session the script names (a chosen version), or else the newest versions
// backed up at or before SessionLogicalId (0: the latest) and, when MediaLogicalId is set, not
// before it (a range). The versions are read from the device's catalogue and media directly (each
// medium opened once for the job); every file lands through a temporary name. A stored name that
// would lead outside the target (a "..", a drive or a stream further in) is refused and logged;
// nothing is written for it.
//
// The restore pane leaves two choices for the job in the support library's data folder:
// "verinfo.tmp", the versions checked for single files (a section per stored path: cnt, max and
// "Version.<row>" = a backup time), and "rnginfo.tmp", a range chosen on a folder of the online
// store (section "settings": RangeMode 1, RangeType JBR_RANGE_*, RangeDate a backup time). Of a
// file's checked versions the newest goes in place, the others beside it with their backup time
// in the name; a range replaces the script's choice of versions for an online-store restore.
#include "Jobs.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"
#include "../FileSecurity.h"
#include "../RestoreRange.h"
#include "../TempJournal.h"
#include "../VMwareSource.h"
#include "../remote/RemoteMedium.h"

#include "CJobScript.h"

#include <winternl.h>

#include <algorithm>
#include <map>
#include <set>
#include <time.h>

namespace vyxeng {

namespace {

// A file's name with a backup time in it, before its extension: "a (2020-09-13 14-26-40).txt".
std::wstring BesideName(const std::wstring& target, LONGLONG backupTime)
{
    const size_t slash = target.find_last_of(L'\\');
    const size_t dot = target.find_last_of(L'.');
    const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1) ? dot : target.size();
    const __time64_t t = static_cast<__time64_t>(backupTime);
    struct tm local;
    wchar_t stamp[40] = L"";
    if (_localtime64_s(&local, &t) == 0)
        wcsftime(stamp, 40, L" (%Y-%m-%d %H-%M-%S)", &local);
    else
        swprintf(stamp, 40, L" (%lld)", static_cast<long long>(backupTime));
    return target.substr(0, at) + stamp + target.substr(at);
}

// The files the sessions of a view hold by their own counts: the chosen session's, or those of
// the sessions backed up within a device-wide view's times (the caller holds the catalogue's lock).
long long FilesInView(CCatalogue& catalogue, const CatalogueView& view)
{
    // Each statement is given only the values it names.
    if (view.session) {
        CSqlStmt q(catalogue.Db(), "SELECT coalesce(sum(files), 0) FROM sessions WHERE id = ?1");
        q.Bind(1, view.session);
        return q.Step() ? q.Int(0) : 0;
    }
    CSqlStmt q(catalogue.Db(), "SELECT coalesce(sum(files), 0) FROM sessions WHERE setid BETWEEN ?1 AND ?2");
    q.Bind(1, static_cast<long long>(view.oldest)).Bind(2, static_cast<long long>(view.newest));
    return q.Step() ? q.Int(0) : 0;
}

// The checked versions of the files among the items: the newest stands for the file, the
// others follow it as further items to put beside it. Files without a choice stay as they are.
void ApplyVersionChoices(CJobContext& job, CCatalogue& catalogue, std::vector<StoredItem>& items)
{
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_DATA, kVersionFile, &profile) != ERROR_SUCCESS)
        return;
    // Read once under one lock of the file, not twice for every file restored.
    const bool held = SvcBeginProfileUpdate(profile) == ERROR_SUCCESS;
    std::vector<StoredItem> out;
    out.reserve(items.size());
    for (const StoredItem& item : items) {
        const std::set<DWORD> times = item.container ? std::set<DWORD>() : CheckedVersions(profile, item.path);
        if (times.empty()) {
            out.push_back(item);
            continue;
        }
        std::vector<VersionRow> chosen;
        {
            std::lock_guard<std::mutex> cl(catalogue.Lock());
            for (const VersionRow& v : catalogue.Versions(item.node))
                if (!v.implicit && v.position >= 0 && times.count(static_cast<DWORD>(v.btime & 0xFFFFFFFF)))
                    chosen.push_back(v);
        }
        if (chosen.empty()) {
            job.Warning(L"None of the versions chosen for the file is stored; the version shown is restored: " + item.path);
            out.push_back(item);
            continue;
        }
        std::sort(chosen.begin(), chosen.end(), [](const VersionRow& a, const VersionRow& b) { return a.btime > b.btime; });
        for (size_t i = 0; i < chosen.size(); ++i) {
            StoredItem version = item;
            version.session = chosen[i].session;
            version.position = chosen[i].position;
            version.modified = chosen[i].mtime;
            version.size = chosen[i].size;
            version.attributes = chosen[i].attrib & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
            version.besideTime = i == 0 ? 0 : chosen[i].btime;
            out.push_back(version);
        }
    }
    if (held)
        SvcEndProfileUpdate(profile, FALSE);
    SvcReleaseProfile(profile);
    items.swap(out);
}

// What stands in the folders a restore writes into: a folder is listed once, when its first
// target comes (the targets of a folder come together), in place of a look at each target; a
// folder that is not there holds nothing. The folder its files are being written into is held
// open, so that each file is made and named relative to it and the system does not walk the
// whole path again for every file.
class CTargetFolders
{
public:
    struct Entry
    {
        DWORD attributes = 0;
        LONGLONG modified = 0;
    };

    CTargetFolders() = default;
    CTargetFolders(const CTargetFolders&) = delete;
    CTargetFolders& operator=(const CTargetFolders&) = delete;
    ~CTargetFolders() { CloseFolder(); }

    // Whether something stands under the target's name, and what.
    bool Look(const std::wstring& target, Entry& entry)
    {
        const std::wstring parent = ParentOf(target);
        if (parent != m_folder) {
            CloseFolder();
            m_folder = parent;
            m_exists = false;
            m_entries.clear();
            WIN32_FIND_DATAW data;
            HANDLE h = FindFirstFileExW(LongPath(parent + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                        NULL, FIND_FIRST_EX_LARGE_FETCH);
            if (h != INVALID_HANDLE_VALUE) {
                m_exists = true;
                do {
                    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0)
                        continue;
                    Entry e;
                    e.attributes = data.dwFileAttributes;
                    e.modified = FromFileTime(data.ftLastWriteTime);
                    m_entries[FoldKey(data.cFileName)] = e;
                } while (FindNextFileW(h, &data));
                FindClose(h);
            } else {
                m_exists = FolderExists(parent);  // listed nothing, but there (an empty folder)
            }
        }
        const auto it = m_entries.find(FoldKey(target.substr(parent.size() + 1)));
        if (it == m_entries.end())
            return false;
        entry = it->second;
        return true;
    }
    // Whether the folder of the target last looked at is there (made or found).
    bool FolderThere() const { return m_exists; }
    void FolderMade() { m_exists = true; }
    // The folder of a file of the folder last looked at, open for making and naming files in it;
    // null when it cannot be opened (files are then made by their full names).
    HANDLE FolderOf(const std::wstring& path)
    {
        if (ParentOf(path) != m_folder)
            return NULL;
        if (!m_opened && m_exists) {
            m_opened = true;
            m_handle = CreateFileW(LongPath(m_folder).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, NULL);
            if (m_handle == INVALID_HANDLE_VALUE)
                m_handle = NULL;
        }
        return m_handle;
    }

private:
    void CloseFolder()
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = NULL;
        m_opened = false;
    }

    std::wstring m_folder;
    bool m_exists = false;
    std::map<std::wstring, Entry> m_entries;  // by folded name
    HANDLE m_handle = NULL;
    bool m_opened = false;
};

// The name of a file in a folder as the system's own calls take it: relative to the open folder,
// or the full name in the system's form when there is no folder.
std::wstring SystemName(HANDLE folder, const std::wstring& path)
{
    if (folder)
        return path.substr(path.find_last_of(L'\\') + 1);
    std::wstring name = LongPath(path);
    if (name.compare(0, 4, L"\\\\?\\") != 0)
        return std::wstring();
    name.replace(0, 4, L"\\??\\");
    return name;
}

// What a restored file's handle may do besides writing and renaming: give it its security.
const DWORD kSecurityAccess = READ_CONTROL | WRITE_DAC | WRITE_OWNER;

// Makes (or empties) a temporary file for writing, in the open folder when there is one; with
// `extra`, the handle also has that access.
HANDLE CreateTemporaryWith(HANDLE folder, const std::wstring& temp, DWORD extra)
{
    if (!folder)
        return CreateFileW(LongPath(temp).c_str(), GENERIC_WRITE | DELETE | extra, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    std::wstring leaf = SystemName(folder, temp);
    if (leaf.empty() || leaf.size() > 32767)
        return INVALID_HANDLE_VALUE;
    UNICODE_STRING name;
    name.Buffer = &leaf[0];
    name.Length = static_cast<USHORT>(leaf.size() * sizeof(wchar_t));
    name.MaximumLength = name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, folder, NULL);
    IO_STATUS_BLOCK io = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    // What CreateFileW makes of CREATE_ALWAYS, no sharing and sequential reading.
    const NTSTATUS status = NtCreateFile(&file, GENERIC_WRITE | DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | extra, &attributes, &io,
                                         NULL, FILE_ATTRIBUTE_NORMAL, 0, FILE_OVERWRITE_IF,
                                         FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY, NULL, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// A temporary file as CreateTemporaryWith makes it; with `security`, its handle may also give it
// its security when the account may (`withSecurity` says whether it may).
HANDLE CreateTemporary(HANDLE folder, const std::wstring& temp, bool security, bool& withSecurity)
{
    withSecurity = false;
    if (security) {
        HANDLE file = CreateTemporaryWith(folder, temp, kSecurityAccess);
        if (file != INVALID_HANDLE_VALUE) {
            withSecurity = true;
            return file;
        }
        if (GetLastError() != ERROR_ACCESS_DENIED)
            return file;
    }
    return CreateTemporaryWith(folder, temp, 0);
}

// Gives the file of an open handle the target's name (replacing what is there), on the handle
// itself, relative to the open folder when there is one. False when the system cannot, and the
// caller renames by name instead. (The native call, as SetFileInformationByHandle does not take a
// folder everywhere.)
bool RenameOpenFile(HANDLE file, HANDLE folder, const std::wstring& target)
{
    const std::wstring name = SystemName(folder, target);
    if (name.empty())
        return false;
    const DWORD bytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = folder;
    info->FileNameLength = bytes;
    memcpy(info->FileName, name.data(), bytes);
    IO_STATUS_BLOCK io = {};
    return NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()), FileRenameInformation) >= 0;
}

// Writes a stored file's bytes to a temporary file beside the target and puts it in place only
// when they are all there and checked; the file in place stays as it was otherwise. The file
// takes its name, time and attributes through the handle it was written with. Its stored
// security descriptor comes back (empty when none was stored). With `giveSecurity` the file is
// given that descriptor through the same handle when it may be (`given` says whether it was, and
// `outcome` what became of it); otherwise the caller gives it by name.
DWORD RestoreFile(CMediumReader& reader, const StoredItem& item, const std::wstring& target, CTargetFolders& folders,
                  const CTargetFolders::Entry* there, LONGLONG& size, std::vector<BYTE>& security, bool giveSecurity, bool& given,
                  SecurityOutcome& outcome)
{
    given = false;
    if (item.position < 0)
        return JBR_E_NO_DATA;
    DWORD rc = ERROR_SUCCESS;
    CMediumFile* medium = reader.For(item.session, rc);
    if (!medium)
        return rc;
    if (!folders.FolderThere()) {
        if (CreateFolderTree(ParentOf(target)) != ERROR_SUCCESS)
            return JBR_E_IO;
        folders.FolderMade();
    }
    const std::wstring temp = TemporaryNameOf(target);
    HANDLE folder = folders.FolderOf(temp);
    bool withSecurity = false;
    HANDLE out = CreateTemporary(folder, temp, giveSecurity, withSecurity);
    if (out == INVALID_HANDLE_VALUE && folder) {
        folder = NULL;  // made by its full name
        out = CreateTemporary(folder, temp, giveSecurity, withSecurity);
    }
    if (out == INVALID_HANDLE_VALUE)
        return JBR_E_IO;
    CJobContext::TemporaryMade(temp);
    MediumObjectRecord record;
    rc = medium->ReadObject(item.position, record, out, reader.Coder(item.session));
    if (rc == ERROR_SUCCESS && item.modified > 0) {
        const FILETIME ft = ToFileTime(item.modified);
        SetFileTime(out, NULL, NULL, &ft);
    }
    bool placed = false;
    if (rc == ERROR_SUCCESS) {
        if (there && (there->attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(LongPath(target).c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file is replaced too
        placed = RenameOpenFile(out, folder, target) || (folder && RenameOpenFile(out, NULL, target));
    }
    const DWORD attributes = item.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    bool attributesSet = attributes == FILE_ATTRIBUTE_ARCHIVE;  // what a new file has already
    if (placed) {
        // In place: its attributes, then its security, through the handle (the access list given
        // may keep the job out of the file afterwards; the handle's rights were granted before it).
        if (!attributesSet) {
            FILE_BASIC_INFO basic = {};
            basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
            attributesSet = SetFileInformationByHandle(out, FileBasicInfo, &basic, sizeof(basic)) != FALSE;
        }
        if (withSecurity && attributesSet && !record.security.empty()) {
            outcome = ApplyHandleSecurity(out, record.security);
            given = true;
        }
    }
    CloseHandle(out);
    if (rc == ERROR_SUCCESS && !placed &&
        !MoveFileExW(LongPath(temp).c_str(), LongPath(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        rc = JBR_E_IO;
    if (rc != ERROR_SUCCESS) {
        DeleteFileW(LongPath(temp).c_str());
        return rc;
    }
    if (!attributesSet)
        SetFileAttributesW(LongPath(target).c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    size = record.size;
    security.swap(record.security);
    return ERROR_SUCCESS;
}

// Where the objects of the VMware branch go. To the original place a machine's files land in a work
// folder of their own and the plug-in imports them once they are all there; redirected, they are
// written below the folder as "VMware\<server>\<machine>\<file>" (a ':' of a server's port becomes '_').
class CVMwareImports
{
public:
    CVMwareImports(bool redirect, const std::wstring& folder) : m_redirect(redirect), m_folder(folder) {}
    ~CVMwareImports()
    {
        for (const auto& s : m_slots)
            RemoveVMwareWorkFolder(s.second.folder);
    }

    // -1: not of this branch; 0: refused; 1: target set (empty for a container with no folder to make).
    int Place(CJobContext& job, const std::wstring& path, bool container, std::wstring& target)
    {
        std::vector<std::wstring> names;
        if (!SplitVMwarePath(path, names))
            return -1;
        target.clear();
        if (names.size() > 4 || (!container && names.size() != 4))
            return 0;
        for (size_t i = 1; i < names.size(); ++i)
            if (!IsPlainFileName(i == 1 ? PortFree(names[i]) : names[i]))
                return 0;
        if (m_redirect) {
            target = m_folder + L"\\" + names[0];
            for (size_t i = 1; i < names.size(); ++i)
                target += L"\\" + (i == 1 ? PortFree(names[i]) : names[i]);
            return 1;
        }
        if (container)
            return 1;
        const std::wstring key = FoldKey(names[1] + L"\\" + names[2]);
        auto it = m_slots.find(key);
        if (it == m_slots.end()) {
            Slot slot;
            slot.server = names[1];
            slot.machine = names[2];
            std::wstring error;
            slot.folder = NewVMwareWorkFolder(error);
            if (slot.folder.empty()) {
                job.Error(L"The virtual machine " + slot.machine + L" cannot be restored: " + error);
                return 0;
            }
            it = m_slots.insert(std::make_pair(key, slot)).first;
        }
        target = it->second.folder + L"\\" + names[3];
        return 1;
    }

    // A file of a machine that could not be written: the machine is not imported half.
    void Failed(const std::wstring& target)
    {
        for (auto& s : m_slots)
            if (target.compare(0, s.second.folder.size() + 1, s.second.folder + L"\\") == 0)
                s.second.failed = true;
    }

    // The machines whose files were written, imported through the plug-in.
    void Import(CJobContext& job)
    {
        for (const auto& s : m_slots) {
            const Slot& slot = s.second;
            if (slot.failed) {
                job.Error(L"The virtual machine " + slot.machine + L" was not restored to the VMware server " +
                          slot.server + L": not all of its files could be read back");
                continue;
            }
            VMwareServer server;
            std::wstring error;
            if (!FindVMwareServer(slot.server, server)) {
                job.Error(L"The virtual machine " + slot.machine + L" was not restored: the VMware server " + slot.server +
                          L" is not in the list of servers");
                continue;
            }
            job.Info(L"Importing the virtual machine " + slot.machine + L" into the VMware server " + slot.server);
            if (VMwareImport(server, slot.machine, slot.folder, error))
                job.Info(L"Restored the virtual machine " + slot.machine + L" to the VMware server " + slot.server);
            else
                job.Error(L"The virtual machine " + slot.machine + L" was not restored to the VMware server " + slot.server +
                          L": " + error);
        }
    }

private:
    static std::wstring PortFree(std::wstring name)
    {
        for (wchar_t& c : name)
            if (c == L':')
                c = L'_';
        return name;
    }
    struct Slot
    {
        std::wstring server, machine, folder;
        bool failed = false;
    };
    bool m_redirect;
    std::wstring m_folder;
    std::map<std::wstring, Slot> m_slots;
};

// Where the restored objects go: a VMware object where the plug-in takes it, any other below
// the redirect folder or to its original place; false when its stored name would lead outside.
class CRestorePlaces
{
public:
    CRestorePlaces(CVMwareImports& vmware, bool redirect, const std::wstring& folder)
        : m_vmware(vmware), m_redirect(redirect), m_folder(folder)
    {
    }

    bool Place(CJobContext& job, const StoredItem& item, std::wstring& target)
    {
        const int vmware = m_vmware.Place(job, item.path, item.container, target);
        if (vmware == 0)
            return false;
        return vmware > 0 || (m_redirect ? TargetBelow(m_folder, item.path, target) : OriginalTarget(item.path, target));
    }

    // The place a version is written to: a version put beside the file has its backup time in its name.
    bool Of(CJobContext& job, const StoredItem& item, std::wstring& target)
    {
        if (!Place(job, item, target))
            return false;
        if (item.besideTime != 0)
            target = BesideName(target, item.besideTime);
        return true;
    }

private:
    CVMwareImports& m_vmware;
    bool m_redirect;
    std::wstring m_folder;
};

// Gives the restored files and folders their stored security (RestoreACL): a file its own as it
// is put in place, the folders theirs once every file is in (a folder's access list may keep the
// job out of it). What the file system does not hold as stored afterwards is a warning naming
// the object; objects stored without security keep the security of the folder they were restored
// to, and the log says once how many.
class CSecurityRestore
{
public:
    explicit CSecurityRestore(bool on) : m_on(on) {}
    bool On() const { return m_on; }

    void Apply(CJobContext& job, const std::wstring& target, const std::vector<BYTE>& security)
    {
        if (!m_on)
            return;
        if (security.empty()) {
            ++m_without;
            return;
        }
        Report(job, target, ApplySecurity(target, security));
    }

    // What became of a descriptor given to the object already (through its handle).
    void Report(CJobContext& job, const std::wstring& target, const SecurityOutcome& o)
    {
        if (o.missed == 0)
            return;
        if (o.error != 0)
            job.Warning(L"The security of " + target + L" was not restored: " + SecurityPartsText(o.missed) +
                        L" could not be set (Windows error " + std::to_wstring(o.error) + L")");
        else
            job.Warning(L"The security of " + target + L" was not restored as stored: the file system did not keep " +
                        SecurityPartsText(o.missed));
    }

    // A stored folder of the selection, whose security follows once the files are in.
    void AddFolder(const StoredItem& item)
    {
        if (m_on && item.position >= 0)
            m_folders.push_back(item);
    }

    // The folders' security, deepest first, on the folders that are there (made or found).
    void ApplyFolders(CJobContext& job, CRestorePlaces& places, CMediumReader& reader)
    {
        std::sort(m_folders.begin(), m_folders.end(),
                  [](const StoredItem& a, const StoredItem& b) { return a.path.size() > b.path.size(); });
        for (const StoredItem& item : m_folders) {
            std::wstring target;
            if (job.StopRequested() || !places.Of(job, item, target) || target.empty() || !FolderExists(target))
                continue;
            DWORD rc = ERROR_SUCCESS;
            CMediumFile* medium = reader.For(item.session, rc);
            MediumObjectRecord record;
            if (medium)
                rc = medium->ReadObject(item.position, record, INVALID_HANDLE_VALUE);
            if (rc != ERROR_SUCCESS) {
                job.Warning(L"The security of " + target + L" was not restored: its record cannot be read (" + CodeText(rc) + L")");
                continue;
            }
            Apply(job, target, record.security);
        }
    }

    void Report(CJobContext& job)
    {
        if (m_on && m_without > 0)
            job.Info(std::to_wstring(m_without) + L" of the restored objects were stored without their security: they have "
                                                  L"the security of the folder they were restored to");
    }

private:
    bool m_on;
    std::vector<StoredItem> m_folders;
    long long m_without = 0;
};

// The folder the job restores to when it redirects (made when it is not there), else empty.
DWORD PrepareRestoreFolder(CJobContext& job, bool redirect, std::wstring& folder)
{
    const CJobScript& script = job.Script();
    if (!redirect) {
        job.Info(L"Restoring to the original places");
        return ERROR_SUCCESS;
    }
    folder = FullPath(std::wstring(script.RestoreRedirect.GetString()));
    if (folder.empty() || (!IsDrivePath(folder) && !IsNetworkPath(folder))) {
        job.Error(L"The restore folder is not a folder of this machine: " + std::wstring(script.RestoreRedirect.GetString()));
        return JBR_E_INVALID_ARGUMENT;
    }
    if (CreateFolderTree(folder) != ERROR_SUCCESS) {
        job.Error(L"The restore folder cannot be made: " + folder);
        return JBR_E_FOLDER_NOT_FOUND;
    }
    job.Info(L"Restoring to " + folder);
    return ERROR_SUCCESS;
}

// The versions at SessionLogicalId, none from before MediaLogicalId.
void ViewByTimes(const CJobScript& script, CatalogueView& view)
{
    if (script.SessionLogicalId > 0)
        view.newest = script.SessionLogicalId;
    if (script.MediaLogicalId > 0 && script.MediaLogicalId <= view.newest)
        view.oldest = script.MediaLogicalId;
}

// The versions the script asks for: of the synthetic session, of a chosen session, or by times.
DWORD ChooseScriptVersions(CJobContext& job, const JBR_DEVICE& device, const DeviceRecord& record,
                           std::shared_ptr<CCatalogue>& catalogue, CatalogueView& view)
{
    const CJobScript& script = job.Script();
    if (IsSyntheticId(script.SessionId, JBR_ID_SESSION)) {
        // The synthetic session: the state at SessionLogicalId, nothing from before MediaLogicalId.
        DeviceRecord d;
        MediaRow m;
        SessionRow all;
        SdsId id = script.SessionId;
        const DWORD rc = ResolveSynthetic(job.Core(), device.hSDD, &id, d, m, all);
        if (rc != ERROR_SUCCESS) {
            job.Error(L"The device holds no complete session to restore from (" + CodeText(rc) + L")");
            return rc;
        }
        catalogue = job.Core().Catalogue(record.number);
        ViewByTimes(script, view);
        job.Info(L"Restoring the state at backup time " + std::to_wstring(view.newest));
    } else if (!IsZeroId(script.SessionId)) {
        // A chosen version: the session the script names.
        DeviceRecord d;
        MediaRow m;
        SessionRow chosen;
        SdsId id = script.SessionId;
        const DWORD rc = ResolveSession(job.Core(), device.hSDD, &id, d, catalogue, m, chosen);
        if (rc != ERROR_SUCCESS) {
            job.Error(L"The session to restore from is not on the device (" + CodeText(rc) + L")");
            return rc;
        }
        view.session = chosen.id;
        job.Info(L"Restoring from session " + chosen.name);
    } else {
        catalogue = job.Core().Catalogue(record.number);
        ViewByTimes(script, view);
    }
    return ERROR_SUCCESS;
}

// A range chosen on the online store, anchored at one of its backup times.
void ApplyRestoreRange(CJobContext& job, const DeviceRecord& record, std::shared_ptr<CCatalogue>& catalogue,
                       CatalogueView& view)
{
    if (record.devtype != JBR_DEVTYPE_ONLINE)
        return;
    CatalogueView ranged;
    std::wstring what;
    const RangeChoice range = ReadRestoreRange(ranged, what);
    if (range == RANGE_INVALID) {
        job.Warning(L"The restore range names no backup time; the versions of the job are restored");
    } else if (range == RANGE_ON) {
        job.Info(L"Restoring the range: " + what);
        view = ranged;
        catalogue = job.Core().Catalogue(record.number);
    }
}

// The stored objects the selection takes; false when the job was stopped.
bool ScanStored(CJobContext& job, CCatalogue& catalogue, const CatalogueView& view, CRestorePlaces& places,
                CSecurityRestore& security, std::vector<StoredItem>& items)
{
    const CJobScript& script = job.Script();
    const bool filters = script.GetFilterCount() > 0;
    return WalkCatalogue(job, catalogue, view, [&](const StoredItem& item) -> bool {
        const unsigned long state = StoredState(job, item);
        if (state == SEL_STATE_EXCLUDED)
            return false;
        if (item.container && (state & (SEL_STATE_UNDER_SELECTED | SEL_STATE_NODE))) {
            std::wstring target;
            if (!places.Place(job, item, target)) {
                // Nothing below a folder that cannot be placed is restored.
                job.Error(L"Refused: the stored name would lead outside the restore target: " + item.path);
                return false;
            }
        }
        if (item.container) {
            if (state & SEL_STATE_UNDER_SELECTED) {
                if (script.RestoreEmptyFolder)
                    items.push_back(item);
                security.AddFolder(item);
                return true;
            }
            return (state & SEL_STATE_NODE) || filters;
        }
        if ((state & SEL_STATE_SELECTED) == SEL_STATE_SELECTED || state == SEL_STATE_BY_FILTER)
            items.push_back(item);
        return false;
    });
}

// Nothing found where the sessions' own counts say files are: a catalogue that does not agree
// with itself, or a selection that names nothing of them. Not a success.
DWORD CheckNothingHeld(CJobContext& job, CCatalogue& catalogue, const CatalogueView& view)
{
    long long held = 0;
    {
        std::lock_guard<std::mutex> cl(catalogue.Lock());
        held = FilesInView(catalogue, view);
    }
    if (held > 0) {
        job.Error(L"Nothing was restored: the selection takes none of the " + std::to_wstring(held) +
                  L" files the backup holds");
        return JBR_E_UNKNOWN_OBJECT;
    }
    return ERROR_SUCCESS;
}

void CountFiles(const std::vector<StoredItem>& items, LONGLONG& files, LONGLONG& bytes)
{
    files = 0;
    bytes = 0;
    for (const StoredItem& item : items)
        if (!item.container) {
            ++files;
            bytes += item.size;
        }
}

// The keys of the encrypted sessions the files come from.
DWORD OpenSessionKeys(CJobContext& job, CMediumReader& reader, const std::vector<StoredItem>& items)
{
    std::set<long long> sessions;
    for (const StoredItem& item : items)
        if (!item.container && item.position >= 0)
            sessions.insert(item.session);
    return reader.OpenKeys(job, sessions);
}

const wchar_t kNotNoted[] = L"The restore's temporary files cannot be noted: a killed job would leave them behind";

// Notes the temporary names of the next batch of files, from the index on; the index the batch
// ends at.
size_t NoteTemporariesAhead(CJobContext& job, CTempJournal& journal, const std::vector<StoredItem>& items, size_t index,
                            CRestorePlaces& places)
{
    const size_t kNoteAhead = 256;
    std::vector<std::wstring> temporaries;
    const size_t notedUpTo = std::min(items.size(), index + kNoteAhead);
    for (size_t i = index; i < notedUpTo; ++i) {
        std::wstring t;
        if (!items[i].container && places.Of(job, items[i], t))
            temporaries.push_back(TemporaryNameOf(t));
    }
    if (journal.Note(temporaries) != ERROR_SUCCESS) {
        job.Warning(kNotNoted);
        journal.Close();
    }
    return notedUpTo;
}

// What a restore works with while it writes.
struct RestoreRun
{
    CJobContext& job;
    const DeviceRecord& record;
    const std::vector<StoredItem>& items;
    CRestorePlaces& places;
    CVMwareImports& vmware;
    CMediumReader& reader;
    CTargetFolders& folders;
    CSecurityRestore& security;
};

// A remote store whose server cannot be reached: every further file would wait out the same
// time-outs again, so the restore ends here.
bool ServerLost(const DeviceRecord& record, DWORD rc)
{
    return IsRemoteStore(record) && (rc == JBR_E_NO_CONNECTION || rc == JBR_E_LOGON_FAILED || rc == JBR_E_CERTIFICATE);
}

void EndOnLostServer(RestoreRun& run, size_t index, DWORD rc)
{
    RemoteEndpoint endpoint;
    std::wstring why;
    RemoteEndpointOf(run.record, endpoint, why);
    run.job.Error(L"The restore stops: the store's server " + (endpoint.server.empty() ? run.record.name : endpoint.server) +
                  L" cannot be used (" + CodeText(rc) + L"); " + std::to_wstring(run.items.size() - index - 1) +
                  L" more objects were not restored");
    for (size_t rest = index + 1; rest < run.items.size(); ++rest)
        if (!run.items[rest].container)
            run.job.ObjectDone(run.items[rest].size, false);
}

// Writes the file of items[index] to its target under the script's overwrite rule; false when
// the restore ends with it.
bool RestoreOneFile(RestoreRun& run, size_t index, const std::wstring& target)
{
    CJobContext& job = run.job;
    const StoredItem& item = run.items[index];
    CTargetFolders::Entry there;
    const bool exists = run.folders.Look(target, there);
    if (exists && ((there.attributes & FILE_ATTRIBUTE_DIRECTORY) ||  // a folder is never replaced by a file
                   !OverwriteAllowed(job.Script().RestoreFileExist, there.modified, item.modified))) {
        job.Info(L"Kept the file in place: " + target);
        job.ObjectDone(item.size, false);
        return true;
    }
    // The device line names the medium the file comes from.
    if (item.position >= 0) {
        DWORD found = ERROR_SUCCESS;
        if (run.reader.For(item.session, found) != nullptr)
            job.SetDevice(run.reader.FileOf(item.session));
    }
    LONGLONG size = item.size;
    std::vector<BYTE> security;
    bool given = false;
    SecurityOutcome outcome;
    const DWORD rc =
        RestoreFile(run.reader, item, target, run.folders, exists ? &there : nullptr, size, security, run.security.On(), given, outcome);
    if (rc != ERROR_SUCCESS)
        run.vmware.Failed(target);
    if (rc == ERROR_SUCCESS) {
        job.Detail(L"Restored " + target);
        if (given)
            run.security.Report(job, target, outcome);
        else
            run.security.Apply(job, target, security);
        job.ObjectDone(size, true);
    } else if (rc == JBR_E_DAMAGED) {
        job.Error(L"Not restored: the stored copy is damaged (it fails its check): " + target);
        job.ObjectDone(item.size, false);
    } else {
        job.Error(L"Not restored: " + target + L" (" + CodeText(rc) + L")");
        job.ObjectDone(item.size, false);
        if (ServerLost(run.record, rc)) {
            EndOnLostServer(run, index, rc);
            return false;
        }
    }
    return true;
}

// Restores items[index] (a folder is made, a file written); false when the restore ends with it.
bool RestoreItem(RestoreRun& run, size_t index)
{
    CJobContext& job = run.job;
    const StoredItem& item = run.items[index];
    std::wstring target;
    if (!run.places.Of(job, item, target)) {
        job.Error(L"Refused: the stored name would lead outside the restore target: " + item.path);
        if (!item.container)
            job.ObjectDone(item.size, false);
        return true;
    }
    job.SetCurrent(target, item.size);
    if (item.container && target.empty())
        return true;  // a VMware container restored to its server: no folder of its own
    if (item.container) {
        if (CreateFolderTree(target) != ERROR_SUCCESS)
            job.Warning(L"The folder cannot be made: " + target);
        return true;
    }
    return RestoreOneFile(run, index, target);
}

} // namespace

DWORD RunRestore(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DWORD rc = FindJobDevice(job, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    const bool redirect = script.RestoreLocation == RestoreToRedirectPath;
    std::wstring folder;
    rc = PrepareRestoreFolder(job, redirect, folder);
    if (rc != ERROR_SUCCESS)
        return rc;

    DeviceRecord record;
    if (!job.Core().GetDevice(DeviceNumber(device), record))
        return JBR_E_UNKNOWN_DEVICE;
    std::shared_ptr<CCatalogue> catalogue;
    CatalogueView view;
    rc = ChooseScriptVersions(job, device, record, catalogue, view);
    if (rc != ERROR_SUCCESS)
        return rc;
    ApplyRestoreRange(job, record, catalogue, view);

    // What to restore, counted first.
    job.SetState(JOB_PREPARING);
    job.SetTask(L"Scanning");
    std::vector<StoredItem> items;
    CVMwareImports vmwareImports(redirect, folder);
    CRestorePlaces places(vmwareImports, redirect, folder);
    CSecurityRestore security(script.RestoreACL != 0);
    if (!ScanStored(job, *catalogue, view, places, security, items))
        return ERROR_SUCCESS;  // stopped
    if (items.empty()) {
        rc = CheckNothingHeld(job, *catalogue, view);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    ApplyVersionChoices(job, *catalogue, items);
    LONGLONG files = 0, bytes = 0;
    CountFiles(items, files, bytes);
    job.AddSelected(files, bytes);

    // The keys of encrypted sessions first: a wrong or missing key stops the job here.
    CMediumReader reader(catalogue);
    rc = OpenSessionKeys(job, reader, items);
    if (rc != ERROR_SUCCESS)
        return rc;

    // What killed restores left behind goes first; this job's temporary names are noted a batch
    // ahead of their files.
    SweepTempJournals(job.Core().DataFolder());
    CTempJournal journal;
    if (journal.Open(job.Core().DataFolder()) != ERROR_SUCCESS)
        job.Warning(kNotNoted);
    size_t notedUpTo = 0;

    job.SetState(JOB_RUNNING);
    job.SetTask(L"Restoring");
    CTargetFolders folders;
    RestoreRun run = {job, record, items, places, vmwareImports, reader, folders, security};
    job.BeginStep(L"Restoring");
    for (size_t index = 0; index < items.size(); ++index) {
        if (!job.ProceedWith(items[index].path))
            break;
        if (index >= notedUpTo && journal.IsOpen())
            notedUpTo = NoteTemporariesAhead(job, journal, items, index, places);
        if (!RestoreItem(run, index))
            break;
    }
    if (!job.StopRequested())
        security.ApplyFolders(job, places, reader);
    job.EndStep();
    journal.Close();
    job.SetCurrent(std::wstring(), 0);
    security.Report(job);
    if (!job.StopRequested())
        vmwareImports.Import(job);
    return ERROR_SUCCESS;
}

} // namespace vyxeng
