// The scripted imaging job as child processes against the engine service on the test drives:
// enumeration, image type, image backups (letters, tagged, based on a base image, credentials),
// the progress broadcasts a window here receives, the caller's cancel, and the refused scripts.
// No box answerer is installed: a box would hang the run and fail it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "DrTestDrives.h"
#include "RekovoApp.h"
#include "TestFiles.h"
#include "TestProcess.h"
#include "TestPrograms.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "secure.h"

using namespace drtest;

namespace {

// The tool under test runs as a separate child process, so what the tests can see of it is its
// exit code, the script file, the log, its broadcasts and the files on the test drives.
std::wstring Tool()
{
    return vyxtest::ProgramPath(L"DR\\Rekovo64.exe");
}

// A hidden top-level window that keeps every progress broadcast of the tool.
class Listener
{
public:
    // The static pointer is set before the window exists, so the window procedure has a target
    // from the first message on. One Listener may live at a time, because a second would take the
    // pointer over.
    Listener()
    {
        s_self = this;
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &Listener::Proc;
        wc.hInstance = ::GetModuleHandleW(NULL);
        wc.lpszClassName = L"RekovoScriptListener";
        ::RegisterClassW(&wc);
        // The window has no parent and is not message-only, because HWND_BROADCAST reaches
        // top-level windows only. Without WS_VISIBLE it never shows.
        m_hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, NULL, NULL, wc.hInstance, NULL);
    }
    // The window goes first and the pointer after it, so messages sent during destruction still
    // find a live object.
    ~Listener()
    {
        ::DestroyWindow(m_hwnd);
        s_self = nullptr;
    }
    // The values in order of arrival. They grow only while the creating thread dispatches
    // messages, so a test has to pump before it reads them.
    std::vector<WPARAM> percents;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
    {
        // Registering the same text yields the same message number in the tool's process and in
        // this one, which is why the number is asked for at run time and kept.
        static const UINT percent = ::RegisterWindowMessageW(L"WM_KESTRKVO_PERCENTDONE");
        if (msg == percent && s_self)
            s_self->percents.push_back(w);
        return ::DefWindowProcW(hwnd, msg, w, l);
    }
    static Listener* s_self;
    HWND m_hwnd;
};
Listener* Listener::s_self = nullptr;

// A password enciphered as the script's writer does it: Blowfish under the key text's 7-byte key,
// the UTF-8 bytes in blocks of eight (the last filled with zeros), as hexadecimal digits.
class Encipher : public CSecure
{
public:
    explicit Encipher(const CString& key) : CSecure(TYPE_BLOWFISH_7, FALSE, key) {}
    // Returns two upper-case digits per enciphered byte. The 12 UTF-8 bytes used below are filled
    // to 16, which makes two blocks and 32 digits; an empty text gives an empty result.
    std::wstring Hex(const std::string& utf8)
    {
        std::string bytes = utf8;
        // Rounds up to a multiple of eight: 12 bytes give (12 + 7) / 8 * 8 = 16, while 16 bytes
        // stay 16 and get no extra block. The loop below would otherwise read past the end of the
        // last block.
        bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
        std::wstring hex;
        for (size_t i = 0; i < bytes.size(); i += 8) {
            unsigned char block[8];
            m_pEncryptor->TransformBlock(reinterpret_cast<const unsigned char*>(bytes.data() + i), block);
            for (unsigned char b : block) {
                wchar_t two[3];
                // The buffer holds two digits and the terminating zero.
                swprintf(two, 3, L"%02X", b);
                hex += two;
            }
        }
        return hex;
    }
};

