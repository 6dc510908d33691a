// The application's defaults (across a save, per job type of a new script, the run-as account),
// the online device (none, one or two; set up through the device library's dialog, a second one
// refused with 5194; the icon from the device's file or the resource), and the quota display in
// the status bar with its texts and colours.
#include "ServicesTestSupport.h"
#include "AppTestSupport.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "ShellIds.h"
#include "ShellServicesIds.h"
#include "TestFiles.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "../../../../platform/engine/devcfg/VyxDevCfg.h"
#include "../../../platform/engine/remote/RemoteServers.h"
#include "VyxEngineCodes.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"
#include <map>
#include <memory>
#include <shlobj.h>
#include <thread>
#define SECURITY_WIN32
#include <security.h>

using namespace servicestest;

namespace {

// The device library's questions, answered: the store's name, nothing else.
struct StoreAnswers
{
    // A new StoreAnswers restores this name, so a device made without setting another one is
    // called this, and the icon tests build their folder path from the same name.
    std::wstring name = L"Zelq Online";
    bool cancel = false;
    // Counts questions, not devices. A test reads it before and after a call to tell whether the
    // library asked anything at all.
    int asked = 0;
};
StoreAnswers g_answers;

// SetPrompt(true) hands this function to the device library, which then calls it in place of its
// own dialogs. FALSE stands for a user who cancels; TRUE means that the answer buffer has been
// filled.
BOOL AnswerStore(void*, HWND, const wchar_t*, const wchar_t* question, wchar_t* answer, size_t capacity, BOOL)
{
    // Counted before the cancel check, so a cancelled question still shows up in the total.
    g_answers.asked++;
    if (g_answers.cancel)
        return FALSE;
    // A question that matches neither text below is answered with this empty string and still
    // returns TRUE.
    std::wstring text;
    const std::wstring q = question;
    if (q.find(L"name of the online") != std::wstring::npos)
        text = g_answers.name;
    else if (q.find(L"TLS") != std::wstring::npos)
        text = L"no";
    // With _TRUNCATE an answer longer than the buffer is cut to fit and terminated, where the
    // plain call would run into the invalid parameter handler.
    wcsncpy_s(answer, capacity, text.c_str(), _TRUNCATE);
    return TRUE;
}

// A 16 x 16 icon file (32-bit colour, no transparent pixels) of one colour.
std::string IconFile(DWORD dwColor)
{
    std::string ico;
    auto put16 = [&](WORD w) { ico.append(reinterpret_cast<const char*>(&w), 2); };
    auto put32 = [&](DWORD d) { ico.append(reinterpret_cast<const char*>(&d), 4); };
    // The image's size in bytes: 40 for the header, 1024 for the colours and 64 for the mask, 1128
    // together. A mask row needs 16 bits but is padded to 4 bytes, hence 16 * 4.
    const DWORD nImage = 40 + 16 * 16 * 4 + 16 * 4;
    put16(0), put16(1), put16(1);                                  // ICONDIR
    // The length is passed because the literal contains zero bytes; without it the string would
    // end after the two 0x10 bytes and the fields after it would shift.
    ico += std::string("\x10\x10\x00\x00", 4);                     // 16 x 16, no palette
    // The image begins right after the 6-byte directory and its one 16-byte entry, at offset 22.
    // Both this offset and nImage must follow any change to the layout.
    put16(1), put16(32), put32(nImage), put32(6 + 16);             // planes, bits, size, offset
    // The height is 32 because an icon's header counts the 16 colour rows and the 16 mask rows
    // together.
    put32(40), put32(16), put32(32), put16(1), put16(32), put32(0);  // BITMAPINFOHEADER (height doubled)
    put32(16 * 16 * 4), put32(0), put32(0), put32(0), put32(0);
    // The pixel is stored as 0xAARRGGBB while RGB() puts red in the low byte. A pure green such as
    // RGB(0, 160, 0) is 0x00A000 in both orders; a colour with unequal red and blue would come out
    // with the two swapped.
    for (int i = 0; i < 16 * 16; i++)
        put32(0xFF000000 | dwColor);
    ico += std::string(16 * 4, '\0');  // the mask: every pixel shown
    return ico;
}

// The colour the status bar shows in the filled part of the quota bar, as the nearest of red,
// yellow and blue (the bar is shaded); 0 when it is not shown at its own size.
COLORREF BarColour(CWnd* pBar, CWnd& progress)
{
    CRect rcBar, rc;
    pBar->GetWindowRect(rcBar);
    progress.GetWindowRect(rc);
    // PtInRect leaves out the right and bottom edges, so the lower right corner is moved in by one
    // pixel before the test. A progress bar that ends exactly at the status bar's edge then still
    // counts as inside.
    if (!progress.IsWindowVisible() || rc.Height() != 10 || rc.Width() != 66 || !rcBar.PtInRect(rc.TopLeft()) ||
        !rcBar.PtInRect(rc.BottomRight() - CSize(1, 1)))
        return 0;
    std::vector<DWORD> pixels;
    int cx = 0, cy = 0;
    // The whole status bar is captured, not the progress control alone, so the pixel positions
    // below are offsets from the bar's window corner and cx is the length of a row.
    if (!vyxtest::CaptureWindow(pBar->GetSafeHwnd(), pixels, cx, cy))
        return 0;
    long sum[3] = {0, 0, 0}, n = 0;
    // Samples 4 rows by 4 columns near the left end, 16 pixels, so n is not zero. The columns stop
    // before the sixth pixel because a bar at 10% fills only about 6 of its 66 pixels, and the
    // sample has to lie within the filled part.
    for (int y = rc.top - rcBar.top + 3; y < rc.bottom - rcBar.top - 3; y++)
        for (int x = rc.left - rcBar.left + 2; x < rc.left - rcBar.left + 6; x++, n++) {
            const DWORD p = pixels[static_cast<size_t>(y) * cx + x];  // 0x00RRGGBB
            sum[0] += (p >> 16) & 0xFF, sum[1] += (p >> 8) & 0xFF, sum[2] += p & 0xFF;
        }
    const long r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
    // Compares ratios and not exact values, since shading changes the brightness. A mean of (200,
    // 180, 20) is yellow because red and green both exceed twice the blue; (220, 60, 60) fails
    // here on green and is taken as red by the next test.
    if (r > 2 * b && g > 2 * b)
        return RGB(255, 255, 0);
    if (r > 2 * g && r > 2 * b)
        return RGB(255, 0, 0);
    if (b > 2 * r && b > 2 * g)
        return RGB(0, 0, 255);
    // The marker in the top byte keeps this value from equalling a plain RGB() colour or the 0
    // returned for a bar that is not shown, and a failed comparison still prints the measured
    // mean.
    return RGB(r, g, b) | 0x01000000;  // none of them: the mean, marked
}

class DefaultsTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp leaves just that function, so its outcome has to be
        // checked here before the application is used.
        ServicesTest::SetUp();
        if (HasFatalFailure())
            return;
        // The defaults start with the values of a new script, so the non-default values a test
        // finds later are ones it set or loaded itself.
        AppState(App()).DefaultScript().CopyFrom(CJobScript());
        GetOEMDataTCHAR(&AppState(App()).Oem());
        wchar_t module[MAX_PATH] = L"";
        GetModuleFileNameW(NULL, module, MAX_PATH);
        m_devcfg = std::wstring(module).substr(0, std::wstring(module).find_last_of(L'\\')) + L"\\" VYXDEVCFG_LIBRARY;
        m_library = LoadLibraryW(m_devcfg.c_str());
        ASSERT_NE(nullptr, m_library) << "the device library beside the test";
        // Needs m_library, so it follows the load. The assertion inside SetPrompt ends SetPrompt
        // alone, not SetUp.
        SetPrompt(true);
        g_answers = StoreAnswers();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed early, when the handle may still be NULL.
        if (m_library != NULL) {
            auto setPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(reinterpret_cast<void*>(GetProcAddress(m_library, VYXDEVCFG_SET_PROMPT)));
            // The callback is withdrawn before the handle is released, because FreeLibrary only
            // lowers a count: if something else still holds the library, it stays loaded and would
            // keep a pointer into this test.
            if (setPrompt != NULL)
                setPrompt(NULL, NULL);
            FreeLibrary(m_library);
        }
        ServicesTest::TearDown();
    }
    // Asks the engine anew at each call and returns copies of the entries with devtype 10. The
    // copies stay valid when a device is deleted afterwards. A failed query gives an empty vector,
    // the same as no online device.
    std::vector<JBR_DEVICE> Online()
    {
        std::unique_ptr<JBR_DEVICES> devices(new JBR_DEVICES());
        std::vector<JBR_DEVICE> online;
        if (CEngineAccess::CurrentControl()->JbrGetDevices(-1, devices.get()) == 0)
            for (int i = 0; i < devices->numDevices; i++)
                if (devices->device[i].devtype == 10)
                    online.push_back(devices->device[i]);
        return online;
    }
    Instance OnlineType()
    {
        std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
        // The assertion does not stop the function, because a fatal ASSERT_ cannot be used in one
        // that returns a value. If the call fails, the search normally ends in the failure
        // reported below.
        EXPECT_EQ(0u, CEngineAccess::CurrentControl()->JbrSdsGetAddDeviceTypes(-1, types.get()));
        for (int i = 0; i < types->numTypes; i++)
            if (types->type[i].mediaType == 10)
                return types->type[i].hSDD;
        ADD_FAILURE() << "no online device type";
        return Instance();
    }
    // The library's questions answered by the test, or asked in its own dialogs.
    void SetPrompt(bool bAnswered)
    {
        auto setPrompt = reinterpret_cast<VyxDevCfgSetPromptFn>(reinterpret_cast<void*>(GetProcAddress(m_library, VYXDEVCFG_SET_PROMPT)));
        ASSERT_NE(nullptr, setPrompt);
        // NULL gives the questions back to the library's own dialogs. The setting lasts until the
        // next call, so a test that passes false has to pass true again before it relies on
        // g_answers.
        setPrompt(bAnswered ? AnswerStore : NULL, NULL);
    }
    // Used from a thread other than the dialog's. SendMessageW returns only once the dialog's
    // thread has handled the message, so the text pointer stays valid long enough and the fields
    // are filled in order.
    static void TypeInto(HWND dialog, int nId, const std::wstring& text)
    {
        HWND hEdit = GetDlgItem(dialog, nId);
        SendMessageW(hEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The change notification is sent explicitly, with the control's handle in lParam as a
        // real one carries it, so the dialog hears of the new text whatever the edit control
        // itself reports.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(nId, EN_CHANGE), reinterpret_cast<LPARAM>(hEdit));
    }
    // The default settings as the next start reads them.
    void Reload(CJobScript& script)
    {
        // Reads the defaults from the ini file and not from the application's memory, so a value
        // found here shows that it was really saved. A failure ends this helper alone; the caller
        // then goes on with the script as it stands.
        char path[SVC_MAX_PATH] = "";
        ASSERT_EQ(0u, SvcGetPathName(path, SVC_FOLDER_CONFIG, "$prefix$def.ini"));
        ASSERT_EQ(0u, script.LoadScript(vyxtest::FromU8(path).c_str()));
    }
    std::wstring m_devcfg;
    HMODULE m_library = NULL;
};

