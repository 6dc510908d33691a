#pragma once
// The progress callback of URLDownloadToFileW: reports to a CDownloadProgressDlg and stops the
// download once the user has closed it. Lives on the caller's stack for the download's length
// (no reference counting).
#include <urlmon.h>
#include "CDownloadProgressDlg.h"

class CDLBindStatusCallback : public IBindStatusCallback
{
public:
    explicit CDLBindStatusCallback(CDownloadProgressDlg* pDialog = NULL) : m_pDialog(pDialog) {}
    virtual ~CDLBindStatusCallback() {}

    // IUnknown and IBindStatusCallback answer this object; anything else E_NOINTERFACE.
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

    CDownloadProgressDlg* m_pDialog;
};
