// The hand-off against the imaging tool itself: the program folder's DR\Rekovo64.exe with its
// engine service on the test drives answers the enumeration and the image type of an image it
// made, through the file the application hands it.
#include "ServicesTestSupport.h"
#include "AppTestSupport.h"
#include "RekovoHandOff.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"

using namespace servicestest;

namespace {

std::wstring Tool()
{
    return vyxtest::ProgramPath(L"DR\\Rekovo64.exe");
}

std::wstring ReadToolProfile(const std::wstring& file, const wchar_t* section, const wchar_t* key)
{
    wchar_t value[1024] = L"";
    GetPrivateProfileStringW(section, key, L"<none>", value, 1024, file.c_str());
    return value;
}

class RekovoToolTest : public ServicesTest
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, vyxtest::RunProgram(Tool(), L"-install")); }
    static void TearDownTestSuite() { EXPECT_EQ(0u, vyxtest::RunProgram(Tool(), L"-uninstall")); }
    void SetUp() override
    {
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        AppState(App()).ProgramFolder() = vyxtest::ProgramFolder().c_str();
        m_file = std::wstring(GetHandOffFilePath());
        ASSERT_FALSE(m_file.empty());
        CreateDirectoryW(m_file.substr(0, m_file.find_last_of(L'\\')).c_str(), NULL);
    }
    void TearDown() override
    {
        DeleteFileW(m_image.c_str());
        DeleteFileW(m_file.c_str());
        ServicesTest::TearDown();
    }
    std::wstring m_file;
    const std::wstring m_image = L"T:\\handoff-test.qxf";
};

}  // namespace

TEST_F(RekovoToolTest, TheToolAnswersTheEnumerationAndTheImageType)
{
    CString file;
    ASSERT_TRUE(App().RunRekovoTool(2, file, NULL)) << "the tool echoes the time stamp";
    EXPECT_EQ(m_file, std::wstring(file));
    EXPECT_EQ(0u, ReadToolProfile(m_file, L"drobjects", L"DRV0.all").find(L"Disk 0: "));
    bool source = false;
    for (int v = 0; v < 26 && !source; ++v) {
        const std::wstring key = L"DRV0VOL" + std::to_wstring(v);
        source = ReadToolProfile(m_file, L"drobjects", (key + L".all").c_str()).find(L"(R:)") != std::wstring::npos &&
                 ReadToolProfile(m_file, L"drobjects", (key + L".id").c_str()) != L"<none>";
    }
    EXPECT_TRUE(source) << "the test drive R: with its identifier";

    // An image the tool's scripted backup makes, then its type through the hand-off.
    vyxtest::TempDir dir;
    const std::wstring script =
        dir.WriteFile(L"backup.tmp", "[drparams]\r\ncommand=0\r\nsyncsend=b\r\nsels=R:\r\nimgtype=0\r\noutput=" + vyxtest::U8(m_image) + "\r\n");
    ASSERT_EQ(0u, vyxtest::RunProgram(Tool(), L"-input \"" + script + L"\"", 300000));
    ASSERT_TRUE(vyxtest::Exists(m_image));
    ASSERT_TRUE(App().RunRekovoTool(1, file, m_image.c_str()));
    EXPECT_EQ(L"0", ReadToolProfile(m_file, L"drparams", L"imgtype")) << "used sectors";
    // A base image that is not there: the tool answers, with no type.
    const std::wstring missing = L"T:\\no-such-image.qxf";
    App().RunRekovoTool(1, file, missing.c_str());
    EXPECT_NE(L"0", ReadToolProfile(m_file, L"drparams", L"imgtype"));
}