TEST_F(DefaultsTest, DefaultSettingsComeBackAfterASaveAndFillNewScriptsByJobType)
{
    AppState(App()).DefaultScript().BackupVerify = 1;
    AppState(App()).DefaultScript().RunAsUser = L"backup-operator";
    AppState(App()).DefaultScript().RunAsDomain = L"OFFICE";
    AppState(App()).DefaultScript().RunAsPassword = L"s3cret";
    // Saved empty on purpose: after the load the name is expected to be the resource's default
    // text, not an empty string.
    AppState(App()).DefaultScript().MediaName = L"";
    App().SaveDefaultSettings();
    // Clears the values in memory after the save, so those checked after LoadDefaultSettings can
    // come only from the file.
    AppState(App()).DefaultScript().CopyFrom(CJobScript());
    // The system profile's flags and values come along.
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateSystemProfile(&profile));
    SvcPutProfileString(profile, "install", "installed.AV", "yes");
    SvcPutProfileString(profile, "install", "installed.DR", "no");
    SvcPutProfileDword(profile, "autoDevice", "createMediaType", 10);
    SvcPutProfileDword(profile, "autoDevice", "createDeviceType", 3);
    SvcReleaseProfile(profile);
    // Both flags start as FALSE, so the TRUE expected for the antivirus flag must come from the
    // profile's "yes".
    AppState(App()).AntivirusInstalled() = AppState(App()).ImagingInstalled() = FALSE;
    App().LoadDefaultSettings();
    EXPECT_EQ(1, App().DefaultJobScript().BackupVerify);
    EXPECT_EQ(L"backup-operator", std::wstring(App().DefaultJobScript().RunAsUser));
    EXPECT_EQ(L"s3cret", std::wstring(App().DefaultJobScript().RunAsPassword));
    EXPECT_EQ(std::wstring(Text(IDS_DEFAULT_MEDIA_NAME)), std::wstring(App().DefaultJobScript().MediaName)) << "an empty media name";
    EXPECT_TRUE(App().IsAntivirusInstalled());
    EXPECT_FALSE(App().IsImagingInstalled());
    EXPECT_EQ(10u, AppState(App()).AutoMediaType());
    EXPECT_EQ(3u, AppState(App()).AutoDeviceType());
    EXPECT_TRUE(AppState(App()).DefaultsLoaded());

    // These three values differ from the resource texts, so the table below can tell a field kept
    // from the defaults from one replaced by the job type's own text.
    AppState(App()).DefaultScript().MediaName = L"Defaults media";
    AppState(App()).DefaultScript().SessionName = L"Defaults session";
    AppState(App()).DefaultScript().MediaExtension = L"def";
    struct Case
    {
        int type, jobType;
        std::wstring media, extension, session;
    };
    const std::wstring backupMedia(Text(IDS_DEFAULT_MEDIA_NAME)), backupSession(Text(IDS_DEFAULT_SESSION_NAME));
    // Three outcomes are covered. Type 1 takes the resource texts and the OEM backup extension;
    // types 5 and 6 drop the names, with 6 setting its own extension; the rest keep the defaults.
    // Types without a job type of their own end as 0: 2 and 42 both give JobType 0.
    const Case cases[] = {
        {1, 1, backupMedia, App().Oem().oemBackupFileExt[0], backupSession},
        {3, 3, L"Defaults media", L"def", L"Defaults session"},
        {4, 4, L"Defaults media", L"def", L"Defaults session"},
        {7, 7, L"Defaults media", L"def", L"Defaults session"},
        {5, 5, L"", L"", L""},
        {6, 6, L"", L"sco", L""},
        {2, 0, L"Defaults media", L"def", L"Defaults session"},
        {0, 0, L"Defaults media", L"def", L"Defaults session"},
        {42, 0, L"Defaults media", L"def", L"Defaults session"},
    };
    for (const Case& c : cases) {
        CJobScript script;
        // Set to the opposite of the default's 1, so the 1 checked at the end proves that the
        // defaults were copied over the script for that type.
        script.BackupVerify = 0;
        App().InitScriptDefaults(script, c.type);
        EXPECT_EQ(c.jobType, script.JobType) << c.type;
        EXPECT_EQ(c.media, std::wstring(script.MediaName)) << c.type;
        EXPECT_EQ(c.extension, std::wstring(script.MediaExtension)) << c.type;
        EXPECT_EQ(c.session, std::wstring(script.SessionName)) << c.type;
        EXPECT_EQ(1, script.BackupVerify) << "the defaults were copied";
    }
}

