#pragma once
// The engine's class interface: what the engine client library (VyxEngine, linked by the main
// application and the tray) and the engine library (VyxEngineLIB, linked by the service) offer.
//
// A process calls JbrInitControl once before its first engine object, allocates one CControl
// with JbrAllocateControl and keeps it for its life (worker threads allocate their own), frees
// each with JbrReleaseControl and ends with JbrDeinitControl after the last release.
//
// Every member but JbrSetNotification returns 0 on success, else an engine error code that the
// caller shows or passes on. The members mirror the methods of the service's IControl interface:
// same arguments in the same order, records and identifiers by pointer, 64-bit values by value.
// Text outputs go into caller-supplied wide-character buffers of the size given at each member
// (terminator included); zelqGetClientProperty fills growable strings instead.
#include <string>
#include <JbrRecords.h>

class CControl;

// The process's notification callback, called on the engine's own threads. The three texts are
// engine-owned in-out buffers of 512 characters (terminator included) that the callback may
// rewrite within that size. The result answers the event; 0x7FFFFFFF means "not handled".
typedef long (*JbrNotificationCallback)(CControl* pSender, int nCode, wchar_t* pText1,
                                        wchar_t* pText2, wchar_t* pText3);

DWORD JbrInitControl();
DWORD JbrDeinitControl();
DWORD JbrAllocateControl(CControl** ppControl);
DWORD JbrReleaseControl(CControl* pControl);

// An engine object allocated while the caller goes on: JbrStartAllocateControl starts the
// allocation (on a thread of the library's own where it has to reach the engine) and
// JbrFinishAllocateControl waits for it and gives the object to the calling thread, answering as
// JbrAllocateControl would have; it ends the allocation, which is finished exactly once (a start
// that failed gives none). COM is initialised on the finishing thread as for JbrAllocateControl,
// and its process-wide security is set before the start.
struct JBR_ALLOCATION;
DWORD JbrStartAllocateControl(JBR_ALLOCATION** ppAllocation);
DWORD JbrFinishAllocateControl(JBR_ALLOCATION* pAllocation, CControl** ppControl);

class CControl
{
public:
    // Registers the callback of this engine object; null removes it.
    void JbrSetNotification(JbrNotificationCallback pCallback);
    // Registers the callback as JbrSetNotification does, but returns at once: the connection to
    // the engine is made meanwhile, and the callback hears the events from when it is made. The
    // next JbrSetNotification, JbrStartNotification or release waits for it first (a connection
    // that failed leaves the object without notifications, as a failed JbrSetNotification does).
    void JbrStartNotification(JbrNotificationCallback pCallback);

