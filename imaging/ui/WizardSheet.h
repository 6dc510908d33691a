#pragma once
// What the imaging tool's wizards share: a sheet (a pane of the main window) that holds its
// pages over one placeholder with Back, Next, Cancel and Help below them and a status line, the
// pages' background, and the progress page's job run (timer, elapsed time, abort, completion
// posted to the page's own thread, result texts). The backup and the restore wizard give their
// own control numbers.
#include <afxcmn.h>
#include <initializer_list>
#include <vector>
#include "CEmbeddedDialog.h"
#include "CEmbeddedPageSet.h"
#include "CResizeDialog.h"
#include "StyleText.h"
#include "drdiag.h"

class WizardSheet;

// Toggles a tree item's check box the way the selection pages do: a click on an item's state
// icon or the space key posts msg (the item in lParam) to the page, which then calls
// PropagateCheck. A disk's check goes to its volumes; an unchecked volume unchecks its disk.
void PostCheckOnClick(CWnd* pPage, CTreeCtrl& tree, UINT msg);
void PostCheckOnSpace(CWnd* pPage, CTreeCtrl& tree, const NMHDR* pNMHDR, UINT msg);
void PropagateCheck(CTreeCtrl& tree, HTREEITEM item);
// Inserts a disk (root, image 0) or a volume (child of parent, image 1) with its record as item
// data; bCheck gives the item an unchecked box.
HTREEITEM InsertDeviceItem(CTreeCtrl& tree, HTREEITEM parent, const std::wstring& text, const void* pRecord, bool bCheck);
// The 16 x 16 disk and volume icons of the language library.
void CreateDeviceImages(CImageList& images);

// This computer's disks and volumes as the engine lists them (its records, owned here).
class DeviceList
{
public:
    DeviceList() : m_nDisks(0), m_nVolumes(0), m_pDisks(NULL), m_pVolumes(NULL) {}
    ~DeviceList() { Release(); }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    void Release();
    // Empties the tree and fills it again: disks as roots, their volumes as children, each disk
    // expanded; bCheck gives every item a check box. An enumeration failure goes to the main log
    // and into a box as "<text nFailText> : <message>"; the tree keeps what was listed.
    void FillTree(CTreeCtrl& tree, bool bCheck, UINT nFailText);

    ULONG m_nDisks, m_nVolumes;
    DR_DISK* m_pDisks;
    DR_VOLUME* m_pVolumes;
};

// A page of a wizard: the background colour and its brush for every control but those that keep
// their own colours; Enter and Escape do nothing.
class WizardPage : public CEmbeddedDialog
{
public:
    WizardPage(UINT nTemplate, WizardSheet* pWizard);
    BOOL ExchangePageData(BOOL) override { return TRUE; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    virtual bool OwnColors(UINT) const { return false; }
    // A page title: StyleText, height 16, bold, RGB(0, 60, 127).
    void SetTitle(StyleText& title, UINT nId, UINT nText);
    DECLARE_MESSAGE_MAP()

    WizardSheet* m_pWizard;
    COLORREF m_back;
    CBrush m_brush;
    bool m_bAnchored;
};

// A page that knows its own kind of sheet.
template <class TSheet>
class SheetPage : public WizardPage
{
public:
    SheetPage(UINT nTemplate, TSheet* pSheet) : WizardPage(nTemplate, pSheet), m_pSheet(pSheet) {}

protected:
    TSheet* m_pSheet;
};

// An introduction: a title over a body of paragraphs; Next has the sheet prepare the next page
// and shows it.
class IntroPage : public WizardPage
{
public:
    struct Ids
    {
        UINT title, body, titleText;
        const wchar_t* activated;  // the debugger line of OnSetActive
        CString (*bodyText)();
    };
    IntroPage(UINT nTemplate, WizardSheet* pWizard, const Ids& ids);
    BOOL OnSetActive() override;
    int OnWizardNext() override;

protected:
    BOOL OnInitDialog() override;

private:
    Ids m_ids;
    StyleText m_title;
};

// The progress page's part that both wizards share.
class ProgressPage : public WizardPage
{
public:
    struct Ids
    {
        UINT title, intro, status, elapsed, progress, summary, abort;
        UINT titleText, abortText, askAbortText;
    };
    ProgressPage(UINT nTemplate, WizardSheet* pWizard, const Ids& ids);
    int OnWizardBack() override;

    LONG GetState() const { return m_nState; }
    DWORD GetElapsed() const { return m_nElapsed; }
    static void JobDoneCallback(void* pContext);
    // Asks nothing: the abort after the question's Yes (tests call it).
    void AbortJob();
    virtual void OnJobDone() = 0;
    virtual void OnTimerTick() = 0;

protected:
    BOOL OnInitDialog() override;
    // The introduction line, the summary (the application's normal font, grey background) and
    // emptied status and elapsed lines; when no job runs the sheet's status line shows
    // nReadyText and the bar is hidden.
    void ShowSummaryText(CString summary, UINT nIntroText, UINT nReadyText);
    // The common start of a job: the operation code, state 0, abort shown, the sheet's buttons
    // off, the bar at 0, the progress values reset, the timer started.
    void BeginJob(ULONG nOperation);
    // One timer tick of the elapsed line.
    void TickElapsed();
    // The common end: timer stopped, the result and error texts (nLogonText appended for the
    // logon-failure status when not 0), the status line, the abort button hidden, the sheet's
    // Start over, the application no longer busy.
    void EndJob(CString& resultText, CString& error, UINT nLogonText);
    CString StartText() const;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnAbort();
    afx_msg LRESULT OnDoneMessage(WPARAM, LPARAM);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

    Ids m_ids;
    StyleText m_title;
    CRichEditCtrl m_summary;
    CProgressCtrl m_progress;
    CString m_status;
    UINT_PTR m_nTimer;
    volatile LONG m_nState;
    LONG m_nLastPercent;
    DWORD m_nElapsed;
    __time64_t m_startTime;
};

class WizardSheet : public CResizeDialog
{
public:
    struct Ids
    {
        UINT back, next, cancel, help, status;
    };
    WizardSheet(UINT nTemplate, const Ids& ids);
    virtual void UpdateButtons();
    void EnableButtons(bool bEnable);
    void EnableNext(bool bEnable);
    // Cancel becomes Start over (and takes the focus when asked).
    void SetRestartReady(bool bFocus = false);
    void SetStatusText(const CString& text);
    void HideStatus();
    int GetCurrentIndex() const { return m_nCurrent; }
    CEmbeddedPageSet& GetPageSet() { return m_pages; }
    // What the introduction's Next does before the selection page shows.
    virtual void PrepareSelectPage() {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The pages in their order (set by the constructor).
    void SetPages(CEmbeddedDlg* pIntro, CEmbeddedDlg* pSelect, CEmbeddedDlg* pProcess);
    void SetPages(std::initializer_list<CEmbeddedDlg*> pages);
    // Cancel: the selection page goes back to its start.
    virtual void ResetSelection() = 0;
    void OnBack();
    virtual void OnNext();
    void OnSheetCancel();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

    Ids m_ids;
    CEmbeddedPageSet m_pages;
    COLORREF m_back;
    CBrush m_brush;
    bool m_bAnchored;
    int m_nCurrent, m_nCount;
    std::vector<CEmbeddedDlg*> m_pageList;
};
