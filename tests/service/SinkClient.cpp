// A second client process for the service tests.
//
//     service_sink_client <name> <answer>
//
// Creates BControl in the service, connects a BEngineEvents sink and reports what it gets through
// named events: sets <name>-ready once its sink is connected and <name>-got after each event it
// receives (the sink answers <answer>, decimal or 0x hexadecimal). Ends when <name>-quit is set or
// after 60 s, disconnecting its sink; the exit code is the number of events received (or 1000 + a
// failed step's number).
//
//     service_sink_client            (no arguments)
//
// Stands in for another program of the product (the tray): creates "<its own path>.ran" and ends.
//
//     service_sink_client echo <name> <file>
//
// Serves test doubles of IControl and ISettings from this process, so that a test can send every
// record through the proxy/stub library and compare it on both sides: writes the marshalled
// IControl to <file>, sets <name>-ready and waits for <name>-quit (at most 60 s). Each double
// checks the records it receives against the pattern of vyxrec::kSeedIn (answering E_INVALIDARG
// and keeping the names of the differing fields, which zelq_GetClientProperty returns) and
// answers with the pattern of vyxrec::kSeedOut.
#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <stdlib.h>
#include <string>
#include "BEngine.h"
#include "NotImplInterfaces.h"
#include "RecordPattern.h"

namespace {

// Created in wmain before the sink is advised, since Invoke signals it without checking it for
// NULL.
HANDLE g_got = NULL;
// Raised by Invoke on COM's threads and read once by wmain, after Unadvise, as the exit code.
volatile LONG g_count = 0;

// The event interface is a dispatch interface, so events arrive through Invoke and the type
// information methods can stay stubs.
class Sink : public IDispatch
{
public:
    explicit Sink(long answer) : m_answer(answer) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // DIID_BEngineEvents adds no vtable of its own to IDispatch, so the same pointer answers
        // for it. Without this case a connection point that asks the sink for its event interface
        // would refuse the connection.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_BEngineEvents) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_ref); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&m_ref); }  // lives in main
    STDMETHODIMP GetTypeInfoCount(UINT* p) override { *p = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        // An unexpected call is refused before the counter and the event are touched, so the exit
        // code counts accepted events and nothing else.
        if (id != 1 || params == NULL || params->cArgs != 4)
            return DISP_E_MEMBERNOTFOUND;
        // Interlocked because calls in the multithreaded apartment may arrive on several threads
        // at once.
        InterlockedIncrement(&g_count);
        // A caller that wants no return value passes NULL. VariantInit, not VariantClear, because
        // the incoming contents are undefined and must not be freed.
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = m_answer;
        }
        SetEvent(g_got);
        return S_OK;
    }

private:
    long m_answer;
    // Starts at 1 for the variable in wmain, so balanced AddRef and Release calls never bring it
    // to 0.
    LONG m_ref = 1;
};


// IUnknown and IDispatch of a test double that lives as long as the process.
#define VYX_STATIC_UNKNOWN(Iface)                                                                 \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                 \
    {                                                                                             \
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(Iface)) {           \
            *ppv = static_cast<Iface*>(this);                                                     \
            return S_OK;                                                                          \
        }                                                                                         \
        *ppv = NULL;                                                                              \
        return E_NOINTERFACE;                                                                     \
    }                                                                                             \
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }                                          \
    STDMETHODIMP_(ULONG) Release() override { return 1; }                                         \
    STDMETHODIMP GetTypeInfoCount(UINT* p) override { *p = 0; return S_OK; }                      \
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }              \
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override \
    {                                                                                             \
        return E_NOTIMPL;                                                                         \
    }

// What the doubles saw wrong last, for zelq_GetClientProperty.
std::string g_lastDiff;
// Guards g_lastDiff, which calls on different COM threads may write and read. It exists in echo
// mode alone, where ServeEcho initializes it before any interface is handed out.
CRITICAL_SECTION g_diffLock;

// Compares a received record with the kSeedIn pattern; an empty difference means a match. A match
// leaves g_lastDiff as it was, so the text always belongs to the latest failure, not to the latest
// call.
template <typename T>
bool Check(const wchar_t* type, const T* p)
{
    std::string diff = p ? vyxrec::DiffFromPattern(type, *p, vyxrec::kSeedIn) : std::string("null");
    if (diff.empty())
        return true;
    EnterCriticalSection(&g_diffLock);
    g_lastDiff = diff;
    LeaveCriticalSection(&g_diffLock);
    return false;
}

