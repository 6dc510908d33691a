#pragma once
// ATL's COM object machinery.
//
// A class is written as in ATL:
//
//     class ATL_NO_VTABLE CThing :
//         public CComObjectRootEx<CComMultiThreadModel>,
//         public CComCoClass<CThing, &CLSID_Thing>,
//         public IDispatchImpl<IThing, &IID_IThing, &LIBID_ThingLib, 1, 0>,
//         public IConnectionPointContainerImpl<CThing>,
//         public IConnectionPointImpl<CThing, &DIID_ThingEvents>
//     {
//     public:
//         DECLARE_REGISTRY_RESOURCEID(IDR_THING)
//         DECLARE_CLASSFACTORY_SINGLETON(CThing)   // optional: one object per process
//         BEGIN_COM_MAP(CThing)
//             COM_INTERFACE_ENTRY(IThing)
//             COM_INTERFACE_ENTRY(IDispatch)
//             COM_INTERFACE_ENTRY(IConnectionPointContainer)
//         END_COM_MAP()
//         BEGIN_CONNECTION_POINT_MAP(CThing)
//             CONNECTION_POINT_ENTRY(DIID_ThingEvents)
//         END_CONNECTION_POINT_MAP()
//         HRESULT FinalConstruct(); void FinalRelease();
//     };
//     OBJECT_ENTRY_AUTO(CLSID_Thing, CThing)      // in the class's .cpp, linked into the program
//
// Interface and library identifiers used as template arguments (IDispatchImpl, CComCoClass,
// IConnectionPointImpl, CONNECTION_POINT_ENTRY) must be the IID_/LIBID_/CLSID_/DIID_ variables:
// with this compiler __uuidof is not a constant. COM_INTERFACE_ENTRY takes the interface type
// (its __uuidof must be declared, as widl's headers do).
//
// Objects are created as CComObject<CThing> (CreateInstance leaves the reference count at 0;
// FinalConstruct failing deletes the object). Every live object locks the module.
// Aggregation is not supported: asking a factory for an aggregated object gives
// CLASS_E_NOAGGREGATION.
#include "atlbase.h"
#include <type_traits>

namespace ATL {

typedef HRESULT(WINAPI _ATL_CREATORARGFUNC)(void* pv, REFIID riid, LPVOID* ppv, DWORD_PTR dw);

struct _ATL_INTMAP_ENTRY
{
    const IID* piid;
    DWORD_PTR dw;                   // offset of the interface in the class
    _ATL_CREATORARGFUNC* pFunc;     // _ATL_SIMPLEMAPENTRY for a plain base-class interface
};

#define _ATL_SIMPLEMAPENTRY ((ATL::_ATL_CREATORARGFUNC*)(DWORD_PTR)1)

// ------------------------------------------------------------------------------------------------
class CComObjectRootBase
{
public:
    CComObjectRootBase() : m_dwRef(0) {}

    HRESULT FinalConstruct() { return S_OK; }
    HRESULT _AtlFinalConstruct() { return S_OK; }
    void FinalRelease() {}
    void _AtlFinalRelease() {}
    void SetVoid(void*) {}
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    static void WINAPI ObjectMain(bool /*bStarting*/) {}

    // Looks iid up in the COM map; IUnknown is the first entry (the object's identity).
    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                                 void** ppvObject)
    {
        if (ppvObject == NULL)
            return E_POINTER;
        *ppvObject = NULL;
        if (pThis == NULL || pEntries == NULL || pEntries->pFunc == NULL)
            return E_NOINTERFACE;
        if (InlineIsEqualUnknown(iid)) {
            IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
            pUnk->AddRef();
            *ppvObject = pUnk;
            return S_OK;
        }
        for (; pEntries->pFunc != NULL; ++pEntries) {
            if (pEntries->piid == NULL || !InlineIsEqualGUID(*pEntries->piid, iid))
                continue;
            if (pEntries->pFunc == _ATL_SIMPLEMAPENTRY) {
                IUnknown* pUnk = reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(pThis) + pEntries->dw);
                pUnk->AddRef();
                *ppvObject = pUnk;
                return S_OK;
            }
            const HRESULT hr = pEntries->pFunc(pThis, iid, ppvObject, pEntries->dw);
            if (hr == S_OK || FAILED(hr))
                return hr;
        }
        return E_NOINTERFACE;
    }

    LONG m_dwRef;
};

template <class ThreadModel>
class CComObjectRootEx;

