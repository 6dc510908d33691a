// The engine client: every CControl member forwards to IControl of the service's BControl (a
// local server) and returns the service's answer; texts that come back as BSTRs are copied into
// the caller's buffers within their sizes. The notification callback is served by a
// BEngineEvents sink connected to BControl's connection point.
//
// COM is the caller's: a program (or worker thread) initialises COM before JbrAllocateControl and
// uses each engine object on the thread that allocated it, or anywhere in the multithreaded
// apartment when it was allocated there.
//
// The callback runs on threads of the library's own (as the engine's callback runs on the
// engine's threads): the sink is connected from the process's multithreaded apartment, which a
// thread of the library keeps alive from the first connection until JbrDeinitControl. A sink
// living in a caller's single-threaded apartment would depend on that thread being free: events
// arriving while it was itself calling the service were seen to be lost, and later ones with them.
#include "VyxEngine.h"
#include "BEngine.h"
#include "EngineEventSink.h"
#include "../devcfg/VyxDevCfgBind.h"

#include <new>
#include <string>
#include <string.h>
#include <wchar.h>

// The answer of every member of an engine object whose service connection could not be made or
// is gone.
static const DWORD kNoService = ERROR_SERVICE_NOT_ACTIVE;

namespace {

// What the event sink needs of its engine object: the object (the callback's sender) and the
// callback registered on it.
struct EventTarget
{
    CControl* owner;
    volatile JbrNotificationCallback callback;
};

// Waits for a thread to end and lets its handle go (hThread is NULL then); none is nothing.
void JoinThread(HANDLE& hThread)
{
    if (hThread == NULL)
        return;
    WaitForSingleObject(hThread, INFINITE);
    CloseHandle(hThread);
    hThread = NULL;
}

} // namespace

struct AdviseJob;

struct CControl::State
{
    IControl* control;
    CEngineEventSink* sink;
    DWORD cookie;  // of the sink's connection, 0 while none
    EventTarget events;
    AdviseJob* pending;  // the sink's connection while it is being made (JbrStartNotification)
};

namespace {

volatile LONG g_initCount = 0;

// The thread that keeps the multithreaded apartment alive while sinks are connected from it.
class EventApartment
{
public:
    // Starts the thread if needed; true when the apartment is there.
    static bool Ensure();
    static void Stop();

private:
    static DWORD WINAPI Run(void* parameter);
    static CRITICAL_SECTION* Lock();

    static HANDLE s_thread;
    static HANDLE s_stop;
};

HANDLE EventApartment::s_thread = NULL;
HANDLE EventApartment::s_stop = NULL;

CRITICAL_SECTION* EventApartment::Lock()
{
    static CRITICAL_SECTION* const lock = [] {
        static CRITICAL_SECTION section;
        InitializeCriticalSection(&section);
        return &section;
    }();
    return lock;
}

struct ApartmentStart
{
    HANDLE ready;
    HANDLE stop;
    HRESULT hr;
};

DWORD WINAPI EventApartment::Run(void* parameter)
{
    ApartmentStart* start = static_cast<ApartmentStart*>(parameter);
    const HANDLE stop = start->stop;
    const HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    start->hr = hr;
    SetEvent(start->ready);  // start is the caller's and gone after this
    if (FAILED(hr))
        return 1;
    WaitForSingleObject(stop, INFINITE);
    CoUninitialize();
    return 0;
}

bool EventApartment::Ensure()
{
    CRITICAL_SECTION* lock = Lock();
    EnterCriticalSection(lock);
    bool ok = s_thread != NULL;
    if (!ok) {
        ApartmentStart start = {CreateEventW(NULL, TRUE, FALSE, NULL), CreateEventW(NULL, TRUE, FALSE, NULL), E_FAIL};
        HANDLE thread = NULL;
        if (start.ready && start.stop)
            thread = CreateThread(NULL, 0, &EventApartment::Run, &start, 0, NULL);
        if (thread != NULL) {
            const HANDLE both[2] = {start.ready, thread};
            WaitForMultipleObjects(2, both, FALSE, INFINITE);
            if (SUCCEEDED(start.hr) && WaitForSingleObject(start.ready, 0) == WAIT_OBJECT_0) {
                s_thread = thread;
                s_stop = start.stop;
                start.stop = NULL;
                ok = true;
            } else {
                JoinThread(thread);
            }
        }
        if (start.ready)
            CloseHandle(start.ready);
        if (start.stop)
            CloseHandle(start.stop);
    }
    LeaveCriticalSection(lock);
    return ok;
}

void EventApartment::Stop()
{
    CRITICAL_SECTION* lock = Lock();
    EnterCriticalSection(lock);
    if (s_thread != NULL) {
        SetEvent(s_stop);
        JoinThread(s_thread);
        CloseHandle(s_stop);
        s_stop = NULL;
    }
    LeaveCriticalSection(lock);
}

} // namespace

// Connects a sink to the service's connection point from the multithreaded apartment: the
// engine object's interface is handed over in a stream, the connection made on a thread of
// that apartment.
struct AdviseJob
{
    IStream* control;
    IDispatch* sink;
    DWORD cookie;
    HRESULT hr;
    HANDLE thread;
};