class ScriptedJobTest : public ::testing::Test
{
protected:
    // The service is installed once for the suite and not per test, so the tests share it and must
    // leave nothing behind but what SetUp and TearDown clear.
    static void SetUpTestSuite() { ASSERT_EQ(0u, vyxtest::RunProgram(Tool(), L"-install")); }
    static void TearDownTestSuite() { EXPECT_EQ(0u, vyxtest::RunProgram(Tool(), L"-uninstall")); }
    // Both drives start empty and the log starts absent, so a file or log line a test finds comes
    // from its own run.
    void SetUp() override
    {
        Empty(kSource);
        Empty(kStore);
        ::DeleteFileW(Log().c_str());
    }
    void TearDown() override
    {
        Empty(kSource);
        Empty(kStore);
    }
    // The tool's main log in the test's log folder, as narrow text.
    std::wstring Log() const { return logs.Path() + L"\\_DR.log"; }
    std::string MainLog() const { return Narrow(vyxtest::ReadBytes(Log())); }
    // Keeps the low byte of each little-endian UTF-16 unit and drops an odd last byte. That is
    // enough to search for ASCII text; a character above U+00FF comes out as something else.
    static std::string Narrow(const std::string& utf16)
    {
        std::string s;
        for (size_t i = 0; i + 1 < utf16.size(); i += 2)
            s += utf16[i];
        return s;
    }
    // The file name is the same for each call, so read the answers of one script before writing
    // the next.
    std::wstring Script(const std::string& body) { return dir.WriteFile(L"drparams.tmp", "[drparams]\r\n" + body); }
    // Returns the tool's exit code. Pass pump as true when a Listener must receive broadcasts
    // during the run, since its window belongs to the waiting thread. The paths are quoted because
    // they may hold blanks.
    DWORD Run(const std::wstring& script, bool pump = false)
    {
        return vyxtest::RunProgram(Tool(), L"-input \"" + script + L"\" -logpath=\"" + logs.Path() + L"\"", 300000, pump);
    }
    static std::wstring Value(const std::wstring& script, const wchar_t* section, const wchar_t* key)
    {
        // Reads the answers with the application's own INI reader, whose section and key come
        // before the file.
        return CRekovoApp::ReadIniString(section, key, script);
    }
    vyxtest::TempDir dir, logs;
};

}  // namespace

TEST_F(ScriptedJobTest, EnumerationWritesEveryDiskAndItsVolumes)
{
    // The tool writes its answers into the script file itself, so the same path is read back after
    // the run.
    const std::wstring script = Script("command=2\r\nsyncsend=20261216083000\r\n");
    ASSERT_EQ(0u, Run(script));
    EXPECT_EQ(L"20261216083000", Value(script, L"drparams", L"syncrecv"));
    EXPECT_FALSE(Value(script, L"drobjects", L"DRV0.id").empty());
    // A position of zero means the line starts with this text; a missing key would give npos and
    // fail.
    EXPECT_EQ(0u, Value(script, L"drobjects", L"DRV0.all").find(L"Disk 0: "));
    // The test drives are volumes of disk 0: the source is one of them, with its line and id.
    bool source = false;
    // The volume's index on the disk is not fixed, so DRV0VOL0 to DRV0VOL25 are tried until a line
    // names R: and has an id as well.
    for (int v = 0; v < 26 && !source; ++v) {
        const std::wstring key = L"DRV0VOL" + std::to_wstring(v);
        source = Value(script, L"drobjects", (key + L".all").c_str()).find(L"(R:)") != std::wstring::npos &&
                 !Value(script, L"drobjects", (key + L".id").c_str()).empty();
    }
    EXPECT_TRUE(source);
    EXPECT_EQ("\xFF\xFE", vyxtest::ReadBytes(script).substr(0, 2)) << "the answers are written into a UTF-16 file";
}

