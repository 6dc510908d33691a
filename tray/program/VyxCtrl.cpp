// The tray controller's one application object and its entry point; everything the program does
// lives in the tray library (CEngUIApp).
#include "CEngUIApp.h"

CEngUIApp theApp;

extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
