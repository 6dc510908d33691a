#pragma once
// A one-off import job: the user chooses the medium file to read (on a device chosen in the
// device chooser, or on a given device), and the engine reads its sessions into the device's
// catalogue as a job of its own (type 4), followed in the Status view.
#include "CJobScript.h"
#include "VyxEngine.h"

class CImportJob
{
public:
    CImportJob();

    // The chooser on every admitted device.
    DWORD Start();
    // The chooser opened on the device.
    DWORD StartOnDevice(const JBR_DEVICE& device);

    CJobScript& Script() { return m_script; }
    // The script the last start saved (empty when nothing was started).
    const CString& LastScript() const { return m_strLastScript; }

private:
    // 0 when the job started; the code shown to the user otherwise (IDCANCEL: the chooser was
    // cancelled, ERROR_BUSY: a job runs).
    DWORD SelectDeviceAndStart();
    void Reset();
    CJobScript m_script;
    CString m_strLastScript;
};
