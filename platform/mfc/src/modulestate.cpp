// The module state: one per process, made current per thread by AFX_MAINTAIN_STATE2.
#include "afximpl.h"

namespace {

thread_local AFX_MODULE_STATE* t_pCurrentState = NULL;

} // namespace

AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState()
{
    static AFX_MODULE_STATE state = {NULL};
    state.m_pCurrentWinApp = AfxGetApp();
    return &state;
}

AFX_MODULE_STATE* AFXAPI AfxGetModuleState()
{
    return t_pCurrentState != NULL ? t_pCurrentState : AfxGetAppModuleState();
}

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState) : m_pPrevState(t_pCurrentState)
{
    t_pCurrentState = pNewState;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2()
{
    t_pCurrentState = m_pPrevState;
}
