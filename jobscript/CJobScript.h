#pragma once
// One job (backup, restore, copy, disaster-recovery image, retention) with every setting it has:
// the selection (the CSelectionSet base), the target device and media and the options of each job
// type. The user interface edits it, the service's settings object exposes it and the engine runs
// the INI script file it is stored in.
//
// Use: construct (every field at its default), set the public fields, SaveScript; or construct
// and LoadScript. A load merges: it overwrites what the file holds and keeps everything else, adds
// the file's selection marks to the tree and its named filters to the collection.
//
// Script paths:
//   "\zelq\<name>"   a script in the subfolder zelq of the job folder of the job's type (restore
//                    jobs: the restore job folder, copy and retention jobs: their own folders,
//                    every other type: the backup and image job folder); <name> stays inside it;
//   "[sync]<path>"   (load only) a sync script: no environment, no selection, its filter is the
//                    sync filter;
//   anything else    a plain script path. A plain path is first tried as a legacy XML job file.
//
// The object is large (tens of kilobytes): create it on the heap or as a member.
#include "CSelectionSet.h"
#include "CFilter.h"
#include "JbrRecords.h"
#include "Vyxw32sup.h"

#include <afx.h>
#include <afxcoll.h>

// Modes of CJobScript::Serialize.
enum JobScriptSerializeMode
{
    JOBSCRIPT_READ = 0,   // read the script file into the object
    JOBSCRIPT_WRITE = 1,  // write the object into the script file
    JOBSCRIPT_COPY = 2    // copy the settings of another object
};

// Answer of CJobScript::FindDeviceIndex when no entry of the list is the job's device.
const DWORD kJobDeviceNotFound = 0xE001000C;

// Where CJobScript::SetEnvironmentMacros finds the job user and the registry of that user's
// environment. The default one logs on through the support library or finds the user of the
// active console session, and loads that user's profile; tests give their own.
class IJobUserEnvironment
{
public:
    virtual ~IJobUserEnvironment() {}
    // Logs the run-as account on; 0 and a token, or the failure's code.
    virtual DWORD LogonUser(const CString& domain, const CString& user, const CString& password, HANDLE& token) = 0;
    // The user of the active console session: false when there is none. The token may be null
    // (a user without a token) when the answer is true.
    virtual bool FindConsoleUser(HANDLE& token, CString& userName) = 0;
    // Loads the user's profile; true with the root key of the user's registry and a handle that
    // UnloadProfile takes back.
    virtual bool LoadProfile(HANDLE token, const CString& userName, HKEY& root, HANDLE& profile) = 0;
    virtual void UnloadProfile(HANDLE token, HANDLE profile) = 0;
    virtual void CloseToken(HANDLE token) = 0;
    // Expands the %variables% of an expandable registry value in the user's environment; the
    // text as it is when that cannot be done.
    virtual CString ExpandUserText(HANDLE token, const CString& text) = 0;
};

class CJobScript : public CSelectionSet
{
public:
    CJobScript();
    ~CJobScript();
    CJobScript(const CJobScript&) = delete;
    CJobScript& operator=(const CJobScript&) = delete;

    // Copies every setting, the selection tree and the filters of the source (not the values taken
    // from the configuration files, the sync filter, the two name flags, the two settings-object
    // values or the path); the path is emptied.
    CJobScript& CopyFrom(const CJobScript& source);

    // Reads (JOBSCRIPT_READ) or writes (JOBSCRIPT_WRITE) the script file at path, or copies from
    // source (JOBSCRIPT_COPY). 0 on success, else the support library's code:
    // - a read that fails (the file cannot be opened, or a value in it is damaged or too long)
    //   leaves the object unchanged;
    // - a write that fails (the file cannot be opened or written, or a value it cannot hold, such
    //   as a text with a line break or longer than a read can take back) leaves the file unchanged.
    DWORD Serialize(int mode, const wchar_t* path, const CJobScript* source = NULL);

