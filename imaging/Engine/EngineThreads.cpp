// The engine worker thread, the engine event thread and the event sink.
#include "EngineThreads.h"
#include "DrDiagCodes.h"
#include <winnetwk.h>
#include <olectl.h>
#include <cstdio>
#include <cwchar>
#include "RekovoMainIds.h"

namespace oocode {

namespace {

std::wstring DefaultFileQuestion()
{
    // Zeroed because the dialog takes whatever the buffer already holds as the initial file name;
    // an empty first character means none.
    wchar_t path[522] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    // The filter is a pair of strings, the shown text and the pattern, and the list must end with
    // two NULs: one is written out, the literal's own terminator is the other.
    ofn.lpstrFilter = L"all\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = 522;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    typedef BOOL(WINAPI * OpenFn)(OPENFILENAMEW*);
    // The dialog library is loaded only for this call. If it or its function can't be found, the
    // result is an empty string, the same as when the user cancels.
    HMODULE dlg = ::LoadLibraryW(L"comdlg32.dll");
    OpenFn open = dlg ? reinterpret_cast<OpenFn>(reinterpret_cast<void (*)()>(::GetProcAddress(dlg, "GetOpenFileNameW"))) : NULL;
    const BOOL ok = open ? open(&ofn) : FALSE;
    if (dlg)
        ::FreeLibrary(dlg);
    return ok ? std::wstring(path) : std::wstring();
}

// Never NULL, since SetFileQuestion puts the default back when it is given none; Communicate
// therefore calls it without a test.
FileQuestion g_file = &DefaultFileQuestion;
// Read by the sink without a lock, so SetLogs has to be called before a thread that logs is
// running.
std::function<void(const std::wstring&)> g_mainLog, g_jobLog;

std::wstring ResText(UINT id)
{
    return LoadText(id);
}

void MainLog(const std::wstring& s)
{
    // Calling an empty std::function throws, so with no log set the line is dropped here.
    if (g_mainLog)
        g_mainLog(s);
}

// Lines for the job log go to the main log while no job log is set, so they aren't lost.
void JobLog(const std::wstring& s)
{
    if (g_jobLog)
        g_jobLog(s);
    else
        MainLog(s);
}

// A path on a redirected network drive in its UNC form.
std::wstring Universal(const std::wstring& path)
{
    // Only a path that starts with a drive letter and a colon can be on a mapped drive. Any other
    // text, such as a UNC path or an answer like CLEAR, comes back unchanged.
    if (path.size() < 2 || path[1] != L':')
        return path;
    // The buffer receives both the structure and the string its pointer refers to, so it must be
    // larger than the structure alone. The string has to be copied out before return, which the
    // conversion to std::wstring does.
    BYTE info[1024] = {};
    DWORD size = sizeof(info);
    if (::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, info, &size) == NO_ERROR) {
        const wchar_t* unc = reinterpret_cast<UNIVERSAL_NAME_INFOW*>(info)->lpUniversalName;
        if (unc && *unc)
            return unc;
    }
    // Reached for a local drive too: the call reports an error for it, and the path stays as it
    // was given.
    return path;
}

}  // namespace

// ---- Worker
CEngineThread::CEngineThread()
    : m_hStart(NULL), m_hStop(NULL), m_hThread(NULL), m_pEngine(NULL), m_pfnDone(NULL), m_pContext(NULL), m_nOperation(0),
      m_hrResult(S_OK), m_lDetail(0), m_pItem(NULL), m_pSecond(NULL)
{
}

CEngineThread::~CEngineThread()
{
    Stop();
}

// Returns 0 when the thread runs, also if it was already running, and 1 when an event or the
// thread could not be created. After a failure the handles are NULL again, so Start can be tried
// once more.
int CEngineThread::Start()
{
    if (m_hThread)
        return 0;
    // Both events reset themselves when a wait takes them. A start signalled while the worker is
    // busy is kept until its next wait, but two such signals count as one.
    m_hStart = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    m_hStop = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    if (m_hStart && m_hStop)
        m_hThread = ::CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
    if (m_hThread == NULL) {
        if (m_hStart)
            ::CloseHandle(m_hStart);
        if (m_hStop)
            ::CloseHandle(m_hStop);
        m_hStart = m_hStop = NULL;
        return 1;
    }
    return 0;
}

