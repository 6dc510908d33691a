#pragma once
// What the engine's answers mean beyond 0: its result codes, the device types and capability bits
// of JBR_DEVICE, and the format of the configuration data of its devices (JBR_DEVICE_DATA).
//
// Codes with the high nibble 6 are informational (a search that found nothing more); codes with
// E are errors. A caller shows an error code with the engine's error text or passes it on.
#include <windows.h>
#include <wchar.h>
#include <JbrRecords.h>

// ---- Result codes ---------------------------------------------------------------------------------
#define JBR_S_NO_MORE_ITEMS       0x60020001UL  // a search found nothing (more): an empty folder, the end of a list
#define JBR_E_INVALID_ARGUMENT    0xE0020001UL  // a null pointer, an unknown mode or an out-of-range value
#define JBR_E_CANCELLED           0xE0020002UL  // the user cancelled (device configuration)
#define JBR_E_INVALID_HANDLE      0xE0020003UL  // an unknown, closed or foreign find, store or device handle
#define JBR_E_WRONG_MODE          0xE0020004UL  // the handle is not open for this operation
#define JBR_E_TEXT_TOO_LONG       0xE0020005UL  // a text does not fit its field (or has no terminator in it)
#define JBR_E_UNKNOWN_DEVICE      0xE0020006UL
#define JBR_E_UNKNOWN_MEDIA       0xE0020007UL
#define JBR_E_UNKNOWN_SESSION     0xE0020008UL
#define JBR_E_UNKNOWN_OBJECT      0xE0020009UL  // no stored object (or version) at that path
#define JBR_E_UNKNOWN_SCHEDULE    0xE002000AUL
#define JBR_E_UNKNOWN_LOG         0xE002000BUL
#define JBR_E_EXISTS              0xE002000CUL  // the name or number is taken
#define JBR_E_NOT_SUPPORTED       0xE002000DUL  // the device or the engine does not offer this operation
#define JBR_E_FOLDER_NOT_FOUND    0xE002000EUL  // a folder that must exist does not
#define JBR_E_NOT_A_FOLDER        0xE002000FUL  // a path names a file where a folder is needed
// 0xE0020010 and 0xE0020011 are the main application's (device library missing, entry missing).
#define JBR_E_STORAGE             0xE0020012UL  // the engine's database could not be read or written
#define JBR_E_IO                  0xE0020013UL  // a medium or a file could not be read or written
#define JBR_E_NOT_INITIALIZED     0xE0020014UL  // JbrInitControl has not been called (or JbrDeinitControl has)
#define JBR_E_JOBS_UNAVAILABLE    0xE0020015UL  // this engine runs no jobs
#define JBR_E_NO_JOB              0xE0020016UL  // no job is running
#define JBR_E_BUSY                0xE0020017UL  // in use: a medium being written, a running job, engine objects still allocated
#define JBR_E_DEVICE_LIMIT        0xE0020018UL  // the engine holds as many devices as JBR_DEVICES can list
#define JBR_E_LOGON_FAILED        0xE0020019UL  // the account was not accepted
#define JBR_E_VERIFY_MISMATCH     0xE002001AUL  // the stored data differs from the file
#define JBR_E_NO_DATA             0xE002001BUL  // the object was stored without data
#define JBR_E_BUILT_IN            0xE002001CUL  // the engine's own local device cannot be deleted
#define JBR_E_DAMAGED             0xE002001DUL  // a medium file or a catalogue is damaged
#define JBR_E_DELETE_REFUSED      0xE002001EUL  // the store does not allow deleting (a read-only view, a medium being written)
#define JBR_E_INTERNAL            0xE002001FUL  // an unexpected failure inside the engine
#define JBR_E_KEY_REQUIRED        0xE0020020UL  // the session is encrypted and no secret key was given
#define JBR_E_WRONG_KEY           0xE0020021UL  // the secret key given is not the session's
#define JBR_E_NO_CONNECTION       0xE0020022UL  // a remote store's server cannot be reached, or the connection was lost
#define JBR_E_CERTIFICATE         0xE0020023UL  // a server's certificate is not trusted or names another host
#define JBR_E_REMOTE_REFUSED      0xE0020024UL  // a remote store's server refused the operation (no right, no space)

