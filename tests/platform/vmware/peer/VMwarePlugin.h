#pragma once
// The plug-in of the program folder registered (or not) for a test, as regsvr32 does it.
#include <windows.h>

namespace vyxtest {

// DllRegisterServer (or DllUnregisterServer) of the program folder's VyxVMware.dll; S_OK or why not.
HRESULT RegisterVMwarePlugin(bool registered);

// Registers the plug-in on construction and again on destruction, so that a test which removes
// the registration leaves it as the run expects.
class VMwarePluginRegistered
{
public:
    VMwarePluginRegistered() { m_hr = RegisterVMwarePlugin(true); }
    ~VMwarePluginRegistered() { RegisterVMwarePlugin(true); }
    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

} // namespace vyxtest