// Here chars is the exact length without the terminator, so a text cut short on the way fails just
// as a changed one does.
bool CheckText(const wchar_t* text, size_t chars, const char* what)
{
    if (text && vyxrec::PatternText(chars, vyxrec::kSeedIn) == text)
        return true;
    EnterCriticalSection(&g_diffLock);
    // Reports the length that arrived, which shows a cut: a path of 4000 characters instead of
    // 4095 gives "pPath (4000 characters)". A null text is reported with 0.
    g_lastDiff = std::string(what) + " (" + std::to_string(text ? wcslen(text) : 0) + " characters)";
    LeaveCriticalSection(&g_diffLock);
    return false;
}

// Fills an output with the kSeedOut pattern; a null pointer is skipped, so the method still
// succeeds.
template <typename T>
void Answer(const wchar_t* type, T* p)
{
    if (p)
        vyxrec::Fill(type, p, vyxrec::kSeedOut);
}

// Returns from the method that uses it, so it fits methods returning HRESULT and belongs in a
// statement of its own. The type name becomes a wide string, SdsId giving L"SdsId", which tells
// vyxrec which pattern to use.
#define VYX_CHECK(type, p) if (!Check(L"" #type, p)) return E_INVALIDARG
// Takes the address of the argument, so v must be a variable or parameter and not an expression.
#define VYX_CHECK_VALUE(type, v) if (!Check(L"" #type, &v)) return E_INVALIDARG
#define VYX_ANSWER(type, p) Answer(L"" #type, p)

// Methods not overridden here come from CNotImplControl. Those below follow one scheme: check what
// came in, stop at the first mismatch, then fill what goes out.
class EchoControl : public CNotImplControl
{
public:
    // The fixed counts 2 and 1 never signal a last release, which suits the static object in
    // ServeEcho.
    VYX_STATIC_UNKNOWN(IControl)