TEST_F(DefaultsTest, ARunAsAccountComesFromTheDefaultsOrTheLoggedOnUser)
{
    AppState(App()).DefaultScript().RunAsUser = L"operator";
    AppState(App()).DefaultScript().RunAsDomain = L"OFFICE";
    AppState(App()).DefaultScript().RunAsPassword = L"pw";
    CJobScript script;
    // The new script has no user, so domain, user and password are taken over together.
    App().SetDefaultRunAsAccount(script);
    EXPECT_EQ(L"OFFICE", std::wstring(script.RunAsDomain));
    EXPECT_EQ(L"operator", std::wstring(script.RunAsUser));
    EXPECT_EQ(L"pw", std::wstring(script.RunAsPassword));
    // A script with its own account keeps it.
    CJobScript own;
    own.RunAsUser = L"someone";
    App().SetDefaultRunAsAccount(own);
    EXPECT_EQ(L"someone", std::wstring(own.RunAsUser));
    // The domain stays empty although the defaults have one: an account is taken whole or not at
    // all, and a script's own user is not combined with another account's domain.
    EXPECT_EQ(L"", std::wstring(own.RunAsDomain));
    // Without defaults: the logged-on user, split at the backslash.
    AppState(App()).DefaultScript().RunAsUser.Empty();
    AppState(App()).DefaultScript().RunAsDomain.Empty();
    CJobScript logged;
    App().SetDefaultRunAsAccount(logged);
    wchar_t name[256] = L"";
    ULONG size = 256;
    ASSERT_TRUE(GetUserNameExW(NameSamCompatible, name, &size));
    std::wstring expected = name;
    const size_t slash = expected.find(L'\\');
    // For PC\tester the backslash is at 2, so the domain is substr(0, 2) and the user starts at 3.
    // Without a backslash the domain is empty and the whole name is the user.
    EXPECT_EQ(slash == std::wstring::npos ? L"" : expected.substr(0, slash), std::wstring(logged.RunAsDomain));
    EXPECT_EQ(slash == std::wstring::npos ? expected : expected.substr(slash + 1), std::wstring(logged.RunAsUser));
    EXPECT_FALSE(logged.RunAsUser.IsEmpty());
}

