/*
 * Routes two commands to the application object's handlers and defines that single object, which
 * TestApp hands out.
 */
#include "WindowTestApp.h"

BEGIN_MESSAGE_MAP(CWindowTestApp, CWinApp)
    ON_COMMAND(ID_TEST_APPCMD, &CWindowTestApp::OnAppCommand)
    ON_COMMAND(ID_TEST_BOTH, &CWindowTestApp::OnBothCommand)
    ON_UPDATE_COMMAND_UI(ID_TEST_APPCMD, &CWindowTestApp::OnUpdateAppCommand)
END_MESSAGE_MAP()

static CWindowTestApp theApp;

CWindowTestApp& TestApp()
{
    return theApp;
}
