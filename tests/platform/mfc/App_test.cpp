// The application object: its profile in the registry, the recent-file list, the command line,
// message boxes with their default icons, worker threads and the wait cursor; file dialogs
// through their seam.
#include <gtest/gtest.h>
#include <afxwin.h>
#include <afxdlgs.h>
#include <string>
#include <vector>
#include "TestWait.h"
#include "TestWindows.h"
#include "WindowTestApp.h"

namespace {

// Moves the application's profile to a registry key of its own for each test and puts the INI
// profile back afterwards. All tests share the one application object, so whatever is changed here
// would otherwise reach the tests that follow.
class ProfileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's keys.
        m_company.Format(L"VyxWindowTest-%lu", ::GetCurrentProcessId());
        TestApp().SetRegistryKey(m_company);
    }
    void TearDown() override
    {
        // Back to the INI profile the application had, and no key left behind.
        free(const_cast<LPTSTR>(TestApp().m_pszRegistryKey));
        // Without a registry key the profile functions go back to the INI file. The pointer must
        // not keep the address just freed, or a later SetRegistryKey or clean-up could free it
        // again.
        TestApp().m_pszRegistryKey = NULL;
        free(const_cast<LPTSTR>(TestApp().m_pszProfileName));
        // Copied to the heap because this member is released with free, as on the line above; a
        // literal must not be stored here.
        TestApp().m_pszProfileName = _wcsdup(L"WindowTests.INI");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, CString(L"Software\\") + m_company);
        // The list belongs to the application object. Deleting it and clearing the pointer lets
        // the next test start without one; for a test that never loaded a list the delete does
        // nothing.
        delete TestApp().m_pRecentFileList;
        TestApp().m_pRecentFileList = NULL;
    }
    CString m_company;
};

TEST_F(ProfileTest, ValuesRoundTripUnderTheCompanyAndApplicationKey)
{
    EXPECT_TRUE(TestApp().WriteProfileInt(L"Window", L"posLeft", -12));
    EXPECT_TRUE(TestApp().WriteProfileString(L"Window", L"name", L"main"));
    BYTE data[44];
    // The values run from 0 to 215 without a repeat, so a lost or shifted byte shows. The zero at
    // the start would cut the data short if it were handled as a string.
    for (int i = 0; i < 44; i++)
        data[i] = static_cast<BYTE>(i * 5);
    EXPECT_TRUE(TestApp().WriteProfileBinary(L"Dialogs", L"WindowPlacement", data, sizeof(data)));

    // GetProfileInt returns an unsigned value, so -12 comes back as 4294967284 with the same bits;
    // the cast brings the expected value to that form.
    EXPECT_EQ(static_cast<UINT>(-12), TestApp().GetProfileInt(L"Window", L"posLeft", 0));
    EXPECT_EQ(7u, TestApp().GetProfileInt(L"Window", L"missing", 7));
    EXPECT_EQ(L"main", TestApp().GetProfileString(L"Window", L"name"));
    EXPECT_EQ(L"dflt", TestApp().GetProfileString(L"Window", L"absent", L"dflt"));
    // GetProfileBinary allocates the buffer and hands it over; the caller frees it with delete[].
    LPBYTE pRead = NULL;
    UINT nRead = 0;
    ASSERT_TRUE(TestApp().GetProfileBinary(L"Dialogs", L"WindowPlacement", &pRead, &nRead));
    EXPECT_EQ(44u, nRead);
    EXPECT_EQ(0, memcmp(data, pRead, 44));
    delete[] pRead;

    // Where it lives: HKCU\Software\<company>\<application name>\<section>.
    HKEY hKey = NULL;
    const CString path = L"Software\\" + m_company + L"\\Window Tests\\Window";
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &hKey)) << CStringA(path).GetString();
    ::RegCloseKey(hKey);

    // The default given to each read is what tells a removed entry from a stored one. The single
    // entry goes first, then the whole section with posLeft in it.
    EXPECT_TRUE(TestApp().WriteProfileString(L"Window", L"name", NULL));
    EXPECT_EQ(L"gone", TestApp().GetProfileString(L"Window", L"name", L"gone")) << "a NULL value removes the entry";
    EXPECT_TRUE(TestApp().WriteProfileString(L"Window", NULL, NULL));
    EXPECT_EQ(0u, TestApp().GetProfileInt(L"Window", L"posLeft", 0)) << "a NULL entry removes the section";
}