// Hands one operation to the worker. There is a single set of fields and no queue, so the next Run
// must wait until the completion routine has been called. Without a thread the fields are only
// stored.
int CEngineThread::Run(CEngine* pEngine, CompletionRoutine pfnDone, void* pContext, ULONG nOperation, void* pItem, void* pSecond)
{
    m_pEngine = pEngine;
    m_pfnDone = pfnDone;
    m_pContext = pContext;
    m_nOperation = nOperation;
    m_pItem = pItem;
    m_pSecond = pSecond;
    // Signalled last: the worker reads the fields as soon as it wakes, so they all have to be in
    // place.
    if (m_hThread)
        ::SetEvent(m_hStart);
    return 1;
}

int CEngineThread::Stop()
{
    if (m_hThread) {
        ::SetEvent(m_hStop);
        ::CloseHandle(m_hStop);
        ::CloseHandle(m_hStart);
        ::CloseHandle(m_hThread);
        m_hStop = m_hStart = m_hThread = NULL;
    }
    return 0;
}

DWORD WINAPI CEngineThread::ThreadProc(LPVOID p)
{
    static_cast<CEngineThread*>(p)->Loop();
    return 0;
}

void CEngineThread::Loop()
{
    // Local copies, because Stop sets the members to NULL.
    HANDLE start = m_hStart, stop = m_hStop;
    HANDLE both[2] = { start, stop };
    for (;;) {
        const DWORD w = ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
        // The lowest signalled index is returned, so an operation already requested is carried out
        // before a stop is noticed. A failed wait ends the loop as well.
        if (w != WAIT_OBJECT_0)
            break;
        CEngine* engine = m_pEngine;
        if (engine == NULL)
            continue;
        switch (m_nOperation) {
        case 5: m_hrResult = engine->CreateImage(); break;
        case 3: m_hrResult = engine->RestoreToFile(); break;
        case 2:
            // Run passes untyped pointers, so the caller must keep to this order: the item is a
            // volume record, the second a disk record. The volume wins if both are given; an
            // entire-disk restore needs the item to be NULL.
            m_hrResult = m_pItem ? engine->RestoreImage(static_cast<const DR_VOLUME*>(m_pItem))
                                 : engine->RestoreToEntireDisk(static_cast<const DR_DISK*>(m_pSecond));
            break;
        default: break;
        }
        // Stored before the completion routine is called, so that routine finds both the result
        // and the engine's status.
        m_lDetail = engine->GetLastStatus();
        // Called on the worker thread, not on the thread that called Run. A Run made from inside
        // it is picked up at the next wait.
        if (m_pfnDone)
            m_pfnDone(m_pContext);
    }
}

// ---- Sink
void CCommunicateSink::SetQuestionBox(QuestionBox fn)
{
    // The namespace qualifier is needed: without it the name would resolve to this method, which
    // would call itself without end.
    oocode::SetQuestionBox(fn);
}

void CCommunicateSink::SetFileQuestion(FileQuestion fn)
{
    g_file = fn ? fn : &DefaultFileQuestion;
}

void CCommunicateSink::SetLogs(std::function<void(const std::wstring&)> mainLog, std::function<void(const std::wstring&)> jobLog)
{
    g_mainLog = mainLog;
    g_jobLog = jobLog;
}

// The count starts at 1 for the creator, which must give that reference up with Release; the sink
// must live on the heap because Release deletes it.
CCommunicateSink::CCommunicateSink(bool bUiAvailable, CEngine* pEngine, ProgressRoutine pfnProgress)
    : m_bUi(bUiAvailable), m_nRefs(1), m_pEngine(pEngine), m_pfnProgress(pfnProgress)
{
    m_szQuestion[0] = 0;
    MainLog(m_bUi ? L"Engine messages to screen allowed, UI is available."
                  : L"Engine messages to screen suppressed, UI is not available (scheduled job).");
}

STDMETHODIMP CCommunicateSink::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__ICommunicationEvents)) {
        AddRef();
        *ppv = static_cast<_ICommunicationEvents*>(this);
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CCommunicateSink::AddRef()
{
    // Interlocked because COM may call the sink on several threads of the multithreaded apartment
    // at once.
    return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs));
}

STDMETHODIMP_(ULONG) CCommunicateSink::Release()
{
    // The new count is kept in a local, since the member can't be read once the object is deleted.
    const LONG n = ::InterlockedDecrement(&m_nRefs);
    if (n == 0)
        delete this;
    return static_cast<ULONG>(n);
}

