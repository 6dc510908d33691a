#include "TestWait.h"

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

struct LeftWork
{
    std::function<void()> work;
    HANDLE done = NULL;
    ~LeftWork()
    {
        if (done != NULL)
            CloseHandle(done);
    }
};

DWORD WINAPI RunLeftWork(void* p)
{
    std::shared_ptr<LeftWork>* held = static_cast<std::shared_ptr<LeftWork>*>(p);
    std::shared_ptr<LeftWork> shared = *held;
    delete held;
    shared->work();
    SetEvent(shared->done);
    return 0;
}

} // namespace

bool EndsWithin(std::function<void()> work, DWORD budgetMs)
{
    std::shared_ptr<LeftWork> shared = std::make_shared<LeftWork>();
    shared->work = std::move(work);
    shared->done = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (shared->done == NULL)
        return false;
    std::shared_ptr<LeftWork>* held = new std::shared_ptr<LeftWork>(shared);
    HANDLE thread = CreateThread(NULL, 0, RunLeftWork, held, 0, NULL);
    if (thread == NULL) {
        delete held;
        return false;
    }
    CloseHandle(thread);
    return WaitForSingleObject(shared->done, budgetMs) == WAIT_OBJECT_0;
}

} // namespace vyxtest
