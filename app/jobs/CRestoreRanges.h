#pragma once
// The range dialog of the restore pane (template 4212): off, or one of the three range types of
// the engine (JBR_RANGE_*) anchored at one of the folder's backup times. It reads and writes the
// pane's range choice; the pane writes "rnginfo.tmp" after OK.
#include <afxwin.h>
#include "VyxEngine.h"

class CRestoreSettings;

class CRestoreRanges : public CDialog
{
public:
    CRestoreRanges(SdsStore store, const SdsId& objectId, LPCTSTR lpszPath, CRestoreSettings* pPane, CWnd* pParent);

    // Reads the folder's backup times into the pane's list (newest first in the list box).
    void LoadVersions();

    BOOL m_bVersionsLoaded;
    int m_nMode;
    int m_nType;
    DWORD m_nDateLow;
    DWORD m_nDateHigh;
    CListBox m_list;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void FillList();
    void ShowRangeControls();

    CRestoreSettings* m_pPane;
    SdsStore m_store;
    SdsId m_id;
    CString m_strPath;
};