    bool GetScriptPath(CString& out) const;  // true when there is one
    void SetScriptPath(const wchar_t* path);

    // --- script files ---
    // A new, unused script path in the new-scripts folder: "%8.8x.scr" from the clock, counted on
    // while the name is taken. The name is reserved by creating an empty file of that name.
    static CString MakeScriptName();
    // Saves under path (an empty path gets a new name); path receives the full path. 0 on success.
    // A "\zelq\" name that would leave the job folder (a drive, "..", a rooted part) is refused
    // with ERROR_BAD_PATHNAME.
    DWORD SaveScript(CString& path);
    // Loads the script at path (see the path forms above). 0 on success; the object is unchanged
    // on failure. An XML file that the legacy import does not take gives ERROR_INVALID_DATA.
    DWORD LoadScript(const wchar_t* path);
    // The legacy XML job import of a plain path; true when the file was imported as a job.
    bool ImportDataset(const wchar_t* path);

    bool HasValidEmailSettings() const;
    // The display path of the job's target; false when the device class or name is empty.
    bool GetDevicePath(CString& out) const;
    // The index of the job's device in an engine device list; 0, or kJobDeviceNotFound.
    DWORD FindDeviceIndex(const JBR_DEVICES& devices, int& index) const;

    // While Serialize reads: reads the list "Env variable" of a section of the script and
    // publishes the values (SetEnvironmentMacros). 0, or the read's code (nothing is published).
    DWORD LoadEnvironmentVariables(const wchar_t* section);
    // Publishes the values of the job user's environment variables named by the list ("%TEMP%" or
    // "TEMP") as the support-library macros "env variable.item.<i>".
    void SetEnvironmentMacros(const CStringArray& variables);
    // Replaces the source of users and their registry (null: the system's); returns the previous
    // one. For tests.
    static IJobUserEnvironment* SetUserEnvironment(IJobUserEnvironment* source);

    // --- transient state (never stored) ---
    CString ScriptPath;          // plain script last loaded or saved by explicit path
    bool IsJobFolderScript;      // named with the "\zelq\" prefix
    bool IsSyncScript;           // loaded with the "[sync]" prefix
    int ZelqDeviceClassValue;    // ZelqDeviceClass, for the settings object only
    int ZelqPropertyTypeValue;   // ZelqPropertyType, for the settings object only

