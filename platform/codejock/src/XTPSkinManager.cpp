// Skins and resource images: colour tables read from sections of our skin-format files.
#include "XTPSkinManager.h"
#include "XTPColorManager.h"
#include <vector>

namespace {

std::wstring Lower(const CString& text)
{
    // Names are stored and looked up through this function, which is what makes them independent
    // of case. Both sides must keep using it.
    std::wstring s(static_cast<LPCTSTR>(text));
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    return s;
}

// Names of the skin's system colours and the COLOR_* index each replaces.
const struct { LPCTSTR name; int index; } kSystemColors[] = {
    {L"ButtonFace", COLOR_BTNFACE}, {L"ButtonText", COLOR_BTNTEXT}, {L"Window", COLOR_WINDOW},
    {L"WindowText", COLOR_WINDOWTEXT}, {L"Highlight", COLOR_HIGHLIGHT}, {L"HighlightText", COLOR_HIGHLIGHTTEXT},
    {L"GrayText", COLOR_GRAYTEXT}, {L"3DShadow", COLOR_3DSHADOW}, {L"3DHighlight", COLOR_3DHIGHLIGHT},
    {L"3DDarkShadow", COLOR_3DDKSHADOW}, {L"3DLight", COLOR_3DLIGHT},
};

// A new look reaches the windows already on the screen: every top-level window of the process
// is painted again, frame and children with it.
BOOL CALLBACK RepaintWindowOfProcess(HWND hWnd, LPARAM)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    // EnumWindows reports the top-level windows of other processes as well, so the process ID is
    // compared before anything is redrawn.
    if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hWnd))
        ::RedrawWindow(hWnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

void RepaintProcessWindows()
{
    ::EnumWindows(RepaintWindowOfProcess, 0);
}

} // namespace

BOOL CXTPColorTable::ParseColor(LPCTSTR lpszValue, COLORREF& clr)
{
    // Two forms are accepted, "#RRGGBB" and three decimal numbers from 0 to 255. On failure clr is
    // left as it was, so callers must test the result before using it.
    CString value = lpszValue;
    value.Trim();
    if (value.IsEmpty())
        return FALSE;
    if (value[0] == L'#') {
        if (value.GetLength() != 7)
            return FALSE;
        wchar_t* end = NULL;
        const unsigned long rgb = wcstoul(static_cast<LPCTSTR>(value) + 1, &end, 16);
        if (end == NULL || *end != L'\0')
            return FALSE;
        // The text has red first while a COLORREF keeps red in its lowest byte, so the number
        // can't be used directly. "#365f91" becomes RGB(0x36, 0x5F, 0x91).
        clr = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        return TRUE;
    }
    // With commas turned into blanks, "54, 95, 145" and "54 95 145" go through the same loop.
    value.Replace(L',', L' ');
    int parts[3] = {};
    int n = 0;
    const wchar_t* p = value;
    while (*p) {
        while (*p == L' ')
            p++;
        if (!*p)
            break;
        // Three numbers are already stored, so a fourth makes the value invalid and must not be
        // written past the end of parts.
        if (n == 3)
            return FALSE;
        wchar_t* end = NULL;
        const long v = wcstol(p, &end, 10);
        if (end == p || v < 0 || v > 255)
            return FALSE;
        parts[n++] = static_cast<int>(v);
        p = end;
        // A number has to end at a blank or at the end of the text, so "54;95;145" is refused at
        // the first semicolon.
        if (*p && *p != L' ')
            return FALSE;
    }
    if (n != 3)
        return FALSE;
    clr = RGB(parts[0], parts[1], parts[2]);
    return TRUE;
}

BOOL CXTPColorTable::Load(LPCTSTR lpszPath, LPCTSTR lpszSection)
{
    // Clearing comes before the checks, so a failed load leaves an empty table and not the colours
    // of the previous one.
    m_colors.clear();
    if (lpszPath == NULL || *lpszPath == L'\0' || lpszSection == NULL || *lpszSection == L'\0')
        return FALSE;
    if (::GetFileAttributesW(lpszPath) == INVALID_FILE_ATTRIBUTES)
        return FALSE;
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetPrivateProfileSectionW(lpszSection, buffer.data(), static_cast<DWORD>(buffer.size()), lpszPath);
    // The section arrives as "name=value" strings, each with its own terminator, and an empty
    // string closes the block. The step of wcslen + 1 skips the text and its terminator.
    for (const wchar_t* line = buffer.data(); line < buffer.data() + n && *line; line += wcslen(line) + 1) {
        CString entry = line;
        const int eq = entry.Find(L'=');
        // A line without "=" gives -1 and one with nothing before it gives 0; neither has a name
        // to store.
        if (eq <= 0)
            continue;
        CString name = entry.Left(eq);
        name.Trim();
        COLORREF clr;
        // A value that doesn't parse is skipped without failing the load. When a name occurs
        // twice, the later valid value replaces the earlier one.
        if (ParseColor(entry.Mid(eq + 1), clr))
            m_colors[Lower(name)] = clr;
    }
    return !m_colors.empty();
}

