/*
 * Waits with a time limit that keep the calling thread's windows alive. One loop dispatches
 * waiting messages, asks the condition and sleeps until a message arrives or a short slice ends;
 * the assertion forms turn its answer into a failure text. Work that may block for good runs on a
 * thread that can be left behind.
 */
#include "TestWait.h"
#include <memory>

namespace vyxtest {

void PumpPending()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, DWORD budgetMs)
{
    const ULONGLONG end = GetTickCount64() + budgetMs;
    for (;;) {
        PumpPending();
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return done();
        // A condition can come true without any message, so the sleep is capped: with 400 ms left
        // it is 50, with 30 ms left it is 30.
        const DWORD slice = static_cast<DWORD>(end - now < 50 ? end - now : 50);
        MsgWaitForMultipleObjects(0, NULL, FALSE, slice, QS_ALLINPUT);
    }
}

::testing::AssertionResult WaitUntil(const std::function<bool()>& done, DWORD budgetMs, const std::string& what)
{
    if (PumpUntil(done, budgetMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " did not happen within " << budgetMs << " ms";
}

::testing::AssertionResult StaysFalse(const std::function<bool()>& happened, DWORD budgetMs, const std::string& what)
{
    const ULONGLONG start = GetTickCount64();
    if (!PumpUntil(happened, budgetMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " happened after " << (GetTickCount64() - start) << " ms";
}

namespace {

DWORD WINAPI RunLeftWork(void* p)
{
    // Takes the work over from EndsWithin, so it is freed when it returns, even long after the
    // caller gave up.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(p));
    (*work)();
    return 0;
}

} // namespace

bool EndsWithin(std::function<void()> work, DWORD budgetMs)
{
    // The work is the thread's own: left behind, it lives on as long as the thread does.
    std::function<void()>* held = new std::function<void()>(std::move(work));
    HANDLE thread = CreateThread(NULL, 0, RunLeftWork, held, 0, NULL);
    if (thread == NULL) {
        // No thread exists to take the work over, so it is freed here.
        delete held;
        return false;
    }
    const bool ended = WaitForSingleObject(thread, budgetMs) == WAIT_OBJECT_0;
    // Closing the handle does not stop the thread.
    CloseHandle(thread);
    return ended;
}

} // namespace vyxtest
