// Download progress: texts and percentages reported to the dialog, an abort once the dialog is
// closed, interfaces it does not have refused cleanly, and real downloads of a local file and
// from a server on this machine that the test runs (nothing leaves the machine).
#include "LocalHttpServer.h"
#include <gtest/gtest.h>
#include <string>
#include "CDLBindStatusCallback.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace {

// Tests the object that receives download reports and passes them on to a progress dialog. The
// first tests call its methods directly and read the dialog's text and bar; the later ones hand it
// to URLDownloadToFile, with a local file or a server run by the test as the source. The fixture
// creates the dialog before each test, since reports are shown in its window, and a closed window
// or an HTTP error status is what turns the answers into E_ABORT. A derived callback records each
// answer and what the dialog showed, so the tests can examine the whole course of a download
// afterwards.
class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dlg.Create(IDD_DOWNLOAD_PROGRESS)); }
    void TearDown() override
    {
        // A test that pressed Cancel has already destroyed the window and left the handle null.
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
    }
    int Pos() const { return static_cast<int>(::SendDlgItemMessageW(m_dlg.m_hWnd, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)); }
    CDownloadProgressDlg m_dlg;
};

TEST_F(DownloadTest, ProgressTextsAndPercent)
{
    CDLBindStatusCallback cb(&m_dlg);
    // The second row needs more than 32 bits: 4000000000 * 100 does not fit in a ULONG, while the
    // right result is 95.2, cut to 95. The last row has no known total, so nothing may be divided
    // by it and the bar stays at 0. A null text means the wording is not checked.
    const struct { ULONG progress; ULONG max; const wchar_t* text; int percent; } cases[] = {
        {50u * 1024 * 1024, 100u * 1024 * 1024, L"50.0 MB of 100 MB received", 50},
        {4000000000u, 4200000000u, nullptr, 95},
        {2048, 0, L"2.00 KB received", 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(S_OK, cb.OnProgress(c.progress, c.max, BINDSTATUS_DOWNLOADINGDATA, L"http://127.0.0.1/x"));
        EXPECT_EQ(c.percent, Pos()) << c.progress << " of " << c.max;
        if (c.text)
        {
            EXPECT_EQ(c.text, vyxtest::GetText(m_dlg.m_hWnd, IDC_DOWNLOAD_STATUS));
        }
    }
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_dlg.m_hWnd, vyxtest::ShotPath(L"DownloadProgressDlg"), &error)) << CStringA(error.c_str()).GetString();
}

TEST_F(DownloadTest, ClosingTheDialogAbortsTheNextReport)
{
    CDLBindStatusCallback cb(&m_dlg);
    EXPECT_EQ(S_OK, cb.OnProgress(1, 10, 0, NULL));
    vyxtest::Click(m_dlg.m_hWnd, IDCANCEL);
    EXPECT_EQ(nullptr, m_dlg.m_hWnd);
    EXPECT_EQ(E_ABORT, cb.OnProgress(2, 10, 0, NULL));
}

TEST_F(DownloadTest, QueryInterfaceAnswersOnlyWhatItImplements)
{
    CDLBindStatusCallback cb(&m_dlg);
    // The pointer starts as a value that is not null, so finding null afterwards proves that the
    // refusal cleared it.
    void* p = reinterpret_cast<void*>(1);
    for (REFIID iid : {IID_IAuthenticate, IID_IWindowForBindingUI, IID_IServiceProvider, IID_IDispatch})
    {
        p = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, cb.QueryInterface(iid, &p));
        EXPECT_EQ(nullptr, p);
    }
    EXPECT_EQ(S_OK, cb.QueryInterface(IID_IBindStatusCallback, &p));
    // Each interface is a separate base of the object with its own address, so the comparison
    // needs the cast to that base and not the plain address of the object.
    EXPECT_EQ(static_cast<IBindStatusCallback*>(&cb), p);
    EXPECT_EQ(S_OK, cb.QueryInterface(IID_IHttpNegotiate, &p));
    EXPECT_EQ(static_cast<IHttpNegotiate*>(&cb), p);
    EXPECT_EQ(E_POINTER, cb.QueryInterface(IID_IUnknown, NULL));
}

