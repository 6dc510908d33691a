// The test program's module and object map, and its server mode.
//
// Started with -AtlTestServer (or -AtlTestServer:<service name>) the program runs the module's
// WinMain (registration options, local server, service) and ends, before the test runner's
// entry point is reached. Everything the server needs is defined above the hook in this file,
// so it is constructed by then.
#include "AtlTestObjects.h"
#include <wctype.h>

volatile LONG WidgetCounters::live = 0;
volatile LONG WidgetCounters::made = 0;
volatile LONG CTestSink::live = 0;

CTestServerModule _AtlModule;

OBJECT_ENTRY_AUTO(CLSID_Widget, CWidget)
OBJECT_ENTRY_AUTO(CLSID_SharedWidget, CSharedWidget)

HRESULT CTestServerModule::AddCommonRGSReplacements(ATL::IRegistrarBase* pRegistrar)
{
    HRESULT hr = CAtlServiceModuleT::AddCommonRGSReplacements(pRegistrar);
    if (SUCCEEDED(hr))
        hr = pRegistrar->AddReplacement(L"SERVERARGS", m_serverArgs.c_str());
    if (SUCCEEDED(hr))
        hr = pRegistrar->AddReplacement(L"LIBID", ATLTEST_LIBID);
    return hr;
}

bool CTestServerModule::GetServiceImagePath(LPTSTR pszPath, DWORD cchPath)
{
    if (!CAtlServiceModuleT::GetServiceImagePath(pszPath, cchPath))
        return false;
    const size_t used = wcslen(pszPath);
    if (used + 1 + m_serverArgs.size() + 1 > cchPath)
        return false;
    pszPath[used] = L' ';
    wcscpy(pszPath + used + 1, m_serverArgs.c_str());
    return true;
}

HRESULT CTestSink::Make(const wchar_t* tag, LONG answer, CTestSink** ppSink)
{
    *ppSink = NULL;
    ATL::CComObject<CTestSink>* p = NULL;
    HRESULT hr = ATL::CComObject<CTestSink>::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    p->m_tag = tag;
    p->m_answer = answer;
    p->AddRef();
    *ppSink = p;
    return S_OK;
}

STDMETHODIMP CTestSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*, UINT*)
{
    if (dispid != 1)
        return DISP_E_MEMBERNOTFOUND;
    if (dp == NULL || dp->cArgs != 2)
        return DISP_E_BADPARAMCOUNT;
    ATL::CComVariant code;
    if (FAILED(VariantChangeType(&code, &dp->rgvarg[1], 0, VT_I4)))
        return DISP_E_TYPEMISMATCH;
    if (dp->rgvarg[0].vt != (VT_BYREF | VT_BSTR) || dp->rgvarg[0].pbstrVal == NULL)
        return DISP_E_TYPEMISMATCH;
    BSTR* text = dp->rgvarg[0].pbstrVal;
    const std::wstring seen(*text ? *text : L"", SysStringLen(*text));
    {
        ObjectLock lock(this);
        m_calls.push_back(std::make_pair(code.lVal, seen));
    }
    const std::wstring changed = seen + L"|" + m_tag;
    SysFreeString(*text);
    *text = SysAllocStringLen(changed.c_str(), static_cast<UINT>(changed.size()));
    if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = m_answer;
    }
    return S_OK;
}

namespace {

// The text after -AtlTestServer on the command line: "" (local server), ":<name>" (service
// form), or NULL when the switch is absent.
const wchar_t* FindServerSwitch(const wchar_t* args, std::wstring& rest)
{
    static const wchar_t kSwitch[] = L"-AtlTestServer";
    const size_t n = wcslen(kSwitch);
    for (const wchar_t* p = args; *p; ++p) {
        if ((p == args || iswspace(p[-1])) && _wcsnicmp(p, kSwitch, n) == 0 &&
            (p[n] == 0 || p[n] == L':' || iswspace(p[n]))) {
            const wchar_t* q = p + n;
            rest.clear();
            while (*q && !iswspace(*q))
                rest += *q++;
            return p;
        }
    }
    return NULL;
}

struct ServerModeHook
{
    ServerModeHook()
    {
        std::wstring rest;
        if (FindServerSwitch(ATL::AtlSkipProgramName(GetCommandLineW()), rest) == NULL)
            return;
        if (rest.size() > 1 && rest[0] == L':') {
            const std::wstring name = rest.substr(1);
            wcsncpy(_AtlModule.m_szServiceName, name.c_str(), 255);
            _AtlModule.m_szServiceName[255] = 0;
        }
        _AtlModule.m_serverArgs = L"-AtlTestServer" + rest;
        // A short idle time, so that the tests see the local server end quickly.
        _AtlModule.m_dwTimeOut = 300;
        _AtlModule.m_dwPause = 100;
        const int rc = _AtlModule.WinMain(SW_HIDE);
        ExitProcess(static_cast<UINT>(rc));
    }
};

ServerModeHook g_serverModeHook;

} // namespace
