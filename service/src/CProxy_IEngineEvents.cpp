// The control object's BEngineEvents sinks in the Global Interface Table, and the firing of
// CommandMsg.
#include "CProxy_IEngineEvents.h"
#include <new>

// Keeps the connected event sinks and calls them when the engine fires a message. Advise registers
// a sink in the Global Interface Table and stores its table cookie and reference in a slot; firing
// walks the slots, fetches a pointer usable on the current thread and invokes it. The slot array
// is guarded by m_cs, but Invoke and the release of a disconnected sink happen outside that lock.
// If the table cannot be created here, m_pGIT stays null, Advise refuses every sink and the list
// remains empty.
CEngineSinkList::CEngineSinkList() : m_pGIT(NULL), m_pSlots(NULL), m_nSize(0)
{
    ::InitializeCriticalSection(&m_cs);
    ::CoCreateInstance(CLSID_StdGlobalInterfaceTable, NULL, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                       reinterpret_cast<void**>(&m_pGIT));
}

CEngineSinkList::~CEngineSinkList()
{
    // Must come first, since it still needs the slots, the table and the lock that the following
    // lines dispose of.
    Clear();
    delete[] m_pSlots;
    if (m_pGIT)
        m_pGIT->Release();
    ::DeleteCriticalSection(&m_cs);
}

// Call with m_cs held and a valid index. Ownership of the table entry and the reference moves to
// *pTaken, so the caller must pass it to ReleaseTaken after leaving the lock.
void CEngineSinkList::TakeSlot(int nIndex, Slot* pTaken)
{
    *pTaken = m_pSlots[nIndex];
    m_pSlots[nIndex].dwGit = 0;
    m_pSlots[nIndex].pSink = NULL;
}

// Accepts an empty Slot and then does nothing, which DropDead relies on when its cookie no longer
// matches.
void CEngineSinkList::ReleaseTaken(const Slot& taken)
{
    // Outside the lock: releasing a client's proxy is a call into the client's process. The
    // table's answer is not the connection's: the slot is free whatever it says.
    if (taken.dwGit != 0 && m_pGIT)
        m_pGIT->RevokeInterfaceFromGlobal(taken.dwGit);
    if (taken.pSink)
        taken.pSink->Release();
}

void CEngineSinkList::Clear()
{
    // Takes one sink per pass, because the lock is left for each release and the array may change
    // meanwhile. With table cookies 7, 0, 9 the passes take 7, then 9, and the third finds nothing
    // and ends.
    for (;;) {
        Slot taken = { 0, NULL };
        ::EnterCriticalSection(&m_cs);
        for (int i = 0; i < m_nSize && taken.dwGit == 0; ++i) {
            if (m_pSlots[i].dwGit != 0)
                TakeSlot(i, &taken);
        }
        ::LeaveCriticalSection(&m_cs);
        if (taken.dwGit == 0)
            break;
        ReleaseTaken(taken);
    }
}

bool CEngineSinkList::IsDisconnected(HRESULT hr)
{
    // HRESULT is signed and these codes have the top bit set, so the value is compared as
    // unsigned. Failures not listed, such as an error raised by the sink itself, leave the
    // connection in place.
    switch (static_cast<unsigned long>(hr)) {
    case 0x80010108UL:  // RPC_E_DISCONNECTED
    case 0x80010007UL:  // RPC_E_SERVER_DIED
    case 0x80010012UL:  // RPC_E_SERVER_DIED_DNE
    case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
    case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
    case 0x80070006UL:  // E_HANDLE: the client's channel is closed
        return true;
    default:
        return false;
    }
}

HRESULT CEngineSinkList::Advise(IUnknown* pUnkSink, DWORD* pdwCookie)
{
    // Cleared before any check, so a failed call leaves 0, which Unadvise never accepts as a
    // connection.
    if (pdwCookie != NULL)
        *pdwCookie = 0;
    if (pUnkSink == NULL || pdwCookie == NULL)
        return E_POINTER;
    if (m_pGIT == NULL)
        return E_UNEXPECTED;
    IDispatch* pSink = NULL;
    HRESULT hr = pUnkSink->QueryInterface(DIID_BEngineEvents, reinterpret_cast<void**>(&pSink));
    if (hr == E_NOINTERFACE)
        return CONNECT_E_CANNOTCONNECT;
    if (FAILED(hr))
        return hr;
    ::EnterCriticalSection(&m_cs);
    DWORD dwGit = 0;
    hr = m_pGIT->RegisterInterfaceInGlobal(pSink, IID_IDispatch, &dwGit);
    if (SUCCEEDED(hr)) {
        int slot = -1;
        for (int i = 0; i < m_nSize && slot < 0; ++i) {
            if (m_pSlots[i].dwGit == 0)
                slot = i;
        }
        if (slot < 0) {
            const int nNew = m_nSize ? m_nSize * 2 : 4;
            Slot* p = (nNew > m_nSize) ? new (std::nothrow) Slot[static_cast<size_t>(nNew)] : NULL;
            if (p != NULL) {
                // Entries keep their positions, so cookies already handed out stay valid. The
                // references move without AddRef, matching the plain delete[] of the old array;
                // the added entries start free.
                for (int i = 0; i < nNew; ++i) {
                    p[i].dwGit = i < m_nSize ? m_pSlots[i].dwGit : 0;
                    p[i].pSink = i < m_nSize ? m_pSlots[i].pSink : NULL;
                }
                delete[] m_pSlots;
                m_pSlots = p;
                // The old size is the index of the first added slot: growing from 4 to 8 puts the
                // new sink in slot 4, with connection cookie 5.
                slot = m_nSize;
                m_nSize = nNew;
            }
        }
        if (slot < 0) {
            // No memory for a larger array: the registration is undone here, and the sink's
            // reference is released below because pSink is still set.
            m_pGIT->RevokeInterfaceFromGlobal(dwGit);
            hr = CONNECT_E_ADVISELIMIT;
        } else {
            m_pSlots[slot].dwGit = dwGit;
            m_pSlots[slot].pSink = pSink;  // the connection keeps this reference
            pSink = NULL;
            *pdwCookie = static_cast<DWORD>(slot + 1);
            hr = S_OK;
        }
    }
    ::LeaveCriticalSection(&m_cs);
    if (pSink)
        pSink->Release();
    return hr;
}

