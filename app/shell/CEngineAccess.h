#pragma once
// The main application's one way to the engine. Views, pages and dialogs never call
// JbrInitControl or JbrAllocateControl themselves: they reach the engine through the process's
// CEngineAccess, and make every engine call on its CControl.
//
// Which engine answers is decided when the program is linked, not here: the program links the
// engine client library (VyxEngine), whose CControl reaches the engine in the engine service over
// COM; unit tests link the engine itself (VyxEngineLIB), which then runs in the test process over
// a data root of the test's own (VYX_DATA_ROOT). The calls are the same.
//
// The application object owns one CEngineAccess for the life of the process: it calls Open at
// start (after COM is initialised on its thread) and Close at the end, after the last view is gone.
// Code that needs the engine asks for it:
//
//     CControl* engine = CEngineAccess::CurrentControl();   // null before Open and after Close
//     JBR_STATUS status = {};
//     DWORD rc = engine ? engine->JbrGetStatus(&status) : ERROR_NOT_READY;
//
// There is no other way: the application object keeps no engine pointer of its own, and no view
// or page keeps one longer than the call that asked for it.
//
// Pages that edit a job fill a CJobScript (jobscript/CJobScript.h) and hand it over: SaveJob
// stores it (a script without a path gets a new name) and StartJob stores it and starts it. The
// engine reads the job from the stored script; the page never writes engine records of a job.
//
// Worker threads allocate an engine object of their own with JbrAllocateControl (see
// VyxEngine.h) while the process's object is open; this object is for the thread that opened it
// and for calls the engine allows from any thread.
#include <afx.h>
#include <VyxEngine.h>

class CJobScript;

class CEngineAccess
{
public:
    CEngineAccess();
    ~CEngineAccess();  // closes
    CEngineAccess(const CEngineAccess&) = delete;
    CEngineAccess& operator=(const CEngineAccess&) = delete;

    // Starts the engine link and allocates the process's engine object; this object becomes the
    // process's Current(). 0 on success (also when already open), else the engine's code, and
    // nothing stays open. Only one object of the process may be open at a time
    // (ERROR_ALREADY_INITIALIZED). pLinkFailed (may be null) tells whether the engine link
    // itself (JbrInitControl) failed rather than the allocation of the engine object.
    DWORD Open(bool* pLinkFailed = NULL);
    // Starts opening while the caller goes on: the engine link, and the engine object allocated on
    // a thread of the engine library (JbrStartAllocateControl). The next Open finishes it and
    // answers as it would have alone; Close finishes and closes one that was never opened.
    void BeginOpen();
    // Makes an engine object that another owner opened and keeps (a test's engine) this object's
    // and the process's Current() one, without taking it over: Close gives it back as it was,
    // neither released nor its link ended. 0, ERROR_INVALID_PARAMETER for null, or
    // ERROR_ALREADY_INITIALIZED while this or another object of the process is open.
    DWORD Attach(CControl* control);
    // Releases the engine object and ends the engine link (an attached one is only let go);
    // Current() is null afterwards.
    void Close();
    bool IsOpen() const { return m_control != NULL; }

    // The engine object for every engine call; null while closed.
    CControl* Control() const { return m_control; }

    // Registers the process's notification handler on the engine object (null removes it).
    void SetNotification(JbrNotificationCallback handler);
    // Registers it as SetNotification does without waiting for the engine's connection, which is
    // made meanwhile (the handler hears the events from then on); the next SetNotification waits
    // for it.
    void StartNotification(JbrNotificationCallback handler);

    // Saves the job that a page filled (CJobScript::SaveScript: a script without a path gets a new
    // name, path receives the full path). 0, or the job-script library's code.
    DWORD SaveJob(CJobScript& script, CString& path);
    // Saves the job and asks the engine to run it now. jobId (may be null) receives the engine's
    // job number. 0, the job-script library's code when the script cannot be saved (nothing is
    // started), ERROR_NOT_READY while closed, else the engine's code.
    DWORD StartJob(CJobScript& script, long* jobId = NULL);

    // The open object of this process, null when there is none.
    static CEngineAccess* Current();
    // The engine object of the open object of this process, null when there is none.
    static CControl* CurrentControl();

private:
    CControl* m_control;
    bool m_attached;  // m_control belongs to someone else
    bool m_begun;     // BeginOpen started the link (m_beginRc its answer) and, when it
                      // succeeded, the allocation m_pending unless that failed to start
    DWORD m_beginRc;
    JBR_ALLOCATION* m_pending;
};
