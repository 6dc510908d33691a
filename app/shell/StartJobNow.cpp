// Job start: the script to the engine, the Status view to the front or the engine's refusal shown.
#include "StartJobNow.h"
#include "CEngineAccess.h"
#include "CKestBackXApp.h"
#include "CMainFrame.h"
#include "CMsgBox.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"

namespace {

DWORD Refused(DWORD dwCode)
{
    theMsgBox.ErrorCode(dwCode);
    return dwCode;
}

} // namespace

DWORD StartJobNow(LPCTSTR lpszScriptPath, BOOL bRemoveOnComplete)
{
    CControl* pControl = CEngineAccess::CurrentControl();
    if (lpszScriptPath == NULL)
        return Refused(JBR_E_INVALID_ARGUMENT);
    JBR_JOBINFO info;
    memset(&info, 0, sizeof(info));
    // A path the record cannot hold whole is refused, never cut: a shortened path could name
    // another script.
    const size_t nLength = wcsnlen(lpszScriptPath, _countof(info.scriptPath));
    if (nLength >= _countof(info.scriptPath))
        return Refused(JBR_E_TEXT_TOO_LONG);
    if (pControl == NULL)
        return Refused(ERROR_NOT_READY);
    memcpy(info.scriptPath, lpszScriptPath, (nLength + 1) * sizeof(wchar_t));
    info.removeOnComplete = bRemoveOnComplete;
    const DWORD dwResult = pControl->JbrJobStart(&info);
    if (dwResult != 0)
        return Refused(dwResult);
    CMainFrame* pFrame = GetKestApp() != NULL ? GetKestApp()->MainFrame() : NULL;
    if (pFrame != NULL && pFrame->GetSafeHwnd() != NULL)
        pFrame->ActivateViewById(VIEW_STATUS);
    return 0;
}
