#pragma once
// The start view of the main window: on the left a task panel with the newest job logs, the
// earliest schedules, the options and help (topped by the product's logo button, with a web panel
// at its foot when the machine is on line); on the right the advanced start page with the tiles.
// Another program can put a page in the web panel with WM_COPYDATA (an http or https address).
// A refresh reads the engine's logs and schedules in steps, one batch per posted message, so the
// view paints at once (an empty list says it is loading) and answers input while it reads; the
// view's first refresh reads the first batch of each at once, so short lists are filled in its
// first paint.
#include <memory>
#include <vector>
#include "CEmbeddedPageSet.h"
#include "CLogoButtonST.h"
#include "CViewFramework.h"
#include "CWelcomeViewAdvance.h"
#include "CustomTaskPanelTheme.h"
#include "HtmlDlg.h"
#include "VyxEngine.h"
#include "XTPTaskPanel.h"

class CControl;

class CWelcomeView : public CViewFramework, public IDownloadTarget
{
    DECLARE_DYNAMIC(CWelcomeView)
public:
    enum { kShown = 4, kKept = 10, kScheduleKept = 5, kReadsPerStep = 16 };
    // Icons of the panel's image list.
    enum { ICON_SUCCESS, ICON_WARNING, ICON_ERROR, ICON_OPTIONS, ICON_DEFAULT, ICON_SCHEDULE_IDLE,
           ICON_SCHEDULE_RUNNING, ICON_SCHEDULE_PAUSED, ICON_COUNT };

    CWelcomeView();
    ~CWelcomeView() override;

    void InitializeView() override;
    void NewScript() override {}
    void Refresh() override;
    BOOL RefreshesWhenMade() const override { return TRUE; }
    void OnFrameClosing() override;
    BOOL LoadScript(LPCTSTR, CJobScript*) override { return TRUE; }
    BOOL SaveScript(LPCTSTR) override { return FALSE; }
    void GetScriptPath(CString& strPath) override { strPath.Empty(); }
    void OnOptionsChanged() override {}
    BOOL IsAvailable() override { return TRUE; }

    // Shows an address in the web panel (made on first use).
    void ShowPage(const CString& strAddress);
    // The action of a panel item (what a click on it does).
    void OnItemClick(CXTPTaskPanelGroupItem* pItem);

    CXTPTaskPanel& Panel() { return m_panel; }
    CWelcomeViewAdvance& Advance() { return m_advance; }
    // The start page's download of the virus definitions.
    void DownloadFiles() override;
    HtmlDlg* WebPanel() const { return m_pWeb.get(); }
    bool IsWebPanelOn() const { return m_bWebPanel; }
    // The index in the panel's image list of one of the icons above (-1 when it was not made).
    int IconIndex(int nIcon) const { return nIcon >= 0 && nIcon < ICON_COUNT ? m_nIcon[nIcon] : -1; }
    // Whether a refresh is still reading the engine (its lists are filled when it ends).
    bool IsLoading() const { return m_load.phase != LOAD_IDLE; }

    // Whether the machine is on line (InternetGetConnectedState); tests set it.
    typedef BOOL (*OnlineCheck)();
    static OnlineCheck SetOnlineCheck(OnlineCheck pfn);

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
    afx_msg LRESULT OnTaskPanelNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnLoadStep(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    enum LoadPhase { LOAD_IDLE, LOAD_LOGS, LOAD_SCHEDULES };
    // What a refresh has read so far.
    struct Load
    {
        LoadPhase phase = LOAD_IDLE;
        unsigned generation = 0;  // a newer refresh drops the steps of an older one
        long logCursor = 0;
        int scheduleIndex = 0;
        std::vector<JBR_LOG_INFO> logs;                       // newest first, at most kKept
        std::vector<std::unique_ptr<JBR_SCHEDULE>> schedules;  // earliest first, at most kScheduleKept
    };

    void StartLoad();
    bool ReadLogs(int nReads);
    bool ReadSchedules(int nReads);
    void FillLogs();
    void FillSchedules();
    // One batch of the list being read; a list read to its end is shown and the next begun.
    // False once both lists are shown.
    bool LoadStep();
    void LayoutColumn();
    void StartWebPanel();
    // The parts the first picture does without, made once the first refresh after InitializeView
    // has read the lists: the tooltip, and the web panel when the machine is on line (the check
    // loads the internet library).
    void BuildRest();
    // The panel's image list: drawn on a thread of its own (StartImages) while the view is made,
    // taken over by BuildImages (which draws it itself when no thread could be started).
    void BuildImages();
    void StartImages();
    static DWORD WINAPI MakeImages(void* pView);

    CToolTipCtrl m_tooltip;
    bool m_bAnchorsAdded;
    std::unique_ptr<CCustomTaskPanelExplorerTheme> m_pTheme;
    bool m_bWebPanel;
    CXTPTaskPanel m_panel;
    CLogoButtonST m_logo;  // 3034
    COLORREF m_clrBack;
    CXTPTaskPanelGroup* m_pLogs;
    CXTPTaskPanelGroup* m_pSchedules;
    CXTPTaskPanelGroup* m_pOptions;
    CXTPTaskPanelGroup* m_pHelp;
    CWelcomeViewAdvance m_advance;
    CEmbeddedPageSet m_pages;
    CImageList m_images;
    int m_nIcon[ICON_COUNT];
    HANDLE m_hImageThread;
    HIMAGELIST m_hMadeImages;      // drawn by MakeImages, not yet taken over
    int m_nMadeIcon[ICON_COUNT];
    bool m_bGrow;
    bool m_bRestPending;  // BuildRest follows the refresh under way
    std::unique_ptr<HtmlDlg> m_pWeb;
    CString m_strQuery;
    Load m_load;
};
