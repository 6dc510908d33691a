#pragma once
// BSettings: one job script for a COM client that does not link the job-script library. Each
// object owns its own CJobScript (created with the object, all settings at their defaults) and
// offers through ISettings saving and loading it, including and excluding paths, the part of the
// filter a client edits, and one property per setting.
//
// Script paths a client hands in are confined to the product's script and data folders: a path
// elsewhere (another folder or drive, a network or device path, "..", a link leading out of the
// folder) is refused before anything is read or written (CBSettings::CheckScriptPath).
//
// Property gets of texts return a new BSTR that the caller frees; puts copy the caller's text.
// Calls on one object are not serialised: a client uses an object from one thread at a time.
#include <atlbase.h>
#include <atlcom.h>
#include "BEngine.h"
#include "resource.h"

class CJobScript;

// The settings interface as the object implements it: ISettings followed by one more property
// pair that the type library does not declare, so that it is reachable through the function
// table only (in the process, or through a caller that knows the layout).
struct ISettingsEx : public ISettings
{
    virtual HRESULT STDMETHODCALLTYPE get_BackupForceDatabaseFull(int* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BackupForceDatabaseFull(int newVal) = 0;
};

// The properties: kind, name (after "Settings_"), script field, C++ type of the value.
//   P_INT(name, field)  P_LONG(name, field)  P_ENUM(name, field, type)  P_TEXT(name, field)
//   P_ID(name, field) (an SdsId by value)
#define CBSETTINGS_PROPERTIES(P_INT, P_LONG, P_ENUM, P_TEXT, P_ID)                 \
    P_INT(ScriptVersion, ScriptVersion)                                     \
    P_ENUM(JobType, JobType, jobType)                                       \
    P_INT(RunAsLoggedIn, RunAsLoggedIn)                                     \
    P_TEXT(RunAsUser, RunAsUser)                                            \
    P_TEXT(RunAsPassword, RunAsPassword)                                    \
    P_TEXT(RunAsDomain, RunAsDomain)                                        \
    P_TEXT(DeviceClassId, DeviceClassId)                                    \
    P_ID(DeviceId, DeviceId)                                                \
    P_TEXT(DeviceName, DeviceName)                                          \
    P_TEXT(DeviceUnit, DeviceUnit)                                          \
    P_TEXT(DeviceDomain, DeviceDomain)                                      \
    P_TEXT(DeviceUsername, DeviceUsername)                                  \
    P_TEXT(DevicePassword, DevicePassword)                                  \
    P_ID(MediaId, MediaId)                                                  \
    P_TEXT(MediaName, MediaName)                                            \
    P_LONG(MediaLogicalId, MediaLogicalId)                                  \
    P_ID(SessionId, SessionId)                                              \
    P_TEXT(SessionName, SessionName)                                        \
    P_LONG(SessionLogicalId, SessionLogicalId)                              \
    P_ENUM(BackupDeviceDLMEnable, BackupDeviceDLMEnable, DriveLetterManager)\
    P_INT(BackupEmptyFolder, BackupEmptyFolder)                             \
    P_ENUM(BackupType, BackupType, BackupType)                              \
    P_ENUM(BackupWriteMode, BackupWriteMode, BackupWriteMode)               \
    P_ENUM(BackupEnableVSS, BackupEnableVSS, OpenFileMode)                  \
    P_ENUM(BackupVerify, BackupVerify, VerifyMode)                          \
    P_ENUM(BackupACL, BackupACL, SecurityMode)                              \
    P_ENUM(BackupCompressFiles, BackupCompressFiles, CompressionMode)       \
    P_ENUM(BackupEncryptFiles, BackupEncryptFiles, EncryptionMode)          \
    P_ENUM(BackupEjectMedia, BackupEjectMedia, EjectMode)                   \
    P_TEXT(SecretKey, SecretKey)                                            \
    P_INT(ChunkSize, ChunkSize)                                             \
    P_ENUM(CopyType, CopyType, CopyType)                                    \
    P_ENUM(CopyFileExist, CopyFileExist, OverwriteMode)                     \
    P_ENUM(CopyEnableVSS, CopyEnableVSS, OpenFileMode)                      \
    P_ENUM(CopyVerify, CopyVerify, VerifyMode)                              \
    P_ENUM(CopyACL, CopyACL, SecurityMode)                                  \
    P_ENUM(CopyDeviceDLMEnable, CopyDeviceDLMEnable, DriveLetterManager)    \
    P_INT(CopyEmptyFolder, CopyEmptyFolder)                                 \
    P_ENUM(RestoreLocation, RestoreLocation, RestoreLocation)               \
    P_ENUM(RestoreFileExist, RestoreFileExist, OverwriteMode)               \
    P_ENUM(RestoreEjectMedia, RestoreEjectMedia, EjectMode)                 \
    P_ENUM(RestoreACL, RestoreACL, SecurityMode)                            \
    P_TEXT(RestoreRedirect, RestoreRedirect)                                \
    P_ENUM(RestoreFinalize, RestoreFinalize, RestoreFinalizeDatabase)       \
    P_INT(RestoreEmptyFolder, RestoreEmptyFolder)                           \
    P_ENUM(LogNotifyOpt, LogNotifyOpt, LogNotification)                     \
    P_ENUM(LogWriteOpt, LogWriteOpt, LogMode)                               \
    P_INT(EmailLog, EmailLog)                                               \
    P_INT(EmailLogAttachment, EmailLogAttachment)                           \
    P_INT(PrintLog, PrintLog)                                               \
    P_TEXT(send_to, EmailSendTo)                                            \
    P_TEXT(send_cc, EmailSendCC)                                            \
    P_TEXT(SMTP_host, SMTPHost)                                             \
    P_TEXT(send_name, EmailSenderName)                                      \
    P_TEXT(send_from, EmailSender)                                          \
    P_INT(iAuth, SMTPAuth)                                                  \
    P_TEXT(username, EmailUserName)                                         \
    P_TEXT(passwd, EmailPassword)                                           \
    P_TEXT(send_subject, EmailSubject)                                      \
    P_TEXT(send_file, EmailAttach)                                          \
    P_INT(iRetry, Retries)                                                  \
    P_INT(iTimeInt, Timeout)                                                \
    P_INT(iPort, SMTPPort)                                                  \
    P_INT(iUseSSL, UseSSL)                                                  \
    P_TEXT(BackupRunBefore, BackupRunBefore)                                \
    P_TEXT(BackupRunAfter, BackupRunAfter)                                  \
    P_TEXT(RestoreRunBefore, RestoreRunBefore)                              \
    P_TEXT(RestoreRunAfter, RestoreRunAfter)                                \
    P_TEXT(CopyRunBefore, CopyRunBefore)                                    \
    P_TEXT(CopyRunAfter, CopyRunAfter)                                      \
    P_ENUM(VirusEnabled, VirusEnabled, VirusMode)                           \
    P_ENUM(VirusAction, VirusAction, VirusAction)                           \
    P_INT(ZelqDeviceControl, ZelqDeviceControl)                             \
    P_TEXT(BaseImageFile, BaseImageFile)                                    \
    P_INT(OverwriteDR, OverwriteDR)                                         \
    P_ENUM(RekovoType, RekovoType, RkvoType)                                \
    P_ENUM(DRImageType, DRImageType, DRImgType)                             \
    P_INT(DRCompress, DRCompress)                                           \
    P_INT(DRVerify, DRVerify)                                               \
    P_ENUM(ZelqDeviceClass, ZelqDeviceClassValue, ZelqDeviceClass)          \
    P_ENUM(ZelqPropertyType, ZelqPropertyTypeValue, ZelqPropertyType)       \
    P_INT(WizardMode, WizardMode)

class ATL_NO_VTABLE CBSettings : public CComObjectRootEx<CComMultiThreadModel>,
                                 public CComCoClass<CBSettings, &CLSID_BSettings>,
                                 public IDispatchImpl<ISettingsEx, &IID_ISettings, &LIBID_BEngine, 1, 0>
{
public:
    CBSettings();
    ~CBSettings();

    DECLARE_REGISTRY_RESOURCEID(IDR_BSETTINGS)
    DECLARE_NOT_AGGREGATABLE(CBSettings)
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CBSettings)
        COM_INTERFACE_ENTRY(ISettings)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    // What a new object waits for before it is handed out: the service's start sets the wait
    // for its engine's start (a settings object made while the engine still starts waits until
    // it has ended and fails when the engine did not start); none is set in another process.
    static HRESULT (*s_pfnWaitForStart)();