    STDMETHODIMP Ctl_GetStatus(JBR_STATUS* p) override { VYX_CHECK(JBR_STATUS, p); VYX_ANSWER(JBR_STATUS, p); return S_OK; }
    // The same record is input and output, so the check has to come first; filling it earlier
    // would destroy what was received.
    STDMETHODIMP Job_GetStatus(JBR_JOBSTATUS* p) override { VYX_CHECK(JBR_JOBSTATUS, p); VYX_ANSWER(JBR_JOBSTATUS, p); return S_OK; }
    STDMETHODIMP Job_GetInfo(JBR_JOBINFO* p) override { VYX_CHECK(JBR_JOBINFO, p); VYX_ANSWER(JBR_JOBINFO, p); return S_OK; }
    STDMETHODIMP Sds_ControlDevice(Instance hSDD, SdsId* id, Dword sub, JBR_DEVICE_DATA* p) override
    {
        // By-value arguments are checked through the address of the local copy. As the first
        // mismatch returns, g_lastDiff names that argument even if later ones differ too.
        VYX_CHECK_VALUE(Instance, hSDD);
        VYX_CHECK(SdsId, id);
        VYX_CHECK_VALUE(Dword, sub);
        VYX_CHECK(JBR_DEVICE_DATA, p);
        VYX_ANSWER(JBR_DEVICE_DATA, p);
        return S_OK;
    }
    STDMETHODIMP Sds_ImportMedia(Instance hSDD, SdsId* id, JBR_MEDIAINFO* p) override
    {
        VYX_CHECK_VALUE(Instance, hSDD);
        VYX_CHECK(SdsId, id);
        VYX_CHECK(JBR_MEDIAINFO, p);
        VYX_ANSWER(JBR_MEDIAINFO, p);
        return S_OK;
    }
    // The id 4242 is the one Sch_Get accepts, so the two must change together.
    STDMETHODIMP Sch_Add(JBR_SCHEDULE* p, LONG* pId) override { VYX_CHECK(JBR_SCHEDULE, p); *pId = 4242; return S_OK; }
    STDMETHODIMP Sch_Get(LONG id, JBR_SCHEDULE* p) override
    {
        if (id != 4242)
            return E_INVALIDARG;
        VYX_ANSWER(JBR_SCHEDULE, p);
        return S_OK;
    }
    STDMETHODIMP Log_Add(JBR_LOG_INFO* p) override { VYX_CHECK(JBR_LOG_INFO, p); return S_OK; }
    // The id travels both ways: a caller that sends 7 gets 8 back, which proves that the value
    // arrived as well as returned.
    STDMETHODIMP Log_GetNext(LONG* pLogId, JBR_LOG_INFO* p) override
    {
        *pLogId += 1;
        VYX_ANSWER(JBR_LOG_INFO, p);
        return S_OK;
    }
    // This and the next three methods just produce a record, so nothing in it is checked on
    // arrival.
    STDMETHODIMP Ctl_GetDevices(int, JBR_DEVICES* p) override { VYX_ANSWER(JBR_DEVICES, p); return S_OK; }
    STDMETHODIMP Sds_GetAddDeviceTypes(int, JBR_ADDDEVICES* p) override { VYX_ANSWER(JBR_ADDDEVICES, p); return S_OK; }
    STDMETHODIMP Ctl_GetOEMInfo(JBR_OEM_INFO* p) override { VYX_ANSWER(JBR_OEM_INFO, p); return S_OK; }
    STDMETHODIMP Ctl_GetOSInfo(JBR_OS_INFO* p) override { VYX_ANSWER(JBR_OS_INFO, p); return S_OK; }
    // The session id is checked and then replaced, media and info are checked and left as they
    // came, and phStore is filled without a check. The device mode is ignored.
    STDMETHODIMP Sds_OpenDevice(Instance hSDD, SdsId* device, SdsId* session, DeviceMode, JBR_MEDIAINFO* media,
                                JBR_SESSIONINFO* info, SdsStore* phStore) override
    {
        VYX_CHECK_VALUE(Instance, hSDD);
        VYX_CHECK(SdsId, device);
        VYX_CHECK(SdsId, session);
        VYX_CHECK(JBR_MEDIAINFO, media);
        VYX_CHECK(JBR_SESSIONINFO, info);
        VYX_ANSWER(SdsId, session);
        VYX_ANSWER(SdsStore, phStore);
        return S_OK;
    }
    STDMETHODIMP Sds_GetSessionInfo(Instance hSDD, SdsId* id, JBR_SESSIONINFO* p) override
    {
        VYX_CHECK_VALUE(Instance, hSDD);
        VYX_CHECK(SdsId, id);
        VYX_ANSWER(JBR_SESSIONINFO, p);
        return S_OK;
    }
    STDMETHODIMP Sds_AllocateFind(SdsFind* p) override { VYX_ANSWER(SdsFind, p); return S_OK; }
    STDMETHODIMP Sds_FindObjectFirst(SdsFind hFind, SdsStore hStore, SdsId* id, LPCWSTR path, SdsId* pRet,
                                     JBR_OBJECTINFO* p) override
    {
        VYX_CHECK_VALUE(SdsFind, hFind);
        VYX_CHECK_VALUE(SdsStore, hStore);
        VYX_CHECK(SdsId, id);
        // With its terminator the path takes 4096 characters.
        if (!CheckText(path, 4095, "pObjectPath"))
            return E_INVALIDARG;
        VYX_ANSWER(SdsId, pRet);
        VYX_ANSWER(JBR_OBJECTINFO, p);
        return S_OK;
    }
    STDMETHODIMP Sds_GetObjectInfo(SdsStore hStore, SdsId* id, LPCWSTR path, SdsId* pRet, JBR_OBJECTINFO* p) override
    {
        VYX_CHECK_VALUE(SdsStore, hStore);
        VYX_CHECK(SdsId, id);
        if (!CheckText(path, 4095, "pPath"))
            return E_INVALIDARG;
        VYX_ANSWER(SdsId, pRet);
        VYX_ANSWER(JBR_OBJECTINFO, p);
        return S_OK;
    }
    // Each of the three buffers is used to the full in both directions: 511 characters and a
    // terminator in 512 elements.
    STDMETHODIMP Ctl_Notify(int, unsigned short p1[512], unsigned short p2[512], unsigned short p3[512],
                            LONG* pResult) override
    {
        unsigned short* texts[3] = { p1, p2, p3 };
        for (int i = 0; i < 3; ++i) {
            if (!CheckText(reinterpret_cast<wchar_t*>(texts[i]), 511, "Ctl_Notify text"))
                return E_INVALIDARG;
            // Each text gets its own seed (kSeedOut, then plus 1, then plus 2), so buffers swapped
            // on the way back would be noticed. If a later text fails its check, the earlier ones
            // have already been replaced.
            vyxrec::FillText(texts[i], 512, vyxrec::kSeedOut + i);
        }
        *pResult = 0x12345678;
        return S_OK;
    }
    // Ignores which property is asked for and returns the last difference, so call it right after
    // an E_INVALIDARG. Both strings belong to the caller, who frees them.
    STDMETHODIMP zelq_GetClientProperty(int, LPCWSTR, BSTR* pValue, LONG* bStatus, BSTR* pDetail) override
    {
        EnterCriticalSection(&g_diffLock);
        // Copied under the lock so that the allocations happen outside it. Widening char by char
        // is enough for plain ASCII field names.
        const std::wstring diff(g_lastDiff.begin(), g_lastDiff.end());
        LeaveCriticalSection(&g_diffLock);
        *pValue = SysAllocString(diff.c_str());
        *bStatus = 1;
        *pDetail = SysAllocString(L"");
        return S_OK;
    }
};