TEST_F(ProfileTest, RecentFilesKeepTheNewestFirstWithoutDuplicates)
{
    TestApp().LoadStdProfileSettings(3);
    ASSERT_NE(nullptr, TestApp().m_pRecentFileList);
    // With room for three the list goes a; b, a; A, b; c, A, b; d, c, A. The third path differs
    // from the first only in case, so it replaces that entry instead of adding one.
    for (LPCTSTR path : {L"C:\\Jobs\\a.zrt", L"C:\\Jobs\\b.zrt", L"C:\\JOBS\\A.ZRT", L"C:\\Jobs\\c.zrt", L"C:\\Jobs\\d.zrt"})
        TestApp().AddToRecentFileList(path);
    CRecentFileList& list = *TestApp().m_pRecentFileList;
    EXPECT_EQ(L"C:\\Jobs\\d.zrt", list[0]);
    EXPECT_EQ(L"C:\\Jobs\\c.zrt", list[1]);
    EXPECT_EQ(L"C:\\JOBS\\A.ZRT", list[2]) << "the same file in another case moved up, b dropped off";

    TestApp().SaveStdProfileSettings();
    EXPECT_EQ(L"C:\\Jobs\\d.zrt", TestApp().GetProfileString(L"Recent File List", L"File1"));
    // Loading again builds the list from the profile. From here on it is reached through the
    // member, not through the reference taken above, which was bound to the earlier list.
    TestApp().LoadStdProfileSettings(3);
    EXPECT_EQ(L"C:\\Jobs\\c.zrt", (*TestApp().m_pRecentFileList)[1]) << "read back from the profile";
    // Removing d moves c and A up one place and leaves the third slot empty.
    TestApp().m_pRecentFileList->Remove(0);
    EXPECT_EQ(L"C:\\Jobs\\c.zrt", (*TestApp().m_pRecentFileList)[0]);
    EXPECT_TRUE((*TestApp().m_pRecentFileList)[2].IsEmpty());
}

// Notes each flag and then passes the parameter on to the base class, so the usual parsing still
// takes place.
class CRecordingCommandLine : public CCommandLineInfo
{
public:
    std::vector<std::wstring> flags;
    void ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) override
    {
        if (bFlag)
            flags.push_back(pszParam);
        CCommandLineInfo::ParseParam(pszParam, bFlag, bLast);
    }
};

TEST(CommandLine, ParamsDecideTheShellCommand)
{
    CRecordingCommandLine info;
    // Parameters come without their slash or dash. The base class does not know "restart" and
    // leaves the command alone; the file name turns into FileOpen when the last parameter has been
    // handled, hence TRUE in the next call.
    info.ParseParam(L"restart", TRUE, FALSE);
    info.ParseParam(L"C:\\Jobs\\nightly.zrt", FALSE, TRUE);
    EXPECT_EQ(CCommandLineInfo::FileOpen, info.m_nShellCommand);
    EXPECT_EQ(L"C:\\Jobs\\nightly.zrt", info.m_strFileName);
    ASSERT_EQ(1u, info.flags.size());
    EXPECT_EQ(L"restart", info.flags[0]);

    CCommandLineInfo embedded;
    // Being started for embedding suppresses the splash screen but does not change the shell
    // command.
    embedded.ParseParam(L"Embedding", TRUE, TRUE);
    EXPECT_TRUE(embedded.m_bRunEmbedded);
    EXPECT_FALSE(embedded.m_bShowSplash);
    EXPECT_EQ(CCommandLineInfo::FileNew, embedded.m_nShellCommand);
    CCommandLineInfo reg;
    reg.ParseParam(L"RegServer", TRUE, TRUE);
    EXPECT_EQ(CCommandLineInfo::AppRegister, reg.m_nShellCommand);

    CRecordingCommandLine own;
    TestApp().ParseCommandLine(own);  // this program's own command line: gtest flags only
    EXPECT_TRUE(own.m_strFileName.IsEmpty());
}

