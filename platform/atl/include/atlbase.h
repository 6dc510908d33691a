#pragma once
// ATL's base: registry keys (CRegKey), handles (CHandle), the Global Interface Table pointer
// (CComGITPtr), type library helpers, the type-information holder behind IDispatchImpl, and the
// module classes of a COM server program:
//
//   CAtlModule                the process's module (one object, reachable as _pAtlModule): lock
//                             count, registry scripts from the module's REGISTRY resources
//   CAtlModuleT<T>            registration of the object map and the type library (TYPELIB 1)
//   CAtlExeModuleT<T>         a local server: command line, class objects, message loop, exit a
//                             while after the last lock is released
//   CAtlServiceModuleT<T,id>  a local server that is also a Windows service (service main,
//                             control handler, status reports, installation)
//
// A program declares one module object (named _AtlModule by custom) of its own class derived
// from one of these, and calls _AtlModule.WinMain(nShowCmd) from its entry point. The module
// calls the program's class through T* (pT->...), so a program "overrides" by declaring a member
// of the same name: ParseCommandLine, PreMessageLoop, PostMessageLoop, RunMessageLoop, Run,
// InitializeSecurity, RegisterAppId, UnregisterAppId, AddCommonRGSReplacements (virtual),
// GetServiceImagePath, OnStop, OnPause, OnContinue, OnInterrogate, OnShutdown.
//
// The servers run in the multithreaded apartment (InitializeCom); class objects are registered
// for CLSCTX_LOCAL_SERVER only, so no remote activation reaches them.
#include "atldef.h"
#include "atlcore.h"
#include "atlcomcli.h"
#include "statreg.h"
#include <stdarg.h>
#include <wchar.h>
#include <wctype.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace ATL {

// The process's COM security from a descriptor in SDDL form (who may call the server's objects):
// packet-level authentication, the callers impersonated. S_OK also when COM set it already.
HRESULT AtlInitializeSecurity(LPCWSTR pszSddl);

// ------------------------------------------------------------------------------------------------
// Registry key. While per-user registration is on, HKEY_CLASSES_ROOT as parent of Create/Open
// means HKEY_CURRENT_USER\Software\Classes.
class CRegKey
{
public:
    CRegKey() : m_hKey(NULL) {}
    explicit CRegKey(HKEY hKey) : m_hKey(hKey) {}
    CRegKey(CRegKey&& key) noexcept : m_hKey(key.Detach()) {}
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    CRegKey& operator=(CRegKey&& key) noexcept
    {
        if (this != &key)
            Attach(key.Detach());
        return *this;
    }

    operator HKEY() const { return m_hKey; }

    LONG Create(HKEY hKeyParent, LPCTSTR lpszKeyName, LPTSTR lpszClass = NULL,
                DWORD dwOptions = REG_OPTION_NON_VOLATILE, REGSAM samDesired = KEY_READ | KEY_WRITE,
                LPSECURITY_ATTRIBUTES lpSecAttr = NULL, LPDWORD lpdwDisposition = NULL);
    LONG Open(HKEY hKeyParent, LPCTSTR lpszKeyName, REGSAM samDesired = KEY_READ | KEY_WRITE);
    LONG Close();
    void Attach(HKEY hKey)
    {
        Close();
        m_hKey = hKey;
    }
    HKEY Detach()
    {
        HKEY h = m_hKey;
        m_hKey = NULL;
        return h;
    }

    LONG SetValue(LPCTSTR pszValueName, DWORD dwType, const void* pValue, ULONG nBytes);
    LONG SetStringValue(LPCTSTR pszValueName, LPCTSTR pszValue, DWORD dwType = REG_SZ);
    LONG SetMultiStringValue(LPCTSTR pszValueName, LPCTSTR pszValue);   // texts ended by an empty one
    LONG SetDWORDValue(LPCTSTR pszValueName, DWORD dwValue);
    LONG SetQWORDValue(LPCTSTR pszValueName, ULONGLONG qwValue);
    LONG SetBinaryValue(LPCTSTR pszValueName, const void* pValue, ULONG nBytes);
    // Creates subkey lpszKeyName (if needed) and sets its value lpszValueName (NULL: default).
    LONG SetKeyValue(LPCTSTR lpszKeyName, LPCTSTR lpszValue, LPCTSTR lpszValueName = NULL);

    LONG QueryValue(LPCTSTR pszValueName, DWORD* pdwType, void* pData, ULONG* pnBytes);
    // *pnChars: buffer size in characters on entry, characters with the NUL on return (the size
    // needed with ERROR_MORE_DATA). ERROR_INVALID_DATA for a value that is not a text.
    LONG QueryStringValue(LPCTSTR pszValueName, LPTSTR pszValue, ULONG* pnChars);
    LONG QueryMultiStringValue(LPCTSTR pszValueName, LPTSTR pszValue, ULONG* pnChars);
    LONG QueryDWORDValue(LPCTSTR pszValueName, DWORD& dwValue);
    LONG QueryQWORDValue(LPCTSTR pszValueName, ULONGLONG& qwValue);
    LONG QueryBinaryValue(LPCTSTR pszValueName, void* pValue, ULONG* pnBytes);

