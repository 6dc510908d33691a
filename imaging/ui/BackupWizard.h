#pragma once
// The backup wizard, a pane of the main window: its sheet holds three embedded pages over one
// placeholder (introduction, selection of what to image and where, progress) with Back, Next,
// Cancel and Help below them. The selection goes into the engine link; the progress page starts
// the image on the engine worker thread and follows it.
#include <afxcmn.h>
#include <string>
#include "WizardSheet.h"
#include "drdiag.h"

class DlgBackupSheet;

typedef SheetPage<DlgBackupSheet> BackupPage;

class BackupPageIntro : public IntroPage
{
public:
    explicit BackupPageIntro(DlgBackupSheet* pSheet);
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
    StyleText m_title;
    CImageList m_images;
    bool m_bPrepared;
    CString m_extension;
    DeviceList m_devices;
};

class BackupPageProcess : public ProgressPage
{
public:
    explicit BackupPageProcess(DlgBackupSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;

    void ShowSummary();
    void StartJob();
    void OnTimerTick() override;
    void OnJobDone() override;

private:
    DlgBackupSheet* m_pSheet;
    CString m_typeText, m_source, m_kindText, m_compressText, m_verifyText;
    bool m_bSecondPhase, m_bFirstDone, m_bSecondDone;
};

class DlgBackupSheet : public WizardSheet
{
public:
    DlgBackupSheet();
    void PrepareSelectPage() override;
    BackupPageSelect& GetSelectPage() { return m_select; }
    BackupPageProcess& GetProcessPage() { return m_process; }

protected:
    void ResetSelection() override { m_select.Reset(); }

private:
    BackupPageIntro m_intro;
    BackupPageSelect m_select;
    BackupPageProcess m_process;
};