// Holds the object's lock for a scope: ObjectLock lock(this);
template <class ThreadModel>
class CComObjectLockT
{
public:
    explicit CComObjectLockT(CComObjectRootEx<ThreadModel>* p) : m_p(p)
    {
        if (m_p)
            m_p->Lock();
    }
    ~CComObjectLockT()
    {
        if (m_p)
            m_p->Unlock();
    }
    CComObjectLockT(const CComObjectLockT&) = delete;
    CComObjectLockT& operator=(const CComObjectLockT&) = delete;

private:
    CComObjectRootEx<ThreadModel>* m_p;
};

// The root of an object of a threading model: its reference count and its critical section
// (Lock/Unlock; initialised before FinalConstruct).
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase
{
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoDeleteCriticalSection _AutoDelCritSec;
    typedef CComObjectLockT<ThreadModel> ObjectLock;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    HRESULT _AtlInitialConstruct() { return m_critsec.Init(); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _AutoDelCritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// ------------------------------------------------------------------------------------------------
// The most derived classes: they implement IUnknown for the class.

// An ordinary object: locks the module while it lives.
template <class Base>
class CComObject : public Base
{
public:
    typedef Base _BaseClass;

    explicit CComObject(void* = NULL)
    {
        if (_pAtlModule)
            _pAtlModule->Lock();
    }
    virtual ~CComObject()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
        if (_pAtlModule)
            _pAtlModule->Unlock();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
    template <class Q>
    HRESULT STDMETHODCALLTYPE QueryInterface(Q** pp)
    {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }

    // A new object with reference count 0 (the caller adds the first reference), or the
    // failure of FinalConstruct (then nothing is left).
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp)
    {
        if (pp == NULL)
            return E_POINTER;
        *pp = NULL;
        CComObject<Base>* p = new (std::nothrow) CComObject<Base>();
        if (p == NULL)
            return E_OUTOFMEMORY;
        p->SetVoid(NULL);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlInitialConstruct();
        if (SUCCEEDED(hr))
            hr = p->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->_AtlFinalConstruct();
        p->InternalFinalConstructRelease();
        if (hr != S_OK) {
            delete p;
            return FAILED(hr) ? hr : E_FAIL;
        }
        *pp = p;
        return S_OK;
    }
};

// An object that does not lock the module (class factories of a program).
template <class Base>
class CComObjectNoLock : public Base
{
public:
    typedef Base _BaseClass;

    explicit CComObjectNoLock(void* = NULL) {}
    virtual ~CComObjectNoLock()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }
};

// An object held by its creator (the singleton factory): the module is locked only while
// someone else holds it too (count above 1).
template <class Base>
class CComObjectCached : public Base
{
public:
    typedef Base _BaseClass;

    explicit CComObjectCached(void* = NULL) {}
    virtual ~CComObjectCached()
    {
        this->m_dwRef = -(LONG_MAX / 2);
        this->FinalRelease();
    }

    STDMETHOD_(ULONG, AddRef)() override
    {
        const ULONG l = this->InternalAddRef();
        if (l == 2 && _pAtlModule)
            _pAtlModule->Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG l = this->InternalRelease();
        if (l == 0)
            delete this;
        else if (l == 1 && _pAtlModule)
            _pAtlModule->Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override { return this->_InternalQueryInterface(iid, ppvObject); }

    static HRESULT WINAPI CreateInstance(CComObjectCached<Base>** pp)
    {
        if (pp == NULL)
            return E_POINTER;
        *pp = NULL;
        CComObjectCached<Base>* p = new (std::nothrow) CComObjectCached<Base>();
        if (p == NULL)
            return E_OUTOFMEMORY;
        p->SetVoid(NULL);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlInitialConstruct();
        if (SUCCEEDED(hr))
            hr = p->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->_AtlFinalConstruct();
        p->InternalFinalConstructRelease();
        if (hr != S_OK) {
            delete p;
            return FAILED(hr) ? hr : E_FAIL;
        }
        *pp = p;
        return S_OK;
    }
};

// ------------------------------------------------------------------------------------------------
// Creators: static functions of the _ATL_CREATORFUNC form.
template <class T1>
class CComCreator
{
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        if (ppv == NULL)
            return E_POINTER;
        *ppv = NULL;
        T1* p = new (std::nothrow) T1(pv);
        if (p == NULL)
            return E_OUTOFMEMORY;
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->_AtlInitialConstruct();
        if (SUCCEEDED(hr))
            hr = p->FinalConstruct();
        if (SUCCEEDED(hr))
            hr = p->_AtlFinalConstruct();
        p->InternalFinalConstructRelease();
        if (hr == S_OK)
            hr = p->QueryInterface(riid, ppv);
        if (hr != S_OK) {
            delete p;
            if (SUCCEEDED(hr))
                hr = E_FAIL;
        }
        return hr;
    }
};