    LONG DeleteValue(LPCTSTR lpszValue);
    LONG DeleteSubKey(LPCTSTR lpszSubKey);
    // Deletes a subkey with everything below it.
    LONG RecurseDeleteKey(LPCTSTR lpszKey);
    LONG EnumKey(DWORD iIndex, LPTSTR pszName, LPDWORD pnNameLength, FILETIME* pftLastWriteTime = NULL);

    HKEY m_hKey;
};

// ------------------------------------------------------------------------------------------------
// Kernel handle owner (INVALID_HANDLE_VALUE counts as no handle).
class CHandle
{
public:
    CHandle() : m_h(NULL) {}
    explicit CHandle(HANDLE h) : m_h(h) {}
    CHandle(CHandle&& h) noexcept : m_h(h.Detach()) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle& operator=(CHandle&& h) noexcept
    {
        if (this != &h)
            Attach(h.Detach());
        return *this;
    }
    operator HANDLE() const { return m_h; }
    void Attach(HANDLE h)
    {
        Close();
        m_h = h;
    }
    HANDLE Detach()
    {
        HANDLE h = m_h;
        m_h = NULL;
        return h;
    }
    void Close()
    {
        if (m_h != NULL && m_h != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_h);
        m_h = NULL;
    }

    HANDLE m_h;
};

// ------------------------------------------------------------------------------------------------
// An interface registered in the process's Global Interface Table, so that any apartment can
// fetch a proxy of it (CopyTo). The registration is revoked by the destructor or Revoke().
template <class T>
class CComGITPtr
{
public:
    CComGITPtr() : m_dwCookie(0) {}
    explicit CComGITPtr(T* p) : m_dwCookie(0) { Attach(p); }
    explicit CComGITPtr(DWORD dwCookie) : m_dwCookie(dwCookie) {}
    ~CComGITPtr() { Revoke(); }
    CComGITPtr(const CComGITPtr&) = delete;
    CComGITPtr& operator=(const CComGITPtr&) = delete;

    static HRESULT GetGIT(IGlobalInterfaceTable** ppGIT)
    {
        return ::CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER,
                                  IID_IGlobalInterfaceTable, reinterpret_cast<void**>(ppGIT));
    }
    // Registers p (replacing a registration held before).
    HRESULT Attach(T* p)
    {
        if (p == NULL)
            return E_POINTER;
        HRESULT hr = Revoke();
        if (FAILED(hr))
            return hr;
        IGlobalInterfaceTable* git = NULL;
        hr = GetGIT(&git);
        if (FAILED(hr))
            return hr;
        hr = git->RegisterInterfaceInGlobal(p, __uuidof(T), &m_dwCookie);
        git->Release();
        if (FAILED(hr))
            m_dwCookie = 0;
        return hr;
    }
    // Takes over a cookie registered elsewhere.
    HRESULT Attach(DWORD dwCookie)
    {
        HRESULT hr = Revoke();
        if (SUCCEEDED(hr))
            m_dwCookie = dwCookie;
        return hr;
    }
    DWORD Detach()
    {
        DWORD c = m_dwCookie;
        m_dwCookie = 0;
        return c;
    }
    DWORD GetCookie() const { return m_dwCookie; }
    HRESULT Revoke()
    {
        if (m_dwCookie == 0)
            return S_OK;
        IGlobalInterfaceTable* git = NULL;
        HRESULT hr = GetGIT(&git);
        if (FAILED(hr))
            return hr;
        hr = git->RevokeInterfaceFromGlobal(m_dwCookie);
        git->Release();
        if (SUCCEEDED(hr))
            m_dwCookie = 0;
        return hr;
    }
    // A reference usable in the calling apartment.
    HRESULT CopyTo(T** pp) const
    {
        if (pp == NULL)
            return E_POINTER;
        *pp = NULL;
        if (m_dwCookie == 0)
            return E_INVALIDARG;
        IGlobalInterfaceTable* git = NULL;
        HRESULT hr = GetGIT(&git);
        if (FAILED(hr))
            return hr;
        hr = git->GetInterfaceFromGlobal(m_dwCookie, __uuidof(T), reinterpret_cast<void**>(pp));
        git->Release();
        return hr;
    }

    DWORD m_dwCookie;
};

// ------------------------------------------------------------------------------------------------
// Type libraries of a module: the module file itself holds the library as resource TYPELIB 1
// (lpszIndex L"\\2" names resource 2, and so on).
HRESULT WINAPI AtlLoadTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex, BSTR* pbstrPath, ITypeLib** ppTypeLib);
// Registers for the machine, or for the user while per-user registration is on.
HRESULT WINAPI AtlRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex);
HRESULT WINAPI AtlUnRegisterTypeLib(HINSTANCE hInstTypeLib, LPCOLESTR lpszIndex);
// Full path of a module file.
HRESULT WINAPI AtlGetModuleFileName(HINSTANCE hInst, BSTR* pbstrPath);

// Type information of one interface (aggregate: IDispatchImpl initialises it statically).
// The description is taken from the type library embedded in the module file and, failing
// that, from the registered library of that identifier and version. A dual interface is called
// through its vtable side.
class CComTypeInfoHolder
{
public:
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo);
    HRESULT GetTI(LCID lcid);
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid);
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);
    static void WINAPI Cleanup(DWORD_PTR dw);

    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    ITypeInfo* m_pInfo;        // as the library describes the interface
    ITypeInfo* m_pInvokeInfo;  // the side that methods are called through
};