// Its mismatches go to the same g_lastDiff, and are read through EchoControl's
// zelq_GetClientProperty.
class EchoSettings : public CNotImplSettings
{
public:
    VYX_STATIC_UNKNOWN(ISettings)

    STDMETHODIMP Settings_WriteFilter(JBR_FILTER* p) override { VYX_CHECK(JBR_FILTER, p); return S_OK; }
    STDMETHODIMP Settings_ReadFilter(JBR_FILTER* p) override { VYX_CHECK(JBR_FILTER, p); VYX_ANSWER(JBR_FILTER, p); return S_OK; }
    // The structure itself is passed by value here, unlike in the getter below, so the pair covers
    // both ways of passing an SdsId.
    STDMETHODIMP put_Settings_DeviceId(SdsId v) override { VYX_CHECK_VALUE(SdsId, v); return S_OK; }
    STDMETHODIMP get_Settings_DeviceId(SdsId* p) override { VYX_ANSWER(SdsId, p); return S_OK; }
};

// Serves the doubles: the marshalled interfaces go to the file, IControl first, then ISettings.
int ServeEcho(const std::wstring& name, const std::wstring& file)
{
    // Must precede the marshalling, because a call may enter Check as soon as a client has the
    // file.
    InitializeCriticalSection(&g_diffLock);
    HANDLE ready = CreateEventW(NULL, TRUE, FALSE, (name + L"-ready").c_str());
    HANDLE quit = CreateEventW(NULL, TRUE, FALSE, (name + L"-quit").c_str());
    // In the multithreaded apartment calls run on COM's own threads, so this thread can block on
    // the quit event without pumping messages.
    if (!ready || !quit || FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
        return 1010;
    static EchoControl control;
    static EchoSettings settings;
    IStream* stream = NULL;
    // TRUE makes the stream own its memory: the final Release frees it, and the handle fetched
    // below must not be freed separately.
    if (FAILED(CreateStreamOnHGlobal(NULL, TRUE, &stream)))
        return 1011;
    // The second interface is written where the first ends, so a reader has to unmarshal them in
    // this order. MSHLFLAGS_NORMAL lets each be unmarshalled once.
    if (FAILED(CoMarshalInterface(stream, IID_IControl, static_cast<IControl*>(&control), MSHCTX_LOCAL, NULL,
                                  MSHLFLAGS_NORMAL)) ||
        FAILED(CoMarshalInterface(stream, IID_ISettings, static_cast<ISettings*>(&settings), MSHCTX_LOCAL, NULL,
                                  MSHLFLAGS_NORMAL)))
        return 1012;
    HGLOBAL mem = NULL;
    GetHGlobalFromStream(stream, &mem);
    STATSTG st = {};
    stream->Stat(&st, STATFLAG_NONAME);
    // The size comes from the stream because the memory block behind it may be larger than the
    // data written.
    const DWORD size = static_cast<DWORD>(st.cbSize.QuadPart);
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 1013;
    DWORD written = 0;
    const BOOL ok = WriteFile(h, GlobalLock(mem), size, &written, NULL);
    GlobalUnlock(mem);
    CloseHandle(h);
    if (!ok || written != size)
        return 1014;
    // Signalled after the file is closed: it was opened without sharing, so a client that came
    // earlier could not read it.
    SetEvent(ready);
    // A timeout is treated like a quit, so an abandoned process still ends by itself.
    WaitForSingleObject(quit, 60000);
    stream->Release();
    // The doubles do not count references, so the remote connections are cut explicitly before the
    // process ends.
    CoDisconnectObject(static_cast<IControl*>(&control), 0);
    CoDisconnectObject(static_cast<ISettings*>(&settings), 0);
    // The apartment goes with the process: under a heavy load Wine's CoUninitialize here has
    // been seen to wait for over a minute on its own server threads, holding up the test.
    return 0;
}

} // namespace