namespace {

HRESULT FindEventPoint(IControl* control, IConnectionPoint** point);

DWORD WINAPI AdviseInApartment(void* parameter)
{
    AdviseJob* job = static_cast<AdviseJob*>(parameter);
    job->hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(job->hr)) {
        job->control->Release();
        return 1;
    }
    IControl* control = NULL;
    job->hr = CoGetInterfaceAndReleaseStream(job->control, IID_IControl, reinterpret_cast<void**>(&control));
    job->control = NULL;
    if (SUCCEEDED(job->hr)) {
        IConnectionPoint* point = NULL;
        job->hr = FindEventPoint(control, &point);
        if (SUCCEEDED(job->hr)) {
            job->hr = point->Advise(job->sink, &job->cookie);
            point->Release();
        }
        control->Release();
    }
    CoUninitialize();
    return 0;
}

// Starts the connection on a thread of the apartment; job->hr tells why none was started.
bool StartAdvise(IControl* control, AdviseJob* job)
{
    job->control = NULL;
    job->cookie = 0;
    job->thread = NULL;
    job->hr = EventApartment::Ensure() ? CoMarshalInterThreadInterfaceInStream(IID_IControl, control, &job->control) : CO_E_NOTINITIALIZED;
    if (FAILED(job->hr))
        return false;
    job->thread = CreateThread(NULL, 0, &AdviseInApartment, job, 0, NULL);
    if (job->thread == NULL) {
        CoReleaseMarshalData(job->control);
        job->control->Release();
        job->control = NULL;
        job->hr = HRESULT_FROM_WIN32(GetLastError());
        return false;
    }
    return true;
}

// Waits for a started connection. The thread calls the service directly (not through the
// starting thread's apartment), so a plain wait does not hold anything up.
HRESULT FinishAdvise(AdviseJob* job)
{
    JoinThread(job->thread);
    return job->hr;
}

// Waits for the connection an engine object started (JbrStartNotification) and keeps its cookie,
// or lets the sink go when it failed.
void FinishPending(AdviseJob*& pending, CEngineEventSink*& sink, DWORD& cookie)
{
    AdviseJob* job = pending;
    if (job == NULL)
        return;
    pending = NULL;
    if (SUCCEEDED(FinishAdvise(job))) {
        cookie = job->cookie;
    } else {
        sink->Detach();
        sink->Release();
        sink = NULL;
    }
    delete job;
}

// The engine's texts and the interface's unsigned short arrays are the same UTF-16 units.
inline unsigned short* U(wchar_t* p) { return reinterpret_cast<unsigned short*>(p); }

// Copies a text into a caller's buffer of size characters (terminator included), cut to fit.
void CopyText(wchar_t* buffer, size_t size, const wchar_t* text, size_t length)
{
    if (buffer == NULL || size == 0)
        return;
    const size_t n = length < size - 1 ? length : size - 1;
    if (n > 0 && text != NULL)
        memmove(buffer, text, n * sizeof(wchar_t));
    buffer[n] = 0;
}

// A BSTR output of the service, freed here: into the caller's buffer when the call succeeded
// (a failed call leaves the buffer as it was).
class BstrOut
{
public:
    BstrOut() : m_text(NULL) {}
    ~BstrOut() { SysFreeString(m_text); }
    BstrOut(const BstrOut&) = delete;
    BstrOut& operator=(const BstrOut&) = delete;

    BSTR* operator&() { return &m_text; }
    void CopyTo(wchar_t* buffer, size_t size) const { CopyText(buffer, size, m_text, SysStringLen(m_text)); }
    std::wstring Text() const { return m_text ? std::wstring(m_text, SysStringLen(m_text)) : std::wstring(); }

private:
    BSTR m_text;
};

// A 512-character in-out text of the interface: the caller's text (which may be null) goes in,
// the service's comes back into it.
class FixedText
{
public:
    enum { kSize = 512 };
    explicit FixedText(wchar_t* caller) : m_caller(caller)
    {
        memset(m_text, 0, sizeof(m_text));
        if (caller != NULL)
            CopyText(m_text, kSize, caller, wcsnlen(caller, kSize - 1));
    }
    FixedText(const FixedText&) = delete;
    FixedText& operator=(const FixedText&) = delete;

    unsigned short* Data() { return U(m_text); }
    void GiveBack()
    {
        m_text[kSize - 1] = 0;
        CopyText(m_caller, kSize, m_text, wcslen(m_text));
    }

private:
    wchar_t* m_caller;
    wchar_t m_text[kSize];
};

DWORD Code(HRESULT hr) { return static_cast<DWORD>(hr); }

// The service that hosts BControl, as its class's registration names it (AppID's LocalService).
std::wstring HostingService()
{
    wchar_t clsid[40] = L"";
    if (StringFromGUID2(CLSID_BControl, clsid, 40) == 0)
        return std::wstring();
    wchar_t appId[40] = L"", service[256] = L"";
    DWORD size = sizeof(appId);
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + clsid).c_str(), L"AppID", RRF_RT_REG_SZ, NULL, appId, &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    size = sizeof(service);
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"AppID\\") + appId).c_str(), L"LocalService", RRF_RT_REG_SZ, NULL, service,
                     &size) != ERROR_SUCCESS)
        return std::wstring();
    return service;
}

// How long a service that is starting is waited for before the first call.
const DWORD kServiceStartMs = 60000;

// A first call made while the service is still starting is not answered by the starting process:
// COM starts the service once more and looks again only a second later. So when the service is
// starting, the connection waits until it runs (or has stopped, or the wait's budget is spent);
// a service that runs or is stopped is left to COM at once (a stopped one is started by the call).
void WaitWhileServiceStarts()
{
    const std::wstring name = HostingService();
    if (name.empty())
        return;
    SC_HANDLE scm = OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT);
    if (scm == NULL)
        return;
    SC_HANDLE service = OpenServiceW(scm, name.c_str(), SERVICE_QUERY_STATUS);
    if (service != NULL) {
        const ULONGLONG end = GetTickCount64() + kServiceStartMs;
        SERVICE_STATUS status = {};
        while (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_START_PENDING && GetTickCount64() < end)
            Sleep(5);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(scm);
}

} // namespace