// ------------------------------------------------------------------------------------------------
// Object map: one entry per creatable class (OBJECT_ENTRY_AUTO, atlcom.h).
typedef HRESULT(WINAPI _ATL_CREATORFUNC)(void* pv, REFIID riid, LPVOID* ppv);
typedef void(WINAPI _ATL_TERMFUNC)(DWORD_PTR dw);

struct _ATL_REGMAP_ENTRY
{
    LPCOLESTR szKey;
    LPCOLESTR szData;
};

struct _ATL_OBJMAP_ENTRY
{
    const CLSID* pclsid;
    HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
    _ATL_CREATORFUNC* pfnGetClassObject;   // creates the class factory
    _ATL_CREATORFUNC* pfnCreateInstance;   // creates an object (handed to the factory)
    DWORD dwRegister;                      // cookie of CoRegisterClassObject
    _ATL_OBJMAP_ENTRY* pNext;

    HRESULT WINAPI RegisterClassObject(DWORD dwClsContext, DWORD dwFlags);
    HRESULT WINAPI RevokeClassObject();
};

class CAtlComModule
{
public:
    constexpr CAtlComModule() : m_pFirst(NULL), m_pLast(NULL) {}

    void AddObject(_ATL_OBJMAP_ENTRY* pEntry);
    _ATL_OBJMAP_ENTRY* First() const { return m_pFirst; }
    // Registration scripts of every class (or of *pCLSID only), then the type library.
    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = NULL);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = NULL);
    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags);   // S_FALSE with no classes
    HRESULT RevokeClassObjects();

private:
    _ATL_OBJMAP_ENTRY* m_pFirst;
    _ATL_OBJMAP_ENTRY* m_pLast;
};
extern CAtlComModule _AtlComModule;

// Adds an object map entry at program start.
class CAtlObjMapAutoEntry
{
public:
    explicit CAtlObjMapAutoEntry(_ATL_OBJMAP_ENTRY* pEntry) { _AtlComModule.AddObject(pEntry); }
};

// The module file and the module whose resources texts come from (the file itself by default).
class CAtlBaseModule
{
public:
    constexpr CAtlBaseModule() : m_hInstResource(NULL) {}
    HINSTANCE GetModuleInstance() const { return reinterpret_cast<HINSTANCE>(&__ImageBase); }
    HINSTANCE GetResourceInstance() const { return m_hInstResource ? m_hInstResource : GetModuleInstance(); }
    HINSTANCE SetResourceInstance(HINSTANCE hInst)
    {
        HINSTANCE old = m_hInstResource;
        m_hInstResource = hInst;
        return old;
    }

    HINSTANCE m_hInstResource;
};
extern CAtlBaseModule _AtlBaseModule;

// ------------------------------------------------------------------------------------------------
class CAtlModule
{
public:
    CAtlModule();
    virtual ~CAtlModule();
    CAtlModule(const CAtlModule&) = delete;
    CAtlModule& operator=(const CAtlModule&) = delete;

    // Live objects and server locks (LockServer) keep the server running.
    virtual LONG Lock() { return InterlockedIncrement(&m_nLockCnt); }
    virtual LONG Unlock() { return InterlockedDecrement(&m_nLockCnt); }
    virtual LONG GetLockCount() { return m_nLockCnt; }

    // Called when the module ends (Term, or the destructor), newest first.
    HRESULT AddTermFunc(_ATL_TERMFUNC* pFunc, DWORD_PTR dw);
    void Term();

    // Adds the module-wide replacements (APPID, ...) to every script the module applies.
    virtual HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) = 0;

    // Applies REGISTRY resource nResID of the module file with the replacements pMapEntries
    // (ended by {NULL, NULL}), then the common ones, then Module (the program's path in double
    // quotes; a DLL's unquoted) and Module_Raw (unquoted). Single quotes in the path are doubled.
    HRESULT WINAPI UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL);
    HRESULT WINAPI UpdateRegistryFromResource(LPCTSTR lpszRes, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = NULL);

    // Command-line scanning: the character after the first of p2's characters found in p1
    // (NULL if none); and a comparison of the word at psz1 (up to white space) with psz2,
    // without regard to case (0 when equal).
    static LPCTSTR FindOneOf(LPCTSTR p1, LPCTSTR p2);
    static int WordCmpI(LPCTSTR psz1, LPCTSTR psz2);

    static GUID m_libid;
    LONG m_nLockCnt;
    CComCriticalSection m_csStaticDataInitAndTypeInfo;

private:
    HRESULT UpdateRegistry(LPCOLESTR szID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries);

    struct TermFunc
    {
        _ATL_TERMFUNC* pFunc;
        DWORD_PTR dw;
        TermFunc* pNext;
    };
    TermFunc* m_pTermFuncs;
};

extern CAtlModule* _pAtlModule;

// Skips the program name at the start of a command line (quoted or not) and the blanks after it.
LPCTSTR WINAPI AtlSkipProgramName(LPCTSTR lpCmdLine);

