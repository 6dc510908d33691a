// The file dialog and the folder picker.
#include "afximpl.h"
#include <afxdlgs.h>
#include <shobjidl.h>
#include <vector>

using namespace vyx_mfc_detail;

// Runs the open, save and folder dialogs and returns the choice in one layout, the buffer of
// m_ofn, whichever dialog was shown. DoModal gives an installed hook the whole job; otherwise it
// tries the shell's dialog where the thread allows it and falls back to the classic one.
// RunShellDialog translates m_ofn into shell settings and writes the result back into it. The path
// getters parse that buffer anew on each call and store nothing.
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFolderPickerDialog, CFileDialog)

namespace {
VYX_FILEDIALOG_HOOK g_pfnFileDialogHook = NULL;

// The shell's dialog is an object of a single-threaded apartment. Created from a thread of the
// multithreaded apartment, it lives on a thread of its own that COM starts, which makes the
// caller's window its owner and waits on that window's thread, while that thread waits, without
// handling its messages, for the call to return: neither ever goes on. Such a thread gets the
// classic dialog, which runs on the caller's thread.
bool InSingleThreadedApartment()
{
    // The call fails on a thread where COM is not initialised, which counts as no and leads to the
    // classic dialog.
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    return SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}
}

// Installs the hook that DoModal calls in place of showing a dialog; NULL removes it. The earlier
// hook is returned so that the caller can put it back.
VYX_FILEDIALOG_HOOK AFXAPI VyxSetFileDialogHook(VYX_FILEDIALOG_HOOK pfnHook)
{
    VYX_FILEDIALOG_HOOK pfnOld = g_pfnFileDialogHook;
    g_pfnFileDialogHook = pfnHook;
    return pfnOld;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                         CWnd* pParentWnd, DWORD, BOOL bVistaStyle)
    : CCommonDialog(pParentWnd), m_ofn(), m_bOpenFileDialog(bOpenFileDialog), m_bVistaStyle(bVistaStyle), m_bPickFolders(FALSE)
{
    m_szFileName[0] = L'\0';
    m_szFileTitle[0] = L'\0';
    m_ofn.lStructSize = sizeof(m_ofn);
    // m_ofn points into the object's own buffers and strings, so m_strDefExt and m_strFilter must
    // not be reassigned without setting the pointers again.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = _countof(m_szFileName);
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = _countof(m_szFileTitle);
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.hInstance = AfxGetResourceHandle();
    if (lpszDefExt != NULL) {
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFileName != NULL)
        wcsncpy_s(m_szFileName, lpszFileName, _TRUNCATE);
    if (lpszFilter != NULL) {
        // "Text files (*.txt)|*.txt|All files|*.*||": the bars become the NULs the API wants.
        m_strFilter = lpszFilter;
        // Two more bars guarantee the double NUL that ends the list, even when the caller's filter
        // has no closing bars.
        m_strFilter += L'|';
        m_strFilter += L'|';
        std::vector<WCHAR> buffer(static_cast<size_t>(m_strFilter.GetLength()) + 1);
        memcpy(buffer.data(), m_strFilter.GetString(), buffer.size() * sizeof(WCHAR));
        for (WCHAR& c : buffer)
            if (c == L'|')
                c = L'\0';
        // The length is passed because the text now holds NULs; without it the copy would end
        // after the first name.
        m_strFilter = CString(buffer.data(), static_cast<int>(buffer.size()));
        m_ofn.lpstrFilter = m_strFilter.GetString();
    }
}

CFileDialog::~CFileDialog() {}

INT_PTR CFileDialog::DoModal()
{
    if (VYX_FILEDIALOG_HOOK pfnHook = g_pfnFileDialogHook)
        return pfnHook(this);
    HWND hWndOwner = GetSafeOwnerHandle(m_pParentWnd->GetSafeHwnd(), NULL);
    m_ofn.hwndOwner = hWndOwner;
    if (m_bVistaStyle && InSingleThreadedApartment()) {
        INT_PTR nResult = RunShellDialog(hWndOwner);
        // -1 means that no shell dialog could be created; a cancelled one returns IDCANCEL and
        // must not open the classic dialog as well.
        if (nResult != -1)
            return nResult;
    }
    return RunClassicDialog();
}

INT_PTR CFileDialog::RunClassicDialog()
{
    if (m_bPickFolders) {
        BROWSEINFOW bi = {};
        bi.hwndOwner = m_ofn.hwndOwner;
        bi.pszDisplayName = m_szFileTitle;
        bi.lpszTitle = m_ofn.lpstrTitle;
        bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        LPITEMIDLIST pidl = ::SHBrowseForFolderW(&bi);
        if (pidl == NULL)
            return IDCANCEL;
        // A picked item without a file system path counts as a cancel.
        BOOL bPath = ::SHGetPathFromIDListW(pidl, m_ofn.lpstrFile);
        ::CoTaskMemFree(pidl);
        return bPath ? IDOK : IDCANCEL;
    }
    BOOL bResult = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    return bResult ? IDOK : IDCANCEL;
}

