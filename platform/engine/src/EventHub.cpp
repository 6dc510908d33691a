// The engine's events and its event thread.
#include "EventHub.h"
#include "EngineText.h"

#include <string.h>

namespace vyxeng {

// Hands events to registered callbacks, one event at a time, on a thread that Start creates and
// Stop ends. Post and Send put events in a queue, Run takes them out, Deliver calls the callbacks
// and Finish releases a waiting sender. m_lock guards the queue, the callback list and the flags,
// but is not held during a callback, so callbacks may call back into the hub. While the thread is
// not running, Post drops its event and Send answers kNotHandled.
void WaitProcessingSentMessages(HANDLE handle)
{
    for (;;) {
        const DWORD rc = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (rc == WAIT_OBJECT_0 || rc == WAIT_FAILED || rc == WAIT_ABANDONED_0)
            return;
        // A message sent from another thread: PeekMessage delivers it.
        MSG msg;
        PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

CEventHub::CEventHub() : m_threadId(0), m_stop(false)
{
}

CEventHub::~CEventHub()
{
    Stop();
}

// The caller must hold m_lock, under which Send reads done. Posted events have no handle, since
// nobody waits for them.
void CEventHub::Finish(Event& event, long answer)
{
    event.answer = answer;
    event.done = true;
    if (event.finished)
        SetEvent(event.finished);
}

void CEventHub::Start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_thread.joinable())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CEventHub::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable())
            return;
        // An event already being delivered is no longer in the queue; its sender still gets the
        // real answer, because Run finishes it before looking at m_stop.
        m_stop = true;
        // Anyone waiting for an answer gets "not handled".
        for (const std::shared_ptr<Event>& e : m_queue)
            Finish(*e, kNotHandled);
        m_queue.clear();
    }
    m_changed.notify_all();
    // A thread cannot join itself, so a Stop made from inside a callback detaches it instead.
    if (GetCurrentThreadId() == m_threadId)
        m_thread.detach();
    else
        m_thread.join();
    m_threadId = 0;
}

void CEventHub::SetCallback(CControl* owner, JbrNotificationCallback callback)
{
    std::unique_lock<std::mutex> guard(m_lock);
    std::shared_ptr<Entry> found;
    for (const std::shared_ptr<Entry>& e : m_entries)
        if (e->owner == owner && !e->removed)
            found = e;
    if (callback) {
        if (found) {
            // Replacing in place keeps the owner's position in the calling order.
            found->callback = callback;
        } else {
            std::shared_ptr<Entry> e = std::make_shared<Entry>();
            e->owner = owner;
            e->callback = callback;
            e->running = 0;
            e->removed = false;
            m_entries.push_back(e);
        }
        return;
    }
    if (!found)
        return;
    // Deliver may be working on a copy of the list that still holds this entry; the flag makes it
    // skip the entry there.
    found->removed = true;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (*it == found) {
            m_entries.erase(it);
            break;
        }
    if (GetCurrentThreadId() == m_threadId)
        return;  // removed from inside a callback: the running call finishes by itself
    while (found->running > 0) {
        // A running callback may be waiting for this thread's windows.
        guard.unlock();
        MSG msg;
        PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        guard.lock();
        // The short timeout brings the loop back to PeekMessageW even when no callback ends, so
        // messages sent meanwhile are still handled.
        m_changed.wait_for(guard, std::chrono::milliseconds(10));
    }
}

void CEventHub::Post(int code, const std::wstring& text1, const std::wstring& text2, const std::wstring& text3)
{
    std::shared_ptr<Event> e = std::make_shared<Event>();
    e->code = code;
    CopyOut(e->texts[0], kEventTextChars, text1);
    CopyOut(e->texts[1], kEventTextChars, text2);
    CopyOut(e->texts[2], kEventTextChars, text3);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable() || m_stop)
            return;
        m_queue.push_back(e);
    }
    // Threads waiting in SetCallback share this condition variable with the event thread, so
    // waking just one could wake the wrong one.
    m_changed.notify_all();
}

long CEventHub::Send(int code, wchar_t* text1, wchar_t* text2, wchar_t* text3)
{
    std::shared_ptr<Event> e = std::make_shared<Event>();
    e->code = code;
    wchar_t* texts[3] = {text1, text2, text3};
    for (int i = 0; i < 3; ++i) {
        // A caller's text longer than the buffer is cut to it.
        const std::wstring t = texts[i] ? std::wstring(texts[i], wcsnlen(texts[i], kEventTextChars - 1)) : std::wstring();
        CopyOut(e->texts[i], kEventTextChars, t);
    }
    bool inline_ = false;
    // A manual-reset event stays signalled, so an answer given before the wait begins is not
    // missed.
    e->finished = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (e->finished == NULL)
        return kNotHandled;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable() || m_stop)
            return kNotHandled;
        // On the event thread a queued event would wait for the very thread that has to deliver
        // it.
        inline_ = GetCurrentThreadId() == m_threadId;
        if (!inline_)
            m_queue.push_back(e);
    }
    if (inline_) {
        e->answer = Deliver(*e);  // a callback asking the engine: answer at once on this thread
    } else {
        m_changed.notify_all();
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (e->done)
                    break;
            }
            WaitProcessingSentMessages(e->finished);
        }
    }
    for (int i = 0; i < 3; ++i)
        if (texts[i])
            CopyOut(texts[i], kEventTextChars, e->texts[i]);
    return e->answer;
}

long CEventHub::Deliver(Event& event)
{
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Working on a copy lets callbacks register or remove entries during the loop. One added
        // meanwhile first sees the next event.
        entries = m_entries;
    }
    long answer = kNotHandled;
    for (const std::shared_ptr<Entry>& e : entries) {
        JbrNotificationCallback callback = NULL;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (e->removed)
                continue;
            callback = e->callback;
            // The removed check and this count share one lock, so SetCallback either stops the
            // call beforehand or sees it running and waits.
            ++e->running;
        }
        // The texts stay engine-owned 512-character buffers; a callback may rewrite them.
        for (auto& t : event.texts)
            t[kEventTextChars - 1] = L'\0';
        long result = kNotHandled;
        try {
            result = callback(e->owner, event.code, event.texts[0], event.texts[1], event.texts[2]);
        } catch (...) {
            // An exception counts as not handled, so the next callback is tried and running is
            // still lowered.
            result = kNotHandled;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            --e->running;
        }
        m_changed.notify_all();
        if (result != kNotHandled) {
            answer = result;
            break;
        }
    }
    for (auto& t : event.texts)
        t[kEventTextChars - 1] = L'\0';
    return answer;
}

void CEventHub::Run()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set before the first event is taken, so Send and SetCallback can recognise calls made
        // from inside a callback.
        m_threadId = GetCurrentThreadId();
    }
    for (;;) {
        std::shared_ptr<Event> e;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            e = m_queue.front();
            m_queue.pop_front();
        }
        const long answer = Deliver(*e);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            Finish(*e, answer);
        }
    }
}

} // namespace vyxeng
