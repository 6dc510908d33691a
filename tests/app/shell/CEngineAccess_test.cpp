// The engine access of the main application, over the engine in the test process: one open
// object per process that views find, the engine's order of start and end, and a job that a page
// filled, saved and run to its end.
#include "CEngineAccess.h"
#include "CJobScript.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include "TestWait.h"

#include <gtest/gtest.h>
#include <atomic>
#include <memory>

namespace {

class EngineAccess : public testing::Test
{
protected:
    vyxtest::ScopedDataRoot m_root;
};

TEST_F(EngineAccess, OpenMakesTheProcessObjectThatCloseTakesBack)
{
    EXPECT_EQ(nullptr, CEngineAccess::Current());
    CEngineAccess engine;
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_EQ(nullptr, engine.Control());
    ASSERT_EQ(0u, engine.Open());
    EXPECT_TRUE(engine.IsOpen());
    EXPECT_EQ(&engine, CEngineAccess::Current());
    ASSERT_NE(nullptr, engine.Control());
    EXPECT_EQ(0u, engine.Control()->JbrPing());
    EXPECT_EQ(0u, engine.Open()) << "opening again keeps the open object";
    EXPECT_EQ(&engine, CEngineAccess::Current());

    // A second object of the process is refused and changes nothing.
    CEngineAccess second;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(&engine, CEngineAccess::Current());

    engine.Close();
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_EQ(nullptr, CEngineAccess::Current());
    engine.Close();  // closing twice is harmless

    // After a close the engine starts again, for this object or another.
    ASSERT_EQ(0u, second.Open());
    EXPECT_EQ(&second, CEngineAccess::Current());
    EXPECT_EQ(0u, second.Control()->JbrPing());
}

// An open begun while the caller goes on is finished by the next Open, which answers as an Open
// alone would; one that is closed without an Open ends the engine link and lets go of the object
// it allocated.
TEST_F(EngineAccess, ABegunOpenIsFinishedByOpenOrTakenBackByClose)
{
    {
        CEngineAccess engine;
        engine.BeginOpen();
        EXPECT_FALSE(engine.IsOpen());
        EXPECT_EQ(nullptr, CEngineAccess::Current()) << "nothing is the process's before the open";
        ASSERT_EQ(0u, engine.Open());
        EXPECT_EQ(&engine, CEngineAccess::Current());
        ASSERT_NE(nullptr, engine.Control());
        EXPECT_EQ(0u, engine.Control()->JbrPing());
        engine.Close();
    }
    EXPECT_EQ(static_cast<DWORD>(JBR_E_NOT_INITIALIZED), JbrDeinitControl()) << "the close ended the link";

    CEngineAccess engine;
    engine.BeginOpen();
    engine.BeginOpen();  // once begun, again is harmless
    engine.Close();
    EXPECT_EQ(nullptr, CEngineAccess::Current());
    EXPECT_EQ(static_cast<DWORD>(JBR_E_NOT_INITIALIZED), JbrDeinitControl())
        << "the begun link ended with the close, its object released (a held one keeps the engine up)";
    ASSERT_EQ(0u, engine.Open()) << "it opens again afterwards";
    EXPECT_EQ(0u, engine.Control()->JbrPing());
    engine.Close();
}

// A test's engine object, lent to the process's access: found as the process's, given back as it
// was (still usable, its link not ended), and refused while another object is open.
TEST_F(EngineAccess, AnAttachedEngineIsFoundAndGivenBackUntouched)
{
    CEngineAccess owner;
    ASSERT_EQ(0u, owner.Open());
    CControl* const lent = owner.Control();
    CEngineAccess borrower;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), borrower.Attach(lent)) << "the owner is the process's object";
    EXPECT_EQ(lent, CEngineAccess::CurrentControl());
    owner.Close();
    EXPECT_EQ(nullptr, CEngineAccess::CurrentControl());

    ASSERT_EQ(0u, JbrInitControl());
    CControl* control = NULL;
    ASSERT_EQ(0u, JbrAllocateControl(&control));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), borrower.Attach(NULL));
    EXPECT_EQ(nullptr, CEngineAccess::Current());
    ASSERT_EQ(0u, borrower.Attach(control));
    EXPECT_EQ(&borrower, CEngineAccess::Current());
    EXPECT_EQ(control, CEngineAccess::CurrentControl());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), borrower.Attach(control));
    CEngineAccess second;
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_INITIALIZED), second.Open());
    borrower.Close();
    EXPECT_EQ(nullptr, CEngineAccess::CurrentControl());
    EXPECT_EQ(0u, control->JbrPing()) << "the lent object is still its owner's";
    EXPECT_EQ(0u, JbrReleaseControl(control));
    EXPECT_EQ(0u, JbrDeinitControl());
}