TEST_F(ScriptedJobTest, RefusedScriptsEndWithTwoAndNoEcho)
{
    // The script's keys after the section line, and a piece of the log line that tells why it was
    // refused. The exit code is the same for each refusal, so the log is what tells the cases
    // apart.
    struct Case { const char* body; const char* logged; };
    const Case cases[] = {
        { "command=1\r\nsyncsend=1\r\n", "RunScriptedImgType : BaseFile cannot be empty" },
        { "command=7\r\nsyncsend=1\r\n", "RekovoApp::ParseScript - Unknown command" },
        { "command=0\r\nsyncsend=1\r\noutput=T:\\x.qxf\r\n", "ReadBackupScript: no selection" },
        { "command=0\r\nsyncsend=1\r\nsels=R:\r\n", "ReadBackupScript: no output" },
        { "command=0\r\nsyncsend=1\r\nsels=Q:\r\noutput=T:\\x.qxf\r\n", "the selection chooses nothing" },
        { "command=0\r\nsyncsend=1\r\ntagged=1\r\nsels=0\r\n0=NOT-THIS-DISK\r\noutput=T:\\x.qxf\r\n",
          "disk or volume of the selection was not found" },
    };
    // The log is deleted before each run, or a line from an earlier case could satisfy the search.
    for (const Case& c : cases) {
        ::DeleteFileW(Log().c_str());
        const std::wstring script = Script(c.body);
        EXPECT_EQ(2u, Run(script)) << c.body;
        EXPECT_TRUE(Value(script, L"drparams", L"syncrecv").empty()) << c.body;
        EXPECT_NE(std::string::npos, MainLog().find(c.logged)) << c.body;
    }
    // Four of the cases name this output, and none of them may have created it.
    EXPECT_FALSE(FileExists(StorePath(L"x.qxf")));
    // A script that does not exist ends with the same code as one that is refused for its content.
    EXPECT_EQ(2u, vyxtest::RunProgram(Tool(), L"-input \"" + dir.Path() + L"\\missing.ini\""));
    EXPECT_EQ(2u, vyxtest::RunProgram(Tool(), L"-input missing.ini")) << "a path without quotes";
}

TEST_F(ScriptedJobTest, ImageBackupThenTheImageTypeThenADifferentialOnIt)
{
    Put(kSource, L"a\\one.txt", "first");
    Put(kSource, L"two.bin", std::string(300000, 't'));
    // Created before the tool starts, so the early broadcasts are not missed.
    Listener listener;
    const std::wstring full = StorePath(L"full.qxf");
    const std::wstring script = Script("command=0\r\nsyncsend=s1\r\nsels=R:\r\nimgtype=0\r\ncompress=1\r\nverify=1\r\noutput=" +
                                       vyxtest::U8(full) + "\r\n");
    ASSERT_EQ(0u, Run(script, true));
    EXPECT_EQ(L"s1", Value(script, L"drparams", L"syncrecv"));
    EXPECT_TRUE(FileExists(full));
    // The tool may have exited while its last broadcast still waits in this thread's queue, so
    // messages are dispatched for up to five more seconds.
    vyxtest::PumpUntil([&] { return !listener.percents.empty() && listener.percents.back() == 100; }, 5000);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(listener.percents.empty());
    EXPECT_EQ(100u, listener.percents.back()) << "one last 100 after success";

    const std::wstring type = Script("command=1\r\nsyncsend=s2\r\nbasimg=" + vyxtest::U8(full) + "\r\n");
    ASSERT_EQ(0u, Run(type));
    EXPECT_EQ(L"0", Value(type, L"drparams", L"imgtype")) << "used sectors";
    EXPECT_EQ(L"s2", Value(type, L"drparams", L"syncrecv"));

    // imgtype 3 takes the base image's type; a tagged token names the source by its identifier.
    Put(kSource, L"three.txt", "new");
    // The volume's id is taken from a fresh enumeration, as it differs between machines.
    const std::wstring enumerate = Script("command=2\r\nsyncsend=e\r\n");
    ASSERT_EQ(0u, Run(enumerate));
    std::wstring id;
    for (int v = 0; v < 26 && id.empty(); ++v) {
        const std::wstring key = L"DRV0VOL" + std::to_wstring(v);
        if (Value(enumerate, L"drobjects", (key + L".all").c_str()).find(L"(R:)") != std::wstring::npos)
            id = Value(enumerate, L"drobjects", (key + L".id").c_str());
    }
    ASSERT_FALSE(id.empty());
    const std::wstring diff = StorePath(L"diff.qxd");
    // With tagged=1 the entry in sels is a token, here 0.0, and the key of that name holds the
    // volume's id. The base image is the full one made above, so that step must have succeeded
    // first.
    const std::wstring based = Script("command=0\r\nsyncsend=s3\r\ntagged=1\r\nsels=0.0\r\n0.0=" + vyxtest::U8(id) +
                                      "\r\nbkptype=1\r\nimgtype=3\r\nbasimg=" + vyxtest::U8(full) + "\r\noutput=" +
                                      vyxtest::U8(diff) + "\r\n");
    ASSERT_EQ(0u, Run(based));
    EXPECT_TRUE(FileExists(diff));
    // The differential was requested with type 3, yet its own type reads as 0, the type of the
    // full image it is based on.
    const std::wstring diffType = Script("command=1\r\nsyncsend=s4\r\nbasimg=" + vyxtest::U8(diff) + "\r\n");
    ASSERT_EQ(0u, Run(diffType));
    EXPECT_EQ(L"0", Value(diffType, L"drparams", L"imgtype")) << "the base image's type";
}

