// The schedules and the scheduler's state.
#include "ScheduleBook.h"
#include "EngineText.h"

namespace vyxeng {

namespace {

// Holds the strings CheckSchedule read and checked, so that BindUserFields stores exactly those.
struct ScheduleTexts
{
    std::wstring script, name, runAs;
};

// Reads the three texts into t and checks the numbers a caller may set; the first failure ends it.
// A code from ReadField is passed on as it came, a value out of range gives
// JBR_E_INVALID_ARGUMENT. AddSchedule and ModifySchedule run it before they take DbLock, so a
// rejected record never reaches the database.
DWORD CheckSchedule(const JBR_SCHEDULE& r, ScheduleTexts& t)
{
    DWORD rc = ReadField(r.scriptPath, t.script);
    if (rc == ERROR_SUCCESS)
        rc = ReadField(r.schName, t.name);
    if (rc == ERROR_SUCCESS)
        rc = ReadField(r.runAs, t.runAs);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Only the script must be non-empty; an empty name or runAs passes, and so does a startTime of
    // 0.
    if (t.script.empty() || r.schMode < 1 || r.schMode > 6 || r.startTime < 0)
        return JBR_E_INVALID_ARGUMENT;
    // These ranges hold for every mode. Seconds stop at 59, so an interval of 90 seconds has to
    // come as 1 minute and 30 seconds. A dayNumber of 0 passes.
    if (r.intervalMinutes < 0 || r.intervalSeconds < 0 || r.intervalSeconds > 59 || r.intervalHours < 0 ||
        r.intervalDays < 0 || r.intervalWeeks < 0 || r.intervalMonths < 0 || r.dayNumber < 0 || r.dayNumber > 31 ||
        r.timeoutSecTicks < 0)
        return JBR_E_INVALID_ARGUMENT;
    // DaysText keeps only zero or non-zero for a day, so a value such as 5 would come back from
    // the database as 1.
    for (int d : r.dayOfWeekMask)
        if (d != 0 && d != 1)
            return JBR_E_INVALID_ARGUMENT;
    // Every N minutes with N = 0 would never stop running.
    if (r.schMode == 2 && r.intervalMinutes == 0 && r.intervalSeconds == 0)
        return JBR_E_INVALID_ARGUMENT;
    return ERROR_SUCCESS;
}

// One character per array entry, always seven: a mask with only entries 1 and 3 set gives
// "0101000". ReadSchedule turns it back by position.
std::wstring DaysText(const JBR_SCHEDULE& r)
{
    std::wstring t;
    for (int i = 0; i < 7; ++i)
        t += r.dayOfWeekMask[i] ? L'1' : L'0';
    return t;
}

// ReadSchedule reads these columns by position, from id at 0 to timeout at 20, so a change of
// order here needs the same change there. The text stops after the table name because each query
// appends its own WHERE or ORDER BY.
const char kColumns[] =
    "SELECT id, script, name, runas, start, mode, flags, minutes, seconds, hours, days, dow, weeks, months, daynum,"
    " status, lastrun, laststatus, lastlog, missed, timeout FROM schedules";

// Fills r from the row q stands on, which must come from kColumns. The stored status is only a
// starting point: the disabled flag wins over a running job, and a running job wins over a
// recorded 3. Both callers hold DbLock, so IsScheduleRunning is called under that lock here.
void ReadSchedule(CEngineCore& core, CSqlStmt& q, JBR_SCHEDULE& r)
{
    ZeroMemory(&r, sizeof(r));
    r.id = static_cast<long>(q.Int(0));
    CopyField(r.scriptPath, q.Text(1));
    CopyField(r.schName, q.Text(2));
    CopyField(r.runAs, q.Text(3));
    r.startTime = q.Int(4);
    r.schMode = static_cast<int>(q.Int(5));
    r.schFlags = static_cast<int>(q.Int(6));
    r.intervalMinutes = static_cast<int>(q.Int(7));
    r.intervalSeconds = static_cast<int>(q.Int(8));
    r.intervalHours = static_cast<int>(q.Int(9));
    r.intervalDays = static_cast<int>(q.Int(10));
    const std::wstring days = q.Text(11);
    // A text shorter than seven characters leaves the remaining days at the 0 set by ZeroMemory;
    // characters after the seventh are ignored.
    for (int i = 0; i < 7 && i < static_cast<int>(days.size()); ++i)
        r.dayOfWeekMask[i] = days[static_cast<size_t>(i)] == L'1' ? 1 : 0;
    r.intervalWeeks = static_cast<int>(q.Int(12));
    r.intervalMonths = static_cast<int>(q.Int(13));
    r.dayNumber = static_cast<int>(q.Int(14));
    r.schStatus = static_cast<int>(q.Int(15));
    r.lastrun = q.Int(16);
    r.lastStatus = static_cast<long>(q.Int(17));
    r.lastLogId = static_cast<long>(q.Int(18));
    r.totalMissed = static_cast<int>(q.Int(19));
    r.timeoutSecTicks = static_cast<int>(q.Int(20));
    // 2: disabled; 1: its job runs; otherwise what the scheduler recorded (0 waiting, 3 last run missed).
    if (r.schFlags & 1)
        r.schStatus = 2;
    else if (core.Runner() && core.Runner()->IsScheduleRunning(r.id))
        r.schStatus = 1;
    else if (r.schStatus != 3)
        r.schStatus = 0;
}

// Binds ?2 to ?16, which mean the same fields in the INSERT and the UPDATE; ?1 is left for the id
// that only the UPDATE needs. The run fields are not bound, so an edit leaves them as they are.
void BindUserFields(CSqlStmt& q, const JBR_SCHEDULE& r, const ScheduleTexts& t)
{
    q.Bind(2, t.script).Bind(3, t.name).Bind(4, t.runAs).Bind(5, r.startTime).Bind(6, r.schMode).Bind(7, r.schFlags);
    q.Bind(8, r.intervalMinutes).Bind(9, r.intervalSeconds).Bind(10, r.intervalHours).Bind(11, r.intervalDays);
    q.Bind(12, DaysText(r)).Bind(13, r.intervalWeeks).Bind(14, r.intervalMonths).Bind(15, r.dayNumber);
    q.Bind(16, r.timeoutSecTicks);
}

} // namespace

// The id in the record is ignored; the database gives the new one, and id is set only after the
// insert succeeded.
DWORD AddSchedule(CEngineCore& core, const JBR_SCHEDULE& record, long& id)
{
    ScheduleTexts t;
    DWORD rc = CheckSchedule(record, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    {
        // The lock spans the insert and LastId, since another insert on the same connection in
        // between would change the id returned. The statement is declared after the guard and so
        // goes back to the cache before the lock is released.
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(),
                   "INSERT INTO schedules(script, name, runas, start, mode, flags, minutes, seconds, hours, days, dow,"
                   " weeks, months, daynum, timeout) VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)");
        BindUserFields(q, record, t);
        q.Run();
        id = static_cast<long>(core.Db().LastId());
    }
    // Posted after the block, when DbLock is free again; an insert that throws posts nothing.
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

// Writes every user field, not just changed ones, so the caller must pass a complete record.
DWORD ModifySchedule(CEngineCore& core, const JBR_SCHEDULE& record)
{
    ScheduleTexts t;
    DWORD rc = CheckSchedule(record, t);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The order decides the code returned: a bad record is reported even while its job runs, and
    // busy comes before an unknown id.
    if (core.Runner() && core.Runner()->IsScheduleRunning(record.id))
        return JBR_E_BUSY;
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(),
                   "UPDATE schedules SET script = ?2, name = ?3, runas = ?4, start = ?5, mode = ?6, flags = ?7,"
                   " minutes = ?8, seconds = ?9, hours = ?10, days = ?11, dow = ?12, weeks = ?13, months = ?14,"
                   " daynum = ?15, timeout = ?16 WHERE id = ?1");
        q.Bind(1, record.id);
        BindUserFields(q, record, t);
        q.Run();
        // SQLite counts the rows the WHERE matched, even if the new values equal the old ones, so
        // 0 means that the id does not exist.
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_SCHEDULE;
    }
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

DWORD DeleteSchedule(CEngineCore& core, long id)
{
    if (core.Runner() && core.Runner()->IsScheduleRunning(id))
        return JBR_E_BUSY;
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(), "DELETE FROM schedules WHERE id = ?1");
        q.Bind(1, id);
        q.Run();
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_SCHEDULE;
    }
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

