#pragma once
// The restore selection pane: an embedded page (template 3593) over a host's placeholder in which
// the user picks what a restore job takes back. It owns the restore job's script and writes every
// choice into it at once: device, medium and session (or, in the single view, the point in time
// of the synthetic-restore medium), and the include and exclude marks of the object browser.
//
// Two modes: the media view lists every medium the engine knows, grouped by kind of device, with
// its sessions (the media list); the single view opens the synthetic-restore medium and lets a
// slider with a date list choose the point in time. Below either, the object browser shows the
// open store's folders (tree) and the objects of the current folder (list) with check pictures;
// on the online medium and in the single view it offers the version dialog and, on online
// folders, the range dialog.
//
// Nothing is read from the engine when the pane is made; the host's first activation loads it
// (Reset). Engine calls go through the application's engine object on the UI thread.
#include "CEmbeddedDialog.h"
#include "CMediaList.h"
#include "CSplitter.h"
#include "CJobScript.h"
#include "VyxEngine.h"
#include "XTToolkitPro.h"

#include <afxcmn.h>
#include <afxcoll.h>

class CViewFramework;

// Kinds of the media-tree nodes.
enum RestoreNodeKind
{
    NODE_ROOT = 0,
    NODE_GROUP = 1,
    NODE_MEDIUM = 2,
    NODE_SESSION = 3
};

// What a media-tree node stands for (the tree's user data).
class CRestoreNode : public CMediaTreeUserData
{
public:
    CRestoreNode(int kind, DWORD device, const SdsId& id, long volId, long setId)
        : nKind(kind), dwDevice(device), id(id), nVolId(volId), nSetId(setId) {}
    int nKind;
    DWORD dwDevice;  // device instance handle (media and sessions)
    SdsId id;        // the medium's or the session's identifier
    long nVolId;
    long nSetId;     // sessions: the backup time, also the number of the session's job log
};

// What a folder-tree item or object-list row of the browser stands for (its item data).
struct RestoreObject
{
    HTREEITEM hTreeItem;  // folder-tree items; NULL for rows
    DWORD dwStore;
    SdsId id;
    DWORD dwAttrib;
    LONGLONG nModifyTime;
    LONGLONG nSize;
    long nVersions;       // rows only
    CString strName;      // the object's name (rows: also the sort key of columns 0)
    CString strType;      // rows: the type name (column 2)
};

// One group of the media tree: device-type mask, caption, image.
struct RestoreDeviceGroup
{
    int nMask;
    UINT nCaptionId;  // 0: the built-in caption
    int nImage;
};

// Messages the pane sends its parent (wParam: the pane's control id).
#define WM_RESTORE_CHECKS_CHANGED (WM_APP + 4)

class CRestoreSettings : public CEmbeddedDialog
{
    DECLARE_DYNAMIC(CRestoreSettings)
public:
    enum { kGroupCount = 8, kSyntheticGroup = 7, kLatest = 0x7FFFFFFF };
    static const RestoreDeviceGroup s_groups[kGroupCount + 1];

    explicit CRestoreSettings(CViewFramework* pOwner = NULL);
    ~CRestoreSettings() override;

    void Create(CWnd* pParent, UINT nPlaceholderID);
    void SetDeviceControls(CWnd* pDeviceText, CWnd* pDeviceButton);
    void LoadScript(LPCTSTR lpszPath, CJobScript* pScript);
    DWORD SaveScript(CString& strPath);
    void GetScriptPath(CString& strPath);
    BOOL CheckSelection();
    void NewScript();
    void Reset();
    // The restore options the user chose (where restored files go, the overwrite rule, security,
    // empty folders, databases) stay for every later restore while the application runs: the
    // reset of the pane's job keeps them. KeepRestoreOptions takes them from the pane's job (the
    // options sheet's OK); ForgetRestoreOptions goes back to the defaults (tests).
    void KeepRestoreOptions();
    static void ForgetRestoreOptions();
    void SwitchView(BOOL bToMediaView);
    void ReadViewMode();
    BOOL IsViewModeRead() const { return m_bViewModeRead; }
    // Sets the media-changed flag and posts the showing of link 4530 to the pane's thread: safe
    // from an engine thread.
    void SetMediaChanged();
    void UpdateRefreshLink();
    int OpenCurrentSession();
    int OpenSession(DWORD dwDevice, const SdsId& mediaId, const SdsId& sessionId);
    int OpenTreeSession(HTREEITEM hItem);
    int SelectSession(long nVolId, long nSetId);
    void ReadSyntheticCutoff();
    void LoadMediaTree();
    void LoadDateList();

    // The object browser
    void ClearBrowse();
    void LoadFolders();
    void LoadFolderChildren(HTREEITEM hParent);
    void LoadFolderContents(HTREEITEM hItem);
    void ToggleFolder(HTREEITEM hItem);
    void ToggleRow(int nRow);
    void RefreshChecks();
    CString GetFolderPath(HTREEITEM hItem) const;
    CString GetRowPath(int nRow) const;
    // The check picture (1 to 4) of an object from the selection set's state.
    int GetCheckPicture(const CString& strPath, const CString& strName, DWORD dwAttrib, LONGLONG nSize) const;
    // TRUE when the version dialog was closed with OK (its checks kept in "verinfo.tmp").
    BOOL ShowObjectMenu(CWnd* pWnd, CPoint ptScreen, RestoreObject* pObject, const CString& strPath, BOOL bRanges);
    void SortRows(int nColumn, BOOL bFlag);
    void OpenRow(int nRow);

