#pragma once
// The application object of the window-layer tests: one per test program, as in any program of
// the layer. It answers one command of its own, so routing tests can see the last stop.
#include <afxwin.h>
#include "WindowTestIds.h"

class CWindowTestApp : public CWinApp
{
public:
    CWindowTestApp() : CWinApp(L"Window Tests") {}
    int m_nAppCommands = 0;
    int m_nBothCommands = 0;
    afx_msg void OnAppCommand() { ++m_nAppCommands; }
    afx_msg void OnBothCommand() { ++m_nBothCommands; }
    afx_msg void OnUpdateAppCommand(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

protected:
    DECLARE_MESSAGE_MAP()
};

CWindowTestApp& TestApp();