bool GetSchedule(CEngineCore& core, long id, JBR_SCHEDULE& record)
{
    std::lock_guard<std::mutex> guard(core.DbLock());
    // The temporary string lives until the constructor has copied it. The joined text is the same
    // on every call, so the prepared statement is found in the cache again.
    CSqlStmt q(core.Db(), (std::string(kColumns) + " WHERE id = ?1").c_str());
    q.Bind(1, id);
    if (!q.Step())
        return false;
    ReadSchedule(core, q, record);
    return true;
}

// The index is a position in id order, counted from 0, and moves when schedules are deleted: with
// ids 2, 5 and 9, index 1 is 5, and after 2 is deleted it is 9.
bool GetScheduleByIndex(CEngineCore& core, int index, JBR_SCHEDULE& record)
{
    // SQLite takes a negative OFFSET as 0, so -1 would otherwise return the first schedule.
    if (index < 0)
        return false;
    std::lock_guard<std::mutex> guard(core.DbLock());
    CSqlStmt q(core.Db(), (std::string(kColumns) + " ORDER BY id LIMIT 1 OFFSET ?1").c_str());
    q.Bind(1, index);
    if (!q.Step())
        return false;
    ReadSchedule(core, q, record);
    return true;
}

// Any text other than "0" counts as active.
bool IsSchedulerActive(CEngineCore& core)
{
    return core.Setting("scheduler", L"1") != L"0";
}

