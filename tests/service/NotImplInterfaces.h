/*
 * Two do-nothing bases let a test stand in for IControl or ISettings while writing only the calls
 * it cares about. The bodies cast any arguments to void and return a failure code, so nothing is
 * read, stored or written through a pointer, and no call depends on an earlier one. A call that
 * the test has overridden reaches the derived class by virtual dispatch; the others end here and
 * show at the caller as a failed HRESULT. Neither base has fields, so handles, cursors and
 * property values belong in the derived class. Signatures have to match BEngine.h exactly, and
 * override makes the compiler check that.
 */
#pragma once
// Test doubles of the service's interfaces for marshalling tests: every method answers E_NOTIMPL
// until a derived class overrides it. IUnknown and IDispatch are left to the derived class.
#include <windows.h>
#include "BEngine.h"

// Abstract as it stands: the reference counting and QueryInterface are still pure, so no object
// can be made until a derived class supplies them. If IControl gains a method that is not added
// here, this class still compiles, and the error appears only where a derived class is
// instantiated. The order of the overrides is free, since the interface's own declaration fixes
// the vtable slots.
class CNotImplControl : public IControl
{
public:
    // E_NOTIMPL is 0x80004001; its top bit marks failure, so FAILED() is true and a comparison
    // with S_OK is false. STDMETHODIMP also carries the stdcall convention, which an override has
    // to keep on 32-bit builds.
    STDMETHODIMP Ctl_Ping() override { return E_NOTIMPL; }
    // The casts to void only silence warnings about unused parameters. pDevices is not touched, so
    // in a direct call a null pointer gives the same answer and a caller's record keeps its former
    // contents.
    STDMETHODIMP Ctl_GetDevices(int devTypes, JBR_DEVICES *pDevices) override { (void)devTypes; (void)pDevices; return E_NOTIMPL; }
    STDMETHODIMP Ctl_GetStatus(JBR_STATUS *JbrStat) override { (void)JbrStat; return E_NOTIMPL; }
    STDMETHODIMP Ctl_SetPriority(ULONG priority) override { (void)priority; return E_NOTIMPL; }
    // Shares nothing with Ctl_SetPriority. For a round trip, say 2 set and 2 read back, the
    // derived class needs a field and both overrides.
    STDMETHODIMP Ctl_GetPriority(ULONG *pPriority) override { (void)pPriority; return E_NOTIMPL; }
    STDMETHODIMP Ctl_GetOEMInfo(JBR_OEM_INFO *pInfo) override { (void)pInfo; return E_NOTIMPL; }
    STDMETHODIMP Ctl_GetOSInfo(JBR_OS_INFO *pOSInfo) override { (void)pOSInfo; return E_NOTIMPL; }
    // In a C++ parameter the [512] is only a pointer: sizeof(p1) inside an override gives the size
    // of a pointer, not 1024 bytes, and the compiler does not check the length of the buffer
    // passed. The element type is unsigned short; where wchar_t is a built-in type the two differ,
    // and an override spelled with wchar_t does not match.
    STDMETHODIMP Ctl_Notify(int MsgID, unsigned short p1[512], unsigned short p2[512], unsigned short p3[512], LONG *pResult) override { (void)MsgID; (void)p1; (void)p2; (void)p3; (void)pResult; return E_NOTIMPL; }
    // No parameter carries a verdict, so the HRESULT is the whole answer, and this default reads
    // as a failed check whatever the names and password are. zelq_CheckCredentials differs in
    // having a separate result.
    STDMETHODIMP Ctl_CheckCredentials(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword) override { (void)pDomain; (void)pUser; (void)pPassword; return E_NOTIMPL; }
    STDMETHODIMP Job_Stop(int StopMode) override { (void)StopMode; return E_NOTIMPL; }
    STDMETHODIMP Job_GetStatus(JBR_JOBSTATUS *pJobStatus) override { (void)pJobStatus; return E_NOTIMPL; }
    // Leaves no job behind: Job_GetStatus, Job_GetInfo and Job_Stop answer the same after it as
    // before. The record goes by non-const pointer here as in Job_GetInfo, so the signature alone
    // does not tell which side fills it.
    STDMETHODIMP Job_Start(JBR_JOBINFO *pJobInfo) override { (void)pJobInfo; return E_NOTIMPL; }
    STDMETHODIMP Job_GetInfo(JBR_JOBINFO *pJobInfo) override { (void)pJobInfo; return E_NOTIMPL; }
    // A new id can come back only through pId, which is not written here. An override that returns
    // S_OK has to set it first, or the caller goes on to Sch_Get or Sch_Delete with whatever its
    // variable held.
    STDMETHODIMP Sch_Add(JBR_SCHEDULE *pSchRec, LONG *pId) override { (void)pSchRec; (void)pId; return E_NOTIMPL; }
    STDMETHODIMP Sch_Delete(LONG id) override { (void)id; return E_NOTIMPL; }
    STDMETHODIMP Sch_Get(LONG id, JBR_SCHEDULE *schRec) override { (void)id; (void)schRec; return E_NOTIMPL; }
    // A caller that walks index 0, 1, 2 until a call fails sees an empty schedule, as index 0
    // already fails. An override needs a failing answer past its last entry for such a walk to
    // end.
    STDMETHODIMP Sch_GetByIndex(int index, JBR_SCHEDULE *pSchRec) override { (void)index; (void)pSchRec; return E_NOTIMPL; }
    STDMETHODIMP Sch_Modify(JBR_SCHEDULE *pSchRec) override { (void)pSchRec; return E_NOTIMPL; }
    STDMETHODIMP Sch_Check() override { return E_NOTIMPL; }
    STDMETHODIMP Sch_Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Sch_Resume() override { return E_NOTIMPL; }
    // The state travels apart from the HRESULT, so an override that returns S_OK without writing
    // *pIsEnabled leaves the caller reading its own old value. Sch_Pause and Sch_Resume leave no
    // trace here for it to report.
    STDMETHODIMP Sch_GetStatus(LONG *pIsEnabled) override { (void)pIsEnabled; return E_NOTIMPL; }
    // By the COM rule for a BSTR handed out through a pointer, the callee allocates it with
    // SysAllocString and the caller frees it. An override must return a fresh string, not a
    // literal or a buffer that it keeps, because marshalling code frees the string once it has
    // been copied across.
    STDMETHODIMP Log_GetFileName(LONG logId, BSTR *pLogName) override { (void)logId; (void)pLogName; return E_NOTIMPL; }
    STDMETHODIMP Log_Add(JBR_LOG_INFO *pLogInfo) override { (void)pLogInfo; return E_NOTIMPL; }
    STDMETHODIMP Log_Delete(LONG logId) override { (void)logId; return E_NOTIMPL; }
    // The id behind pLogId is not moved on, so a loop over the log has to stop on the HRESULT; one
    // that ignored it would see the same id at each turn.
    STDMETHODIMP Log_GetNext(LONG *pLogId, JBR_LOG_INFO *pLogInfo) override { (void)pLogId; (void)pLogInfo; return E_NOTIMPL; }
    STDMETHODIMP Sds_AddDevice(Instance hSDD, ULONG type, JBR_DEVICE_DATA *pData) override { (void)hSDD; (void)type; (void)pData; return E_NOTIMPL; }
    // First step of a search. RemoveMedium in the rights test allocates a find, runs First and
    // Next with it, then closes and releases it, and it returns at once if this call gives
    // anything but S_OK. An override must write *phFind before it answers S_OK, since the later
    // calls are given that value.
    STDMETHODIMP Sds_AllocateFind(SdsFind *phFind) override { (void)phFind; return E_NOTIMPL; }
    // Takes the store handle, not a device id: the rights test passes the handle it got from
    // Sds_OpenDevice. Sds_CloseStore takes the same type, so a mix-up of the two compiles, and a
    // double that counts opens and closes has to count them apart.
    STDMETHODIMP Sds_CloseDevice(SdsStore hStore) override { (void)hStore; return E_NOTIMPL; }
    STDMETHODIMP Sds_CloseStore(SdsStore hStore) override { (void)hStore; return E_NOTIMPL; }
    STDMETHODIMP Sds_ControlDevice(Instance hSDD, SdsId *pDeviceId, Dword subCommand, JBR_DEVICE_DATA *pData) override { (void)hSDD; (void)pDeviceId; (void)subCommand; (void)pData; return E_NOTIMPL; }
    // Three paths of one type stand side by side. The override keyword checks types and their
    // order, not names, so a derived method that exchanges pDevicePath and pLocalPath still
    // compiles and gets the wrong text in each.
    STDMETHODIMP Sds_CopyObject(SdsStore hStore, ULONG direction, LPCWSTR pDisplayPath, LPCWSTR pDevicePath, LPCWSTR pLocalPath, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime) override { (void)hStore; (void)direction; (void)pDisplayPath; (void)pDevicePath; (void)pLocalPath; (void)attributes; (void)pSize; (void)modifyTime; return E_NOTIMPL; }
    STDMETHODIMP Sds_DeleteDevice(Instance hSDD, SdsId *pDeviceId) override { (void)hSDD; (void)pDeviceId; return E_NOTIMPL; }
    // The rights test collects the ids during its search and deletes only after the find is
    // closed, so a double that keeps a list and a cursor does not have entries removed in the
    // middle of that walk.
    STDMETHODIMP Sds_DeleteMedia(Instance hSDD, SdsId *pMediaId) override { (void)hSDD; (void)pMediaId; return E_NOTIMPL; }
    STDMETHODIMP Sds_DeleteSession(Instance hSDD, SdsId *pSessionId) override { (void)hSDD; (void)pSessionId; return E_NOTIMPL; }
    STDMETHODIMP Sds_DeleteObject(SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath) override { (void)hStore; (void)pObjectId; (void)pObjectPath; return E_NOTIMPL; }
    // A derived method that leaves out the trailing version, or makes it a LONG, does not replace
    // this one. Marked override it fails to compile; without the keyword it merely hides this
    // method, and calls through an IControl pointer still end here.
    STDMETHODIMP Sds_DeleteVersion(SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, LONGLONG version) override { (void)hStore; (void)pObjectId; (void)pObjectPath; (void)version; return E_NOTIMPL; }
    STDMETHODIMP Sds_EjectMedia(Instance hSDD, SdsId *pDeviceId) override { (void)hSDD; (void)pDeviceId; return E_NOTIMPL; }
    STDMETHODIMP Sds_ImportMedia(Instance hSDD, SdsId *pDeviceId, JBR_MEDIAINFO *pVolumeInfo) override { (void)hSDD; (void)pDeviceId; (void)pVolumeInfo; return E_NOTIMPL; }
    STDMETHODIMP Sds_RetensionMedia(Instance hSDD, SdsId *pDeviceId) override { (void)hSDD; (void)pDeviceId; return E_NOTIMPL; }
    STDMETHODIMP Sds_FormatMedia(Instance hSDD, SdsId *pDeviceId, JBR_MEDIAINFO *pVolumeInfo) override { (void)hSDD; (void)pDeviceId; (void)pVolumeInfo; return E_NOTIMPL; }
    STDMETHODIMP Sds_EraseMedia(Instance hSDD, SdsId *pDeviceId, EraseMode eraseType) override { (void)hSDD; (void)pDeviceId; (void)eraseType; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindMediaClose(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // RemoveMedium loops while the result is exactly S_OK, taking the first entry from here and
    // the later ones from Sds_FindMediaNext. E_NOTIMPL ends that loop before its first turn, which
    // looks to it just like a search that found nothing.
    STDMETHODIMP Sds_FindMediaFirst(SdsFind hFind, int volType, Instance *phSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override { (void)hFind; (void)volType; (void)phSDD; (void)pMediaId; (void)pVI; return E_NOTIMPL; }
    // Gets hFind but not volType, so a double with several entries has to keep the filter and its
    // position itself. With two entries, First gives entry 0, Next gives entry 1, and the
    // following Next must return something other than S_OK or the caller's loop does not end.
    STDMETHODIMP Sds_FindMediaNext(SdsFind hFind, Instance *phSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override { (void)hFind; (void)phSDD; (void)pMediaId; (void)pVI; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindObjectClose(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // pObjectId and pRetObjectId have the same type, so exchanging them compiles.
    // Sds_FindObjectNext takes only the second, which means that the store, the object and the
    // path of the query have to be remembered from this call.
    STDMETHODIMP Sds_FindObjectFirst(SdsFind hFind, SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override { (void)hFind; (void)hStore; (void)pObjectId; (void)pObjectPath; (void)pRetObjectId; (void)pOI; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindPluginClose(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // Unlike Sds_FindObjectFirst it takes no SdsStore, so an override cannot reach an open store
    // from its arguments.
    STDMETHODIMP Sds_FindPluginFirst(SdsFind hFind, SdsId *pObjectId, LPCWSTR pObjectPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override { (void)hFind; (void)pObjectId; (void)pObjectPath; (void)pRetObjectId; (void)pOI; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindPluginNext(SdsFind hFind, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override { (void)hFind; (void)pRetObjectId; (void)pOI; return E_NOTIMPL; }
    // Has the same parameter list as Sds_FindPluginNext, and both take an SdsFind. A double that
    // serves both kinds of search from one table has to record under hFind which First call began
    // it.
    STDMETHODIMP Sds_FindObjectNext(SdsFind hFind, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override { (void)hFind; (void)pRetObjectId; (void)pOI; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindSessionClose(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // bQueryingForSlider comes again with Sds_FindSessionNext, so an override need not keep it.
    // hSDD and pMediaId are given only here and have to be remembered for the calls that follow.
    STDMETHODIMP Sds_FindSessionFirst(SdsFind hFind, Instance hSDD, SdsId *pMediaId, SdsId *pSessionId, JBR_SESSIONINFO *pBSI, LONG bQueryingForSlider) override { (void)hFind; (void)hSDD; (void)pMediaId; (void)pSessionId; (void)pBSI; (void)bQueryingForSlider; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindSessionNext(SdsFind hFind, SdsId *pSessionId, JBR_SESSIONINFO *pBSI, LONG bQueryingForSlider) override { (void)hFind; (void)pSessionId; (void)pBSI; (void)bQueryingForSlider; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindVersionClose(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // Three 64-bit values and three strings can come back beside the HRESULT. An override that
    // returns S_OK should set all three BSTRs, to null where it has no text, since marshalling
    // reads each of them. If it fails after allocating some, it has to free those and set them to
    // null, as a COM caller does not free results of a failed call.
    STDMETHODIMP Sds_FindVersionFirst(SdsFind hFind, SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, LONGLONG *pTimeBkp, LONGLONG *pTimeMod, LONGLONG *pTimeSize, BSTR *pDevice, BSTR *pMedia, BSTR *pSession, LONG bLocalApfAvailable) override { (void)hFind; (void)hStore; (void)pObjectId; (void)pObjectPath; (void)pTimeBkp; (void)pTimeMod; (void)pTimeSize; (void)pDevice; (void)pMedia; (void)pSession; (void)bLocalApfAvailable; return E_NOTIMPL; }
    STDMETHODIMP Sds_FindVersionNext(SdsFind hFind, LONGLONG *pTimeBkp, LONGLONG *pTimeMod, LONGLONG *pTimeSize, BSTR *pDevice, BSTR *pMedia, BSTR *pSession) override { (void)hFind; (void)pTimeBkp; (void)pTimeMod; (void)pTimeSize; (void)pDevice; (void)pMedia; (void)pSession; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetAddDeviceTypes(int type, JBR_ADDDEVICES *pAdd) override { (void)type; (void)pAdd; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetDeviceInterface(Instance hSDD, ULONG deviceType, BSTR *pDLLName, BSTR *pSymbolName) override { (void)hSDD; (void)deviceType; (void)pDLLName; (void)pSymbolName; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetDeviceData(Instance hSDD, SdsId *pDeviceId, JBR_DEVICE_DATA *pData) override { (void)hSDD; (void)pDeviceId; (void)pData; return E_NOTIMPL; }
    // The rights test passes -1 and looks at the list only after S_OK, so under this default it
    // finds no device. An override has to set numDevices itself, even to 0, because that count
    // bounds the caller's loop over device[].
    STDMETHODIMP Sds_GetDevices(int deviceType, JBR_DEVICES *pDevices) override { (void)deviceType; (void)pDevices; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetMediaInfo(Instance hSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override { (void)hSDD; (void)pMediaId; (void)pVI; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetObjectInfo(SdsStore hStore, SdsId *pObjectId, LPCWSTR pPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pRetInfo) override { (void)hStore; (void)pObjectId; (void)pPath; (void)pRetObjectId; (void)pRetInfo; return E_NOTIMPL; }
    STDMETHODIMP Sds_GetSessionInfo(Instance hSDD, SdsId *pSessionId, JBR_SESSIONINFO *pBSI) override { (void)hSDD; (void)pSessionId; (void)pBSI; return E_NOTIMPL; }
    STDMETHODIMP Sds_MakeFolder(SdsStore hStore, SdsId *pObjectId, LPCWSTR pPath) override { (void)hStore; (void)pObjectId; (void)pPath; return E_NOTIMPL; }
    // The rights test passes the same session variable twice: empty with DeviceAppend, then as
    // that call left it with DeviceRecover. A double for both modes therefore has to write
    // *pSessionId when it appends. pSessionInfo needs a record behind it even when no session is
    // made, because it crosses by reference; the test sends a zeroed one.
    STDMETHODIMP Sds_OpenDevice(Instance hSDD, SdsId *pDeviceId, SdsId *pSessionId, DeviceMode mode, JBR_MEDIAINFO *pVolumeInfo, JBR_SESSIONINFO *pSessionInfo, SdsStore *phStore) override { (void)hSDD; (void)pDeviceId; (void)pSessionId; (void)mode; (void)pVolumeInfo; (void)pSessionInfo; (void)phStore; return E_NOTIMPL; }
    // phStore comes fourth, ahead of two times, and not last as in Sds_OpenDevice. Those times are
    // LONG, 32 bits on Windows, while the object methods use LONGLONG for modifyTime, so a
    // signature copied from them does not match.
    STDMETHODIMP Sds_OpenStore(Instance hSDD, SdsId *pSessionId, StoreMode mode, SdsStore *phStore, LONG bkpTimeStore, LONG bkpBaseTimeStore) override { (void)hSDD; (void)pSessionId; (void)mode; (void)phStore; (void)bkpTimeStore; (void)bkpBaseTimeStore; return E_NOTIMPL; }
    STDMETHODIMP Sds_PutDeviceData(Instance hSDD, SdsId *pDeviceId, JBR_DEVICE_DATA *pData) override { (void)hSDD; (void)pDeviceId; (void)pData; return E_NOTIMPL; }
    // pSrc is the name the object was stored under and pDst the file to write. Four LONGLONGs end
    // the list, so a wrong order compiles: the rights test passes 0, position, 0, 0, where
    // position is the value that Sds_StoreObject gave back.
    STDMETHODIMP Sds_RecoverObject(SdsStore hStore, LPCWSTR pSrc, LPCWSTR pDst, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime, LONGLONG position, LONGLONG beginTime, LONGLONG endTime) override { (void)hStore; (void)pSrc; (void)pDst; (void)attributes; (void)pSize; (void)modifyTime; (void)position; (void)beginTime; (void)endTime; return E_NOTIMPL; }
    STDMETHODIMP Sds_ReleaseFind(SdsFind hFind) override { (void)hFind; return E_NOTIMPL; }
    // pPath is the name to store under and pAcessPath the file to read: the rights test gives
    // C:\Caller\file.txt for the first and its own Inside\source.txt for the second. Size and
    // position come back through pointers. For the text "the client's file" the test expects 17 in
    // *pSize, and it keeps *pPosition for the later recovery.
    STDMETHODIMP Sds_StoreObject(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime, LONGLONG *pPosition) override { (void)hStore; (void)pPath; (void)pAcessPath; (void)attributes; (void)pSize; (void)modifyTime; (void)pPosition; return E_NOTIMPL; }
    // Here size and position go in by value, whereas Sds_StoreObject returns them through
    // pointers. A mismatch can therefore be told only by the HRESULT.
    STDMETHODIMP Sds_VerifyObject(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes, LONGLONG size, LONGLONG modifyTime, LONGLONG position) override { (void)hStore; (void)pPath; (void)pAcessPath; (void)attributes; (void)size; (void)modifyTime; (void)position; return E_NOTIMPL; }
    STDMETHODIMP Sds_StringToId(LPCWSTR pString, SdsId *pSdsId) override { (void)pString; (void)pSdsId; return E_NOTIMPL; }
    // In this pair pString runs in opposite directions: Sds_StringToId reads a caller's LPCWSTR,
    // while this one hands out a BSTR that the caller has to free.
    STDMETHODIMP Sds_IdToString(SdsId *pSdsId, BSTR *pString) override { (void)pSdsId; (void)pString; return E_NOTIMPL; }
    // The two buffers are not even terminated here. In a direct call, reading them as strings
    // after the failure gives whatever the caller had put there first.
    STDMETHODIMP Ctl_DetectUpdates(int *type, unsigned short pUrl[512], unsigned short pCmd[512]) override { (void)type; (void)pUrl; (void)pCmd; return E_NOTIMPL; }
    STDMETHODIMP Sds_SyncSynthStore(SdsStore hStore, LONG bkpTime) override { (void)hStore; (void)bkpTime; return E_NOTIMPL; }
    STDMETHODIMP Sds_RefreshPlugins() override { return E_NOTIMPL; }
    // The parameter bears the name of its type, so inside the body jobType means the argument and
    // hides the type. An override that needs the type there is easier to write with another
    // parameter name, which override allows. *index is not advanced, so a listing loop has to end
    // on the HRESULT.
    STDMETHODIMP zelq_GetScriptList(BSTR *pScript, jobType jobType, int *index) override { (void)pScript; (void)jobType; (void)index; return E_NOTIMPL; }
    STDMETHODIMP zelq_DeleteScript(LPCWSTR Script, jobType jobType) override { (void)Script; (void)jobType; return E_NOTIMPL; }
    STDMETHODIMP zelq_GetSelectedPaths(LPCWSTR Script, jobType jobType, int *index, BSTR *pPath) override { (void)Script; (void)jobType; (void)index; (void)pPath; return E_NOTIMPL; }
    // Two answers are possible: the HRESULT says whether the check ran, *bPassed what it found.
    // Only the first is given here, so a caller that looks at bPassed alone reads its own initial
    // value.
    STDMETHODIMP zelq_CheckCredentials(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword, LONG *bPassed) override { (void)pDomain; (void)pUser; (void)pPassword; (void)bPassed; return E_NOTIMPL; }
    STDMETHODIMP zelq_GetLogDbxEntry(LONG *pJobId, int *index, LPCWSTR pLabelSeek, BSTR *pLabel, BSTR *pValue) override { (void)pJobId; (void)index; (void)pLabelSeek; (void)pLabel; (void)pValue; return E_NOTIMPL; }
    STDMETHODIMP zelq_GetEnvVarTable(LPCWSTR Script, jobType jobType, int *index, BSTR *pPath) override { (void)Script; (void)jobType; (void)index; (void)pPath; return E_NOTIMPL; }
    // Text goes in here as an LPCWSTR, while zelq_GetEnvVarTable hands it out as a BSTR. index is
    // a pointer in both, so an override can move it, which this body does not do.
    STDMETHODIMP zelq_PutEnvVarTable(LPCWSTR Script, jobType jobType, int *index, LPCWSTR path) override { (void)Script; (void)jobType; (void)index; (void)path; return E_NOTIMPL; }
    STDMETHODIMP zelq_GetClientDetail(int *oemId, BSTR *pAppName, BSTR *pAppVersion) override { (void)oemId; (void)pAppName; (void)pAppVersion; return E_NOTIMPL; }
    // smptAuth and smptPort are neighbouring ints, and retries, timeout and useSSL are three more,
    // so exchanged arguments compile without a word. No mail is sent from here, and *bPassed stays
    // unwritten.
    STDMETHODIMP zelq_TestEmail(LPCWSTR senderName, LPCWSTR senderAddr, LPCWSTR sendTo, LPCWSTR sendCC, LPCWSTR smptHost, int smptAuth, int smptPort, LPCWSTR smtpUser, LPCWSTR smtpPswd, int retries, int timeout, int useSSL, LONG *bPassed) override { (void)senderName; (void)senderAddr; (void)sendTo; (void)sendCC; (void)smptHost; (void)smptAuth; (void)smptPort; (void)smtpUser; (void)smtpPswd; (void)retries; (void)timeout; (void)useSSL; (void)bPassed; return E_NOTIMPL; }
    STDMETHODIMP zelq_ConfigDevice(Instance hSDD, SdsId *pDeviceId, int zelqType, JBR_DEVICE_DATA *pData, LONG *bStatus, BSTR *pDetail) override { (void)hSDD; (void)pDeviceId; (void)zelqType; (void)pData; (void)bStatus; (void)pDetail; return E_NOTIMPL; }
    // Its parameter list is the same as that of zelq_ConfigDevice, so a derived class that
    // forwards one to the other by mistake still compiles. An override returning S_OK has both
    // *bStatus and *pDetail to fill.
    STDMETHODIMP zelq_TestDevice(Instance hSDD, SdsId *pDeviceId, int zelqType, JBR_DEVICE_DATA *pData, LONG *bStatus, BSTR *pDetail) override { (void)hSDD; (void)pDeviceId; (void)zelqType; (void)pData; (void)bStatus; (void)pDetail; return E_NOTIMPL; }
    // Two strings can come back, with the status between them. An override that has a path but no
    // detail text should still set *pDetail, to null, before it returns S_OK.
    STDMETHODIMP zelq_GetDRPaths(LONG asRoot, int diskNum, int itemNum, BSTR *pPath, LONG *bStatus, BSTR *pDetail) override { (void)asRoot; (void)diskNum; (void)itemNum; (void)pPath; (void)bStatus; (void)pDetail; return E_NOTIMPL; }
    STDMETHODIMP zelq_GetClientProperty(int zelqType, LPCWSTR pLabel, BSTR *pValue, LONG *bStatus, BSTR *pDetail) override { (void)zelqType; (void)pLabel; (void)pValue; (void)bStatus; (void)pDetail; return E_NOTIMPL; }
    STDMETHODIMP zelq_ConfigTempFolderRLX(LPCWSTR pFolder, LONG *bStatus, BSTR *pDetail) override { (void)pFolder; (void)bStatus; (void)pDetail; return E_NOTIMPL; }
};

// No property value is kept: a put fails, and a get after it fails as well. A derived class that
// models one property needs a field and both accessors; the remaining properties go on failing
// beside it.
class CNotImplSettings : public ISettings
{
public:
    // There are no values here to write out. An override of save or load has to work on the fields
    // of the derived class, and those exist only for the properties that it models.
    STDMETHODIMP Settings_SaveScript(LPCWSTR pScriptName) override { (void)pScriptName; return E_NOTIMPL; }
    STDMETHODIMP Settings_LoadScript(LPCWSTR pScriptName) override { (void)pScriptName; return E_NOTIMPL; }
    // get_ and put_ are the C++ names that MIDL gives to a propget and propput pair. They are two
    // separate virtual methods, so overriding one leaves the other answering E_NOTIMPL.
    STDMETHODIMP get_Settings_ScriptVersion(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_ScriptVersion(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP Settings_Select(LPCWSTR pObjectName) override { (void)pObjectName; return E_NOTIMPL; }
    // Settings_Select records nothing, so deselecting a name that was selected before gives the
    // same answer as one that never was.
    STDMETHODIMP Settings_Deselect(LPCWSTR pObjectName) override { (void)pObjectName; return E_NOTIMPL; }
    STDMETHODIMP Settings_WriteFilter(JBR_FILTER *pFilter) override { (void)pFilter; return E_NOTIMPL; }
    // Reading and writing take the same non-const JBR_FILTER pointer. The record is left as it
    // came, so a caller should not use it as a filter after this failure.
    STDMETHODIMP Settings_ReadFilter(JBR_FILTER *pFilter) override { (void)pFilter; return E_NOTIMPL; }
    // An unwritten enum may hold a number that matches no enumerator if the caller did not
    // initialise it, so the HRESULT has to be tested before a switch on the value.
    STDMETHODIMP get_Settings_JobType(jobType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_JobType(jobType newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RunAsLoggedIn(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RunAsLoggedIn(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RunAsUser(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    // A BSTR passed in belongs to the caller, who may free it as soon as the call returns, so an
    // override that keeps the text has to copy it. A null BSTR means an empty string; building a
    // std::wstring directly from null is undefined, so that case needs its own branch.
    STDMETHODIMP put_Settings_RunAsUser(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RunAsPassword(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RunAsPassword(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RunAsDomain(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RunAsDomain(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceClassId(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DeviceClassId(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceId(SdsId *pVal) override { (void)pVal; return E_NOTIMPL; }
    // The id comes by value, unlike the SdsId pointers of IControl, so an override has its own
    // copy to keep after the call. Writing SdsId* or SdsId& instead gives a different signature.
    STDMETHODIMP put_Settings_DeviceId(SdsId newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceName(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DeviceName(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceUnit(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DeviceUnit(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceDomain(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DeviceDomain(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DeviceUsername(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DeviceUsername(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DevicePassword(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DevicePassword(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_MediaId(SdsId *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_MediaId(SdsId newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_MediaName(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_MediaName(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    // A LONG, where get_Settings_MediaId uses an SdsId. The two are unrelated calls at this level,
    // so a double that should show both for one medium has to keep them in step itself.
    STDMETHODIMP get_Settings_MediaLogicalId(LONG *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_MediaLogicalId(LONG newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_SessionId(SdsId *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_SessionId(SdsId newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_SessionName(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_SessionName(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_SessionLogicalId(LONG *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_SessionLogicalId(LONG newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupDeviceDLMEnable(DriveLetterManager *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupDeviceDLMEnable(DriveLetterManager newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupEmptyFolder(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    // Takes a plain int, while neighbours such as put_Settings_BackupType take an enum. The two
    // are distinct types even where their size is the same, so an override has to use the exact
    // one.
    STDMETHODIMP put_Settings_BackupEmptyFolder(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupType(BackupType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupType(BackupType newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupWriteMode(BackupWriteMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupWriteMode(BackupWriteMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupEnableVSS(OpenFileMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupEnableVSS(OpenFileMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupVerify(VerifyMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupVerify(VerifyMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupACL(SecurityMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupACL(SecurityMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupCompressFiles(CompressionMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupCompressFiles(CompressionMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupEncryptFiles(EncryptionMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupEncryptFiles(EncryptionMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupEjectMedia(EjectMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupEjectMedia(EjectMode newVal) override { (void)newVal; return E_NOTIMPL; }
    // The put accessor drops the key without a copy, so there is nothing for this one to return,
    // and *pVal stays unwritten.
    STDMETHODIMP get_Settings_SecretKey(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_SecretKey(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    // A caller that allocates or divides by this size must test the HRESULT first, as its variable
    // may still hold 0 or an arbitrary number.
    STDMETHODIMP get_Settings_ChunkSize(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_ChunkSize(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyType(CopyType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyType(CopyType newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyFileExist(OverwriteMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyFileExist(OverwriteMode newVal) override { (void)newVal; return E_NOTIMPL; }
    // The copy settings repeat types of the backup ones, here OpenFileMode, but through methods of
    // their own. Overriding get_Settings_BackupEnableVSS does not make this one answer.
    STDMETHODIMP get_Settings_CopyEnableVSS(OpenFileMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyEnableVSS(OpenFileMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyVerify(VerifyMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyVerify(VerifyMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyACL(SecurityMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyACL(SecurityMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyDeviceDLMEnable(DriveLetterManager *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyDeviceDLMEnable(DriveLetterManager newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyEmptyFolder(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyEmptyFolder(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreLocation(RestoreLocation *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreLocation(RestoreLocation newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreFileExist(OverwriteMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreFileExist(OverwriteMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreEjectMedia(EjectMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreEjectMedia(EjectMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreACL(SecurityMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreACL(SecurityMode newVal) override { (void)newVal; return E_NOTIMPL; }
    // An override has to allocate a new BSTR at each call. If it gave out its own field, the
    // caller would free that string, and a second get would return memory already released.
    STDMETHODIMP get_Settings_RestoreRedirect(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreRedirect(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreFinalize(RestoreFinalizeDatabase *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreFinalize(RestoreFinalizeDatabase newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreEmptyFolder(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreEmptyFolder(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_LogNotifyOpt(LogNotification *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_LogNotifyOpt(LogNotification newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_LogWriteOpt(LogMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_LogWriteOpt(LogMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_EmailLog(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_EmailLog(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_EmailLogAttachment(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_EmailLogAttachment(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_PrintLog(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_PrintLog(int newVal) override { (void)newVal; return E_NOTIMPL; }
    // The mail settings are fetched one by one, so a caller that checks each result stops at the
    // first getter left on this default. A test of such a caller has to override all those it
    // reads, not only the one of interest.
    STDMETHODIMP get_Settings_send_to(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_to(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_send_cc(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_cc(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_SMTP_host(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_SMTP_host(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_send_name(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_name(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_send_from(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_from(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_iAuth(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_iAuth(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_username(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_username(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_passwd(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_passwd(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_send_subject(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_subject(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_send_file(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_send_file(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    // In a direct call, a caller that presets its variable to 3 and ignores the result carries on
    // with 3, so the missing override may not show in the test.
    STDMETHODIMP get_Settings_iRetry(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_iRetry(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_iTimeInt(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_iTimeInt(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_iPort(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_iPort(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_iUseSSL(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_iUseSSL(int newVal) override { (void)newVal; return E_NOTIMPL; }
    // Backup, restore and copy each have a before and an after property, six in all with no link
    // between them. Nothing is run by these accessors; they would only carry the text.
    STDMETHODIMP get_Settings_BackupRunBefore(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupRunBefore(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BackupRunAfter(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BackupRunAfter(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreRunBefore(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreRunBefore(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_RestoreRunAfter(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RestoreRunAfter(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyRunBefore(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyRunBefore(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_CopyRunAfter(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_CopyRunAfter(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_VirusEnabled(VirusMode *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_VirusEnabled(VirusMode newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_VirusAction(VirusAction *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_VirusAction(VirusAction newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_ZelqDeviceControl(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_ZelqDeviceControl(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_BaseImageFile(BSTR *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_BaseImageFile(BSTR newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_OverwriteDR(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_OverwriteDR(int newVal) override { (void)newVal; return E_NOTIMPL; }
    // The type is RkvoType, not the property's own name, and get_Settings_DRImageType likewise
    // uses DRImgType. For ZelqDeviceClass and ZelqPropertyType the two names agree, so copy the
    // signature instead of deriving it from the property.
    STDMETHODIMP get_Settings_RekovoType(RkvoType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_RekovoType(RkvoType newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DRImageType(DRImgType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DRImageType(DRImgType newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DRCompress(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DRCompress(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_DRVerify(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_DRVerify(int newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_ZelqDeviceClass(ZelqDeviceClass *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_ZelqDeviceClass(ZelqDeviceClass newVal) override { (void)newVal; return E_NOTIMPL; }
    STDMETHODIMP get_Settings_ZelqPropertyType(ZelqPropertyType *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_ZelqPropertyType(ZelqPropertyType newVal) override { (void)newVal; return E_NOTIMPL; }
    // A property added to ISettings needs both of its accessors in this class; with one left out,
    // derived classes that could be instantiated before become abstract.
    STDMETHODIMP get_Settings_WizardMode(int *pVal) override { (void)pVal; return E_NOTIMPL; }
    STDMETHODIMP put_Settings_WizardMode(int newVal) override { (void)newVal; return E_NOTIMPL; }
};
