/*
 * Receives the engine's events in a test, keeps them for later checks and gives prepared answers
 * to its questions. ConnectSink creates the event source, finds its connection point, registers
 * the sink and only then starts the output, so the sink is in place before events flow. From then
 * on Inform and Communicate fill the lists under one lock, and the test reads them through Events
 * and TextsOf. Fill answers and set onInform before connecting, because the engine's threads read
 * them. Unadvise before the sink goes out of scope, since its reference count does not keep it
 * alive.
 */
#pragma once
// A client's event sink for the imaging engine (free-threaded: the engine calls it on RPC
// threads): records every event and answers questions from a table.
#include <windows.h>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "drdiag.h"

namespace drtest {

class TestSink : public _ICommunicationEvents
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == NULL)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IInformEvents) || IsEqualIID(riid, IID__ICommunicationEvents)) {
            *ppv = static_cast<_ICommunicationEvents*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_refs); }  // lives on the stack

    STDMETHODIMP Inform(ULONG, LONG code, LONG value, ULONG, ULONG, ULONG, ULONG, USHORT textLength, USHORT* text,
                        LONG* pResult) override
    {
        const std::wstring t = Text(text, textLength);
        {
            std::lock_guard<std::mutex> g(m_lock);
            events.push_back(code);
            values.push_back(value);
            texts.push_back(t);
        }
        // Called after the lock is released, so the callback can use Events or TextsOf; the mutex
        // is not recursive and would deadlock otherwise.
        if (onInform)
            onInform(code, value);
        if (pResult)
            *pResult = 0;
        return S_OK;
    }

    STDMETHODIMP Communicate(ULONG, LONG code, USHORT textLength, USHORT* text, USHORT* pCapacity, USHORT* pAnswer,
                             LONG* pValue) override
    {
        const std::wstring q = Text(text, textLength);
        std::pair<LONG, std::wstring> a(0, L"");
        {
            std::lock_guard<std::mutex> g(m_lock);
            asked.push_back(code);
            questions.push_back(q);
            auto it = answers.find(code);
            // A code without an entry is answered with 0 and an empty text.
            if (it != answers.end())
                a = it->second;
        }
        if (pValue)
            *pValue = a.first;
        if (pCapacity && pAnswer) {
            // The text must be shorter than the capacity, and one that does not fit is dropped
            // whole: with capacity 4, "abc" is copied and "abcd" gives length 0. No terminator is
            // written.
            const size_t n = a.second.size() < *pCapacity ? a.second.size() : 0;
            for (size_t i = 0; i < n && i < 511; ++i)
                pAnswer[i] = a.second[i];
            *pCapacity = static_cast<USHORT>(n);
        }
        return S_OK;
    }

    std::vector<LONG> Events()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return events;
    }
    std::vector<std::wstring> TextsOf(LONG code)
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::wstring> out;
        // Inform adds to events and texts under the same lock, so equal indexes belong to the same
        // event.
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] == code)
                out.push_back(texts[i]);
        }
        return out;
    }
    // Forgets what was recorded but keeps answers and onInform, so a connected sink can go on to
    // the next step of a test.
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        events.clear();
        values.clear();
        texts.clear();
        asked.clear();
        questions.clear();
    }

    // Event code to the number and the text that Communicate hands back.
    std::map<LONG, std::pair<LONG, std::wstring>> answers;
    std::vector<LONG> events, values, asked;
    std::vector<std::wstring> texts, questions;
    std::function<void(LONG, LONG)> onInform;

private:
    static std::wstring Text(const USHORT* text, USHORT length)
    {
        std::wstring s;
        for (USHORT i = 0; text && i < length; ++i)
            s.push_back(static_cast<wchar_t>(text[i]));
        return s;
    }
    std::atomic<long> m_refs{ 1 };
    std::mutex m_lock;
};

// Connects a sink to a new event source of the engine; the cookie for Unadvise.
inline HRESULT ConnectSink(_ICommunicationEvents* sink, IDrOutput** ppOutput, IConnectionPoint** ppPoint, DWORD* pCookie,
                           const char** failedStep = nullptr)
{
    // Names the step under way, so that a failure can be told apart by more than its HRESULT.
    // Nothing obtained before the failing step is released here: the output and the connection
    // point stay with the caller.
    const char* step = "CoCreateInstance(DrOutput)";
    HRESULT hr = ::CoCreateInstance(CLSID_DrOutput, NULL, CLSCTX_LOCAL_SERVER, IID_IDrOutput, reinterpret_cast<void**>(ppOutput));
    if (SUCCEEDED(hr)) {
        IConnectionPointContainer* cpc = NULL;
        step = "QueryInterface(IConnectionPointContainer)";
        hr = (*ppOutput)->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc));
        if (SUCCEEDED(hr)) {
            step = "FindConnectionPoint";
            hr = cpc->FindConnectionPoint(IID__ICommunicationEvents, ppPoint);
            cpc->Release();
        }
        if (SUCCEEDED(hr)) {
            step = "Advise";
            hr = (*ppPoint)->Advise(sink, pCookie);
        }
        if (SUCCEEDED(hr)) {
            step = "StartOutput";
            hr = (*ppOutput)->StartOutput();
        }
    }
    if (failedStep)
        *failedStep = FAILED(hr) ? step : nullptr;
    return hr;
}

// A counted string over a text the caller keeps.
inline DR_STRING Str(std::wstring&&) = delete;  // would point into a temporary
// Length counts characters without the terminator. The buffer is borrowed, so the text must
// outlive the result and stay unchanged meanwhile.
inline DR_STRING Str(const std::wstring& s)
{
    DR_STRING d;
    d.Length = static_cast<ULONG>(s.size());
    d.Buffer = const_cast<WCHAR*>(s.c_str());
    return d;
}

}  // namespace drtest
