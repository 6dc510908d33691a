#pragma once
// The toolkit's skins and resource images, in our own file format: a text file of sections, each
// a colour table ("Name=#rrggbb" or "Name=r g b" lines). A skin file (".cjstyles") is chosen with
// a section; its colours replace the system colours the toolkit paints with (ButtonFace, Window,
// WindowText, ButtonText, Highlight, HighlightText, GrayText, 3DShadow, 3DHighlight: the colour
// manager's colours, which the paint managers and the bars draw with). The resource-image file (named
// as the toolkit's "Office2007.dll") is chosen the same way and holds the bars' colours
// (RibbonBackground, RibbonText, TabBackground, TabSelected, TabText, SystemButton,
// StatusBarBackground, StatusBarText, StatusBarDivider, StatusBarBorder). A file that cannot be
// read, or lacks the section, leaves the system look.
#include <afxwin.h>
#include <map>
#include <set>
#include <string>

// A colour table read from one section of a skin-format file.
class CXTPColorTable
{
public:
    // FALSE when the file cannot be read or has no such section (the table is then empty).
    BOOL Load(LPCTSTR lpszPath, LPCTSTR lpszSection);
    void Clear() { m_colors.clear(); }
    BOOL IsEmpty() const { return m_colors.empty(); }
    // The colour of a name (any case), or clrDefault when the table lacks it.
    COLORREF GetColor(LPCTSTR lpszName, COLORREF clrDefault) const;
    BOOL HasColor(LPCTSTR lpszName) const;
    // Parses "#rrggbb", "r g b" or "r,g,b"; FALSE for anything else.
    static BOOL ParseColor(LPCTSTR lpszValue, COLORREF& clr);

private:
    std::map<std::wstring, COLORREF> m_colors;
};

class CXTPResourceImages
{
public:
    CXTPResourceImages();
    // Loads the colour table of the section from the file; FALSE (and no table) on failure.
    BOOL SetHandle(LPCTSTR lpszPath, LPCTSTR lpszIniFileName = NULL);
    BOOL IsLoaded() const { return !m_table.IsEmpty(); }
    CString GetPath() const { return m_strPath; }
    CString GetSection() const { return m_strSection; }
    COLORREF GetImageColor(LPCTSTR lpszName, COLORREF clrDefault) const { return m_table.GetColor(lpszName, clrDefault); }
    void Reset();

private:
    CXTPColorTable m_table;
    CString m_strPath;
    CString m_strSection;
};
CXTPResourceImages* AFXAPI XTPResourceImages();

class CXTPSkinManager
{
public:
    CXTPSkinManager();
    // Loads the skin: its colours become the colour manager's colours. FALSE on failure (the
    // system look stays, a skin loaded before is removed).
    BOOL LoadSkin(LPCTSTR lpszResourcePath, LPCTSTR lpszIniFileName = NULL);
    // Back to the system look.
    void RemoveSkin();
    BOOL IsLoaded() const { return !m_table.IsEmpty(); }
    CString GetResourcePath() const { return m_strPath; }
    CString GetIniFileName() const { return m_strSection; }
    // Whether threads started later are skinned as well (TRUE by default).
    void SetAutoApplyNewThreads(BOOL bAutoApply) { m_bAutoApplyNewThreads = bAutoApply; }
    BOOL GetAutoApplyNewThreads() const { return m_bAutoApplyNewThreads; }
    // The window keeps the system look: the bars do not paint a removed frame's background in
    // the skin's colours (the ribbon draws it).
    void Remove(HWND hWnd);
    BOOL IsRemoved(HWND hWnd) const { return m_removed.count(hWnd) != 0; }
    // The skin's colour of a name, or clrDefault.
    COLORREF GetColor(LPCTSTR lpszName, COLORREF clrDefault) const { return m_table.GetColor(lpszName, clrDefault); }
    // The colour the skin gives a COLOR_* index (GetSysColor without a skin).
    COLORREF GetSysColor(int nIndex) const;

private:
    CXTPColorTable m_table;
    CString m_strPath;
    CString m_strSection;
    BOOL m_bAutoApplyNewThreads;
    std::set<HWND> m_removed;
};
CXTPSkinManager* AFXAPI XTPSkinManager();
