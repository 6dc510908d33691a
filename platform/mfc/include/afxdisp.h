#pragma once
// OLE and automation support of the layer: initialisation (AfxOleInit in afxwin.h), the
// application's message filter and the date classes.
#include <afxwin.h>
#include <atlcomtime.h>
#include <ole2.h>

// The application's OLE message filter: whether the busy and not-responding dialogs are shown
// while an outgoing call waits.
class COleMessageFilter : public CCmdTarget
{
public:
    COleMessageFilter() : m_bEnableBusy(TRUE), m_bEnableNotResponding(TRUE), m_nBusyReply(SERVERCALL_RETRYLATER), m_nRetryReply(10000) {}
    void EnableBusyDialog(BOOL bEnableBusy = TRUE) { m_bEnableBusy = bEnableBusy; }
    void EnableNotRespondingDialog(BOOL bEnableNotResponding = TRUE) { m_bEnableNotResponding = bEnableNotResponding; }
    BOOL IsBusyDialogEnabled() const { return m_bEnableBusy; }
    BOOL IsNotRespondingDialogEnabled() const { return m_bEnableNotResponding; }
    void SetBusyReply(SERVERCALL nBusyReply) { m_nBusyReply = nBusyReply; }
    void SetRetryReply(DWORD nRetryReply = 0) { m_nRetryReply = nRetryReply; }

protected:
    BOOL m_bEnableBusy;
    BOOL m_bEnableNotResponding;
    SERVERCALL m_nBusyReply;
    DWORD m_nRetryReply;
};

// The filter AfxOleInit set up for the application (NULL before).
COleMessageFilter* AFXAPI AfxOleGetMessageFilter();
// Whether AfxEnableControlContainer was called.
BOOL AFXAPI AfxOleGetControlContainerEnabled();