STDMETHODIMP CCommunicateSink::Inform(ULONG, LONG code, LONG value, ULONG, ULONG, ULONG, ULONG, USHORT textLength,
                                      USHORT* text, LONG* pResult)
{
    if (pResult)
        *pResult = 0;
    // The text has the form object@volume and its length is passed separately. For example "12@E:
    // " stores "E:" for object 12: the part before the sign is read as a decimal number and
    // trailing blanks are cut.
    if (code == drdiag::kEventObjectPlaced && text && m_pEngine) {
        const std::wstring t(reinterpret_cast<const wchar_t*>(text), textLength);
        const size_t at = t.find(L'@');
        if (at != std::wstring::npos) {
            const ULONG id = wcstoul(t.substr(0, at).c_str(), NULL, 10);
            std::wstring volume = t.substr(at + 1);
            while (!volume.empty() && volume.back() == L' ')
                volume.pop_back();
            m_pEngine->SetObjectTarget(id, volume);
        }
    } else if (code == drdiag::kEventLetterNotAssigned && text) {
        // A letter of an entire-disk restore that the engine could not give: the job log says which.
        const std::wstring t(reinterpret_cast<const wchar_t*>(text), textLength);
        const size_t at = t.find(L'@');
        // At least one character must follow the sign. From "7@E" the object is "7" and the letter
        // "E"; only the first character after the sign is used.
        if (at != std::wstring::npos && at + 1 < t.size()) {
            const std::wstring object = t.substr(0, at), letter = t.substr(at + 1, 1);
            // With the argument-array flag FormatMessage reads its inserts from this array rather
            // than from a va_list. The array holds bare pointers, so both strings must stay alive
            // until the call returns.
            DWORD_PTR inserts[] = { reinterpret_cast<DWORD_PTR>(object.c_str()), reinterpret_cast<DWORD_PTR>(letter.c_str()) };
            wchar_t line[512] = {};
            const std::wstring format = ResText(IDS_LETTER_NOT_ASSIGNED);
            if (::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, format.c_str(), 0, 0, line, 512,
                                 reinterpret_cast<va_list*>(inserts)))
                JobLog(line);
        }
    } else if ((code == drdiag::kEventProgress || code == drdiag::kEventVerifyProgress) && m_pfnProgress) {
        m_pfnProgress(value, code == drdiag::kEventVerifyProgress);
    }
    return S_OK;
}

