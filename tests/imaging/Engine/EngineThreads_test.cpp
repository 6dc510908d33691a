// The engine event sink's answers (with and without a user), its events, and the two engine
// threads against the engine service.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>
#include "DrTestDrives.h"
#include "Engine/EngineThreads.h"
#include "TestWait.h"

using namespace oocode;

namespace {

// Checks the engine event sink by calling it directly, then runs two engine threads against the
// registered engine service. For the sink tests, SetUp replaces the question box, the file
// question and both logs with local functions, and the globals here keep what the box and logs
// received. Ask sends one question and returns what the sink wrote back. The last test works
// without that fixture: progress and completion come in through callbacks that set atomics, which
// the test polls while one image is made and a second is aborted.
std::vector<UINT> g_boxIds;
int g_button = IDYES;
std::vector<std::wstring> g_main, g_job;

int Box(const std::wstring&, UINT type)
{
    g_boxIds.push_back(type);
    return g_button;
}

std::wstring NoFile()
{
    return std::wstring();
}

struct Answer
{
    LONG value;
    std::wstring text;
};

// The question goes over as a length and characters, and cap carries the buffer size in and the
// answer length out. Capacity 0 passes a NULL buffer; capacity must not exceed the 512 units of
// the local array. The default 77 is none of the expected answers, so a value the sink leaves
// alone can be recognised.
Answer Ask(CCommunicateSink& sink, LONG code, const std::wstring& question, USHORT capacity, LONG initial = 77)
{
    USHORT answer[512] = {};
    USHORT cap = capacity;
    LONG value = initial;
    std::wstring q = question;
    sink.Communicate(0, code, static_cast<USHORT>(q.size()), q.empty() ? NULL : reinterpret_cast<USHORT*>(&q[0]), &cap,
                     capacity ? answer : NULL, &value);
    Answer a;
    a.value = value;
    // Reads cap as the sink left it. A refused answer must set it to 0, otherwise the text would
    // hold that many NUL characters and not be empty.
    for (USHORT i = 0; capacity && i < cap; ++i)
        a.text.push_back(static_cast<wchar_t>(answer[i]));
    return a;
}

class SinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_boxIds.clear();
        g_main.clear();
        g_job.clear();
        g_button = IDYES;
        CCommunicateSink::SetQuestionBox(&Box);
        CCommunicateSink::SetFileQuestion(&NoFile);
        CCommunicateSink::SetLogs([](const std::wstring& s) { g_main.push_back(s); },
                                  [](const std::wstring& s) { g_job.push_back(s); });
    }
    void TearDown() override
    {
        // The hooks are static and outlive the fixture, so they are taken out before another test
        // can create a sink.
        CCommunicateSink::SetQuestionBox(NULL);
        CCommunicateSink::SetFileQuestion(NULL);
        CCommunicateSink::SetLogs(nullptr, nullptr);
    }
};

// Starts below any real percentage, so a stored 0 also counts as a report.
std::atomic<LONG> g_percent{ -1 };
std::atomic<bool> g_verify{ false };
void OnProgress(LONG percent, bool verify)
{
    g_percent = percent;
    g_verify = verify;
}

}  // namespace