void SetSchedulerActive(CEngineCore& core, bool active)
{
    core.PutSetting("scheduler", active ? L"1" : L"0");
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
}

// Sets the status back to 0, which ends a 3 left by AddMissedRuns, but keeps the missed total: two
// missed runs followed by a recorded one leave status 0 and missed 2.
DWORD RecordScheduleRun(CEngineCore& core, long id, LONGLONG when, long status, long logId)
{
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(), "UPDATE schedules SET lastrun = ?2, laststatus = ?3, lastlog = ?4, status = 0 WHERE id = ?1");
        q.Bind(1, id).Bind(2, when).Bind(3, status).Bind(4, logId);
        q.Run();
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_SCHEDULE;
    }
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

// The database does the addition in one statement, so no count is read first and written back
// stale: 3 more on a stored 2 gives 5.
DWORD AddMissedRuns(CEngineCore& core, long id, int count)
{
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(), "UPDATE schedules SET missed = missed + ?2, status = 3 WHERE id = ?1");
        q.Bind(1, id).Bind(2, count);
        q.Run();
        if (core.Db().Changes() == 0)
            return JBR_E_UNKNOWN_SCHEDULE;
    }
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

// Resets only the totals; a status of 3 stays until RecordScheduleRun sets it to 0. Finding
// nothing to clear is a success too.
DWORD ClearMissedRuns(CEngineCore& core)
{
    {
        std::lock_guard<std::mutex> guard(core.DbLock());
        CSqlStmt q(core.Db(), "UPDATE schedules SET missed = 0 WHERE missed <> 0");
        q.Run();
    }
    core.Events().Post(EVENT_SCHEDULES_CHANGED);
    return ERROR_SUCCESS;
}

} // namespace vyxeng

using namespace vyxeng;

// pId may be null when the caller does not need the new id; it is written only on success.
DWORD CControl::JbrAddSchedule(JBR_SCHEDULE* pSchRec, long* pId)
{
    if (!pSchRec)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        long id = 0;
        const DWORD rc = AddSchedule(*core, *pSchRec, id);
        if (rc == ERROR_SUCCESS && pId)
            *pId = id;
        return rc;
    });
}

DWORD CControl::JbrDeleteSchedule(long id)
{
    VYXENG_CORE(core);
    return Guarded([&] { return DeleteSchedule(*core, id); });
}

DWORD CControl::JbrGetSchedule(long id, JBR_SCHEDULE* schRec)
{
    if (!schRec)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        // Read into a local record first, so the caller's record keeps its contents when the id is
        // unknown.
        JBR_SCHEDULE r;
        if (!GetSchedule(*core, id, r))
            return JBR_E_UNKNOWN_SCHEDULE;
        *schRec = r;
        return ERROR_SUCCESS;
    });
}

// A caller can list all schedules by counting up from 0 until JBR_S_NO_MORE_ITEMS: with three
// schedules, 0 to 2 succeed and 3 ends the walk.
DWORD CControl::JbrGetScheduleByIndex(int index, JBR_SCHEDULE* pSchRec)
{
    if (!pSchRec)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        JBR_SCHEDULE r;
        if (!GetScheduleByIndex(*core, index, r))
            return index < 0 ? JBR_E_INVALID_ARGUMENT : JBR_S_NO_MORE_ITEMS;
        *pSchRec = r;
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrModifySchedule(JBR_SCHEDULE* pSchRec)
{
    if (!pSchRec)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&] { return ModifySchedule(*core, *pSchRec); });
}

DWORD CControl::JbrPauseScheduler()
{
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        SetSchedulerActive(*core, false);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrResumeScheduler()
{
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        SetSchedulerActive(*core, true);
        return ERROR_SUCCESS;
    });
}

DWORD CControl::JbrGetSchedulerStatus(long* pIsEnabled)
{
    if (!pIsEnabled)
        return JBR_E_INVALID_ARGUMENT;
    VYXENG_CORE(core);
    return Guarded([&]() -> DWORD {
        *pIsEnabled = IsSchedulerActive(*core) ? 1 : 0;
        return ERROR_SUCCESS;
    });
}