STDMETHODIMP CCommunicateSink::Communicate(ULONG, LONG code, USHORT textLength, USHORT* text, USHORT* pCapacity,
                                           USHORT* pAnswer, LONG* pValue)
{
    // The question is cut to 511 characters so that the terminator goes to index 511 at most. The
    // engine's text is counted, so the terminator has to be added here.
    const size_t n = text ? (textLength < 511 ? textLength : 511) : 0;
    if (n)
        wmemcpy(m_szQuestion, reinterpret_cast<const wchar_t*>(text), n);
    m_szQuestion[n] = 0;
    const std::wstring question(m_szQuestion);
    // A text answer needs the buffer, its capacity and some room. The cases below that must return
    // text answer 0 when this is missing.
    const bool answerBuffer = pAnswer != NULL && pCapacity != NULL && *pCapacity > 0;
    const USHORT capacity = answerBuffer ? (*pCapacity < 511 ? *pCapacity : 511) : 0;
    std::wstring answer;
    bool hasAnswer = false;
    // Starts from the engine's own value, so a code with no case here hands it back unchanged.
    LONG value = pValue ? *pValue : 0;
    auto yesNo = [](const std::wstring& t) { return ShowBox(t, MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0; };
    switch (code) {
    case drdiag::kAskOverwrite: {
        std::wstring t = ResText(IDS_ASK_OVERWRITE);
        // The placeholder is replaced by hand, not by a format call, so percent signs in the
        // question are kept as plain text.
        const size_t at = t.find(L"%s");
        if (at != std::wstring::npos)
            t.replace(at, 2, question);
        value = m_bUi ? yesNo(t) : 1;
        break;
    }
    case drdiag::kAskBaseImage:
        if (m_bUi) {
            ShowBox(ResText(IDS_ASK_BASE_IMAGE), MB_OK | MB_ICONINFORMATION);
            const std::wstring path = g_file();
            if (!path.empty()) {
                // A path too long for the engine's buffer is refused with 0, not shortened. An
                // accepted one is also stored in the link, which keeps the job description in step
                // with the answer.
                if (answerBuffer && path.size() <= capacity) {
                    answer = path;
                    hasAnswer = true;
                    value = 1;
                    if (m_pEngine)
                        m_pEngine->SetImagePath(path.c_str(), path.size());
                } else {
                    value = 0;
                }
            }
        } else {
            JobLog(ResText(IDS_ASK_BASE_IMAGE));
            value = 0;
        }
        break;
    case drdiag::kAskContinueDamaged:
        if (m_bUi)
            value = yesNo(ResText(IDS_ASK_CONTINUE_DAMAGED));
        else {
            JobLog(ResText(IDS_ASK_CANCELLED));
            value = 0;
        }
        break;
    case drdiag::kAskCancelled:
        if (m_bUi)
            ShowBox(ResText(IDS_ASK_CANCELLED), MB_OK | MB_ICONINFORMATION);
        JobLog(ResText(IDS_ASK_CANCELLED));
        value = 0;
        break;
    case drdiag::kAskInsertMedia:
        // Unattended runs show no box: 7261 and 7270 answer 1, 7262 No, each logged.
        if (m_bUi)
            ShowBox(ResText(IDS_ASK_INSERT_MEDIA), MB_OK | MB_ICONINFORMATION);
        else
            MainLog(L"Answering 7261 with 1");
        value = 1;
        break;
    case drdiag::kAskClearTarget:
        // Without a UI the question is not asked and the answer is 0, so an unattended run never
        // agrees to clear the target.
        if (m_bUi && yesNo(ResText(IDS_ASK_CLEAR_TARGET)) == 1) {
            if (answerBuffer && capacity >= 5) {
                answer = L"CLEAR";
                hasAnswer = true;
                value = 1;
            } else {
                value = 0;
            }
        } else {
            value = 0;
        }
        if (!m_bUi)
            MainLog(L"Answering 7262 with No");
        break;
    case drdiag::kAskContinueUnreadable: value = m_bUi ? yesNo(ResText(IDS_ASK_CONTINUE_BAD)) : 1; break;
    case drdiag::kAskContinueReadError: value = m_bUi ? yesNo(ResText(IDS_ASK_CONTINUE_READ)) : 1; break;
    case drdiag::kAskConfirm: value = 1; break;
    case drdiag::kAskTargetSize:
        if (answerBuffer) {
            // The size is what follows the sign: "x@5000" gives "5000". Without a sign the answer
            // is empty.
            const size_t at = question.find(L'@');
            answer = at == std::wstring::npos ? std::wstring() : question.substr(at + 1);
            if (answer.size() > capacity)
                answer.resize(capacity);
            hasAnswer = true;
            if (m_bUi)
                ShowBox(L"Informational: setting target size to " + answer + L" bytes", MB_OK | MB_ICONINFORMATION);
            else
                MainLog(L"Answering 7270 with 1: setting target size to " + answer + L" bytes");
            value = 1;
        } else {
            value = 0;
        }
        break;
    case drdiag::kAskIdentical:
        // Nine characters is the length of the word; in a smaller buffer it would be cut, so the
        // answer is then 0.
        if (answerBuffer && capacity >= 9) {
            answer = L"IDENTICAL";
            hasAnswer = true;
            value = 1;
        } else {
            value = 0;
        }
        break;
    case drdiag::kAskInfFileNotDetected:
        MainLog(L"Callback case CANT_DETECT_INF_FILE (5253) called with the following parameter:");
        MainLog(question);
        value = 0;
        break;
    default: {
        wchar_t line[64];
        swprintf(line, 64, L"Missing callback %d", static_cast<int>(code));
        MainLog(line);
        break;
    }
    }
    if (pValue)
        *pValue = value;
    // The capacity works both ways: on entry the room in characters, on return the number written,
    // 0 if there is no text answer. No terminator is added.
    if (answerBuffer) {
        USHORT written = 0;
        if (hasAnswer) {
            // Words and numbers pass through Universal unchanged; only a drive path can grow into
            // its UNC form, and the limit keeps the copy inside the engine's buffer.
            const std::wstring out = Universal(answer).substr(0, capacity);
            for (size_t i = 0; i < out.size(); ++i)
                pAnswer[i] = out[i];
            written = static_cast<USHORT>(out.size());
        }
        *pCapacity = written;
    }
    return S_OK;
}

// ---- Event thread
COutputThread::COutputThread()
    : m_hStarted(NULL), m_hStop(NULL), m_hAbort(NULL), m_hThread(NULL), m_hConnected(NULL), m_pEngine(NULL), m_pfnProgress(NULL),
      m_bUi(true)
{
}

COutputThread::~COutputThread()
{
    Stop();
}

int COutputThread::Start(CEngine* pEngine, ProgressRoutine pfnProgress, bool bUiAvailable)
{
    if (m_hThread)
        return 0;
    m_pEngine = pEngine;
    m_pfnProgress = pfnProgress;
    m_bUi = bUiAvailable;
    m_hStarted = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    m_hStop = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    m_hAbort = ::CreateEventW(NULL, FALSE, FALSE, NULL);
    // This one is reset by hand: once connected it stays signalled, so WaitStarted can be called
    // repeatedly and by several threads.
    m_hConnected = ::CreateEventW(NULL, TRUE, FALSE, NULL);
    if (m_hStarted && m_hStop && m_hAbort && m_hConnected)
        m_hThread = ::CreateThread(NULL, 0, ThreadProc, this, 0, NULL);
    if (m_hThread == NULL) {
        // Some of the events may exist even though the start failed. They are closed and set to
        // NULL, because the other methods test these handles.
        for (HANDLE* h : { &m_hStarted, &m_hStop, &m_hAbort, &m_hConnected }) {
            if (*h)
                ::CloseHandle(*h);
            *h = NULL;
        }
        return 1;
    }
    ::SetEvent(m_hStarted);
    return 0;
}

int COutputThread::Stop()
{
    if (m_hThread) {
        ::SetEvent(m_hStop);
        // The thread ends its connection before the handles go.
        ::WaitForSingleObject(m_hThread, 10000);
        for (HANDLE* h : { &m_hAbort, &m_hStop, &m_hStarted, &m_hConnected, &m_hThread }) {
            ::CloseHandle(*h);
            *h = NULL;
        }
    }
    return 0;
}

// Only raises the event; the call to the engine is made in Loop, by the thread that created the
// output object.
void COutputThread::Abort()
{
    if (m_hAbort)
        ::SetEvent(m_hAbort);
}

// True once the sink is connected and the output has been started. If the connection fails the
// event is never set, so the wait lasts its full time and gives false.
bool COutputThread::WaitStarted(DWORD ms)
{
    return m_hConnected && ::WaitForSingleObject(m_hConnected, ms) == WAIT_OBJECT_0;
}

DWORD WINAPI COutputThread::ThreadProc(LPVOID p)
{
    static_cast<COutputThread*>(p)->Loop();
    return 0;
}

void COutputThread::Loop()
{
    if (m_hStop == NULL)
        return;
    // In the multithreaded apartment COM delivers the events on its own threads, so this one can
    // block in the wait below without a message loop.
    if (FAILED(::CoInitializeEx(NULL, COINIT_MULTITHREADED)))
        return;
    IDrOutput* output = NULL;
    IConnectionPoint* point = NULL;
    CCommunicateSink* sink = NULL;
    DWORD cookie = 0;
    HRESULT hr = ::CoCreateInstance(CLSID_DrOutput, NULL, 0x17, IID_IDrOutput, reinterpret_cast<void**>(&output));
    IConnectionPointContainer* cpc = NULL;
    // Each step runs only if the one before succeeded. The pointers start as NULL, so the releases
    // at the end fit a failure at any step.
    if (SUCCEEDED(hr))
        hr = output->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
    if (SUCCEEDED(hr))
        hr = cpc->FindConnectionPoint(IID__ICommunicationEvents, &point);
    if (SUCCEEDED(hr)) {
        sink = new CCommunicateSink(m_bUi, m_pEngine, m_pfnProgress);
        IUnknown* unk = NULL;
        sink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
        // The connection point takes its own reference, so the local one can go at once. The
        // cookie is what Unadvise needs later.
        hr = point->Advise(unk, &cookie);
        unk->Release();
    }
    if (cpc)
        cpc->Release();
    if (SUCCEEDED(hr)) {
        // Started after Advise, so that the first events already have a receiver.
        output->StartOutput();
        ::SetEvent(m_hConnected);
        HANDLE both[2] = { m_hStop, m_hAbort };
        for (;;) {
            const DWORD w = ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
            // Index 1 is the abort event, passed on to the engine before waiting again. A stop has
            // the lower index and wins if both are signalled.
            if (w != WAIT_OBJECT_0 + 1)
                break;
            output->Abort();
        }
        // Ends the engine's hold on the sink before the creator's reference is released below. All
        // interfaces have to be released before CoUninitialize.
        point->Unadvise(cookie);
    }
    if (point)
        point->Release();
    if (sink)
        sink->Release();
    if (output)
        output->Release();
    ::CoUninitialize();
}

}  // namespace oocode