TEST_F(ScriptedJobTest, CredentialsReachTheEngineAndThePasswordIsNeverLogged)
{
    Encipher cipher(L"W4t]");
    const std::wstring hex = cipher.Hex("S3cret-p\xC3\xA4ss");
    // The round trip through the program's own decipher routine shows that the zeros of the last
    // block are dropped again and that the two-byte UTF-8 letter survives.
    EXPECT_EQ(L"S3cret-p\u00E4ss", rekovo::DecipherPassword(hex, L"W4t]"));
    // A different key must not give the password, which shows that the key takes part in the
    // result.
    EXPECT_NE(L"S3cret-p\u00E4ss", rekovo::DecipherPassword(hex, L"other"));

    Put(kSource, L"c.txt", "credentials");
    const std::wstring image = StorePath(L"cred.qxf");
    const std::wstring script = Script("command=0\r\nsyncsend=c\r\nsels=R:\r\ndevDomain=WORKGROUP\r\ndevUsername=backup\r\n"
                                       "devPassword=" + vyxtest::U8(hex) + "\r\noutput=" + vyxtest::U8(image) + "\r\n");
    ASSERT_EQ(0u, Run(script));
    EXPECT_TRUE(FileExists(image));
    // Searches for the ASCII start of the password, because the narrowed log would not hold its
    // umlaut as UTF-8.
    EXPECT_EQ(std::string::npos, MainLog().find("S3cret")) << "the password never reaches the log";
}

TEST_F(ScriptedJobTest, CancelAbortsTheImageAndEndsWithOne)
{
    // A sparse file of 6 GiB gives the image enough to read that the cancel arrives while it is
    // still running, without writing that much data first.
    PutSparse(kSource, L"huge.bin", 6ull << 30, { { 0, "x" } });
    Listener listener;
    const std::wstring image = StorePath(L"cancelled.qxf");
    const std::wstring script = Script("command=0\r\nsyncsend=k\r\nsels=R:\r\noutput=" + vyxtest::U8(image) + "\r\n");
    // Started without waiting, because the test has to act while the tool runs.
    HANDLE tool = vyxtest::StartProgram(Tool(), L"-input \"" + script + L"\" -logpath=\"" + logs.Path() + L"\"");
    ASSERT_TRUE(tool != NULL);
    // The first broadcast shows that the image is under way; a cancel posted earlier might find no
    // one listening.
    ASSERT_TRUE(vyxtest::PumpUntil([&] { return !listener.percents.empty(); }, 120000)) << "progress broadcasts";
    ::PostMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"WM_KESTRKVO_CANCELLED"), 0, 0);
    // A wait of zero milliseconds only polls the process, so messages keep being dispatched until
    // it ends.
    ASSERT_TRUE(vyxtest::PumpUntil([&] { return ::WaitForSingleObject(tool, 0) == WAIT_OBJECT_0; }, 120000));
    DWORD code = 0;
    ::GetExitCodeProcess(tool, &code);
    ::CloseHandle(tool);
    // One stands for a cancelled image, as distinct from zero for success and two for a refused
    // script.
    EXPECT_EQ(1u, code);
    EXPECT_FALSE(FileExists(image)) << "no image that looks whole";
    // Neither the final name nor the name with .part may be left on the drive.
    EXPECT_FALSE(FileExists(image + L".part"));
    EXPECT_EQ(L"k", Value(script, L"drparams", L"syncrecv")) << "a cancelled image still echoes the stamp";
    // The earlier percentages stay in the list, so a 100 at any point of the run would be found.
    for (WPARAM p : listener.percents)
        EXPECT_NE(100u, p) << "no final 100 after a cancel";
    EXPECT_NE(std::string::npos, MainLog().find("Scripted image cancelled by the caller"));
}