// ---- the process and its engine objects

DWORD JbrInitControl()
{
    InterlockedIncrement(&g_initCount);
    return 0;
}

DWORD JbrDeinitControl()
{
    const LONG left = InterlockedDecrement(&g_initCount);
    if (left < 0) {
        InterlockedIncrement(&g_initCount);
        return ERROR_NOT_READY;
    }
    if (left == 0)
        EventApartment::Stop();
    return 0;
}

// The service's interface, reached on the allocating thread itself (JbrAllocateControl) or on a
// thread of the multithreaded apartment, which the event apartment's thread keeps alive, and
// handed over in a stream to the finishing thread (JbrStartAllocateControl).
struct JBR_ALLOCATION
{
    HANDLE thread;     // the allocating thread, null when there is none
    IStream* stream;   // the interface from that thread
    IControl* remote;  // the interface reached on the finishing thread
    HRESULT hr;
    bool started;      // made by JbrStartAllocateControl, ended by its finish
};

namespace {

// Reaches the service's BControl from the calling thread's apartment.
HRESULT ConnectService(IControl** remote)
{
    *remote = NULL;
    WaitWhileServiceStarts();
    const HRESULT hr = CoCreateInstance(CLSID_BControl, NULL, CLSCTX_LOCAL_SERVER, IID_IControl, reinterpret_cast<void**>(remote));
    if (SUCCEEDED(hr) && *remote == NULL)
        return E_POINTER;
    return hr;
}

DWORD WINAPI AllocateInApartment(void* parameter)
{
    JBR_ALLOCATION* allocation = static_cast<JBR_ALLOCATION*>(parameter);
    if (!EventApartment::Ensure()) {
        allocation->hr = CO_E_NOTINITIALIZED;
        return 1;
    }
    allocation->hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(allocation->hr))
        return 1;
    IControl* remote = NULL;
    allocation->hr = ConnectService(&remote);
    if (SUCCEEDED(allocation->hr)) {
        allocation->hr = CoMarshalInterThreadInterfaceInStream(IID_IControl, remote, &allocation->stream);
        remote->Release();
    }
    CoUninitialize();
    return 0;
}

} // namespace

DWORD JbrAllocateControl(CControl** ppControl)
{
    if (ppControl == NULL)
        return ERROR_INVALID_PARAMETER;
    JBR_ALLOCATION here = {NULL, NULL, NULL, S_OK, false};
    here.hr = ConnectService(&here.remote);
    return JbrFinishAllocateControl(&here, ppControl);
}

DWORD JbrStartAllocateControl(JBR_ALLOCATION** ppAllocation)
{
    if (ppAllocation == NULL)
        return ERROR_INVALID_PARAMETER;
    *ppAllocation = NULL;
    JBR_ALLOCATION* allocation = new (std::nothrow) JBR_ALLOCATION();
    if (allocation == NULL)
        return ERROR_NOT_ENOUGH_MEMORY;
    *allocation = {NULL, NULL, NULL, E_FAIL, true};
    allocation->thread = CreateThread(NULL, 0, &AllocateInApartment, allocation, 0, NULL);
    if (allocation->thread == NULL) {
        const DWORD rc = GetLastError();
        delete allocation;
        return rc != 0 ? rc : ERROR_NOT_ENOUGH_MEMORY;
    }
    *ppAllocation = allocation;
    return 0;
}

DWORD JbrFinishAllocateControl(JBR_ALLOCATION* pAllocation, CControl** ppControl)
{
    if (pAllocation == NULL)
        return ERROR_INVALID_PARAMETER;
    if (ppControl != NULL)
        *ppControl = NULL;
    // The thread calls the service directly, not through this thread's apartment, so a plain
    // wait holds nothing up.
    JoinThread(pAllocation->thread);
    HRESULT hr = pAllocation->hr;
    IControl* remote = pAllocation->remote;
    if (pAllocation->stream != NULL) {
        if (SUCCEEDED(hr))
            hr = CoGetInterfaceAndReleaseStream(pAllocation->stream, IID_IControl, reinterpret_cast<void**>(&remote));
        else
            pAllocation->stream->Release();
    }
    if (SUCCEEDED(hr) && remote == NULL)
        hr = E_POINTER;
    if (pAllocation->started)
        delete pAllocation;
    if (FAILED(hr))
        return hr == E_POINTER ? kNoService : Code(hr);
    CControl* control = ppControl != NULL ? new (std::nothrow) CControl() : NULL;
    if (control == NULL || control->m_pState == NULL) {
        delete control;
        remote->Release();
        return ppControl == NULL ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY;
    }
    // The service opens files of this program's choosing with this program's rights: it may
    // impersonate the calls (a program whose process-wide security says less still lets it).
    CoSetProxyBlanket(remote, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT, COLE_DEFAULT_PRINCIPAL, RPC_C_AUTHN_LEVEL_DEFAULT,
                      RPC_C_IMP_LEVEL_IMPERSONATE, NULL, EOAC_DEFAULT);
    control->m_pState->control = remote;
    *ppControl = control;
    return 0;
}

DWORD JbrReleaseControl(CControl* pControl)
{
    if (pControl == NULL)
        return ERROR_INVALID_PARAMETER;
    pControl->JbrSetNotification(NULL);
    delete pControl;
    return 0;
}

