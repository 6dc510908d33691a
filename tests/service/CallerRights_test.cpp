// Files of a client's choosing through the engine service: every call that opens one does so
// with the client's own rights (a debug line of the engine names the token it held), and the
// hostile spellings of a path are refused over COM as in the engine, at once, changing nothing.
#include "VyxEngine.h"
#include "VyxCallerFiles.h"
#include "Vyxw32sup.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <functional>
#include <vector>
#include "BEngine.h"
#include "ServiceFixture.h"
#include "TestWait.h"
#include "TestFiles.h"
#include "TestTempDir.h"

using vyxtest::ComRef;
using vyxtest::U8;

namespace {

// A call that must answer at once (a device that never answers would block it for ever).
const DWORD kAnswerMs = 10000;
// The engine's debug level of the lines on callers' files.
const DWORD kCallerFilesLevel = 42;

std::string Hex(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::wstring Wide(const std::string& text)
{
    wchar_t buf[4096];
    return SvcUtf8ToUnicode(buf, 4096, text.c_str()) ? std::wstring(buf) : std::wstring();
}

class CallerRightsTest : public vyxtest::ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        ASSERT_EQ(S_OK, vyxtest::CreateLocal(CLSID_BControl, IID_IControl, reinterpret_cast<void**>(&m_control)));
        // The engine's lines on callers' files, in the debug log of the service's data root.
        HSVCPROFILE sys = NULL;
        ASSERT_EQ(0u, SvcAllocateSystemProfile(&sys));
        SvcPutProfileDword(sys, "DebugLevels", "debug.42", kCallerFilesLevel);
        SvcReleaseSystemProfile(sys);
        char log[MAX_PATH] = {};
        ASSERT_EQ(0u, SvcGetPathName(log, SVC_FOLDER_DEBUG, "syslog.txt"));
        m_log = Wide(log);
        m_logStart = vyxtest::ReadBytes(m_log).size();
        CreateDirectoryW((m_dir / L"Outside").c_str(), NULL);
        CreateDirectoryW((m_dir / L"Inside").c_str(), NULL);
        m_dir.WriteFile(L"Outside\\secret.txt", "secret");
        m_source = m_dir.WriteFile(L"Inside\\source.txt", "the client's file");
        m_outside = vyxtest::ReadBytes(m_dir / L"Outside\\secret.txt");
        ASSERT_TRUE(LocalDevice(m_local));
    }
    void TearDown() override
    {
        HSVCPROFILE sys = NULL;
        if (SvcAllocateSystemProfile(&sys) == 0) {
            SvcRemoveProfileKey(sys, "DebugLevels", "debug.42");
            SvcReleaseSystemProfile(sys);
        }
        if (m_control.get() != NULL)
            RemoveMedium();
        m_control.Reset();
        ServiceTest::TearDown();
    }

    // The test's medium goes with it: the service's data is shared by the tests that follow, and
    // a session left on the local device would be the first that they list.
    void RemoveMedium()
    {
        SdsFind find = {};
        if (m_control->Sds_AllocateFind(&find) != S_OK)
            return;
        std::vector<SdsId> ids;
        std::unique_ptr<JBR_MEDIAINFO> info(new JBR_MEDIAINFO());
        Instance hSDD = {};
        SdsId id = {};
        for (HRESULT hr = m_control->Sds_FindMediaFirst(find, -1, &hSDD, &id, info.get()); hr == S_OK;
             hr = m_control->Sds_FindMediaNext(find, &hSDD, &id, info.get()))
            if (hSDD.hHandle == m_local.hSDD.hHandle && m_medium == info->mediaName)
                ids.push_back(id);
        m_control->Sds_FindMediaClose(find);
        m_control->Sds_ReleaseFind(find);
        for (SdsId& medium : ids)
            EXPECT_EQ(S_OK, m_control->Sds_DeleteMedia(m_local.hSDD, &medium)) << U8(m_medium);
    }

    bool LocalDevice(JBR_DEVICE& out)
    {
        std::unique_ptr<JBR_DEVICES> list(new JBR_DEVICES());
        if (m_control->Sds_GetDevices(-1, list.get()) != S_OK)
            return false;
        for (long i = 0; i < static_cast<long>(list->numDevices); ++i)
            if (!(list->device[i].flags & JBR_DEVFLAG_DELETE) && list->device[i].devtype == JBR_DEVTYPE_FOLDER) {
                out = list->device[i];
                return true;
            }
        return false;
    }

    HRESULT Open(DeviceMode mode, SdsId& session, SdsStore& store)
    {
        JBR_MEDIAINFO m = {};
        m.version = 1;
        wcscpy(m.mediaName, m_medium.c_str());
        JBR_SESSIONINFO s = {};
        s.version = 1;
        s.setID = 1000;
        wcscpy(s.BackupSetName, L"Caller");
        wcscpy(s.strBkpType, L"F");
        SdsId device = m_local.deviceId;
        JBR_SESSIONINFO none = {};  // the record crosses by reference: an empty one where no session is made
        return m_control->Sds_OpenDevice(m_local.hSDD, &device, &session, mode, &m, mode == DeviceAppend ? &s : &none, &store);
    }

