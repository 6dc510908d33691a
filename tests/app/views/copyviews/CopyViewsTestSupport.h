#pragma once
// What the tests of the Copy, Delete, Logs and Device tabs share beyond the Backup tab tests'
// world: job scripts saved for the engine and run to their end, and folder devices of the test's
// own.
#include "BackupTestSupport.h"
#include "CJobScript.h"
#include "VyxDevCfg.h"
#include <memory>
#include <string>
#include <vector>

namespace copytest {

class ViewsTest : public backuptest::BackupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A job script of the type with the selection and the device, saved under a new name in the
    // engine's script folder; its path.
    std::wstring SaveJob(int nJobType, const std::vector<std::wstring>& selection, const JBR_DEVICE& device, const std::wstring& unit = L"");
    // Hands the script to the engine and waits for the job's end; the engine's start code.
    DWORD RunJob(const std::wstring& script);
    bool Idle();
    // The engine's first device that takes backups.
    JBR_DEVICE BackupDevice();
    // A folder device on the folder (made when missing), as the engine lists it; the fixture
    // removes the devices it added at the end.
    JBR_DEVICE AddFolderDevice(const std::wstring& folder);
    // The device of that name in the engine's list; false when there is none.
    bool FindDevice(const std::wstring& name, JBR_DEVICE* pDevice = NULL);
    // How many sessions the engine's catalogue holds on the device.
    int SessionCount(const JBR_DEVICE& device);
    // In the device chooser: selects the medium file (its name without extension) below the
    // root of the device, as the user does.
    static bool ChooseMediumFile(CWnd* pChooser, const std::wstring& deviceName, const std::wstring& medium);
    // The texts of a list view's row.
    static std::vector<std::wstring> RowTexts(CListCtrl& list, int nRow);

    // The device library's questions (its set-up dialogs) are answered with these texts, one
    // after another, until the fixture ends.
    void AnswerDeviceLibrary(const std::vector<std::wstring>& answers);
    // The engine's name of the folder device type that can be added.
    std::wstring FolderTypeName();

    std::vector<std::wstring> m_addedDevices;

private:
    HMODULE m_hDevCfg = NULL;
    VyxDevCfgSetPromptFn m_pfnSetPrompt = NULL;
};

} // namespace copytest