// ------------------------------------------------------------------------------------------------
template <class T>
class ATL_NO_VTABLE CAtlModuleT : public CAtlModule
{
public:
    CAtlModuleT() { T::InitLibId(); }

    static void InitLibId() {}
    static LPCOLESTR GetAppId() { return L""; }
    static LPCTSTR GetAppIdT() { return _T(""); }
    static HRESULT WINAPI UpdateRegistryAppId(BOOL /*bRegister*/) { return S_OK; }

    HRESULT RegisterServer(BOOL bRegTypeLib = FALSE, const CLSID* pCLSID = NULL)
    {
        return _AtlComModule.RegisterServer(bRegTypeLib, pCLSID);
    }
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = NULL)
    {
        return _AtlComModule.UnregisterServer(bUnRegTypeLib, pCLSID);
    }
    HRESULT RegisterAppId() { return T::UpdateRegistryAppId(TRUE); }
    HRESULT UnregisterAppId() { return T::UpdateRegistryAppId(FALSE); }

    HRESULT AddCommonRGSReplacements(IRegistrarBase* pRegistrar) override
    {
        return pRegistrar->AddReplacement(L"APPID", T::GetAppId());
    }
};

// ------------------------------------------------------------------------------------------------
template <class T>
class ATL_NO_VTABLE CAtlExeModuleT : public CAtlModuleT<T>
{
public:
    CAtlExeModuleT()
        : m_dwMainThreadID(::GetCurrentThreadId()), m_hEventShutdown(NULL), m_hMonitor(NULL), m_dwTimeOut(5000),
          m_dwPause(1000), m_bDelayShutdown(true), m_lActivity(0), m_lMonitorStop(0), m_lLoopRunning(0)
    {
    }
    ~CAtlExeModuleT() override { StopMonitor(); }

    static HRESULT InitializeCom()
    {
#if defined(_ATL_APARTMENT_THREADED) || defined(_ATL_SINGLE_THREADED)
        return ::CoInitialize(NULL);
#else
        return ::CoInitializeEx(NULL, COINIT_MULTITHREADED);
#endif
    }
    static void UninitializeCom() { ::CoUninitialize(); }

    LONG Lock() override { return InterlockedIncrement(&this->m_nLockCnt); }
    // While the server runs, the last unlock ends it: after m_dwTimeOut ms without new locks
    // when m_bDelayShutdown is set (the default), at once otherwise.
    LONG Unlock() override
    {
        const LONG l = InterlockedDecrement(&this->m_nLockCnt);
        if (l == 0 && m_lLoopRunning) {
            if (m_bDelayShutdown && m_hEventShutdown != NULL) {
                InterlockedExchange(&m_lActivity, 1);
                ::SetEvent(m_hEventShutdown);
            } else {
                ::PostThreadMessage(m_dwMainThreadID, WM_QUIT, 0, 0);
            }
        }
        return l;
    }

    // The program's entry: initialises COM, handles the command line (the words after the program
    // name), runs the server unless an option ended the program. Returns the result.
    int WinMain(int nShowCmd)
    {
        T* pT = static_cast<T*>(this);
        const HRESULT hrCom = T::InitializeCom();
        HRESULT hr = S_OK;
        if (pT->ParseCommandLine(AtlSkipProgramName(::GetCommandLine()), &hr))
            hr = pT->Run(nShowCmd);
        if (SUCCEEDED(hrCom))
            T::UninitializeCom();
        return hr;
    }

