#pragma once
// The world of a benchmark of the main application's views over the engine service: the service
// of the program folder registered for the run, the language library loaded, the engine client
// connected and handed to the application object with its image lists; and all of it undone.
#include <objbase.h>
#include <stdio.h>
#include <string>
#include "BenchPrograms.h"
#include "AppTestState.h"
#include "VyxEngine.h"
#include "VyxLanguage.h"

namespace vyxbench {

class ViewBench
{
public:
    // False (after printing why) when the service or the language library is missing or the
    // service does not answer.
    bool Start(CKestBackXApp& app)
    {
        m_service = ProgramFolder() + L"\\VyxService.exe";
        if (::GetFileAttributesW(m_service.c_str()) == INVALID_FILE_ATTRIBUTES) {
            printf("no service program at %ls\n", m_service.c_str());
            return false;
        }
        if (RunToEnd(m_service, L"-RegServer") != 0 || RunToEnd(m_service, L"-Service") != 0) {
            printf("the service could not be registered\n");
            return false;
        }
        m_bRegistered = true;
        ::CoInitialize(NULL);
        AfxWinInit(::GetModuleHandleW(NULL), NULL, ::GetCommandLineW(), SW_HIDE);
        if (!LoadAppResources(L"Zelq_Online_Backup", ProgramFolder().c_str())) {
            printf("the language library is missing from %ls\n", ProgramFolder().c_str());
            return false;
        }
        if (JbrInitControl() != 0 || JbrAllocateControl(&m_pEngine) != 0 || m_pEngine->JbrPing() != 0) {
            printf("the engine service did not answer\n");
            return false;
        }
        m_pApp = &app;
        AppState(app).Engine().Attach(m_pEngine);
        AppState(app).WindowsDrive() = L"C:";
        AppState(app).ProgramFolder() = ProgramFolder().c_str();
        app.BuildImageLists();
        return true;
    }
    ~ViewBench()
    {
        if (m_pApp != NULL) {
            AppState(*m_pApp).Engine().Close();
            m_pApp->ReleaseImageLists();
        }
        if (m_pEngine != NULL) {
            JbrReleaseControl(m_pEngine);
            JbrDeinitControl();
        }
        if (m_bRegistered) {
            ::CoUninitialize();
            RunToEnd(m_service, L"-UnregServer");
        }
    }
    CControl* Engine() const { return m_pEngine; }

private:
    std::wstring m_service;
    bool m_bRegistered = false;
    CControl* m_pEngine = NULL;
    CKestBackXApp* m_pApp = NULL;
};

} // namespace vyxbench