INT_PTR CFileDialog::RunShellDialog(HWND hWndOwner)
{
    IFileDialog* pDialog = NULL;
    HRESULT hr = ::CoCreateInstance(m_bOpenFileDialog || m_bPickFolders ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, NULL,
                                    CLSCTX_INPROC_SERVER, IID_IFileDialog, reinterpret_cast<void**>(&pDialog));
    if (FAILED(hr))
        return -1;  // no shell dialog (COM not initialised, or an old system): the classic one

    FILEOPENDIALOGOPTIONS options = FOS_FORCEFILESYSTEM;
    const DWORD f = m_ofn.Flags;
    if (f & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
    if (f & OFN_PATHMUSTEXIST) options |= FOS_PATHMUSTEXIST;
    if (f & OFN_OVERWRITEPROMPT) options |= FOS_OVERWRITEPROMPT;
    if (f & OFN_CREATEPROMPT) options |= FOS_CREATEPROMPT;
    if (f & OFN_NOCHANGEDIR) options |= FOS_NOCHANGEDIR;
    if (f & OFN_ALLOWMULTISELECT) options |= FOS_ALLOWMULTISELECT;
    if (f & OFN_NODEREFERENCELINKS) options |= FOS_NODEREFERENCELINKS;
    if (f & OFN_DONTADDTORECENT) options |= FOS_DONTADDTORECENT;
    if (m_bPickFolders) options |= FOS_PICKFOLDERS;
    pDialog->SetOptions(options);

    std::vector<COMDLG_FILTERSPEC> specs;
    // Walks the pairs of name and pattern up to the empty string. The specs point into the filter
    // text and hold no copies; a name with no pattern after it is dropped.
    for (LPCWSTR p = m_ofn.lpstrFilter; p != NULL && *p; ) {
        LPCWSTR name = p;
        p += wcslen(p) + 1;
        if (!*p)
            break;
        specs.push_back(COMDLG_FILTERSPEC{name, p});
        p += wcslen(p) + 1;
    }
    if (!specs.empty()) {
        pDialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        pDialog->SetFileTypeIndex(m_ofn.nFilterIndex ? m_ofn.nFilterIndex : 1);
    }
    if (m_ofn.lpstrDefExt != NULL)
        pDialog->SetDefaultExtension(m_ofn.lpstrDefExt);
    if (m_ofn.lpstrTitle != NULL)
        pDialog->SetTitle(m_ofn.lpstrTitle);

    // A full path in the file buffer gives the start folder too.
    CString file = m_ofn.lpstrFile;
    CString folder = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"";
    if (!m_bPickFolders) {
        // C:\Docs\a.txt has its last backslash at 7, giving the folder C:\Docs and the name a.txt;
        // an initial directory set by the caller wins over that folder.
        int slash = file.ReverseFind(L'\\');
        if (slash >= 0) {
            if (folder.IsEmpty())
                folder = file.Left(slash);
            file = file.Mid(slash + 1);
        }
        if (!file.IsEmpty())
            pDialog->SetFileName(file);
    } else if (folder.IsEmpty())
        folder = file;
    if (!folder.IsEmpty()) {
        IShellItem* pFolder = NULL;
        if (SUCCEEDED(::SHCreateItemFromParsingName(folder, NULL, IID_IShellItem, reinterpret_cast<void**>(&pFolder)))) {
            pDialog->SetFolder(pFolder);
            pFolder->Release();
        }
    }

    // Show blocks until the dialog closes and returns a failure code on a cancel, which leaves
    // nResult at IDCANCEL.
    hr = pDialog->Show(hWndOwner);
    INT_PTR nResult = IDCANCEL;
    if (SUCCEEDED(hr)) {
        std::vector<CString> paths;
        IFileOpenDialog* pOpen = NULL;
        IShellItemArray* pItems = NULL;
        // A save dialog has no IFileOpenDialog, so it takes the single-result branch even with
        // multiple selection on.
        if ((options & FOS_ALLOWMULTISELECT) &&
            SUCCEEDED(pDialog->QueryInterface(IID_IFileOpenDialog, reinterpret_cast<void**>(&pOpen))) &&
            SUCCEEDED(pOpen->GetResults(&pItems))) {
            DWORD n = 0;
            pItems->GetCount(&n);
            for (DWORD i = 0; i < n; i++) {
                IShellItem* pItem = NULL;
                LPWSTR psz = NULL;
                if (SUCCEEDED(pItems->GetItemAt(i, &pItem)) && SUCCEEDED(pItem->GetDisplayName(SIGDN_FILESYSPATH, &psz))) {
                    paths.push_back(psz);
                    ::CoTaskMemFree(psz);
                }
                if (pItem)
                    pItem->Release();
            }
            pItems->Release();
        } else {
            IShellItem* pItem = NULL;
            LPWSTR psz = NULL;
            if (SUCCEEDED(pDialog->GetResult(&pItem)) && SUCCEEDED(pItem->GetDisplayName(SIGDN_FILESYSPATH, &psz))) {
                paths.push_back(psz);
                ::CoTaskMemFree(psz);
            }
            if (pItem)
                pItem->Release();
        }
        if (pOpen)
            pOpen->Release();
        UINT nType = 0;
        if (SUCCEEDED(pDialog->GetFileTypeIndex(&nType)))
            m_ofn.nFilterIndex = nType;

        // The classic layout: one path, or the folder and the names after it, NUL separated.
        std::vector<WCHAR> out;
        if (paths.size() == 1) {
            out.assign(paths[0].GetString(), paths[0].GetString() + paths[0].GetLength());
            out.push_back(L'\0');
        } else if (paths.size() > 1) {
            // C:\Docs\a.txt and C:\Docs\b.txt become C:\Docs, a.txt and b.txt; the first path
            // supplies the folder for the whole list.
            CString dir = paths[0].Left(paths[0].ReverseFind(L'\\'));
            out.assign(dir.GetString(), dir.GetString() + dir.GetLength());
            out.push_back(L'\0');
            for (const CString& p : paths) {
                CString name = p.Mid(p.ReverseFind(L'\\') + 1);
                out.insert(out.end(), name.GetString(), name.GetString() + name.GetLength());
                out.push_back(L'\0');
            }
        }
        // This closing second NUL is also what GetPathName and GetNextPathName test to tell one
        // path from a list.
        out.push_back(L'\0');
        // A result that does not fit is reported as IDCANCEL and the buffer is left as it was.
        if (!paths.empty() && out.size() <= m_ofn.nMaxFile) {
            memcpy(m_ofn.lpstrFile, out.data(), out.size() * sizeof(WCHAR));
            // GetFileName reads the buffer in m_ofn, so the copy above must come first.
            CString name = GetFileName();
            if (m_ofn.lpstrFileTitle != NULL && m_ofn.nMaxFileTitle > 0)
                wcsncpy_s(m_ofn.lpstrFileTitle, m_ofn.nMaxFileTitle, name, _TRUNCATE);
            const int nSlash = paths[0].ReverseFind(L'\\');
            // The offset holds for both layouts: in C:\Docs\a.txt the name starts at 8, and so
            // does the first name after C:\Docs and its NUL.
            m_ofn.nFileOffset = static_cast<WORD>(paths.size() == 1 ? nSlash + 1 : nSlash + 1);
            const int nDot = name.ReverseFind(L'.');
            // For a.txt at 8 the dot is at 1 in the name, so the extension starts at 10; 0 means
            // no dot.
            m_ofn.nFileExtension = static_cast<WORD>(nDot >= 0 ? m_ofn.nFileOffset + nDot + 1 : 0);
            nResult = IDOK;
        }
    }
    pDialog->Release();
    return nResult;
}

CString CFileDialog::GetPathName() const
{
    // With multiple selection, a character after the first NUL means a folder followed by names,
    // so the first full path has to be put together from the two.
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.lpstrFile[wcslen(m_ofn.lpstrFile) + 1] != L'\0') {
        POSITION pos = GetStartPosition();
        return GetNextPathName(pos);
    }
    return m_ofn.lpstrFile;
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Mid(dot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    // The last dot counts: a.tar.gz has the title a.tar and, in GetFileExt, the extension gz.
    int dot = name.ReverseFind(L'.');
    return dot >= 0 ? name.Left(dot) : name;
}

CString CFileDialog::GetFolderPath() const
{
    CString path = GetPathName();
    int slash = path.ReverseFind(L'\\');
    return slash >= 0 ? path.Left(slash) : CString();
}

// The POSITION is a pointer into the file buffer, so it holds only while that buffer is unchanged.
// Each call returns one path and moves pos to the next name, or to NULL after the last.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    LPCWSTR lpsz = reinterpret_cast<LPCWSTR>(pos);
    if (lpsz == NULL)
        return CString();
    if (lpsz == m_ofn.lpstrFile) {
        // Only one file: the buffer holds the full path.
        if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || lpsz[wcslen(lpsz) + 1] == L'\0') {
            pos = NULL;
            return lpsz;
        }
        lpsz += wcslen(lpsz) + 1;  // past the folder to the first name
    }
    CString path = m_ofn.lpstrFile;
    // The folder may already end in a backslash, as a drive root does, and it must not be doubled.
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    path += lpsz;
    lpsz += wcslen(lpsz) + 1;
    pos = *lpsz ? reinterpret_cast<POSITION>(const_cast<LPWSTR>(lpsz)) : NULL;
    return path;
}

// The folder goes in as the file name, and RunShellDialog takes it as the start folder when no
// initial directory is set.
CFolderPickerDialog::CFolderPickerDialog(LPCTSTR lpszFolder, DWORD dwFlags, CWnd* pParentWnd, DWORD dwSize)
    : CFileDialog(TRUE, NULL, lpszFolder, dwFlags, NULL, pParentWnd, dwSize, TRUE)
{
    m_bPickFolders = TRUE;
}