    // Options (after '-' or '/', any case): RegServer, UnregServer, RegServerPerUser,
    // UnregServerPerUser. Returns false when an option was handled (the program ends with
    // *pnRetCode), true to run the server.
    bool ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode)
    {
        T* pT = static_cast<T*>(this);
        *pnRetCode = S_OK;
        const TCHAR szTokens[] = _T("-/");
        LPCTSTR lpszToken = this->FindOneOf(lpCmdLine, szTokens);
        while (lpszToken != NULL) {
            if (this->WordCmpI(lpszToken, _T("UnregServer")) == 0) {
                *pnRetCode = UnregisterBoth(pT);
                return false;
            }
            if (this->WordCmpI(lpszToken, _T("RegServer")) == 0) {
                *pnRetCode = pT->RegisterAppId();
                if (SUCCEEDED(*pnRetCode))
                    *pnRetCode = pT->RegisterServer(TRUE);
                return false;
            }
            if (this->WordCmpI(lpszToken, _T("UnregServerPerUser")) == 0) {
                bool bWas = false;
                AtlGetPerUserRegistration(&bWas);
                AtlSetPerUserRegistration(true);
                *pnRetCode = UnregisterBoth(pT);
                AtlSetPerUserRegistration(bWas);
                return false;
            }
            if (this->WordCmpI(lpszToken, _T("RegServerPerUser")) == 0) {
                bool bWas = false;
                AtlGetPerUserRegistration(&bWas);
                AtlSetPerUserRegistration(true);
                *pnRetCode = pT->RegisterAppId();
                if (SUCCEEDED(*pnRetCode))
                    *pnRetCode = pT->RegisterServer(TRUE);
                AtlSetPerUserRegistration(bWas);
                return false;
            }
            lpszToken = this->FindOneOf(lpszToken, szTokens);
        }
        return true;
    }

    HRESULT RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags)
    {
        return _AtlComModule.RegisterClassObjects(dwClsContext, dwFlags);
    }
    HRESULT RevokeClassObjects() { return _AtlComModule.RevokeClassObjects(); }

    // Registers the class objects (suspended, then resumed together) and starts the idle monitor.
    HRESULT PreMessageLoop(int /*nShowCmd*/)
    {
        T* pT = static_cast<T*>(this);
        HRESULT hr = pT->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK) {
            if (m_bDelayShutdown && !StartMonitor())
                hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = ::CoResumeClassObjects();
            if (FAILED(hr)) {
                StopMonitor();
                pT->RevokeClassObjects();
            }
        } else {
            m_bDelayShutdown = false;
        }
        return hr;
    }
    HRESULT PostMessageLoop()
    {
        T* pT = static_cast<T*>(this);
        const HRESULT hr = pT->RevokeClassObjects();
        const bool bDelayed = m_hMonitor != NULL;
        StopMonitor();
        if (bDelayed && m_dwPause)
            ::Sleep(m_dwPause);   // calls in progress on other threads finish
        return hr;
    }
    void RunMessageLoop()
    {
        MSG msg;
        while (::GetMessage(&msg, NULL, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
    }
    // Runs the message loop between PreMessageLoop (only when it returns S_OK) and PostMessageLoop.
    HRESULT Run(int nShowCmd = SW_HIDE)
    {
        T* pT = static_cast<T*>(this);
        m_dwMainThreadID = ::GetCurrentThreadId();
        MSG msg;
        ::PeekMessage(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);   // the thread's queue exists now
        InterlockedExchange(&m_lLoopRunning, 1);
        HRESULT hr = pT->PreMessageLoop(nShowCmd);
        if (hr == S_OK)
            pT->RunMessageLoop();
        InterlockedExchange(&m_lLoopRunning, 0);
        if (SUCCEEDED(hr))
            hr = pT->PostMessageLoop();
        return hr;
    }

    DWORD m_dwMainThreadID;   // the thread of the message loop
    HANDLE m_hEventShutdown;
    HANDLE m_hMonitor;
    DWORD m_dwTimeOut;        // idle time before the server ends (ms)
    DWORD m_dwPause;          // pause after revoking the class objects (ms)
    bool m_bDelayShutdown;

protected:
    static HRESULT UnregisterBoth(T* pT)
    {
        const HRESULT hr1 = pT->UnregisterServer(TRUE);
        const HRESULT hr2 = pT->UnregisterAppId();
        return FAILED(hr1) ? hr1 : hr2;
    }

    bool StartMonitor()
    {
        m_hEventShutdown = ::CreateEvent(NULL, FALSE, FALSE, NULL);
        if (m_hEventShutdown == NULL)
            return false;
        InterlockedExchange(&m_lMonitorStop, 0);
        DWORD tid = 0;
        m_hMonitor = ::CreateThread(NULL, 0, MonitorProc, this, 0, &tid);
        if (m_hMonitor == NULL) {
            ::CloseHandle(m_hEventShutdown);
            m_hEventShutdown = NULL;
            return false;
        }
        return true;
    }
    void StopMonitor()
    {
        if (m_hMonitor != NULL) {
            InterlockedExchange(&m_lMonitorStop, 1);
            ::SetEvent(m_hEventShutdown);
            ::WaitForSingleObject(m_hMonitor, 10000);
            ::CloseHandle(m_hMonitor);
            m_hMonitor = NULL;
        }
        if (m_hEventShutdown != NULL) {
            ::CloseHandle(m_hEventShutdown);
            m_hEventShutdown = NULL;
        }
    }
    static DWORD WINAPI MonitorProc(void* pv)
    {
        static_cast<CAtlExeModuleT*>(pv)->MonitorShutdown();
        return 0;
    }
    // Waits for the lock count to reach 0 and stay there m_dwTimeOut ms, then ends the loop.
    void MonitorShutdown()
    {
        for (;;) {
            ::WaitForSingleObject(m_hEventShutdown, INFINITE);
            if (m_lMonitorStop)
                return;
            DWORD dwWait;
            do {
                InterlockedExchange(&m_lActivity, 0);
                dwWait = ::WaitForSingleObject(m_hEventShutdown, m_dwTimeOut);
                if (m_lMonitorStop)
                    return;
            } while (dwWait == WAIT_OBJECT_0);
            if (!m_lActivity && this->m_nLockCnt == 0) {
                ::CoSuspendClassObjects();
                if (this->m_nLockCnt == 0)
                    break;
                ::CoResumeClassObjects();   // a client came in meanwhile
            }
        }
        ::PostThreadMessage(m_dwMainThreadID, WM_QUIT, 0, 0);
    }

    volatile LONG m_lActivity;
    volatile LONG m_lMonitorStop;
    volatile LONG m_lLoopRunning;
};

// ------------------------------------------------------------------------------------------------
// A local server that also runs as a Windows service of its own process. Service mode is chosen
// when the value LocalService exists under the module's AppID key (HKCR\AppID\{appid}). The
// service name comes from string resource nServiceNameID; a program may overwrite
// m_szServiceName before WinMain.
template <class T, UINT nServiceNameID>
class ATL_NO_VTABLE CAtlServiceModuleT : public CAtlExeModuleT<T>
{
public:
    CAtlServiceModuleT() : m_hServiceStatus(NULL), m_bService(FALSE), m_dwThreadID(0)
    {
        m_szServiceName[0] = 0;
        ::LoadString(_AtlBaseModule.GetModuleInstance(), nServiceNameID, m_szServiceName,
                     sizeof(m_szServiceName) / sizeof(m_szServiceName[0]));
        ZeroMemory(&m_status, sizeof(m_status));
        m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        m_status.dwCurrentState = SERVICE_STOPPED;
        m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    }

    int WinMain(int nShowCmd)
    {
        T* pT = static_cast<T*>(this);
        const HRESULT hrCom = T::InitializeCom();
        HRESULT hr = S_OK;
        if (pT->ParseCommandLine(AtlSkipProgramName(::GetCommandLine()), &hr))
            hr = pT->Start(nShowCmd);
        if (SUCCEEDED(hrCom))
            T::UninitializeCom();
        return hr;
    }

    // The options of CAtlExeModuleT, and Service: RegisterAppId(true) (installs the service),
    // then RegisterServer(TRUE).
    bool ParseCommandLine(LPCTSTR lpCmdLine, HRESULT* pnRetCode)
    {
        T* pT = static_cast<T*>(this);
        if (!CAtlExeModuleT<T>::ParseCommandLine(lpCmdLine, pnRetCode))
            return false;
        *pnRetCode = S_OK;
        const TCHAR szTokens[] = _T("-/");
        LPCTSTR lpszToken = this->FindOneOf(lpCmdLine, szTokens);
        while (lpszToken != NULL) {
            if (this->WordCmpI(lpszToken, _T("Service")) == 0) {
                *pnRetCode = pT->RegisterAppId(true);
                if (SUCCEEDED(*pnRetCode))
                    *pnRetCode = pT->RegisterServer(TRUE);
                return false;
            }
            lpszToken = this->FindOneOf(lpszToken, szTokens);
        }
        return true;
    }

    // Runs as service (through the service control dispatcher) or as plain local server.
    HRESULT Start(int nShowCmd)
    {
        T* pT = static_cast<T*>(this);
        m_bService = FALSE;
        CRegKey keyAppID;
        if (keyAppID.Open(HKEY_CLASSES_ROOT, _T("AppID"), KEY_READ) == ERROR_SUCCESS) {
            CRegKey key;
            if (key.Open(keyAppID, pT->GetAppIdT(), KEY_READ) == ERROR_SUCCESS) {
                const LONG rc = ::RegQueryValueEx(key, _T("LocalService"), NULL, NULL, NULL, NULL);
                if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)
                    m_bService = TRUE;
            }
        }
        if (m_bService) {
            SERVICE_TABLE_ENTRY st[] = { { m_szServiceName, _ServiceMain }, { NULL, NULL } };
            if (!::StartServiceCtrlDispatcher(st))
                m_status.dwWin32ExitCode = ::GetLastError();
            return static_cast<HRESULT>(m_status.dwWin32ExitCode);
        }
        m_status.dwWin32ExitCode = static_cast<DWORD>(pT->Run(nShowCmd));
        return static_cast<HRESULT>(m_status.dwWin32ExitCode);
    }

    // The service's thread: reports START_PENDING, runs the server, reports STOPPED with Run's
    // result as exit code.
    void ServiceMain(DWORD dwArgc, LPTSTR* lpszArgv)
    {
        T* pT = static_cast<T*>(this);
        m_dwThreadID = ::GetCurrentThreadId();
        MSG msg;
        ::PeekMessage(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
        LPCTSTR name = (dwArgc > 0 && lpszArgv && lpszArgv[0] && lpszArgv[0][0]) ? lpszArgv[0] : m_szServiceName;
        m_hServiceStatus = ::RegisterServiceCtrlHandler(name, _Handler);
        if (m_hServiceStatus == NULL) {
            pT->LogEvent(_T("Handler not installed"));
            return;
        }
        m_status.dwWin32ExitCode = S_OK;
        m_status.dwServiceSpecificExitCode = 0;
        m_status.dwCheckPoint = 0;
        m_status.dwWaitHint = 0;
        SetServiceStatus(SERVICE_START_PENDING);
        const HRESULT hrCom = T::InitializeCom();
        if (FAILED(hrCom) && hrCom != RPC_E_CHANGED_MODE) {
            m_status.dwWin32ExitCode = static_cast<DWORD>(hrCom);
            SetServiceStatus(SERVICE_STOPPED);
            return;
        }
        this->m_bDelayShutdown = false;
        m_status.dwWin32ExitCode = static_cast<DWORD>(pT->Run(SW_HIDE));
        if (SUCCEEDED(hrCom))
            T::UninitializeCom();
        SetServiceStatus(SERVICE_STOPPED);
    }

    // InitializeSecurity, then the class objects; as a service, then RUNNING.
    HRESULT PreMessageLoop(int nShowCmd)
    {
        T* pT = static_cast<T*>(this);
        HRESULT hr = pT->InitializeSecurity();
        if (FAILED(hr))
            return hr;
        hr = CAtlExeModuleT<T>::PreMessageLoop(nShowCmd);
        if (FAILED(hr))
            return hr;
        if (m_bService)
            SetServiceStatus(SERVICE_RUNNING);
        return hr;
    }

    // COM process security; the default leaves COM's defaults (and the AppID's settings). A
    // server that sets its own calls AtlInitializeSecurity with its descriptor.
    HRESULT InitializeSecurity() { return S_OK; }

    // As a service, the last unlock does not end the process (the service manager stops it).
    LONG Unlock() override
    {
        if (m_bService)
            return InterlockedDecrement(&this->m_nLockCnt);
        return CAtlExeModuleT<T>::Unlock();
    }

    void Handler(DWORD dwOpcode)
    {
        T* pT = static_cast<T*>(this);
        switch (dwOpcode) {
        case SERVICE_CONTROL_STOP: pT->OnStop(); break;
        case SERVICE_CONTROL_PAUSE: pT->OnPause(); break;
        case SERVICE_CONTROL_CONTINUE: pT->OnContinue(); break;
        case SERVICE_CONTROL_INTERROGATE: pT->OnInterrogate(); break;
        case SERVICE_CONTROL_SHUTDOWN: pT->OnShutdown(); break;
        default: pT->OnUnknownRequest(dwOpcode); break;
        }
    }
    void OnStop()
    {
        SetServiceStatus(SERVICE_STOP_PENDING);
        ::PostThreadMessage(m_dwThreadID, WM_QUIT, 0, 0);
    }
    void OnPause() {}
    void OnContinue() {}
    void OnInterrogate() { SetServiceStatus(m_status.dwCurrentState); }
    void OnShutdown() {}
    void OnUnknownRequest(DWORD /*dwOpcode*/) { static_cast<T*>(this)->LogEvent(_T("Bad service request")); }

    // Reports a state to the service manager (nothing when not running as a service). Controls
    // are accepted only while running; pending states carry a check point and a wait hint.
    void SetServiceStatus(DWORD dwState)
    {
        if (m_status.dwCurrentState != dwState)
            m_status.dwCheckPoint = 0;
        m_status.dwCurrentState = dwState;
        if (m_hServiceStatus == NULL)
            return;
        SERVICE_STATUS report = m_status;
        const bool bPending = dwState == SERVICE_START_PENDING || dwState == SERVICE_STOP_PENDING ||
                              dwState == SERVICE_PAUSE_PENDING || dwState == SERVICE_CONTINUE_PENDING;
        if (dwState != SERVICE_RUNNING && dwState != SERVICE_PAUSED)
            report.dwControlsAccepted = 0;
        if (bPending) {
            report.dwCheckPoint = ++m_status.dwCheckPoint;
            report.dwWaitHint = 30000;
        } else {
            report.dwCheckPoint = 0;
            report.dwWaitHint = 0;
        }
        ::SetServiceStatus(m_hServiceStatus, &report);
    }

    // Removes an installed service of this name, applies the AppID script, deletes the value
    // LocalService and, for the service form, writes it and installs the service.
    HRESULT RegisterAppId(bool bService = false)
    {
        T* pT = static_cast<T*>(this);
        if (!pT->Uninstall())
            return E_FAIL;
        HRESULT hr = T::UpdateRegistryAppId(TRUE);
        if (FAILED(hr))
            return hr;
        CRegKey keyAppID;
        LONG rc = keyAppID.Open(HKEY_CLASSES_ROOT, _T("AppID"), KEY_WRITE);
        if (rc != ERROR_SUCCESS)
            return AtlHresultFromWin32(static_cast<DWORD>(rc));
        CRegKey key;
        rc = key.Open(keyAppID, T::GetAppIdT(), KEY_WRITE);
        if (rc != ERROR_SUCCESS)
            return AtlHresultFromWin32(static_cast<DWORD>(rc));
        key.DeleteValue(_T("LocalService"));
        if (!bService)
            return S_OK;
        rc = key.SetStringValue(_T("LocalService"), m_szServiceName);
        if (rc != ERROR_SUCCESS)
            return AtlHresultFromWin32(static_cast<DWORD>(rc));
        if (!pT->Install())
            return E_FAIL;
        return S_OK;
    }
    // Removes the service, the value LocalService and the AppID script's entries.
    HRESULT UnregisterAppId()
    {
        T* pT = static_cast<T*>(this);
        if (!pT->Uninstall())
            return E_FAIL;
        CRegKey keyAppID;
        if (keyAppID.Open(HKEY_CLASSES_ROOT, _T("AppID"), KEY_WRITE) == ERROR_SUCCESS) {
            CRegKey key;
            if (key.Open(keyAppID, T::GetAppIdT(), KEY_WRITE) == ERROR_SUCCESS)
                key.DeleteValue(_T("LocalService"));
        }
        return T::UpdateRegistryAppId(FALSE);
    }

    // The command line the service manager starts: the program file's path in double quotes.
    bool GetServiceImagePath(LPTSTR pszPath, DWORD cchPath)
    {
        if (cchPath < 3)
            return false;
        const DWORD n = ::GetModuleFileName(_AtlBaseModule.GetModuleInstance(), pszPath + 1, cchPath - 2);
        if (n == 0 || n >= cchPath - 2)
            return false;
        pszPath[0] = _T('"');
        pszPath[n + 1] = _T('"');
        pszPath[n + 2] = 0;
        return true;
    }

    BOOL IsInstalled()
    {
        BOOL bResult = FALSE;
        SC_HANDLE hSCM = ::OpenSCManager(NULL, NULL, SC_MANAGER_CONNECT);
        if (hSCM != NULL) {
            SC_HANDLE hService = ::OpenService(hSCM, m_szServiceName, SERVICE_QUERY_CONFIG);
            if (hService != NULL) {
                bResult = TRUE;
                ::CloseServiceHandle(hService);
            }
            ::CloseServiceHandle(hSCM);
        }
        return bResult;
    }
    // Installs the service (own process, demand start, normal error control, depends on RPCSS,
    // local system account, display name = service name). TRUE when installed already.
    BOOL Install()
    {
        T* pT = static_cast<T*>(this);
        if (IsInstalled())
            return TRUE;
        TCHAR szImage[MAX_PATH * 2 + 64];
        if (!pT->GetServiceImagePath(szImage, sizeof(szImage) / sizeof(szImage[0])))
            return FALSE;
        SC_HANDLE hSCM = ::OpenSCManager(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
        if (hSCM == NULL)
            return FALSE;
        SC_HANDLE hService = ::CreateService(hSCM, m_szServiceName, m_szServiceName, SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                             szImage, NULL, NULL, _T("RPCSS\0"), NULL, NULL);
        const DWORD err = ::GetLastError();
        if (hService != NULL)
            ::CloseServiceHandle(hService);
        ::CloseServiceHandle(hSCM);
        if (hService == NULL)
            ::SetLastError(err);
        return hService != NULL;
    }
    // Stops (waiting up to 10 s for it to stop) and deletes the service. TRUE when not installed.
    BOOL Uninstall()
    {
        if (!IsInstalled())
            return TRUE;
        SC_HANDLE hSCM = ::OpenSCManager(NULL, NULL, SC_MANAGER_CONNECT);
        if (hSCM == NULL)
            return FALSE;
        SC_HANDLE hService = ::OpenService(hSCM, m_szServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
        if (hService == NULL) {
            const DWORD err = ::GetLastError();
            ::CloseServiceHandle(hSCM);
            ::SetLastError(err);
            return FALSE;
        }
        SERVICE_STATUS status;
        ZeroMemory(&status, sizeof(status));
        if (::ControlService(hService, SERVICE_CONTROL_STOP, &status)) {
            for (int i = 0; i < 100 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
                ::Sleep(100);
                if (!::QueryServiceStatus(hService, &status))
                    break;
            }
        }
        const BOOL bDelete = ::DeleteService(hService);
        const DWORD err = ::GetLastError();
        ::CloseServiceHandle(hService);
        ::CloseServiceHandle(hSCM);
        if (!bDelete && err == ERROR_SERVICE_MARKED_FOR_DELETE)
            return TRUE;
        ::SetLastError(err);
        return bDelete;
    }

    // Writes an information event under the service's name (text cut to 1023 characters).
    void LogEvent(LPCTSTR pszFormat, ...)
    {
        TCHAR chMsg[1024];
        va_list pArg;
        va_start(pArg, pszFormat);
        _vsntprintf(chMsg, 1023, pszFormat, pArg);
        va_end(pArg);
        chMsg[1023] = 0;
        LPCTSTR lpszStrings[1] = { chMsg };
        HANDLE hEventSource = ::RegisterEventSource(NULL, m_szServiceName);
        if (hEventSource != NULL) {
            ::ReportEvent(hEventSource, EVENTLOG_INFORMATION_TYPE, 0, 0, NULL, 1, 0, lpszStrings, NULL);
            ::DeregisterEventSource(hEventSource);
        }
    }

    static void WINAPI _ServiceMain(DWORD dwArgc, LPTSTR* lpszArgv)
    {
        static_cast<T*>(_pAtlModule)->ServiceMain(dwArgc, lpszArgv);
    }
    static void WINAPI _Handler(DWORD dwOpcode) { static_cast<T*>(_pAtlModule)->Handler(dwOpcode); }

    TCHAR m_szServiceName[256];
    SERVICE_STATUS_HANDLE m_hServiceStatus;
    SERVICE_STATUS m_status;
    BOOL m_bService;
    DWORD m_dwThreadID;   // the service's thread (its message loop)
};

} // namespace ATL

// Module-level declarations inside a module class.
#define DECLARE_LIBID(libid) \
    static void InitLibId() { ATL::CAtlModule::m_libid = libid; }

#define DECLARE_REGISTRY_APPID_RESOURCEID(resid, appid)                                    \
    static LPCOLESTR GetAppId() { return OLESTR(appid); }                                  \
    static LPCTSTR GetAppIdT() { return _T(appid); }                                       \
    static HRESULT WINAPI UpdateRegistryAppId(BOOL bRegister)                              \
    {                                                                                      \
        ATL::_ATL_REGMAP_ENTRY aMapEntries[] = { { OLESTR("APPID"), GetAppId() }, { NULL, NULL } }; \
        return ATL::_pAtlModule->UpdateRegistryFromResource(resid, bRegister, aMapEntries); \
    }

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using namespace ATL;
#endif