// Picks the mode from the arguments. The echo test needs four of them, as ServeEcho takes argv[2]
// and argv[3]; with just three, "echo" would be taken as the name of a sink client.
int wmain(int argc, wchar_t** argv)
{
    // Keeps system error boxes away, which would leave an unattended process waiting for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (argc == 1) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(NULL, self, MAX_PATH);
        // The file's existence is the whole message; the service test looks for it to learn which
        // copy was run.
        HANDLE h = CreateFileW((std::wstring(self) + L".ran").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE)
            return 1020;
        CloseHandle(h);
        return 0;
    }
    if (argc >= 4 && wcscmp(argv[1], L"echo") == 0)
        return ServeEcho(argv[2], argv[3]);
    if (argc < 3)
        return 1001;
    const std::wstring name = argv[1];
    // Base 0 accepts both notations. The unsigned conversion keeps answers with the top bit set:
    // 0xffffffff becomes -1, where wcstol would stop at 0x7fffffff.
    const long answer = static_cast<long>(wcstoul(argv[2], NULL, 0));
    HANDLE ready = CreateEventW(NULL, TRUE, FALSE, (name + L"-ready").c_str());
    // The auto-reset request counts only if this call creates the event. VyxService_test.cpp
    // creates it first as manual-reset, and then it stays set after the first event.
    g_got = CreateEventW(NULL, FALSE, FALSE, (name + L"-got").c_str());
    HANDLE quit = CreateEventW(NULL, TRUE, FALSE, (name + L"-quit").c_str());
    if (!ready || !g_got || !quit)
        return 1002;
    // Multithreaded so that Invoke can run while this thread is blocked on the quit event.
    if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
        return 1003;
    int rc = 0;
    IControl* control = NULL;
    IConnectionPointContainer* cpc = NULL;
    IConnectionPoint* cp = NULL;
    // Lives on the stack until after CoUninitialize, so it outlasts the connection made below.
    Sink sink(answer);
    DWORD cookie = 0;
    // Each step runs only if the one before succeeded. The pointers start as NULL, so the cleanup
    // below works from whichever step failed.
    if (FAILED(CoCreateInstance(CLSID_BControl, NULL, CLSCTX_LOCAL_SERVER, IID_IControl,
                                reinterpret_cast<void**>(&control))))
        rc = 1004;
    else if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc))))
        rc = 1005;
    else if (FAILED(cpc->FindConnectionPoint(DIID_BEngineEvents, &cp)))
        rc = 1006;
    else if (FAILED(cp->Advise(&sink, &cookie)))
        rc = 1007;
    // Signalled after Advise, so a test that waits for it and then connects its own sink comes
    // later in the connection order.
    if (rc == 0) {
        SetEvent(ready);
        WaitForSingleObject(quit, 60000);
        // Disconnects before the count is read, so that events sent afterwards do not go to this
        // sink.
        cp->Unadvise(cookie);
        rc = static_cast<int>(g_count);
    }
    // The proxies are released while the apartment still exists, hence before CoUninitialize.
    if (cp)
        cp->Release();
    if (cpc)
        cpc->Release();
    if (control)
        control->Release();
    CoUninitialize();
    return rc;
}