CControl::CControl() : m_pState(new (std::nothrow) State)
{
    if (m_pState != NULL) {
        m_pState->control = NULL;
        m_pState->sink = NULL;
        m_pState->cookie = 0;
        m_pState->pending = NULL;
        m_pState->events.owner = this;
        m_pState->events.callback = NULL;
    }
}

CControl::~CControl()
{
    if (m_pState != NULL) {
        if (m_pState->control != NULL)
            m_pState->control->Release();
        delete m_pState;
    }
}

// ---- notifications

namespace {

long DeliverEvent(void* context, int code, wchar_t* text1, wchar_t* text2, wchar_t* text3)
{
    const EventTarget* target = static_cast<const EventTarget*>(context);
    JbrNotificationCallback callback = target->callback;
    return callback ? callback(target->owner, code, text1, text2, text3) : CEngineEventSink::kNotHandled;
}

HRESULT FindEventPoint(IControl* control, IConnectionPoint** point)
{
    IConnectionPointContainer* container = NULL;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    hr = container->FindConnectionPoint(DIID_BEngineEvents, point);
    container->Release();
    return hr;
}

} // namespace

void CControl::JbrStartNotification(JbrNotificationCallback pCallback)
{
    if (m_pState == NULL || m_pState->control == NULL)
        return;
    FinishPending(m_pState->pending, m_pState->sink, m_pState->cookie);
    if (pCallback == NULL || m_pState->sink != NULL) {
        JbrSetNotification(pCallback);
        return;
    }
    m_pState->events.callback = pCallback;
    CEngineEventSink* sink = CEngineEventSink::Create(&DeliverEvent, &m_pState->events);
    AdviseJob* job = sink != NULL ? new (std::nothrow) AdviseJob() : NULL;
    if (job != NULL) {
        job->sink = static_cast<IDispatch*>(sink);
        m_pState->sink = sink;
        m_pState->pending = job;
        if (StartAdvise(m_pState->control, job))
            return;
        FinishPending(m_pState->pending, m_pState->sink, m_pState->cookie);  // none started: the sink goes
    } else if (sink != NULL) {
        sink->Detach();
        sink->Release();
    }
}

void CControl::JbrSetNotification(JbrNotificationCallback pCallback)
{
    if (m_pState == NULL || m_pState->control == NULL)
        return;
    FinishPending(m_pState->pending, m_pState->sink, m_pState->cookie);
    m_pState->events.callback = pCallback;
    if (pCallback != NULL && m_pState->sink == NULL) {
        CEngineEventSink* sink = CEngineEventSink::Create(&DeliverEvent, &m_pState->events);
        if (sink == NULL)
            return;
        AdviseJob job = {};
        job.sink = static_cast<IDispatch*>(sink);
        StartAdvise(m_pState->control, &job);
        if (FAILED(FinishAdvise(&job))) {
            sink->Detach();
            sink->Release();
            return;
        }
        m_pState->sink = sink;
        m_pState->cookie = job.cookie;
    } else if (pCallback == NULL && m_pState->sink != NULL) {
        IConnectionPoint* point = NULL;
        if (SUCCEEDED(FindEventPoint(m_pState->control, &point))) {
            point->Unadvise(m_pState->cookie);
            point->Release();
        }
        m_pState->sink->Detach();
        m_pState->sink->Release();
        m_pState->sink = NULL;
        m_pState->cookie = 0;
    }
}

// ---- forwarding

#define VYX_REMOTE(call)                                                  \
    do {                                                                  \
        if (m_pState == NULL || m_pState->control == NULL)                \
            return kNoService;                                            \
        return Code(m_pState->control->call);                             \
    } while (0)

#define VYX_REMOTE_OR_FAIL()                                              \
    if (m_pState == NULL || m_pState->control == NULL)                    \
        return kNoService;                                                \
    IControl* remote = m_pState->control

// ---- Engine, product and system
DWORD CControl::JbrPing() { VYX_REMOTE(Ctl_Ping()); }
DWORD CControl::JbrGetDevices(int devTypes, JBR_DEVICES* pDevices) { VYX_REMOTE(Ctl_GetDevices(devTypes, pDevices)); }
DWORD CControl::JbrGetStatus(JBR_STATUS* pJbrStat) { VYX_REMOTE(Ctl_GetStatus(pJbrStat)); }
DWORD CControl::JbrSetPriority(unsigned long priority) { VYX_REMOTE(Ctl_SetPriority(priority)); }
DWORD CControl::JbrGetPriority(unsigned long* pPriority) { VYX_REMOTE(Ctl_GetPriority(pPriority)); }
DWORD CControl::JbrGetOEMInfo(JBR_OEM_INFO* pInfo) { VYX_REMOTE(Ctl_GetOEMInfo(pInfo)); }
DWORD CControl::JbrGetOSInfo(JBR_OS_INFO* pOSInfo) { VYX_REMOTE(Ctl_GetOSInfo(pOSInfo)); }

DWORD CControl::JbrNotify(int MsgID, wchar_t* p1, wchar_t* p2, wchar_t* p3, long* pResult)
{
    VYX_REMOTE_OR_FAIL();
    FixedText t1(p1), t2(p2), t3(p3);
    LONG result = 0;
    const HRESULT hr = remote->Ctl_Notify(MsgID, t1.Data(), t2.Data(), t3.Data(), &result);
    if (SUCCEEDED(hr)) {
        t1.GiveBack();
        t2.GiveBack();
        t3.GiveBack();
        if (pResult != NULL)
            *pResult = result;
    }
    return Code(hr);
}

DWORD CControl::JbrCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser, const wchar_t* pPassword)
{
    VYX_REMOTE(Ctl_CheckCredentials(pDomain, pUser, pPassword));
}

