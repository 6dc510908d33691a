// The program's one application object and its entry point. The application lives in the shell
// (CKestBackXApp); the program gives it its parts (the views, the wizards and the commands that
// run them) before it starts.
#include "CKestBackXApp.h"
#include "ProgramParts.h"

namespace {

class CZelqOnlineBackupApp : public CKestBackXApp
{
public:
    BOOL InitInstance() override
    {
        RegisterProgramParts();
        return CKestBackXApp::InitInstance();
    }
};

} // namespace

CZelqOnlineBackupApp theApp;

extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
