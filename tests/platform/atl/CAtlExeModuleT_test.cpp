// The local server: registration forms, activation from another process, events across the
// process boundary, the server's end after the last release.
//
// The program registers itself (-AtlTestServer -RegServerPerUser) and COM starts it as server
// (-AtlTestServer -Embedding). Wine's COM reads classes from the machine's HKCR only; where the
// per-user registration is not visible there, the machine form (-RegServer) is registered too.
#include <gtest/gtest.h>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"
#include "TestWait.h"

namespace {

using atltest::KeyExists;
using atltest::ReadString;

const std::wstring kUserClasses = L"Software\\Classes\\";
// Relative to a Classes root, so the same constant works after kUserClasses in HKCU and directly
// in HKCR.
const std::wstring kWidgetKey = L"CLSID\\" ATLTEST_WIDGET_CLSID;
const std::wstring kSharedKey = L"CLSID\\" ATLTEST_SHAREDWIDGET_CLSID;
const std::wstring kAppIdKey = L"AppID\\" L"" ATLTEST_APPID;

class LocalServerTest : public ::testing::Test
{
protected:
    // gtest calls this after a fatal failure as well. The server's own unregistering goes first,
    // then the loop sweeps up whatever keys it left. The exit code of Run is ignored here, because
    // a test may already have unregistered.
    void TearDown() override
    {
        // Whatever happened, nothing stays registered.
        Run(L"-AtlTestServer -UnregServerPerUser");
        // HKCR is touched only if this test wrote the machine form; otherwise clean-up stays
        // within the user's own classes.
        if (machineForm)
            Run(L"-AtlTestServer -UnregServer");
        for (const std::wstring& key : { kWidgetKey, kSharedKey, kAppIdKey, std::wstring(L"VyxAtlTest.Widget"),
                                         std::wstring(L"VyxAtlTest.Widget.1"), std::wstring(L"VyxAtlTest.SharedWidget"),
                                         std::wstring(L"VyxAtlTest.SharedWidget.1") }) {
            atltest::DeleteTree(HKEY_CURRENT_USER, kUserClasses + key);
            if (machineForm)
                atltest::DeleteTree(HKEY_CLASSES_ROOT, key);
        }
    }

    // Runs this program as a child process and waits for it. An error text becomes a non-fatal
    // failure, and the returned 0xFFFFFFFF then also fails a caller's comparison with 0.
    DWORD Run(const std::wstring& args)
    {
        std::wstring error;
        const DWORD rc = atltest::RunSelf(args, &error);
        if (!error.empty())
            ADD_FAILURE() << error.c_str();
        return rc;
    }

    // Registers for the user and, where COM cannot see that, for the machine.
    void RegisterForActivation()
    {
        // A fatal assertion leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_EQ(0u, Run(L"-AtlTestServer -RegServerPerUser"));
        // Windows shows HKCR as a merged view of the user's and the machine's classes, so a
        // per-user key that is missing here is one that COM would not find either.
        if (!KeyExists(HKEY_CLASSES_ROOT, kWidgetKey)) {
            // Set before the run, so that TearDown also undoes a machine registration that failed
            // halfway.
            machineForm = true;
            ASSERT_EQ(0u, Run(L"-AtlTestServer -RegServer"));
        }
    }

