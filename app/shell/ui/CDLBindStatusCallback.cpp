/*
 * Connects a running URL download to a progress dialog and decides whether it may go on. The
 * download code finds the two callback interfaces through QueryInterface; OnResponse stores the
 * HTTP status, and OnProgress checks that status and the dialog's window before it formats the
 * byte counts. Either check can end the download by answering E_ABORT. Without a dialog the status
 * check still works, but nothing is displayed.
 */
#include "CDLBindStatusCallback.h"
#include <shlwapi.h>


STDMETHODIMP CDLBindStatusCallback::QueryInterface(REFIID riid, void** ppvObject)
{
    if (ppvObject == NULL)
        return E_POINTER;
    // Both base interfaces derive from IUnknown, so the cast names one of them; using the same one
    // for each IUnknown request keeps the object's COM identity stable. No AddRef is needed
    // because the counts are dummies.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback))
    {
        *ppvObject = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    if (IsEqualIID(riid, IID_IHttpNegotiate))
    {
        *ppvObject = static_cast<IHttpNegotiate*>(this);
        return S_OK;
    }
    *ppvObject = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP CDLBindStatusCallback::OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText)
{
    (void)ulStatusCode;
    // An error page is not the file asked for: the download stops at the next report.
    if (m_dwResponseCode >= 400)
        return E_ABORT;
    if (m_pDialog == NULL)
        return S_OK;
    // A missing window means that the user has cancelled, and this answer passes that on to the
    // download.
    if (m_pDialog->GetSafeHwnd() == NULL || !::IsWindow(m_pDialog->m_hWnd))
        return E_ABORT;
    const CString strStatus(szStatusText != NULL ? szStatusText : L"");
    WCHAR szProgress[256] = {0}, szMax[256] = {0};
    ::StrFormatByteSizeW(ulProgress, szProgress, 256);
    ::StrFormatByteSizeW(ulProgressMax, szMax, 256);
    CString strFormat, strText;
    int nPercent = 0;
    // A maximum of 0 means that the total size is unknown: the text shows the received amount
    // alone and the bar stays at 0, which also avoids dividing by zero.
    if (ulProgressMax == 0)
    {
        strFormat.LoadString(IDS_DOWNLOAD_RECEIVED);
        strText.Format(strFormat, szProgress);
    }
    else
    {
        strFormat.LoadString(IDS_DOWNLOAD_RECEIVED_OF_TOTAL);
        strText.Format(strFormat, szProgress, szMax);
        // The product needs 64 bits: 50,000,000 * 100 is already beyond a ULONG. With a maximum of
        // 200,000,000 the result is 25.
        nPercent = static_cast<int>(static_cast<ULONGLONG>(ulProgress) * 100 / ulProgressMax);
    }
    m_pDialog->UpdateProgress(strStatus, strText, nPercent);
    return S_OK;
}

STDMETHODIMP CDLBindStatusCallback::BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved, LPWSTR* pszAdditionalHeaders)
{
    (void)szURL;
    (void)szHeaders;
    (void)dwReserved;
    if (pszAdditionalHeaders != NULL)
        *pszAdditionalHeaders = NULL;
    return S_OK;
}

STDMETHODIMP CDLBindStatusCallback::OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                                               LPWSTR* pszAdditionalRequestHeaders)
{
    (void)szResponseHeaders;
    (void)szRequestHeaders;
    if (pszAdditionalRequestHeaders != NULL)
        *pszAdditionalRequestHeaders = NULL;
    m_dwResponseCode = dwResponseCode;
    // Not every URL moniker stops on this answer; OnProgress then stops the download.
    return dwResponseCode >= 400 ? E_ABORT : S_OK;
}
