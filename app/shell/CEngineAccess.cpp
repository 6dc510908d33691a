// The process's engine link: one engine object, opened and closed in the engine's order.
#include "CEngineAccess.h"
#include "CJobScript.h"

#include <atomic>

namespace {

// Keeps at most one CEngineAccess of the process open, with this pointer as both the claim and the
// way to find it. Open and Attach claim it by swapping null for themselves; Close and a failed
// Open set it back to null. BeginOpen claims nothing: it only leaves a started link and allocation
// that the next Open or Close must finish. Each successful JbrInitControl is paired with one
// JbrDeinitControl, made after the engine object is released.
std::atomic<CEngineAccess*> g_current(NULL);

} // namespace

CEngineAccess::CEngineAccess()
    : m_control(NULL), m_attached(false), m_begun(false), m_beginRc(ERROR_SUCCESS), m_pending(NULL)
{
}

CEngineAccess::~CEngineAccess()
{
    Close();
}

DWORD CEngineAccess::Open(bool* pLinkFailed)
{
    if (pLinkFailed)
        *pLinkFailed = false;
    if (m_control)
        return ERROR_SUCCESS;
    CEngineAccess* none = NULL;
    // Claimed before the engine is touched, so a second object fails without starting a link.
    // Until m_control is set below, CurrentControl still answers null.
    if (!g_current.compare_exchange_strong(none, this))
        return ERROR_ALREADY_INITIALIZED;
    const bool begun = m_begun;
    JBR_ALLOCATION* pending = m_pending;
    // Open takes over what BeginOpen started; clearing the fields keeps Close from finishing the
    // same allocation or ending the same link twice.
    m_begun = false;
    m_pending = NULL;
    DWORD rc = begun ? m_beginRc : JbrInitControl();
    if (rc == ERROR_SUCCESS) {
        CControl* control = NULL;
        rc = pending != NULL ? JbrFinishAllocateControl(pending, &control) : JbrAllocateControl(&control);
        if (rc == ERROR_SUCCESS && control) {
            m_control = control;
            return ERROR_SUCCESS;
        }
        // Success without an object counts as a failure, so callers never see 0 while m_control is
        // null.
        if (rc == ERROR_SUCCESS)
            rc = ERROR_NOT_READY;
        JbrDeinitControl();
    } else if (pLinkFailed) {
        *pLinkFailed = true;
    }
    g_current = NULL;
    return rc;
}

void CEngineAccess::BeginOpen()
{
    if (m_control || m_begun)
        return;
    m_begun = true;
    m_beginRc = JbrInitControl();
    if (m_beginRc == ERROR_SUCCESS && JbrStartAllocateControl(&m_pending) != ERROR_SUCCESS)
        m_pending = NULL;  // Open allocates it then
}

DWORD CEngineAccess::Attach(CControl* control)
{
    if (!control)
        return ERROR_INVALID_PARAMETER;
    if (m_control)
        return ERROR_ALREADY_INITIALIZED;
    CEngineAccess* none = NULL;
    if (!g_current.compare_exchange_strong(none, this))
        return ERROR_ALREADY_INITIALIZED;
    m_control = control;
    m_attached = true;
    return ERROR_SUCCESS;
}

void CEngineAccess::Close()
{
    if (m_begun) {
        m_begun = false;
        // A started allocation has to be finished and its object released before the link it
        // depends on is ended.
        if (m_pending != NULL) {
            CControl* control = NULL;
            if (JbrFinishAllocateControl(m_pending, &control) == ERROR_SUCCESS && control)
                JbrReleaseControl(control);
            m_pending = NULL;
        }
        if (m_beginRc == ERROR_SUCCESS)
            JbrDeinitControl();
    }
    if (!m_control)
        return;
    if (m_attached) {
        m_control = NULL;
        m_attached = false;
        g_current = NULL;
        return;
    }
    // The handler is removed while the engine object still exists; releasing comes next and ending
    // the link last.
    m_control->JbrSetNotification(NULL);
    JbrReleaseControl(m_control);
    m_control = NULL;
    JbrDeinitControl();
    g_current = NULL;
}

void CEngineAccess::SetNotification(JbrNotificationCallback handler)
{
    if (m_control)
        m_control->JbrSetNotification(handler);
}

void CEngineAccess::StartNotification(JbrNotificationCallback handler)
{
    if (m_control)
        m_control->JbrStartNotification(handler);
}

DWORD CEngineAccess::SaveJob(CJobScript& script, CString& path)
{
    script.GetScriptPath(path);
    return script.SaveScript(path);
}

DWORD CEngineAccess::StartJob(CJobScript& script, long* jobId)
{
    if (!m_control)
        return ERROR_NOT_READY;
    CString path;
    DWORD rc = SaveJob(script, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    JBR_JOBINFO info = {};
    // A path that fills the array leaves no room for the terminating null, so it is refused rather
    // than cut. The script has already been saved by then.
    if (path.GetLength() >= static_cast<int>(_countof(info.scriptPath)))
        return ERROR_FILENAME_EXCED_RANGE;
    wcsncpy(info.scriptPath, path.GetString(), _countof(info.scriptPath) - 1);
    rc = m_control->JbrJobStart(&info);
    if (rc == ERROR_SUCCESS && jobId)
        *jobId = info.jobId;
    return rc;
}

CEngineAccess* CEngineAccess::Current()
{
    return g_current;
}

CControl* CEngineAccess::CurrentControl()
{
    CEngineAccess* current = g_current;
    return current ? current->m_control : NULL;
}
