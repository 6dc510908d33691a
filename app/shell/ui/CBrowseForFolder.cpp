/*
 * Wraps the shell's folder dialog and reports the chosen file-system path. Settings are collected
 * in one BROWSEINFO before SelectFolder, which blocks until the dialog closes. Meanwhile the shell
 * calls the static callback, which finds the object through lParam, records the dialog's window
 * and passes events to the virtual handlers. That window handle also tells the two phases apart:
 * the settings kept in the BROWSEINFO can change only while it is NULL, and messages to the dialog
 * are sent only while it is set.
 */
#include "CBrowseForFolder.h"

CBrowseForFolder::CBrowseForFolder(HWND hWndOwner, LPCITEMIDLIST pidlRoot, int nTitleID) : m_hWndBrowse(NULL)
{
    memset(&m_bi, 0, sizeof(m_bi));
    m_szPath[0] = 0;
    m_szTitle[0] = 0;
    m_bi.hwndOwner = hWndOwner;
    m_bi.pidlRoot = pidlRoot;
    // The structure points into this object's own buffers and, through lParam, at the object
    // itself, so a member-wise copy would still refer to the original.
    m_bi.pszDisplayName = m_szPath;
    m_bi.lpszTitle = m_szTitle;
    m_bi.lpfn = BrowseCallbackProc;
    m_bi.lParam = reinterpret_cast<LPARAM>(this);
    SetTitle(nTitleID);
}

CBrowseForFolder::CBrowseForFolder(HWND hWndOwner, LPCITEMIDLIST pidlRoot, LPCTSTR lpszTitle)
    : CBrowseForFolder(hWndOwner, pidlRoot, 0)
{
    SetTitle(lpszTitle);
}

void CBrowseForFolder::SetOwner(HWND hWndOwner)
{
    if (m_hWndBrowse == NULL)
        m_bi.hwndOwner = hWndOwner;
}

void CBrowseForFolder::SetRoot(LPCITEMIDLIST pidlRoot)
{
    if (m_hWndBrowse == NULL)
        m_bi.pidlRoot = pidlRoot;
}

void CBrowseForFolder::SetFlags(UINT ulFlags)
{
    if (m_hWndBrowse == NULL)
        m_bi.ulFlags = ulFlags;
}

void CBrowseForFolder::SetTitle(LPCTSTR lpszTitle)
{
    if (m_hWndBrowse != NULL)
        return;
    lstrcpynW(m_szTitle, lpszTitle != NULL ? lpszTitle : L"", 256);
}

void CBrowseForFolder::SetTitle(int nTitleID)
{
    if (m_hWndBrowse != NULL)
        return;
    CString str;
    // An id below 1 gives an empty title; a longer text is cut to 255 characters.
    if (nTitleID >= 1)
        str.LoadString(static_cast<UINT>(nTitleID));
    lstrcpynW(m_szTitle, str, 256);
}

void CBrowseForFolder::SetSelectedFolder(LPCTSTR lpszPath)
{
    WCHAR sz[4096];
    lstrcpynW(sz, lpszPath != NULL ? lpszPath : L"", 4096);
    m_strPreset = sz;
}

BOOL CBrowseForFolder::SelectFolder()
{
    BOOL bChosen = FALSE;
    m_szPath[0] = 0;
    // Emptied so that a path left from an earlier run cannot pass for the preset in OnInitialized.
    // m_strSelected is not emptied: after a cancel it still holds the previous choice, so the
    // return value decides.
    m_strCurrent.Empty();
    LPITEMIDLIST pidl = ::SHBrowseForFolderW(&m_bi);
    if (pidl != NULL)
    {
        // Virtual folders have no path and count as not chosen. The item list belongs to the
        // caller and is freed in either case.
        if (::SHGetPathFromIDListW(pidl, m_szPath) && m_szPath[0] != 0)
        {
            m_strSelected = m_szPath;
            bChosen = TRUE;
        }
        ::CoTaskMemFree(pidl);
    }
    m_hWndBrowse = NULL;
    return bChosen;
}

void CBrowseForFolder::EnableOK(BOOL bEnable)
{
    if (m_hWndBrowse != NULL)
        ::SendMessageW(m_hWndBrowse, BFFM_ENABLEOK, 0, bEnable);
}

void CBrowseForFolder::SetSelection(LPCITEMIDLIST pidl)
{
    if (m_hWndBrowse != NULL)
        ::SendMessageW(m_hWndBrowse, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(pidl));
}

void CBrowseForFolder::SetSelection(LPCTSTR lpszPath)
{
    // TRUE tells the dialog that lParam is a path; the overload above passes FALSE for an item
    // list.
    if (m_hWndBrowse != NULL)
        ::SendMessageW(m_hWndBrowse, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(lpszPath));
}

void CBrowseForFolder::SetStatusText(LPCTSTR lpszText)
{
    if (m_hWndBrowse != NULL)
        ::SendMessageW(m_hWndBrowse, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(lpszText));
}

namespace {

bool SamePath(CString a, CString b)
{
    // Case and trailing backslashes do not count: "C:\Data\" matches "c:\data". An empty path
    // matches nothing, so a selection not yet reported counts as not reached.
    a.TrimRight(L'\\');
    b.TrimRight(L'\\');
    return !a.IsEmpty() && a.CompareNoCase(b) == 0;
}

} // namespace

void CBrowseForFolder::OnInitialized()
{
    if (m_strPreset.IsEmpty())
        return;
    // The browser finds the folder by walking its tree and matching what it has listed against
    // the folder it parsed from the path; a folder that has only just been made can fail that
    // match the first time, and the browser then stays on its root without a word. Ask again,
    // a bounded number of times, until the selection is the preset folder.
    for (int nTry = 0; nTry < 3 && !SamePath(m_strCurrent, m_strPreset); nTry++)
        SetSelection(static_cast<LPCTSTR>(m_strPreset));
}

void CBrowseForFolder::OnSelChanged(LPCITEMIDLIST pidl)
{
    WCHAR sz[MAX_PATH] = {0};
    EnableOK(pidl != NULL && ::SHGetPathFromIDListW(pidl, sz) && sz[0] != 0);
}

int CALLBACK CBrowseForFolder::BrowseCallbackProc(HWND hWnd, UINT uMsg, LPARAM lParam, LPARAM lpData)
{
    CBrowseForFolder* pThis = reinterpret_cast<CBrowseForFolder*>(lpData);
    if (pThis == NULL)
        return 0;
    // Stored before the event is handled, because SetSelection and EnableOK do nothing while the
    // handle is NULL.
    pThis->m_hWndBrowse = hWnd;
    if (uMsg == BFFM_INITIALIZED)
        pThis->OnInitialized();
    else if (uMsg == BFFM_SELCHANGED)
    {
        WCHAR sz[MAX_PATH] = {0};
        LPCITEMIDLIST pidl = reinterpret_cast<LPCITEMIDLIST>(lParam);
        // Updated before OnSelChanged runs; the retry loop in OnInitialized reads it to see
        // whether its request took effect.
        pThis->m_strCurrent = pidl != NULL && ::SHGetPathFromIDListW(pidl, sz) ? sz : L"";
        pThis->OnSelChanged(pidl);
    }
    return 0;
}