TEST(MessageBoxes, CaptionIsTheApplicationAndTheIconFollowsTheButtons)
{
    // Answers each box with IDYES, even one without a Yes button, and records it, so no window
    // waits for a user.
    vyxtest::MessageBoxAnswerer boxes(IDYES);
    struct Case
    {
        UINT type;
        UINT icon;
    } cases[] = {
        {MB_OK, MB_ICONEXCLAMATION}, {MB_OKCANCEL, MB_ICONEXCLAMATION}, {MB_YESNO, MB_ICONQUESTION},
        {MB_YESNOCANCEL, MB_ICONQUESTION}, {MB_OK | MB_ICONSTOP, MB_ICONSTOP}, {MB_RETRYCANCEL, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDYES, AfxMessageBox(L"Resource file is Missing.", c.type));
    // Must hold before the loop, which uses the same index for the boxes and the six cases.
    ASSERT_EQ(6u, boxes.Boxes().size());
    for (size_t i = 0; i < boxes.Boxes().size(); i++) {
        EXPECT_EQ(L"Window Tests", boxes.Boxes()[i].caption);
        // The type also carries the buttons; the mask leaves the icon bits. An icon given by the
        // caller stays, and retry/cancel gets none.
        EXPECT_EQ(cases[i].icon, boxes.Boxes()[i].type & MB_ICONMASK) << "case " << i;
    }
    AfxMessageBox(IDS_TEST_TEXT);
    EXPECT_EQ(L"Text from the program", boxes.Boxes().back().text) << "the prompt by its string number";
}

// Filled in by the worker and read by the test only after the thread has ended, so it needs no
// lock.
struct ThreadData
{
    DWORD threadId = 0;
    bool sawOwnThread = false;
};

// Runs on the new thread; the 7 it returns becomes the thread's exit code.
UINT AFX_CDECL Worker(LPVOID pParam)
{
    ThreadData* pData = static_cast<ThreadData*>(pParam);
    pData->threadId = ::GetCurrentThreadId();
    pData->sawOwnThread = AfxGetThread() != NULL && AfxGetThread() != &TestApp();
    return 7;
}

TEST(Threads, WorkerRunsItsFunctionAndEnds)
{
    ThreadData data;
    // Started suspended so that m_bAutoDelete is cleared before the worker can finish. Otherwise
    // the object could delete itself and close its handle while the test still waits on it. In
    // return the test has to delete it.
    CWinThread* pThread = AfxBeginThread(Worker, &data, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, pThread);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pThread->m_hThread, 5000));
    DWORD code = 0;
    ::GetExitCodeThread(pThread->m_hThread, &code);
    EXPECT_EQ(7u, code);
    EXPECT_EQ(pThread->m_nThreadID, data.threadId);
    EXPECT_TRUE(data.sawOwnThread) << "AfxGetThread is the worker's object on the worker";
    delete pThread;
}

const UINT WM_TEST_STOP = WM_APP + 40;

// A thread with a message loop: InitInstance must return TRUE, as FALSE would end the thread
// before the loop. OnStop runs on that thread, keeps wParam for the test and leaves the loop with
// quit code 3.
class CMessageThread : public CWinThread
{
    DECLARE_DYNCREATE(CMessageThread)
public:
    // Static, so the test can read it without knowing the derived type; it does so only once the
    // thread has ended.
    static LONG s_nHandled;
    BOOL InitInstance() override { return TRUE; }

protected:
    afx_msg void OnStop(WPARAM wParam, LPARAM) { s_nHandled = static_cast<LONG>(wParam); ::PostQuitMessage(3); }
    DECLARE_MESSAGE_MAP()
};

LONG CMessageThread::s_nHandled = 0;
IMPLEMENT_DYNCREATE(CMessageThread, CWinThread)

BEGIN_MESSAGE_MAP(CMessageThread, CWinThread)
    ON_THREAD_MESSAGE(WM_TEST_STOP, &CMessageThread::OnStop)
END_MESSAGE_MAP()

