// The control object: IControl over the service's engine object.
#include "CBControl.h"
#include "CServiceModule.h"
#include "VyxCallerFiles.h"
#include <string>

// The object that engine notifications go to: set in FinalConstruct, null again after
// FinalRelease. It is a plain pointer that counts no reference, so it keeps nothing alive. The
// pointer itself is volatile, not the object, so each read fetches it anew.
CBControl* volatile CBControl::s_pCurrent = NULL;

namespace {

// The engine's texts are UTF-16 like the interface's; the interface declares them as unsigned short.
inline wchar_t* W(unsigned short* p) { return reinterpret_cast<wchar_t*>(p); }

// A new BSTR of a buffer's text (the out parameter is left alone when it is null).
HRESULT PutText(BSTR* pOut, const wchar_t* text)
{
    // A caller that does not want the text passes null, which counts as success and allocates
    // nothing.
    if (pOut == NULL)
        return S_OK;
    *pOut = ::SysAllocString(text ? text : L"");
    // An empty text still gives a BSTR of length zero, so a null result can only mean that the
    // allocation failed. The copy ends at the first zero character, and by COM's rules the caller
    // frees it.
    return *pOut ? S_OK : E_OUTOFMEMORY;
}

// An engine object that could not be allocated answers every call with this.
const HRESULT kNoEngine = E_UNEXPECTED;

} // namespace

// Every call is made for the COM client: files of its choosing are opened with its rights.
#define VYX_ENGINE_CALL(call)                                 \
    do {                                                      \
        if (m_pControl == NULL)                               \
            return kNoEngine;                                 \
        JbrClientCall clientCall;                             \
        return static_cast<HRESULT>(m_pControl->call);        \
    } while (0)

// Only marks the engine object as absent. Allocating it can fail or take time, and a constructor
// has no HRESULT to report that with, so it is left to FinalConstruct.
CBControl::CBControl() : m_pControl(NULL)
{
}

// Nothing is left to free at this point, because FinalRelease has handed the engine object back.
CBControl::~CBControl()
{
}

// ATL calls this once the object is constructed, and a failure code here makes the creation of the
// object fail. The steps build on one another: engine ready, object published, engine object
// allocated, notifications switched on.
HRESULT CBControl::FinalConstruct()
{
    // Anything but S_OK ends the creation. A failure code is passed on unchanged, while a success
    // code such as S_FALSE becomes E_FAIL; returned as it is, it would not read as a failure to a
    // client that tests with FAILED.
    const HRESULT hr = _AtlModule.WaitForEngine();
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // Published before the callback is registered, so that a notification sent straight away
    // already finds its object.
    s_pCurrent = this;
    // A local pointer takes the result, so m_pControl stays null unless the call both returned 0
    // and delivered an object.
    CControl* p = NULL;
    if (JbrAllocateControl(&p) == 0 && p != NULL) {
        m_pControl = p;
        // The engine takes a plain function pointer, hence a static method that finds its object
        // through s_pCurrent.
        m_pControl->JbrSetNotification(&CBControl::EngineNotification);
    }
    // From here on ATL loads its resources from this module. It comes after the allocation so that
    // it has the last word over any other resource module set up to then, and it runs whether or
    // not the allocation succeeded.
    _AtlBaseModule.SetResourceInstance(_AtlBaseModule.GetModuleInstance());
    // Creation succeeds even without an engine object. The client then gets a working interface
    // pointer whose engine calls answer kNoEngine.
    return S_OK;
}

// Undoes FinalConstruct. The test is needed because the allocation may have failed, in which case
// there is no engine object to give back.
void CBControl::FinalRelease()
{
    if (m_pControl != NULL) {
        // The callback is taken away while the engine object still exists; after JbrReleaseControl
        // the pointer must not be used for this or anything else.
        m_pControl->JbrSetNotification(NULL);
        JbrReleaseControl(m_pControl);
        m_pControl = NULL;
    }
    // From now on EngineNotification finds no object and gives its fixed answer. The sinks are
    // dropped only after that, when notifications no longer lead here.
    s_pCurrent = NULL;
    m_sinks.Clear();
}

// Returns null before the first object is constructed and after FinalRelease. No reference is
// added, so the caller must test the pointer and must not release it.
CBControl* CBControl::Current()
{
    return s_pCurrent;
}

