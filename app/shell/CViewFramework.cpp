// The base of the main window's views.
#include "CViewFramework.h"
#include "ShellIds.h"
#include "ResourceText.h"

namespace {

// Both pointers are borrowed: nothing here deletes the objects, and each stays NULL until its
// setter runs, so a caller of the getters must be ready for NULL.
IViewFrameworkHost* g_pHost = NULL;
IProgramParts* g_pParts = NULL;

} // namespace

IProgramParts* GetProgramParts()
{
    return g_pParts;
}

void SetProgramParts(IProgramParts* pParts)
{
    g_pParts = pParts;
}

IViewFrameworkHost* GetViewFrameworkHost()
{
    return g_pHost;
}

void SetViewFrameworkHost(IViewFrameworkHost* pHost)
{
    g_pHost = pHost;
}

IMPLEMENT_DYNAMIC(CViewFramework, CResizeFormView)

CViewFramework::CViewFramework(int nViewId, int nTabCaptionId, int nTabOrder, UINT nResizeFlags)
    : CResizeFormView(static_cast<UINT>(nViewId), nResizeFlags | 8), m_nTabPosition(-1), m_nViewId(nViewId), m_nTabCaptionId(nTabCaptionId),
      m_nTabOrder(nTabOrder), m_bModified(FALSE)
{
    // The order must match the fields of CommandTextIds (nNew, nOpen, nRun, nSave, nSaveAs);
    // swapping two ids swaps two captions without a compile error.
    m_commandTexts = {IDS_CMD_NEW, IDS_CMD_OPEN, IDS_CMD_RUN, IDS_CMD_SAVE, IDS_CMD_SAVE_AS};
}

void CViewFramework::OnInitialUpdate()
{
    ShowWindow(SW_HIDE);
    CResizeFormView::OnInitialUpdate();
    m_resize.SetMinTrackSize(125, 21);
}

BOOL CViewFramework::PreCreateWindow(CREATESTRUCT& cs)
{
    // Goes straight to CView, so a PreCreateWindow of the form classes in between does not run.
    return CView::PreCreateWindow(cs);
}

void CViewFramework::GetScriptFolder(CString& strFolder)
{
    strFolder = g_pHost != NULL ? g_pHost->GetScriptFolder() : CString();
}

void CViewFramework::GetNewCommandText(CString& strText)
{
    strText = LoadText(m_commandTexts.nNew);
}

void CViewFramework::GetOpenCommandText(CString& strText)
{
    strText = LoadText(m_commandTexts.nOpen);
}

void CViewFramework::GetRunCommandText(CString& strText)
{
    strText = LoadText(m_commandTexts.nRun);
}

void CViewFramework::GetSaveCommandText(CString& strText)
{
    strText = LoadText(m_commandTexts.nSave);
}

void CViewFramework::GetSaveAsCommandText(CString& strText)
{
    strText = LoadText(m_commandTexts.nSaveAs);
}

BOOL CViewFramework::LoadScript(LPCTSTR, CJobScript*)
{
    return FALSE;
}

// The base refuses to save and to load; a view that handles scripts overrides both.
BOOL CViewFramework::SaveScript(LPCTSTR)
{
    return FALSE;
}

void CViewFramework::SetModified(BOOL bModified)
{
    // Clearing is dropped as well as setting: SetModified(FALSE) during loading leaves an earlier
    // TRUE in place.
    if (g_pHost != NULL && g_pHost->IsLoading())
        return;
    // Stored before the title refresh, so a host that asks IsModified while refreshing gets the
    // new value.
    m_bModified = bModified;
    if (g_pHost != NULL)
        g_pHost->RefreshWindowTitle();
}
