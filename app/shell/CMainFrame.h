#pragma once
// The main window: a toolkit frame with a ribbon whose tabs are the application's views, a
// status bar (quota progress, quota text, branding), the skin, the remembered position and the
// orderly close that waits for running engine notifications. It owns the list of views, decides
// which of them get a tab, switches between them and routes the file commands' captions and
// enabling to the active view.
#include "XTToolkitPro.h"
#include "CViewFramework.h"
#include <initializer_list>

class CMainFrame : public CXTPFrameWnd
{
    DECLARE_DYNCREATE(CMainFrame)
public:
    enum { kMaxViews = 32 };

    CMainFrame();
    ~CMainFrame() override;

    // Views
    // Registers the view and gives it its tab. With bCreateNow FALSE its window is made (and the
    // view initialised) only when it is first shown or asked for by FindView, so that a start
    // builds only the view it shows; the frame deletes a view it never made.
    BOOL AddView(CViewFramework* pView, BOOL bCreateNow = TRUE);
    // Registers the views in their order as AddView(pView, FALSE) does, and builds the tabs once
    // for all of them; FALSE when one could not be registered.
    BOOL AddViews(std::initializer_list<CViewFramework*> views);
    void RebuildTabs();
    BOOL ActivateView(CViewFramework* pView);
    BOOL ActivateViewAt(int nPosition) { return ActivateView(GetViewAt(nPosition)); }
    BOOL ActivateViewById(int nViewId) { return ActivateView(FindView(nViewId)); }
    int FindViewIndex(int nViewId);
    // The view of the id, its window made first when it has none yet.
    CViewFramework* FindView(int nViewId);
    // The view of the id only when its window exists (a view not yet made has nothing to refresh:
    // it reads everything when it is made).
    CViewFramework* FindMadeView(int nViewId);
    CViewFramework* GetCurrentView();
    int GetCurrentIndex() const { return m_nCurrent; }
    CViewFramework* GetViewAt(int nPosition);
    int GetVisibleCount() const { return m_nVisible; }
    void PostClose();

    // The application-wide options sheet on the default job script; after OK the defaults are
    // saved, every view hears OnOptionsChanged and the engine is told (notification 107).
    void ShowGlobalOptions();

    // Status bar
    void ShowQuotaProgress(BOOL bShow);
    void ShowQuotaText(BOOL bShow);
    void ShowBrandingPane(BOOL bShow);
    BOOL IsPaneShown(UINT nPaneId) const;
    void SetQuotaText(LPCTSTR lpszText);
    void SetQuotaDevice(LPCTSTR lpszName) { m_strQuotaDevice = lpszName; }
    void GetQuotaDevice(CString& strName) const;
    // The quota text pane's width for the status bar's width (pane 1000 shown or not).
    void LayoutQuotaPane();

    CXTPStatusBar* GetStatusBar() { return &m_wndStatusBar; }
    CXTPRibbonBar* GetRibbonBar() const { return m_pRibbonBar; }
    CSize GetMinTrackSize() const { return CSize(m_nMinTrackWidth, m_nMinTrackHeight); }
    // TRUE while the close procedure runs (a second WM_CLOSE then does nothing).
    BOOL IsClosing() const { return m_bClosing; }

    // The skin settings as read from "$prefix$config.ini", with their defaults.
    struct SkinSettings
    {
        CString strSkin, strSkinSection, strImages, strImagesSection;
    };
    static SkinSettings ReadSkinSettings();
    static void ApplySkin();

    // Window placement in the application profile, section "Window".
    void RestoreWindowPosition();
    void SaveWindowPosition();
    // The close procedure (WM_CLOSE, WM_ENDSESSION); FALSE when a question or a save kept the
    // frame open.
    BOOL CloseProcedure();

    // Messages registered by the application: TerminateApp, Activate, WM_KESTRKVO_PERCENTDONE.
    static UINT GetPercentDoneMessage();

    // The help: the application's help address opened with the shell; when nothing opens it,
    // one message says so and names the address. Every help command and link ends here.
    void ShowHelp();
    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL CreateRibbon();

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnClose();
    afx_msg BOOL OnQueryEndSession();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    afx_msg void OnUpdateFileNew(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileOpen(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRunScript(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSave(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSaveAs(CCmdUI* pCmdUI);
    afx_msg void OnAppExit();
    afx_msg void OnRefresh();
    afx_msg void OnGlobalOptions();
    afx_msg void OnWebProductInfo();
    afx_msg void OnWebSupport();
    afx_msg void OnWebUpdates();
    afx_msg void OnHelp();
    afx_msg void OnDownloadFiles();
    afx_msg void OnImportMedia();
    afx_msg LRESULT OnCustomizationReset(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTerminateApp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActivateApp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPercentDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnNotificationActions(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void UpdateSaveCommand(CCmdUI* pCmdUI, BOOL bSaveAs);
    // Puts the view in the first free place of the list, its window waiting for its first show.
    BOOL RegisterView(CViewFramework* pView);
    // Makes the window of a registered view that waits for it and initialises the view.
    BOOL MakeView(CViewFramework* pView);

    CViewFramework* m_registered[kMaxViews];
    BOOL m_bWaiting[kMaxViews];  // registered, its window not made yet
    CViewFramework* m_visible[kMaxViews];
    int m_nVisible;
    int m_nCurrent;
    int m_nMinTrackWidth;
    int m_nMinTrackHeight;
    CString m_strQuotaDevice;
    CXTPRibbonBar* m_pRibbonBar;
    CXTPStatusBar m_wndStatusBar;
    BOOL m_bCreating;
    BOOL m_bClosing;
};

// Posted to the frame when engine notifications queued view actions for the UI thread.
#define WM_VYX_NOTIFICATION_ACTIONS (WM_APP + 0x310)
