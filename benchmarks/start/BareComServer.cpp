// The bare COM local server of the start benchmark: one class object registered as soon as the
// program runs, whose class factory answers the client's calls; nothing else. COM starts it with
// "-Embedding" for a client's first call (the benchmark registers it under its class id for the
// run); it ends when a client asks its factory for kBareComServerQuit, or after a minute alone.
#include <windows.h>
#include <objbase.h>

#include "BareComServer.h"

namespace {

DWORD g_thread = 0;

class CFactory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (IsEqualIID(riid, vyxbench::kBareComServerQuit)) {
            PostThreadMessageW(g_thread, WM_QUIT, 0, 0);  // once this answer has gone
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The factory is the only object: what a client asks of it is answered by it.
        return QueryInterface(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    g_thread = GetCurrentThreadId();
    // Held while the server runs: the benchmark waits for its end by it.
    HANDLE running = CreateMutexW(NULL, TRUE, vyxbench::kBareComServerRunning);
    if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED)))
        return 1;
    static CFactory factory;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(vyxbench::kBareComServerClass, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &cookie))) {
        CoUninitialize();
        if (running)
            CloseHandle(running);
        return 2;
    }
    // A minute alone at most, so that a client that never comes leaves nothing running.
    SetTimer(NULL, 0, 60000, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER)
            break;
        DispatchMessageW(&msg);
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    if (running)
        CloseHandle(running);
    return 0;
}
