// Job start: a saved script goes to the engine with no schedule and the caller's
// remove-on-complete flag and brings the Status view to the front; a refusal leaves the view and
// shows the code with the engine's text in one box.
#include "StatusTestSupport.h"
#include "AppTestSupport.h"
#include "CMsgBox.h"
#include "StartJobNow.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include <memory>

using namespace statustest;

namespace {

class StartJobNowTest : public StatusTest
{
protected:
    // Starts the script, checks the engine's record of the running job, waits for its end.
    void StartAndFinish(const std::wstring& script, BOOL bRemove)
    {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        ASSERT_EQ(0u, StartJobNow(script.c_str(), bRemove));
        EXPECT_TRUE(answers.Boxes().empty()) << "no box for a started job";
        EXPECT_EQ(m_pStatus, m_pFrame->GetCurrentView()) << "the Status view in front";
        std::unique_ptr<JBR_JOBINFO> info(new JBR_JOBINFO());
        ASSERT_EQ(0u, Engine()->JbrJobGetInfo(info.get())) << "the job runs (paced)";
        EXPECT_EQ(0, info->schId) << "no schedule";
        EXPECT_EQ(bRemove ? 1 : 0, info->removeOnComplete);
        EXPECT_NE(0, info->jobId);
        EXPECT_TRUE(vyxtest::WaitUntil([&] { return JobIdle(); }, vyxtest::budget::kJobMs, "the end of the job"));
    }
};

TEST_F(StartJobNowTest, StartsASavedScriptBringsTheStatusViewAndRemovesTheScriptOnlyWhenAsked)
{
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 5, 1000);
    PaceJobs(200);
    for (BOOL bRemove : {TRUE, FALSE}) {
        ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_WELCOME));
        const std::wstring script = SaveBackupScript(dir.Path() + L"\\tree");
        ASSERT_FALSE(script.empty());
        StartAndFinish(script, bRemove);
        EXPECT_EQ(!bRemove, vyxtest::Exists(script)) << "removeOnComplete " << bRemove;
        EXPECT_NE(std::string::npos, LogText(NewestLog().logId).find("completed successfully"));
        ::DeleteFileW(script.c_str());
    }
}

TEST_F(StartJobNowTest, ARefusedStartLeavesTheViewAndShowsTheCodeWithTheEnginesText)
{
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 1, 10);
    // A script the engine takes only from the product's script folders, here copied out of them.
    const std::wstring saved = SaveBackupScript(dir.Path() + L"\\tree");
    const std::wstring outside = dir.Path() + L"\\outside.scr";
    ASSERT_TRUE(::CopyFileW(saved.c_str(), outside.c_str(), FALSE));
    ::DeleteFileW(saved.c_str());
    const std::wstring missing = ScriptFolder() + L"\\missing-status-test.scr";
    std::wstring tooLong = ScriptFolder() + L"\\";
    while (tooLong.size() < 4096)
        tooLong += L"x";
    const struct
    {
        std::wstring path;
        DWORD code;
    } cases[] = {{outside, JBR_E_INVALID_ARGUMENT}, {missing, JBR_E_UNKNOWN_OBJECT}, {tooLong, JBR_E_TEXT_TOO_LONG}};
    for (const auto& c : cases) {
        vyxtest::MessageBoxAnswerer answers(IDOK);
        EXPECT_EQ(c.code, StartJobNow(c.path.c_str(), TRUE)) << vyxtest::U8(c.path.substr(0, 200));
        EXPECT_EQ(m_pPlain, m_pFrame->GetCurrentView()) << "the view stays";
        ASSERT_EQ(1u, answers.Boxes().size());
        const std::wstring text = answers.Boxes()[0].text;
        EXPECT_EQ(std::wstring(CMsgBox::ErrorCodeText(c.code).GetString()), text);
        CString number;
        number.Format(L"0x%08X", static_cast<unsigned>(c.code));  // the hexadecimal the engine documents
        EXPECT_EQ(0u, text.find(std::wstring(L"Error ") + number.GetString() + L" - ")) << vyxtest::U8(text);
        EXPECT_GT(text.size(), std::wstring(L"Error ").size() + number.GetLength() + 3) << "the engine's text follows";
        EXPECT_EQ(L"Error", answers.Boxes()[0].caption);
        EXPECT_TRUE(JobIdle());
    }
    EXPECT_TRUE(vyxtest::Exists(outside)) << "a refused script stays where it was";
    ::DeleteFileW(outside.c_str());
}

} // namespace

namespace {

// The quota of the status bar's device as the engine's web file gives it (section Device0).
void WriteQuota(const char* pszDevice, DWORD dwQuota, DWORD dwUsed)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$web.ini", &profile));
    SvcPutProfileString(profile, "Device0", "deviceName", pszDevice);
    SvcPutProfileDword(profile, "Device0", "QuotaSize", dwQuota);
    SvcPutProfileDword(profile, "Device0", "UsedSpace", dwUsed);
    SvcReleaseProfile(profile);
}

TEST_F(StartJobNowTest, TheQuotaInTheStatusBarIsReadAgainWhenTheJobEnds)
{
    vyxtest::TempDir dir;
    MakeTree(dir.Path() + L"\\tree", 5, 1000);
    PaceJobs(200);
    ASSERT_NO_FATAL_FAILURE(WriteQuota("Quota Store", 1000000, 100000));
    theApp.ShowDeviceQuota(L"Quota Store", TRUE);
    CXTPStatusBar* pBar = m_pFrame->GetStatusBar();
    auto quotaText = [&] { return std::wstring(pBar->GetPaneText(pBar->CommandToIndex(ID_PANE_QUOTA_TEXT))); };
    EXPECT_EQ(L"10% used (97.66 MB of 976.56 MB)", quotaText());

    const std::wstring script = SaveBackupScript(dir.Path() + L"\\tree");
    ASSERT_FALSE(script.empty());
    vyxtest::MessageBoxAnswerer answers(IDOK);
    ASSERT_EQ(0u, StartJobNow(script.c_str(), TRUE));
    // The engine's job notification has the view refresh (no dispatcher here).
    EXPECT_TRUE(vyxtest::WaitUntil([&] {
        m_pStatus->Refresh();
        return m_pStatus->IsPolling() != FALSE;
    }, vyxtest::budget::kJobMs, "the view following the job"));
    // The store's figures change while the job runs; the bar shows them once it has ended.
    ASSERT_NO_FATAL_FAILURE(WriteQuota("Quota Store", 1000000, 950000));
    EXPECT_EQ(L"10% used (97.66 MB of 976.56 MB)", quotaText()) << "not read while the job runs";
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return JobIdle() && !m_pStatus->IsPolling(); }, vyxtest::budget::kJobMs, "the end of the job"));
    EXPECT_EQ(L"95% used (927.73 MB of 976.56 MB)", quotaText());
    EXPECT_EQ(RGB(255, 0, 0), AppState(theApp).QuotaProgress().GetColor());

    theApp.ShowDeviceQuota(L"", FALSE);
    char path[SVC_MAX_PATH] = "";
    ASSERT_EQ(0u, SvcGetPathName(path, SVC_FOLDER_CONFIG, "$prefix$web.ini"));
    ::DeleteFileW(vyxtest::FromU8(path).c_str());
}

} // namespace