DWORD CControl::JbrDetectUpdates(int* type, wchar_t* pUrl, wchar_t* pCmd)
{
    VYX_REMOTE_OR_FAIL();
    int kind = type ? *type : 0;
    wchar_t url[512] = {}, cmd[512] = {};
    const HRESULT hr = remote->Ctl_DetectUpdates(&kind, U(url), U(cmd));
    if (SUCCEEDED(hr)) {
        if (type != NULL)
            *type = kind;
        url[511] = cmd[511] = 0;
        CopyText(pUrl, 512, url, wcslen(url));
        CopyText(pCmd, 512, cmd, wcslen(cmd));
    }
    return Code(hr);
}

// ---- Jobs
DWORD CControl::JbrJobStop(int StopMode) { VYX_REMOTE(Job_Stop(StopMode)); }
DWORD CControl::JbrJobGetStatus(JBR_JOBSTATUS* pJobStatus) { VYX_REMOTE(Job_GetStatus(pJobStatus)); }
DWORD CControl::JbrJobStart(JBR_JOBINFO* pJobInfo) { VYX_REMOTE(Job_Start(pJobInfo)); }
DWORD CControl::JbrJobGetInfo(JBR_JOBINFO* pJobInfo) { VYX_REMOTE(Job_GetInfo(pJobInfo)); }

// ---- Schedules
DWORD CControl::JbrAddSchedule(JBR_SCHEDULE* pSchRec, long* pId) { VYX_REMOTE(Sch_Add(pSchRec, pId)); }
DWORD CControl::JbrDeleteSchedule(long id) { VYX_REMOTE(Sch_Delete(id)); }
DWORD CControl::JbrGetSchedule(long id, JBR_SCHEDULE* schRec) { VYX_REMOTE(Sch_Get(id, schRec)); }
DWORD CControl::JbrGetScheduleByIndex(int index, JBR_SCHEDULE* pSchRec) { VYX_REMOTE(Sch_GetByIndex(index, pSchRec)); }
DWORD CControl::JbrModifySchedule(JBR_SCHEDULE* pSchRec) { VYX_REMOTE(Sch_Modify(pSchRec)); }
DWORD CControl::JbrCheckSchedule() { VYX_REMOTE(Sch_Check()); }
DWORD CControl::JbrPauseScheduler() { VYX_REMOTE(Sch_Pause()); }
DWORD CControl::JbrResumeScheduler() { VYX_REMOTE(Sch_Resume()); }
DWORD CControl::JbrGetSchedulerStatus(long* pIsEnabled) { VYX_REMOTE(Sch_GetStatus(pIsEnabled)); }

// ---- Job logs
DWORD CControl::JbrGetLogName(long logId, wchar_t* pLogName)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut name;
    const HRESULT hr = remote->Log_GetFileName(logId, &name);
    if (SUCCEEDED(hr))
        name.CopyTo(pLogName, 4096);
    return Code(hr);
}
DWORD CControl::JbrAddLog(JBR_LOG_INFO* pLogInfo) { VYX_REMOTE(Log_Add(pLogInfo)); }
DWORD CControl::JbrDeleteLog(long logId) { VYX_REMOTE(Log_Delete(logId)); }
DWORD CControl::JbrGetNextLog(long* pLogId, JBR_LOG_INFO* pLogInfo) { VYX_REMOTE(Log_GetNext(pLogId, pLogInfo)); }

