// Schedules: kept, added, modified, deleted, listed by number and index; the scheduler paused and
// resumed; bad records refused.
#include "EngineTestEnv.h"

using namespace engtest;

namespace {

// The tests share two helpers: Daily makes a record the engine accepts, which a test then spoils
// or changes, and Names reads the whole book back in index order, so one comparison checks
// content, order and count.
class ScheduleBookTest : public EngineTest
{
protected:
    // Value-initialisation zeroes the record, so the fields not set here (run fields, flags,
    // minutes, seconds, the other weekdays) start as 0 and the texts are terminated. It lives on
    // the heap because the script path alone takes 4096 characters.
    static std::unique_ptr<JBR_SCHEDULE> Daily(const wchar_t* script, const wchar_t* name)
    {
        std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
        wcscpy(r->scriptPath, script);
        wcscpy(r->schName, name);
        wcscpy(r->runAs, L"CORP\\backup");
        r->startTime = 1700000000;
        r->schMode = 4;
        r->intervalHours = 1;
        r->intervalDays = 1;
        r->intervalWeeks = 1;
        r->intervalMonths = 1;
        r->dayNumber = 1;
        // Just index 4 is switched on. The first test reads back both index 4 and index 3, so a
        // mask shifted by one place would show.
        r->dayOfWeekMask[4] = 1;
        r->timeoutSecTicks = 3600;
        return r;
    }

    // Asks for index 0, 1, 2 and so on until a call returns non-zero. With two schedules in the
    // book the third call, for index 2, must give JBR_S_NO_MORE_ITEMS; another error would end the
    // loop as well, and the check after it tells the two apart.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        std::unique_ptr<JBR_SCHEDULE> r(new JBR_SCHEDULE());
        DWORD rc;
        int index = 0;
        while ((rc = m_ctl->JbrGetScheduleByIndex(index++, r.get())) == 0)
            names.push_back(r->schName);
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, rc) << "non-zero after the last";
        return names;
    }
};

TEST_F(ScheduleBookTest, SchedulesAreKeptAndFoundAgain)
{
    EXPECT_TRUE(Names().empty());
    std::unique_ptr<JBR_SCHEDULE> full = Daily(L"C:\\Jobs\\full.zrt", L"Full");
    std::unique_ptr<JBR_SCHEDULE> diff = Daily(L"C:\\Jobs\\diff.zrt", L"Differential");
    // The run fields are the engine's: a new schedule has not run.
    full->lastrun = 99;
    full->lastLogId = 98;
    full->totalMissed = 7;
    long first = 0, second = 0;
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(full.get(), &first));
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(diff.get(), &second));
    // Numbers start above 0 and grow with each schedule added; the last check of this test relies
    // on the same rule.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // Index order is the order of adding.
    EXPECT_EQ((std::vector<std::wstring>{L"Full", L"Differential"}), Names());

    std::unique_ptr<JBR_SCHEDULE> got(new JBR_SCHEDULE());
    ASSERT_EQ(0u, m_ctl->JbrGetSchedule(first, got.get()));
    EXPECT_EQ(first, got->id);
    EXPECT_STREQ(L"C:\\Jobs\\full.zrt", got->scriptPath);
    EXPECT_STREQ(L"CORP\\backup", got->runAs);
    EXPECT_EQ(1700000000, got->startTime);
    EXPECT_EQ(4, got->schMode);
    EXPECT_EQ(1, got->dayOfWeekMask[4]);
    EXPECT_EQ(0, got->dayOfWeekMask[3]);
    EXPECT_EQ(3600, got->timeoutSecTicks);
    EXPECT_EQ(0, got->lastrun);
    EXPECT_EQ(0, got->lastLogId);
    EXPECT_EQ(0, got->totalMissed);
    EXPECT_EQ(0, got->schStatus);

    // Disable it: the engine's status says so.
    got->schFlags |= 1;
    wcscpy(got->schName, L"Full (weekly)");
    got->schMode = 5;
    // The id that JbrGetSchedule left in the record picks the schedule to change, so a record
    // built by hand needs its id set first.
    ASSERT_EQ(0u, m_ctl->JbrModifySchedule(got.get()));
    // The record is fetched again because schStatus is worked out by the engine: it read 0 before,
    // and 2 once bit 0 of schFlags was stored.
    ASSERT_EQ(0u, m_ctl->JbrGetSchedule(first, got.get()));
    EXPECT_STREQ(L"Full (weekly)", got->schName);
    EXPECT_EQ(5, got->schMode);
    EXPECT_EQ(2, got->schStatus) << "disabled";

    // Number, order and changed name must all survive the restart: the deletion below still uses
    // the number given before it.
    Restart();
    EXPECT_EQ((std::vector<std::wstring>{L"Full (weekly)", L"Differential"}), Names()) << "kept over a restart";
    ASSERT_EQ(0u, m_ctl->JbrDeleteSchedule(first));
    EXPECT_EQ(JBR_E_UNKNOWN_SCHEDULE, m_ctl->JbrDeleteSchedule(first));
    EXPECT_EQ(JBR_E_UNKNOWN_SCHEDULE, m_ctl->JbrGetSchedule(first, got.get()));
    EXPECT_EQ((std::vector<std::wstring>{L"Differential"}), Names());
    long third = 0;
    // The deleted number must not come back. If the two schedules had got 1 and 2 and 1 was
    // deleted, the next one has to be 3 or more.
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(full.get(), &third));
    EXPECT_GT(third, second) << "numbers are never used twice";
}