    // --- [script] ---
    int ScriptVersion;
    // --- [jobInfo] ---
    int JobType;                 // JobType
    int JobOwner;
    int RunAsLoggedIn;
    CString RunAsDomain;
    CString RunAsUser;
    CString RunAsPassword;       // stored encoded
    CString ScriptSource;
    int WizardMode;
    // --- [device] ---
    CString DeviceClassId;
    SdsId DeviceId;
    CString DeviceName;
    CString DeviceUnit;
    CString DeviceDomain;
    CString DeviceUsername;
    CString DevicePassword;      // stored encoded
    SdsId MediaId;
    CString MediaName;
    CString MediaExtension;
    int MediaLogicalId;
    SdsId SessionId;
    CString SessionName;
    int SessionLogicalId;
    // --- [backup] ---
    int BackupType;              // BackupType
    int BackupWriteMode;         // BackupWriteMode
    int BackupEnableVSS;         // OpenFileMode
    int BackupVerify;            // VerifyMode
    int BackupACL;               // SecurityMode
    int BackupCompressFiles;     // CompressionMode
    int BackupEncryptFiles;      // EncryptionMode
    int BackupEjectMedia;        // EjectMode
    int BackupForceDatabaseFull;
    int BackupDeviceDLMEnable;   // DriveLetterManager
    int BackupEmptyFolder;
    // --- [copy] ---
    int CopyType;                // CopyType
    int CopyFileExist;           // OverwriteMode
    int CopyEnableVSS;
    int CopyVerify;
    int CopyACL;
    int CopyDeviceDLMEnable;
    int CopyEmptyFolder;
    // --- [restore] ---
    int RestoreLocation;         // RestoreLocation
    int RestoreFileExist;        // OverwriteMode
    int RestoreEjectMedia;
    int RestoreACL;
    int RestoreFinalize;         // RestoreFinalizeDatabase
    int RestoreEmptyFolder;
    CString RestoreRedirect;
    // --- [retention] ---
    int GroomCount;
    int GroomAgeNum;
    int GroomAgeType;
    int GroomSelectType;
    int GroomBackupType;
    int GroomMediaType;
    int GroomDeleteFull;
    int GroomOnWarnings;
    int GroomMaxWarnings;
    int GroomOnErrors;
    int GroomMaxErrors;
    int GroomReadOnly;
    int GroomBkpMustGo;
    CString GroomOnName;
    // --- [logs] ---
    int EmailLog;
    int EmailLogAttachment;
    int PrintLog;
    int LogWriteOpt;             // LogMode
    int LogNotifyOpt;            // LogNotification
    int UpdateNotify;
    int UpdateAutorun;
    // --- [security] ---
    CString SecretKey;           // stored encoded
    // --- [operations] ---
    int ChunkSize;
    // --- [DR] ---
    CString BaseImageFile;
    CString BaseImageFirst;
    int OverwriteDR;
    int RekovoType;              // RkvoType
    int DRImageType;             // DRImgType
    int DRCompress;
    int DRVerify;
    int DRSettingsVersion;
    // --- [run before/after operations] ---
    CString BackupRunBefore;
    CString BackupRunAfter;
    CString RestoreRunBefore;
    CString RestoreRunAfter;
    CString CopyRunBefore;
    CString CopyRunAfter;
    // --- [virus] ---
    int VirusEnabled;            // VirusMode
    int VirusAction;             // VirusAction
    // --- [email] ---
    CString EmailSendTo;
    CString EmailSendCC;
    CString SMTPHost;
    CString EmailSenderName;
    CString EmailSender;
    int SMTPAuth;
    CString EmailUserName;
    CString EmailPassword;       // stored encoded
    CString EmailSubject;
    CString EmailAttach;
    int Retries;
    int Timeout;
    int SMTPPort;
    int UseSSL;
    // --- [filter] of a sync script ---
    CFilter SyncFilter;
    // --- [advanceoptions] ---
    int AutoRefreshRstOnTabSwitch;
    int ZelqDeviceControl;       // also read from the configuration file (the script's value wins)
    // --- [appwizard] ---
    int WizWeeklyDay;
    int WizBackupModel;
    int WizUseScheduler;
    int WizRanFull;

    // --- taken from "$prefix$config.ini" on every read, never written to a script ---
    int FakeBuild99;
    int MaxTempFiles;
    int MaxLogFiles;
    int InitialView;
    int SortedBackupRestore;
    int LogArchiveBitSkippedFiles;
    int sizeMBSystemDrive;
    int sizeMBTempDirectory;

private:
    DWORD ReadProfile(const wchar_t* path);
    DWORD ReadSections(HSVCPROFILE profile);
    DWORD WriteSections(HSVCPROFILE profile);
    void CopySettings(const CJobScript& source);
    void CopyEverything(const CJobScript& source);
    void TakeOver(const CJobScript& source);  // everything, siblings in their order
    void ReadExclusions();
    void ReadConfiguration();
    DWORD ReadSelection(HSVCPROFILE profile);
    DWORD ReadPreselect(HSVCPROFILE profile);
    DWORD WritePreselect(HSVCPROFILE profile);

    HSVCPROFILE m_profile;  // open only while Serialize runs
};

// Order of selection entries ("+" and "-" followed by a path) used to sort a loaded selection:
// local paths before network paths, then component by component without regard to case.
bool IsPathLess(const wchar_t* a, const wchar_t* b);

// Reads a string value of a key below root. 0, or 1627 (ERROR_FUNCTION_FAILED) with the value
// empty.
DWORD ReadUserRegistryString(const wchar_t* subKey, HKEY root, CString& value, const wchar_t* name);
