// Events: the callbacks of the engine objects, called on the engine's own thread in the order they
// were registered, the first one that handles an event giving its answer.
#include "EngineTestEnv.h"
#include "TestWait.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

using namespace engtest;

namespace {

// Checks how events travel through the callbacks set on two engine objects. The recording
// callbacks write each call into one shared record, reached through a global pointer because a
// plain function pointer carries no state, and the tests compare it with the order they expect.
// The record is filled on the engine's thread and read on the test's, so its list is used under a
// lock. The fixture clears the pointer only after both objects have lost their callbacks, since
// one that ran later would follow a null pointer. Later tests use callbacks that leave the record
// alone and check answers only.
struct Seen
{
    std::mutex lock;
    std::vector<std::string> calls;
    DWORD testThread = 0;
    std::atomic<int> offThread{0};
    // What SecondCallback returns for codes without an answer of their own; 0x7FFFFFFF means not
    // handled and lets the walk go on, while 0 is an answer and ends it.
    long secondAnswer = 0x7FFFFFFF;
    CControl* first = nullptr;
    CControl* second = nullptr;
};
Seen* g_seen = nullptr;

// The list entry and the off-thread count change under one lock, so a test that sees six entries
// through Calls() also finds the sixth call counted.
void Record(const char* who, CControl* sender, int code)
{
    std::lock_guard<std::mutex> guard(g_seen->lock);
    g_seen->calls.push_back(std::string(who) + ":" + std::to_string(code));
    if (GetCurrentThreadId() != g_seen->testThread)
        ++g_seen->offThread;
    // The sender a callback gets is the object it was set on, not the one that sent the event. A
    // mismatch adds an extra entry, which makes the test's list comparison fail.
    if ((std::string(who) == "first" && sender != g_seen->first) || (std::string(who) == "second" && sender != g_seen->second))
        g_seen->calls.push_back("wrong sender");
}

long FirstCallback(CControl* sender, int code, wchar_t* t1, wchar_t*, wchar_t*)
{
    Record("first", sender, code);
    if (code == 460 && t1)
        wcscat(t1, L" seen");  // passes it on, changed
    return 0x7FFFFFFF;
}

// Code 458 fills the second text and answers 4; code 461 adds the lengths of the first and third
// texts, so it needs both as real strings even when the client passed null.
long SecondCallback(CControl* sender, int code, wchar_t* t1, wchar_t* t2, wchar_t* t3)
{
    Record("second", sender, code);
    if (code == 458) {
        wcscpy(t2, L"answered");
        return 4;
    }
    if (code == 461)
        return static_cast<long>(wcslen(t1) + wcslen(t3));
    return g_seen->secondAnswer;
}

class EventHubTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_seen = &m_seen;
        m_seen.testThread = GetCurrentThreadId();
        ASSERT_EQ(0u, JbrAllocateControl(&m_other));
        m_seen.first = m_ctl;
        m_seen.second = m_other;
    }
    void TearDown() override
    {
        m_ctl->JbrSetNotification(nullptr);
        if (m_other) {
            m_other->JbrSetNotification(nullptr);
            EXPECT_EQ(0u, JbrReleaseControl(m_other));
        }
        g_seen = nullptr;
        EngineTest::TearDown();
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        return m_seen.calls;
    }
    void Forget()
    {
        std::lock_guard<std::mutex> guard(m_seen.lock);
        m_seen.calls.clear();
    }

    Seen m_seen;
    CControl* m_other = nullptr;
};

TEST_F(EventHubTest, AClientsEventGoesToEveryCallbackInOrder)
{
    m_ctl->JbrSetNotification(FirstCallback);
    m_other->JbrSetNotification(SecondCallback);
    wchar_t t1[512] = L"request", t2[512] = L"", t3[512] = L"xyz";
    long result = 0;
    ASSERT_EQ(0u, m_other->JbrNotify(460, t1, t2, t3, &result));
    EXPECT_EQ(0x7FFFFFFF, result) << "neither handled it";
    EXPECT_EQ((std::vector<std::string>{"first:460", "second:460"}), Calls());
    EXPECT_STREQ(L"request seen", t1) << "a callback's change comes back";
    EXPECT_EQ(2, m_seen.offThread.load()) << "callbacks run on the engine's thread";

    Forget();
    ASSERT_EQ(0u, m_ctl->JbrNotify(458, t1, t2, t3, &result));
    EXPECT_EQ(4, result) << "the answer of the one that handled it";
    EXPECT_STREQ(L"answered", t2);

    // A handler that answers stops the walk.
    Forget();
    // Clearing the callback gives up its place, so setting it again puts m_ctl behind m_other. The
    // expected senders are swapped to match, or Record would report a wrong sender.
    m_ctl->JbrSetNotification(nullptr);
    m_ctl->JbrSetNotification(SecondCallback);  // now after the other one
    m_other->JbrSetNotification(FirstCallback);  // replaced in place
    m_seen.first = m_other;
    m_seen.second = m_ctl;
    m_seen.secondAnswer = 0;
    ASSERT_EQ(0u, m_ctl->JbrNotify(107, nullptr, nullptr, nullptr, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ((std::vector<std::string>{"first:107", "second:107"}), Calls());
    Forget();
    // Both objects now hold SecondCallback, which answers 0. Had the walk gone on to m_ctl, the
    // list would show a second entry and a wrong sender.
    m_other->JbrSetNotification(SecondCallback);
    m_seen.second = m_other;
    ASSERT_EQ(0u, m_ctl->JbrNotify(350, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"second:350"}), Calls()) << "the first handler's answer ends the walk";
}

TEST_F(EventHubTest, NullTextsAndLongTextsAreEngineBuffers)
{
    m_other->JbrSetNotification(SecondCallback);
    // 1999 letters and a terminator: the callback gets 511 letters plus its terminator, and the
    // null third text adds 0, so the answer is 511.
    std::vector<wchar_t> longText(2000, L'a');
    longText.back() = L'\0';
    long result = 0;
    ASSERT_EQ(0u, m_ctl->JbrNotify(461, longText.data(), nullptr, nullptr, &result));
    EXPECT_EQ(511, result) << "a text longer than 512 characters reaches the callback cut to the buffer";
}

TEST_F(EventHubTest, TheEnginesOwnEventsArriveOnItsThread)
{
    m_ctl->JbrSetNotification(FirstCallback);
    m_other->JbrSetNotification(SecondCallback);
    std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
    wcscpy(r->scriptPath, L"C:\\Jobs\\a.zrt");
    r->schMode = 1;
    long id = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));
    JBR_LOG_INFO log = {};
    log.logId = 1234;
    ASSERT_EQ(0u, m_ctl->JbrAddLog(&log));
    const bool arrived = vyxtest::PumpUntil([&] { return Calls().size() >= 6; }, 5000);
    EXPECT_TRUE(arrived) << "seen: " << Calls().size();
    EXPECT_EQ((std::vector<std::string>{"first:106", "second:106", "first:100", "second:100", "first:452", "second:452"}),
              Calls())
        << "schedules changed, logs changed, the newest log";
    EXPECT_EQ(6, m_seen.offThread.load());
}