    // Tells TearDown whether HKCR needs cleaning. gtest builds a new fixture for each test, so it
    // starts as false every time.
    bool machineForm = false;
};

// The child processes write and remove the keys; this process only reads the registry between the
// two runs and after them.
TEST_F(LocalServerTest, PerUserRegistrationWritesTheClassesForTheUserAndRemovesThem)
{
    ASSERT_EQ(0u, Run(L"-AtlTestServer -RegServerPerUser"));
    const std::wstring self = atltest::SelfPath();
    const std::wstring widget = kUserClasses + kWidgetKey;
    EXPECT_EQ(L"Widget Class", ReadString(HKEY_CURRENT_USER, widget));
    // The path is quoted so that one with spaces stays a single argument: C:\a b\t.exe is stored
    // as "C:\a b\t.exe" -AtlTestServer. The switch has to be in the command, as COM starts the
    // server from this text.
    EXPECT_EQ(L"\"" + self + L"\" -AtlTestServer", ReadString(HKEY_CURRENT_USER, widget + L"\\LocalServer32"));
    EXPECT_EQ(L"" ATLTEST_APPID, ReadString(HKEY_CURRENT_USER, widget, L"AppID"));
    EXPECT_EQ(ATLTEST_LIBID, ReadString(HKEY_CURRENT_USER, widget + L"\\TypeLib"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, widget + L"\\Programmable"));
    EXPECT_EQ(L"VyxAtlTest.Widget.1", ReadString(HKEY_CURRENT_USER, widget + L"\\ProgID"));
    EXPECT_EQ(ATLTEST_WIDGET_CLSID, ReadString(HKEY_CURRENT_USER, kUserClasses + L"VyxAtlTest.Widget\\CLSID"));
    EXPECT_EQ(L"VyxAtlTest.Widget.1", ReadString(HKEY_CURRENT_USER, kUserClasses + L"VyxAtlTest.Widget\\CurVer"));
    EXPECT_EQ(L"Shared Widget Class", ReadString(HKEY_CURRENT_USER, kUserClasses + kSharedKey));
    EXPECT_EQ(L"Vyx ATL Test Server", ReadString(HKEY_CURRENT_USER, kUserClasses + kAppIdKey));
    // With a LocalService value, COM would try to start a service of that name instead of the
    // LocalServer32 command.
    EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, kUserClasses + kAppIdKey, L"LocalService"))
        << "the local-server form has no service";

    ATL::CComPtr<ITypeLib> lib;
    EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_VyxAtlTestLib, 1, 0, LOCALE_NEUTRAL, &lib)) << "the type library is registered";
    // The pointer receives the second LoadRegTypeLib result below; writing over a held interface
    // would lose its reference.
    lib.Release();

    ASSERT_EQ(0u, Run(L"-AtlTestServer -UnregServerPerUser"));
    for (const std::wstring& key : { kWidgetKey, kSharedKey, kAppIdKey, std::wstring(L"VyxAtlTest.Widget"),
                                     std::wstring(L"VyxAtlTest.Widget.1") })
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUserClasses + key)) << "still there: " << key.c_str();
    // The CLSID key is the parent of other programs' classes too, so unregistering may take only
    // the server's own subkeys.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUserClasses + L"CLSID")) << "NoRemove CLSID";
    EXPECT_NE(S_OK, LoadRegTypeLib(LIBID_VyxAtlTestLib, 1, 0, LOCALE_NEUTRAL, &lib)) << "the type library is gone";
}