// Called by the engine, not by a COM client. The sender is ignored, since the receiver is whatever
// object s_pCurrent names at that moment, and the result of Fire_CommandMsg goes back to the
// engine as its answer.
long CBControl::EngineNotification(CControl* /*pSender*/, int nCode, wchar_t* pText1, wchar_t* pText2,
                                   wchar_t* pText3)
{
    // Read once into a local, so that the null test and the call below use the same pointer even
    // if s_pCurrent changes in between.
    CBControl* p = s_pCurrent;
    if (p == NULL)
        return 0x7FFFFFFF;
    // Only the low 16 bits of the code reach the clients: 0x00030012 is fired as 0x12.
    return p->Fire_CommandMsg(nCode & 0xFFFF, pText1, pText2, pText3);
}

// ---- Engine, product and system
STDMETHODIMP CBControl::Ctl_Ping() { VYX_ENGINE_CALL(JbrPing()); }
// The engine call is a single macro argument, because its commas stand inside parentheses, and it
// is pasted behind m_pControl->. Every path through the macro returns, so nothing placed after it
// would run. The engine's answer becomes the HRESULT bit for bit: 0 is S_OK, but an answer of 5
// would still satisfy SUCCEEDED, so a client has to compare with S_OK.
STDMETHODIMP CBControl::Ctl_GetDevices(int devTypes, JBR_DEVICES* pDevices) { VYX_ENGINE_CALL(JbrGetDevices(devTypes, pDevices)); }
STDMETHODIMP CBControl::Ctl_GetStatus(JBR_STATUS* JbrStat) { VYX_ENGINE_CALL(JbrGetStatus(JbrStat)); }
STDMETHODIMP CBControl::Ctl_SetPriority(ULONG priority) { VYX_ENGINE_CALL(JbrSetPriority(priority)); }
STDMETHODIMP CBControl::Ctl_GetPriority(ULONG* pPriority) { VYX_ENGINE_CALL(JbrGetPriority(pPriority)); }
STDMETHODIMP CBControl::Ctl_GetOEMInfo(JBR_OEM_INFO* pInfo) { VYX_ENGINE_CALL(JbrGetOEMInfo(pInfo)); }
STDMETHODIMP CBControl::Ctl_GetOSInfo(JBR_OS_INFO* pOSInfo) { VYX_ENGINE_CALL(JbrGetOSInfo(pOSInfo)); }
// The three arrays are plain pointers in C++, so the 512 is not checked here. W changes only the
// pointer type; the engine sees the caller's own characters, not copies.
STDMETHODIMP CBControl::Ctl_Notify(int MsgID, unsigned short p1[512], unsigned short p2[512], unsigned short p3[512],
                                   LONG* pResult)
{
    VYX_ENGINE_CALL(JbrNotify(MsgID, W(p1), W(p2), W(p3), pResult));
}
STDMETHODIMP CBControl::Ctl_CheckCredentials(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword)
{
    VYX_ENGINE_CALL(JbrCheckCredentials(pDomain, pUser, pPassword));
}
// The engine receives pUrl and pCmd as writable pointers into the caller's arrays, so unlike the
// methods with a BSTR result there is no buffer or copy here that could limit a text.
STDMETHODIMP CBControl::Ctl_DetectUpdates(int* type, unsigned short pUrl[512], unsigned short pCmd[512])
{
    VYX_ENGINE_CALL(JbrDetectUpdates(type, W(pUrl), W(pCmd)));
}

// ---- Jobs
STDMETHODIMP CBControl::Job_Stop(int StopMode) { VYX_ENGINE_CALL(JbrJobStop(StopMode)); }
STDMETHODIMP CBControl::Job_GetStatus(JBR_JOBSTATUS* pJobStatus) { VYX_ENGINE_CALL(JbrJobGetStatus(pJobStatus)); }
STDMETHODIMP CBControl::Job_Start(JBR_JOBINFO* pJobInfo) { VYX_ENGINE_CALL(JbrJobStart(pJobInfo)); }
STDMETHODIMP CBControl::Job_GetInfo(JBR_JOBINFO* pJobInfo) { VYX_ENGINE_CALL(JbrJobGetInfo(pJobInfo)); }

