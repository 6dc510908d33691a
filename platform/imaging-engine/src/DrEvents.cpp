// Event sinks of the engine and the context of a running job.
#include "DrEvents.h"
#include <oleauto.h>
#include <olectl.h>

namespace drdiag {

namespace {

// Carries a job's progress and questions to the connected clients and tells the job when to stop.
// ServiceJobContext passes the job's calls to the one EventHub, which walks a copy of its
// connection list and fetches each sink from the Global Interface Table for the calling thread. A
// call result that means the client is gone, as judged here, removes that connection. Once a job
// that began with sinks finds the list empty, it counts as lost, and Stopped answers true from
// then on.
bool IsGone(HRESULT hr)
{
    switch (static_cast<unsigned long>(hr)) {
    case 0x80010108UL:  // RPC_E_DISCONNECTED
    case 0x80010007UL:  // RPC_E_SERVER_DIED
    case 0x80010012UL:  // RPC_E_SERVER_DIED_DNE
    case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
    case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
    case 0x800706BEUL:  // RPC_S_CALL_FAILED
    case 0x80070006UL:  // E_HANDLE
        return true;
    default:
        return false;
    }
}

}  // namespace

EventHub& Events()
{
    static EventHub hub;
    return hub;
}

DeviceTable& Devices()
{
    static DeviceTable table;
    return table;
}

EventHub::~EventHub()
{
    if (m_git)
        m_git->Release();
}

// Created on first use. A failed creation leaves the pointer null, so the next call tries again,
// and callers must test for null.
IGlobalInterfaceTable* EventHub::Git()
{
    if (m_git == nullptr)
        ::CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                           reinterpret_cast<void**>(&m_git));
    return m_git;
}

HRESULT EventHub::Advise(IUnknown* pSink, DWORD* pdwCookie)
{
    if (pdwCookie)
        *pdwCookie = 0;
    if (pSink == nullptr || pdwCookie == nullptr)
        return E_POINTER;
    _ICommunicationEvents* events = nullptr;
    HRESULT hr = pSink->QueryInterface(IID__ICommunicationEvents, reinterpret_cast<void**>(&events));
    if (FAILED(hr))
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> guard(m_lock);
    DWORD git = 0;
    hr = Git() ? Git()->RegisterInterfaceInGlobal(events, IID__ICommunicationEvents, &git) : E_UNEXPECTED;
    // The table holds its own reference, so the local one goes whether or not the registration
    // worked.
    events->Release();
    if (FAILED(hr))
        return hr;
    m_slots.push_back({ m_next, git });
    *pdwCookie = m_next++;
    return S_OK;
}

// An unknown cookie changes nothing, so dropping a connection twice does no harm.
HRESULT EventHub::Unadvise(DWORD dwCookie)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i].cookie == dwCookie) {
            if (Git())
                Git()->RevokeInterfaceFromGlobal(m_slots[i].git);
            m_slots.erase(m_slots.begin() + static_cast<ptrdiff_t>(i));
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

size_t EventHub::Count()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slots.size();
}

// The sinks are called from this copy with m_lock free. Holding the lock would deadlock as soon as
// Drop reached Unadvise, since std::mutex is not recursive.
std::vector<EventHub::Slot> EventHub::Snapshot()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_slots;
}

// The sink of a connection for this thread; a connection whose sink cannot be had is dropped.
_ICommunicationEvents* EventHub::Sink(const Slot& s)
{
    _ICommunicationEvents* sink = nullptr;
    // The caller must release the sink it gets.
    if (Git() == nullptr || FAILED(Git()->GetInterfaceFromGlobal(s.git, IID__ICommunicationEvents, reinterpret_cast<void**>(&sink)))) {
        Drop(s.cookie);
        return nullptr;
    }
    return sink;
}

void EventHub::Drop(DWORD cookie)
{
    Unadvise(cookie);
}

bool EventHub::Inform(long code, long value, const std::wstring& text)
{
    bool delivered = false;
    for (const Slot& s : Snapshot()) {
        _ICommunicationEvents* sink = Sink(s);
        if (sink == nullptr)
            continue;
        // The length travels as a USHORT, so a text of 40000 characters is cut to 32767.
        std::wstring t = text.substr(0, 32767);
        LONG result = 0;
        const HRESULT hr = sink->Inform(0, code, value, 0, 0, 0, 0, static_cast<USHORT>(t.size()),
                                        t.empty() ? NULL : reinterpret_cast<USHORT*>(&t[0]), &result);
        sink->Release();
        // Any other failure still counts as delivered: the client answered, so it is alive.
        if (IsGone(hr))
            Drop(s.cookie);
        else
            delivered = true;
    }
    return delivered;
}

long EventHub::Communicate(long code, const std::wstring& text, std::wstring* answer, unsigned capacity)
{
    answer->clear();
    for (const Slot& s : Snapshot()) {
        _ICommunicationEvents* sink = Sink(s);
        if (sink == nullptr)
            continue;
        std::wstring question = text.substr(0, 511);
        USHORT reply[512] = {};
        // Capping at 511 leaves the last element of reply zero.
        if (capacity > 511)
            capacity = 511;
        USHORT cap = static_cast<USHORT>(capacity);
        LONG value = -1;
        const HRESULT hr = sink->Communicate(0, code, static_cast<USHORT>(question.size()),
                                             question.empty() ? NULL : reinterpret_cast<USHORT*>(&question[0]), &cap, reply, &value);
        sink->Release();
        if (SUCCEEDED(hr)) {
            // cap may come back changed by the sink, so capacity is checked as well.
            for (size_t i = 0; i < cap && i < capacity && reply[i] != 0; ++i)
                answer->push_back(static_cast<wchar_t>(reply[i]));
        }
        if (SUCCEEDED(hr))
            return value;
        if (IsGone(hr))
            Drop(s.cookie);
    }
    return -1;
}

// m_hadSinks is fixed here: a job started without clients is never ended for lacking them. An
// abort left from before is cleared.
ServiceJobContext::ServiceJobContext() : m_hadSinks(Events().Count() > 0), m_lastBeat(::GetTickCount())
{
    Events().ClearAbort();
}

bool ServiceJobContext::Stopped()
{
    if (Events().AbortRequested() || m_lost)
        return true;
    const DWORD now = ::GetTickCount();
    // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x300 gives
    // 1024, so a beat is due.
    if (m_hadSinks && now - m_lastBeat >= 1000) {
        m_lastBeat = now;
        Inform(m_lastCode ? m_lastCode : kEventProgress, m_lastValue, std::wstring());
    }
    // Asked again because the beat just sent may have found the last client gone.
    return Events().AbortRequested() || m_lost;
}

void ServiceJobContext::Inform(long code, long value, const std::wstring& text)
{
    // Only progress is remembered, so a beat never repeats a placement.
    if (code == kEventProgress || code == kEventVerifyProgress) {
        m_lastCode = code;
        m_lastValue = value;
    }
    m_lastBeat = ::GetTickCount();
    if (!Events().Inform(code, value, text) && m_hadSinks && Events().Count() == 0)
        m_lost = true;
}

long ServiceJobContext::Ask(long code, const std::wstring& text, std::wstring* answer, unsigned capacity)
{
    const long value = Events().Communicate(code, text, answer, capacity);
    if (m_hadSinks && Events().Count() == 0)
        m_lost = true;
    // No answer (-1) and negative answers both reach the job as 0.
    return value < 0 ? 0 : value;
}

}  // namespace drdiag
