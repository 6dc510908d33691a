#pragma once
// The world of the disaster-recovery wizard's tests: the Status tests' application object and
// frame (the wizard's owner is the main window), the application's image lists, a program folder
// of the test's own whose DR folder holds the tests' imaging-tool stand-in (two disks with their
// volumes, identifiers with backslashes; it keeps its command line), the hand-off folder, the
// file dialogs answered by the test and the wizard run modally under a driver.
#include "StatusTestSupport.h"
#include "CEmbeddedWizardDr.h"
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
    void SetUp() override;
    void TearDown() override;

    // Runs the wizard; the action drives it (the wizard must end in it or by its own Finish).
    // The test fails when the wizard did not end in time.
    void RunWizard(const std::function<void(CEmbeddedWizardDr&)>& action, DWORD dwBudget = vyxtest::budget::kProgramMs);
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

    vyxtest::TempDir m_program;
    std::wstring m_handOff;
};

} // namespace drtest
