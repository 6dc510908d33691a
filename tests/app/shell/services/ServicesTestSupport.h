#pragma once
// The application object's services under test: the frame tests' world (application object,
// language library, a frame of the real class, test views) with the engine in the test process
// over a data root of the test's own, views that keep a real job script, and the file dialogs
// answered through the window layer's seam.
#include "FrameTestSupport.h"
#include "TestFiles.h"
#include <afxdlgs.h>
#include <functional>
#include <string>
#include <vector>

namespace servicestest {

// A text of the loaded language library.
CString Text(UINT nId);

// A view that holds a job script: LoadScript takes the loaded one, SaveScript writes it.
class CScriptView : public frametest::CTestView
{
public:
    CScriptView(int nViewId, int nTabCaptionId) : CTestView(nViewId, nTabCaptionId) {}
    void NewScript() override;
    BOOL LoadScript(LPCTSTR lpszPath, CJobScript* pScript) override;
    BOOL SaveScript(LPCTSTR lpszPath) override;
    BOOL CanSaveScript() override { return m_bCanSave; }
    void GetSuggestedFileName(CString& strName) override { strName = m_strSuggested; }
    void GetScriptFolder(CString& strFolder) override { strFolder = m_strFolder; }
    CJobScript m_script;
    BOOL m_bCanSave = TRUE;
    BOOL m_bLoadSucceeds = TRUE;
    CString m_strSuggested;
    CString m_strFolder;
    int m_nNew = 0;
    std::vector<std::wstring> m_loads;
    std::vector<std::wstring> m_saves;
};

// Answers every file dialog while it lives: records it and answers with the path (or IDCANCEL
// when the path is empty).
class FileDialogAnswerer
{
public:
    struct Dialog
    {
        BOOL bOpen;
        DWORD dwFlags;
        std::wstring defExt, filter, initialDir, fileName;
    };
    explicit FileDialogAnswerer(const std::wstring& path);
    ~FileDialogAnswerer();
    void SetPath(const std::wstring& path) { m_path = path; }
    const std::vector<Dialog>& Dialogs() const { return m_dialogs; }

private:
    static INT_PTR Hook(CFileDialog* pDialog);
    VYX_FILEDIALOG_HOOK m_pfnOld;
    std::wstring m_path;
    std::vector<Dialog> m_dialogs;
};

// A frame test with the engine open in the application object.
class ServicesTest : public frametest::FrameTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    CScriptView* AddScriptView(int nViewId, int nTabCaptionId);
    // Folder 6 of the data root, and a script written there by a CJobScript of the job type.
    std::wstring DataFolder() const;
    std::wstring WriteScript(const std::wstring& name, int nJobType);
    vyxtest::ScopedDataRoot m_root;
};

} // namespace servicestest
