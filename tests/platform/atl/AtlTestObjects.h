#pragma once
// The COM classes and the module of the ATL layer's test program.
//
// The test program is also its own COM server: started with -AtlTestServer (local server) or
// -AtlTestServer:<service name> (service form) on its command line it runs the module below
// instead of the tests (see AtlTestServer.cpp). Widget is made by an ordinary class factory,
// SharedWidget by the singleton factory.
#include <atlbase.h>
#include <atlcom.h>
#include <string>
#include <utility>
#include <vector>
#include "AtlTest.h"
#include "AtlTestRes.h"

#define ATLTEST_APPID "{30a0f790-ec9d-43ef-8d54-750214402a23}"
#define ATLTEST_LIBID L"{fca7f77a-c8b8-434c-9f0b-003e6e23eb76}"
#define ATLTEST_WIDGET_CLSID L"{2b7eddd7-69f3-4332-a495-ca73f73a95cc}"
#define ATLTEST_SHAREDWIDGET_CLSID L"{ac1d5c67-6bf2-4173-9bc3-6c4718e129db}"

class CTestServerModule : public ATL::CAtlServiceModuleT<CTestServerModule, IDS_ATLTEST_SERVICENAME>
{
public:
    DECLARE_LIBID(LIBID_VyxAtlTestLib)
    DECLARE_REGISTRY_APPID_RESOURCEID(IDR_ATLTEST_APPID, ATLTEST_APPID)

    // Adds SERVERARGS (the server's command-line switch) and LIBID to APPID.
    HRESULT AddCommonRGSReplacements(ATL::IRegistrarBase* pRegistrar) override;
    // The program's quoted path followed by the server switch.
    bool GetServiceImagePath(LPTSTR pszPath, DWORD cchPath);

    std::wstring m_serverArgs = L"-AtlTestServer";
};

extern CTestServerModule _AtlModule;

// Objects alive and made so far, across both classes (for lifetime checks).
struct WidgetCounters
{
    static volatile LONG live;
    static volatile LONG made;
};

// The behaviour shared by both classes; T is the concrete class (it declares the maps).
template <class T>
class ATL_NO_VTABLE CWidgetImpl : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>,
                                  public ATL::IDispatchImpl<IWidget, &IID_IWidget, &LIBID_VyxAtlTestLib, 1, 0>,
                                  public ATL::IConnectionPointContainerImpl<T>,
                                  public ATL::IConnectionPointImpl<T, &DIID_DWidgetEvents>
{
public:
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    HRESULT FinalConstruct()
    {
        m_id = InterlockedIncrement(&WidgetCounters::made);
        InterlockedIncrement(&WidgetCounters::live);
        return S_OK;
    }
    void FinalRelease() { InterlockedDecrement(&WidgetCounters::live); }

    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) override
    {
        if (sum == NULL)
            return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
    STDMETHOD(get_Name)(BSTR* name) override
    {
        if (name == NULL)
            return E_POINTER;
        this->Lock();
        const HRESULT hr = m_name.CopyTo(name);
        this->Unlock();
        return hr;
    }
    STDMETHOD(put_Name)(BSTR name) override
    {
        this->Lock();
        m_name = name;
        this->Unlock();
        return S_OK;
    }
    STDMETHOD(Fire)(LONG code, BSTR* text, LONG* delivered) override
    {
        if (text == NULL || delivered == NULL)
            return E_POINTER;
        *delivered = 0;
        const int n = this->m_vec.GetSize();
        for (int i = 0; i < n; ++i) {
            this->Lock();
            ATL::CComPtr<IUnknown> sink = this->m_vec.GetAt(i);
            this->Unlock();
            if (!sink)
                continue;
            VARIANT args[2];
            args[1].vt = VT_I4;
            args[1].lVal = code;
            args[0].vt = VT_BYREF | VT_BSTR;
            args[0].pbstrVal = text;
            DISPPARAMS dp = { args, NULL, 2, 0 };
            ATL::CComVariant result;
            const HRESULT hr = static_cast<IDispatch*>(sink.p)->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                                                       &dp, &result, NULL, NULL);
            if (SUCCEEDED(hr))
                ++*delivered;
        }
        return S_OK;
    }
    STDMETHOD(get_ProcessId)(LONG* pid) override
    {
        if (pid == NULL)
            return E_POINTER;
        *pid = static_cast<LONG>(GetCurrentProcessId());
        return S_OK;
    }
    STDMETHOD(get_InstanceId)(LONG* id) override
    {
        if (id == NULL)
            return E_POINTER;
        *id = m_id;
        return S_OK;
    }

private:
    ATL::CComBSTR m_name;
    LONG m_id = 0;
};

class ATL_NO_VTABLE CWidget : public CWidgetImpl<CWidget>, public ATL::CComCoClass<CWidget, &CLSID_Widget>
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTEST_WIDGET)

    BEGIN_COM_MAP(CWidget)
        COM_INTERFACE_ENTRY(IWidget)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CWidget)
        CONNECTION_POINT_ENTRY(DIID_DWidgetEvents)
    END_CONNECTION_POINT_MAP()
};

class ATL_NO_VTABLE CSharedWidget : public CWidgetImpl<CSharedWidget>,
                                    public ATL::CComCoClass<CSharedWidget, &CLSID_SharedWidget>
{
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_ATLTEST_SHAREDWIDGET)
    DECLARE_CLASSFACTORY_SINGLETON(CSharedWidget)

    BEGIN_COM_MAP(CSharedWidget)
        COM_INTERFACE_ENTRY(IWidget)
        COM_INTERFACE_ENTRY2(IDispatch, IWidget)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CSharedWidget)
        CONNECTION_POINT_ENTRY(DIID_DWidgetEvents)
    END_CONNECTION_POINT_MAP()
};

// A client's event sink: records every Notify, appends "|<tag>" to the text and answers its
// answer value.
class ATL_NO_VTABLE CTestSink : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IDispatch
{
public:
    BEGIN_COM_MAP(CTestSink)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY_IID(DIID_DWidgetEvents, IDispatch)
    END_COM_MAP()

    static volatile LONG live;
    HRESULT FinalConstruct()
    {
        InterlockedIncrement(&live);
        return S_OK;
    }
    void FinalRelease() { InterlockedDecrement(&live); }

    // A new sink holding one reference (the caller's).
    static HRESULT Make(const wchar_t* tag, LONG answer, CTestSink** ppSink);

    std::vector<std::pair<LONG, std::wstring>> Calls()
    {
        ObjectLock lock(this);
        return m_calls;
    }

    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override
    {
        if (pctinfo)
            *pctinfo = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*, UINT*) override;

private:
    std::wstring m_tag;
    LONG m_answer = 0;
    std::vector<std::pair<LONG, std::wstring>> m_calls;
};
