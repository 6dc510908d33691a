#pragma once
// The backup wizard, a pane of the main window: its sheet holds three embedded pages over one
// placeholder (introduction, selection of what to image and where, progress) with Back, Next,
// Cancel and Help below them. The selection goes into the engine link; the progress page starts
// the image on the engine worker thread and follows it.
#include <afxcmn.h>
#include <string>
#include "CEmbeddedDialog.h"
#include "CEmbeddedPageSet.h"
#include "CResizeDialog.h"
#include "StyleText.h"
#include "drdiag.h"

class DlgBackupSheet;

// What every page of the wizard shares: the owner sheet, the background, Enter and Escape
// ignored.
class BackupPage : public CEmbeddedDialog
{
public:
    BackupPage(UINT nTemplate, DlgBackupSheet* pSheet);
    BOOL ExchangePageData(BOOL) override { return TRUE; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnInitDialog() override;
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    // Controls that keep their own colours (the tree and lists of the selection page).
    virtual bool OwnColors(UINT) const { return false; }
    DECLARE_MESSAGE_MAP()

    DlgBackupSheet* m_pSheet;
    COLORREF m_back;
    CBrush m_brush;
    bool m_bAnchored;
};

class BackupPageIntro : public BackupPage
{
public:
    explicit BackupPageIntro(DlgBackupSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;

protected:
    BOOL OnInitDialog() override;

private:
    StyleText m_title;
};

class BackupPageSelect : public BackupPage
{
public:
    explicit BackupPageSelect(DlgBackupSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void PrepareSources();
    void FillDriveTree();
    void BuildSelection();
    bool Validate();
    void Reset();
    void OnBackupTypeChanged();
    void OnTargetChanged();
    // The kind of an image file: its image type (0, 1, 2), -1 when it cannot be read.
    int GetBaseImageType();

    // What the progress page reads.
    CString m_description, m_target, m_base;
    int m_nVerify, m_nCompress, m_nBackupType, m_nImageType;
    bool m_bNetwork;
    CString m_domain, m_user, m_password;
    CTreeCtrl m_tree;

protected:
    BOOL OnInitDialog() override;
    bool OwnColors(UINT id) const override;
    afx_msg void OnBrowseTarget();
    afx_msg void OnBrowseBase();
    afx_msg void OnCredentials();
    afx_msg void OnOptions();
    afx_msg void OnTypeSelChange();
    afx_msg void OnKindSelChange();
    afx_msg void OnTargetEdit();
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKey(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCheckMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ShowMessage(const CString& text);
    void ReleaseDevices();
    StyleText m_title;
    CImageList m_images;
    bool m_bPrepared;
    CString m_extension;
    ULONG m_nDisks, m_nVolumes;
    DR_DISK* m_pDisks;
    DR_VOLUME* m_pVolumes;
};

class BackupPageProcess : public BackupPage
{
public:
    explicit BackupPageProcess(DlgBackupSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    void ShowSummary();
    void StartJob();
    void OnTimerTick();
    static void JobDoneCallback(void* pContext);
    void OnJobDone();
    LONG GetState() const { return m_nState; }
    DWORD GetElapsed() const { return m_nElapsed; }
    // The abort's question (tests answer it).
    void AbortJob();

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnAbort();
    afx_msg LRESULT OnDoneMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    StyleText m_title;
    CRichEditCtrl m_summary;
    CProgressCtrl m_progress;
    CString m_status, m_typeText, m_source, m_kindText, m_compressText, m_verifyText;
    UINT_PTR m_nTimer;
    volatile LONG m_nState;
    LONG m_nLastPercent;
    DWORD m_nElapsed;
    __time64_t m_startTime;
    bool m_bSecondPhase, m_bFirstDone, m_bSecondDone;
};

class DlgBackupSheet : public CResizeDialog
{
public:
    DlgBackupSheet();
    void UpdateButtons();
    void EnableButtons(bool bEnable);
    void SetRestartReady();
    void SetStatusText(const CString& text);
    void HideStatus();
    virtual void PrepareSelectPage();
    int GetCurrentIndex() const { return m_nCurrent; }
    BackupPageSelect& GetSelectPage() { return m_select; }
    BackupPageProcess& GetProcessPage() { return m_process; }
    CEmbeddedPageSet& GetPageSet() { return m_pages; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnBack();
    afx_msg void OnNext();
    afx_msg void OnSheetCancel();
    afx_msg void OnHelp();
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    CEmbeddedPageSet m_pages;
    COLORREF m_back;
    CBrush m_brush;
    bool m_bAnchored;
    int m_nCurrent, m_nCount;
    BackupPageIntro m_intro;
    BackupPageSelect m_select;
    BackupPageProcess m_process;
};
