#pragma once
// The base of every view of the main window (one per ribbon tab): a resizable form made from
// the dialog template whose id is the view's id. It tells the frame its identity, tab caption
// and whether it is offered, gives the captions of the file commands, opens, saves and names its
// job script, keeps the modified flag, and hears of its initialisation, activation, refreshes,
// changed options and the frame's close.
#include "CResizeFormView.h"

class CJobScript;
class CMainFrame;

class CViewFramework : public CResizeFormView
{
    DECLARE_DYNAMIC(CViewFramework)
public:
    // The form of template nViewId; nResizeFlags are or-ed with 8 (no minimum of its own).
    CViewFramework(int nViewId, int nTabCaptionId, int nTabOrder, UINT nResizeFlags);

    void OnInitialUpdate() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    virtual void GetScriptFolder(CString& strFolder);
    virtual void GetNewCommandText(CString& strText);
    virtual void GetOpenCommandText(CString& strText);
    virtual void GetRunCommandText(CString& strText);
    virtual void GetSaveCommandText(CString& strText);
    virtual void GetSaveAsCommandText(CString& strText);
    virtual void InitializeView() = 0;
    virtual void NewScript() = 0;
    virtual void Refresh() = 0;
    // TRUE for a view whose InitializeView ends with its own Refresh: one just made needs none
    // more.
    virtual BOOL RefreshesWhenMade() const { return FALSE; }
    virtual void OnViewActivated() {}
    virtual void OnFrameClosing() {}
    virtual BOOL LoadScript(LPCTSTR lpszPath, CJobScript* pScript);
    virtual BOOL SaveScript(LPCTSTR lpszPath);
    virtual BOOL CanSaveScript() { return TRUE; }
    virtual void GetScriptPath(CString& strPath) { (void)strPath; }
    virtual void GetSuggestedFileName(CString& strName) { (void)strName; }
    // Ignored while the application fills a view (its loading flag); else stored, and the
    // window title follows.
    virtual void SetModified(BOOL bModified);
    virtual BOOL IsModified() { return m_bModified; }
    virtual void OnOptionsChanged() {}
    virtual int GetViewId() { return m_nViewId; }
    virtual int GetTabCaptionId() { return m_nTabCaptionId; }
    virtual int GetTabOrder() { return m_nTabOrder; }
    virtual BOOL IsAvailable() { return TRUE; }
    virtual void OnPaneChanged(int nPane) { (void)nPane; }

    // Written by the frame when it rebuilds the tabs.
    int m_nTabPosition;

    // The string ids of the five file commands' captions.
    struct CommandTextIds
    {
        UINT nNew, nOpen, nRun, nSave, nSaveAs;
    };

protected:
    // A view whose file commands name its job kind gives their captions here (the framework's
    // general captions otherwise).
    void SetCommandTexts(const CommandTextIds& ids) { m_commandTexts = ids; }

    CommandTextIds m_commandTexts;
    int m_nViewId;
    int m_nTabCaptionId;
    int m_nTabOrder;
    BOOL m_bModified;
};

// Where the framework reaches the application: the loading flag, the job-script folder and the
// title refresh. The application object registers itself; tests may register their own.
class IViewFrameworkHost
{
public:
    virtual ~IViewFrameworkHost() {}
    virtual BOOL IsLoading() const = 0;
    virtual void SetLoading(BOOL bLoading) = 0;
    virtual CString GetScriptFolder() const = 0;
    virtual void RefreshWindowTitle() = 0;
};
IViewFrameworkHost* GetViewFrameworkHost();
void SetViewFrameworkHost(IViewFrameworkHost* pHost);

// What the engine notification dispatcher asks of two views beyond the framework: the Restore
// view's media list is out of date; the Status view gets a job message (its status texts and
// second progress bar). Those views derive from these too.
class IMediaChangedTarget
{
public:
    virtual ~IMediaChangedTarget() {}
    virtual void SetMediaChanged() = 0;
};
class IJobMessageTarget
{
public:
    virtual ~IJobMessageTarget() {}
    virtual void OnJobMessage(int nCode, LPCTSTR lpszText) = 0;
    // The percentage of a scripted image job (WM_KESTRKVO_PERCENTDONE).
    virtual void SetDrPercent(int nPercent) = 0;
};

// The Backup view hears of a new default device (the online device, when the application sets
// it as the default): a view whose script has no path yet takes the default script's device
// (DeviceName, DeviceClassId, DeviceUnit, DeviceId) and shows it again.
class IDefaultDeviceTarget
{
public:
    virtual ~IDefaultDeviceTarget() {}
    virtual void TakeDefaultDevice(const CJobScript& defaults) = 0;
};

// The Welcome view's start page downloads the virus definitions on the frame's download command.
class IDownloadTarget
{
public:
    virtual ~IDownloadTarget() {}
    virtual void DownloadFiles() = 0;
};

// What the program gives the shell, which builds neither views nor wizards itself: the views of
// the main window, the start-up wizard, the global options and the import of a medium. The
// program registers its parts before the application starts; tests may register their own. With
// none registered the frame has no views and the commands do nothing.
class IProgramParts
{
public:
    virtual ~IProgramParts() {}
    // Adds the main window's views to the frame in their fixed order (Welcome, Copy, Backup,
    // Restore, Logs, Schedule, Device, Delete, Status).
    virtual void AddViews(CMainFrame& frame) = 0;
    // Runs the start-up wizard to its end.
    virtual void RunStartupWizard() = 0;
    // Runs the global options on the default settings; IDOK when the user took them.
    virtual INT_PTR RunGlobalOptions(CJobScript& defaults, CWnd* pParent) = 0;
    // Asks for a medium and starts its import, followed in the Status view.
    virtual void ImportMedia() = 0;
};
IProgramParts* GetProgramParts();
void SetProgramParts(IProgramParts* pParts);
