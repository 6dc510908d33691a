#include "CDLBindStatusCallback.h"
#include <shlwapi.h>

namespace {
const UINT kReceivedText = 3025;        // "%s received"
const UINT kReceivedOfTotalText = 3024;  // "%s of %s received"
}

STDMETHODIMP CDLBindStatusCallback::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == NULL)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
    {
        *ppvObject = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    *ppvObject = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP CDLBindStatusCallback::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText)
{
    (void)ulStatusCode;
    if (m_pDialog == NULL)
        return S_OK;
    if (m_pDialog->GetSafeHwnd() == NULL || !::IsWindow(m_pDialog->m_hWnd))
        return E_ABORT;
    const CString strStatus(szStatusText != NULL ? szStatusText : L"");
    WCHAR szProgress[256] = {0}, szMax[256] = {0};
    ::StrFormatByteSizeW(ulProgress, szProgress, 256);
    ::StrFormatByteSizeW(ulProgressMax, szMax, 256);
    CString strFormat, strText;
    int nPercent = 0;
    if (ulProgressMax == 0)
    {
        strFormat.LoadString(kReceivedText);
        strText.Format(strFormat, szProgress);
    }
    else
    {
        strFormat.LoadString(kReceivedOfTotalText);
        strText.Format(strFormat, szProgress, szMax);
        nPercent = static_cast<int>(static_cast<ULONGLONG>(ulProgress) * 100 / ulProgressMax);
    }
    m_pDialog->UpdateProgress(strStatus, strText, nPercent);
    return S_OK;
}