    // Runs a COM call on a thread of the multithreaded apartment; false when it did not answer.
    static bool AnswersAtOnce(const std::function<HRESULT()>& call, HRESULT& hr)
    {
        std::shared_ptr<HRESULT> answer = std::make_shared<HRESULT>(E_FAIL);
        if (!vyxtest::EndsWithin([answer, call]() {
                CoInitializeEx(NULL, COINIT_MULTITHREADED);
                *answer = call();
                CoUninitialize();
            }, kAnswerMs))
            return false;
        hr = *answer;
        return true;
    }

    // The engine's lines on callers' files written since the test began.
    std::vector<std::string> CallerLines()
    {
        const std::string all = vyxtest::ReadBytes(m_log);
        std::vector<std::string> lines;
        size_t at = m_logStart;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = all.substr(at, end - at);
            if (line.find("Caller's file") != std::string::npos)
                lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }

    std::vector<std::wstring> Hostile()
    {
        const std::wstring out = m_dir / L"Outside\\secret.txt";
        return {
            m_dir / L"Inside\\..\\Outside\\secret.txt",
            L"secret.txt",
            L"..\\Outside\\secret.txt",
            m_dir.Path().substr(0, 2) + L"Outside\\secret.txt",
            m_dir.Path().substr(2) + L"\\Outside\\secret.txt",
            L"\\\\?\\" + m_dir.Path() + L"\\Inside\\..\\Outside\\secret.txt",
            L"\\\\.\\" + out,
            out + L":stream",
            out + L".",
            out + L" ",
            m_dir / L"Outside\\COM1",
            m_dir / L"Outside\\NUL.scr",
            m_dir / L"Outside\\LPT1.txt",
            m_dir / L"Outside\\CON",
            L"\\\\.\\COM1",
        };
    }

    ComRef<IControl> m_control;
    vyxtest::TempDir m_dir;
    std::wstring m_log;
    size_t m_logStart = 0;
    std::wstring m_source;
    std::string m_outside;
    JBR_DEVICE m_local = {};
    std::wstring m_medium = L"Caller-" + std::to_wstring(GetCurrentProcessId());
};

TEST_F(CallerRightsTest, StoreAndRecoverOpenTheClientsFilesWithTheClientsRights)
{
    SdsId session = {};
    SdsStore store = {};
    ASSERT_EQ(S_OK, Open(DeviceAppend, session, store));
    LONGLONG size = 0, position = 0;
    ASSERT_EQ(S_OK, m_control->Sds_StoreObject(store, L"C:\\Caller\\file.txt", m_source.c_str(), FILE_ATTRIBUTE_ARCHIVE, &size, 1000, &position));
    EXPECT_EQ(17, size);
    size_t refused = 0;
    int n = 0;
    for (const std::wstring& access : Hostile()) {
        const std::wstring object = L"C:\\Caller\\h" + std::to_wstring(++n) + L".txt";
        LONGLONG s = 0, p = 0;
        HRESULT hr = S_OK;
        IControl* control = m_control.get();
        ASSERT_TRUE(AnswersAtOnce([&]() { return control->Sds_StoreObject(store, object.c_str(), access.c_str(), FILE_ATTRIBUTE_ARCHIVE, &s, 1000, &p); }, hr))
            << U8(access) << ": no answer";
        EXPECT_EQ(Hex(static_cast<HRESULT>(JBR_E_PATH_REFUSED)), Hex(hr)) << U8(access);
        refused += hr == static_cast<HRESULT>(JBR_E_PATH_REFUSED);
    }
    ASSERT_EQ(S_OK, m_control->Sds_CloseDevice(store));

    SdsStore recover = {};
    ASSERT_EQ(S_OK, Open(DeviceRecover, session, recover));
    const std::wstring target = m_dir / L"Inside\\back.txt";
    ASSERT_EQ(S_OK, m_control->Sds_RecoverObject(recover, L"C:\\Caller\\file.txt", target.c_str(), 0, &size, 0, position, 0, 0));
    EXPECT_EQ("the client's file", vyxtest::ReadBytes(target));
    for (const std::wstring& t : Hostile()) {
        LONGLONG s = 0;
        HRESULT hr = S_OK;
        IControl* control = m_control.get();
        ASSERT_TRUE(AnswersAtOnce([&]() { return control->Sds_RecoverObject(recover, L"C:\\Caller\\file.txt", t.c_str(), 0, &s, 0, position, 0, 0); }, hr))
            << U8(t) << ": no answer";
        EXPECT_EQ(Hex(static_cast<HRESULT>(JBR_E_PATH_REFUSED)), Hex(hr)) << U8(t);
        refused += hr == static_cast<HRESULT>(JBR_E_PATH_REFUSED);
    }
    EXPECT_EQ(S_OK, m_control->Sds_CloseDevice(recover));
    EXPECT_EQ(m_outside, vyxtest::ReadBytes(m_dir / L"Outside\\secret.txt"));
    RecordProperty("paths_refused_over_com", static_cast<int>(refused));

    // The source was read and the target written with an impersonation token of the client's,
    // never with the service's own.
    bool read = false, written = false;
    for (const std::string& line : CallerLines()) {
        EXPECT_EQ(std::string::npos, line.find("the process's rights")) << line;
        if (line.find("with the client's rights (impersonation") == std::string::npos)
            continue;
        read = read || (line.find("source.txt for read") != std::string::npos);
        written = written || (line.find("back.txt") != std::string::npos && line.find("for write") != std::string::npos);
    }
    EXPECT_TRUE(read) << "no line for the stored source in " << U8(m_log);
    EXPECT_TRUE(written) << "no line for the recovered target in " << U8(m_log);
}

} // namespace