// ---- Identifiers ------------------------------------------------------------------------------------
// The first 32-bit word of an identifier tells what it names; JBR_ID_OBJECT with the other 16
// bytes zero is the empty identifier ("no object": the root of a store).
#define JBR_ID_DEVICE  0xFEDC0001UL
#define JBR_ID_MEDIA   0xFEDC0002UL
#define JBR_ID_OBJECT  0xFEDC0003UL
#define JBR_ID_SESSION 0xFEDC0004UL

// ---- Devices ------------------------------------------------------------------------------------------
// JBR_DEVICE.devtype, JBR_MEDIAINFO.iMediaType and JBR_ADDDEVICE.mediaType.
enum JbrDeviceType
{
    JBR_DEVTYPE_FOLDER = 0,    // "disk://": a folder on a local drive; its name is the folder's path
    JBR_DEVTYPE_NETWORK = 9,   // "ntwk://": a network folder (UNC path); its name is the path
    JBR_DEVTYPE_ONLINE = 10,   // "vlwb://": the online store, on its server over HTTP(S) with WebDAV
    JBR_DEVTYPE_WEB = 12,      // "webp://": a web store, on its server likewise
    // "ftpp://": an FTP store, on its server over FTP. Earlier versions numbered it 11, a number
    // the programs count as an online device; devices stored with it read as 14.
    JBR_DEVTYPE_FTP = 14,
    // JBR_MEDIAINFO.iMediaType only: the synthetic-restore medium that each device with complete
    // sessions offers to searches whose mask has bit 13 (0x2000). Its one session stands for all
    // of the device's sessions: a query store on it with bkpTimeStore T and bkpBaseTimeStore C
    // shows each object's newest version backed up at or before T and not before C, and a
    // restore job naming that session restores that state (SessionLogicalId T, MediaLogicalId C).
    JBR_MEDIATYPE_SYNTHETIC = 13
};
#define JBR_SYNTHETIC_MASK 0x2000

// Restore ranges ("rnginfo.tmp" of the support library's data folder, section "settings": with
// RangeMode 1, RangeType says what a restore takes from the backups, anchored at the backup time
// RangeDate).
#define JBR_RANGE_STATE_AT      0  // every object as it was at the chosen backup
#define JBR_RANGE_CHANGED_AFTER 1  // only what was backed up after the chosen backup
#define JBR_RANGE_ONLY_AT       2  // only what the chosen backup itself stored

// Capability bits of JBR_DEVICE.flags.
#define JBR_DEVFLAG_MEDIA_NAMES     0x00000001UL  // media are named files: a job names its medium
#define JBR_DEVFLAG_IDENTITY        0x00000004UL  // found again by class and identifier
#define JBR_DEVFLAG_EJECT           0x00000008UL
#define JBR_DEVFLAG_ERASE_QUICK     0x00000020UL
#define JBR_DEVFLAG_ERASE_FULL      0x00000040UL
#define JBR_DEVFLAG_ERASE           0x00000080UL
#define JBR_DEVFLAG_FORMAT          0x00000100UL
#define JBR_DEVFLAG_IMPORT          0x00000200UL
#define JBR_DEVFLAG_CONFIGURE       0x00000400UL  // configured through a device library (JbrSdsGetDeviceInterface)
#define JBR_DEVFLAG_DELETE          0x00010000UL
#define JBR_DEVFLAG_DELETE_OBJECTS  0x00020000UL  // stored objects can be deleted through a browse store
#define JBR_DEVFLAG_COPY            0x00100000UL  // source or target of copy jobs
#define JBR_DEVFLAG_COPY_BROWSE     0x00200000UL
#define JBR_DEVFLAG_COPY_FOLDERS    0x00400000UL
#define JBR_DEVFLAG_RESTORE_BROWSE  0x01000000UL
#define JBR_DEVFLAG_BACKUP          0x04000000UL  // target of backup jobs, source of restores
#define JBR_DEVFLAG_BACKUP_BROWSE   0x08000000UL
#define JBR_DEVFLAG_BACKUP_FOLDERS  0x10000000UL
#define JBR_DEVFLAG_WIZARD          0x40000000UL  // offered by the wizards' destination pages

