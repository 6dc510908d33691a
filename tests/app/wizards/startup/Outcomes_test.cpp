// How the wizard's last steps end when something stands in the way, and the summary's and the
// shell's extras, with the engine in the test process: a restore whose script cannot be saved or
// that the engine will not start (its code shown, the page kept, no script left), the size
// estimate of the summary, and the help link opening the help address through the main window.
#include "StartupTestSupport.h"
#include "AppTestSupport.h"
#include "AppUtils.h"
#include "CEstimate.h"
#include "CMsgBox.h"
#include "CRestoreSettings.h"
#include "CSelectDevice.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include <memory>

using namespace startuptest;

namespace {

class OutcomesTest : public BackupJobTest
{
protected:
    // The code an error box names ("Error <code> - <text>"); 0 when the text is no such box's.
    // "Error 0xE002001D - text": the engine's code in hexadecimal.
    static DWORD CodeOf(const std::wstring& text)
    {
        if (text.compare(0, 6, L"Error ") != 0)
            return 0;
        return static_cast<DWORD>(wcstoul(text.c_str() + 6, NULL, 16));
    }
};

// Entries of a restore selection, each of a path about 3,800 characters long, together larger
// than the engine reads from one script.
CStringArray& ManyLongEntries(CStringArray& entries)
{
    std::wstring base = L"+C:";
    for (int i = 0; i < 15; i++)
        base += L"\\" + std::wstring(250, static_cast<wchar_t>(L'a' + i));
    for (int i = 0; i < 2600; i++)
        entries.Add((base + L"\\file" + std::to_wstring(i) + L".txt").c_str());
    return entries;
}

} // namespace

// The restore destination's Finish when the restore cannot begin: a script that cannot be saved
// (a file holds the place of the folder for new scripts) shows the save's code; a restore the
// engine will not take (its script larger than the engine reads) shows the engine's code and its
// script is removed again. The wizard stays on the page each time and leaves no script behind.
TEST_F(OutcomesTest, ARestoreThatCannotBeSavedOrStartedShowsItsCodeAndStays)
{
    const std::wstring scripts = std::wstring(GetPathMap(SVC_FOLDER_NEW_SCRIPTS).GetString());
    const struct
    {
        const char* pszWhat;
        bool bFolderTaken;   // a file where the folder for new scripts belongs
        bool bTooLarge;      // a selection larger than the engine reads
        DWORD dwEngineCode;  // the engine's refusal, 0 for a failed save
    } cases[] = {{"the save fails", true, false, 0}, {"the engine refuses the start", false, true, JBR_E_DAMAGED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::vector<std::wstring> scriptsBefore = NewScripts();
        const std::wstring aside = scripts + L".aside";
        bool bMoved = false;
        if (c.bFolderTaken) {
            bMoved = ::MoveFileW(scripts.c_str(), aside.c_str()) != FALSE;
            ASSERT_TRUE(vyxtest::WriteBytes(scripts, "not a folder"));
        }
        vyxtest::MessageBoxAnswerer answers(IDOK);
        CSuperWiz wizard(FALSE);
        RunWizard(wizard, [&](CSuperWiz& w) {
            ActivateTile(w, IDC_SWIZ_MAIN_TILES, 1);
            ASSERT_EQ(CSuperWiz::kRestoreSel, w.m_nPage);
            CStringArray entries;
            if (c.bTooLarge)
                ManyLongEntries(entries);
            else
                entries.Add((L"+" + Documents() + L"\\letter.txt").c_str());
            w.m_restore.Script().SetSelectionList(entries);
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kRestoreDest, w.m_nPage);
            Press(w, IDC_SWIZ_FINISH_RUN);
            EXPECT_EQ(CSuperWiz::kRestoreDest, w.m_nPage) << "the wizard stays on the page";
            EXPECT_TRUE(::IsWindow(w.GetSafeHwnd()));
        });
        ASSERT_EQ(1u, answers.Boxes().size());
        const std::wstring text = answers.Boxes()[0].text;
        const DWORD dwShown = CodeOf(text);
        EXPECT_NE(0u, dwShown) << "a code: " << vyxtest::U8(text);
        if (c.dwEngineCode != 0) {
            EXPECT_EQ(c.dwEngineCode, dwShown) << vyxtest::U8(text);
        }
        EXPECT_EQ(std::wstring(CMsgBox::ErrorCodeText(dwShown).GetString()), text);
        EXPECT_TRUE(backuptest::EngineIdle(Engine())) << "no restore runs";
        if (c.bFolderTaken) {
            ::DeleteFileW(scripts.c_str());
            if (bMoved) {
                ASSERT_TRUE(::MoveFileW(aside.c_str(), scripts.c_str()));
            }
        }
        EXPECT_EQ(scriptsBefore, NewScripts()) << "no script left";
    }
}

