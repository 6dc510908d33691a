/*
 * Declares the COM face of a backup engine: job control, schedules, logs, devices, media, stored
 * objects and some script and mail helpers. A client call arrives through the IControl vtable or
 * IDispatch and goes on to the engine behind m_pControl; events travel the other way, from the
 * static EngineNotification through s_pCurrent to the connected sinks. Since clients share one
 * object, they also share its engine state, so a priority set or a job stopped by one is seen by
 * the others. Many Sds_ calls depend on handles that earlier calls produced: find handles from
 * Sds_AllocateFind, store handles from Sds_OpenDevice or Sds_OpenStore.
 */
#pragma once
// BControl: the service's one engine object for every COM client. Each IControl method forwards
// to the engine member of the same meaning and returns the engine's code as its HRESULT (the
// zelq_ methods and Sds_FindVersionFirst answer S_OK, Sds_FindVersionNext S_FALSE when the engine
// fails); text outputs come back as new BSTRs that the caller frees. The engine's events go to
// the connected BEngineEvents sinks (CProxy_IEngineEvents).
//
// One object per server process (singleton class factory); the engine's notification callback
// reaches it through a process-wide pointer.
#include <atlbase.h>
#include <atlcom.h>
#include "BEngine.h"
#include "VyxEngine.h"
#include "CProxy_IEngineEvents.h"
#include "resource.h"

