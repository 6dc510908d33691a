// The application's update check: the shared update routines on the application's members.
#include "CKestBackXApp.h"
#include "CEngineAccess.h"
#include "UpdateInstaller.h"

// Hands the shared update routines the application's window, program folder, settings and engine
// object, packed into an UpdateSite built anew for each check or install. The lambdas capture app
// by reference, so a site must not outlive the application object. The engine pointer is the one
// current at the call and is null while the engine is closed.
UpdateSite CKestBackXApp::MakeUpdateSite(CKestBackXApp& app)
{
    UpdateSite site;
    site.pControl = CEngineAccess::CurrentControl();
    site.pOwner = app.m_pMainWnd;
    site.strProgramFolder = app.m_strProgramFolder;
    site.strGuiName = app.m_oem.oemGuiName;
    site.isFakeBuild99 = [&app] { return app.m_defaultScript.FakeBuild99 != 0 ? TRUE : FALSE; };
    site.readNotify = [&app] {
        app.AccessUpdateNotify(FALSE);
        return static_cast<int>(app.m_dwUpdateNotify);
    };
    site.writeNotify = [&app](int nValue) {
        app.m_dwUpdateNotify = static_cast<DWORD>(nValue);
        app.m_defaultScript.UpdateNotify = nValue;
        app.AccessUpdateNotify(TRUE);
    };
    site.readAutorun = [&app] { return app.m_defaultScript.UpdateAutorun; };
    return site;
}

DWORD CKestBackXApp::CheckForUpdates(BOOL bInteractive)
{
    return ::CheckForUpdates(MakeUpdateSite(*this), bInteractive);
}

BOOL CKestBackXApp::DownloadAndInstallUpdate(LPCTSTR lpszSource, LPCTSTR lpszCommand)
{
    return ::DownloadAndInstallUpdate(MakeUpdateSite(*this), lpszSource, lpszCommand);
}

void CKestBackXApp::AccessUpdateNotify(BOOL bWrite)
{
    int nValue = static_cast<int>(m_dwUpdateNotify);
    // A failed exchange leaves both members unchanged. A write returns here too, since
    // m_dwUpdateNotify was its source and has nothing to take back.
    if (ExchangeUpdateNotifySetting(bWrite, nValue) != 0 || bWrite)
        return;
    m_dwUpdateNotify = static_cast<DWORD>(nValue);
    m_defaultScript.UpdateNotify = nValue;
}

void CKestBackXApp::OnCheckForUpdates()
{
    CheckForUpdates(TRUE);
}