TEST_F(SinkTest, ScriptedRunAnswersWithoutAnyBox)
{
    CCommunicateSink* sink = new CCommunicateSink(false, NULL, NULL);
    // The constructor itself writes this line; no question has been asked yet.
    EXPECT_EQ(L"Engine messages to screen suppressed, UI is not available (scheduled job).", g_main.back());
    struct Case { LONG code; LONG value; };
    const Case cases[] = { { 7251, 1 }, { 7264, 1 }, { 7265, 1 }, { 7252, 0 }, { 7253, 0 }, { 7261, 1 }, { 7268, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, Ask(*sink, c.code, L"q", 0).value) << c.code;
    EXPECT_EQ(2u, g_job.size()) << "7252 and 7253 write to the job log";
    EXPECT_EQ(L"Answering 7261 with 1", g_main.back());
    const Answer clear = Ask(*sink, 7262, L"clear?", 16);
    EXPECT_EQ(0, clear.value) << "the target is not cleared without a user";
    EXPECT_TRUE(clear.text.empty());
    EXPECT_EQ(L"Answering 7262 with No", g_main.back());
    const Answer size = Ask(*sink, 7270, L"target size@123456", 32);
    EXPECT_EQ(1, size.value);
    // The answer is the part of the question after the "@".
    EXPECT_EQ(L"123456", size.text);
    EXPECT_EQ(L"Answering 7270 with 1: setting target size to 123456 bytes", g_main.back());
    EXPECT_EQ(0, Ask(*sink, 7270, L"target size@1", 0).value) << "without an answer buffer";
    EXPECT_TRUE(g_boxIds.empty()) << "a scripted run shows no box";
    // IDENTICAL has 9 characters: 5 units are too few, while 9 are enough because no terminator is
    // counted.
    const Answer small = Ask(*sink, 7271, L"same?", 5);
    EXPECT_EQ(0, small.value);
    EXPECT_TRUE(small.text.empty());
    EXPECT_EQ(L"IDENTICAL", Ask(*sink, 7271, L"same?", 9).text);
    EXPECT_EQ(77, Ask(*sink, 7255, L"?", 0).value) << "an unknown question keeps the engine's value";
    EXPECT_EQ(L"Missing callback 7255", g_main.back());
    sink->Release();
}

TEST_F(SinkTest, WithAUserTheTargetIsClearedOnlyAfterYes)
{
    CCommunicateSink* sink = new CCommunicateSink(true, NULL, NULL);
    g_button = IDNO;
    EXPECT_EQ(0, Ask(*sink, 7262, L"clear?", 16).value);
    g_button = IDYES;
    const Answer clear = Ask(*sink, 7262, L"clear?", 16);
    EXPECT_EQ(1, clear.value);
    EXPECT_EQ(L"CLEAR", clear.text);
    // CLEAR needs 5 units. With 4 the result is 0 although the user pressed Yes.
    EXPECT_EQ(0, Ask(*sink, 7262, L"clear?", 4).value) << "an answer that does not fit";
    EXPECT_EQ(1, Ask(*sink, 7261, L"media", 0).value);
    EXPECT_EQ(1, Ask(*sink, 7270, L"size@9", 8).value);
    // Three boxes for 7262, one for 7261 and one for 7270. The answer that did not fit still asked
    // the user first.
    EXPECT_EQ(5u, g_boxIds.size());
    sink->Release();
}

TEST_F(SinkTest, EventsFillTheObjectMapAndTheProgress)
{
    CEngine engine;
    CCommunicateSink* sink = new CCommunicateSink(true, &engine, &OnProgress);
    // The number before "@" becomes the map key 12, and the name is stored without its trailing
    // space.
    std::wstring placed = L"12@DRDISK64-P1 ";
    // A nonzero start shows that the 0 checked below was written by the sink.
    LONG result = 5;
    sink->Inform(0, 7801, 0, 0, 0, 0, 0, static_cast<USHORT>(placed.size()), reinterpret_cast<USHORT*>(&placed[0]), &result);
    EXPECT_EQ(0, result);
    ASSERT_EQ(1u, engine.GetObjectMap().count(12));
    EXPECT_EQ(L"DRDISK64-P1", engine.GetObjectMap().at(12));
    std::wstring none = L"no separator";
    sink->Inform(0, 7801, 0, 0, 0, 0, 0, static_cast<USHORT>(none.size()), reinterpret_cast<USHORT*>(&none[0]), &result);
    // Text without "@" adds no entry, so the map keeps its single object.
    EXPECT_EQ(1u, engine.GetObjectMap().size());
    // 7008 reports progress of the verify pass, 1001 that of the pass without verify; the
    // percentage is the first argument after the code.
    sink->Inform(0, 7008, 40, 0, 0, 0, 0, 0, NULL, &result);
    EXPECT_EQ(40, g_percent.load());
    EXPECT_TRUE(g_verify.load());
    sink->Inform(0, 1001, 41, 0, 0, 0, 0, 0, NULL, &result);
    EXPECT_EQ(41, g_percent.load());
    EXPECT_FALSE(g_verify.load());
    // With a user the yes/no questions show their boxes.
    g_button = IDNO;
    EXPECT_EQ(0, Ask(*sink, 7251, L"T:\\x.qxf", 0).value);
    EXPECT_EQ(1u, g_boxIds.size());
    sink->Release();
}

namespace {


std::atomic<int> g_done{ 0 };
void Done(void*)
{
    ++g_done;
}

}  // namespace

TEST(EngineThreadsTest, WorkerRunsTheImageAndTheEventThreadAbortsIt)
{
    ASSERT_EQ(0u, drtest::RunEngine(L"/service"));
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    {
        // The inner block destroys the engine and both thread objects before the drives are
        // emptied and the service is unregistered.
        CEngine engine;
        ASSERT_EQ(S_OK, engine.Activate());
        COutputThread events;
        ASSERT_EQ(0, events.Start(&engine, &OnProgress, false));
        // The event thread must be up before an image starts, since the progress and the abort
        // both go through it.
        ASSERT_TRUE(events.WaitStarted(30000));
        CEngineThread worker;
        ASSERT_EQ(0, worker.Start());

        drtest::Put(drtest::kSource, L"small.txt", "small");
        DR_VOLUME vol = {};
        vol.DriveLetter = drtest::kSource;
        ASSERT_TRUE(engine.AddVolume(&vol));
        const std::wstring image = drtest::StorePath(L"threads.qxf");
        engine.SetImagePath(image.c_str(), image.size());
        g_percent = -1;
        g_done = 0;
        worker.Run(&engine, &Done, NULL, 5, NULL, NULL);
        // Run returns before the image is finished, so the result is read only after Done has
        // counted up.
        ASSERT_TRUE(vyxtest::PumpUntil([] { return g_done.load() == 1; }, 60000));
        EXPECT_EQ(S_OK, worker.GetResult());
        EXPECT_EQ(0, worker.GetDetail());
        EXPECT_EQ(100, g_percent.load());
        EXPECT_TRUE(drtest::FileExists(image));

        // A long image aborted through the event thread.
        drtest::PutSparse(drtest::kSource, L"huge.bin", 6ull << 30, { { 0, "x" } });
        const std::wstring aborted = drtest::StorePath(L"aborted.qxf");
        engine.SetImagePath(aborted.c_str(), aborted.size());
        // Without this reset the 100 left by the first image would end the next wait at once, and
        // the abort could come before the second image makes progress.
        g_percent = -1;
        worker.Run(&engine, &Done, NULL, 5, NULL, NULL);
        // g_done still holds 1 from the first image, so 2 means the second has ended. Accepting
        // that too keeps an early end from using up the whole minute.
        ASSERT_TRUE(vyxtest::PumpUntil([] { return g_percent.load() >= 1 || g_done.load() == 2; }, 60000));
        events.Abort();
        ASSERT_TRUE(vyxtest::PumpUntil([] { return g_done.load() == 2; }, 60000));
        EXPECT_EQ(E_ABORT, worker.GetResult());
        EXPECT_FALSE(drtest::FileExists(aborted + L".part"));
        worker.Stop();
        events.Stop();
    }
    drtest::Empty(drtest::kSource);
    drtest::Empty(drtest::kStore);
    EXPECT_EQ(0u, drtest::RunEngine(L"/unregserver"));
}
