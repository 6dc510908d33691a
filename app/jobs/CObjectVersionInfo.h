#pragma once
// The version dialog of the restore pane (template 3600): every stored version of one file, from
// the open store and from the online medium, with check boxes for the versions to restore. The
// checks are kept per file in "verinfo.tmp" (a section named with the file's path: cnt, max and
// "Version.<row>" = the backup time of each checked row), read when the dialog opens and written on
// OK; the engine's restore reads them.
#include <afxwin.h>
#include <afxcmn.h>
#include "VyxEngine.h"

class CObjectVersionInfo : public CDialog
{
public:
    CObjectVersionInfo(SdsStore store, const SdsId& objectId, LPCTSTR lpszPath, DWORD dwOnlineDevice, LPCTSTR lpszOnlineMedia,
                       DWORD dwNasDevice, DWORD nChosenTime, CWnd* pParent);

    // Adds a row unless its backup time is listed already or newer than the chosen time.
    void AddRow(LONGLONG nBackup, LONGLONG nModify, LONGLONG nSize, LPCTSTR lpszDevice, LPCTSTR lpszMedia, LPCTSTR lpszSession);
    void ReadChecks();
    // FALSE when "verinfo.tmp" refused the file's section (the choice is kept, the dialog stays).
    BOOL WriteChecks();

    CListCtrl m_list;
    BOOL m_bSelected;       // in: the file is marked; out: it stays marked
    int m_nDefaultRow;         // the version the open store shows (what a restore takes by default)
    LONGLONG m_nDefaultTime;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void ListVersions(CControl* pEngine, SdsStore store, const SdsId& id, LPCTSTR lpszPath, LPCTSTR lpszDevice, bool bStopAtZero);

    SdsStore m_store;
    DWORD m_dwOnlineDevice;
    CString m_strOnlineMedia;
    DWORD m_dwNasDevice;
    SdsId m_id;
    CString m_strPath;
    DWORD m_nChosenTime;
};