// Instance handles (JBR_DEVICE.hSDD, JBR_ADDDEVICE.hSDD): one per device, one per type that can be added.
#define JBR_INSTANCE_DEVICE   0x5D000000UL  // | the device's number
#define JBR_INSTANCE_ADD_TYPE 0x5E000000UL  // | the device type

// JbrSdsOpenStore also takes mode 12: a query store whose listings come in sorted order (every
// listing of this engine does).
#define JBR_STORE_QUERY_SORTED 12
// bkpTimeStore of JbrSdsOpenStore: the newest state.
#define JBR_TIME_LATEST 0x7FFFFFFFL

// JbrSetPriority / JbrGetPriority: the priority of the engine's job work.
#define JBR_PRIORITY_LOWEST  0
#define JBR_PRIORITY_LOW     1
#define JBR_PRIORITY_NORMAL  2
#define JBR_PRIORITY_HIGH    3
#define JBR_PRIORITY_HIGHEST 4

// JbrDetectUpdates: the request types (in) and the kinds of update (out; 0 none). Updates come
// from the folder that "UpdateFolder" of section "configuration" of "$prefix$config.ini" names:
// its "update.ini" holds, in section "update", "build" (the build number of the update), "kind"
// (1 or 2), "source" (for a download: a path or address; default the folder's "SetupUpdate.exe")
// and "command". Without that setting no update is ever available.
#define JBR_UPDATE_CHECK       0   // an update newer than the running build
#define JBR_UPDATE_CHECK_ANY   99  // whatever update the update folder offers (testing)
#define JBR_UPDATE_WEB_PAGE    1   // pUrl: the page that tells about it
#define JBR_UPDATE_DOWNLOAD    2   // pUrl: where to download the setup program; pCmd: the updater's command

// JbrSdsControlDevice sub-commands (Dword.value). JBR_DEVCTL_QUERY fills the data with the
// device's state as device-data text: "Folder", "Reachable" (1 or 0), "Media" (count).
#define JBR_DEVCTL_QUERY 1

// JbrSdsCopyObject directions.
#define JBR_COPY_TO_DEVICE   0  // the local file to the device path
#define JBR_COPY_FROM_DEVICE 1  // the device path to the local file

// ---- Device data ----------------------------------------------------------------------------------
// JBR_DEVICE_DATA of this engine: version JBR_DEVICE_DATA_VERSION; data holds UTF-16 text of
// "Key=Value" lines ended by '\n', the whole ended by a NUL (so at most 2047 characters). Keys
// (compared without regard to case):
//   "Folder"  folder devices: the folder (a drive path, or a UNC path for type 9); it must exist.
//   "Name"    the stores of types 10 to 12: the device's name (no backslash); folder devices are
//             named by their folder.
// Every other key is kept as it is and given back by JbrSdsGetDeviceData.
#define JBR_DEVICE_DATA_VERSION 1

// Writes text into a device-data record; false (and the record untouched) when it does not fit.
inline bool JbrSetDeviceDataText(JBR_DEVICE_DATA* data, const wchar_t* text)
{
    const size_t chars = (sizeof(data->data)) / (sizeof(wchar_t));
    const size_t n = wcslen(text);
    if (n + 1 > chars)
        return false;
    ZeroMemory(data, sizeof(*data));
    data->version = JBR_DEVICE_DATA_VERSION;
    CopyMemory(data->data, text, (n + 1) * sizeof(wchar_t));
    return true;
}

// The text of a device-data record; null when the version is not this engine's or there is no NUL.
inline const wchar_t* JbrGetDeviceDataText(const JBR_DEVICE_DATA* data)
{
    const size_t chars = (sizeof(data->data)) / (sizeof(wchar_t));
    if (data->version != JBR_DEVICE_DATA_VERSION)
        return NULL;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(data->data);
    return wmemchr(text, L'\0', chars) ? text : NULL;
}
