// OLE initialisation of the application.
#include "afximpl.h"
#include <afxdisp.h>

namespace {

// Starts OLE at most once for the process and keeps the outcome, the message filter and the
// control-container flag in one object, built on first use. At exit its destructor deletes the
// filter before shutting OLE down.
struct OleState
{
    bool bInitialized = false;
    bool bControlContainer = false;
    COleMessageFilter* pFilter = NULL;
    ~OleState()
    {
        delete pFilter;
        if (bInitialized)
            ::OleUninitialize();
    }
};

OleState& State()
{
    static OleState state;
    return state;
}

} // namespace

BOOL AFXAPI AfxOleInit()
{
    OleState& state = State();
    if (state.bInitialized)
        return TRUE;
    // S_FALSE, for a thread already initialised, passes the FAILED test and still needs a matching
    // OleUninitialize.
    HRESULT hr = ::OleInitialize(NULL);
    if (FAILED(hr))
        return FALSE;
    state.bInitialized = true;
    if (state.pFilter == NULL)
        state.pFilter = new COleMessageFilter;
    return TRUE;
}

COleMessageFilter* AFXAPI AfxOleGetMessageFilter()
{
    return State().pFilter;
}

void AFXAPI AfxEnableControlContainer(void*)
{
    State().bControlContainer = true;
}

BOOL AFXAPI AfxOleGetControlContainerEnabled()
{
    return State().bControlContainer;
}
