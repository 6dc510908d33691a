#pragma once
// The restore wizard, a pane of the main window: an introduction, the selection page (an image
// file, its disks and volumes, and either one source and one target on this computer or, in
// file-target mode, several sources and a new image file) and the progress page that runs the
// restore on the engine worker thread and follows it.
#include <afxcmn.h>
#include <string>
#include "WizardSheet.h"
#include "drdiag.h"

class DlgRestoreSheet;

typedef SheetPage<DlgRestoreSheet> RestorePage;

class RestorePageIntro : public IntroPage
{
public:
    explicit RestorePageIntro(DlgRestoreSheet* pSheet);
};

class RestorePageSelect : public RestorePage
{
public:
    explicit RestorePageSelect(DlgRestoreSheet* pSheet);
    ~RestorePageSelect() override;
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

    // Opens the image at path as the image button does after its file dialog.
    void OpenImage(const CString& path);
    void SetSingleSelect(bool bSingle);
    void LoadImageContents();
    void PrepareTargets();
    void OnFileTargetToggled();
    void BuildSourceSelection();
    void BuildTargetSelection();
    bool TargetInUse();
    bool Validate();
    // The index of the chosen source in the image's volumes (volume source) or disks (disk
    // source); -1 when the image has no such entry.
    int SourceIndex() const;
    void Reset();
    bool IsSingleSelect() const { return m_bSingle; }

    // What the progress page reads.
    CString m_imagePath, m_targetFile, m_sourceText, m_targetText;
    int m_nMir, m_nFileTarget;
    int m_nSourceKind, m_nTargetKind;  // 0 disk, 1 volume
    CTreeCtrl m_imageTree, m_targetTree;

protected:
    BOOL OnInitDialog() override;
    bool OwnColors(UINT id) const override;
    afx_msg void OnBrowseImage();
    afx_msg void OnBrowseTargetFile();
    afx_msg void OnMirClicked();
    afx_msg void OnFileTargetClicked();
    afx_msg void OnImageSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTargetSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnTreeKey(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg LRESULT OnCheckMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReadControls();
    void ShowControls(bool bInitial);
    void ShowItemText(UINT nLabel, HTREEITEM item);
    void ShowMessage(const CString& text);
    CString InitialFolder() const;
    StyleText m_title;
    CImageList m_images;
    DR_IMAGE_INFO* m_pInfo;
    bool m_bSingle, m_bPrepared;
    std::wstring m_sourceId;
    ULONGLONG m_nSourceSize, m_nTargetSize;
    DeviceList m_devices;
};

class RestorePageProcess : public ProgressPage
{
public:
    explicit RestorePageProcess(DlgRestoreSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;

    void ShowSummary();
    void StartJob();
    void OnTimerTick() override;
    void OnJobDone() override;

private:
    DlgRestoreSheet* m_pSheet;
    CString m_source, m_target, m_optionText;
    bool m_bFileTarget, m_bComplete, m_bNoJob;
};

class DlgRestoreSheet : public WizardSheet
{
public:
    DlgRestoreSheet();
    RestorePageSelect& GetSelectPage() { return m_select; }
    RestorePageProcess& GetProcessPage() { return m_process; }

protected:
    void ResetSelection() override { m_select.Reset(); }

private:
    RestorePageIntro m_intro;
    RestorePageSelect m_select;
    RestorePageProcess m_process;
};
