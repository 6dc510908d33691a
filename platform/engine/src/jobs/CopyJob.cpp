// Copy jobs: the selection copied as files into the job's destination folder.
//
// Each selected folder or file lands in the destination under its own name with what lies below
// it ("C:\Data\Docs" selected: "<destination>\Docs\..."); a selected drive lands as its letter.
//   normal  copies what is missing, and replaces what the overwrite rule (CopyFileExist) allows;
//   mirror  makes the destination the same as the selection: changed files are replaced and what
//           the selection no longer holds is removed from the destination (only below the
//           folders the selection lands in);
//   sync    copies both ways: a file newer on one side replaces the other, a file on one side
//           only is copied to the other; nothing is removed.
// Files are written through the engine's copy store (a temporary name, renamed when complete).
#include "Jobs.h"
#include "SelectionWalk.h"
#include "../ControlHelpers.h"
#include "../EngineText.h"

#include "CJobScript.h"

#include <map>
#include <set>

namespace vyxeng {

namespace {

// Two file times closer than this count as the same (file systems keep them coarsely).
const LONGLONG kTimeSlack = 2;

// The path below the destination for an item: its part below the selection's start, or, for a
// selection that starts at a drive, the drive's letter and the rest.
std::wstring DestinationRelative(const WalkItem& item)
{
    std::wstring relative = item.Relative();
    if (relative.size() >= 2 && relative[1] == L':') {
        relative = relative.substr(0, 1) + relative.substr(2);
        while (relative.size() > 1 && relative[1] == L'\\' && relative.size() > 2 && relative[2] == L'\\')
            relative.erase(1, 1);
    }
    return relative;
}

struct FileTimes
{
    bool exists = false;
    bool folder = false;
    LONGLONG modified = 0, size = 0;
};

FileTimes Look(const std::wstring& path)
{
    FileTimes t;
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(LongPath(path).c_str(), GetFileExInfoStandard, &a))
        return t;
    t.exists = true;
    t.folder = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    t.modified = FromFileTime(a.ftLastWriteTime);
    t.size = (static_cast<LONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
    return t;
}

DWORD RemoveTree(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(LongPath(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return ERROR_SUCCESS;
    SetFileAttributesW(LongPath(path).c_str(), (a & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY))
        return DeleteFileW(LongPath(path).c_str()) ? ERROR_SUCCESS : GetLastError();
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(LongPath(path + L"\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L".."))
                    RemoveTree(path + L"\\" + data.cFileName);
            } while (FindNextFileW(h, &data));
            FindClose(h);
        }
    }
    return RemoveDirectoryW(LongPath(path).c_str()) ? ERROR_SUCCESS : GetLastError();
}

class CCopyRun
{
public:
    CCopyRun(CJobContext& job, SdsStore store, const std::wstring& destination)
        : m_job(job), m_store(store), m_destination(destination)
    {
    }

    // One selected item to the destination (and back, for sync).
    void Item(const WalkItem& item, int mode)
    {
        const std::wstring relative = DestinationRelative(item);
        if (!IsPlainRelative(relative)) {
            m_job.Error(L"Refused: the name cannot be placed in the destination: " + item.path);
            if (!item.IsFolder())
                m_job.ObjectDone(item.size, false);
            return;
        }
        m_copied.insert(FoldKey(relative));
        const size_t slash = relative.find(L'\\');
        m_tops[FoldKey(relative.substr(0, slash))] = item.path.substr(0, item.rootLength);
        const std::wstring target = m_destination + L"\\" + relative;
        m_job.SetCurrent(item.path, item.size);
        if (item.IsFolder()) {
            if (m_job.Script().CopyEmptyFolder && CreateFolderTree(target) != ERROR_SUCCESS)
                m_job.Warning(L"The folder cannot be made: " + target);
            return;
        }
        const FileTimes there = Look(target);
        bool copy = true;
        bool back = false;
        if (there.exists && there.folder) {
            m_job.Warning(L"A folder stands where the file goes: " + target);
            m_job.ObjectDone(item.size, false);
            return;
        }
        if (there.exists) {
            const bool same = there.size == item.size && llabs(there.modified - item.modified) <= kTimeSlack;
            if (mode == Mirror) {
                copy = !same;
            } else if (mode == Sync) {
                copy = !same && item.modified > there.modified + kTimeSlack;
                back = !same && there.modified > item.modified + kTimeSlack;
            } else {
                bool exists = false;
                copy = ShouldOverwrite(m_job.Script().CopyFileExist, target, item.modified, exists);
            }
        }
        if (back) {
            Transfer(JBR_COPY_FROM_DEVICE, relative, item.path, item.attributes, there.size, there.modified);
            return;
        }
        if (!copy) {
            m_job.Detail(L"Unchanged or kept: " + target);
            m_job.ObjectDone(item.size, false);
            return;
        }
        Transfer(JBR_COPY_TO_DEVICE, relative, item.path, item.attributes, item.size, item.modified);
    }

    // Mirror: what the destination holds below the selection's folders and the selection does not.
    void RemoveUnselected()
    {
        for (const auto& top : m_tops)
            Prune(top.first);
    }

    // Sync: what the destination holds below the selection's folders and the source lacks.
    void CopyBack()
    {
        for (const auto& top : m_tops)
            Gather(top.first, top.second);
    }

private:
    void Transfer(unsigned long direction, const std::wstring& relative, const std::wstring& local, DWORD attributes,
                  LONGLONG size, LONGLONG modified)
    {
        LONGLONG copied = size;
        const DWORD rc = m_job.Control()->JbrSdsCopyObject(m_store, direction, local.c_str(), relative.c_str(),
                                                           local.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
                                                           &copied, modified);
        if (rc == ERROR_SUCCESS) {
            m_job.Detail((direction == JBR_COPY_TO_DEVICE ? L"Copied " : L"Copied back ") + local);
            m_job.ObjectDone(copied, true);
        } else {
            m_job.Warning(L"Not copied: " + local + L" (" + CodeText(rc) + L")");
            m_job.ObjectDone(size, false);
        }
    }

    void Prune(const std::wstring& relative)
    {
        const std::wstring path = m_destination + L"\\" + relative;
        if (!m_copied.count(FoldKey(relative))) {
            const FileTimes t = Look(path);
            if (t.exists) {
                const DWORD rc = RemoveTree(path);
                if (rc == ERROR_SUCCESS)
                    m_job.Detail(L"Removed from the destination: " + path);
                else
                    m_job.Warning(L"Could not be removed from the destination: " + path);
            }
            return;
        }
        if (!Look(path).folder)
            return;
        for (const std::wstring& name : Names(path))
            Prune(relative + L"\\" + name);
    }

    void Gather(const std::wstring& relative, const std::wstring& sourceRoot)
    {
        const std::wstring path = m_destination + L"\\" + relative;
        const FileTimes t = Look(path);
        if (!t.exists || !m_job.Proceed())
            return;
        const std::wstring local = TrimSeparators(sourceRoot) + L"\\" + relative;
        if (!m_copied.count(FoldKey(relative))) {
            if (t.folder) {
                CreateFolderTree(local);
            } else {
                m_job.AddSelected(1, t.size);
                m_job.SetCurrent(path, t.size);
                Transfer(JBR_COPY_FROM_DEVICE, relative, local, FILE_ATTRIBUTE_ARCHIVE, t.size, t.modified);
                return;
            }
        }
        if (t.folder)
            for (const std::wstring& name : Names(path))
                Gather(relative + L"\\" + name, sourceRoot);
    }

    static std::vector<std::wstring> Names(const std::wstring& folder)
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW(LongPath(folder + L"\\*").c_str(), &data);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            if (wcscmp(data.cFileName, L".") && wcscmp(data.cFileName, L"..") && !wcsstr(data.cFileName, L".~vyxtmp"))
                names.push_back(data.cFileName);
        } while (FindNextFileW(h, &data));
        FindClose(h);
        return names;
    }

