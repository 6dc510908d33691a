#pragma once
// The fixture of the job tests: the engine of this process, a tree of files to back up in a
// temporary folder, job scripts saved in the data root's script folder and run to their end, and
// the sessions and files they left read back through the engine.
#include "../EngineTestEnv.h"
#include "TestWait.h"

#include "CJobScript.h"
#include "ControlHelpers.h"
#include "EngineText.h"
#include "jobs/JobContext.h"
#include "jobs/JobRunner.h"
#include "TestTempDir.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace engtest;

// Each test program that includes this has its own copy of the fixture and its hooks.
namespace {

const DWORD kJobBudgetMs = 60000;

std::atomic<int> g_hookDelayMs(0);
std::mutex g_eventsLock;
std::vector<int> g_events;

inline long RecordEvent(CControl*, int code, wchar_t*, wchar_t*, wchar_t*)
{
    std::lock_guard<std::mutex> guard(g_eventsLock);
    g_events.push_back(code);
    return 0x7FFFFFFF;
}

inline std::vector<int> EventsSeen()
{
    std::lock_guard<std::mutex> guard(g_eventsLock);
    return g_events;
}

inline bool Seen(const std::vector<int>& events, int code)
{
    return std::find(events.begin(), events.end(), code) != events.end();
}

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
std::atomic<int> g_hookCalls(0);

// While set, the hook rewrites this file when the job comes to the other one.
std::wstring g_touchWhenAt, g_touch;

void SlowHook(const wchar_t* path)
{
    ++g_hookCalls;
    if (!g_touchWhenAt.empty() && g_touchWhenAt == path) {
        HANDLE h = CreateFileW(g_touch.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(h, "CHANGED", 7, &written, NULL);
            CloseHandle(h);
        }
    }
    const int delay = g_hookDelayMs.load();
    if (delay > 0)
        Sleep(static_cast<DWORD>(delay));
}

struct SessionSeen
{
    SdsId id;
    JBR_SESSIONINFO info;
};

class JobsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        g_hookDelayMs = 0;
        g_hookCalls = 0;
        vyxeng::CJobContext::SetObjectHook(SlowHook);
        m_tree = m_dir / L"tree";
        CreateDirectoryW(m_tree.c_str(), NULL);
    }

    void TearDown() override
    {
        g_hookDelayMs = 0;
        g_touchWhenAt.clear();
        // A job still running ends with the engine.
        EngineTest::TearDown();
        vyxeng::CJobContext::SetObjectHook(nullptr);
        vyxeng::CJobRunner::SetSchedulerInterval(1000);
    }

    // Writes a file below the tree, making its folders.
    std::wstring Put(const std::wstring& relative, const std::string& bytes, LONGLONG mtime = 0)
    {
        const std::wstring full = m_tree + L"\\" + relative;
        for (size_t i = m_tree.size() + 1; i < full.size(); ++i)
            if (full[i] == L'\\')
                CreateDirectoryW(full.substr(0, i).c_str(), NULL);
        m_dir.WriteFile(L"tree\\" + relative, bytes);
        if (mtime)
            SetModified(full, mtime);
        return full;
    }

    static void SetModified(const std::wstring& path, LONGLONG seconds)
    {
        HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << Narrow(path);
        const FILETIME ft = vyxeng::ToFileTime(seconds);
        SetFileTime(h, NULL, NULL, &ft);
        CloseHandle(h);
    }

    static void Aim(CJobScript& script, const JBR_DEVICE& device, const wchar_t* medium = L"Weekly")
    {
        script.DeviceClassId = device.classId;
        script.DeviceId = device.deviceId;
        script.DeviceName = device.name;
        script.MediaName = medium;
    }

    // A backup of the tree (with the marks given) to a medium of the device.
    std::unique_ptr<CJobScript> BackupScript(const JBR_DEVICE& device, int type = Full)
    {
        std::unique_ptr<CJobScript> s(new CJobScript());
        s->JobType = Backup;
        s->BackupType = type;
        s->BackupWriteMode = 0;  // append
        s->BackupVerify = 0;
        s->Select(m_tree.c_str());
        Aim(*s, device);
        return s;
    }

    // Saves a script in the script folder of the data root (the engine runs no other).
    std::wstring Save(CJobScript& script)
    {
        CreateDirectoryW((m_dir / L"Scripts").c_str(), NULL);
        CString path((m_dir / (L"Scripts\\job" + std::to_wstring(++m_scripts) + L".scr")).c_str());
        EXPECT_EQ(0u, script.SaveScript(path)) << "saving a job script";
        return std::wstring(path.GetString());
    }

    DWORD Start(const std::wstring& script, bool removeOnComplete = false)
    {
        std::unique_ptr<JBR_JOBINFO> job(new JBR_JOBINFO());
        wcsncpy(job->scriptPath, script.c_str(), 4095);
        job->removeOnComplete = removeOnComplete ? 1 : 0;
        return m_ctl->JbrJobStart(job.get());
    }

    // Runs a job to its end; its log comes back.
    JBR_LOG_INFO Run(CJobScript& script)
    {
        const std::wstring path = Save(script);
        const long before = NewestLog().logId;
        EXPECT_EQ(0u, Start(path)) << "JbrJobStart " << Narrow(path);
        EXPECT_TRUE(vyxtest::PumpUntil([&]() { return Idle(); }, kJobBudgetMs)) << "the job did not end";
        const JBR_LOG_INFO log = NewestLog();
        EXPECT_NE(before, log.logId) << "the job wrote a log";
        return log;
    }

    std::vector<SessionSeen> Sessions(const JBR_DEVICE& device)
    {
        std::vector<SessionSeen> all;
        SdsFind media = {}, sessions = {};
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&media));
        EXPECT_EQ(0u, m_ctl->JbrSdsAllocateFind(&sessions));
        Instance instance = {};
        SdsId mediaId = {};
        std::unique_ptr<JBR_MEDIAINFO> mi(new JBR_MEDIAINFO());
        DWORD rc = m_ctl->JbrSdsFindMediaFirst(media, -1, &instance, &mediaId, mi.get());
        while (rc == 0) {
            if (instance.hHandle == device.hSDD.hHandle) {
                SessionSeen s;
                DWORD r = m_ctl->JbrSdsFindSessionFirst(sessions, instance, &mediaId, &s.id, &s.info, 0);
                while (r == 0) {
                    all.push_back(s);
                    r = m_ctl->JbrSdsFindSessionNext(sessions, &s.id, &s.info, 0);
                }
                m_ctl->JbrSdsFindSessionClose(sessions);
            }
            rc = m_ctl->JbrSdsFindMediaNext(media, &instance, &mediaId, mi.get());
        }
        m_ctl->JbrSdsFindMediaClose(media);
        m_ctl->JbrSdsReleaseFind(media);
        m_ctl->JbrSdsReleaseFind(sessions);
        return all;
    }

    // Every file a session holds, as paths below the tree (or another folder).
    std::set<std::wstring> FilesOf(const JBR_DEVICE& device, const SdsId& session, std::wstring base = std::wstring())
    {
        if (base.empty())
            base = m_tree;
        std::set<std::wstring> files;
        const SdsStore store = OpenStore(device, session, StoreQuery);
        std::vector<std::wstring> folders(1, std::wstring());
        while (!folders.empty()) {
            const std::wstring folder = folders.back();
            folders.pop_back();
            for (const std::wstring& name : List(store, folder)) {
                const bool container = !name.empty() && name.back() == L'/';
                const std::wstring path = (folder.empty() ? L"" : folder + L"\\") + (container ? name.substr(0, name.size() - 1) : name);
                if (container)
                    folders.push_back(path);
                else if (path.size() > base.size() && _wcsnicmp(path.c_str(), base.c_str(), base.size()) == 0)
                    files.insert(path.substr(base.size() + 1));
            }
        }
        EXPECT_EQ(0u, m_ctl->JbrSdsCloseStore(store));
        return files;
    }

    // Where a redirected restore puts a file of the tree.
    std::wstring Redirected(const std::wstring& folder, const std::wstring& relative) const
    {
        return folder + L"\\" + m_tree.substr(0, 1) + m_tree.substr(2) + L"\\" + relative;
    }

    std::wstring m_tree;
    int m_scripts = 0;
};

} // namespace