// The summary's estimate button: the size row reads "xxx GB" until the estimate dialog has walked
// the job's documents, then the total it reached.
TEST_F(OutcomesTest, TheEstimateButtonPutsTheSelectionsTotalInTheSizeRow)
{
    DocumentsFile(L"report.bin", std::string(300 * 1024, 'r'));
    __int64 nTotal = -1;
    int nEstimates = 0;
    CSuperWiz wizard(FALSE);
    RunWizard(
        wizard,
        [&](CSuperWiz& w) {
            NewJobToSchedule(w, L"Sized");
            Press(w, IDC_SWIZ_NEXT);
            ASSERT_EQ(CSuperWiz::kSummary, w.m_nPage);
            EXPECT_EQ(L"xxx GB", Text(PageItem(w, IDC_SWIZ_SUM_VALUE1)));
            ASSERT_TRUE(Visible(PageItem(w, IDC_SWIZ_SUM_ESTIMATE)));
            vyxtest::Click(PageWindow(w), IDC_SWIZ_SUM_ESTIMATE);
            ASSERT_EQ(1, nEstimates);
            wchar_t size[64] = L"";
            FormatSizeText(nTotal, size);
            EXPECT_EQ(std::wstring(size), Text(PageItem(w, IDC_SWIZ_SUM_VALUE1)));
            Shot(w.GetSafeHwnd(), L"estimated");
        },
        [&](CWnd* pWnd) {
            if (dynamic_cast<CSelectDevice*>(pWnd) != NULL) {
                ChooseDevice(pWnd);
                return;
            }
            CEstimate* pEstimate = dynamic_cast<CEstimate*>(pWnd);
            ASSERT_NE(nullptr, pEstimate) << "the estimate dialog";
            ++nEstimates;
            EXPECT_TRUE(vyxtest::WaitUntil([&] { return pEstimate->IsDone(); }, vyxtest::budget::kWindowMs, "the estimate's walk"));
            vyxtest::PumpPending();
            EXPECT_EQ(0u, pEstimate->Result());
            nTotal = pEstimate->Totals().m_nTotalSize;
            EXPECT_GE(nTotal, 300 * 1024) << "the documents walked";
            vyxtest::Click(pWnd->m_hWnd, IDOK);
        });
}

// The shell's help link opens the application's help address through the main window's help
// command (the address seam records it; nothing is launched).
TEST_F(OutcomesTest, TheHelpLinkOpensTheHelpAddress)
{
    CSuperWiz wizard(FALSE);
    RunWizard(wizard, [&](CSuperWiz& w) {
        HWND hLink = ::GetDlgItem(w.GetSafeHwnd(), IDC_SWIZ_HELP);
        ASSERT_TRUE(Visible(hLink));
        EXPECT_EQ((std::vector<std::wstring>{theApp.HelpUrl().GetString()}), ClickLink(hLink));
        EXPECT_EQ(CSuperWiz::kMain, w.m_nPage) << "the wizard stays where it was";
    });
}
