#include "CEstimate.h"
#include "AppUtils.h"
#include "CJobScript.h"
#include "ViewsIds.h"
#include "VyxUtils.h"
#include "ErrorHandler/ExceptionCatalogue.h"

IMPLEMENT_DYNAMIC(CEstimate, CDialog)

BEGIN_MESSAGE_MAP(CEstimate, CDialog)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
const DWORD kStopped = 0x60020001;

// A code's text: the engine's for its own codes, else the system's.
CString CodeText(DWORD dwCode)
{
    CString text = GetErrorMessage(dwCode);
    if (!text.IsEmpty())
        return text;
    wchar_t* buffer = NULL;
    if (::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, dwCode, 0,
                         reinterpret_cast<LPWSTR>(&buffer), 0, NULL) && buffer != NULL) {
        text = buffer;
        ::LocalFree(buffer);
        text.TrimRight();
    }
    if (text.IsEmpty())
        text.Format(L"0x%08lX", static_cast<unsigned long>(dwCode));
    return text;
}
} // namespace

CEstimate::CEstimate(CJobScript* pScript, CWnd* pParent)
    : CDialog(IDD_ESTIMATE, pParent), m_pScript(pScript), m_enum(pScript, &m_bCancel), m_bDone(1), m_bCancel(0), m_dwResult(0)
{
}

CEstimate::~CEstimate()
{
}

INT_PTR CEstimate::DoModal()
{
    m_bDone = 0;
    m_bCancel = 0;
    const INT_PTR result = CDialog::DoModal();
    m_bCancel = 1;
    // The worker may be sending a text to a control of this thread as it closes: sent messages
    // are answered while waiting.
    while (!m_bDone) {
        ::MsgWaitForMultipleObjects(0, NULL, FALSE, 500, QS_SENDMESSAGE);
        MSG msg;
        ::PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    (void)result;
    return 0;
}

BOOL CEstimate::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString close;
    close.LoadString(IDS_CLOSE);
    SetDlgItemText(IDOK, close);
    m_enum.SetDialog(m_hWnd);
    if (AfxBeginThread(Worker, this, THREAD_PRIORITY_NORMAL) == NULL) {
        m_bDone = 1;
        m_enum.UpdateDialog();
    }
    return TRUE;
}

void CEstimate::OnDestroy()
{
    m_bCancel = 1;  // no text reaches the controls once they go
    CDialog::OnDestroy();
}

UINT CEstimate::Worker(LPVOID pParam)
{
    static_cast<CEstimate*>(pParam)->Run();
    return 0;
}

void CEstimate::Run()
{
    const HRESULT hr = ::CoInitialize(NULL);
    CControl* pEngine = NULL;
    DWORD rc = JbrAllocateControl(&pEngine);
    if (rc == 0 && pEngine != NULL) {
        try {
            rc = m_enum.Enumerate(pEngine);
        } catch (Wow64Exception&) {
            WriteLogMessage(L"The estimate's walk stopped: the file-system redirection could not be switched.", 0);
        }
    }
    m_dwResult = rc;
    m_enum.UpdateDialog();
    if (!m_bCancel) {
        CString status;
        if (rc == 0 || rc == kStopped) {
            status.LoadString(IDS_ESTIMATE_DONE);
        } else {
            // Where and why the walk stopped, not the done text over partial totals.
            CString format;
            format.LoadString(IDS_ESTIMATE_STOPPED);
            status.Format(format, m_enum.FailedPath().empty() ? L"" : m_enum.FailedPath().c_str(), static_cast<LPCWSTR>(CodeText(rc)));
        }
        ::SetDlgItemTextW(m_hWnd, IDC_ESTIMATE_STATUS, status);
    }
    if (pEngine != NULL)
        JbrReleaseControl(pEngine);
    if (SUCCEEDED(hr))
        ::CoUninitialize();
    m_bDone = 1;  // the very last step: the dialog may go now
}