TEST_F(DefaultsTest, TheOnlyOnlineDeviceBecomesTheDefaultDevice)
{
    // The device counts further down start from zero, so a leftover online device would make them
    // meaningless.
    ASSERT_TRUE(Online().empty());
    AppState(App()).DefaultScript().DeviceName = L"Somewhere";
    AppState(App()).DefaultScript().MediaName = L"old media";
    App().SelectOnlineDevice();  // none: the device fields are cleared and saved
    EXPECT_EQ(L"", std::wstring(App().DefaultJobScript().DeviceName));
    EXPECT_EQ(L"", std::wstring(App().DefaultJobScript().MediaName));
    EXPECT_FALSE(App().HasOnlineDevice());
    // At start-up an edition without online backup sets nothing up.
    AppState(App()).Oem().oemId.value = 1;
    App().SetupOnlineDevice(FALSE);
    // FALSE is the start-up call. The count shows that it ended without a question, not merely
    // that no device came of it.
    EXPECT_EQ(0, g_answers.asked);
    EXPECT_TRUE(Online().empty());

    // Set up through the device library's own dialog, owned by the main window, against the
    // test's WebDAV server.
    remotetest::Servers servers;
    ASSERT_TRUE(servers.Load());
    // Answers the message boxes with OK and records them. The record grows through the whole test,
    // which is why later checks expect 2 and then 3 boxes and use matching indexes.
    vyxtest::MessageBoxAnswerer boxes(IDOK);
    SetPrompt(false);
    bool bSeen = false, bOwned = false;
    // SetupOnlineDevice does not return while its dialog is open, so a second thread has to play
    // the user. It writes to this function's locals by reference; they are read after the join,
    // when the thread is done with them.
    std::thread user([&] {
        HWND dialog = NULL;
        // FindWindowW looks at the windows of other processes too, so the process id is compared
        // as well. The dialog must also be visible before its fields are filled.
        bSeen = vyxtest::PumpUntil([&] {
            dialog = FindWindowW(L"#32770", L"Online backup");
            DWORD pid = 0;
            if (dialog != NULL)
                GetWindowThreadProcessId(dialog, &pid);
            return dialog != NULL && pid == GetCurrentProcessId() && IsWindowVisible(dialog);
        }, vyxtest::budget::kProgramMs);
        if (!bSeen) {
            // A dialog that was found but did not meet the condition in time is cancelled, as
            // otherwise the main thread could stay in it and the join would not be reached.
            if (dialog != NULL)
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        bOwned = GetWindow(dialog, GW_OWNER) == m_pFrame->GetSafeHwnd();
        TypeInto(dialog, 110, L"Zelq Online");
        TypeInto(dialog, 111, L"127.0.0.1");
        // The port is read from the running test server and is not a fixed number.
        TypeInto(dialog, 112, std::to_wstring(servers.Port("Dav")));
        TypeInto(dialog, 113, L"vyx");
        TypeInto(dialog, 114, L"s3cret");
        TypeInto(dialog, 115, L"stores/app-online");
        CheckDlgButton(dialog, 116, BST_UNCHECKED);
        EXPECT_TRUE(vyxtest::SaveTestShot(dialog, L"dialog"));
        // Sent and not posted, so the dialog has dealt with the click when the call returns and
        // the IsWindow check after it can tell an accepted entry from a refused one.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        if (IsWindow(dialog))
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // refused: the test fails below
    });
    App().SetupOnlineDevice(TRUE);
    user.join();
    // Back to the scripted answers; the steps that follow would otherwise open real dialogs with
    // nobody to close them.
    SetPrompt(true);
    EXPECT_TRUE(bSeen) << "the device library's dialog";
    EXPECT_TRUE(bOwned) << "owned by the main window";
    EXPECT_TRUE(boxes.Boxes().empty());
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(1u, Online().size());
    const JBR_DEVICE device = Online()[0];
    EXPECT_EQ(L"Zelq Online", std::wstring(device.name));
    EXPECT_TRUE(App().HasOnlineDevice());
    EXPECT_EQ(L"Zelq Online", std::wstring(App().DefaultJobScript().DeviceName));
    EXPECT_EQ(L"Zelq Online", std::wstring(App().DefaultJobScript().DeviceUnit));
    EXPECT_EQ(std::wstring(device.classId), std::wstring(App().DefaultJobScript().DeviceClassId));
    CJobScript saved;
    Reload(saved);
    EXPECT_EQ(L"Zelq Online", std::wstring(saved.DeviceName)) << "saved with the defaults";
    // The id is compared as raw bytes, so the saved script must hold the same device and not just
    // one of the same name.
    EXPECT_EQ(0, memcmp(&device.deviceId, &saved.DeviceId, sizeof(SdsId)));

    // A second new online device through the application is refused with 5194, before the
    // library asks anything.
    for (int i = 0; i < 2; i++) {
        // Both ways into the set-up are tried, ConfigureDevice first and SetupOnlineDevice second.
        // ConfigureDevice returns 0 here even though no device is added; the refusal shows in the
        // message box and in the unchanged device count.
        if (i == 0)
            EXPECT_EQ(0u, App().ConfigureDevice(OnlineType(), NULL, 10, 0, TRUE, TRUE, FALSE));
        else
            App().SetupOnlineDevice(TRUE);
        ASSERT_EQ(static_cast<size_t>(i + 1), boxes.Boxes().size());
        EXPECT_EQ(std::wstring(Text(IDS_ONLINE_DEVICE_EXISTS)), boxes.Boxes()[i].text);
        EXPECT_EQ(L"Failure", boxes.Boxes()[i].caption);
    }
    // Still 0 after the first device, since that one was set up through the real dialog and not
    // through AnswerStore.
    EXPECT_EQ(0, g_answers.asked) << "the library was not asked";
    EXPECT_EQ(1u, Online().size());

    // Two online devices (the second made by the library itself): the user's choice stays, at
    // start-up of an online edition too.
    auto entry = reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(GetProcAddress(m_library, VYXDEVCFG_STORE_ENTRY)));
    ASSERT_NE(nullptr, entry);
    g_answers.name = L"Second Online";
    // Calls the library's entry directly, past the application's check for an existing online
    // device, which is how the test gets a second one.
    ASSERT_EQ(0u, entry(CEngineAccess::CurrentControl(), NULL, OnlineType(), NULL, 1, TRUE));
    ASSERT_EQ(2u, Online().size());
    App().SelectOnlineDevice();
    EXPECT_EQ(L"Zelq Online", std::wstring(App().DefaultJobScript().DeviceName));
    AppState(App()).Oem().oemId.value = 7;
    // The direct call above has already raised the counter, so the start-up call is measured
    // against the present value and not against 0.
    const int nAsked = g_answers.asked;
    App().SetupOnlineDevice(FALSE);
    EXPECT_EQ(nAsked, g_answers.asked);
    EXPECT_EQ(2u, boxes.Boxes().size());
    EXPECT_EQ(L"Zelq Online", std::wstring(App().DefaultJobScript().DeviceName));

    // Changing a device: a cancel is silent, the library's refusal is shown with its code.
    JBR_DEVICE second = Online()[1];
    g_answers.cancel = true;
    // A cancel comes back as its own code and adds no message box, so the count stays at 2.
    EXPECT_EQ(JBR_E_CANCELLED, App().ConfigureDevice(second.hSDD, &second, 10, 0, FALSE, FALSE, FALSE));
    EXPECT_EQ(2u, boxes.Boxes().size());
    g_answers.cancel = false;
    // The name contains a backslash, which the library refuses as an invalid argument. Unlike the
    // cancel, this adds a third box with the text for that code.
    g_answers.name = L"bad\\name";
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, App().ConfigureDevice(second.hSDD, &second, 10, 0, FALSE, FALSE, FALSE));
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_EQ(std::wstring(CMsgBox::ErrorCodeText(JBR_E_INVALID_ARGUMENT)), boxes.Boxes()[2].text);

    // The last online devices deleted: the default device is cleared again and saved.
    for (JBR_DEVICE& d : Online())
        ASSERT_EQ(0u, CEngineAccess::CurrentControl()->JbrSdsDeleteDevice(d.hSDD, &d.deviceId));
    App().SelectOnlineDevice();
    EXPECT_EQ(L"", std::wstring(App().DefaultJobScript().DeviceName));
    Reload(saved);
    EXPECT_EQ(L"", std::wstring(saved.DeviceName));
}

