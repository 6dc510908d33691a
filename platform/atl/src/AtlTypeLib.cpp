// Type libraries of the module file and the type information behind IDispatchImpl.
#include <atlbase.h>
#include "AtlTextInvoke.h"
#include <string>

namespace ATL {

namespace {

typedef HRESULT(WINAPI* PFNREGISTERTYPELIBFORUSER)(ITypeLib*, OLECHAR*, OLECHAR*);
typedef HRESULT(WINAPI* PFNUNREGISTERTYPELIBFORUSER)(REFGUID, WORD, WORD, LCID, SYSKIND);

bool PerUser()
{
    bool b = false;
    AtlGetPerUserRegistration(&b);
    return b;
}

} // namespace

HRESULT WINAPI AtlGetModuleFileName(HINSTANCE hInst, BSTR* pbstrPath)
{
    if (pbstrPath == NULL)
        return E_POINTER;
    *pbstrPath = NULL;
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(hInst, &buf[0], static_cast<DWORD>(buf.size()));
        if (n == 0)
            return AtlHresultFromLastError();
        if (n < buf.size()) {
            *pbstrPath = SysAllocStringLen(buf.c_str(), n);
            return *pbstrPath ? S_OK : E_OUTOFMEMORY;
        }
        if (buf.size() >= 32768)
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        buf.resize(buf.size() * 2);
    }
}

HRESULT WINAPI AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib)
{
    if (pbstrPath == NULL || ppTypeLib == NULL)
        return E_POINTER;
    *pbstrPath = NULL;
    *ppTypeLib = NULL;
    CComBSTR module;
    HRESULT hr = AtlGetModuleFileName(hInstTypeLib, &module);
    if (FAILED(hr))
        return hr;
    std::wstring path(module.m_str, module.Length());
    if (lpszIndex != NULL)
        path += lpszIndex;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, ppTypeLib);
    if (FAILED(hr)) {
        // A library beside the module: the same name with the extension .tlb.
        std::wstring tlb(module.m_str, module.Length());
        const size_t dot = tlb.find_last_of(L".\\/");
        if (dot != std::wstring::npos && tlb[dot] == L'.')
            tlb.resize(dot);
        tlb += L".tlb";
        const HRESULT hr2 = LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, ppTypeLib);
        if (FAILED(hr2))
            return hr;
        hr = hr2;
        path = tlb;
    }
    *pbstrPath = SysAllocString(path.c_str());
    if (*pbstrPath == NULL) {
        (*ppTypeLib)->Release();
        *ppTypeLib = NULL;
        return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT WINAPI AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex)
{
    CComBSTR path;
    CComPtr<ITypeLib> lib;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &path, &lib);
    if (FAILED(hr))
        return hr;
    // Help files are looked for in the module's folder.
    std::wstring dir(path.m_str, path.Length());
    const size_t slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? std::wstring() : dir.substr(0, slash);
    if (dir.size() == 2 && dir[1] == L':')
        dir += L'\\';
    OLECHAR* helpDir = dir.empty() ? NULL : &dir[0];
    if (PerUser()) {
        PFNREGISTERTYPELIBFORUSER pfn = reinterpret_cast<PFNREGISTERTYPELIBFORUSER>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "RegisterTypeLibForUser")));
        if (pfn != NULL)
            return pfn(lib, path, helpDir);
    }
    return RegisterTypeLib(lib, path, helpDir);
}

HRESULT WINAPI AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex)
{
    CComBSTR path;
    CComPtr<ITypeLib> lib;
    HRESULT hr = AtlLoadTypeLib(hInstTypeLib, lpszIndex, &path, &lib);
    if (FAILED(hr))
        return hr;
    TLIBATTR* attr = NULL;
    hr = lib->GetLibAttr(&attr);
    if (FAILED(hr))
        return hr;
    const GUID guid = attr->guid;
    const WORD major = attr->wMajorVerNum;
    const WORD minor = attr->wMinorVerNum;
    const LCID lcid = attr->lcid;
    const SYSKIND syskind = attr->syskind;
    lib->ReleaseTLibAttr(attr);
    if (PerUser()) {
        PFNUNREGISTERTYPELIBFORUSER pfn = reinterpret_cast<PFNUNREGISTERTYPELIBFORUSER>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"oleaut32.dll"), "UnRegisterTypeLibForUser")));
        if (pfn != NULL)
            return pfn(guid, major, minor, lcid, syskind);
    }
    return UnRegisterTypeLib(guid, major, minor, lcid, syskind);
}

