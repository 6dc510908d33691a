// The client's BEngineEvents sink.
#include "EngineEventSink.h"
#include "BEngine.h"

#include <new>
#include <string.h>
#include <wchar.h>

namespace {

// Receives CommandMsg events through IDispatch and turns them into plain calls of a handler
// function. Invoke checks the arguments, copies the three texts into fixed buffers, lets Dispatch
// call the handler, writes changed texts back into the caller's BSTRs and returns the answer as a
// VT_I4. Dispatch and Detach share one lock over the handler and its context, so a Detach from
// another thread returns only when no handler call is running. The object starts with one
// reference and deletes itself at the last Release.
const DISPID kCommandMsg = 1;

// A text argument of CommandMsg: a BSTR by reference (as the service passes them) or by value.
BSTR* TextArgument(VARIANT& v)
{
    // By reference, the caller's own BSTR slot is returned, so a replacement made by FromBuffer
    // reaches the caller.
    if (v.vt == (VT_BYREF | VT_BSTR))
        return v.pbstrVal;
    if (v.vt == VT_BSTR)
        return &v.bstrVal;
    return NULL;
}

void ToBuffer(const BSTR* text, wchar_t* buffer)
{
    buffer[0] = 0;
    // A NULL BSTR stands for an empty string, so it gives an empty buffer just as a missing
    // argument does.
    if (text == NULL || *text == NULL)
        return;
    const UINT length = SysStringLen(*text);
    // One place is kept for the terminator: a text of 600 characters is cut to n = 511, with the
    // zero at index 511.
    const UINT n = length < CEngineEventSink::kTextSize - 1 ? length : CEngineEventSink::kTextSize - 1;
    memcpy(buffer, *text, n * sizeof(wchar_t));
    buffer[n] = 0;
}

// Gives a changed text back to the caller in its BSTR.
void FromBuffer(BSTR* text, const wchar_t* before, const wchar_t* buffer)
{
    // The comparison is with the cut copy, so a text longer than the buffer that the handler left
    // alone keeps its full length.
    if (text == NULL || wcscmp(before, buffer) == 0)
        return;
    SysReAllocString(text, buffer);
}

} // namespace

CEngineEventSink* CEngineEventSink::Create(Handler handler, void* context)
{
    return new (std::nothrow) CEngineEventSink(handler, context);
}

CEngineEventSink::CEngineEventSink(Handler handler, void* context)
    : m_references(1), m_handler(handler), m_context(context)
{
    InitializeCriticalSection(&m_lock);
}

CEngineEventSink::~CEngineEventSink()
{
    DeleteCriticalSection(&m_lock);
}

void CEngineEventSink::Detach()
{
    EnterCriticalSection(&m_lock);
    // Cleared under the lock, so an event that arrives later finds no handler and answers
    // kNotHandled.
    m_handler = NULL;
    m_context = NULL;
    LeaveCriticalSection(&m_lock);
}

long CEngineEventSink::Dispatch(int code, wchar_t* text1, wchar_t* text2, wchar_t* text3)
{
    // Held while the handler runs, so that Detach waits for a call in progress (the handler
    // may call the engine, whose events then come on this thread: the lock is re-entrant).
    EnterCriticalSection(&m_lock);
    long answer = kNotHandled;
    if (m_handler != NULL)
        answer = m_handler(m_context, code, text1, text2, text3);
    LeaveCriticalSection(&m_lock);
    return answer;
}

STDMETHODIMP CEngineEventSink::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == NULL)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_BEngineEvents)) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEngineEventSink::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

STDMETHODIMP_(ULONG) CEngineEventSink::Release()
{
    // The decision uses the value returned by the decrement, because another thread may change
    // m_references before it could be read again.
    const LONG left = InterlockedDecrement(&m_references);
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CEngineEventSink::GetTypeInfoCount(UINT* pctinfo)
{
    if (pctinfo == NULL)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CEngineEventSink::GetTypeInfo(UINT /*itinfo*/, LCID /*lcid*/, ITypeInfo** pptinfo)
{
    if (pptinfo != NULL)
        *pptinfo = NULL;
    return E_NOTIMPL;
}

STDMETHODIMP CEngineEventSink::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* names, UINT count, LCID /*lcid*/,
                                             DISPID* ids)
{
    if (names == NULL || ids == NULL)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // Only the first name can be the method; those after it would name its parameters, which
        // are answered as unknown.
        if (names[i] != NULL && _wcsicmp(names[i], L"CommandMsg") == 0 && i == 0) {
            ids[i] = kCommandMsg;
        } else {
            ids[i] = DISPID_UNKNOWN;
            hr = DISP_E_UNKNOWNNAME;
        }
    }
    return hr;
}

STDMETHODIMP CEngineEventSink::Invoke(DISPID id, REFIID /*riid*/, LCID /*lcid*/, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* /*exception*/, UINT* argError)
{
    if (id != kCommandMsg)
        return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (params == NULL || params->cArgs != 4)
        return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 0)
        return DISP_E_NONAMEDARGS;

    // Arguments come last first: MsgID, Msg, Msg2, Msg3.
    VARIANT code;
    VariantInit(&code);
    // The conversion goes into a local VARIANT and leaves the caller's argument alone. A VT_I4
    // owns no memory, so it needs no VariantClear.
    HRESULT hr = VariantChangeType(&code, &params->rgvarg[3], 0, VT_I4);
    if (FAILED(hr)) {
        if (argError != NULL)
            *argError = 3;
        return DISP_E_TYPEMISMATCH;
    }
    BSTR* texts[3] = {TextArgument(params->rgvarg[2]), TextArgument(params->rgvarg[1]),
                      TextArgument(params->rgvarg[0])};
    for (int i = 0; i < 3; ++i) {
        // Text i sits at rgvarg[2 - i]. VT_EMPTY and VT_ERROR, the form of an omitted argument,
        // pass as empty text; other types are refused with their index.
        if (texts[i] == NULL && params->rgvarg[2 - i].vt != VT_EMPTY && params->rgvarg[2 - i].vt != VT_ERROR) {
            if (argError != NULL)
                *argError = static_cast<UINT>(2 - i);
            return DISP_E_TYPEMISMATCH;
        }
    }

    wchar_t buffers[3][kTextSize];
    wchar_t before[3][kTextSize];
    for (int i = 0; i < 3; ++i) {
        ToBuffer(texts[i], buffers[i]);
        memcpy(before[i], buffers[i], sizeof(before[i]));
    }
    const long answer = Dispatch(code.lVal, buffers[0], buffers[1], buffers[2]);
    for (int i = 0; i < 3; ++i) {
        // The handler may have filled a buffer to its last place; the terminator keeps
        // FromBuffer's comparison and copy within it.
        buffers[i][kTextSize - 1] = 0;
        FromBuffer(texts[i], before[i], buffers[i]);
    }
    if (result != NULL) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = answer;
    }
    return S_OK;
}
