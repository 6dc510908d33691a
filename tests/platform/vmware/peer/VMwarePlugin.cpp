// Registration of the program folder's plug-in for the tests.
#include "VMwarePlugin.h"
#include "TestPrograms.h"

namespace vyxtest {

// Loads the plug-in's DLL, calls the entry that registers or unregisters it, and unloads it again;
// a failed load returns its Windows error, a missing entry E_NOINTERFACE.
HRESULT RegisterVMwarePlugin(bool registered)
{
    HMODULE dll = LoadLibraryW(ProgramPath(L"VyxVMware.dll").c_str());
    if (!dll)
        return HRESULT_FROM_WIN32(GetLastError());
    typedef HRESULT(STDAPICALLTYPE * Entry)();
    Entry entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(dll, registered ? "DllRegisterServer" : "DllUnregisterServer")));
    const HRESULT hr = entry ? entry() : E_NOINTERFACE;
    FreeLibrary(dll);
    return hr;
}

} // namespace vyxtest