// T1 without an outer object (pv == NULL), T2 with one.
template <class T1, class T2>
class CComCreator2
{
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv)
    {
        return (pv == NULL) ? T1::CreateInstance(NULL, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

template <HRESULT hr>
class CComFailCreator
{
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv)
    {
        if (ppv == NULL)
            return E_POINTER;
        *ppv = NULL;
        return hr;
    }
};

// ------------------------------------------------------------------------------------------------
#define BEGIN_COM_MAP(x)                                                                        \
public:                                                                                         \
    typedef x _ComMapClass;                                                                     \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject)                               \
    {                                                                                           \
        return this->InternalQueryInterface(this, _GetEntries(), iid, ppvObject);              \
    }                                                                                           \
    static const ATL::_ATL_INTMAP_ENTRY* WINAPI _GetEntries()                                   \
    {                                                                                           \
        static const ATL::_ATL_INTMAP_ENTRY _entries[] = {

#define COM_INTERFACE_ENTRY(x) { &_ATL_IIDOF(x), offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY },
#define COM_INTERFACE_ENTRY_IID(iid, x) { &iid, offsetofclass(x, _ComMapClass), _ATL_SIMPLEMAPENTRY },
// x reached through base x2 (when x is inherited more than once).
#define COM_INTERFACE_ENTRY2(x, x2)                                                             \
    { &_ATL_IIDOF(x),                                                                           \
      (DWORD_PTR)((x*)(x2*)((_ComMapClass*)_ATL_PACKING)) - _ATL_PACKING, _ATL_SIMPLEMAPENTRY },
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                    \
    { &iid, (DWORD_PTR)((x*)(x2*)((_ComMapClass*)_ATL_PACKING)) - _ATL_PACKING, _ATL_SIMPLEMAPENTRY },

#define END_COM_MAP()                                                                           \
            { NULL, 0, 0 } };                                                                   \
        return _entries;                                                                        \
    }                                                                                           \
    IUnknown* GetUnknown()                                                                      \
    {                                                                                           \
        return reinterpret_cast<IUnknown*>(reinterpret_cast<DWORD_PTR>(this) + _GetEntries()->dw); \
    }                                                                                           \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                               \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                              \
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) = 0;

// The object's reference count is raised during FinalConstruct, so that handing `this` out
// there does not destroy it.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                                                       \
    void InternalFinalConstructAddRef() { this->InternalAddRef(); }                            \
    void InternalFinalConstructRelease() { this->InternalRelease(); }

#define DECLARE_NOT_AGGREGATABLE(x)                                                             \
public:                                                                                         \
    typedef ATL::CComCreator2<ATL::CComCreator<ATL::CComObject<x>>,                             \
                              ATL::CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
// Aggregation is not supported by this layer: the same as DECLARE_NOT_AGGREGATABLE.
#define DECLARE_AGGREGATABLE(x) DECLARE_NOT_AGGREGATABLE(x)

#define DECLARE_CLASSFACTORY_EX(cf)                                                             \
    typedef ATL::CComCreator<ATL::CComObjectNoLock<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(ATL::CComClassFactory)
// One object per process: the first activation creates it, every later one returns it.
#define DECLARE_CLASSFACTORY_SINGLETON(obj) DECLARE_CLASSFACTORY_EX(ATL::CComClassFactorySingleton<obj>)

// Registration of a class from REGISTRY resource x of the module (with the module's common
// replacements).
#define DECLARE_REGISTRY_RESOURCEID(x)                                                          \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister)                                        \
    {                                                                                           \
        return ATL::_pAtlModule->UpdateRegistryFromResource(x, bRegister);                      \
    }
#define DECLARE_NO_REGISTRY()                                                                   \
    static HRESULT WINAPI UpdateRegistry(BOOL /*bRegister*/) { return S_OK; }

// ------------------------------------------------------------------------------------------------
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel>
{
public:
    CComClassFactory() : m_pfnCreateInstance(NULL) {}

    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (ppvObj == NULL)
            return E_POINTER;
        *ppvObj = NULL;
        if (pUnkOuter != NULL && !InlineIsEqualUnknown(riid))
            return CLASS_E_NOAGGREGATION;
        if (m_pfnCreateInstance == NULL)
            return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) override
    {
        if (_pAtlModule) {
            if (fLock)
                _pAtlModule->Lock();
            else
                _pAtlModule->Unlock();
        }
        return S_OK;
    }
    // The creator of the class's objects (handed over by CComCreator).
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance;
};