TEST_F(ScheduleBookTest, BadSchedulesAreRefusedAndChangeNothing)
{
    struct Case
    {
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*spoil)(JBR_SCHEDULE&);
        DWORD expected;
        const char* why;
    };
    // Each row starts from a fresh record of Daily and breaks one rule, so the expected code can
    // be put down to that rule. The wmemset rows fill a text to its last character and so
    // overwrite the zero that would end it.
    const Case cases[] = {
        {[](JBR_SCHEDULE& r) { r.scriptPath[0] = 0; }, JBR_E_INVALID_ARGUMENT, "no script"},
        {[](JBR_SCHEDULE& r) { wmemset(r.schName, L'n', 100); }, JBR_E_TEXT_TOO_LONG, "a name without its terminator"},
        {[](JBR_SCHEDULE& r) { wmemset(r.runAs, L'u', 100); }, JBR_E_TEXT_TOO_LONG, "an account without its terminator"},
        {[](JBR_SCHEDULE& r) { wmemset(r.scriptPath, L's', 4096); }, JBR_E_TEXT_TOO_LONG, "a script path without its terminator"},
        {[](JBR_SCHEDULE& r) { r.schMode = 0; }, JBR_E_INVALID_ARGUMENT, "mode 0"},
        {[](JBR_SCHEDULE& r) { r.schMode = 7; }, JBR_E_INVALID_ARGUMENT, "mode 7"},
        {[](JBR_SCHEDULE& r) { r.startTime = -1; }, JBR_E_INVALID_ARGUMENT, "a start before 1970"},
        {[](JBR_SCHEDULE& r) { r.intervalDays = -2; }, JBR_E_INVALID_ARGUMENT, "a negative interval"},
        {[](JBR_SCHEDULE& r) { r.intervalSeconds = 60; }, JBR_E_INVALID_ARGUMENT, "60 seconds"},
        {[](JBR_SCHEDULE& r) { r.dayOfWeekMask[2] = 2; }, JBR_E_INVALID_ARGUMENT, "a weekday neither on nor off"},
        {[](JBR_SCHEDULE& r) { r.dayNumber = 32; }, JBR_E_INVALID_ARGUMENT, "day 32"},
        {[](JBR_SCHEDULE& r) { r.timeoutSecTicks = -5; }, JBR_E_INVALID_ARGUMENT, "a negative time-out"},
        {[](JBR_SCHEDULE& r) {
             // Mode 4 accepts the 0 minutes that Daily leaves, so this row has to switch to mode
             // 2, where a zero interval is refused. The intervalHours of 1 that Daily sets does
             // not make up for it.
             r.schMode = 2;
             r.intervalMinutes = 0;
             r.intervalSeconds = 0;
         },
         JBR_E_INVALID_ARGUMENT, "every 0 minutes"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<JBR_SCHEDULE> r = Daily(L"C:\\Jobs\\a.zrt", L"A");
        c.spoil(*r);
        // The -1 is still there after the call only if a refused add leaves the caller's number
        // alone.
        long id = -1;
        EXPECT_EQ(Hex(c.expected), Hex(m_ctl->JbrAddSchedule(r.get(), &id))) << c.why;
        EXPECT_EQ(-1, id) << c.why;
    }
    EXPECT_TRUE(Names().empty()) << "nothing was added";

    long id = 0;
    std::unique_ptr<JBR_SCHEDULE> r = Daily(L"C:\\Jobs\\a.zrt", L"A");
    ASSERT_EQ(0u, m_ctl->JbrAddSchedule(r.get(), &id));
    r->id = id;
    r->schMode = 9;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrModifySchedule(r.get()));
    std::unique_ptr<JBR_SCHEDULE> got(new JBR_SCHEDULE());
    ASSERT_EQ(0u, m_ctl->JbrGetSchedule(id, got.get()));
    EXPECT_EQ(4, got->schMode) << "the refused change changed nothing";
    // The mode is valid again, so the wrong number is the one thing left to refuse.
    r->schMode = 1;
    // One schedule has been added here, so a number 100 higher belongs to none.
    r->id = id + 100;
    EXPECT_EQ(JBR_E_UNKNOWN_SCHEDULE, m_ctl->JbrModifySchedule(r.get()));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetScheduleByIndex(-1, got.get()));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrAddSchedule(nullptr, &id));
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetSchedule(id, nullptr));

    // A run-once schedule as the schedule view makes it: only mode and start time set.
    std::unique_ptr<JBR_SCHEDULE> once(new JBR_SCHEDULE());
    wcscpy(once->scriptPath, L"C:\\Jobs\\once.zrt");
    once->schMode = 1;
    once->startTime = 1700003600;
    // The number is optional: a null pointer for it is accepted, while a null record is refused
    // above. In mode 1 the zero intervals, zero day number and empty name and account are accepted
    // too.
    EXPECT_EQ(0u, m_ctl->JbrAddSchedule(once.get(), nullptr));
}

TEST_F(ScheduleBookTest, TheSchedulerIsPausedAndResumed)
{
    // Starting from -1, which is neither state, shows that the call really writes its answer.
    long active = -1;
    ASSERT_EQ(0u, m_ctl->JbrGetSchedulerStatus(&active));
    EXPECT_EQ(1, active) << "active from the start";
    ASSERT_EQ(0u, m_ctl->JbrPauseScheduler());
    ASSERT_EQ(0u, m_ctl->JbrGetSchedulerStatus(&active));
    EXPECT_EQ(0, active);
    // The pause must come from what the engine stored, since the restarted engine would otherwise
    // be active as at the start of this test.
    Restart();
    ASSERT_EQ(0u, m_ctl->JbrGetSchedulerStatus(&active));
    EXPECT_EQ(0, active) << "still paused after a restart";
    ASSERT_EQ(0u, m_ctl->JbrResumeScheduler());
    ASSERT_EQ(0u, m_ctl->JbrGetSchedulerStatus(&active));
    EXPECT_EQ(1, active);
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, m_ctl->JbrGetSchedulerStatus(nullptr));
}

} // namespace
