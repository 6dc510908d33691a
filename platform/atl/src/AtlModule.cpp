// The module objects: lock count, end-of-module functions, the object map, registry scripts of
// the module, command-line scanning.
//
// Every global here is constant-initialised, so that module and object-map objects of a program
// (constructed during its static initialisation, in any order) find them ready.
#include <atlbase.h>
#include <sddl.h>
#include <string>

namespace ATL {

HRESULT AtlInitializeSecurity(LPCWSTR pszSddl)
{
    PSECURITY_DESCRIPTOR rel = NULL;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(pszSddl, SDDL_REVISION_1, &rel, NULL))
        return HRESULT_FROM_WIN32(::GetLastError());
    // COM wants the descriptor in absolute form; it keeps using it for the life of the process.
    static BYTE absSd[SECURITY_DESCRIPTOR_MIN_LENGTH + 64], dacl[1024], sacl[256], own[128], grp[128];
    DWORD cbAbs = sizeof(absSd), cbDacl = sizeof(dacl), cbSacl = sizeof(sacl), cbOwn = sizeof(own), cbGrp = sizeof(grp);
    HRESULT hr = S_OK;
    if (!::MakeAbsoluteSD(rel, absSd, &cbAbs, reinterpret_cast<PACL>(dacl), &cbDacl, reinterpret_cast<PACL>(sacl), &cbSacl,
                          own, &cbOwn, grp, &cbGrp))
        hr = HRESULT_FROM_WIN32(::GetLastError());
    ::LocalFree(rel);
    if (FAILED(hr))
        return hr;
    hr = ::CoInitializeSecurity(absSd, -1, NULL, NULL, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE, NULL, EOAC_NONE,
                                NULL);
    return hr == RPC_E_TOO_LATE ? S_OK : hr;
}

CAtlModule* _pAtlModule = NULL;
GUID CAtlModule::m_libid = { 0, 0, 0, { 0, 0, 0, 0, 0, 0, 0, 0 } };
CAtlComModule _AtlComModule;
CAtlBaseModule _AtlBaseModule;

// --- CAtlModule ------------------------------------------------------------------------------

CAtlModule::CAtlModule() : m_nLockCnt(0), m_pTermFuncs(NULL)
{
    m_csStaticDataInitAndTypeInfo.Init();
    _pAtlModule = this;
}

CAtlModule::~CAtlModule()
{
    Term();
    if (_pAtlModule == this)
        _pAtlModule = NULL;
    m_csStaticDataInitAndTypeInfo.Term();
}

HRESULT CAtlModule::AddTermFunc(_ATL_TERMFUNC* pFunc, DWORD_PTR dw)
{
    TermFunc* p = new (std::nothrow) TermFunc;
    if (p == NULL)
        return E_OUTOFMEMORY;
    p->pFunc = pFunc;
    p->dw = dw;
    m_csStaticDataInitAndTypeInfo.Lock();
    p->pNext = m_pTermFuncs;
    m_pTermFuncs = p;
    m_csStaticDataInitAndTypeInfo.Unlock();
    return S_OK;
}

void CAtlModule::Term()
{
    for (;;) {
        m_csStaticDataInitAndTypeInfo.Lock();
        TermFunc* p = m_pTermFuncs;
        if (p)
            m_pTermFuncs = p->pNext;
        m_csStaticDataInitAndTypeInfo.Unlock();
        if (p == NULL)
            break;
        p->pFunc(p->dw);
        delete p;
    }
}

HRESULT WINAPI CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    return UpdateRegistry(MAKEINTRESOURCEW(nResID), bRegister, pMapEntries);
}

HRESULT WINAPI CAtlModule::UpdateRegistryFromResource(LPCTSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    return UpdateRegistry(lpszRes, bRegister, pMapEntries);
}

HRESULT CAtlModule::UpdateRegistry(LPCOLESTR szID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries)
{
    CRegObject ro;
    HRESULT hr = S_OK;
    for (_ATL_REGMAP_ENTRY* p = pMapEntries; p != NULL && p->szKey != NULL && SUCCEEDED(hr); ++p)
        hr = ro.AddReplacement(p->szKey, p->szData);
    if (SUCCEEDED(hr))
        hr = AddCommonRGSReplacements(&ro);
    if (FAILED(hr))
        return hr;

    HINSTANCE hInst = _AtlBaseModule.GetModuleInstance();
    CComBSTR path;
    hr = AtlGetModuleFileName(hInst, &path);
    if (FAILED(hr))
        return hr;
    // The path goes into quoted script texts: its single quotes are doubled.
    std::wstring raw;
    for (UINT i = 0; i < path.Length(); ++i) {
        raw += path.m_str[i];
        if (path.m_str[i] == L'\'')
            raw += L'\'';
    }
    // A program is started by this path (LocalServer32, service image): quote it. A DLL's path
    // is loaded as it stands.
    const bool bExe = hInst == GetModuleHandleW(NULL);
    const std::wstring module = bExe ? L"\"" + raw + L"\"" : raw;
    hr = ro.AddReplacement(L"Module", module.c_str());
    if (SUCCEEDED(hr))
        hr = ro.AddReplacement(L"Module_Raw", raw.c_str());
    if (FAILED(hr))
        return hr;
    if (IS_INTRESOURCE(szID)) {
        const UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(szID));
        return bRegister ? ro.ResourceRegister(hInst, id, L"REGISTRY") : ro.ResourceUnregister(hInst, id, L"REGISTRY");
    }
    return bRegister ? ro.ResourceRegisterSz(hInst, szID, L"REGISTRY") : ro.ResourceUnregisterSz(hInst, szID, L"REGISTRY");
}

