#pragma once
// The progress callback of URLDownloadToFileW: reports to a CDownloadProgressDlg and stops the
// download once the user has closed it, or when the server answers with an HTTP error (so a
// "404 Not Found" page is never saved as the file asked for). Lives on the caller's stack for
// the download's length (no reference counting).
#include <urlmon.h>
#include "CDownloadProgressDlg.h"

class CDLBindStatusCallback : public IBindStatusCallback, public IHttpNegotiate
{
public:
    explicit CDLBindStatusCallback(CDownloadProgressDlg* pDialog = NULL) : m_pDialog(pDialog), m_dwResponseCode(0) {}
    virtual ~CDLBindStatusCallback() {}

    // IUnknown, IBindStatusCallback and IHttpNegotiate answer this object; anything else E_NOINTERFACE.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 0; }
    STDMETHODIMP_(ULONG) Release() override { return 0; }
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
    STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

    // No headers of its own; a status of 400 or above stops the download (E_ABORT).
    STDMETHODIMP BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved, LPWSTR* pszAdditionalHeaders) override;
    STDMETHODIMP OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders, LPWSTR* pszAdditionalRequestHeaders) override;

    // The HTTP status of the last response (0 before any, and for other protocols).
    DWORD GetResponseCode() const { return m_dwResponseCode; }

    CDownloadProgressDlg* m_pDialog;

private:
    DWORD m_dwResponseCode;
};
