#pragma once
// The imaging tool's two engine threads and the engine's event sink.
//
// CEngineThread runs one engine-link operation at a time (5 create an image, 3 restore to a
// file, 2 restore: to the target volume when an item is given, else to the entire target disk)
// and calls a completion routine on its own thread. COutputThread creates the engine's event
// source, connects a CCommunicateSink to it, starts the engine's output and forwards an abort.
// The sink passes progress (1001, 7008) to a callback, stores the places of restored objects
// (7801) in the engine link, and answers the engine's questions: with message boxes when a user
// is there, with fixed answers in a scripted run, which never shows a box (7261 and 7270 are
// answered 1, 7262 No; each answer is logged).
#include <windows.h>
#include <functional>
#include <string>
#include "CEngine.h"

namespace oocode {

typedef void (*CompletionRoutine)(void* pContext);
typedef void (*ProgressRoutine)(LONG nPercent, bool bVerify);

class CEngineThread
{
public:
    CEngineThread();
    virtual ~CEngineThread();
    int Start();
    int Run(CEngine* pEngine, CompletionRoutine pfnDone, void* pContext, ULONG nOperation, void* pItem, void* pSecond);
    int Stop();
    HRESULT GetResult() const { return m_hrResult; }
    LONG GetDetail() const { return m_lDetail; }

private:
    static DWORD WINAPI ThreadProc(LPVOID p);
    void Loop();
    HANDLE m_hStart, m_hStop, m_hThread;
    CEngine* m_pEngine;
    CompletionRoutine m_pfnDone;
    void* m_pContext;
    volatile ULONG m_nOperation;
    volatile HRESULT m_hrResult;
    volatile LONG m_lDetail;
    void* m_pItem;
    void* m_pSecond;
};

// Asks for an existing file (the 7252 question); empty when cancelled.
typedef std::wstring (*FileQuestion)();

class CCommunicateSink : public _ICommunicationEvents
{
public:
    CCommunicateSink(bool bUiAvailable, CEngine* pEngine, ProgressRoutine pfnProgress);
    virtual ~CCommunicateSink() {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Inform(ULONG, LONG code, LONG value, ULONG, ULONG, ULONG, ULONG, USHORT textLength, USHORT* text,
                        LONG* pResult) override;
    STDMETHODIMP Communicate(ULONG, LONG code, USHORT textLength, USHORT* text, USHORT* pCapacity, USHORT* pAnswer,
                             LONG* pValue) override;

    // The boxes, the file question and the logs (tests replace them); the texts come from the
    // language library (LoadText).
    static void SetQuestionBox(QuestionBox fn);
    static void SetFileQuestion(FileQuestion fn);
    static void SetLogs(std::function<void(const std::wstring&)> mainLog, std::function<void(const std::wstring&)> jobLog);

private:
    bool m_bUi;
    volatile LONG m_nRefs;
    wchar_t m_szQuestion[512];
    CEngine* m_pEngine;
    ProgressRoutine m_pfnProgress;
};

class COutputThread
{
public:
    COutputThread();
    virtual ~COutputThread();
    int Start(CEngine* pEngine, ProgressRoutine pfnProgress, bool bUiAvailable);
    int Stop();
    void Abort();
    // True once the sink is connected and the output started.
    bool WaitStarted(DWORD ms);

private:
    static DWORD WINAPI ThreadProc(LPVOID p);
    void Loop();
    HANDLE m_hStarted, m_hStop, m_hAbort, m_hThread, m_hConnected;
    CEngine* m_pEngine;
    ProgressRoutine m_pfnProgress;
    bool m_bUi;
};

}  // namespace oocode