TEST_F(EventHubTest, ARemovedCallbackIsNotCalledAgain)
{
    m_ctl->JbrSetNotification(FirstCallback);
    m_other->JbrSetNotification(SecondCallback);
    m_ctl->JbrSetNotification(nullptr);
    long result = 0;
    ASSERT_EQ(0u, m_ctl->JbrNotify(500, nullptr, nullptr, nullptr, &result));
    EXPECT_EQ((std::vector<std::string>{"second:500"}), Calls());
    Forget();
    // Released with its callback still set, to check that the object takes it along; the pointer
    // is cleared afterwards so that TearDown does not release it twice.
    EXPECT_EQ(0u, JbrReleaseControl(m_other));
    m_other = nullptr;
    ASSERT_EQ(0u, m_ctl->JbrNotify(501, nullptr, nullptr, nullptr, &result));
    EXPECT_TRUE(Calls().empty()) << "a released object's callback goes with it";
    EXPECT_EQ(0x7FFFFFFF, result) << "no callback: not handled";
}

// Each code's answer, for the callers below: twice the code.
long DoublingCallback(CControl*, int code, wchar_t*, wchar_t*, wchar_t*)
{
    return code * 2;
}

TEST_F(EventHubTest, ClientsSendingAtOnceEachGetTheirOwnAnswer)
{
    m_ctl->JbrSetNotification(DoublingCallback);
    const int kThreads = 8, kEach = 200;
    // Shared with the senders, so that one left waiting past the test touches nothing of it.
    struct Counts
    {
        std::atomic<int> done{0}, wrong{0};
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    std::vector<std::thread> senders;
    CControl* sender = m_other;
    for (int t = 0; t < kThreads; ++t)
        senders.emplace_back([counts, sender, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each call has a code of its own: thread 0 sends 1000 to 1199, thread 7 sends
                // 2400 to 2599. An answer handed to the wrong waiter is therefore never twice the
                // code.
                const int code = 1000 + t * kEach + i;
                long result = 0;
                if (sender->JbrNotify(code, nullptr, nullptr, nullptr, &result) != 0 || result != code * 2)
                    ++counts->wrong;
            }
            ++counts->done;
        });
    const bool finished = vyxtest::PumpUntil([&] { return counts->done == kThreads; }, vyxtest::budget::kEngineEventMs * 4);
    if (!finished) {
        // Destroying a std::thread that is still joinable ends the process, and joining a stuck
        // one would hang the test, so they are let go before FAIL returns.
        for (std::thread& s : senders)
            s.detach();
        FAIL() << counts->done.load() << " of " << kThreads << " senders finished; a waiter missed its answer";
    }
    for (std::thread& s : senders)
        s.join();
    EXPECT_EQ(0, counts->wrong.load());
}

CControl* g_asker = nullptr;
long g_innerAnswer = 0;

long AskingCallback(CControl*, int code, wchar_t*, wchar_t*, wchar_t*)
{
    if (code == 470) {
        long inner = 0;
        // Runs on the engine's thread in the middle of the walk for 470. The walk for 471 calls
        // this callback again, which passes, and then AnsweringCallback, which gives 9. An engine
        // that queued the event and waited for its own thread would never return.
        g_asker->JbrNotify(471, nullptr, nullptr, nullptr, &inner);
        g_innerAnswer = inner;
        return 1;
    }
    return 0x7FFFFFFF;
}

long AnsweringCallback(CControl*, int code, wchar_t*, wchar_t*, wchar_t*)
{
    return code == 471 ? 9 : 0x7FFFFFFF;
}

TEST_F(EventHubTest, ACallbackThatSendsAnEventGetsItsAnswer)
{
    g_asker = m_ctl;
    g_innerAnswer = 0;
    m_ctl->JbrSetNotification(AskingCallback);
    m_other->JbrSetNotification(AnsweringCallback);
    long result = 0;
    ASSERT_EQ(0u, m_ctl->JbrNotify(470, nullptr, nullptr, nullptr, &result));
    EXPECT_EQ(1, result);
    EXPECT_EQ(9, g_innerAnswer) << "the event sent from inside a callback is answered there";
    g_asker = nullptr;
}

} // namespace
