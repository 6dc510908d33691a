#pragma once
// Step 2 of the disaster-recovery backup wizard: the job's name, the destination of its images
// (a device from the chooser or a typed path, with network credentials for a network path),
// full, differential or incremental imaging from a base image, the image type and the overwrite,
// compression and verification options. Next checks them and writes the sections "device" and
// "DR" of the wizard's job script.
#include <afxwin.h>
#include <functional>
#include "CEmbeddedDialog.h"

class CBackupSettings;

class CBackupDrWizNameDestination : public CEmbeddedDialog
{
public:
    explicit CBackupDrWizNameDestination(CBackupSettings* pOwner);

    BOOL ExchangePageData(BOOL bSave) override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    // The checks and fields of Next without the overwrite question and without moving on (the
    // wizard's Finish takes them from a page the step links skipped); FALSE after the message.
    BOOL StoreFields();
    void SetOverwrite(BOOL bOverwrite);

    // Asks the imaging tool for the image type of the base image (hand-off command 1) and shows
    // it in the image-type list; the stored image type follows too, and the list is disabled
    // for differential and incremental backups, so the list shows what the job gets.
    void QueryBaseImageType();
    void UpdateCredentialsButton();
    // Called whenever the typed name or destination changes (the wizard's summary follows them).
    void SetFieldsChangedHandler(std::function<void()> handler) { m_onFieldsChanged = handler; }

    // The page's values (the wizard's summary reads the first two).
    CString m_strName;
    CString m_strDestination;
    BOOL m_bOverwrite;
    CString m_strBaseImage;
    int m_nBackupType;
    CString m_strMediaExtension;
    int m_nImageType;
    BOOL m_bCompress;
    BOOL m_bVerify;
    BOOL m_bNetwork;
    CString m_strDomain;
    CString m_strUser;
    CString m_strPassword;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void InitControls();
    afx_msg void OnBrowseDevice();
    afx_msg void OnBrowseBaseImage();
    afx_msg void OnCredentials();
    afx_msg void OnCheckBox();
    afx_msg void OnBackupTypeChange();
    afx_msg void OnImageTypeChange();
    afx_msg void OnNameKillFocus();
    afx_msg void OnNameChange();
    afx_msg void OnDestinationChange();
    DECLARE_MESSAGE_MAP()

private:
    // The checks of Next (4094, 4119, the overwrite question when bAsk, 4005, 5021) and the fields.
    BOOL Store(BOOL bAsk);

    CBackupSettings* m_pOwner;
    std::function<void()> m_onFieldsChanged;
    BOOL m_bAnchors;
    CEdit m_destination;
    CEdit m_name;
    CEdit m_baseImage;
    CListBox m_backupTypes;
    CListBox m_imageTypes;
};