template <class T>
class CComClassFactorySingleton : public CComClassFactory
{
public:
    CComClassFactorySingleton() : m_hrCreate(S_OK) {}

    // Clients still connected lose the object with the factory.
    void FinalRelease()
    {
        if (m_spObj)
            ::CoDisconnectObject(m_spObj, 0);
    }

    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override
    {
        if (ppvObj == NULL)
            return E_POINTER;
        *ppvObj = NULL;
        if (pUnkOuter != NULL)
            return CLASS_E_NOAGGREGATION;
        if (m_hrCreate == S_OK && m_spObj == NULL) {
            Lock();
            if (m_hrCreate == S_OK && m_spObj == NULL) {
                CComObjectCached<T>* p = NULL;
                m_hrCreate = CComObjectCached<T>::CreateInstance(&p);
                if (SUCCEEDED(m_hrCreate)) {
                    m_hrCreate = p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&m_spObj));
                    if (FAILED(m_hrCreate))
                        delete p;
                }
            }
            Unlock();
        }
        if (m_hrCreate != S_OK)
            return m_hrCreate;
        return m_spObj->QueryInterface(riid, ppvObj);
    }

    HRESULT m_hrCreate;
    CComPtr<IUnknown> m_spObj;
};

template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass
{
public:
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;

    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static LPCTSTR WINAPI GetObjectDescription() { return NULL; }

    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp)
    {
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp)
    {
        return T::_CreatorClass::CreateInstance(NULL, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

// Puts a creatable class into the module's object map (registration, class objects). Write it
// once, in a source file that the program links (not in a header).
#define OBJECT_ENTRY_AUTO(clsid, class)                                                         \
    static ATL::_ATL_OBJMAP_ENTRY _vyxAtlObjMap_##class = {                                     \
        &clsid, class::UpdateRegistry, class::_ClassFactoryCreatorClass::CreateInstance,        \
        class::_CreatorClass::CreateInstance, 0, NULL };                                        \
    static ATL::CAtlObjMapAutoEntry _vyxAtlObjMapAdd_##class(&_vyxAtlObjMap_##class);

// ------------------------------------------------------------------------------------------------
// IDispatch over the type information of interface *piid from library *plibid (by default the
// module's DECLARE_LIBID).
template <class T, const IID* piid, const GUID* plibid = &CAtlModule::m_libid, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class ATL_NO_VTABLE IDispatchImpl : public T
{
public:
    typedef tihclass _tihclass;

    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override
    {
        if (pctinfo == NULL)
            return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override
    {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override
    {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override
    {
        return _tih.Invoke(static_cast<IDispatch*>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                           pexcepinfo, puArgErr);
    }

protected:
    static _tihclass _tih;
    static HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo) { return _tih.GetTI(lcid, ppInfo); }
};

template <class T, const IID* piid, const GUID* plibid, WORD wMajor, WORD wMinor, class tihclass>
typename IDispatchImpl<T, piid, plibid, wMajor, wMinor, tihclass>::_tihclass
    IDispatchImpl<T, piid, plibid, wMajor, wMinor, tihclass>::_tih = { piid, plibid, wMajor, wMinor, NULL, NULL };

// ------------------------------------------------------------------------------------------------
// Enumerators. Copy policies: copy (with a new reference), init, destroy (dropping it).
template <class T>
class _Copy
{
public:
    static HRESULT copy(T* p1, const T* p2)
    {
        *p1 = *p2;
        return S_OK;
    }
    static void init(T*) {}
    static void destroy(T*) {}
};

template <>
class _Copy<CONNECTDATA>
{
public:
    static HRESULT copy(CONNECTDATA* p1, const CONNECTDATA* p2)
    {
        *p1 = *p2;
        if (p1->pUnk)
            p1->pUnk->AddRef();
        return S_OK;
    }
    static void init(CONNECTDATA*) {}
    static void destroy(CONNECTDATA* p)
    {
        if (p->pUnk)
            p->pUnk->Release();
    }
};

template <class T>
class _CopyInterface
{
public:
    static HRESULT copy(T** p1, T* const* p2)
    {
        *p1 = *p2;
        if (*p1)
            (*p1)->AddRef();
        return S_OK;
    }
    static void init(T**) {}
    static void destroy(T** p)
    {
        if (*p)
            (*p)->Release();
    }
};

// How Init treats the array: used as it is (kept alive by pUnk), taken over (it must come from
// new T[]; its elements are destroyed with it), or copied.
enum CComEnumFlags
{
    AtlFlagNoCopy = 0,
    AtlFlagTakeOwnership = 2,
    AtlFlagCopy = 3
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel>
class CComEnum;

template <class Base, const IID* piid, class T, class Copy>
class ATL_NO_VTABLE CComEnumImpl : public Base
{
public:
    CComEnumImpl() : m_begin(NULL), m_end(NULL), m_iter(NULL), m_dwFlags(0) {}
    ~CComEnumImpl()
    {
        if (m_dwFlags & BitOwn) {
            for (T* p = m_begin; p != m_end; ++p)
                Copy::destroy(p);
            delete[] m_begin;
        }
    }

    STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override
    {
        if (pceltFetched)
            *pceltFetched = 0;
        if (rgelt == NULL || (celt > 1 && pceltFetched == NULL))
            return E_POINTER;
        if (m_iter == NULL && m_begin != m_end)
            return E_FAIL;
        const ULONG nRem = static_cast<ULONG>(m_end - m_iter);
        const ULONG nMin = celt < nRem ? celt : nRem;
        for (ULONG i = 0; i < nMin; ++i) {
            const HRESULT hr = Copy::copy(rgelt + i, m_iter);
            if (FAILED(hr)) {
                for (ULONG k = 0; k < i; ++k)
                    Copy::destroy(rgelt + k);
                return hr;
            }
            ++m_iter;
        }
        if (pceltFetched)
            *pceltFetched = nMin;
        return nMin == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG celt) override
    {
        const ULONG nRem = static_cast<ULONG>(m_end - m_iter);
        const ULONG nSkip = celt < nRem ? celt : nRem;
        m_iter += nSkip;
        return nSkip == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Reset)() override
    {
        m_iter = m_begin;
        return S_OK;
    }
    // A new enumerator over the same elements at the same position.
    STDMETHOD(Clone)(Base** ppEnum) override
    {
        typedef CComObject<CComEnum<Base, piid, T, Copy, CComObjectThreadModel>> _class;
        if (ppEnum == NULL)
            return E_POINTER;
        *ppEnum = NULL;
        _class* p = NULL;
        HRESULT hr = _class::CreateInstance(&p);
        if (FAILED(hr))
            return hr;
        IUnknown* keeper = (m_dwFlags & BitOwn) ? static_cast<IUnknown*>(static_cast<Base*>(this)) : m_spUnk.p;
        hr = p->Init(m_begin, m_end, keeper, AtlFlagNoCopy);
        if (SUCCEEDED(hr)) {
            p->m_iter = m_iter;
            hr = p->_InternalQueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
        }
        if (FAILED(hr))
            delete p;
        return hr;
    }

    HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy)
    {
        if (flags == AtlFlagCopy) {
            const size_t n = static_cast<size_t>(end - begin);
            T* copy = new (std::nothrow) T[n ? n : 1];
            if (copy == NULL)
                return E_OUTOFMEMORY;
            for (size_t i = 0; i < n; ++i) {
                Copy::init(copy + i);
                const HRESULT hr = Copy::copy(copy + i, begin + i);
                if (FAILED(hr)) {
                    for (size_t k = 0; k < i; ++k)
                        Copy::destroy(copy + k);
                    delete[] copy;
                    return hr;
                }
            }
            m_begin = copy;
            m_end = copy + n;
        } else {
            m_begin = begin;
            m_end = end;
        }
        m_iter = m_begin;
        m_spUnk = pUnk;
        m_dwFlags = static_cast<DWORD>(flags);
        return S_OK;
    }

    CComPtr<IUnknown> m_spUnk;
    T* m_begin;
    T* m_end;
    T* m_iter;
    DWORD m_dwFlags;

protected:
    enum FlagBits { BitCopy = 1, BitOwn = 2 };
};

template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class ATL_NO_VTABLE CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel>
{
public:
    typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
    typedef CComEnumImpl<Base, piid, T, Copy> _CComEnumBase;

    BEGIN_COM_MAP(_CComEnum)
        COM_INTERFACE_ENTRY_IID(*piid, _CComEnumBase)
    END_COM_MAP()
};

typedef CComEnum<IEnumConnections, &IID_IEnumConnections, CONNECTDATA, _Copy<CONNECTDATA>> CComEnumConnections;
typedef CComEnum<IEnumConnectionPoints, &IID_IEnumConnectionPoints, IConnectionPoint*, _CopyInterface<IConnectionPoint>>
    CComEnumConnectionPoints;

// ------------------------------------------------------------------------------------------------
// Connection points.

// The sinks of a connection point: a growable array of interface pointers (the array holds the
// references the connection point gives it). A sink takes the lowest free slot; its cookie is
// the slot's position counted from 1. Four slots at first, doubled when full.
class CComDynamicUnkArray
{
public:
    CComDynamicUnkArray() : m_nSize(0), m_ppUnk(NULL) {}
    ~CComDynamicUnkArray() { delete[] m_ppUnk; }
    CComDynamicUnkArray(const CComDynamicUnkArray&) = delete;
    CComDynamicUnkArray& operator=(const CComDynamicUnkArray&) = delete;

    // The cookie of the new slot, 0 when the array cannot grow.
    DWORD Add(IUnknown* pUnk)
    {
        for (int i = 0; i < m_nSize; ++i) {
            if (m_ppUnk[i] == NULL) {
                m_ppUnk[i] = pUnk;
                return static_cast<DWORD>(i + 1);
            }
        }
        const int nNew = m_nSize ? m_nSize * 2 : 4;
        if (nNew <= m_nSize)
            return 0;
        IUnknown** pp = new (std::nothrow) IUnknown*[static_cast<size_t>(nNew)];
        if (pp == NULL)
            return 0;
        for (int i = 0; i < nNew; ++i)
            pp[i] = i < m_nSize ? m_ppUnk[i] : NULL;
        delete[] m_ppUnk;
        m_ppUnk = pp;
        const int slot = m_nSize;
        m_nSize = nNew;
        m_ppUnk[slot] = pUnk;
        return static_cast<DWORD>(slot + 1);
    }
    // Clears the slot (the caller releases the sink). FALSE for a free or unknown cookie.
    BOOL Remove(DWORD dwCookie)
    {
        if (dwCookie == 0 || dwCookie > static_cast<DWORD>(m_nSize) || m_ppUnk[dwCookie - 1] == NULL)
            return FALSE;
        m_ppUnk[dwCookie - 1] = NULL;
        return TRUE;
    }
    IUnknown* GetUnknown(DWORD dwCookie) const
    {
        if (dwCookie == 0 || dwCookie > static_cast<DWORD>(m_nSize))
            return NULL;
        return m_ppUnk[dwCookie - 1];
    }
    DWORD GetCookie(IUnknown** ppFind) const
    {
        if (ppFind < m_ppUnk || ppFind >= m_ppUnk + m_nSize)
            return 0;
        return static_cast<DWORD>(ppFind - m_ppUnk) + 1;
    }
    IUnknown** begin() { return m_ppUnk; }
    IUnknown** end() { return m_ppUnk + m_nSize; }
    // Slot nIndex (0-based; NULL when free or out of range) and the number of slots.
    IUnknown* GetAt(int nIndex) const { return (nIndex >= 0 && nIndex < m_nSize) ? m_ppUnk[nIndex] : NULL; }
    int GetSize() const { return m_nSize; }
    void clear()
    {
        delete[] m_ppUnk;
        m_ppUnk = NULL;
        m_nSize = 0;
    }

private:
    int m_nSize;
    IUnknown** m_ppUnk;
};

// What a connection point container sees of one connection point base of its class: the
// connection point (QueryInterface for IConnectionPoint gives it), and the object's references.
template <const IID* piid>
class ATL_NO_VTABLE _ICPLocator
{
public:
    STDMETHOD(_LocCPQueryInterface)(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~_ICPLocator() {}
};

// The COM face of a connection point of outgoing interface *piid, a base of class T (which has a
// COM map, an IConnectionPointContainerImpl<T> base and a CONNECTION_POINT_ENTRY for *piid).
// The connection point is an object of its own (QueryInterface gives IConnectionPoint and its
// IUnknown) that shares the lifetime of T's object. Derived supplies the connections:
//     HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie);
//     HRESULT Unadvise(DWORD dwCookie);
//     HRESULT EnumConnections(IEnumConnections** ppEnum);
// IConnectionPointImpl below is one; a program that keeps its sinks differently derives its own
// connection point from this base in the same way.
template <class Derived, class T, const IID* piid>
class ATL_NO_VTABLE IConnectionPointBase : public _ICPLocator<piid>
{
public:
    IConnectionPointBase() : m_point(this) {}
    IConnectionPointBase(const IConnectionPointBase&) = delete;
    IConnectionPointBase& operator=(const IConnectionPointBase&) = delete;

    STDMETHOD(_LocCPQueryInterface)(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == NULL)
            return E_POINTER;
        if (InlineIsEqualGUID(riid, IID_IConnectionPoint) || InlineIsEqualUnknown(riid)) {
            *ppvObject = static_cast<IConnectionPoint*>(&m_point);
            this->AddRef();
            return S_OK;
        }
        *ppvObject = NULL;
        return E_NOINTERFACE;
    }

    HRESULT GetConnectionInterface(IID* piid2)
    {
        if (piid2 == NULL)
            return E_POINTER;
        *piid2 = *piid;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC)
    {
        if (ppCPC == NULL)
            return E_POINTER;
        T* pT = static_cast<T*>(static_cast<Derived*>(this));
        return pT->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
    }

protected:
    ~IConnectionPointBase() {}

private:
    class CPoint : public IConnectionPoint
    {
    public:
        explicit CPoint(IConnectionPointBase* pOwner) : m_pOwner(pOwner) {}
        STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override { return m_pOwner->_LocCPQueryInterface(riid, ppv); }
        STDMETHOD_(ULONG, AddRef)() override { return m_pOwner->AddRef(); }
        STDMETHOD_(ULONG, Release)() override { return m_pOwner->Release(); }
        STDMETHOD(GetConnectionInterface)(IID* p) override { return m_pOwner->GetConnectionInterface(p); }
        STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** pp) override
        {
            return m_pOwner->GetConnectionPointContainer(pp);
        }
        STDMETHOD(Advise)(IUnknown* pUnkSink, DWORD* pdwCookie) override { return Owner()->Advise(pUnkSink, pdwCookie); }
        STDMETHOD(Unadvise)(DWORD dwCookie) override { return Owner()->Unadvise(dwCookie); }
        STDMETHOD(EnumConnections)(IEnumConnections** ppEnum) override { return Owner()->EnumConnections(ppEnum); }

    private:
        Derived* Owner() const { return static_cast<Derived*>(m_pOwner); }
        IConnectionPointBase* m_pOwner;
    };
    CPoint m_point;
};

// The ordinary connection point: sinks are asked for *piid on Advise and kept in m_vec (with the
// reference that request gave), guarded by the object's Lock.
template <class T, const IID* piid, class CDV = CComDynamicUnkArray>
class ATL_NO_VTABLE IConnectionPointImpl : public IConnectionPointBase<IConnectionPointImpl<T, piid, CDV>, T, piid>
{
public:
    typedef CDV _CDV;

    ~IConnectionPointImpl()
    {
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp) {
            if (*pp != NULL)
                (*pp)->Release();
        }
    }

    // E_POINTER for a null argument; CONNECT_E_CANNOTCONNECT when the sink lacks *piid;
    // CONNECT_E_ADVISELIMIT when no slot can be had. The cookie is 0 on failure.
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
    {
        if (pdwCookie != NULL)
            *pdwCookie = 0;
        if (pUnkSink == NULL || pdwCookie == NULL)
            return E_POINTER;
        IUnknown* p = NULL;
        HRESULT hr = pUnkSink->QueryInterface(*piid, reinterpret_cast<void**>(&p));
        if (hr == E_NOINTERFACE)
            return CONNECT_E_CANNOTCONNECT;
        if (FAILED(hr))
            return hr;
        T* pT = static_cast<T*>(this);
        pT->Lock();
        const DWORD dwCookie = m_vec.Add(p);
        pT->Unlock();
        if (dwCookie == 0) {
            p->Release();
            return CONNECT_E_ADVISELIMIT;
        }
        *pdwCookie = dwCookie;
        return S_OK;
    }
    // CONNECT_E_NOCONNECTION for a cookie that names no connection.
    HRESULT Unadvise(DWORD dwCookie)
    {
        T* pT = static_cast<T*>(this);
        pT->Lock();
        IUnknown* p = m_vec.GetUnknown(dwCookie);
        const BOOL bRemoved = m_vec.Remove(dwCookie);
        pT->Unlock();
        if (!bRemoved)
            return CONNECT_E_NOCONNECTION;
        if (p != NULL)
            p->Release();
        return S_OK;
    }
    // The connections at this moment, in slot order.
    HRESULT EnumConnections(IEnumConnections** ppEnum)
    {
        if (ppEnum == NULL)
            return E_POINTER;
        *ppEnum = NULL;
        CComObject<CComEnumConnections>* pEnum = NULL;
        HRESULT hr = CComObject<CComEnumConnections>::CreateInstance(&pEnum);
        if (FAILED(hr))
            return hr;
        T* pT = static_cast<T*>(this);
        pT->Lock();
        int n = 0;
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp) {
            if (*pp != NULL)
                ++n;
        }
        CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[n ? n : 1];
        if (pcd == NULL) {
            pT->Unlock();
            delete pEnum;
            return E_OUTOFMEMORY;
        }
        CONNECTDATA* pend = pcd;
        for (IUnknown** pp = m_vec.begin(); pp < m_vec.end(); ++pp) {
            if (*pp != NULL) {
                (*pp)->AddRef();
                pend->pUnk = *pp;
                pend->dwCookie = m_vec.GetCookie(pp);
                ++pend;
            }
        }
        pT->Unlock();
        pEnum->Init(pcd, pend, NULL, AtlFlagTakeOwnership);
        hr = pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
        if (FAILED(hr))
            delete pEnum;
        return hr;
    }

    CDV m_vec;
};