TEST_F(DefaultsTest, TheOnlineIconComesFromTheDevicesFileElseTheResource)
{
    AppState(App()).ProgramFolder() = L"C:\\windows";
    AppState(App()).WindowsDrive() = L"C:";
    App().BuildImageLists();
    ASSERT_GE(App().SmallIcon(kIconOnlineDevice), 0);
    App().RefreshOnlineDeviceIcon();
    // 0 means that the icon comes from the resource, 1 that it comes from the device's file.
    EXPECT_EQ(0, AppState(App()).OnlineIconSource()) << "no online device";
    ASSERT_EQ(0u, App().ConfigureDevice(OnlineType(), NULL, 10, 0, TRUE, FALSE, FALSE));
    ASSERT_EQ(1u, Online().size());
    App().RefreshOnlineDeviceIcon();
    EXPECT_EQ(0, AppState(App()).OnlineIconSource()) << "no icon file";
    // The icon is looked up in a folder named after the device, so this name has to match the one
    // AnswerStore gave.
    const std::wstring folder = DataFolder() + L"\\Zelq Online";
    SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
    ASSERT_TRUE(vyxtest::WriteBytes(folder + L"\\oem_online_devices.ico", IconFile(RGB(0, 160, 0))));
    App().RefreshOnlineDeviceIcon();
    EXPECT_EQ(1, AppState(App()).OnlineIconSource());
    // The small list now draws the file's green at the online icon's place.
    HDC hDC = CreateCompatibleDC(NULL);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 16;
    // The negative height makes the bitmap top-down, so row 8 begins at index 8 * 16. With a
    // positive height the rows would run from the bottom up.
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* pBits = NULL;
    HBITMAP hBitmap = CreateDIBSection(hDC, &bi, DIB_RGB_COLORS, &pBits, NULL, 0);
    HGDIOBJ hOld = SelectObject(hDC, hBitmap);
    ImageList_Draw(static_cast<HIMAGELIST>(App().SmallSystemList().GetSafeHandle()), App().SmallIcon(kIconOnlineDevice), hDC, 0, 0, ILD_NORMAL);
    // Reads the pixel at (8, 8), near the middle, and drops the top byte, which is not part of the
    // colour. The file's green gives 0x00A000. It must be read before DeleteObject frees the bits.
    const DWORD pixel = static_cast<const DWORD*>(pBits)[8 * 16 + 8] & 0xFFFFFF;
    SelectObject(hDC, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hDC);
    EXPECT_EQ(0x00A000u, pixel) << std::hex << pixel;
    // A second online device: the resource's icon again.
    g_answers.name = L"Second Online";
    // With two online devices there is no single device whose file could be used, so the source is
    // expected to fall back to 0 although the first device's file still exists.
    ASSERT_EQ(0u, reinterpret_cast<VyxDeviceConfigEntry>(reinterpret_cast<void*>(GetProcAddress(m_library, VYXDEVCFG_STORE_ENTRY)))(
                      CEngineAccess::CurrentControl(), NULL, OnlineType(), NULL, 1, TRUE));
    App().RefreshOnlineDeviceIcon();
    EXPECT_EQ(0, AppState(App()).OnlineIconSource());
    App().ReleaseImageLists();
}

