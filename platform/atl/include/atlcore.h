#pragma once
// Critical sections, the lock guard and the threading models of ATL objects.
//
// CComCriticalSection needs explicit Init()/Term(); CComAutoCriticalSection initialises and deletes
// itself; CComAutoDeleteCriticalSection is initialised by Init() (objects call it from their
// initial construction) and deleted by its destructor; CComFakeCriticalSection does nothing
// (single-threaded objects). CComCritSecLock holds any of them for a scope.
#include "atldef.h"

namespace ATL {

class CComCriticalSection
{
public:
    CComCriticalSection() { ZeroMemory(&m_sec, sizeof(m_sec)); }
    CComCriticalSection(const CComCriticalSection&) = delete;
    CComCriticalSection& operator=(const CComCriticalSection&) = delete;

    HRESULT Lock() { EnterCriticalSection(&m_sec); return S_OK; }
    HRESULT Unlock() { LeaveCriticalSection(&m_sec); return S_OK; }
    HRESULT Init()
    {
        if (!InitializeCriticalSectionAndSpinCount(&m_sec, 0))
            return AtlHresultFromLastError();
        return S_OK;
    }
    HRESULT Term() { DeleteCriticalSection(&m_sec); return S_OK; }

    CRITICAL_SECTION m_sec;
};

class CComAutoCriticalSection : public CComCriticalSection
{
public:
    CComAutoCriticalSection() { CComCriticalSection::Init(); }
    ~CComAutoCriticalSection() { CComCriticalSection::Term(); }

private:
    HRESULT Init();   // initialised by the constructor
    HRESULT Term();   // deleted by the destructor
};

// Deleted by its destructor only when Init() succeeded; Term() may also be called early.
class CComSafeDeleteCriticalSection : public CComCriticalSection
{
public:
    CComSafeDeleteCriticalSection() : m_bInitialized(false) {}
    ~CComSafeDeleteCriticalSection() { Term(); }

    HRESULT Init()
    {
        HRESULT hr = CComCriticalSection::Init();
        if (SUCCEEDED(hr))
            m_bInitialized = true;
        return hr;
    }
    HRESULT Term()
    {
        if (!m_bInitialized)
            return S_OK;
        m_bInitialized = false;
        return CComCriticalSection::Term();
    }
    HRESULT Lock() { return CComCriticalSection::Lock(); }

private:
    bool m_bInitialized;
};

class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection
{
private:
    HRESULT Term();   // deleted by the destructor only
};

class CComFakeCriticalSection
{
public:
    HRESULT Lock() { return S_OK; }
    HRESULT Unlock() { return S_OK; }
    HRESULT Init() { return S_OK; }
    HRESULT Term() { return S_OK; }
};

// Holds a critical section for the scope; Unlock() may end the hold early.
template <class TLock>
class CComCritSecLock
{
public:
    explicit CComCritSecLock(TLock& cs, bool bInitialLock = true) : m_cs(cs), m_bLocked(false)
    {
        if (bInitialLock)
            Lock();
    }
    ~CComCritSecLock()
    {
        if (m_bLocked)
            Unlock();
    }
    CComCritSecLock(const CComCritSecLock&) = delete;
    CComCritSecLock& operator=(const CComCritSecLock&) = delete;

    HRESULT Lock()
    {
        HRESULT hr = m_cs.Lock();
        if (SUCCEEDED(hr))
            m_bLocked = true;
        return hr;
    }
    void Unlock()
    {
        if (m_bLocked) {
            m_cs.Unlock();
            m_bLocked = false;
        }
    }

private:
    TLock& m_cs;
    bool m_bLocked;
};

class CComMultiThreadModelNoCS
{
public:
    static ULONG WINAPI Increment(LPLONG p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG WINAPI Decrement(LPLONG p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection AutoDeleteCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComMultiThreadModel
{
public:
    static ULONG WINAPI Increment(LPLONG p) { return static_cast<ULONG>(InterlockedIncrement(p)); }
    static ULONG WINAPI Decrement(LPLONG p) { return static_cast<ULONG>(InterlockedDecrement(p)); }
    typedef CComAutoCriticalSection AutoCriticalSection;
    typedef CComAutoDeleteCriticalSection AutoDeleteCriticalSection;
    typedef CComCriticalSection CriticalSection;
    typedef CComMultiThreadModelNoCS ThreadModelNoCS;
};

class CComSingleThreadModel
{
public:
    static ULONG WINAPI Increment(LPLONG p) { return static_cast<ULONG>(++(*p)); }
    static ULONG WINAPI Decrement(LPLONG p) { return static_cast<ULONG>(--(*p)); }
    typedef CComFakeCriticalSection AutoCriticalSection;
    typedef CComFakeCriticalSection AutoDeleteCriticalSection;
    typedef CComFakeCriticalSection CriticalSection;
    typedef CComSingleThreadModel ThreadModelNoCS;
};

// The servers built on this layer run in the multithreaded apartment unless a program asks for
// apartment threading before including the headers.
#if defined(_ATL_APARTMENT_THREADED) || defined(_ATL_SINGLE_THREADED)
typedef CComSingleThreadModel CComObjectThreadModel;
#else
typedef CComMultiThreadModel CComObjectThreadModel;
#endif
typedef CComMultiThreadModel CComGlobalsThreadModel;

} // namespace ATL