// ---- Devices and media
DWORD CControl::JbrSdsAddDevice(Instance hSDD, unsigned long type, JBR_DEVICE_DATA* pData) { VYX_REMOTE(Sds_AddDevice(hSDD, type, pData)); }
DWORD CControl::JbrSdsCloseDevice(SdsStore hStore) { VYX_REMOTE(Sds_CloseDevice(hStore)); }
DWORD CControl::JbrSdsControlDevice(Instance hSDD, _tagVariant* pDeviceId, Dword subCommand, JBR_DEVICE_DATA* pData)
{
    VYX_REMOTE(Sds_ControlDevice(hSDD, pDeviceId, subCommand, pData));
}
DWORD CControl::JbrSdsDeleteDevice(Instance hSDD, _tagVariant* pDeviceId) { VYX_REMOTE(Sds_DeleteDevice(hSDD, pDeviceId)); }
DWORD CControl::JbrSdsDeleteMedia(Instance hSDD, _tagVariant* pMediaId) { VYX_REMOTE(Sds_DeleteMedia(hSDD, pMediaId)); }
DWORD CControl::JbrSdsDeleteSession(Instance hSDD, _tagVariant* pSessionId) { VYX_REMOTE(Sds_DeleteSession(hSDD, pSessionId)); }
DWORD CControl::JbrSdsEjectMedia(Instance hSDD, _tagVariant* pDeviceId) { VYX_REMOTE(Sds_EjectMedia(hSDD, pDeviceId)); }
DWORD CControl::JbrSdsImportMedia(Instance hSDD, _tagVariant* pDeviceId, void* /*pReserved*/, JBR_MEDIAINFO* pVolumeInfo)
{
    VYX_REMOTE(Sds_ImportMedia(hSDD, pDeviceId, pVolumeInfo));
}
DWORD CControl::JbrSdsRetensionMedia(Instance hSDD, _tagVariant* pDeviceId) { VYX_REMOTE(Sds_RetensionMedia(hSDD, pDeviceId)); }
DWORD CControl::JbrSdsFormatMedia(Instance hSDD, _tagVariant* pDeviceId, JBR_MEDIAINFO* pVolumeInfo)
{
    VYX_REMOTE(Sds_FormatMedia(hSDD, pDeviceId, pVolumeInfo));
}
DWORD CControl::JbrSdsEraseMedia(Instance hSDD, _tagVariant* pDeviceId, EraseMode eraseType)
{
    VYX_REMOTE(Sds_EraseMedia(hSDD, pDeviceId, eraseType));
}
DWORD CControl::JbrSdsGetAddDeviceTypes(int type, JBR_ADDDEVICES* pAdd) { VYX_REMOTE(Sds_GetAddDeviceTypes(type, pAdd)); }
DWORD CControl::JbrSdsGetDeviceInterface(Instance hSDD, unsigned long deviceType, wchar_t* pDLLName, wchar_t* pSymbolName)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut dll, symbol;
    const HRESULT hr = remote->Sds_GetDeviceInterface(hSDD, deviceType, &dll, &symbol);
    if (hr == S_OK) {
        // The library named is loaded by this program, and its calls of the engine must reach
        // this program's engine objects: it gets this library's call table.
        const std::wstring library = dll.Text();
        if (!library.empty() && library.size() < 4096)
            vyxdevcfg::VyxDevCfgBindLibrary(library.c_str());
    }
    if (SUCCEEDED(hr)) {
        dll.CopyTo(pDLLName, 4096);
        symbol.CopyTo(pSymbolName, 256);
    }
    return Code(hr);
}
DWORD CControl::JbrSdsGetDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData)
{
    VYX_REMOTE(Sds_GetDeviceData(hSDD, pDeviceId, pData));
}
DWORD CControl::JbrSdsGetDevices(int deviceType, JBR_DEVICES* pDevices) { VYX_REMOTE(Sds_GetDevices(deviceType, pDevices)); }
DWORD CControl::JbrSdsGetMediaInfo(Instance hSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI) { VYX_REMOTE(Sds_GetMediaInfo(hSDD, pMediaId, pVI)); }
DWORD CControl::JbrSdsGetSessionInfo(Instance hSDD, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI)
{
    VYX_REMOTE(Sds_GetSessionInfo(hSDD, pSessionId, pBSI));
}
DWORD CControl::JbrSdsPutDeviceData(Instance hSDD, _tagVariant* pDeviceId, JBR_DEVICE_DATA* pData)
{
    VYX_REMOTE(Sds_PutDeviceData(hSDD, pDeviceId, pData));
}
DWORD CControl::JbrSdsRefreshPlugins() { VYX_REMOTE(Sds_RefreshPlugins()); }

// ---- Searches
DWORD CControl::JbrSdsAllocateFind(SdsFind* phFind) { VYX_REMOTE(Sds_AllocateFind(phFind)); }
DWORD CControl::JbrSdsReleaseFind(SdsFind hFind) { VYX_REMOTE(Sds_ReleaseFind(hFind)); }
DWORD CControl::JbrSdsFindMediaFirst(SdsFind hFind, int volType, Instance* phSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI)
{
    VYX_REMOTE(Sds_FindMediaFirst(hFind, volType, phSDD, pMediaId, pVI));
}
DWORD CControl::JbrSdsFindMediaNext(SdsFind hFind, Instance* phSDD, _tagVariant* pMediaId, JBR_MEDIAINFO* pVI)
{
    VYX_REMOTE(Sds_FindMediaNext(hFind, phSDD, pMediaId, pVI));
}
DWORD CControl::JbrSdsFindMediaClose(SdsFind hFind) { VYX_REMOTE(Sds_FindMediaClose(hFind)); }
DWORD CControl::JbrSdsFindObjectFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                      _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_REMOTE(Sds_FindObjectFirst(hFind, hStore, pObjectId, pObjectPath, pRetObjectId, pOI));
}
DWORD CControl::JbrSdsFindObjectNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_REMOTE(Sds_FindObjectNext(hFind, pRetObjectId, pOI));
}
DWORD CControl::JbrSdsFindObjectClose(SdsFind hFind) { VYX_REMOTE(Sds_FindObjectClose(hFind)); }
DWORD CControl::JbrSdsFindPluginFirst(SdsFind hFind, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                      _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_REMOTE(Sds_FindPluginFirst(hFind, pObjectId, pObjectPath, pRetObjectId, pOI));
}
DWORD CControl::JbrSdsFindPluginNext(SdsFind hFind, _tagVariant* pRetObjectId, JBR_OBJECTINFO* pOI)
{
    VYX_REMOTE(Sds_FindPluginNext(hFind, pRetObjectId, pOI));
}
DWORD CControl::JbrSdsFindPluginClose(SdsFind hFind) { VYX_REMOTE(Sds_FindPluginClose(hFind)); }
DWORD CControl::JbrSdsFindSessionFirst(SdsFind hFind, Instance hSDD, _tagVariant* pMediaId, _tagVariant* pSessionId,
                                       JBR_SESSIONINFO* pBSI, long bQueryingForSlider)
{
    VYX_REMOTE(Sds_FindSessionFirst(hFind, hSDD, pMediaId, pSessionId, pBSI, bQueryingForSlider));
}
DWORD CControl::JbrSdsFindSessionNext(SdsFind hFind, _tagVariant* pSessionId, JBR_SESSIONINFO* pBSI, long bQueryingForSlider)
{
    VYX_REMOTE(Sds_FindSessionNext(hFind, pSessionId, pBSI, bQueryingForSlider));
}
DWORD CControl::JbrSdsFindSessionClose(SdsFind hFind) { VYX_REMOTE(Sds_FindSessionClose(hFind)); }
DWORD CControl::JbrSdsFindVersionFirst(SdsFind hFind, SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath,
                                       LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize, wchar_t* pDevice,
                                       wchar_t* pMedia, wchar_t* pSession, long bLocalApfAvailable)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut device, media, session;
    const HRESULT hr = remote->Sds_FindVersionFirst(hFind, hStore, pObjectId, pObjectPath, pTimeBkp, pTimeMod,
                                                    pTimeSize, &device, &media, &session, bLocalApfAvailable);
    if (SUCCEEDED(hr)) {
        device.CopyTo(pDevice, 260);
        media.CopyTo(pMedia, 260);
        session.CopyTo(pSession, 260);
    }
    return Code(hr);
}
DWORD CControl::JbrSdsFindVersionNext(SdsFind hFind, LONGLONG* pTimeBkp, LONGLONG* pTimeMod, LONGLONG* pTimeSize,
                                      wchar_t* pDevice, wchar_t* pMedia, wchar_t* pSession)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut device, media, session;
    const HRESULT hr =
        remote->Sds_FindVersionNext(hFind, pTimeBkp, pTimeMod, pTimeSize, &device, &media, &session);
    if (hr == S_OK) {
        device.CopyTo(pDevice, 260);
        media.CopyTo(pMedia, 260);
        session.CopyTo(pSession, 260);
    }
    return Code(hr);
}
DWORD CControl::JbrSdsFindVersionClose(SdsFind hFind) { VYX_REMOTE(Sds_FindVersionClose(hFind)); }