TEST_F(LocalServerTest, ClientsInAnotherProcessCallTheServerAndReceiveItsEvents)
{
    // Declared before every smart pointer, hence destroyed last: all interfaces are released
    // before CoUninitialize runs.
    atltest::ComScope com;
    ASSERT_NO_FATAL_FAILURE(RegisterForActivation());

    ATL::CComPtr<IWidget> widget;
    // CLSCTX_LOCAL_SERVER admits only a server in a process of its own, which COM starts from the
    // registered command if it is not yet running.
    HRESULT hr = widget.CoCreateInstance(CLSID_Widget, NULL, CLSCTX_LOCAL_SERVER);
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    LONG pid = 0;
    ASSERT_EQ(S_OK, widget->get_ProcessId(&pid));
    EXPECT_NE(static_cast<LONG>(GetCurrentProcessId()), pid) << "the object lives in the server";
    // Opened while the server is surely alive. The handle keeps the process object valid after its
    // end, so the exit can be waited for and the exit code read without relying on a process id
    // that may be reused.
    HANDLE server = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(nullptr, server) << "server process " << pid;

    LONG sum = 0;
    EXPECT_EQ(S_OK, widget->Add(-5, 47, &sum));
    EXPECT_EQ(42, sum);
    // Nine UTF-16 units: the accented letter takes one and the emoji a surrogate pair, so a loss
    // in marshalling would show in the text or the length.
    ATL::CComBSTR name(L"caf\u00e9 \U0001F600 \u2713");
    EXPECT_EQ(S_OK, widget->put_Name(name));
    ATL::CComBSTR back;
    EXPECT_EQ(S_OK, widget->get_Name(&back));
    EXPECT_TRUE(back == name) << "the text crossed intact both ways, length " << back.Length();

    // Late bound through the marshalled IDispatch.
    ATL::CComQIPtr<IDispatch> disp(widget);
    ASSERT_TRUE(disp);
    // Invoke takes positional arguments last one first: args[1] is the first parameter and args[0]
    // the second. The sum 2 + 1 = 3 is the same either way.
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    args[1].vt = VT_I4;
    args[1].lVal = 2;
    DISPPARAMS dp = { args, NULL, 2, 0 };
    ATL::CComVariant result;
    EXPECT_EQ(S_OK, disp->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &dp, &result, NULL, NULL));
    EXPECT_EQ(3, result.lVal);

    // An ordinary class makes a new object for each activation, in the same server.
    ATL::CComPtr<IWidget> second;
    ASSERT_EQ(S_OK, second.CoCreateInstance(CLSID_Widget, NULL, CLSCTX_LOCAL_SERVER));
    LONG id1 = 0, id2 = 0, pid2 = 0;
    widget->get_InstanceId(&id1);
    second->get_InstanceId(&id2);
    second->get_ProcessId(&pid2);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(pid, pid2) << "one server serves every client";
    // The singleton class gives every activation the same object.
    ATL::CComPtr<IWidget> sharedA, sharedB;
    // Both pointers are held while the ids are compared, so equal ids mean one shared object and
    // not one made after the other had gone.
    ASSERT_EQ(S_OK, sharedA.CoCreateInstance(CLSID_SharedWidget, NULL, CLSCTX_LOCAL_SERVER));
    ASSERT_EQ(S_OK, sharedB.CoCreateInstance(CLSID_SharedWidget, NULL, CLSCTX_LOCAL_SERVER));
    LONG sa = 0, sb = 0;
    sharedA->get_InstanceId(&sa);
    sharedB->get_InstanceId(&sb);
    EXPECT_EQ(sa, sb);

    // Two sinks of this process connected to the server's object.
    ATL::CComQIPtr<IConnectionPointContainer> cpc(widget);
    ASSERT_TRUE(cpc);
    ATL::CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID_DWidgetEvents, &cp));
    CTestSink* rawA = NULL;
    CTestSink* rawB = NULL;
    ASSERT_EQ(S_OK, CTestSink::Make(L"A", 0, &rawA));
    ASSERT_EQ(S_OK, CTestSink::Make(L"B", 0, &rawB));
    ATL::CComPtr<CTestSink> a, b;
    // Attach takes over the reference that came from Make, without another AddRef.
    a.Attach(rawA);
    b.Attach(rawB);
    DWORD ca = 0, cb = 0;
    // The cookies follow the order of Advise on this new object: A gets 1 and B gets 2. The sinks
    // live in the multithreaded apartment, so their calls arrive on RPC threads while this thread
    // is blocked in Fire, with no message loop.
    ASSERT_EQ(S_OK, cp->Advise(static_cast<IDispatch*>(a.p), &ca));
    ASSERT_EQ(S_OK, cp->Advise(static_cast<IDispatch*>(b.p), &cb));
    EXPECT_EQ(1u, ca);
    EXPECT_EQ(2u, cb);

    ATL::CComBSTR text(L"ping");
    LONG delivered = 0;
    // The text goes in and out through each sink in turn: A receives "ping" and leaves "ping|A", B
    // receives that and leaves "ping|A|B". Fire returns after both calls, so the recorded calls
    // can be read at once.
    ASSERT_EQ(S_OK, widget->Fire(450, &text, &delivered));
    EXPECT_EQ(2, delivered);
    EXPECT_TRUE(text == L"ping|A|B") << "the sinks' changes came back: " << (text.m_str ? text.m_str : L"");
    ASSERT_EQ(1u, a->Calls().size());
    EXPECT_EQ(450, a->Calls()[0].first);
    EXPECT_EQ(L"ping", a->Calls()[0].second);
    ASSERT_EQ(1u, b->Calls().size());
    EXPECT_EQ(L"ping|A", b->Calls()[0].second) << "in connection order";

    // Removing A leaves B's cookie valid: the next event reaches B alone, so A stays at one call
    // and B goes to two.
    EXPECT_EQ(S_OK, cp->Unadvise(ca));
    text = L"again";
    ASSERT_EQ(S_OK, widget->Fire(451, &text, &delivered));
    EXPECT_EQ(1, delivered);
    EXPECT_EQ(1u, a->Calls().size());
    EXPECT_EQ(2u, b->Calls().size());
    EXPECT_EQ(S_OK, cp->Unadvise(cb));
    // A cookie is good for one Unadvise; the second finds no connection.
    EXPECT_EQ(CONNECT_E_NOCONNECTION, cp->Unadvise(cb));

    // The last release ends the server (after its short idle time).
    cp.Release();
    cpc.Release();
    disp.Release();
    sharedA.Release();
    sharedB.Release();
    second.Release();
    // All proxies but widget are gone now. A timeout of 0 only asks for the state and does not
    // wait.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(server, 0)) << "one object is still held";
    widget.Release();
    const bool ended = vyxtest::PumpUntil([&] { return WaitForSingleObject(server, 0) == WAIT_OBJECT_0; }, 15000);
    EXPECT_TRUE(ended) << "the server did not end after the last release";
    // Neither 0 nor a likely exit code, so a failed GetExitCodeProcess cannot pass for a normal
    // end.
    DWORD code = 1234;
    GetExitCodeProcess(server, &code);
    EXPECT_EQ(0u, code);
    if (!ended)
        TerminateProcess(server, 1);
    CloseHandle(server);
}

} // namespace