// ---- Schedules
STDMETHODIMP CBControl::Sch_Add(JBR_SCHEDULE* pSchRec, LONG* pId) { VYX_ENGINE_CALL(JbrAddSchedule(pSchRec, pId)); }
STDMETHODIMP CBControl::Sch_Delete(LONG id) { VYX_ENGINE_CALL(JbrDeleteSchedule(id)); }
STDMETHODIMP CBControl::Sch_Get(LONG id, JBR_SCHEDULE* schRec) { VYX_ENGINE_CALL(JbrGetSchedule(id, schRec)); }
STDMETHODIMP CBControl::Sch_GetByIndex(int index, JBR_SCHEDULE* pSchRec) { VYX_ENGINE_CALL(JbrGetScheduleByIndex(index, pSchRec)); }
STDMETHODIMP CBControl::Sch_Modify(JBR_SCHEDULE* pSchRec) { VYX_ENGINE_CALL(JbrModifySchedule(pSchRec)); }
STDMETHODIMP CBControl::Sch_Check() { VYX_ENGINE_CALL(JbrCheckSchedule()); }
STDMETHODIMP CBControl::Sch_Pause() { VYX_ENGINE_CALL(JbrPauseScheduler()); }
STDMETHODIMP CBControl::Sch_Resume() { VYX_ENGINE_CALL(JbrResumeScheduler()); }
STDMETHODIMP CBControl::Sch_GetStatus(LONG* pIsEnabled) { VYX_ENGINE_CALL(JbrGetSchedulerStatus(pIsEnabled)); }

// ---- Job logs
STDMETHODIMP CBControl::Log_GetFileName(LONG logId, BSTR* pLogName)
{
    // Written out instead of using VYX_ENGINE_CALL, because the macro returns at once and this
    // method still has to turn the buffer into a BSTR.
    if (m_pControl == NULL)
        return kNoEngine;
    // Has to be declared before the engine is called and lasts until the method returns, so the
    // engine call falls within its lifetime. The name is not used again, but the object must not
    // be removed.
    JbrClientCall clientCall;
    // Filled with zeros, so unwritten space reads as the end of the text. Even a text of all 4096
    // characters is terminated, by the zero that wstring keeps behind its last element.
    std::wstring buf(4096, L'\0');
    const DWORD rc = m_pControl->JbrGetLogName(logId, &buf[0]);
    // On a nonzero answer pLogName is not written at all, so the client has to look at the result
    // before it uses the text.
    if (rc != 0)
        return static_cast<HRESULT>(rc);
    return PutText(pLogName, buf.c_str());
}
STDMETHODIMP CBControl::Log_Add(JBR_LOG_INFO* pLogInfo) { VYX_ENGINE_CALL(JbrAddLog(pLogInfo)); }
STDMETHODIMP CBControl::Log_Delete(LONG logId) { VYX_ENGINE_CALL(JbrDeleteLog(logId)); }
STDMETHODIMP CBControl::Log_GetNext(LONG* pLogId, JBR_LOG_INFO* pLogInfo) { VYX_ENGINE_CALL(JbrGetNextLog(pLogId, pLogInfo)); }

