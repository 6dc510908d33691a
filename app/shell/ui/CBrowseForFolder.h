#pragma once
// The shell's folder browser: set the owner, root, title, flags and the folder to start with,
// then SelectFolder; GetSelectedFolder answers the chosen file-system folder. Only folders
// with a file-system path can be confirmed.
#include <afxwin.h>
#include <shlobj.h>

class CBrowseForFolder
{
public:
    CBrowseForFolder(HWND hWndOwner = NULL, LPCITEMIDLIST pidlRoot = NULL, int nTitleID = 0);
    CBrowseForFolder(HWND hWndOwner, LPCITEMIDLIST pidlRoot, LPCTSTR lpszTitle);
    virtual ~CBrowseForFolder() {}
    CBrowseForFolder(const CBrowseForFolder&) = delete;
    CBrowseForFolder& operator=(const CBrowseForFolder&) = delete;

    // Ignored while the browse window is open.
    void SetOwner(HWND hWndOwner);
    void SetRoot(LPCITEMIDLIST pidlRoot);
    void SetFlags(UINT ulFlags);
    void SetTitle(LPCTSTR lpszTitle);
    void SetTitle(int nTitleID);

    // The folder selected when the browse window opens (at most 4095 characters).
    void SetSelectedFolder(LPCTSTR lpszPath);
    CString GetSelectedFolder() const { return m_strSelected; }
    LPCTSTR GetTitle() const { return m_szTitle; }
    UINT GetFlags() const { return m_bi.ulFlags; }
    HWND GetOwner() const { return m_bi.hwndOwner; }
    // TRUE when a folder with a file-system path was chosen.
    BOOL SelectFolder();

    // While the browse window is open.
    void EnableOK(BOOL bEnable);
    void SetSelection(LPCITEMIDLIST pidl);
    void SetSelection(LPCTSTR lpszPath);
    void SetStatusText(LPCTSTR lpszText);
    HWND GetBrowseWindow() const { return m_hWndBrowse; }

protected:
    virtual void OnInitialized();
    virtual void OnSelChanged(LPCITEMIDLIST pidl);
    static int CALLBACK BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

    BROWSEINFOW m_bi;
    CString m_strSelected;
    WCHAR m_szPath[4096];
    WCHAR m_szTitle[256];
    HWND m_hWndBrowse;
    CString m_strPreset;
    CString m_strCurrent;  // the file-system path of the browser's present selection
};