    CJobContext& m_job;
    SdsStore m_store;
    std::wstring m_destination;
    std::set<std::wstring> m_copied;                 // folded relative paths of the selection
    std::map<std::wstring, std::wstring> m_tops;     // folded first name -> the source folder it came from
};

} // namespace

DWORD RunCopy(CJobContext& job)
{
    const CJobScript& script = job.Script();
    JBR_DEVICE device;
    DWORD rc = FindJobDevice(job, device);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!(device.flags & JBR_DEVFLAG_COPY)) {
        job.Error(L"The device does not take copies: " + std::wstring(device.name));
        return JBR_E_NOT_SUPPORTED;
    }
    DeviceRecord record;
    if (!job.Core().GetDevice(DeviceNumber(device), record))
        return JBR_E_UNKNOWN_DEVICE;
    std::wstring destination;
    rc = job.Core().ResolveUnit(record, std::wstring(script.DeviceUnit.GetString()), destination);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The destination folder cannot be used: " + std::wstring(script.DeviceUnit.GetString()) + L" (" +
                  CodeText(rc) + L")");
        return rc;
    }
    destination = TrimSeparators(destination);
    job.SetDevice(destination);
    std::unique_ptr<JBR_MEDIAINFO> media(new JBR_MEDIAINFO());
    media->version = 1;
    CopyField(media->deviceUnit, std::wstring(script.DeviceUnit.GetString()));
    SdsId deviceId = device.deviceId;
    SdsId none = {};
    SdsStore store = {};
    rc = job.Control()->JbrSdsOpenDevice(device.hSDD, &deviceId, &none, nullptr, DeviceCopyTo, media.get(), nullptr, &store);
    if (rc != ERROR_SUCCESS) {
        job.Error(L"The destination cannot be opened (" + CodeText(rc) + L")");
        return rc;
    }
    const int mode = script.CopyType == Mirror ? Mirror : script.CopyType == Sync ? Sync : Normal;
    job.Info(std::wstring(mode == Mirror ? L"Mirror" : mode == Sync ? L"Sync" : L"Normal") + L" copy to " + destination);

    job.SetState(JOB_PREPARING);
    job.SetTask(L"Scanning");
    std::vector<WalkItem> items;
    CSelectionWalk walk(script, &job);
    walk.Avoid(job.Core().DataFolder());
    walk.Avoid(destination);  // never a copy of the copy
    if (!walk.Run(items)) {
        job.Control()->JbrSdsCloseDevice(store);
        return ERROR_SUCCESS;
    }
    LONGLONG files = 0, bytes = 0;
    for (const WalkItem& item : items)
        if (!item.IsFolder()) {
            ++files;
            bytes += item.size;
        }
    job.AddSelected(files, bytes);

    job.SetState(JOB_RUNNING);
    job.SetTask(L"Copying");
    job.BeginStep(L"Copying");
    CCopyRun run(job, store, destination);
    bool whole = true;
    for (const WalkItem& item : items) {
        if (!job.ProceedWith(item.path)) {
            whole = false;
            break;
        }
        run.Item(item, mode);
    }
    // Removing or copying back is done only after the whole selection went through.
    if (whole && mode == Mirror)
        run.RemoveUnselected();
    if (whole && mode == Sync)
        run.CopyBack();
    job.EndStep();
    job.SetCurrent(std::wstring(), 0);
    job.Control()->JbrSdsCloseDevice(store);
    return ERROR_SUCCESS;
}

} // namespace vyxeng