// ---- Devices and media
STDMETHODIMP CBControl::Sds_AddDevice(Instance hSDD, ULONG type, JBR_DEVICE_DATA* pData) { VYX_ENGINE_CALL(JbrSdsAddDevice(hSDD, type, pData)); }
STDMETHODIMP CBControl::Sds_AllocateFind(SdsFind* phFind) { VYX_ENGINE_CALL(JbrSdsAllocateFind(phFind)); }
STDMETHODIMP CBControl::Sds_CloseDevice(SdsStore hStore) { VYX_ENGINE_CALL(JbrSdsCloseDevice(hStore)); }
STDMETHODIMP CBControl::Sds_CloseStore(SdsStore hStore) { VYX_ENGINE_CALL(JbrSdsCloseStore(hStore)); }
STDMETHODIMP CBControl::Sds_ControlDevice(Instance hSDD, SdsId* pDeviceId, Dword subCommand, JBR_DEVICE_DATA* pData)
{
    VYX_ENGINE_CALL(JbrSdsControlDevice(hSDD, pDeviceId, subCommand, pData));
}
STDMETHODIMP CBControl::Sds_CopyObject(SdsStore hStore, ULONG direction, LPCWSTR pDisplayPath, LPCWSTR pDevicePath,
                                       LPCWSTR pLocalPath, ULONG attributes, LONGLONG* pSize, LONGLONG modifyTime)
{
    VYX_ENGINE_CALL(JbrSdsCopyObject(hStore, direction, pDisplayPath, pDevicePath, pLocalPath, attributes, pSize, modifyTime));
}
STDMETHODIMP CBControl::Sds_DeleteDevice(Instance hSDD, SdsId* pDeviceId) { VYX_ENGINE_CALL(JbrSdsDeleteDevice(hSDD, pDeviceId)); }
STDMETHODIMP CBControl::Sds_DeleteMedia(Instance hSDD, SdsId* pMediaId) { VYX_ENGINE_CALL(JbrSdsDeleteMedia(hSDD, pMediaId)); }
STDMETHODIMP CBControl::Sds_DeleteSession(Instance hSDD, SdsId* pSessionId) { VYX_ENGINE_CALL(JbrSdsDeleteSession(hSDD, pSessionId)); }
STDMETHODIMP CBControl::Sds_DeleteObject(SdsStore hStore, SdsId* pObjectId, LPCWSTR pObjectPath)
{
    VYX_ENGINE_CALL(JbrSdsDeleteObject(hStore, pObjectId, pObjectPath));
}
STDMETHODIMP CBControl::Sds_DeleteVersion(SdsStore hStore, SdsId* pObjectId, LPCWSTR pObjectPath, LONGLONG version)
{
    VYX_ENGINE_CALL(JbrSdsDeleteVersion(hStore, pObjectId, pObjectPath, version));
}
STDMETHODIMP CBControl::Sds_EjectMedia(Instance hSDD, SdsId* pDeviceId) { VYX_ENGINE_CALL(JbrSdsEjectMedia(hSDD, pDeviceId)); }
STDMETHODIMP CBControl::Sds_ImportMedia(Instance hSDD, SdsId* pDeviceId, JBR_MEDIAINFO* pVolumeInfo)
{
    // The NULL fills an engine parameter that the interface does not offer, so a COM client cannot
    // supply a value for it.
    VYX_ENGINE_CALL(JbrSdsImportMedia(hSDD, pDeviceId, NULL, pVolumeInfo));
}
STDMETHODIMP CBControl::Sds_RetensionMedia(Instance hSDD, SdsId* pDeviceId) { VYX_ENGINE_CALL(JbrSdsRetensionMedia(hSDD, pDeviceId)); }
STDMETHODIMP CBControl::Sds_FormatMedia(Instance hSDD, SdsId* pDeviceId, JBR_MEDIAINFO* pVolumeInfo)
{
    VYX_ENGINE_CALL(JbrSdsFormatMedia(hSDD, pDeviceId, pVolumeInfo));
}
STDMETHODIMP CBControl::Sds_EraseMedia(Instance hSDD, SdsId* pDeviceId, EraseMode eraseType)
{
    VYX_ENGINE_CALL(JbrSdsEraseMedia(hSDD, pDeviceId, eraseType));
}
STDMETHODIMP CBControl::Sds_GetAddDeviceTypes(int type, JBR_ADDDEVICES* pAdd) { VYX_ENGINE_CALL(JbrSdsGetAddDeviceTypes(type, pAdd)); }
STDMETHODIMP CBControl::Sds_GetDeviceInterface(Instance hSDD, ULONG deviceType, BSTR* pDLLName, BSTR* pSymbolName)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring dll(4096, L'\0'), symbol(256, L'\0');
    const DWORD rc = m_pControl->JbrSdsGetDeviceInterface(hSDD, deviceType, &dll[0], &symbol[0]);
    if (rc != 0)
        return static_cast<HRESULT>(rc);
    // The symbol name is tried only once the DLL name has been delivered, so the result is that of
    // the first step that failed. A null pointer for either name counts as success in PutText.
    HRESULT hr = PutText(pDLLName, dll.c_str());
    if (SUCCEEDED(hr))
        hr = PutText(pSymbolName, symbol.c_str());
    return hr;
}
STDMETHODIMP CBControl::Sds_GetDeviceData(Instance hSDD, SdsId* pDeviceId, JBR_DEVICE_DATA* pData)
{
    VYX_ENGINE_CALL(JbrSdsGetDeviceData(hSDD, pDeviceId, pData));
}
STDMETHODIMP CBControl::Sds_GetDevices(int deviceType, JBR_DEVICES* pDevices) { VYX_ENGINE_CALL(JbrSdsGetDevices(deviceType, pDevices)); }
STDMETHODIMP CBControl::Sds_GetMediaInfo(Instance hSDD, SdsId* pMediaId, JBR_MEDIAINFO* pVI) { VYX_ENGINE_CALL(JbrSdsGetMediaInfo(hSDD, pMediaId, pVI)); }
STDMETHODIMP CBControl::Sds_GetSessionInfo(Instance hSDD, SdsId* pSessionId, JBR_SESSIONINFO* pBSI)
{
    VYX_ENGINE_CALL(JbrSdsGetSessionInfo(hSDD, pSessionId, pBSI));
}
STDMETHODIMP CBControl::Sds_PutDeviceData(Instance hSDD, SdsId* pDeviceId, JBR_DEVICE_DATA* pData)
{
    VYX_ENGINE_CALL(JbrSdsPutDeviceData(hSDD, pDeviceId, pData));
}
STDMETHODIMP CBControl::Sds_RefreshPlugins() { VYX_ENGINE_CALL(JbrSdsRefreshPlugins()); }