    // ---- Engine, product and system
    DWORD JbrPing();
    DWORD JbrGetDevices(int devTypes, JBR_DEVICES* pDevices);  // devTypes: bit n admits type n, -1 all
    DWORD JbrGetStatus(JBR_STATUS* pJbrStat);
    DWORD JbrSetPriority(unsigned long priority);
    DWORD JbrGetPriority(unsigned long* pPriority);
    DWORD JbrGetOEMInfo(JBR_OEM_INFO* pInfo);
    DWORD JbrGetOSInfo(JBR_OS_INFO* pOSInfo);
    // p1, p2, p3: in-out texts of 512 characters, each may be null; pResult (may be null) gets
    // the answer to the notification.
    DWORD JbrNotify(int MsgID, wchar_t* p1, wchar_t* p2, wchar_t* p3, long* pResult);
    DWORD JbrCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser, const wchar_t* pPassword);
    // type: in, the kind of check; out, what was found. pUrl, pCmd: 512 characters each.
    DWORD JbrDetectUpdates(int* type, wchar_t* pUrl, wchar_t* pCmd);

    // ---- Jobs
    DWORD JbrJobStop(int StopMode);
    DWORD JbrJobGetStatus(JBR_JOBSTATUS* pJobStatus);
    DWORD JbrJobStart(JBR_JOBINFO* pJobInfo);
    DWORD JbrJobGetInfo(JBR_JOBINFO* pJobInfo);

    // ---- Schedules
    DWORD JbrAddSchedule(JBR_SCHEDULE* pSchRec, long* pId);
    DWORD JbrDeleteSchedule(long id);
    DWORD JbrGetSchedule(long id, JBR_SCHEDULE* schRec);
    DWORD JbrGetScheduleByIndex(int index, JBR_SCHEDULE* pSchRec);  // non-zero after the last
    DWORD JbrModifySchedule(JBR_SCHEDULE* pSchRec);
    DWORD JbrCheckSchedule();
    DWORD JbrPauseScheduler();
    DWORD JbrResumeScheduler();
    DWORD JbrGetSchedulerStatus(long* pIsEnabled);

    // ---- Job logs
    DWORD JbrGetLogName(long logId, wchar_t* pLogName);  // pLogName: 4096 characters
    DWORD JbrAddLog(JBR_LOG_INFO* pLogInfo);
    DWORD JbrDeleteLog(long logId);
    DWORD JbrGetNextLog(long* pLogId, JBR_LOG_INFO* pLogInfo);  // cursor from 0; non-zero at the end

    // ---- Devices and media
    DWORD JbrSdsAddDevice(Instance hSDD, unsigned long type, JBR_DEVICE_DATA* pData);
    DWORD JbrSdsCloseDevice(SdsStore hStore);
    DWORD JbrSdsControlDevice(Instance hSDD, _tagVariant* pDeviceId, Dword subCommand,
                              JBR_DEVICE_DATA* pData);
    DWORD JbrSdsDeleteDevice(Instance hSDD, _tagVariant* pDeviceId);
    DWORD JbrSdsDeleteMedia(Instance hSDD, _tagVariant* pMediaId);
    DWORD JbrSdsDeleteSession(Instance hSDD, _tagVariant* pSessionId);
    DWORD JbrSdsEjectMedia(Instance hSDD, _tagVariant* pDeviceId);
    // pReserved: passed as null.
    DWORD JbrSdsImportMedia(Instance hSDD, _tagVariant* pDeviceId, void* pReserved,
                            JBR_MEDIAINFO* pVolumeInfo);
    DWORD JbrSdsRetensionMedia(Instance hSDD, _tagVariant* pDeviceId);
    DWORD JbrSdsFormatMedia(Instance hSDD, _tagVariant* pDeviceId, JBR_MEDIAINFO* pVolumeInfo);
    DWORD JbrSdsEraseMedia(Instance hSDD, _tagVariant* pDeviceId, EraseMode eraseType);
    DWORD JbrSdsGetAddDeviceTypes(int type, JBR_ADDDEVICES* pAdd);
    // pDLLName: 4096 characters, pSymbolName: 256 characters.
    DWORD JbrSdsGetDeviceInterface(Instance hSDD, unsigned long deviceType, wchar_t* pDLLName,
                                   wchar_t* pSymbolName);
    DWORD JbrSdsGetDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData);
    DWORD JbrSdsGetDevices(int deviceType, JBR_DEVICES* pDevices);
    DWORD JbrSdsGetMediaInfo(Instance hSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI);
    DWORD JbrSdsGetSessionInfo(Instance hSDD, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI);
    DWORD JbrSdsPutDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData);
    DWORD JbrSdsRefreshPlugins();

    // ---- Searches (one find handle per search)
    DWORD JbrSdsAllocateFind(SdsFind* phFind);
    DWORD JbrSdsReleaseFind(SdsFind hFind);
    DWORD JbrSdsFindMediaFirst(SdsFind hFind, int volType, Instance* phSDD, _tagVariant* pMediaId,
                               JBR_MEDIAINFO* pVI);
    DWORD JbrSdsFindMediaNext(SdsFind hFind, Instance* phSDD, _tagVariant* pMediaId,
                              JBR_MEDIAINFO* pVI);
    DWORD JbrSdsFindMediaClose(SdsFind hFind);
    DWORD JbrSdsFindObjectFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId,
                                const wchar_t* pObjectPath, _tagVariant* pRetObjectId,
                                JBR_OBJECTINFO* pOI);
    DWORD JbrSdsFindObjectNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI);
    DWORD JbrSdsFindObjectClose(SdsFind hFind);
    DWORD JbrSdsFindPluginFirst(SdsFind hFind, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI);
    DWORD JbrSdsFindPluginNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI);
    DWORD JbrSdsFindPluginClose(SdsFind hFind);
    DWORD JbrSdsFindSessionFirst(SdsFind hFind, Instance hSDD, _tagVariant* pMediaId,
                                 _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI,
                                 long bQueryingForSlider);
    DWORD JbrSdsFindSessionNext(SdsFind hFind, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI,
                                long bQueryingForSlider);
    DWORD JbrSdsFindSessionClose(SdsFind hFind);
    // pDevice, pMedia, pSession: 260 characters each.
    DWORD JbrSdsFindVersionFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId,
                                 const wchar_t* pObjectPath, LONGLONG* pTimeBkp,
                                 LONGLONG* pTimeMod, LONGLONG* pTimeSize, wchar_t* pDevice,
                                 wchar_t* pMedia, wchar_t* pSession, long bLocalApfAvailable);
    DWORD JbrSdsFindVersionNext(SdsFind hFind, LONGLONG* pTimeBkp, LONGLONG* pTimeMod,
                                LONGLONG* pTimeSize, wchar_t* pDevice, wchar_t* pMedia,
                                wchar_t* pSession);
    DWORD JbrSdsFindVersionClose(SdsFind hFind);

    // ---- Stores and stored objects
    // pReserved: passed as null.
    DWORD JbrSdsOpenDevice(Instance hSDD, _tagVariant* pDeviceId, _tagVariant* pSessionId,
                           void* pReserved, DeviceMode mode, JBR_MEDIAINFO* pVolumeInfo,
                           JBR_SESSIONINFO* pSessionInfo, SdsStore* phStore);
    DWORD JbrSdsOpenStore(Instance hSDD, _tagVariant* pSessionId, StoreMode mode, SdsStore* phStore,
                          long bkpTimeStore, long bkpBaseTimeStore);
    DWORD JbrSdsCloseStore(SdsStore hStore);
    DWORD JbrSdsSyncSynthStore(SdsStore hStore, long bkpTime);
    DWORD JbrSdsCopyObject(SdsStore hStore, unsigned long direction, const wchar_t* pDisplayPath,
                           const wchar_t* pDevicePath, const wchar_t* pLocalPath,
                           unsigned long attributes, LONGLONG* pSize, LONGLONG modifyTime);
    DWORD JbrSdsDeleteObject(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath);
    DWORD JbrSdsDeleteVersion(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                              LONGLONG version);
    DWORD JbrSdsGetObjectInfo(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath,
                              _tagVariant* pRetObjectId, JBR_OBJECTINFO* pRetInfo);
    DWORD JbrSdsMakeFolder(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath);
    DWORD JbrSdsRecoverObject(SdsStore hStore, const wchar_t* pSrc, const wchar_t* pDst,
                              unsigned long attributes, LONGLONG* pSize, LONGLONG modifyTime,
                              LONGLONG position, LONGLONG beginTime, LONGLONG endTime);
    DWORD JbrSdsStoreObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                            unsigned long attributes, LONGLONG* pSize, LONGLONG modifyTime,
                            LONGLONG* pPosition);
    DWORD JbrSdsVerifyObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                             unsigned long attributes, LONGLONG size, LONGLONG modifyTime,
                             LONGLONG position);

    // ---- Identifiers as text
    DWORD JbrSdsStringToVariant(const wchar_t* pString, _tagVariant* pSdsId);
    DWORD JbrSdsVariantToString(_tagVariant* pSdsId, wchar_t* pString);  // pString: 4096 characters

    // ---- Client services (job scripts, job logs, e-mail, devices, disaster recovery)
    // Texts of 260 characters unless noted.
    DWORD zelqGetScriptList(wchar_t* pScript, JobType jobType, int* index);
    DWORD zelqDeleteScript(const wchar_t* Script, JobType jobType);
    DWORD zelqGetSelectedPaths(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath);
    DWORD zelqCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser,
                               const wchar_t* pPassword, long* bPassed);
    DWORD zelqGetLogDbxEntry(long* pJobId, int* index, const wchar_t* pLabelSeek, wchar_t* pLabel,
                             wchar_t* pValue);
    DWORD zelqGetEnvVarTable(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath);
    DWORD zelqPutEnvVarTable(const wchar_t* Script, JobType jobType, int* index,
                             const wchar_t* path);
    // pAppName: 128 characters, pAppVersion: 32 characters.
    DWORD zelqGetClientDetail(int* oemId, wchar_t* pAppName, wchar_t* pAppVersion);
    DWORD zelqTestEmail(const wchar_t* senderName, const wchar_t* senderAddr, const wchar_t* sendTo,
                        const wchar_t* sendCC, const wchar_t* smptHost, int smptAuth, int smptPort,
                        const wchar_t* smtpUser, const wchar_t* smtpPswd, int retries, int timeout,
                        int useSSL, long* bPassed);
    // pDetail: 1024 characters.
    DWORD zelqConfigDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType,
                           JBR_DEVICE_DATA* pData, long* bStatus, wchar_t* pDetail);
    DWORD zelqTestDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType,
                         JBR_DEVICE_DATA* pData, long* bStatus, wchar_t* pDetail);
    // pPath, pDetail: 1024 characters each.
    DWORD zelqGetDRPaths(long asRoot, int diskNum, int itemNum, wchar_t* pPath, long* bStatus,
                         wchar_t* pDetail);
    DWORD zelqGetClientProperty(int zelqType, const wchar_t* pLabel, std::wstring& value,
                                long* bStatus, std::wstring& detail);
    // pDetail: 1024 characters.
    DWORD zelqConfigTempFolderRLX(const wchar_t* pFolder, long* bStatus, wchar_t* pDetail);

private:
    // Engine objects are made and freed only by JbrAllocateControl and JbrReleaseControl.
    friend DWORD JbrAllocateControl(CControl** ppControl);
    friend DWORD JbrFinishAllocateControl(JBR_ALLOCATION* pAllocation, CControl** ppControl);
    friend DWORD JbrReleaseControl(CControl* pControl);
    CControl();
    ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    struct State;  // the engine's own data of this object
    State* m_pState;
};