TEST_F(DownloadTest, HttpErrorStatusStopsTheDownload)
{
    // 399 and 400 mark the border: from 400 on the response is refused.
    const struct { DWORD status; HRESULT response; HRESULT next; } cases[] = {
        {200, S_OK, S_OK}, {304, S_OK, S_OK}, {399, S_OK, S_OK}, {400, E_ABORT, E_ABORT}, {404, E_ABORT, E_ABORT}, {500, E_ABORT, E_ABORT}};
    for (const auto& c : cases)
    {
        // The status is kept in the callback, so each case needs a new one; otherwise an earlier
        // error could affect the next row.
        CDLBindStatusCallback cb(&m_dlg);
        LPWSTR extra = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(S_OK, cb.BeginningTransaction(L"http://127.0.0.1/x", L"", 0, &extra));
        EXPECT_EQ(nullptr, extra) << "no headers of its own";
        extra = reinterpret_cast<LPWSTR>(1);
        EXPECT_EQ(c.response, cb.OnResponse(c.status, L"HTTP/1.0 ...", NULL, &extra)) << c.status;
        EXPECT_EQ(nullptr, extra);
        EXPECT_EQ(c.status, cb.GetResponseCode());
        // The dialog is still open here, so an abort can only come from the status remembered by
        // OnResponse.
        EXPECT_EQ(c.next, cb.OnProgress(10, 100, BINDSTATUS_DOWNLOADINGDATA, NULL)) << c.status;
    }
}

TEST_F(DownloadTest, APlainMessageWindowHidesTheBar)
{
    CDownloadProgressDlg msg;
    // The message is set before the window is created, and the texts are checked straight after
    // creation with no report in between.
    msg.m_strMessage = L"Checking for updates...";
    ASSERT_TRUE(msg.Create(IDD_DOWNLOAD_PROGRESS));
    EXPECT_EQ(L"", vyxtest::GetText(msg.m_hWnd));
    EXPECT_EQ(L"Checking for updates...", vyxtest::GetText(msg.m_hWnd, IDC_DOWNLOAD_STATUS));
    EXPECT_EQ(0, ::GetWindowLongW(::GetDlgItem(msg.m_hWnd, IDC_DOWNLOAD_PROGRESS), GWL_STYLE) & WS_VISIBLE);
    msg.DestroyWindow();
}

TEST_F(DownloadTest, DownloadsALocalFileWithProgress)
{
    vyxtest::TempDir dir;
    const std::wstring src = dir.Path() + L"\\source.bin", dst = dir.Path() + L"\\copy.bin";
    std::string content(300000, 'x');
    // The pattern repeats every 26 bytes, which does not divide a block size such as 4096, so a
    // block written at the wrong place would show up in the comparison.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    dir.WriteFile(L"source.bin", content);
    CDLBindStatusCallback cb(&m_dlg);
    const std::wstring url = L"file:///" + src;
    const HRESULT hr = ::URLDownloadToFileW(NULL, url.c_str(), dst.c_str(), 0, &cb);
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    HANDLE h = ::CreateFileW(dst.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Ten bytes more than expected leave room to notice a copy that is too long; the string is
    // then cut to the number of bytes actually read.
    std::string copy(content.size() + 10, 0);
    DWORD n = 0;
    ::ReadFile(h, &copy[0], static_cast<DWORD>(copy.size()), &n, NULL);
    ::CloseHandle(h);
    copy.resize(n);
    EXPECT_EQ(content, copy);
}

// Makes a repeatable sequence from a fixed seed, so the same length gives the same bytes on every
// run. The unsigned arithmetic wraps around by definition, and the byte is taken from bits 16 to
// 23 because the lowest bits of such a generator repeat after a few steps.
std::string KnownBytes(size_t n)
{
    std::string s(n, '\0');
    unsigned v = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        v = v * 1103515245u + 12345u;
        s[i] = static_cast<char>(v >> 16);
    }
    return s;
}