// The start builds the bitmap lists at once and the others after the first paint: the shell's
// system lists on a thread of their own, their icons and the tiles in steps of the message loop,
// and the online icon once the system lists are done. Whether the steps run, a list is read
// first or the application ends first, no list is ever seen without its icons.
TEST_F(DefaultsTest, TheStartsImageListsAreWholeWhenReadWhetherTheStepsRanOrNot)
{
    AppState(App()).ProgramFolder() = L"C:\\windows";
    AppState(App()).WindowsDrive() = L"C:";
    ASSERT_EQ(0u, App().ConfigureDevice(OnlineType(), NULL, 10, 0, TRUE, FALSE, FALSE));
    const std::wstring folder = DataFolder() + L"\\Zelq Online";
    SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
    ASSERT_TRUE(vyxtest::WriteBytes(folder + L"\\oem_online_devices.ico", IconFile(RGB(0, 160, 0))));
    enum How { StepsRun, ReadAtOnce, EndedAtOnce };
    const struct { How how; const char* name; } cases[] = {
        {StepsRun, "left to the message loop's steps"},
        {ReadAtOnce, "read before any step ran"},
        {EndedAtOnce, "released before any step ran"},
    };
    // Looks at the stored indexes through AppState. App().SmallIcon would finish the lists by
    // being read and so hide a missing step. The online source must be 1 as well, because that
    // icon is added last.
    auto systemWhole = [this] {
        for (int i = 0; i < kListIcons; i++)
            if (AppState(App()).SmallIcons()[i] < 0)
                return false;
        return AppState(App()).OnlineIconSource() == 1;
    };
    auto tilesWhole = [this] {
        for (int i = 0; i < IAppContext::kTileIcons; i++)
            if (AppState(App()).TileIcons()[i] < 0)
                return false;
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left 1 here, which would let systemWhole pass without this
        // round's online icon.
        AppState(App()).OnlineIconSource() = 0;
        App().StartImageLists();
        EXPECT_NE(nullptr, App().CheckPictures().GetSafeHandle()) << "the bitmap lists are made at once";
        EXPECT_NE(nullptr, App().MediaPictures().GetSafeHandle());
        App().FinishImageListsInSteps();
        if (c.how == StepsRun) {
            EXPECT_TRUE(vyxtest::WaitUntil([&] { return systemWhole() && tilesWhole(); }, vyxtest::budget::kShellIconsMs,
                                           "every icon added by the steps"));
        } else if (c.how == ReadAtOnce) {
            // This read is what completes the lists, so it must come before systemWhole is
            // checked. TileList below plays the same part for tilesWhole.
            const int online = App().SmallIcon(kIconOnlineDevice);
            EXPECT_TRUE(systemWhole()) << "reading one icon finishes the system lists, the online icon with them";
            EXPECT_GE(online, 0);
            EXPECT_EQ(IAppContext::kTileIcons, App().TileList().GetImageCount());
            EXPECT_TRUE(tilesWhole()) << "reading the tiles finishes them";
        }
        if (c.how != EndedAtOnce) {
            const HIMAGELIST hSmall = static_cast<HIMAGELIST>(App().SmallSystemList().GetSafeHandle());
            ASSERT_NE(nullptr, hSmall);
            // An index is valid when it is below the count, so the count must be greater than the
            // last icon's index and not just equal to it.
            EXPECT_GT(ImageList_GetImageCount(hSmall), App().SmallIcon(kIconSpareM)) << "the last icon is in the shell's list";
            EXPECT_GE(App().DriveIconSmall(), 0);
            EXPECT_GE(App().FolderIconSmall(), 0);
        }
        App().ReleaseImageLists();
        EXPECT_EQ(nullptr, AppState(App()).SmallSystemHandle());
        // -1 marks an icon without a place in a list, so an old index cannot be used with a list
        // that is gone.
        EXPECT_EQ(-1, AppState(App()).SmallIcons()[kIconOnlineDevice]);
        EXPECT_EQ(-1, AppState(App()).TileIcons()[0]);
        // Nothing of the start's lists comes back after the release.
        EXPECT_TRUE(vyxtest::StaysFalse([this] { return AppState(App()).SmallIcons()[0] >= 0 || AppState(App()).SmallSystemHandle() != NULL; },
                                        vyxtest::budget::kQuietMs, "an icon added after the release"));
    }
}