LPCTSTR CAtlModule::FindOneOf(LPCTSTR p1, LPCTSTR p2)
{
    if (p1 == NULL || p2 == NULL)
        return NULL;
    for (; *p1; ++p1) {
        for (LPCTSTR p = p2; *p; ++p) {
            if (*p1 == *p)
                return p1 + 1;
        }
    }
    return NULL;
}

int CAtlModule::WordCmpI(LPCTSTR psz1, LPCTSTR psz2)
{
    auto isEnd = [](TCHAR c) { return c == 0 || c == _T(' ') || c == _T('\t'); };
    for (;;) {
        const TCHAR c1 = static_cast<TCHAR>(towupper(*psz1));
        const TCHAR c2 = static_cast<TCHAR>(towupper(*psz2));
        if (isEnd(c1) && isEnd(c2))
            return 0;
        if (c1 != c2 || isEnd(c1) || isEnd(c2))
            return (c1 < c2) ? -1 : 1;
        ++psz1;
        ++psz2;
    }
}

LPCTSTR WINAPI AtlSkipProgramName(LPCTSTR lpCmdLine)
{
    if (lpCmdLine == NULL)
        return _T("");
    LPCTSTR p = lpCmdLine;
    while (*p == _T(' ') || *p == _T('\t'))
        ++p;
    if (*p == _T('"')) {
        ++p;
        while (*p && *p != _T('"'))
            ++p;
        if (*p == _T('"'))
            ++p;
    }
    while (*p && *p != _T(' ') && *p != _T('\t'))
        ++p;
    while (*p == _T(' ') || *p == _T('\t'))
        ++p;
    return p;
}

// --- Object map ------------------------------------------------------------------------------

HRESULT WINAPI _ATL_OBJMAP_ENTRY::RegisterClassObject(DWORD dwClsContext, DWORD dwFlags)
{
    if (pfnGetClassObject == NULL)
        return S_OK;
    IUnknown* p = NULL;
    HRESULT hr = pfnGetClassObject(reinterpret_cast<void*>(pfnCreateInstance), IID_IUnknown, reinterpret_cast<LPVOID*>(&p));
    if (SUCCEEDED(hr))
        hr = CoRegisterClassObject(*pclsid, p, dwClsContext, dwFlags, &dwRegister);
    if (FAILED(hr))
        dwRegister = 0;
    if (p != NULL)
        p->Release();
    return hr;
}

HRESULT WINAPI _ATL_OBJMAP_ENTRY::RevokeClassObject()
{
    if (dwRegister == 0)
        return S_OK;
    const HRESULT hr = CoRevokeClassObject(dwRegister);
    dwRegister = 0;
    return hr;
}

void CAtlComModule::AddObject(_ATL_OBJMAP_ENTRY* pEntry)
{
    pEntry->pNext = NULL;
    if (m_pLast)
        m_pLast->pNext = pEntry;
    else
        m_pFirst = pEntry;
    m_pLast = pEntry;
}

HRESULT CAtlComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID)
{
    for (_ATL_OBJMAP_ENTRY* p = m_pFirst; p != NULL; p = p->pNext) {
        if (pCLSID != NULL && !InlineIsEqualGUID(*pCLSID, *p->pclsid))
            continue;
        const HRESULT hr = p->pfnUpdateRegistry(TRUE);
        if (FAILED(hr))
            return hr;
    }
    if (bRegTypeLib)
        return AtlRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), NULL);
    return S_OK;
}

HRESULT CAtlComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID)
{
    HRESULT hrFirst = S_OK;
    for (_ATL_OBJMAP_ENTRY* p = m_pFirst; p != NULL; p = p->pNext) {
        if (pCLSID != NULL && !InlineIsEqualGUID(*pCLSID, *p->pclsid))
            continue;
        const HRESULT hr = p->pfnUpdateRegistry(FALSE);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    if (bUnRegTypeLib) {
        const HRESULT hr = AtlUnRegisterTypeLib(_AtlBaseModule.GetModuleInstance(), NULL);
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

HRESULT CAtlComModule::RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags)
{
    HRESULT hr = S_FALSE;
    for (_ATL_OBJMAP_ENTRY* p = m_pFirst; p != NULL; p = p->pNext) {
        hr = p->RegisterClassObject(dwClsContext, dwFlags);
        if (FAILED(hr)) {
            RevokeClassObjects();
            return hr;
        }
    }
    return hr;
}

HRESULT CAtlComModule::RevokeClassObjects()
{
    HRESULT hrFirst = S_OK;
    for (_ATL_OBJMAP_ENTRY* p = m_pFirst; p != NULL; p = p->pNext) {
        const HRESULT hr = p->RevokeClassObject();
        if (FAILED(hr) && SUCCEEDED(hrFirst))
            hrFirst = hr;
    }
    return hrFirst;
}

} // namespace ATL
