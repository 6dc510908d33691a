// The application object of the UI kit tests: its profile (window placements) lives under
// HKCU\Software\Vyx Tests\UiKit Tests.
#include <afxwin.h>

namespace {
class CUiKitTestApp : public CWinApp
{
public:
    CUiKitTestApp() : CWinApp(L"UiKit Tests") { SetRegistryKey(L"Vyx Tests"); }
};
CUiKitTestApp theApp;
}