TEST_F(DefaultsTest, TheEnginesDeviceChangeRefreshesTheOnlineIcon)
{
    AppState(App()).ProgramFolder() = L"C:\\windows";
    AppState(App()).WindowsDrive() = L"C:";
    App().BuildImageLists();
    ASSERT_EQ(0u, App().ConfigureDevice(OnlineType(), NULL, 10, 0, TRUE, FALSE, FALSE));
    App().RefreshOnlineDeviceIcon();
    // The device exists but its file does not, so the source is known to be 0 before the
    // notification and a later 1 must come from it.
    ASSERT_EQ(0, AppState(App()).OnlineIconSource()) << "no icon file yet";
    const std::wstring folder = DataFolder() + L"\\Zelq Online";
    SHCreateDirectoryExW(NULL, folder.c_str(), NULL);
    ASSERT_TRUE(vyxtest::WriteBytes(folder + L"\\oem_online_devices.ico", IconFile(RGB(0, 160, 0))));
    // The engine reports a change of the devices (102): the icon follows without any other call.
    AppState(App()).Accepting() = TRUE;
    wchar_t t1[512] = L"", t2[512] = L"", t3[512] = L"";
    // The callback returns before the icon is necessarily refreshed, so the result is waited for
    // below and not checked at once.
    EXPECT_EQ(0x7FFFFFFF, EngineNotificationCallback(NULL, 102, t1, t2, t3));
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return AppState(App()).OnlineIconSource() == 1; }, vyxtest::budget::kShellIconsMs,
                                   "the online icon from the device's file"));
    AppState(App()).Accepting() = FALSE;
    App().ReleaseImageLists();
}

