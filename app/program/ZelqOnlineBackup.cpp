// The program's one application object and its entry point; everything the program does lives
// in the shell (CKestBackXApp).
#include "CKestBackXApp.h"

CKestBackXApp theApp;

extern "C" int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow)
{
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
