// The imaging tool's one application object and its entry point; everything the tool does lives
// in CRekovoApp.
#include "RekovoApp.h"

CRekovoApp theApp;

extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