    // Whether a client's script name may be loaded (forLoad, which also takes "[sync]" names) or
    // saved: 0, else ERROR_BAD_PATHNAME (not a full local path, or with "." / ".." / stream
    // parts) or ERROR_ACCESS_DENIED (outside the script and data folders, or through a link).
    // jobType chooses the job folder of a "\zelq\" name. An empty name passes (a save makes a
    // new name in the script folder, a load refuses it).
    static DWORD CheckScriptPath(const wchar_t* name, int jobType, bool forLoad);

    // The saves and loads of the interface with the job script's own code (0 on success), for
    // callers in this process; the interface hands a failure to its client as HRESULT_FROM_WIN32.
    DWORD SaveScript(const wchar_t* name);
    DWORD LoadScript(const wchar_t* name);

    // ISettings
    STDMETHOD(Settings_SaveScript)(LPCWSTR pScriptName) override;
    STDMETHOD(Settings_LoadScript)(LPCWSTR pScriptName) override;
    STDMETHOD(Settings_Select)(LPCWSTR pObjectName) override;
    STDMETHOD(Settings_Deselect)(LPCWSTR pObjectName) override;
    STDMETHOD(Settings_WriteFilter)(JBR_FILTER* pFilter) override;
    STDMETHOD(Settings_ReadFilter)(JBR_FILTER* pFilter) override;

#define CBSETTINGS_DECLARE_INT(name, field)                      \
    STDMETHOD(get_Settings_##name)(int* pVal) override;          \
    STDMETHOD(put_Settings_##name)(int newVal) override;
#define CBSETTINGS_DECLARE_LONG(name, field)                     \
    STDMETHOD(get_Settings_##name)(LONG* pVal) override;         \
    STDMETHOD(put_Settings_##name)(LONG newVal) override;
#define CBSETTINGS_DECLARE_ENUM(name, field, type)               \
    STDMETHOD(get_Settings_##name)(type* pVal) override;         \
    STDMETHOD(put_Settings_##name)(type newVal) override;
#define CBSETTINGS_DECLARE_TEXT(name, field)                     \
    STDMETHOD(get_Settings_##name)(BSTR* pVal) override;         \
    STDMETHOD(put_Settings_##name)(BSTR newVal) override;
#define CBSETTINGS_DECLARE_ID(name, field)                       \
    STDMETHOD(get_Settings_##name)(SdsId* pVal) override;        \
    STDMETHOD(put_Settings_##name)(SdsId newVal) override;
    CBSETTINGS_PROPERTIES(CBSETTINGS_DECLARE_INT, CBSETTINGS_DECLARE_LONG, CBSETTINGS_DECLARE_ENUM,
                          CBSETTINGS_DECLARE_TEXT, CBSETTINGS_DECLARE_ID)
#undef CBSETTINGS_DECLARE_INT
#undef CBSETTINGS_DECLARE_LONG
#undef CBSETTINGS_DECLARE_ENUM
#undef CBSETTINGS_DECLARE_TEXT
#undef CBSETTINGS_DECLARE_ID

    // ISettingsEx
    STDMETHOD(get_BackupForceDatabaseFull)(int* pVal) override;
    STDMETHOD(put_BackupForceDatabaseFull)(int newVal) override;

private:
    CJobScript* m_pScript;
};
