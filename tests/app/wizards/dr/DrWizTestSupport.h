#pragma once
// The world of the disaster-recovery wizard's tests: the Status tests' application object and
// frame (the wizard's owner is the main window), the application's image lists, a program folder
// of the test's own whose DR folder holds the tests' imaging-tool stand-in (two disks with their
// volumes, identifiers with backslashes; it keeps its command line), the hand-off folder, the
// file dialogs answered by the test and the wizard run modally under a driver.
#include "StatusTestSupport.h"
#include "CEmbeddedWizardDr.h"
#include "RealImagingTool.h"
#include "TestTempDir.h"
#include <functional>
#include <string>
#include <vector>

namespace drtest {

// What the file dialogs answer (empty: cancelled), and how many were shown.
extern std::wstring g_chosenFile;
extern int g_fileDialogs;

class DrWizTest : public statustest::StatusTest
{
protected:
    // With the real tool the program folder is the build's, whose DR folder holds the imaging
    // tool itself; else a folder of the test's own with the stand-in.
    explicit DrWizTest(bool bRealTool = false) : m_bRealTool(bRealTool) {}
    void SetUp() override;
    void TearDown() override;

    // Runs the wizard; the action drives it (the wizard must end in it or by its own Finish).
    // The test fails when the wizard did not end in time.
    void RunWizard(const std::function<void(CEmbeddedWizardDr&)>& action, DWORD dwBudget = vyxtest::budget::kProgramMs);
    // What the test does with the other modal dialogs the wizard opens (none: they are cancelled).
    std::function<void(CWnd*)> m_onDialog;
    // The stand-in's mode ("answer", "fail", "silent", "wrong") and what it saw.
    void ToolMode(const char* pszMode);
    std::wstring ToolCommandLine();
    std::wstring ToolPath() const;
    // Presses a button of the wizard's frame and lets the posted messages run.
    static void Press(CEmbeddedWizardDr& wizard, int nId);
    // Clicks a link of the steps group as the mouse does.
    static void ClickStepLink(CEmbeddedWizardDr& wizard, int nStep);
    // The texts of a task-panel group, in order, and which of its items is bold ("" none).
    static std::vector<std::wstring> Texts(CXTPTaskPanelGroup* pGroup);
    static std::wstring BoldLink(CXTPTaskPanelGroup* pGroup);
    // The page window shown over the placeholder.
    static HWND ShownPage(CEmbeddedWizardDr& wizard);
    static HWND Page(CEmbeddedWizardDr& wizard, int nStep);
    // Step 0 with the wizard chosen, Next: the drive page (the tool asked for the disks).
    static void ChooseWizard(CEmbeddedWizardDr& wizard);
    // Typing into an edit of step 2 as the user does: the text, then the name loses the focus.
    static void TypeOnStep2(CEmbeddedWizardDr& wizard, int nId, const std::wstring& text);
    // The script file chosen through the drop-down of step 3 (the file dialog answers path).
    static void ChooseScript(CEmbeddedWizardDr& wizard, const std::wstring& path);
    // The start in the pickers of a schedule page of step 3, as the user sets them.
    static void SetStart(CEmbeddedWizardDr& wizard, int nFrequency, __time64_t start);
    // The engine's schedules.
    std::vector<JBR_SCHEDULE> Schedules();

    const bool m_bRealTool;
    vyxtest::TempDir m_program;
    std::wstring m_handOff;
};

} // namespace drtest
