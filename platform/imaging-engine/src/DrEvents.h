#pragma once
// The engine's event sinks and the context of a running job.
//
// Every output object's connection point adds its client's sink to one process-wide list (kept
// in the Global Interface Table, so that the job's RPC thread can call it). A job's progress and
// placements go to every sink; its questions go to the sinks in connection order until one
// answers. A sink whose process is gone is dropped; a job that had sinks and has lost them all
// ends as aborted, and so does a job whose abort was asked for (IDrOutput::Abort).
#include <windows.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "DrJobs.h"
#include "drdiag.h"

namespace drdiag {

class EventHub
{
public:
    EventHub() = default;
    ~EventHub();
    HRESULT Advise(IUnknown* pSink, DWORD* pdwCookie);
    HRESULT Unadvise(DWORD dwCookie);
    size_t Count();

    // Calls Inform on every sink; false when no sink took it.
    bool Inform(long code, long value, const std::wstring& text);
    // Calls Communicate on the sinks until one answers; the answer value (or -1 without one).
    long Communicate(long code, const std::wstring& text, std::wstring* answer, unsigned capacity);

    void RequestAbort() { m_abort = true; }
    bool AbortRequested() const { return m_abort; }
    void ClearAbort() { m_abort = false; }

private:
    struct Slot
    {
        DWORD cookie;
        DWORD git;
    };
    IGlobalInterfaceTable* Git();
    std::vector<Slot> Snapshot();
    void Drop(DWORD cookie);
    _ICommunicationEvents* Sink(const Slot& s);
    std::mutex m_lock;
    std::vector<Slot> m_slots;
    DWORD m_next = 1;
    IGlobalInterfaceTable* m_git = nullptr;
    std::atomic<bool> m_abort{ false };
};

EventHub& Events();
DeviceTable& Devices();

// The context of one job call: stops on abort or when the client's sinks are gone; re-sends the
// last progress once a second so that a vanished client is noticed during long reads.
class ServiceJobContext : public JobContext
{
public:
    ServiceJobContext();
    bool Stopped() override;
    void Inform(long code, long value, const std::wstring& text) override;
    long Ask(long code, const std::wstring& text, std::wstring* answer, unsigned capacity) override;

private:
    bool m_hadSinks;
    bool m_lost = false;
    DWORD m_lastBeat;
    long m_lastCode = 0, m_lastValue = 0;
};

}  // namespace drdiag
