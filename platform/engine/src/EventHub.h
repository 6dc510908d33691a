#pragma once
// The engine's events: the callbacks that the engine objects of this process registered (in
// registration order) and the engine's event thread, on which every callback runs.
//
// An event goes to the callbacks in order until one answers something other than 0x7FFFFFFF
// ("not handled"); that answer is the event's answer. Post queues an event of the engine itself
// (its answer is not wanted); Send delivers a client's event (JbrNotify) and waits for the answer,
// processing messages sent to the waiting thread's windows meanwhile, so that a callback may talk
// to the caller's windows.
#include "VyxEngine.h"

#include <windows.h>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vyxeng {

const long kNotHandled = 0x7FFFFFFF;
const size_t kEventTextChars = 512;

class CEventHub
{
public:
    CEventHub();
    ~CEventHub();
    CEventHub(const CEventHub&) = delete;
    CEventHub& operator=(const CEventHub&) = delete;

    void Start();
    // Stops the thread; events not yet delivered are dropped.
    void Stop();

    // Registers (or replaces) the callback of an engine object; null removes it. After a removal
    // returns, the callback is not called again and no call of it is still running (unless the
    // removal is made from inside a callback).
    void SetCallback(CControl* owner, JbrNotificationCallback callback);

    void Post(int code, const std::wstring& text1 = std::wstring(), const std::wstring& text2 = std::wstring(),
              const std::wstring& text3 = std::wstring());
    // Texts may be null; non-null texts are in-out buffers of 512 characters.
    long Send(int code, wchar_t* text1, wchar_t* text2, wchar_t* text3);

private:
    struct Entry
    {
        CControl* owner;
        JbrNotificationCallback callback;
        int running;
        bool removed;
    };
    struct Event
    {
        Event() : code(0), done(false), answer(kNotHandled), finished(NULL) {}
        ~Event()
        {
            if (finished)
                CloseHandle(finished);
        }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;

        int code;
        wchar_t texts[3][kEventTextChars];
        bool done;
        long answer;
        // Signalled once done is set, for the one thread that waits for this event's answer: a
        // wake shared by all waiters could be reset by one waiter before another had looked.
        HANDLE finished;
    };
    // Marks an event done under m_lock and wakes its waiter.
    static void Finish(Event& event, long answer);

    void Run();
    long Deliver(Event& event);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::deque<std::shared_ptr<Event>> m_queue;
    std::thread m_thread;
    DWORD m_threadId;
    bool m_stop;
};

// Waits for an event object while processing messages sent to this thread's windows.
void WaitProcessingSentMessages(HANDLE handle);

} // namespace vyxeng
