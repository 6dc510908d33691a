// Download progress: texts and percentages reported to the dialog, an abort once the dialog is
// closed, interfaces it does not have refused cleanly, and a real download of a local file.
#include <gtest/gtest.h>
#include <string>
#include "CDLBindStatusCallback.h"
#include "TestTempDir.h"
#include "TestWait.h"
#include "TestWindows.h"

namespace {

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dlg.Create(IDD_DOWNLOAD_PROGRESS)); }
    void TearDown() override
    {
        if (m_dlg.m_hWnd)
            m_dlg.DestroyWindow();
    }
    int Pos() const { return static_cast<int>(::SendDlgItemMessageW(m_dlg.m_hWnd, IDC_DOWNLOAD_PROGRESS, PBM_GETPOS, 0, 0)); }
    CDownloadProgressDlg m_dlg;
};

TEST_F(DownloadTest, ProgressTextsAndPercent)
{
    CDLBindStatusCallback cb(&m_dlg);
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
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, cb.QueryInterface(IID_IHttpNegotiate, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(S_OK, cb.QueryInterface(IID_IBindStatusCallback, &p));
    EXPECT_EQ(static_cast<IBindStatusCallback*>(&cb), p);
}

TEST_F(DownloadTest, APlainMessageWindowHidesTheBar)
{
    CDownloadProgressDlg msg;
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
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>('a' + i % 26);
    dir.WriteFile(L"source.bin", content);
    CDLBindStatusCallback cb(&m_dlg);
    const std::wstring url = L"file:///" + src;
    const HRESULT hr = ::URLDownloadToFileW(NULL, url.c_str(), dst.c_str(), 0, &cb);
    ASSERT_EQ(S_OK, hr) << std::hex << hr;
    HANDLE h = ::CreateFileW(dst.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::string copy(content.size() + 10, 0);
    DWORD n = 0;
    ::ReadFile(h, &copy[0], static_cast<DWORD>(copy.size()), &n, NULL);
    ::CloseHandle(h);
    copy.resize(n);
    EXPECT_EQ(content, copy);
}

} // namespace