// The connection point map of a class (BEGIN_CONNECTION_POINT_MAP): how to reach each of its
// connection points.
struct _ATL_CONNMAP_ENTRY
{
    HRESULT(WINAPI* pfnLocate)(void* pThis, IConnectionPoint** ppCP);
};

template <class T, const IID* piid>
HRESULT WINAPI _AtlLocateCP(void* pThis, IConnectionPoint** ppCP)
{
    _ICPLocator<piid>* pLocator = static_cast<T*>(pThis);
    return pLocator->_LocCPQueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(ppCP));
}

template <class T>
class ATL_NO_VTABLE IConnectionPointContainerImpl : public IConnectionPointContainer
{
public:
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** ppEnum) override
    {
        static_assert(std::is_same<T, typename T::_atl_conn_classtype>::value,
                      "the connection point map must be declared in the container's class");
        if (ppEnum == NULL)
            return E_POINTER;
        *ppEnum = NULL;
        T* pT = static_cast<T*>(this);
        int nEntries = 0;
        const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(&nEntries);
        CComObject<CComEnumConnectionPoints>* pEnum = NULL;
        HRESULT hr = CComObject<CComEnumConnectionPoints>::CreateInstance(&pEnum);
        if (FAILED(hr))
            return hr;
        IConnectionPoint** ppCP = new (std::nothrow) IConnectionPoint*[nEntries ? nEntries : 1];
        if (ppCP == NULL) {
            delete pEnum;
            return E_OUTOFMEMORY;
        }
        int n = 0;
        for (; pEntry->pfnLocate != NULL; ++pEntry) {
            IConnectionPoint* pCP = NULL;
            if (SUCCEEDED(pEntry->pfnLocate(pT, &pCP)) && pCP != NULL)
                ppCP[n++] = pCP;
        }
        pEnum->Init(ppCP, ppCP + n, NULL, AtlFlagTakeOwnership);
        hr = pEnum->_InternalQueryInterface(IID_IEnumConnectionPoints, reinterpret_cast<void**>(ppEnum));
        if (FAILED(hr))
            delete pEnum;
        return hr;
    }
    // CONNECT_E_NOCONNECTION when the class has no connection point for riid.
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** ppCP) override
    {
        if (ppCP == NULL)
            return E_POINTER;
        *ppCP = NULL;
        T* pT = static_cast<T*>(this);
        for (const _ATL_CONNMAP_ENTRY* pEntry = T::GetConnMap(NULL); pEntry->pfnLocate != NULL; ++pEntry) {
            IConnectionPoint* pCP = NULL;
            if (FAILED(pEntry->pfnLocate(pT, &pCP)) || pCP == NULL)
                continue;
            IID iid;
            if (SUCCEEDED(pCP->GetConnectionInterface(&iid)) && InlineIsEqualGUID(riid, iid)) {
                *ppCP = pCP;
                return S_OK;
            }
            pCP->Release();
        }
        return CONNECT_E_NOCONNECTION;
    }
};

#define BEGIN_CONNECTION_POINT_MAP(x)                                                           \
    typedef x _atl_conn_classtype;                                                              \
    static const ATL::_ATL_CONNMAP_ENTRY* GetConnMap(int* pnEntries)                            \
    {                                                                                           \
        static const ATL::_ATL_CONNMAP_ENTRY _entries[] = {
// iid: the DIID_/IID_ variable of the outgoing interface (the same as the IConnectionPointImpl's).
#define CONNECTION_POINT_ENTRY(iid) { &ATL::_AtlLocateCP<_atl_conn_classtype, &iid> },
#define END_CONNECTION_POINT_MAP()                                                              \
            { NULL } };                                                                         \
        if (pnEntries)                                                                          \
            *pnEntries = static_cast<int>(sizeof(_entries) / sizeof(_entries[0])) - 1;          \
        return _entries;                                                                        \
    }

} // namespace ATL
