#pragma once
// The world of the Backup tab's tests: the application object (not started; the fixture sets up
// what the pane, the view and the dialogs ask of it: engine client, image lists, OEM record,
// folders), a main frame of the real class, and trees of files under C:\ made for one test.
#include "WindowTest.h"
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "ShellIds.h"
#include "ViewsIds.h"
#include "UiKitIds.h"
#include <set>
#include <string>
#include <vector>

class CJobScript;

extern CKestBackXApp theApp;

namespace backuptest {

// A tree under C:\ named for this process, removed at the end: "C:\VyxSel<pid>-<n>".
class TestTree
{
public:
    TestTree();
    ~TestTree();
    TestTree(const TestTree&) = delete;
    TestTree& operator=(const TestTree&) = delete;
    const std::wstring& Root() const { return m_root; }
    std::wstring operator/(const std::wstring& relative) const { return m_root + L"\\" + relative; }
    // Folders and files (with bytes), relative to the root; parents are made as needed.
    void Folder(const std::wstring& relative) const;
    void File(const std::wstring& relative, size_t nBytes) const;

private:
    std::wstring m_root;
};

class BackupTest : public vyxtest::WindowTest
{
protected:
    // The user's Desktop and Documents, which a fresh prefix links to the Unix home folder, are
    // plain folders of the prefix, the same for every test program (the pane lists the desktop's
    // folders).
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A text of the language library.
    std::wstring Txt(UINT nId) const { return std::wstring(Language().Text(nId).GetString()); }

    // The main frame with the views a test adds (created in SetUp).
    CMainFrame* m_pFrame = NULL;
};

// The job's selection list ("+path", "-path") as a set.
std::set<std::wstring> SelectionList(const CJobScript& script);
// No job runs or waits in the engine.
bool EngineIdle(CControl* pEngine);

// The engine's first device that takes backups (flag 0x4000000), or -1; devices in *pDevices.
int FindBackupDevice(CControl* pEngine, JBR_DEVICES* pDevices);
// Adds a device of the type with the data text ("Folder=..." or "Name=...") and answers its index
// in *pDevices (the engine's list afterwards), or -1; DeleteDevice takes it away again.
int AddDevice(CControl* pEngine, int nType, const std::wstring& data, JBR_DEVICES* pDevices);
void DeleteDevice(CControl* pEngine, const std::wstring& name);

} // namespace backuptest