// Gives an empty string when the file cannot be opened, so a caller cannot tell a missing file
// from an empty one.
std::string ReadAll(const std::wstring& path)
{
    std::string out;
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[65536];
    DWORD n = 0;
    // At the end of a file ReadFile succeeds with zero bytes, so the count has to be tested as
    // well as the result.
    while (::ReadFile(h, buf, sizeof(buf), &n, NULL) && n > 0)
        out.append(buf, n);
    ::CloseHandle(h);
    return out;
}

// Records what the dialog was shown, and closes it (as the user's Cancel would) once the
// download has passed a number of bytes.
class CWatchingCallback : public CDLBindStatusCallback
{
public:
    explicit CWatchingCallback(CDownloadProgressDlg* pDialog) : CDLBindStatusCallback(pDialog) {}
    STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override
    {
        // The dialog is closed before the base class sees the report, so this same report is
        // already answered with E_ABORT. A limit of 0 means never close, and the handle test keeps
        // a later report from clicking in a window that is gone.
        if (closeAfter != 0 && ulProgress >= closeAfter && m_pDialog->m_hWnd != NULL)
            vyxtest::Click(m_pDialog->m_hWnd, IDCANCEL);
        const HRESULT hr = CDLBindStatusCallback::OnProgress(ulProgress, ulProgressMax, ulStatusCode, szStatusText);
        answers.push_back(hr);
        // Only accepted download reports are recorded, while the dialog still exists to be read.
        // The three lists grow together, so one index means the same report in each; the list of
        // answers also holds the other reports and can be longer.
        if (hr == S_OK && ulStatusCode == BINDSTATUS_DOWNLOADINGDATA)
        {
            texts.push_back(vyxtest::GetText(m_pDialog->m_hWnd, IDC_DOWNLOAD_STATUS));
            positions.push_back(static_cast<int>(::SendDlgItemMessageW(m_pDialog->m_hWnd, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)));
            maxima.push_back(ulProgressMax);
        }
        return hr;
    }
    ULONG closeAfter = 0;
    std::vector<HRESULT> answers;
    std::vector<std::wstring> texts;
    std::vector<int> positions;
    std::vector<ULONG> maxima;
};

class HttpDownload : public DownloadTest
{
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_server.Start(&error)) << error;
    }
    void TearDown() override
    {
        // The server is stopped first, while the dialog from the base fixture still exists, in the
        // reverse order of SetUp.
        m_server.Stop();
        DownloadTest::TearDown();
    }
    uikittest::LocalHttpServer m_server;
    vyxtest::TempDir m_dir;
};

TEST_F(HttpDownload, FileOfKnownBytesArrivesWithProgressShown)
{
    const std::string content = KnownBytes(400000);
    // The body is sent with its length declared, in pieces of 32768 bytes with 5 ms between them.
    // 400000 bytes make 13 pieces, which gives the download time to report more than its end.
    m_server.Add("/files/known.bin", {content, true, 32768, 5});
    CWatchingCallback cb(&m_dlg);
    const std::wstring dst = m_dir.Path() + L"\\known.bin";
    // The call returns only when the download is over and makes its reports meanwhile, so the
    // recorded lists are complete on the next line.
    const HRESULT hr = ::URLDownloadToFileW(NULL, m_server.Url("/files/known.bin").c_str(), dst.c_str(), 0, &cb);
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    EXPECT_EQ(200u, cb.GetResponseCode());
    // Comparing inside EXPECT_TRUE keeps a failure from printing 400000 bytes of binary data.
    EXPECT_TRUE(ReadAll(dst) == content) << "the file holds the bytes served";
    ASSERT_FALSE(cb.positions.empty()) << "progress was reported";
    // Of a known total: "x of y received" and a bar that only grows, to 100.
    EXPECT_EQ(100, cb.positions.back());
    for (size_t i = 1; i < cb.positions.size(); ++i)
        EXPECT_LE(cb.positions[i - 1], cb.positions[i]) << "report " << i;
    EXPECT_NE(std::wstring::npos, cb.texts.back().find(L" of ")) << CStringA(cb.texts.back().c_str()).GetString();
    EXPECT_EQ(400000u, cb.maxima.back());
    std::wstring error;
    EXPECT_TRUE(vyxtest::SaveWindowPng(m_dlg.m_hWnd, vyxtest::ShotPath(L"DownloadProgressDlg_http"), &error)) << CStringA(error.c_str()).GetString();
}

