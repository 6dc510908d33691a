#pragma once
// The client's event sink: a small COM object that the service calls through BEngineEvents
// (IDispatch, method 1 CommandMsg). Each CommandMsg goes to a handler with the code and three
// texts of 512 characters; the handler's changes to the texts are passed back to the service and
// its answer becomes the result (0x7FFFFFFF: not handled).
//
// The owner creates it, connects it to BControl's connection point and, before it goes away,
// disconnects it and calls Detach so that calls still on their way answer "not handled".
#include <windows.h>
#include <oaidl.h>

class CEngineEventSink : public IDispatch
{
public:
    typedef long (*Handler)(void* context, int code, wchar_t* text1, wchar_t* text2, wchar_t* text3);
    enum { kTextSize = 512 };
    static const long kNotHandled = 0x7FFFFFFF;

    // A new sink with one reference.
    static CEngineEventSink* Create(Handler handler, void* context);
    void Detach();

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    // IDispatch
    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override;
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

private:
    CEngineEventSink(Handler handler, void* context);
    virtual ~CEngineEventSink();
    CEngineEventSink(const CEngineEventSink&) = delete;
    CEngineEventSink& operator=(const CEngineEventSink&) = delete;

    long Dispatch(int code, wchar_t* text1, wchar_t* text2, wchar_t* text3);

    volatile LONG m_references;
    CRITICAL_SECTION m_lock;  // guards the handler against Detach
    Handler m_handler;
    void* m_context;
};