TEST(Threads, ThreadObjectRunsItsLoopAndHandlesThreadMessages)
{
    CWinThread* pThread = AfxBeginThread(RUNTIME_CLASS(CMessageThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(nullptr, pThread);
    pThread->m_bAutoDelete = FALSE;
    pThread->ResumeThread();
    // The thread's queue exists once it runs its loop.
    bool posted = vyxtest::PumpUntil([&] { return pThread->PostThreadMessage(WM_TEST_STOP, 21, 0) != FALSE; }, 5000);
    EXPECT_TRUE(posted);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(pThread->m_hThread, 5000));
    DWORD code = 0;
    ::GetExitCodeThread(pThread->m_hThread, &code);
    EXPECT_EQ(3u, code) << "ExitInstance answers the quit code";
    EXPECT_EQ(21, CMessageThread::s_nHandled);
    delete pThread;
}

TEST(WaitCursor, NestsAndRestores)
{
    // A count of 0 at the start shows that no earlier test left a wait cursor behind. It then goes
    // 1, 2, 1, 0 as the two objects come and go.
    EXPECT_EQ(0, TestApp().m_nWaitCursorCount);
    {
        CWaitCursor outer;
        EXPECT_EQ(1, TestApp().m_nWaitCursorCount);
        {
            CWaitCursor inner;
            EXPECT_EQ(2, TestApp().m_nWaitCursorCount);
        }
        EXPECT_EQ(1, TestApp().m_nWaitCursorCount);
    }
    EXPECT_EQ(0, TestApp().m_nWaitCursorCount);
}

// --- file dialogs through their seam ---

CFileDialog* g_pSeen = NULL;
// ChooseTwoFiles appends to it, so it must be empty before the run whose filter is compared.
std::wstring g_filterSeen;

// Stands in for the system's dialog with several files chosen: notes the dialog and its filter,
// then fills the file buffer the way the system does.
INT_PTR ChooseTwoFiles(CFileDialog* pDialog)
{
    g_pSeen = pDialog;
    // The filter is a row of zero-terminated strings closed by an empty one. Each step jumps over
    // a string and its zero; a bar is added after each to make the row comparable.
    for (LPCWSTR p = pDialog->m_ofn.lpstrFilter; p && *p; p += wcslen(p) + 1)
        g_filterSeen += std::wstring(p) + L"|";
    // The folder comes first, then the bare names, each ended by a zero. The literal's own
    // terminator adds the second zero that closes the list, and sizeof copies it too.
    const wchar_t files[] = L"C:\\Jobs\0a.zrt\0b.zrt\0";
    memcpy(pDialog->m_ofn.lpstrFile, files, sizeof(files));
    return IDOK;
}

// Stands in for the dialog with a single choice, where the buffer holds one full path.
INT_PTR ChooseOne(CFileDialog* pDialog)
{
    wcscpy_s(pDialog->m_ofn.lpstrFile, pDialog->m_ofn.nMaxFile, L"D:\\Backup\\Scripts\\nightly.zrt");
    return IDOK;
}

TEST(FileDialogs, SeamAnswersForTheDialogAndTheResultReadsAsFromTheSystem)
{
    // Setting a hook returns the one before it, which is put back at the end.
    VYX_FILEDIALOG_HOOK pfnOld = VyxSetFileDialogHook(ChooseOne);
    CFileDialog save(FALSE, L"zrt", NULL, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT,
                     L"Job scripts (*.zrt)|*.zrt|All files (*.*)|*.*||");
    EXPECT_EQ(IDOK, save.DoModal());
    EXPECT_EQ(L"D:\\Backup\\Scripts\\nightly.zrt", save.GetPathName());
    EXPECT_EQ(L"nightly.zrt", save.GetFileName());
    EXPECT_EQ(L"zrt", save.GetFileExt());
    EXPECT_EQ(L"nightly", save.GetFileTitle());
    EXPECT_EQ(L"D:\\Backup\\Scripts", save.GetFolderPath());
    EXPECT_STREQ(L"zrt", save.m_ofn.lpstrDefExt);
    EXPECT_TRUE(save.m_ofn.Flags & OFN_CREATEPROMPT);
    EXPECT_TRUE(save.IsVistaStyle());

    VyxSetFileDialogHook(ChooseTwoFiles);
    CFileDialog open(TRUE, NULL, NULL, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"Job scripts (*.zrt)|*.zrt||");
    EXPECT_EQ(IDOK, open.DoModal());
    EXPECT_EQ(&open, g_pSeen);
    EXPECT_EQ(L"Job scripts (*.zrt)|*.zrt|", g_filterSeen) << "bars become the separators the system wants";
    std::vector<CString> paths;
    // Each call joins the folder with the next name and moves pos on; pos is NULL after the last
    // one.
    for (POSITION pos = open.GetStartPosition(); pos;)
        paths.push_back(open.GetNextPathName(pos));
    ASSERT_EQ(2u, paths.size());
    EXPECT_EQ(L"C:\\Jobs\\a.zrt", paths[0]);
    EXPECT_EQ(L"C:\\Jobs\\b.zrt", paths[1]);

    VyxSetFileDialogHook(ChooseOne);
    CFolderPickerDialog folder(L"C:\\");
    EXPECT_TRUE(folder.m_bPickFolders);
    EXPECT_EQ(IDOK, folder.DoModal());
    // A hook left in place would also answer later dialogs, and the next test needs the system's
    // real one.
    VyxSetFileDialogHook(pfnOld);
}

// A program whose window thread is in the multithreaded apartment (the imaging tool's, for its
// engine) gets a file dialog it can answer: it shows over its owner and ends with its button.
struct MtaDialogRun
{
    // Written by the dialog's thread and polled by the test until the dialog is found; the result
    // is read only after that thread has ended.
    HWND owner = NULL;
    INT_PTR result = 0;
};

DWORD WINAPI RunDialogInMta(LPVOID pParam)
{
    MtaDialogRun* run = static_cast<MtaDialogRun*>(pParam);
    ::CoInitializeEx(NULL, COINIT_MULTITHREADED);
    run->owner = ::CreateWindowExW(0, L"STATIC", L"Owner in the MTA", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, NULL, NULL, NULL, NULL);
    CFileDialog open(TRUE, NULL, NULL, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, L"All files (*.*)|*.*||", CWnd::FromHandle(run->owner));
    run->result = open.DoModal();
    ::DestroyWindow(run->owner);
    ::CoUninitialize();
    return 0;
}

struct ThreadDialogSearch
{
    HWND owner;
    HWND found;
};

// Called for each top-level window of the thread. "#32770" is the system's window class for
// dialogs; a longer class name is cut to 15 characters and still cannot match. FALSE ends the
// enumeration at the first hit.
BOOL CALLBACK FindThreadDialog(HWND hWnd, LPARAM lParam)
{
    ThreadDialogSearch* search = reinterpret_cast<ThreadDialogSearch*>(lParam);
    wchar_t cls[16] = L"";
    ::GetClassNameW(hWnd, cls, 16);
    if (hWnd != search->owner && ::IsWindowVisible(hWnd) && wcscmp(cls, L"#32770") == 0) {
        search->found = hWnd;
        return FALSE;
    }
    return TRUE;
}

TEST(FileDialogs, TheSystemsDialogOpensAndEndsOnAThreadOfTheMultithreadedApartment)
{
    MtaDialogRun run;
    DWORD threadId = 0;
    HANDLE thread = ::CreateThread(NULL, 0, RunDialogInMta, &run, 0, &threadId);
    ASSERT_TRUE(thread != NULL);
    ThreadDialogSearch search = {NULL, NULL};
    const bool shown = static_cast<bool>(vyxtest::WaitUntil([&] {
        // Read anew in each round because the other thread sets it at some point after its start;
        // found is reset so that a handle from an earlier round does not count.
        search.owner = run.owner;
        search.found = NULL;
        ::EnumThreadWindows(threadId, FindThreadDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != NULL;
    }, vyxtest::budget::kWindowMs, "the file dialog over its owner"));
    EXPECT_TRUE(shown) << "the dialog never appeared: its thread and the caller's wait on each other";
    if (shown) {
        // The picture has to be taken before the Cancel goes out. That is posted, not sent, so
        // this thread does not wait on the dialog's.
        EXPECT_TRUE(vyxtest::SaveTestShot(search.found));
        ::PostMessageW(search.found, WM_COMMAND, IDCANCEL, 0);
    }
    // The thread writes into run on this function's stack, so the test must not return while it is
    // alive.
    const bool ended = ::WaitForSingleObject(thread, vyxtest::budget::kWindowMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "DoModal returned";
    if (ended) {
        EXPECT_EQ(IDCANCEL, run.result);
    } else {
        ::TerminateThread(thread, 1);  // only after the failure: the test program must still end
    }
    ::CloseHandle(thread);
}

} // namespace