    // Ranges and versions
    void ResetRange();
    void WriteRangeFile(BOOL bModeFlip);
    static void DeleteVersionFile();
    static void DeleteRangeFile();

    CJobScript& Script() { return *m_pScript; }
    BOOL IsSingleView() const { return m_bSingleView; }
    BOOL IsStoreOpen() const { return m_bStoreOpen; }
    SdsStore GetStore() const { return m_store; }
    int GetMediaType() const { return m_nMediaType; }
    BOOL IsMediaChanged() const { return m_bMediaChanged; }
    BOOL IsInitialising() const { return m_bInitialising; }
    long GetChosenTime() const { return m_nChosenTime; }
    long GetCutoff() const { return m_nCutoff; }
    void SetBrowseSuppressed(BOOL bSuppressed) { m_bBrowseSuppressed = bSuppressed; }

    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override { return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }

    // The controls (public for the hosts' tests).
    CMediaList m_mediaList;
    CXTPListCtrl m_objects;
    CXTPTreeCtrl m_folders;
    CSplitter m_hBar;
    CSplitter m_vBar;
    CSliderCtrl m_slider;
    CComboBox m_dates;
    CXTPHyperLink m_switchLink;
    CXTPHyperLink m_refreshLink;
    CStatic m_older, m_newer, m_dateLabel, m_title, m_modeText;

    // The range choice (the range dialog reads and writes it).
    BYTE m_bRangeMode;
    int m_nRangeType;
    DWORD m_nRangeDate;
    DWORD m_nRangeValue2;
    CDWordArray m_versionTimes;
    // Exchanged with the version dialog.
    BOOL m_bObjectSelected;
    BOOL m_bVersionsChanged;

    // The seam of the password prompt of an encrypted session (tests answer it); TRUE with the text.
    typedef BOOL (*PasswordPrompt)(CWnd* pParent, CString& strPassword);
    static PasswordPrompt SetPasswordPrompt(PasswordPrompt pfn);
    // The seam over the session record read when a session opens (tests mark one encrypted).
    typedef void (*SessionRecordHook)(JBR_SESSIONINFO& session);
    static SessionRecordHook SetSessionRecordHook(SessionRecordHook pfn);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override {}

private:
    // The single view's frame, in the pane's coordinates (the place of its template control).
    BOOL SingleFrameRect(RECT& rc) const;
    void InvalidateSingleFrame();
    BOOL IsLoadingScript() const;
    void ResetScript();
    BOOL IsJobRunning() const;
    void SetModifiedOwner();
    void AddMedium(HTREEITEM hGroup, int nImage, DWORD dwDevice, const SdsId& mediaId, const JBR_MEDIAINFO& media);
    void AddSession(HTREEITEM hMedium, const JBR_MEDIAINFO& media, DWORD dwDevice, const SdsId& sessionId, const JBR_SESSIONINFO& session);
    void AddDate(long nTime, const CString& strText);
    void AddOnlineVersionTimes(DWORD dwDevice);
    void SetDateLabel(int nEntry);
    void OnDateChanged();
    void OnSliderReleased();
    void OnMediaSelChanged();
    void OnMediaContextMenu();
    void DeleteSelected(int nKind);
    void ShowSessionLog();
    void MarkWholeSession();
    void ApplyModeTexts();
    void LayoutFooter();
    void RefreshFolderPictures(HTREEITEM hItem, BOOL bSubtree);
    void RefreshAncestors(HTREEITEM hItem);
    void RefreshRowPicture(int nRow);
    void ShowBrowseControls();
    void AfterToggle();
    void OnFoldersClick();
    void OnObjectsClick(BOOL bRight);
    void OnFoldersRightClick();
    void DumpSelection();
    HTREEITEM InsertFolder(HTREEITEM hParent, const CString& strPath, const SdsId& id, const JBR_OBJECTINFO& info);
    static int CALLBACK CompareFolders(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
    static int CALLBACK CompareRows(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    static SessionRecordHook s_sessionHook;
    CViewFramework* m_pOwner;
    DWORD m_dwOnlineDevice;
    CString m_strOnlineMediaName;
    DWORD m_dwNasDevice;
    int m_nSortColumn;
    BOOL m_bSortFlag;
    BOOL m_bLayoutDone;
    BOOL m_bStoreOpen;
    BOOL m_bColumnsMade;
    BOOL m_bBrowseSuppressed;
    BOOL m_bDeletingTree;
    SdsStore m_store;
    DWORD m_dwStoreDevice;
    CBrush m_greyBrush;
    CFont m_titleFont, m_sliderFont, m_dateFont, m_linkFont;
    BOOL m_bSingleView;
    volatile LONG m_bMediaChanged;
    BOOL m_bInitialising;
    HTREEITEM m_hSingleSession;
    CWnd* m_pDeviceText;
    CWnd* m_pDeviceButton;
    CJobScript* m_pScript;
    int m_nMediaType;
    BOOL m_bDeviceBound;
    long m_nChosenTime;
    long m_nCutoff;
    BOOL m_bViewModeRead;
};
