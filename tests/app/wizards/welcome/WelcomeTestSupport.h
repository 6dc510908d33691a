#pragma once
// What the welcome view's tests (engine in the process and in the service) make in the engine and
// read from the view: job logs, job scripts and their schedules, the task panel's items.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "CJobScript.h"
#include "TestWait.h"
#include "VyxEngine.h"
#include "welcome/CWelcomeView.h"

namespace welcometest {

// A job log of the engine with the id (a time) and the counts.
inline void AddLog(CControl* pEngine, long id, long errors, long warnings)
{
    JBR_LOG_INFO info;
    memset(&info, 0, sizeof(info));
    info.logId = id;
    info.jobType = 1;
    info.numErrors = errors;
    info.numWarnings = warnings;
    info.hasLogFile = 1;
    wcsncpy(info.logDescription, L"welcome", 99);
    ASSERT_EQ(0u, pEngine->JbrAddLog(&info));
}

// A backup job script saved at the path, made by the start-up wizard when wizardMode is 1.
inline std::wstring SaveScript(const std::wstring& path, int wizardMode)
{
    CJobScript script;
    script.JobType = 1;
    script.WizardMode = wizardMode;
    CString saved(path.c_str());
    EXPECT_EQ(0u, script.SaveScript(saved));
    return std::wstring(saved.GetString());
}

// A schedule that runs the script once at the start (seconds since 1970); its id.
inline long AddSchedule(CControl* pEngine, const std::wstring& script, LONGLONG start)
{
    JBR_SCHEDULE record;
    memset(&record, 0, sizeof(record));
    wcsncpy_s(record.scriptPath, 4096, script.c_str(), _TRUNCATE);
    wcsncpy_s(record.schName, 100, L"Welcome", _TRUNCATE);
    record.schMode = 1;
    record.startTime = start;
    long id = 0;
    EXPECT_EQ(0u, pEngine->JbrAddSchedule(&record, &id));
    return id;
}

// The items of a group of the view's task panel, in order.
inline std::vector<CXTPTaskPanelGroupItem*> Items(CWelcomeView* view, UINT group)
{
    std::vector<CXTPTaskPanelGroupItem*> out;
    CXTPTaskPanelGroup* g = view->Panel().FindGroup(group);
    for (int i = 0; g && i < g->GetItems()->GetCount(); ++i)
        out.push_back(g->GetItems()->GetAt(i));
    return out;
}

// Refreshes the view and waits until it has read the engine (it reads in steps posted to itself).
inline void RefreshAndWait(CWelcomeView* view)
{
    view->Refresh();
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return !view->IsLoading(); }, vyxtest::budget::kWindowMs, "the welcome view's lists"));
}

} // namespace welcometest
