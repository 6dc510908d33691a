#pragma once
// The connection point of BEngineEvents on the control object. Sinks are kept in the process's
// Global Interface Table, so that the engine's own threads can call them: each connected sink has
// a slot holding its table cookie (0: free slot; 4 slots at first, doubled when full); the
// connection cookie is the slot's position counted from 1, and a new sink takes the lowest free
// slot.
//
// Each slot also holds the sink's own reference, as handed to Advise, until it is disconnected:
// the table's entry then always unmarshals to that live proxy (Wine's table does not keep a
// client's proxy alive by itself, so a second fetch of an entry would otherwise fail).
//
// Fire_CommandMsg calls the sinks in slot order until one answers something other than
// 0x7FFFFFFF (not handled). A sink whose call fails because its client is gone (disconnected,
// server unavailable) is dropped from the list, so that a vanished client costs one failed call
// and not one per event.
#include <atlbase.h>
#include <atlcom.h>
#include "BEngine.h"

// Sink list with its own lock; usable from any thread.
class CEngineSinkList
{
public:
    CEngineSinkList();
    ~CEngineSinkList();
    CEngineSinkList(const CEngineSinkList&) = delete;
    CEngineSinkList& operator=(const CEngineSinkList&) = delete;

    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie);
    HRESULT Unadvise(DWORD dwCookie);
    HRESULT EnumConnections(IEnumConnections** ppEnum);
    // The number of slots (used or not) at this moment.
    int GetSize();
    // A new reference to the sink of slot nIndex (0-based), usable on the calling thread; null for
    // a free slot or a failed fetch. *phrFetch gets the fetch's result.
    IDispatch* GetSink(int nIndex, HRESULT* phrFetch = NULL);
    // Drops the sink of slot nIndex when it still holds table cookie dwGitCookie.
    void DropDead(int nIndex, DWORD dwGitCookie);
    DWORD GitCookieAt(int nIndex);
    // Drops every sink.
    void Clear();

    // True for the results of a call whose client process is gone.
    static bool IsDisconnected(HRESULT hr);

private:
    struct Slot
    {
        DWORD dwGit;       // table cookie, 0 for a free slot
        IDispatch* pSink;  // the sink's reference held for the connection
    };
    // Frees a slot; its table entry and reference are given back after the lock is left.
    void TakeSlot(int nIndex, Slot* pTaken);
    void ReleaseTaken(const Slot& taken);

    CRITICAL_SECTION m_cs;
    IGlobalInterfaceTable* m_pGIT;
    Slot* m_pSlots;
    int m_nSize;
};

template <class T>
class ATL_NO_VTABLE CProxy_IEngineEvents
    : public ATL::IConnectionPointBase<CProxy_IEngineEvents<T>, T, &DIID_BEngineEvents>
{
public:
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) { return m_sinks.Advise(pUnkSink, pdwCookie); }
    HRESULT Unadvise(DWORD dwCookie) { return m_sinks.Unadvise(dwCookie); }
    HRESULT EnumConnections(IEnumConnections** ppEnum) { return m_sinks.EnumConnections(ppEnum); }

    // Fires CommandMsg (see the header comment). The three texts are the engine's buffers of 512
    // characters (each may be null); a sink's new text is copied back, cut to 511 characters.
    long Fire_CommandMsg(int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);

    CEngineSinkList m_sinks;
};

long FireEngineCommandMsg(CEngineSinkList& sinks, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3);

template <class T>
long CProxy_IEngineEvents<T>::Fire_CommandMsg(int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3)
{
    return FireEngineCommandMsg(m_sinks, nCode, pText1, pText2, pText3);
}
