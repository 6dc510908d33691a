#pragma once
// The imaging tool's main window: round buttons down its left side switch between the panes to
// their right (welcome, backup wizard, restore wizard, boot media); the last button ends the
// tool. While a job runs (the application is busy) panes are not switched and the window does
// not close.
#include <afxdialogex.h>
#include "BackupWizard.h"
#include "bootmedia/BootMediaSheet.h"
#include "DlgWelcome.h"
#include "RestoreWizard.h"
#include "RoundButton.h"

class CRekovoDlg : public CDialogEx
{
public:
    enum { kPanes = 4 };
    explicit CRekovoDlg(CWnd* pParent = NULL);
    ~CRekovoDlg() override;

    // A pane the window switches to with button 1001 + index (0 welcome, 1 backup, 2 restore,
    // 3 boot media); set before the window is created. A button without a pane is disabled.
    void SetPane(int nIndex, CWnd* pPane, UINT nTemplate);
    CWnd* GetCurrentPane() const { return m_pCurrent; }
    DlgWelcome& GetWelcome() { return m_welcome; }
    DlgBackupSheet& GetBackupSheet() { return m_backup; }
    DlgRestoreSheet& GetRestoreSheet() { return m_restore; }
    DlgBootMediaSheet& GetBootMediaSheet() { return m_bootMedia; }
    // Moves a pane right of the button column and sizes its frame; the pane's size becomes the
    // wizard area.
    void PlacePane(CWnd* pPane);
    void ShowPane(int nIndex);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnClose();
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    DlgWelcome m_welcome;
    DlgBackupSheet m_backup;
    DlgRestoreSheet m_restore;
    DlgBootMediaSheet m_bootMedia;
    CWnd* m_panes[kPanes];
    UINT m_templates[kPanes];
    CRoundButtonTheme m_theme;
    CRoundButton2 m_buttons[5];
    HICON m_hIcon;
    CWnd* m_pCurrent;
};