HRESULT CEngineSinkList::Unadvise(DWORD dwCookie)
{
    Slot taken = { 0, NULL };
    ::EnterCriticalSection(&m_cs);
    // Zero is excluded before the subtraction; cookie 3 means index 2. A free slot yields an empty
    // entry and so CONNECT_E_NOCONNECTION. Slots are reused, so a cookie must not be used again
    // after its disconnection.
    if (dwCookie != 0 && dwCookie <= static_cast<DWORD>(m_nSize))
        TakeSlot(static_cast<int>(dwCookie - 1), &taken);
    ::LeaveCriticalSection(&m_cs);
    if (taken.dwGit == 0)
        return CONNECT_E_NOCONNECTION;
    ReleaseTaken(taken);
    return S_OK;
}

HRESULT CEngineSinkList::EnumConnections(IEnumConnections** ppEnum)
{
    if (ppEnum == NULL)
        return E_POINTER;
    *ppEnum = NULL;
    CComObject<CComEnumConnections>* pEnum = NULL;
    HRESULT hr = CComObject<CComEnumConnections>::CreateInstance(&pEnum);
    if (FAILED(hr) || pEnum == NULL)
        return E_OUTOFMEMORY;
    ::EnterCriticalSection(&m_cs);
    // Sized under the lock so that it fits every slot, with at least one element when there are
    // none yet.
    CONNECTDATA* pcd = new (std::nothrow) CONNECTDATA[m_nSize ? m_nSize : 1];
    if (pcd == NULL) {
        ::LeaveCriticalSection(&m_cs);
        delete pEnum;
        return E_OUTOFMEMORY;
    }
    int n = 0;
    for (int i = 0; i < m_nSize; ++i) {
        if (m_pSlots[i].dwGit == 0)
            continue;
        IUnknown* pUnk = NULL;
        // An entry that cannot be fetched is left out, so the enumerator may list fewer
        // connections than there are used slots.
        if (SUCCEEDED(m_pGIT->GetInterfaceFromGlobal(m_pSlots[i].dwGit, IID_IUnknown, reinterpret_cast<void**>(&pUnk))) &&
            pUnk != NULL) {
            pcd[n].pUnk = pUnk;
            pcd[n].dwCookie = static_cast<DWORD>(i + 1);
            ++n;
        }
    }
    ::LeaveCriticalSection(&m_cs);
    // The enumerator now owns the array and the references in it and frees both, so nothing is
    // released here.
    pEnum->Init(pcd, pcd + n, NULL, AtlFlagTakeOwnership);
    hr = pEnum->_InternalQueryInterface(IID_IEnumConnections, reinterpret_cast<void**>(ppEnum));
    if (FAILED(hr))
        delete pEnum;
    return hr;
}

int CEngineSinkList::GetSize()
{
    ::EnterCriticalSection(&m_cs);
    const int n = m_nSize;
    ::LeaveCriticalSection(&m_cs);
    return n;
}

DWORD CEngineSinkList::GitCookieAt(int nIndex)
{
    ::EnterCriticalSection(&m_cs);
    const DWORD c = (nIndex >= 0 && nIndex < m_nSize) ? m_pSlots[nIndex].dwGit : 0;
    ::LeaveCriticalSection(&m_cs);
    return c;
}