// ATL_NO_VTABLE leaves the vtable pointer unset while this class's constructor and destructor run,
// so work that needs virtual calls belongs in FinalConstruct and FinalRelease.
// CComMultiThreadModel makes the reference count interlocked but puts no lock around the methods.
// The 1, 0 given to IDispatchImpl is the type library version used for Invoke and has to change
// together with the library's own.
class ATL_NO_VTABLE CBControl : public CComObjectRootEx<CComMultiThreadModel>,
                                public CComCoClass<CBControl, &CLSID_BControl>,
                                public IDispatchImpl<IControl, &IID_IControl, &LIBID_BEngine, 1, 0>,
                                public CProxy_IEngineEvents<CBControl>,
                                public IConnectionPointContainerImpl<CBControl>
{
public:
    // A constructor cannot return an HRESULT, so start-up that may fail goes in FinalConstruct,
    // whose failure code makes ATL discard the object and fail the creation.
    CBControl();
    ~CBControl();

    // The singleton factory keeps its own reference, so a client's last Release does not destroy
    // the object. The protect macro holds an extra reference during FinalConstruct; without it, an
    // AddRef and Release pair made there would take the count from 0 to 1 and back, deleting the
    // half-built object.
    DECLARE_REGISTRY_RESOURCEID(IDR_BCONTROL)
    DECLARE_CLASSFACTORY_SINGLETON(CBControl)
    DECLARE_NOT_AGGREGATABLE(CBControl)
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    BEGIN_COM_MAP(CBControl)
        COM_INTERFACE_ENTRY(IControl)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CBControl)
        CONNECTION_POINT_ENTRY(DIID_BEngineEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT FinalConstruct();
    // ATL calls this from the destructor of its wrapper object, before ~CBControl, and does so
    // even when FinalConstruct failed, so it can meet an object that is only partly set up.
    void FinalRelease();

    // The engine's notification callback: 0x7FFFFFFF while no control object exists.
    static long EngineNotification(CControl* pSender, int nCode, wchar_t* pText1, wchar_t* pText2,
                                   wchar_t* pText3);
    // The process's control object, or null.
    static CBControl* Current();

    // IControl
    STDMETHOD(Ctl_Ping)() override;
    // The override on these methods makes the compiler reject a signature that drifts from
    // IControl. Vtable order comes from the interface definition, so reordering the declarations
    // here does not affect clients.
    STDMETHOD(Ctl_GetDevices)(int devTypes, JBR_DEVICES *pDevices) override;
    STDMETHOD(Ctl_GetStatus)(JBR_STATUS *JbrStat) override;
    STDMETHOD(Ctl_SetPriority)(ULONG priority) override;
    STDMETHOD(Ctl_GetPriority)(ULONG *pPriority) override;
    STDMETHOD(Ctl_GetOEMInfo)(JBR_OEM_INFO *pInfo) override;
    STDMETHOD(Ctl_GetOSInfo)(JBR_OS_INFO *pOSInfo) override;
    // The 512 is not enforced in C++: the arrays decay to pointers, and sizeof on one gives the
    // pointer size, not 1024 bytes. With native wchar_t, unsigned short is a distinct type, so
    // wide-string functions need a cast.
    STDMETHOD(Ctl_Notify)(int MsgID, unsigned short p1[512], unsigned short p2[512], unsigned short p3[512], LONG *pResult) override;
    STDMETHOD(Ctl_CheckCredentials)(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword) override;
    STDMETHOD(Job_Stop)(int StopMode) override;
    STDMETHOD(Job_GetStatus)(JBR_JOBSTATUS *pJobStatus) override;
    // SUCCEEDED tests only the sign of an HRESULT, so a positive engine code such as 5 would pass
    // as success. Callers have to compare the code itself.
    STDMETHOD(Job_Start)(JBR_JOBINFO *pJobInfo) override;
    STDMETHOD(Job_GetInfo)(JBR_JOBINFO *pJobInfo) override;
    STDMETHOD(Sch_Add)(JBR_SCHEDULE *pSchRec, LONG *pId) override;
    STDMETHOD(Sch_Delete)(LONG id) override;
    STDMETHOD(Sch_Get)(LONG id, JBR_SCHEDULE *schRec) override;
    // Takes a position where Sch_Get takes an id. Both are plain integers, so the compiler will
    // not catch one passed for the other.
    STDMETHOD(Sch_GetByIndex)(int index, JBR_SCHEDULE *pSchRec) override;
    // There is no id argument, so the record itself has to identify the schedule to change.
    STDMETHOD(Sch_Modify)(JBR_SCHEDULE *pSchRec) override;
    STDMETHOD(Sch_Check)() override;
    STDMETHOD(Sch_Pause)() override;
    STDMETHOD(Sch_Resume)() override;
    STDMETHOD(Sch_GetStatus)(LONG *pIsEnabled) override;
    STDMETHOD(Log_GetFileName)(LONG logId, BSTR *pLogName) override;
    STDMETHOD(Log_Add)(JBR_LOG_INFO *pLogInfo) override;
    STDMETHOD(Log_Delete)(LONG logId) override;
    STDMETHOD(Log_GetNext)(LONG *pLogId, JBR_LOG_INFO *pLogInfo) override;
    STDMETHOD(Sds_AddDevice)(Instance hSDD, ULONG type, JBR_DEVICE_DATA *pData) override;
    // Media, object, plugin, session and version searches share the SdsFind type, so mixing
    // handles between families compiles. The Close methods take the handle by value and are
    // separate from Sds_ReleaseFind.
    STDMETHOD(Sds_AllocateFind)(SdsFind *phFind) override;
    // Takes the store handle that Sds_OpenDevice returns, not the Instance and device id it was
    // opened with.
    STDMETHOD(Sds_CloseDevice)(SdsStore hStore) override;
    STDMETHOD(Sds_CloseStore)(SdsStore hStore) override;
    STDMETHOD(Sds_ControlDevice)(Instance hSDD, SdsId *pDeviceId, Dword subCommand, JBR_DEVICE_DATA *pData) override;
    STDMETHOD(Sds_CopyObject)(SdsStore hStore, ULONG direction, LPCWSTR pDisplayPath, LPCWSTR pDevicePath, LPCWSTR pLocalPath, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime) override;
    STDMETHOD(Sds_DeleteDevice)(Instance hSDD, SdsId *pDeviceId) override;
    STDMETHOD(Sds_DeleteMedia)(Instance hSDD, SdsId *pMediaId) override;
    STDMETHOD(Sds_DeleteSession)(Instance hSDD, SdsId *pSessionId) override;
    STDMETHOD(Sds_DeleteObject)(SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath) override;
    STDMETHOD(Sds_DeleteVersion)(SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, LONGLONG version) override;
    STDMETHOD(Sds_EjectMedia)(Instance hSDD, SdsId *pDeviceId) override;
    STDMETHOD(Sds_ImportMedia)(Instance hSDD, SdsId *pDeviceId, JBR_MEDIAINFO *pVolumeInfo) override;
    STDMETHOD(Sds_RetensionMedia)(Instance hSDD, SdsId *pDeviceId) override;
    STDMETHOD(Sds_FormatMedia)(Instance hSDD, SdsId *pDeviceId, JBR_MEDIAINFO *pVolumeInfo) override;
    STDMETHOD(Sds_EraseMedia)(Instance hSDD, SdsId *pDeviceId, EraseMode eraseType) override;
    STDMETHOD(Sds_FindMediaClose)(SdsFind hFind) override;
    STDMETHOD(Sds_FindMediaFirst)(SdsFind hFind, int volType, Instance *phSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override;
    // No search criteria are passed again, so they have to be remembered behind hFind from the
    // First call. The Instance is an output because the search is not tied to one.
    STDMETHOD(Sds_FindMediaNext)(SdsFind hFind, Instance *phSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override;
    STDMETHOD(Sds_FindObjectClose)(SdsFind hFind) override;
    STDMETHOD(Sds_FindObjectFirst)(SdsFind hFind, SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override;
    STDMETHOD(Sds_FindPluginClose)(SdsFind hFind) override;
    STDMETHOD(Sds_FindPluginFirst)(SdsFind hFind, SdsId *pObjectId, LPCWSTR pObjectPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override;
    STDMETHOD(Sds_FindPluginNext)(SdsFind hFind, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override;
    STDMETHOD(Sds_FindObjectNext)(SdsFind hFind, SdsId *pRetObjectId, JBR_OBJECTINFO *pOI) override;
    STDMETHOD(Sds_FindSessionClose)(SdsFind hFind) override;
    STDMETHOD(Sds_FindSessionFirst)(SdsFind hFind, Instance hSDD, SdsId *pMediaId, SdsId *pSessionId, JBR_SESSIONINFO *pBSI, LONG bQueryingForSlider) override;
    STDMETHOD(Sds_FindSessionNext)(SdsFind hFind, SdsId *pSessionId, JBR_SESSIONINFO *pBSI, LONG bQueryingForSlider) override;
    STDMETHOD(Sds_FindVersionClose)(SdsFind hFind) override;
    STDMETHOD(Sds_FindVersionFirst)(SdsFind hFind, SdsStore hStore, SdsId *pObjectId, LPCWSTR pObjectPath, LONGLONG *pTimeBkp, LONGLONG *pTimeMod, LONGLONG *pTimeSize, BSTR *pDevice, BSTR *pMedia, BSTR *pSession, LONG bLocalApfAvailable) override;
    // S_FALSE is 1 and passes SUCCEEDED, so a loop must test for S_OK to stop. Free the three
    // strings before reusing their variables, or the next row overwrites the pointers and leaks
    // them.
    STDMETHOD(Sds_FindVersionNext)(SdsFind hFind, LONGLONG *pTimeBkp, LONGLONG *pTimeMod, LONGLONG *pTimeSize, BSTR *pDevice, BSTR *pMedia, BSTR *pSession) override;
    STDMETHOD(Sds_GetAddDeviceTypes)(int type, JBR_ADDDEVICES *pAdd) override;
    STDMETHOD(Sds_GetDeviceInterface)(Instance hSDD, ULONG deviceType, BSTR *pDLLName, BSTR *pSymbolName) override;
    STDMETHOD(Sds_GetDeviceData)(Instance hSDD, SdsId *pDeviceId, JBR_DEVICE_DATA *pData) override;
    STDMETHOD(Sds_GetDevices)(int deviceType, JBR_DEVICES *pDevices) override;
    STDMETHOD(Sds_GetMediaInfo)(Instance hSDD, SdsId *pMediaId, JBR_MEDIAINFO *pVI) override;
    STDMETHOD(Sds_GetObjectInfo)(SdsStore hStore, SdsId *pObjectId, LPCWSTR pPath, SdsId *pRetObjectId, JBR_OBJECTINFO *pRetInfo) override;
    STDMETHOD(Sds_GetSessionInfo)(Instance hSDD, SdsId *pSessionId, JBR_SESSIONINFO *pBSI) override;
    STDMETHOD(Sds_MakeFolder)(SdsStore hStore, SdsId *pObjectId, LPCWSTR pPath) override;
    STDMETHOD(Sds_OpenDevice)(Instance hSDD, SdsId *pDeviceId, SdsId *pSessionId, DeviceMode mode, JBR_MEDIAINFO *pVolumeInfo, JBR_SESSIONINFO *pSessionInfo, SdsStore *phStore) override;
    // The two times are 32-bit while object times are LONGLONG. Narrowing would silently drop the
    // high half: 4294967297 would arrive as 1.
    STDMETHOD(Sds_OpenStore)(Instance hSDD, SdsId *pSessionId, StoreMode mode, SdsStore *phStore, LONG bkpTimeStore, LONG bkpBaseTimeStore) override;
    STDMETHOD(Sds_PutDeviceData)(Instance hSDD, SdsId *pDeviceId, JBR_DEVICE_DATA *pData) override;
    STDMETHOD(Sds_RecoverObject)(SdsStore hStore, LPCWSTR pSrc, LPCWSTR pDst, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime, LONGLONG position, LONGLONG beginTime, LONGLONG endTime) override;
    STDMETHOD(Sds_ReleaseFind)(SdsFind hFind) override;
    // The position is an output here and an input by value to Sds_RecoverObject and
    // Sds_VerifyObject, so a caller has to keep it to address the object later.
    STDMETHOD(Sds_StoreObject)(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes, LONGLONG *pSize, LONGLONG modifyTime, LONGLONG *pPosition) override;
    STDMETHOD(Sds_VerifyObject)(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes, LONGLONG size, LONGLONG modifyTime, LONGLONG position) override;
    STDMETHOD(Sds_StringToId)(LPCWSTR pString, SdsId *pSdsId) override;
    STDMETHOD(Sds_IdToString)(SdsId *pSdsId, BSTR *pString) override;
    STDMETHOD(Ctl_DetectUpdates)(int *type, unsigned short pUrl[512], unsigned short pCmd[512]) override;
    STDMETHOD(Sds_SyncSynthStore)(SdsStore hStore, LONG bkpTime) override;
    STDMETHOD(Sds_RefreshPlugins)() override;
    // The parameter hides the type of the same name, so inside the body jobType means the value,
    // not the type.
    STDMETHOD(zelq_GetScriptList)(BSTR *pScript, jobType jobType, int *index) override;
    STDMETHOD(zelq_DeleteScript)(LPCWSTR Script, jobType jobType) override;
    STDMETHOD(zelq_GetSelectedPaths)(LPCWSTR Script, jobType jobType, int *index, BSTR *pPath) override;
    STDMETHOD(zelq_CheckCredentials)(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword, LONG *bPassed) override;
    STDMETHOD(zelq_GetLogDbxEntry)(LONG *pJobId, int *index, LPCWSTR pLabelSeek, BSTR *pLabel, BSTR *pValue) override;
    STDMETHOD(zelq_GetEnvVarTable)(LPCWSTR Script, jobType jobType, int *index, BSTR *pPath) override;
    STDMETHOD(zelq_PutEnvVarTable)(LPCWSTR Script, jobType jobType, int *index, LPCWSTR path) override;
    STDMETHOD(zelq_GetClientDetail)(int *oemId, BSTR *pAppName, BSTR *pAppVersion) override;
    // Neighbouring arguments share types, so swapping smptAuth with smptPort, or retries with
    // timeout, still compiles. The result is in bPassed, as S_OK does not mean that the test
    // succeeded.
    STDMETHOD(zelq_TestEmail)(LPCWSTR senderName, LPCWSTR senderAddr, LPCWSTR sendTo, LPCWSTR sendCC, LPCWSTR smptHost, int smptAuth, int smptPort, LPCWSTR smtpUser, LPCWSTR smtpPswd, int retries, int timeout, int useSSL, LONG *bPassed) override;
    STDMETHOD(zelq_ConfigDevice)(Instance hSDD, SdsId *pDeviceId, int zelqType, JBR_DEVICE_DATA *pData, LONG *bStatus, BSTR *pDetail) override;
    STDMETHOD(zelq_TestDevice)(Instance hSDD, SdsId *pDeviceId, int zelqType, JBR_DEVICE_DATA *pData, LONG *bStatus, BSTR *pDetail) override;
    STDMETHOD(zelq_GetDRPaths)(LONG asRoot, int diskNum, int itemNum, BSTR *pPath, LONG *bStatus, BSTR *pDetail) override;
    STDMETHOD(zelq_GetClientProperty)(int zelqType, LPCWSTR pLabel, BSTR *pValue, LONG *bStatus, BSTR *pDetail) override;
    STDMETHOD(zelq_ConfigTempFolderRLX)(LPCWSTR pFolder, LONG *bStatus, BSTR *pDetail) override;

private:
    // A raw pointer: destroying this object does not by itself release the engine.
    CControl* m_pControl;
    // The volatile applies to the pointer, not to the object, and forces a fresh read on each
    // access. It holds no reference, so reading it does not keep the object alive. The definition
    // in the source file must repeat the qualifier.
    static CBControl* volatile s_pCurrent;
};