COLORREF CXTPColorTable::GetColor(LPCTSTR lpszName, COLORREF clrDefault) const
{
    auto it = m_colors.find(Lower(lpszName));
    return it == m_colors.end() ? clrDefault : it->second;
}

BOOL CXTPColorTable::HasColor(LPCTSTR lpszName) const
{
    return m_colors.count(Lower(lpszName)) != 0;
}

// ---------------------------------------------------------------------------------------------

CXTPResourceImages::CXTPResourceImages() {}

BOOL CXTPResourceImages::SetHandle(LPCTSTR lpszPath, LPCTSTR lpszIniFileName)
{
    // The old colours go first, so a failed load ends with no images set. The path and section are
    // recorded only after the table has loaded.
    Reset();
    if (!m_table.Load(lpszPath, lpszIniFileName))
        return FALSE;
    m_strPath = lpszPath;
    m_strSection = lpszIniFileName;
    RepaintProcessWindows();
    return TRUE;
}

void CXTPResourceImages::Reset()
{
    // Whether there were colours has to be noted before Clear; afterwards the table is empty and
    // no repaint would follow.
    const bool bHad = !m_table.IsEmpty();
    m_table.Clear();
    m_strPath.Empty();
    m_strSection.Empty();
    if (bHad)
        RepaintProcessWindows();
}

CXTPResourceImages* AFXAPI XTPResourceImages()
{
    static CXTPResourceImages images;
    return &images;
}

// ---------------------------------------------------------------------------------------------

CXTPSkinManager::CXTPSkinManager() : m_bAutoApplyNewThreads(TRUE) {}

BOOL CXTPSkinManager::LoadSkin(LPCTSTR lpszResourcePath, LPCTSTR lpszIniFileName)
{
    // The previous skin must be undone while m_table still lists its colours, because Load clears
    // the table. A colour that the new skin doesn't name would otherwise keep the old skin's
    // value.
    RemoveSkin();
    if (!m_table.Load(lpszResourcePath, lpszIniFileName))
        return FALSE;
    m_strPath = lpszResourcePath;
    m_strSection = lpszIniFileName;
    // Only colours the skin names are handed to the colour manager, so the CLR_DEFAULT fallback in
    // GetColor is not reached here.
    for (const auto& color : kSystemColors)
        if (m_table.HasColor(color.name))
            XTPColorManager()->SetColor(color.index, m_table.GetColor(color.name, CLR_DEFAULT));
    RepaintProcessWindows();
    return TRUE;
}

void CXTPSkinManager::RemoveSkin()
{
    // The table tells which colours this skin had set, so this loop has to run before Clear.
    // Colours the skin never named are left alone.
    if (!m_table.IsEmpty())
        for (const auto& color : kSystemColors)
            if (m_table.HasColor(color.name))
                XTPColorManager()->SetColor(color.index, CLR_DEFAULT);
    const bool bHad = !m_table.IsEmpty();
    m_table.Clear();
    m_strPath.Empty();
    m_strSection.Empty();
    if (bHad)
        RepaintProcessWindows();
}

void CXTPSkinManager::Remove(HWND hWnd)
{
    if (hWnd != NULL)
        m_removed.insert(hWnd);
}

COLORREF CXTPSkinManager::GetSysColor(int nIndex) const
{
    // The skin's value wins when it names this index; an index missing from kSystemColors or from
    // the skin falls through to the Windows colour.
    for (const auto& color : kSystemColors)
        if (color.index == nIndex && m_table.HasColor(color.name))
            return m_table.GetColor(color.name, ::GetSysColor(nIndex));
    return ::GetSysColor(nIndex);
}

CXTPSkinManager* AFXAPI XTPSkinManager()
{
    static CXTPSkinManager manager;
    return &manager;
}
