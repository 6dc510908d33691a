#pragma once
// The start-up wizard's first pages: the welcome page (go on or leave), the main page (back up,
// restore, change a job), the job-kind page (local, image, online, copy) and the opener (the
// jobs the wizard wrote before: open, delete). A tile click stores the choice and moves the
// wizard on at once; where it leads is the wizard's decision.
#include "CEmbeddedDialog.h"
#include "CTileCtrl.h"
#include "StyleText.h"
#include <afxcmn.h>

class CSuperWiz;
class CBackupSettings;

// A page of tiles with a title; the tiles' images are the application's tile images.
class CSWizTilePage : public CEmbeddedDialog
{
public:
    CSWizTilePage(UINT nTemplate, UINT nTilesId, UINT nTitleId, CSuperWiz* pWizard);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }
    CTileCtrl& Tiles() { return m_tiles; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // A tile of the page was activated (its item data); the page stores the choice.
    virtual void OnTileActivated(DWORD_PTR dwData) = 0;
    virtual void FillTiles() = 0;
    virtual void InitTexts() = 0;
    void AddTile(UINT nTitle, UINT nText, DWORD_PTR dwData);
    // The check box of the start-up setting: its state written as StartupWizard.
    void OnStartupWizardCheck(UINT nCheckId);
    // The check box shows the application's setting whenever the page is shown.
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()
    UINT m_nCheckId;  // 0: the page has no start-up box

    CSuperWiz* m_pWizard;
    CTileCtrl m_tiles;
    BOOL m_bAnchorsAdded;
    StyleText m_title;
    UINT m_nTilesId;
    UINT m_nTitleId;
};

class CSWizExecWelcome : public CSWizTilePage
{
public:
    explicit CSWizExecWelcome(CSuperWiz* pWizard);
    int m_nChoice;  // 0 go on, 1 leave

protected:
    void OnTileActivated(DWORD_PTR dwData) override;
    void FillTiles() override;
    void InitTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CSWizExecMain : public CSWizTilePage
{
public:
    explicit CSWizExecMain(CSuperWiz* pWizard);
    BOOL OnSetActive() override;
    int m_nChoice;  // 0 new backup job, 1 open a job, 2 restore

protected:
    void OnTileActivated(DWORD_PTR dwData) override;
    void FillTiles() override;
    void InitTexts() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CSWizExecBackup : public CSWizTilePage
{
public:
    explicit CSWizExecBackup(CSuperWiz* pWizard);
    BOOL OnSetActive() override;

protected:
    void OnTileActivated(DWORD_PTR dwData) override;
    void FillTiles() override;
    void InitTexts() override;
};

// The jobs of the wizard's script folder with their kinds; opens the chosen one into the
// wizard's job, or deletes it with its schedule.
class CSWizExecOpener : public CEmbeddedDialog
{
public:
    struct Entry
    {
        CString strPath;
        int nKind;
    };
    CSWizExecOpener(CSuperWiz* pWizard, CBackupSettings* pSelection);
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override { return 1; }

    // The kind of the job in a script file: 1 local backup, 2 online backup, 3 copy, 4 disaster
    // recovery, 0 none of these.
    static int ClassifyScript(LPCTSTR lpszPath);
    void FillList();
    void DeleteSelected();
    CListCtrl& List() { return m_list; }
    int Selected() const { return m_nSelected; }
    const CArray<Entry, const Entry&>& Entries() const { return m_entries; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSuperWiz* m_pWizard;
    CBackupSettings* m_pSelection;
    CListCtrl m_list;
    StyleText m_title;
    BOOL m_bAnchorsAdded;
    int m_nSelected;
    CArray<Entry, const Entry&> m_entries;
};
