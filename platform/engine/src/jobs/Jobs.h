#pragma once
// The kinds of job the runner carries out, each on the job's thread with its context, and what
// they share: the job's device, catalogue walks, media readers and safe target paths.
//
// Each job returns 0 when it ran to its end (with or without warnings and errors of single
// objects, which it logs), or the engine code of what kept it from running or ending.
#include "JobContext.h"
#include "../MediumFile.h"

#include <map>
#include <memory>
#include <set>

#include <functional>
#include <string>
#include <vector>

namespace vyxeng {

DWORD RunBackup(CJobContext& job);
DWORD RunRestore(CJobContext& job);
DWORD RunCopy(CJobContext& job);
DWORD RunVerify(CJobContext& job);
DWORD RunRetention(CJobContext& job);
DWORD RunImport(CJobContext& job);
// Image jobs (DR), carried out by the imaging tool (DrHandOff.h); image restores (DRR) are refused.
DWORD RunDisasterRecovery(CJobContext& job);

// Compares the objects of a session with their sources (the files at the stored paths). Used by
// verify jobs and by backups that verify what they stored.
// asJob: a verify job (its selection, its counts); otherwise the check after a backup.
// Compares a session's stored files with their sources. With failures, the number of stored
// copies that could not be read or failed their check comes back there.
DWORD VerifySession(CJobContext& job, const JBR_DEVICE& device, const SdsId& session, bool asJob, int* failures = nullptr);

// ---- Shared pieces (JobTools.cpp)

// The script's device in the engine's list: JBR_E_UNKNOWN_DEVICE (logged) when it has none.
DWORD FindJobDevice(CJobContext& job, JBR_DEVICE& device);
// The job's device and its record: FindJobDevice, then, when flag is given, the device must
// have it (else "The device does not take <takes>: <name>" is logged and JBR_E_NOT_SUPPORTED
// returned), then the record (JBR_E_UNKNOWN_DEVICE when the engine has none).
DWORD FindJobDeviceRecord(CJobContext& job, JBR_DEVICE& device, DeviceRecord& record, DWORD flag = 0,
                          const wchar_t* takes = L"");
DWORD DeviceNumber(const JBR_DEVICE& device);
std::wstring CodeText(DWORD code);

// One stored object as a catalogue view shows it.
struct StoredItem
{
    std::wstring path;
    bool container = false;
    DWORD attributes = 0;
    LONGLONG modified = 0, size = 0, position = -1;
    long long session = 0;  // the session that holds the version (catalogue walks)
    long long node = 0;     // the object's catalogue node (catalogue walks)
    LONGLONG besideTime = 0; // restores: a further version, put beside the file with this backup time in its name
};

// Walks the versions a catalogue view shows, from the root, one listing per folder. visit answers
// whether to go into a container. False when the walk was stopped.
bool WalkCatalogue(CJobContext& job, CCatalogue& catalogue, const CatalogueView& view,
                   const std::function<bool(const StoredItem&)>& visit);

// The media files of a catalogue's sessions, each opened for reading once for a whole job, and
// the keys of the encrypted ones.
class CMediumReader
{
public:
    explicit CMediumReader(std::shared_ptr<CCatalogue> catalogue) : m_catalogue(catalogue) {}
    // The open medium of a session's version; null (and the code) when it cannot be read.
    CMediumFile* For(long long session, DWORD& code);
    // The medium file of a session once For has found it (empty before).
    std::wstring FileOf(long long session) const
    {
        const auto f = m_files.find(session);
        return f != m_files.end() ? f->second : std::wstring();
    }
    // Makes the keys of the encrypted sessions among these from the job's secret key, before
    // anything is read or written: JBR_E_KEY_REQUIRED without a secret, JBR_E_WRONG_KEY when it
    // is not a session's (each logged as an error of the job).
    DWORD OpenKeys(CJobContext& job, const std::set<long long>& sessions);
    // The coder of a session (null: none was made; its data is then read without a key).
    CChunkCoder* Coder(long long session);

private:
    std::shared_ptr<CCatalogue> m_catalogue;
    std::map<long long, std::unique_ptr<CChunkCoder>> m_coders;
    std::map<long long, std::wstring> m_files;                   // session -> medium file
    std::map<std::wstring, std::unique_ptr<CMediumFile>> m_open; // medium file -> open reader
};

// What the selection says of a stored object (file data made from the stored attributes).
unsigned long StoredState(const CJobContext& job, const StoredItem& item);

// Where a stored path lands below a folder: the first name (a drive "C:" or a server "\\srv")
// becomes a plain folder name, every other name must be a plain file name. False for a path
// that would lead elsewhere ("..", a drive or a stream further in, a rooted part).
bool TargetBelow(const std::wstring& folder, const std::wstring& storedPath, std::wstring& target);
// The stored path itself as a place on this machine, when every name in it is plain.
bool OriginalTarget(const std::wstring& storedPath, std::wstring& target);
// A relative path whose names are all plain ("a\b.txt").
bool IsPlainRelative(const std::wstring& relative);

// Whether a target should be replaced under an overwrite rule (OverwriteMode).
bool ShouldOverwrite(int rule, const std::wstring& target, LONGLONG sourceModified, bool& exists);
// The same rule for a target whose time is known.
bool OverwriteAllowed(int rule, LONGLONG targetModified, LONGLONG sourceModified);

} // namespace vyxeng