// ---- Searches
STDMETHODIMP CBControl::Sds_ReleaseFind(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsReleaseFind(hFind)); }
STDMETHODIMP CBControl::Sds_FindMediaClose(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsFindMediaClose(hFind)); }
// No state of a search is kept in this object. First, Next and Close are tied together by the
// hFind that the client passes each time, which goes to the engine as it came.
STDMETHODIMP CBControl::Sds_FindMediaFirst(SdsFind hFind, int volType, Instance* phSDD, SdsId* pMediaId, JBR_MEDIAINFO* pVI)
{
    VYX_ENGINE_CALL(JbrSdsFindMediaFirst(hFind, volType, phSDD, pMediaId, pVI));
}
STDMETHODIMP CBControl::Sds_FindMediaNext(SdsFind hFind, Instance* phSDD, SdsId* pMediaId, JBR_MEDIAINFO* pVI)
{
    VYX_ENGINE_CALL(JbrSdsFindMediaNext(hFind, phSDD, pMediaId, pVI));
}
STDMETHODIMP CBControl::Sds_FindObjectClose(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsFindObjectClose(hFind)); }
STDMETHODIMP CBControl::Sds_FindObjectFirst(SdsFind hFind, SdsStore hStore, SdsId* pObjectId, LPCWSTR pObjectPath,
                                            SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_ENGINE_CALL(JbrSdsFindObjectFirst(hFind, hStore, pObjectId, pObjectPath, pRetObjectId, pOI));
}
STDMETHODIMP CBControl::Sds_FindObjectNext(SdsFind hFind, SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_ENGINE_CALL(JbrSdsFindObjectNext(hFind, pRetObjectId, pOI));
}
STDMETHODIMP CBControl::Sds_FindPluginClose(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsFindPluginClose(hFind)); }
STDMETHODIMP CBControl::Sds_FindPluginFirst(SdsFind hFind, SdsId* pObjectId, LPCWSTR pObjectPath, SdsId* pRetObjectId,
                                            JBR_OBJECTINFO* pOI)
{
    VYX_ENGINE_CALL(JbrSdsFindPluginFirst(hFind, pObjectId, pObjectPath, pRetObjectId, pOI));
}
STDMETHODIMP CBControl::Sds_FindPluginNext(SdsFind hFind, SdsId* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_ENGINE_CALL(JbrSdsFindPluginNext(hFind, pRetObjectId, pOI));
}
STDMETHODIMP CBControl::Sds_FindSessionClose(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsFindSessionClose(hFind)); }
STDMETHODIMP CBControl::Sds_FindSessionFirst(SdsFind hFind, Instance hSDD, SdsId* pMediaId, SdsId* pSessionId,
                                             JBR_SESSIONINFO* pBSI, LONG bQueryingForSlider)
{
    VYX_ENGINE_CALL(JbrSdsFindSessionFirst(hFind, hSDD, pMediaId, pSessionId, pBSI, bQueryingForSlider));
}
STDMETHODIMP CBControl::Sds_FindSessionNext(SdsFind hFind, SdsId* pSessionId, JBR_SESSIONINFO* pBSI, LONG bQueryingForSlider)
{
    VYX_ENGINE_CALL(JbrSdsFindSessionNext(hFind, pSessionId, pBSI, bQueryingForSlider));
}
STDMETHODIMP CBControl::Sds_FindVersionClose(SdsFind hFind) { VYX_ENGINE_CALL(JbrSdsFindVersionClose(hFind)); }
STDMETHODIMP CBControl::Sds_FindVersionFirst(SdsFind hFind, SdsStore hStore, SdsId* pObjectId, LPCWSTR pObjectPath,
                                             LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize, BSTR* pDevice,
                                             BSTR* pMedia, BSTR* pSession, LONG bLocalApfAvailable)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    // Zeroed because the engine's answer is not looked at below: whatever it leaves unwritten must
    // come out as an empty text.
    wchar_t device[260] = {}, media[260] = {}, session[260] = {};
    m_pControl->JbrSdsFindVersionFirst(hFind, hStore, pObjectId, pObjectPath, pTimeBkp, pTimeMod, pTimeSize, device,
                                       media, session, bLocalApfAvailable);
    // Closes each text at 259 characters at the latest. A plain array has no spare terminator
    // behind it as wstring has, so without this a full buffer would be read past its end.
    device[259] = media[259] = session[259] = 0;
    // These results are dropped, so a failed allocation leaves a null BSTR, which COM treats as an
    // empty string, and the method still returns S_OK.
    PutText(pDevice, device);
    PutText(pMedia, media);
    PutText(pSession, session);
    return S_OK;
}
STDMETHODIMP CBControl::Sds_FindVersionNext(SdsFind hFind, LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize,
                                            BSTR* pDevice, BSTR* pMedia, BSTR* pSession)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t device[260] = {}, media[260] = {}, session[260] = {};
    // Any nonzero answer becomes S_FALSE, and the three texts are then not written. S_FALSE
    // satisfies SUCCEEDED, so a client's loop has to run while the result equals S_OK.
    if (m_pControl->JbrSdsFindVersionNext(hFind, pTimeBkp, pTimeMod, pTimeSize, device, media, session) != 0)
        return S_FALSE;
    device[259] = media[259] = session[259] = 0;
    PutText(pDevice, device);
    PutText(pMedia, media);
    PutText(pSession, session);
    return S_OK;
}