// --- CComTypeInfoHolder ----------------------------------------------------------------------

HRESULT CComTypeInfoHolder::GetTI(LCID lcid)
{
    if (m_pInfo != NULL)
        return S_OK;
    if (_pAtlModule == NULL)
        return E_UNEXPECTED;
    CComCritSecLock<CComCriticalSection> lock(_pAtlModule->m_csStaticDataInitAndTypeInfo);
    if (m_pInfo != NULL)
        return S_OK;

    // The library embedded in the module file first (it matches the code), the registered one
    // of the identifier and version otherwise.
    CComPtr<ITypeLib> lib;
    CComBSTR path;
    HRESULT hr = AtlLoadTypeLib(_AtlBaseModule.GetModuleInstance(), NULL, &path, &lib);
    if (SUCCEEDED(hr)) {
        TLIBATTR* attr = NULL;
        hr = lib->GetLibAttr(&attr);
        if (SUCCEEDED(hr)) {
            if (!InlineIsEqualGUID(attr->guid, *m_plibid))
                hr = TYPE_E_LIBNOTREGISTERED;
            lib->ReleaseTLibAttr(attr);
        }
        if (FAILED(hr))
            lib.Release();
    }
    if (FAILED(hr))
        hr = LoadRegTypeLib(*m_plibid, m_wMajor, m_wMinor, lcid, &lib);
    if (FAILED(hr))
        return hr;

    CComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfoOfGuid(*m_pguid, &info);
    if (FAILED(hr))
        return hr;
    // A dual interface is described twice; its methods are called through the vtable side.
    CComPtr<ITypeInfo> invokeInfo = info;
    TYPEATTR* ta = NULL;
    if (SUCCEEDED(info->GetTypeAttr(&ta))) {
        const bool bDualDispatch = ta->typekind == TKIND_DISPATCH && (ta->wTypeFlags & TYPEFLAG_FDUAL);
        info->ReleaseTypeAttr(ta);
        if (bDualDispatch) {
            HREFTYPE href = 0;
            CComPtr<ITypeInfo> vtbl;
            if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &href)) &&
                SUCCEEDED(info->GetRefTypeInfo(href, &vtbl)))
                invokeInfo = vtbl;
        }
    }
    hr = _pAtlModule->AddTermFunc(Cleanup, reinterpret_cast<DWORD_PTR>(this));
    if (FAILED(hr))
        return hr;
    m_pInvokeInfo = invokeInfo.Detach();
    MemoryBarrier();   // m_pInfo is read without the lock: it is set last
    m_pInfo = info.Detach();
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTI(LCID lcid, ITypeInfo** ppInfo)
{
    if (ppInfo == NULL)
        return E_POINTER;
    *ppInfo = NULL;
    const HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    m_pInfo->AddRef();
    *ppInfo = m_pInfo;
    return S_OK;
}

HRESULT CComTypeInfoHolder::GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo)
{
    if (pptinfo == NULL)
        return E_POINTER;
    *pptinfo = NULL;
    if (itinfo != 0)
        return DISP_E_BADINDEX;
    return GetTI(lcid, pptinfo);
}

HRESULT CComTypeInfoHolder::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid)
{
    if (!InlineIsEqualGUID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    if (rgszNames == NULL || rgdispid == NULL)
        return E_POINTER;
    const HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    return m_pInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT CComTypeInfoHolder::Invoke(IDispatch* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pdispparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr)
{
    if (!InlineIsEqualGUID(riid, IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    const HRESULT hr = GetTI(lcid);
    if (FAILED(hr))
        return hr;
    DISPPARAMS none = { NULL, NULL, 0, 0 };
    const HRESULT text = InvokeTextMethod(m_pInvokeInfo, p, dispidMember, wFlags, pdispparams ? pdispparams : &none,
                                          pvarResult, pexcepinfo, puArgErr);
    if (text != S_FALSE)
        return text;
    return m_pInvokeInfo->Invoke(p, dispidMember, wFlags, pdispparams ? pdispparams : &none, pvarResult, pexcepinfo,
                                 puArgErr);
}

void WINAPI CComTypeInfoHolder::Cleanup(DWORD_PTR dw)
{
    CComTypeInfoHolder* p = reinterpret_cast<CComTypeInfoHolder*>(dw);
    if (p->m_pInvokeInfo != NULL)
        p->m_pInvokeInfo->Release();
    if (p->m_pInfo != NULL)
        p->m_pInfo->Release();
    p->m_pInvokeInfo = NULL;
    p->m_pInfo = NULL;
}

} // namespace ATL