TEST_F(HttpDownload, UnknownSizeShowsOnlyTheBytesReceived)
{
    const std::string content = KnownBytes(150000);
    m_server.Add("/files/nolength.bin", {content, false, 16384, 5});
    CWatchingCallback cb(&m_dlg);
    const std::wstring dst = m_dir.Path() + L"\\nolength.bin";
    const HRESULT hr = ::URLDownloadToFileW(NULL, m_server.Url("/files/nolength.bin").c_str(), dst.c_str(), 0, &cb);
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    EXPECT_TRUE(ReadAll(dst) == content);
    bool sawUnknown = false;
    // Reports that do carry a total are passed over. The flag makes sure that at least one without
    // a total was checked, as the loop would otherwise succeed without testing anything.
    for (size_t i = 0; i < cb.maxima.size(); ++i)
        if (cb.maxima[i] == 0)
        {
            sawUnknown = true;
            EXPECT_EQ(0, cb.positions[i]) << "the bar stays at 0";
            EXPECT_EQ(std::wstring::npos, cb.texts[i].find(L" of ")) << CStringA(cb.texts[i].c_str()).GetString();
            EXPECT_NE(std::wstring::npos, cb.texts[i].find(L"received")) << CStringA(cb.texts[i].c_str()).GetString();
        }
    EXPECT_TRUE(sawUnknown) << "a report without a total";
}

TEST_F(HttpDownload, ClosingTheDialogStopsTheDownload)
{
    const std::string content = KnownBytes(4 * 1024 * 1024);
    m_server.Add("/files/big.bin", {content, true, 16384, 10});
    CWatchingCallback cb(&m_dlg);
    // 64 KB is four of the 256 pieces, so the close comes early and nearly all of the file is
    // still to be sent.
    cb.closeAfter = 64 * 1024;
    const std::wstring dst = m_dir.Path() + L"\\big.bin";
    const DWORD start = ::GetTickCount();
    const HRESULT hr = ::URLDownloadToFileW(NULL, m_server.Url("/files/big.bin").c_str(), dst.c_str(), 0, &cb);
    // Unsigned subtraction gives the right duration even if the tick count wraps around to 0
    // during the download.
    const DWORD elapsed = ::GetTickCount() - start;
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_EQ(nullptr, m_dlg.m_hWnd);
    ASSERT_FALSE(cb.answers.empty());
    EXPECT_EQ(E_ABORT, cb.answers.back()) << "the report after the close aborts";
    // A file that was removed or never made reads as empty, and that passes too.
    EXPECT_LT(ReadAll(dst).size(), content.size()) << "the download did not run to its end";
    // 4 MB in 16 KB pieces 10 ms apart would take over 2.5 s.
    EXPECT_LT(elapsed, 2500u);
}

TEST_F(HttpDownload, MissingFileReportsFailure)
{
    CWatchingCallback cb(&m_dlg);
    const std::wstring dst = m_dir.Path() + L"\\missing.bin";
    const HRESULT hr = ::URLDownloadToFileW(NULL, m_server.Url("/files/missing.bin").c_str(), dst.c_str(), 0, &cb);
    // The callback stops the download at the first report after the error status. What the
    // download itself then answers is the URL moniker's affair (Wine's answers S_OK), so the
    // status it kept is what tells the caller.
    EXPECT_EQ(404u, cb.GetResponseCode());
    ASSERT_FALSE(cb.answers.empty());
    EXPECT_EQ(E_ABORT, cb.answers.back()) << "download result " << std::hex << hr;
    // The recorded request shows that the 404 is the server's answer to this very path and that
    // the connection itself worked.
    ASSERT_FALSE(m_server.Requests().empty());
    EXPECT_EQ("/files/missing.bin", m_server.Requests().back());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(dst.c_str())) << "no file for a failed download";
}

} // namespace
