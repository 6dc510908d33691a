#pragma once
// The Restore tab's tests: the application object (not started: the fixture sets up what the
// views use), the main frame with the Restore view in it, the engine of the test program (in the
// process or the service), and what the tests make through the engine: folder devices, sessions
// stored object by object, and real backup and restore jobs.
#include "WindowTest.h"
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "CRestoreView.h"
#include "TestTempDir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace restoretest {

extern CKestBackXApp& App();

class RestoreTest : public vyxtest::WindowTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The main frame with the Restore view registered and shown (its first activation loads).
    void OpenView();
    CRestoreSettings& Pane() { return m_pView->Pane(); }
    CMediaTreeCtrl& MediaTree() { return Pane().m_mediaList.GetTree(); }

    // A folder device on a new folder below the test's folder, named uniquely.
    JBR_DEVICE AddFolderDevice(const std::wstring& name);
    // The engine's device of that name.
    bool FindDevice(const std::wstring& name, JBR_DEVICE& out);
    // A session stored object by object (folders made on the way); its identifier.
    SdsId StoreSession(const JBR_DEVICE& device, const std::wstring& medium, const std::wstring& session, long setId,
                       const std::map<std::wstring, std::string>& files, LONGLONG mtime = 1500000000);
    // A session opened for writing with one file stored and left open: the engine lists it as
    // partial (as one that a stopped, failed or killed job left) until the store is closed.
    SdsStore OpenPartialSession(const JBR_DEVICE& device, const std::wstring& medium, const std::wstring& session, long setId);
    // Runs a job script (saved under a new name in the product's script folder) to its end.
    bool RunJob(CJobScript& script);
    bool WaitIdle();
    JBR_LOG_INFO NewestLog();

    // The media-tree item whose column-0 texts from the root down are these; NULL when none.
    HTREEITEM FindMediaItem(const std::vector<std::wstring>& path);
    // Makes the item the media tree's only selected and current item (as a click does).
    void ChooseMediaItem(HTREEITEM hItem);
    // The folder-tree item of a path of names below the top; NULL when none.
    HTREEITEM FindFolder(const std::vector<std::wstring>& path);
    int FindRow(const std::wstring& name);
    // The check picture an item shows (1 to 4).
    int FolderPicture(HTREEITEM hItem);
    int RowPicture(int nRow);
    std::vector<std::wstring> SelectionList();

    // Writes a file (with its folders) and sets its modification time.
    static void WriteFileAt(const std::wstring& path, const std::string& bytes, LONGLONG mtime);
    static LONGLONG ModifyTime(const std::wstring& path);
    // The names of a path, the drive first ("C:", "Data", "a.txt").
    static std::vector<std::wstring> PathNames(const std::wstring& path);

    vyxtest::TempDir m_dir;
    CMainFrame* m_pFrame = NULL;
    CRestoreView* m_pView = NULL;
    int m_nThreadsBefore = 0;
    bool m_bCheckThreads = true;  // the test's threads must have ended at its end
};

} // namespace restoretest