// ---- Stores and stored objects
STDMETHODIMP CBControl::Sds_OpenDevice(Instance hSDD, SdsId* pDeviceId, SdsId* pSessionId, DeviceMode mode,
                                       JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo, SdsStore* phStore)
{
    // The engine's fourth argument has no counterpart in the interface and is passed as NULL here,
    // just as in Sds_ImportMedia.
    VYX_ENGINE_CALL(JbrSdsOpenDevice(hSDD, pDeviceId, pSessionId, NULL, mode, pVolumeInfo, pSessionInfo, phStore));
}
STDMETHODIMP CBControl::Sds_OpenStore(Instance hSDD, SdsId* pSessionId, StoreMode mode, SdsStore* phStore,
                                      LONG bkpTimeStore, LONG bkpBaseTimeStore)
{
    VYX_ENGINE_CALL(JbrSdsOpenStore(hSDD, pSessionId, mode, phStore, bkpTimeStore, bkpBaseTimeStore));
}
STDMETHODIMP CBControl::Sds_SyncSynthStore(SdsStore hStore, LONG bkpTime) { VYX_ENGINE_CALL(JbrSdsSyncSynthStore(hStore, bkpTime)); }
STDMETHODIMP CBControl::Sds_GetObjectInfo(SdsStore hStore, SdsId* pObjectId, LPCWSTR pPath, SdsId* pRetObjectId,
                                          JBR_OBJECTINFO* pRetInfo)
{
    VYX_ENGINE_CALL(JbrSdsGetObjectInfo(hStore, pObjectId, pPath, pRetObjectId, pRetInfo));
}
STDMETHODIMP CBControl::Sds_MakeFolder(SdsStore hStore, SdsId* pObjectId, LPCWSTR pPath) { VYX_ENGINE_CALL(JbrSdsMakeFolder(hStore, pObjectId, pPath)); }
STDMETHODIMP CBControl::Sds_RecoverObject(SdsStore hStore, LPCWSTR pSrc, LPCWSTR pDst, ULONG attributes, LONGLONG* pSize,
                                          LONGLONG modifyTime, LONGLONG position, LONGLONG beginTime, LONGLONG endTime)
{
    VYX_ENGINE_CALL(JbrSdsRecoverObject(hStore, pSrc, pDst, attributes, pSize, modifyTime, position, beginTime, endTime));
}
STDMETHODIMP CBControl::Sds_StoreObject(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes,
                                        LONGLONG* pSize, LONGLONG modifyTime, LONGLONG* pPosition)
{
    VYX_ENGINE_CALL(JbrSdsStoreObject(hStore, pPath, pAcessPath, attributes, pSize, modifyTime, pPosition));
}
STDMETHODIMP CBControl::Sds_VerifyObject(SdsStore hStore, LPCWSTR pPath, LPCWSTR pAcessPath, ULONG attributes,
                                         LONGLONG size, LONGLONG modifyTime, LONGLONG position)
{
    VYX_ENGINE_CALL(JbrSdsVerifyObject(hStore, pPath, pAcessPath, attributes, size, modifyTime, position));
}