IDispatch* CEngineSinkList::GetSink(int nIndex, HRESULT* phrFetch)
{
    IDispatch* p = NULL;
    // S_FALSE stands for "nothing to fetch". It is no failure code, so the firing loop skips such
    // a slot without dropping it.
    HRESULT hr = S_FALSE;
    ::EnterCriticalSection(&m_cs);
    if (nIndex >= 0 && nIndex < m_nSize && m_pSlots[nIndex].dwGit != 0 && m_pGIT)
        hr = m_pGIT->GetInterfaceFromGlobal(m_pSlots[nIndex].dwGit, IID_IDispatch, reinterpret_cast<void**>(&p));
    ::LeaveCriticalSection(&m_cs);
    if (FAILED(hr))
        p = NULL;
    if (phrFetch)
        *phrFetch = hr;
    return p;
}

void CEngineSinkList::DropDead(int nIndex, DWORD dwGitCookie)
{
    Slot taken = { 0, NULL };
    ::EnterCriticalSection(&m_cs);
    // The slot may have changed hands since the caller read its cookie. If 9 was read but the slot
    // now holds 12, the new sink is left alone.
    if (nIndex >= 0 && nIndex < m_nSize && dwGitCookie != 0 && m_pSlots[nIndex].dwGit == dwGitCookie)
        TakeSlot(nIndex, &taken);
    ::LeaveCriticalSection(&m_cs);
    ReleaseTaken(taken);
}

namespace {

void CopyBack(wchar_t* pText, BSTR bstr)
{
    if (pText == NULL)
        return;
    const UINT len = bstr ? ::SysStringLen(bstr) : 0;
    // An unchanged text is not written back.
    if (len == wcslen(pText) && (len == 0 || wmemcmp(pText, bstr, len) == 0))
        return;
    // 600 characters are cut to 511 with the terminator at index 511, the last of the 512; 300 are
    // copied whole with the terminator at index 300.
    const UINT n = len < 511 ? len : 511;
    if (n)
        wmemcpy(pText, bstr, n);
    pText[n] = 0;
}

} // namespace

long FireEngineCommandMsg(CEngineSinkList& sinks, int nCode, wchar_t* pText1, wchar_t* pText2, wchar_t* pText3)
{
    // Also the result when there are no sinks or none gives a usable answer.
    long answer = 0x7FFFFFFF;
    // One set of strings serves all sinks by reference, so a later sink sees the text an earlier
    // one put in its place.
    BSTR b1 = ::SysAllocString(pText1 ? pText1 : L"");
    BSTR b2 = ::SysAllocString(pText2 ? pText2 : L"");
    BSTR b3 = ::SysAllocString(pText3 ? pText3 : L"");
    VARIANT result;
    ::VariantInit(&result);
    // Read once: slots added during the event are not visited. The array never shrinks, so the
    // indexes stay valid.
    const int nSlots = sinks.GetSize();
    for (int i = 0; i < nSlots; ++i) {
        // Noted before the fetch and the call, so that DropDead can tell whether the slot still
        // holds the same sink.
        const DWORD dwGit = sinks.GitCookieAt(i);
        if (dwGit == 0)
            continue;
        HRESULT hrFetch = S_OK;
        IDispatch* pSink = sinks.GetSink(i, &hrFetch);
        if (pSink == NULL) {
            if (CEngineSinkList::IsDisconnected(hrFetch))
                sinks.DropDead(i, dwGit);
            continue;
        }
        // Arguments go in reverse order: Msg3, Msg2, Msg, MsgID.
        VARIANTARG args[4];
        for (VARIANTARG& a : args)
            ::VariantInit(&a);
        args[3].vt = VT_I4;
        args[3].lVal = nCode;
        args[2].vt = VT_BYREF | VT_BSTR;
        args[2].pbstrVal = &b1;
        args[1].vt = VT_BYREF | VT_BSTR;
        args[1].pbstrVal = &b2;
        args[0].vt = VT_BYREF | VT_BSTR;
        args[0].pbstrVal = &b3;
        DISPPARAMS params = { args, NULL, 4, 0 };
        ::VariantClear(&result);
        // No lock is held here, so a sink may connect or disconnect during the call; the fetched
        // reference keeps it alive until the Release below.
        const HRESULT hr = pSink->Invoke(1, IID_NULL, 0x400, DISPATCH_METHOD, &params, &result, NULL, NULL);
        pSink->Release();
        if (SUCCEEDED(hr)) {
            VARIANT v;
            ::VariantInit(&v);
            // A sink that sets no result leaves VT_EMPTY, which converts to 0 and therefore counts
            // as an answer. A result that cannot be converted lets the next sink try.
            if (SUCCEEDED(::VariantChangeType(&v, &result, 0, VT_I4))) {
                answer = v.lVal;
                if (answer != 0x7FFFFFFF)
                    break;
            }
        } else if (CEngineSinkList::IsDisconnected(hr)) {
            sinks.DropDead(i, dwGit);
        }
    }
    // Done whether or not a sink handled the message, so changes by sinks that declined it also
    // reach the engine's buffers.
    CopyBack(pText1, b1);
    CopyBack(pText2, b2);
    CopyBack(pText3, b3);
    ::SysFreeString(b1);
    ::SysFreeString(b2);
    ::SysFreeString(b3);
    ::VariantClear(&result);
    return answer;
}
