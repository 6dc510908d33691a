#pragma once
// Walks everything a job script's selection covers, the way the engine will see it, and reports
// each folder it enters and leaves and each item it finds to the operations a subclass
// overrides: files and folders on disks and network shares (with the named filters), objects
// stored on engine devices, the objects of a restore session and the top entries of a
// disaster-recovery job. A non-zero answer of an operation stops the walk and is its result.
//
//     class CCount : public CSelectEnumerator { ... DWORD OnItem(...) override { ++n; return 0; } };
//     CCount walk(&script);
//     DWORD rc = walk.Enumerate(pEngine);   // 0, or where and why it stopped (FailedPath())
#include <afxwin.h>
#include <string>
#include <VyxEngine.h>

class CJobScript;
class CFilter;

class CSelectEnumerator
{
public:
    explicit CSelectEnumerator(CJobScript* pScript);
    virtual ~CSelectEnumerator();

    virtual DWORD OnEnterFolder(LPCWSTR lpszPath) { (void)lpszPath; return 0; }
    virtual DWORD OnLeaveFolder(LPCWSTR lpszPath) { (void)lpszPath; return 0; }
    // Times are seconds since 1970 (UTC), attributes Windows file attributes.
    virtual DWORD OnItem(const SdsId& id, LPCWSTR lpszPath, __int64 nModifyTime, DWORD dwAttributes, __int64 nSize, __int64 nPosition) = 0;
    // Before each folder of a named filter is walked.
    virtual DWORD OnFilterPath(LPCWSTR lpszPath) = 0;
    virtual DWORD OnStoredItem(const SdsId& id, LPCWSTR lpszPath, __int64 nModifyTime, DWORD dwAttributes, __int64 nSize, __int64 nPosition)
    {
        (void)id, (void)lpszPath, (void)nModifyTime, (void)dwAttributes, (void)nSize, (void)nPosition;
        return 0;
    }

    // The walk of the script's job type: Backup and Copy the selection, Restore the session, DR
    // the top entries; 0xE0010007 for any other type.
    DWORD Enumerate(CControl* pEngine);
    // Where a walk that failed stopped (the folder that could not be searched); empty otherwise.
    const std::wstring& FailedPath() const { return m_failedPath; }

    // The long form of a path for a search pattern: "\\?\C:\..." or "\\?\UNC\server\share\...".
    static std::wstring LongForm(const std::wstring& path);
    // The version of a session's dataset description file ("<dataset version="11" ...>" on its
    // first line); 0 when the file is missing or says none.
    static long ReadDatasetVersion(LPCWSTR lpszFile);

protected:
    CControl* m_pEngine;
    CJobScript* m_pScript;
    std::wstring m_path;         // the current path, grown and cut as the walk goes
    WIN32_FIND_DATAW m_fd;
    JBR_OBJECTINFO* m_pObject;
    SdsId m_objectId;
    SdsStore m_hStore;
    Instance m_hSDD;
    std::wstring m_displayPrefix;  // the device part of a store walk's paths ("::Device")

private:
    DWORD WalkSelection();
    // pFilter: the named filter whose folder is walked (its path field the part being walked).
    DWORD WalkFolder(bool bFilterOnly, const CFilter* pFilter = NULL);
    DWORD WalkNamedFilters();
    DWORD WalkDevice(const std::wstring& path);
    // Opens the store, walks it from its root with the display prefix and closes it.
    DWORD WalkOpenedStore(Instance hSDD, const SdsId& id, StoreMode mode, const std::wstring& prefix, bool bSession);
    DWORD WalkStore(bool bSession);
    DWORD WalkSession();
    DWORD ReportTopEntries();
    DWORD Fail(DWORD rc);

    bool m_bIsWow64;
    std::wstring m_failedPath;
};

// Counts what a walk reports: files with their sizes and folders, and shows the totals in the
// estimate dialog at most every 250 ms. Asked to stop (the cancel flag), it answers 0x60020001.
class CEstimateEnum : public CSelectEnumerator
{
public:
    CEstimateEnum(CJobScript* pScript, volatile BYTE* pCancel);

    void SetDialog(HWND hDialog) { m_hDialog = hDialog; }
    DWORD OnEnterFolder(LPCWSTR lpszPath) override;
    DWORD OnItem(const SdsId& id, LPCWSTR lpszPath, __int64 nModifyTime, DWORD dwAttributes, __int64 nSize, __int64 nPosition) override;
    DWORD OnFilterPath(LPCWSTR lpszPath) override { (void)lpszPath; return 0; }
    DWORD OnStoredItem(const SdsId& id, LPCWSTR lpszPath, __int64 nModifyTime, DWORD dwAttributes, __int64 nSize, __int64 nPosition) override;
    // Writes the totals into the dialog now.
    void UpdateDialog();

    __int64 m_nTotalSize;
    long m_nFiles;
    long m_nFolders;

private:
    DWORD Count(DWORD dwAttributes, __int64 nSize);
    DWORD AfterReport();
    HWND m_hDialog;
    DWORD m_dwLastUpdate;
    volatile BYTE* m_pCancel;
    CString m_strFormat;
    CString m_strFolder;
};