// ---- Identifiers as text
STDMETHODIMP CBControl::Sds_StringToId(LPCWSTR pString, SdsId* pSdsId) { VYX_ENGINE_CALL(JbrSdsStringToVariant(pString, pSdsId)); }
// The way back from Sds_StringToId. It follows Log_GetFileName: a nonzero answer is returned as it
// is and leaves pString unwritten.
STDMETHODIMP CBControl::Sds_IdToString(SdsId* pSdsId, BSTR* pString)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring buf(4096, L'\0');
    const DWORD rc = m_pControl->JbrSdsVariantToString(pSdsId, &buf[0]);
    if (rc != 0)
        return static_cast<HRESULT>(rc);
    return PutText(pString, buf.c_str());
}

// ---- Client services: S_OK whatever the engine answers; texts from zero-filled buffers.
STDMETHODIMP CBControl::zelq_GetScriptList(BSTR* pScript, jobType jobType, int* index)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t buf[260] = {};
    // Inside this method jobType means the parameter, which hides the type of the same name. The
    // engine gets the client's index pointer itself, so any change it makes there reaches the
    // client.
    m_pControl->zelqGetScriptList(buf, jobType, index);
    buf[259] = 0;
    PutText(pScript, buf);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_DeleteScript(LPCWSTR Script, jobType jobType)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    // The answer is dropped, so S_OK says only that there was an engine object to ask, not that a
    // script was deleted.
    m_pControl->zelqDeleteScript(Script, jobType);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetSelectedPaths(LPCWSTR Script, jobType jobType, int* index, BSTR* pPath)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t buf[260] = {};
    m_pControl->zelqGetSelectedPaths(Script, jobType, index, buf);
    buf[259] = 0;
    PutText(pPath, buf);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_CheckCredentials(LPCWSTR pDomain, LPCWSTR pUser, LPCWSTR pPassword, LONG* bPassed)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    long passed = 0;
    // This answer is kept, unlike those of its neighbours, because it decides the outcome: rc 0
    // with passed 1 reports 1, while rc 5 with passed 1 reports 0. Refused credentials and a check
    // that failed therefore look the same to the client.
    const DWORD rc = m_pControl->zelqCheckCredentials(pDomain, pUser, pPassword, &passed);
    // A check that could not be made has not passed, whatever the caller put in.
    if (bPassed)
        *bPassed = (rc == 0) ? passed : 0;
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetLogDbxEntry(LONG* pJobId, int* index, LPCWSTR pLabelSeek, BSTR* pLabel, BSTR* pValue)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t label[260] = {}, value[260] = {};
    m_pControl->zelqGetLogDbxEntry(pJobId, index, pLabelSeek, label, value);
    label[259] = value[259] = 0;
    PutText(pLabel, label);
    PutText(pValue, value);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetEnvVarTable(LPCWSTR Script, jobType jobType, int* index, BSTR* pPath)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t buf[260] = {};
    m_pControl->zelqGetEnvVarTable(Script, jobType, index, buf);
    buf[259] = 0;
    PutText(pPath, buf);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_PutEnvVarTable(LPCWSTR Script, jobType jobType, int* index, LPCWSTR path)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    m_pControl->zelqPutEnvVarTable(Script, jobType, index, path);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetClientDetail(int* oemId, BSTR* pAppName, BSTR* pAppVersion)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    wchar_t name[128] = {}, version[32] = {};
    m_pControl->zelqGetClientDetail(oemId, name, version);
    // The limits differ from the 260 used elsewhere: at most 127 characters for the name and 31
    // for the version. The indexes must follow the array sizes if those change.
    name[127] = version[31] = 0;
    PutText(pAppName, name);
    PutText(pAppVersion, version);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_TestEmail(LPCWSTR senderName, LPCWSTR senderAddr, LPCWSTR sendTo, LPCWSTR sendCC,
                                       LPCWSTR smptHost, int smptAuth, int smptPort, LPCWSTR smtpUser, LPCWSTR smtpPswd,
                                       int retries, int timeout, int useSSL, LONG* bPassed)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    // bPassed goes to the engine as it came; this method neither presets nor tests it, in contrast
    // to zelq_CheckCredentials.
    m_pControl->zelqTestEmail(senderName, senderAddr, sendTo, sendCC, smptHost, smptAuth, smptPort, smtpUser, smtpPswd,
                              retries, timeout, useSSL, bPassed);
    return S_OK;
}
STDMETHODIMP CBControl::zelq_ConfigDevice(Instance hSDD, SdsId* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                                          LONG* bStatus, BSTR* pDetail)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring detail(1024, L'\0');
    m_pControl->zelqConfigDevice(hSDD, pDeviceId, zelqType, pData, bStatus, &detail[0]);
    // Limits the text to 1023 characters. The string's own length stays 1024, which is why c_str()
    // is handed on: PutText stops at the first zero.
    detail[1023] = 0;
    PutText(pDetail, detail.c_str());
    return S_OK;
}
STDMETHODIMP CBControl::zelq_TestDevice(Instance hSDD, SdsId* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                                        LONG* bStatus, BSTR* pDetail)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring detail(1024, L'\0');
    m_pControl->zelqTestDevice(hSDD, pDeviceId, zelqType, pData, bStatus, &detail[0]);
    detail[1023] = 0;
    PutText(pDetail, detail.c_str());
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetDRPaths(LONG asRoot, int diskNum, int itemNum, BSTR* pPath, LONG* bStatus, BSTR* pDetail)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring path(1024, L'\0'), detail(1024, L'\0');
    m_pControl->zelqGetDRPaths(asRoot, diskNum, itemNum, &path[0], bStatus, &detail[0]);
    // Both buffers have the same size, so one chained assignment closes both; a different size for
    // either needs its own index.
    path[1023] = detail[1023] = 0;
    PutText(pPath, path.c_str());
    PutText(pDetail, detail.c_str());
    return S_OK;
}
STDMETHODIMP CBControl::zelq_GetClientProperty(int zelqType, LPCWSTR pLabel, BSTR* pValue, LONG* bStatus, BSTR* pDetail)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring value, detail;
    // Here the engine fills wstring objects, which grow as needed, so there is no fixed length and
    // no end to set. Through c_str() a text with a zero character inside is still cut there.
    m_pControl->zelqGetClientProperty(zelqType, pLabel, value, bStatus, detail);
    PutText(pValue, value.c_str());
    PutText(pDetail, detail.c_str());
    return S_OK;
}
STDMETHODIMP CBControl::zelq_ConfigTempFolderRLX(LPCWSTR pFolder, LONG* bStatus, BSTR* pDetail)
{
    if (m_pControl == NULL)
        return kNoEngine;
    JbrClientCall clientCall;
    std::wstring detail(1024, L'\0');
    m_pControl->zelqConfigTempFolderRLX(pFolder, bStatus, &detail[0]);
    detail[1023] = 0;
    PutText(pDetail, detail.c_str());
    return S_OK;
}

// Enters the class in ATL's object map under its CLSID, which is how the module finds it when it
// registers its classes and creates objects for clients. No other list in this source names it.
OBJECT_ENTRY_AUTO(CLSID_BControl, CBControl)
