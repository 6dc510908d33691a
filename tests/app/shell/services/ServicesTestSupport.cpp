// Script views, the file-dialog answerer and the fixture of the services tests.
#include "ServicesTestSupport.h"
#include "AppUtils.h"
#include "AppTestSupport.h"
#include "TestWait.h"
#include "Vyxw32sup.h"
#include <shlobj.h>

namespace servicestest {

// Support code for the services tests: a view that keeps a real job script and records each load
// and save, an object that answers file dialogs through a hook, and a fixture with an open engine.
// The fixture opens the engine after the base SetUp and closes it after the base TearDown, so
// frame and views go while it is still open. Success switches on the view let a test play a
// failing load or save.
CString Text(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

void CScriptView::NewScript()
{
    ++m_nNew;
    m_script.CopyFrom(CJobScript());
    m_script.SetScriptPath(L"");
    m_strPath.Empty();
}

BOOL CScriptView::LoadScript(LPCTSTR lpszPath, CJobScript* pScript)
{
    m_loads.push_back(lpszPath);
    SetModified(TRUE);  // ignored: the application is filling the view
    // The attempt is already in m_loads here, so a refused load is still counted while m_script
    // and m_strPath keep their old values.
    if (!m_bLoadSucceeds)
        return FALSE;
    m_script.CopyFrom(*pScript);
    m_strPath = lpszPath;
    return TRUE;
}

BOOL CScriptView::SaveScript(LPCTSTR lpszPath)
{
    m_saves.push_back(lpszPath);
    if (!m_bSaveSucceeds)
        return FALSE;
    CString path = lpszPath;
    if (m_script.SaveScript(path) != 0)
        return FALSE;
    m_strPath = path;
    return TRUE;
}

namespace {
FileDialogAnswerer* g_pAnswerer = NULL;
}

// The hook is a plain function without a context argument, so it finds its object through
// g_pAnswerer. One answerer may live at a time, since the destructor clears that pointer.
FileDialogAnswerer::FileDialogAnswerer(const std::wstring& path) : m_path(path)
{
    g_pAnswerer = this;
    m_pfnOld = VyxSetFileDialogHook(&FileDialogAnswerer::Hook);
}

FileDialogAnswerer::~FileDialogAnswerer()
{
    VyxSetFileDialogHook(m_pfnOld);
    g_pAnswerer = NULL;
}

INT_PTR FileDialogAnswerer::Hook(CFileDialog* pDialog)
{
    FileDialogAnswerer* self = g_pAnswerer;
    OPENFILENAME& ofn = pDialog->m_ofn;
    Dialog d;
    d.bOpen = pDialog->m_bOpenFileDialog;
    d.dwFlags = ofn.Flags;
    d.defExt = ofn.lpstrDefExt ? ofn.lpstrDefExt : L"";
    // The filter: the pairs, '|' between them as the caller wrote it.
    for (const wchar_t* p = ofn.lpstrFilter; p != NULL && *p; p += wcslen(p) + 1)
        d.filter += std::wstring(p) + L"|";
    d.initialDir = ofn.lpstrInitialDir ? ofn.lpstrInitialDir : L"";
    d.fileName = ofn.lpstrFile ? ofn.lpstrFile : L"";
    // Recorded before the answer is written into lpstrFile, so fileName shows what the caller
    // proposed.
    self->m_dialogs.push_back(d);
    if (self->m_path.empty())
        return IDCANCEL;
    wcsncpy_s(ofn.lpstrFile, ofn.nMaxFile, self->m_path.c_str(), _TRUNCATE);
    return IDOK;
}

void ServicesTest::SetUp()
{
    FrameTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be asked
    // for here.
    if (HasFatalFailure())
        return;
    ASSERT_EQ(0u, AppState(App()).Engine().Open()) << "the engine in the test process";
    if (App().m_pRecentFileList == NULL)
        App().LoadStdProfileSettings(10);
    // Counts down because Remove moves the later entries up into the gap.
    for (int i = App().m_pRecentFileList->GetSize() - 1; i >= 0; i--)
        App().m_pRecentFileList->Remove(i);
}

void ServicesTest::TearDown()
{
    FrameTest::TearDown();
    AppState(App()).Engine().Close();
}

CScriptView* ServicesTest::AddScriptView(int nViewId, int nTabCaptionId)
{
    CScriptView* pView = new CScriptView(nViewId, nTabCaptionId);
    EXPECT_TRUE(m_pFrame->AddView(pView));
    return pView;
}

std::wstring ServicesTest::DataFolder() const
{
    return std::wstring(GetPathMap(SVC_FOLDER_DATA));
}

std::wstring ServicesTest::WriteScript(const std::wstring& name, int nJobType)
{
    CJobScript script;
    script.JobType = nJobType;
    script.MediaName = L"written by the test";
    CString path = CString(GetPathMap(SVC_FOLDER_SCRIPTS)) + L"\\" + name.c_str();
    ::SHCreateDirectoryExW(NULL, GetPathMap(SVC_FOLDER_SCRIPTS), NULL);
    EXPECT_EQ(0u, script.SaveScript(path)) << "script " << vyxtest::U8(name);
    return std::wstring(path);
}

} // namespace servicestest