TEST_F(DefaultsTest, TheQuotaOfTheDeviceShowsInTheStatusBar)
{
    HSVCPROFILE profile = NULL;
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$web.ini", &profile));
    // The sizes are in KB: 950000 / 1024 gives the 927.73 MB in the expected text. The first entry
    // is a full store that no case asks for, so picking the first section instead of the matching
    // name would be noticed.
    const struct
    {
        const char* name;
        DWORD quota, used;
    } devices[] = {{"Other store", 100, 100}, {"Zelq Online", 1000000, 950000}, {"Yellow", 1000000, 850000},
                   {"Blue", 1000000, 100000}, {"Counted", 0, 5000}, {"Empty", 0, 0}};
    for (int i = 0; i < 6; i++) {
        char section[16];
        sprintf_s(section, "Device%d", i + 1);  // Device0 stays empty
        SvcPutProfileString(profile, section, "deviceName", devices[i].name);
        SvcPutProfileDword(profile, section, "QuotaSize", devices[i].quota);
        SvcPutProfileDword(profile, section, "UsedSpace", devices[i].used);
    }
    SvcReleaseProfile(profile);
    CMainFrame* pFrame = m_pFrame;
    CXTPStatusBar* pBar = pFrame->GetStatusBar();
    // The pane's index is looked up at each call, because showing or hiding the progress pane can
    // move the others.
    auto quotaText = [&] { return std::wstring(pBar->GetPaneText(pBar->CommandToIndex(ID_PANE_QUOTA_TEXT))); };
    struct Case
    {
        const wchar_t* name;
        const wchar_t* text;
        bool bar;
        int position;
        COLORREF colour;
        const wchar_t* shot;
    };
    // Above 90% the bar is red, 85% is yellow and 10% is blue. Without a quota no percentage can
    // be formed: the used space alone is shown, or an empty text when that is 0 too. A name
    // missing from the profile gives the same empty text.
    const Case cases[] = {
        {L"Zelq Online", L"95% used (927.73 MB of 976.56 MB)", true, 95, RGB(255, 0, 0), L"red"},
        {L"Yellow", L"85% used (830.08 MB of 976.56 MB)", true, 85, RGB(255, 255, 0), L"yellow"},
        {L"Blue", L"10% used (97.66 MB of 976.56 MB)", true, 10, RGB(0, 0, 255), L"blue"},
        {L"Counted", L"Used: 4.88 MB", false, -1, 0, L"used"},
        {L"Empty", L"", false, -1, 0, NULL},
        {L"Unknown", L"", false, -1, 0, NULL},
    };
    for (const Case& c : cases) {
        App().ShowDeviceQuota(c.name, TRUE);
        // The text pane is expected for each case, even where its text is empty; just the progress
        // pane depends on there being a quota.
        EXPECT_TRUE(pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT)) << vyxtest::U8(c.name);
        EXPECT_EQ(c.text, quotaText()) << vyxtest::U8(c.name);
        EXPECT_EQ(c.bar, pFrame->IsPaneShown(ID_PANE_QUOTA_PROGRESS) != FALSE) << vyxtest::U8(c.name);
        if (c.bar) {
            EXPECT_EQ(c.position, AppState(App()).QuotaProgress().GetPos()) << vyxtest::U8(c.name);
            EXPECT_EQ(c.colour, AppState(App()).QuotaProgress().GetColor()) << vyxtest::U8(c.name);
            // Paints at once, children included, because BarColour reads pixels and would
            // otherwise see the picture of the case before.
            pFrame->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            EXPECT_EQ(c.colour, BarColour(pBar, AppState(App()).QuotaProgress())) << vyxtest::U8(c.name);
        }
        if (c.shot != NULL) {
            pFrame->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            EXPECT_TRUE(vyxtest::SaveTestShot(pBar->GetSafeHwnd(), c.shot));
        }
    }
    // The frame remembers the device; a refresh reads the file again.
    App().ShowDeviceQuota(L"Blue", TRUE);
    ASSERT_EQ(0u, SvcAllocateProfile(SVC_FOLDER_CONFIG, "$prefix$web.ini", &profile));
    // Device4 is the "Blue" entry, as the sections are numbered from 1 while the array starts at
    // 0.
    SvcPutProfileDword(profile, "Device4", "UsedSpace", 900000);
    SvcReleaseProfile(profile);
    App().RefreshQuotaDisplay();
    // 900000 of 1000000 is exactly 90%, so this checks the edge of the red range as well as the
    // second reading of the file.
    EXPECT_EQ(L"90% used (878.91 MB of 976.56 MB)", quotaText());
    EXPECT_EQ(RGB(255, 255, 0), AppState(App()).QuotaProgress().GetColor()) << "90 is not above 90";
    // Hidden: nothing shown, and a refresh shows nothing again.
    App().ShowDeviceQuota(L"Blue", FALSE);
    EXPECT_FALSE(pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT));
    EXPECT_FALSE(pFrame->IsPaneShown(ID_PANE_QUOTA_PROGRESS));
    App().RefreshQuotaDisplay();
    EXPECT_FALSE(pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT));
    // An empty name hides the pane even with TRUE, unlike an unknown name, for which the pane
    // stays and shows no text.
    App().ShowDeviceQuota(L"", TRUE);
    EXPECT_FALSE(pFrame->IsPaneShown(ID_PANE_QUOTA_TEXT));
}

} // namespace