// ---- Stores and stored objects
DWORD CControl::JbrSdsOpenDevice(Instance hSDD, _tagVariant* pDeviceId, _tagVariant* pSessionId, void* /*pReserved*/,
                                 DeviceMode mode, JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo,
                                 SdsStore* phStore)
{
    VYX_REMOTE(Sds_OpenDevice(hSDD, pDeviceId, pSessionId, mode, pVolumeInfo, pSessionInfo, phStore));
}
DWORD CControl::JbrSdsOpenStore(Instance hSDD, _tagVariant* pSessionId, StoreMode mode, SdsStore* phStore,
                                long bkpTimeStore, long bkpBaseTimeStore)
{
    VYX_REMOTE(Sds_OpenStore(hSDD, pSessionId, mode, phStore, bkpTimeStore, bkpBaseTimeStore));
}
DWORD CControl::JbrSdsCloseStore(SdsStore hStore) { VYX_REMOTE(Sds_CloseStore(hStore)); }
DWORD CControl::JbrSdsSyncSynthStore(SdsStore hStore, long bkpTime) { VYX_REMOTE(Sds_SyncSynthStore(hStore, bkpTime)); }
DWORD CControl::JbrSdsCopyObject(SdsStore hStore, unsigned long direction, const wchar_t* pDisplayPath,
                                 const wchar_t* pDevicePath, const wchar_t* pLocalPath, unsigned long attributes,
                                 LONGLONG* pSize, LONGLONG modifyTime)
{
    VYX_REMOTE(Sds_CopyObject(hStore, direction, pDisplayPath, pDevicePath, pLocalPath, attributes, pSize, modifyTime));
}
DWORD CControl::JbrSdsDeleteObject(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath)
{
    VYX_REMOTE(Sds_DeleteObject(hStore, pObjectId, pObjectPath));
}
DWORD CControl::JbrSdsDeleteVersion(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pObjectPath, LONGLONG version)
{
    VYX_REMOTE(Sds_DeleteVersion(hStore, pObjectId, pObjectPath, version));
}
DWORD CControl::JbrSdsGetObjectInfo(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath,
                                    _tagVariant* pRetObjectId, JBR_OBJECTINFO* pRetInfo)
{
    VYX_REMOTE(Sds_GetObjectInfo(hStore, pObjectId, pPath, pRetObjectId, pRetInfo));
}
DWORD CControl::JbrSdsMakeFolder(SdsStore hStore, _tagVariant* pObjectId, const wchar_t* pPath)
{
    VYX_REMOTE(Sds_MakeFolder(hStore, pObjectId, pPath));
}
DWORD CControl::JbrSdsRecoverObject(SdsStore hStore, const wchar_t* pSrc, const wchar_t* pDst, unsigned long attributes,
                                    LONGLONG* pSize, LONGLONG modifyTime, LONGLONG position, LONGLONG beginTime,
                                    LONGLONG endTime)
{
    VYX_REMOTE(Sds_RecoverObject(hStore, pSrc, pDst, attributes, pSize, modifyTime, position, beginTime, endTime));
}
DWORD CControl::JbrSdsStoreObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                                  unsigned long attributes, LONGLONG* pSize, LONGLONG modifyTime, LONGLONG* pPosition)
{
    VYX_REMOTE(Sds_StoreObject(hStore, pPath, pAcessPath, attributes, pSize, modifyTime, pPosition));
}
DWORD CControl::JbrSdsVerifyObject(SdsStore hStore, const wchar_t* pPath, const wchar_t* pAcessPath,
                                   unsigned long attributes, LONGLONG size, LONGLONG modifyTime, LONGLONG position)
{
    VYX_REMOTE(Sds_VerifyObject(hStore, pPath, pAcessPath, attributes, size, modifyTime, position));
}

// ---- Identifiers as text
DWORD CControl::JbrSdsStringToVariant(const wchar_t* pString, _tagVariant* pSdsId) { VYX_REMOTE(Sds_StringToId(pString, pSdsId)); }
DWORD CControl::JbrSdsVariantToString(_tagVariant* pSdsId, wchar_t* pString)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut text;
    const HRESULT hr = remote->Sds_IdToString(pSdsId, &text);
    if (SUCCEEDED(hr))
        text.CopyTo(pString, 4096);
    return Code(hr);
}