TEST_F(EngineAccess, ClosedAccessStartsNothing)
{
    CEngineAccess engine;
    std::unique_ptr<CJobScript> script(new CJobScript());
    script->JobType = Backup;
    long id = -1;
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_READY), engine.StartJob(*script, &id));
    EXPECT_EQ(-1, id);
    CString path;
    EXPECT_FALSE(script->GetScriptPath(path));
}

TEST_F(EngineAccess, ScriptThatCannotBeSavedStartsNoJob)
{
    CEngineAccess engine;
    ASSERT_EQ(0u, engine.Open());
    std::unique_ptr<CJobScript> script(new CJobScript());
    script->JobType = Backup;
    script->SetScriptPath(L"\\zelq\\..\\outside.scr");  // leaves the job folder
    EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), engine.StartJob(*script));
    JBR_STATUS status = {};
    ASSERT_EQ(0u, engine.Control()->JbrGetStatus(&status));
    EXPECT_EQ(0, status.jobInProgress);
    EXPECT_EQ(0, status.queueCount);
}

// A backup job of one file onto the engine's folder device, started through the access.
void StartBackup(const std::wstring& root, CEngineAccess& engine, long* id)
{
    const std::wstring source = root + L"\\source";
    ASSERT_TRUE(CreateDirectoryW(source.c_str(), NULL));
    ASSERT_TRUE(vyxtest::WriteBytes(source + L"\\report.txt", "the data a user backs up"));
    CControl* control = engine.Control();
    ASSERT_NE(nullptr, control);
    std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
    ASSERT_EQ(0u, control->JbrGetDevices(-1, devices.get()));
    const JBR_DEVICE* local = nullptr;
    for (int i = 0; i < devices->numDevices && !local; ++i)
        if (devices->device[i].devtype == JBR_DEVTYPE_FOLDER && (devices->device[i].flags & JBR_DEVFLAG_BACKUP))
            local = &devices->device[i];
    ASSERT_NE(nullptr, local) << "the engine has no folder device";

    std::unique_ptr<CJobScript> script(new CJobScript());
    script->JobType = Backup;
    script->BackupType = Full;
    script->Select(source.c_str());
    script->DeviceClassId = local->classId;
    script->DeviceId = local->deviceId;
    script->DeviceName = local->name;
    script->MediaName = L"AccessTest";
    ASSERT_EQ(0u, engine.StartJob(*script, id));
}

// What a backup page does: fill the job, hand it over, follow it to its end.
TEST_F(EngineAccess, FilledBackupJobIsSavedRunAndLogged)
{
    CEngineAccess engine;
    ASSERT_EQ(0u, engine.Open());
    CControl* control = CEngineAccess::Current()->Control();
    long id = 0;
    ASSERT_NO_FATAL_FAILURE(StartBackup(m_root.Path(), engine, &id));
    EXPECT_GT(id, 0);

    const bool ended = vyxtest::PumpUntil([&] {
        JBR_STATUS status = {};
        return control->JbrGetStatus(&status) == 0 && !status.jobInProgress && !status.queueCount;
    }, 60000);
    ASSERT_TRUE(ended) << "the job did not end within 60 s";
    long cursor = 0;
    JBR_LOG_INFO log = {}, newest = {};
    while (control->JbrGetNextLog(&cursor, &log) == 0)
        if (log.logId >= newest.logId)
            newest = log;
    EXPECT_EQ(static_cast<long>(Backup), newest.jobType);
    EXPECT_EQ(0, newest.numErrors);
    EXPECT_EQ(1, newest.files_finished);
}

std::atomic<int> g_events(0);

long CountEvent(CControl*, int, wchar_t*, wchar_t*, wchar_t*)
{
    ++g_events;
    return 0x7FFFFFFF;  // not handled
}

// The handler registered without waiting for the engine's connection hears the engine's events,
// and a registration of the same handler afterwards keeps it.
TEST_F(EngineAccess, AHandlerRegisteredWithoutWaitingHearsTheEngine)
{
    CEngineAccess engine;
    engine.StartNotification(CountEvent);  // closed: nothing to register
    ASSERT_EQ(0u, engine.Open());
    g_events = 0;
    engine.StartNotification(CountEvent);
    engine.SetNotification(CountEvent);
    long id = 0;
    ASSERT_NO_FATAL_FAILURE(StartBackup(m_root.Path(), engine, &id));
    const DWORD kEventMs = 60000;
    EXPECT_TRUE(vyxtest::PumpUntil([] { return g_events > 0; }, kEventMs)) << "no event of the job within 60 s";
    EXPECT_TRUE(vyxtest::PumpUntil([&] {
        JBR_STATUS status = {};
        return engine.Control()->JbrGetStatus(&status) == 0 && !status.jobInProgress && !status.queueCount;
    }, kEventMs)) << "the job did not end within 60 s";
    engine.SetNotification(NULL);
    engine.Close();
}

} // namespace