// ---- Client services
DWORD CControl::zelqGetScriptList(wchar_t* pScript, JobType jobType, int* index)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut script;
    const HRESULT hr = remote->zelq_GetScriptList(&script, jobType, index);
    if (SUCCEEDED(hr))
        script.CopyTo(pScript, 260);
    return Code(hr);
}
DWORD CControl::zelqDeleteScript(const wchar_t* Script, JobType jobType) { VYX_REMOTE(zelq_DeleteScript(Script, jobType)); }
DWORD CControl::zelqGetSelectedPaths(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut path;
    const HRESULT hr = remote->zelq_GetSelectedPaths(Script, jobType, index, &path);
    if (SUCCEEDED(hr))
        path.CopyTo(pPath, 260);
    return Code(hr);
}
DWORD CControl::zelqCheckCredentials(const wchar_t* pDomain, const wchar_t* pUser, const wchar_t* pPassword, long* bPassed)
{
    VYX_REMOTE(zelq_CheckCredentials(pDomain, pUser, pPassword, bPassed));
}
DWORD CControl::zelqGetLogDbxEntry(long* pJobId, int* index, const wchar_t* pLabelSeek, wchar_t* pLabel, wchar_t* pValue)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut label, value;
    const HRESULT hr = remote->zelq_GetLogDbxEntry(pJobId, index, pLabelSeek, &label, &value);
    if (SUCCEEDED(hr)) {
        label.CopyTo(pLabel, 260);
        value.CopyTo(pValue, 260);
    }
    return Code(hr);
}
DWORD CControl::zelqGetEnvVarTable(const wchar_t* Script, JobType jobType, int* index, wchar_t* pPath)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut path;
    const HRESULT hr = remote->zelq_GetEnvVarTable(Script, jobType, index, &path);
    if (SUCCEEDED(hr))
        path.CopyTo(pPath, 260);
    return Code(hr);
}
DWORD CControl::zelqPutEnvVarTable(const wchar_t* Script, JobType jobType, int* index, const wchar_t* path)
{
    VYX_REMOTE(zelq_PutEnvVarTable(Script, jobType, index, path));
}
DWORD CControl::zelqGetClientDetail(int* oemId, wchar_t* pAppName, wchar_t* pAppVersion)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut name, version;
    const HRESULT hr = remote->zelq_GetClientDetail(oemId, &name, &version);
    if (SUCCEEDED(hr)) {
        name.CopyTo(pAppName, 128);
        version.CopyTo(pAppVersion, 32);
    }
    return Code(hr);
}
DWORD CControl::zelqTestEmail(const wchar_t* senderName, const wchar_t* senderAddr, const wchar_t* sendTo,
                              const wchar_t* sendCC, const wchar_t* smptHost, int smptAuth, int smptPort,
                              const wchar_t* smtpUser, const wchar_t* smtpPswd, int retries, int timeout, int useSSL,
                              long* bPassed)
{
    VYX_REMOTE(zelq_TestEmail(senderName, senderAddr, sendTo, sendCC, smptHost, smptAuth, smptPort, smtpUser, smtpPswd,
                              retries, timeout, useSSL, bPassed));
}
DWORD CControl::zelqConfigDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                                 long* bStatus, wchar_t* pDetail)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut detail;
    const HRESULT hr = remote->zelq_ConfigDevice(hSDD, pDeviceId, zelqType, pData, bStatus, &detail);
    if (SUCCEEDED(hr))
        detail.CopyTo(pDetail, 1024);
    return Code(hr);
}
DWORD CControl::zelqTestDevice(Instance hSDD, _tagVariant* pDeviceId, int zelqType, JBR_DEVICE_DATA* pData,
                               long* bStatus, wchar_t* pDetail)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut detail;
    const HRESULT hr = remote->zelq_TestDevice(hSDD, pDeviceId, zelqType, pData, bStatus, &detail);
    if (SUCCEEDED(hr))
        detail.CopyTo(pDetail, 1024);
    return Code(hr);
}
DWORD CControl::zelqGetDRPaths(long asRoot, int diskNum, int itemNum, wchar_t* pPath, long* bStatus, wchar_t* pDetail)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut path, detail;
    const HRESULT hr = remote->zelq_GetDRPaths(asRoot, diskNum, itemNum, &path, bStatus, &detail);
    if (SUCCEEDED(hr)) {
        path.CopyTo(pPath, 1024);
        detail.CopyTo(pDetail, 1024);
    }
    return Code(hr);
}
DWORD CControl::zelqGetClientProperty(int zelqType, const wchar_t* pLabel, std::wstring& value, long* bStatus,
                                      std::wstring& detail)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut valueText, detailText;
    const HRESULT hr = remote->zelq_GetClientProperty(zelqType, pLabel, &valueText, bStatus, &detailText);
    if (SUCCEEDED(hr)) {
        value = valueText.Text();
        detail = detailText.Text();
    }
    return Code(hr);
}
DWORD CControl::zelqConfigTempFolderRLX(const wchar_t* pFolder, long* bStatus, wchar_t* pDetail)
{
    VYX_REMOTE_OR_FAIL();
    BstrOut detail;
    const HRESULT hr = remote->zelq_ConfigTempFolderRLX(pFolder, bStatus, &detail);
    if (SUCCEEDED(hr))
        detail.CopyTo(pDetail, 1024);
    return Code(hr);
}
