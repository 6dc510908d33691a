#pragma once
// The option sheets the application builds: the Backup, Copy and Restore views' Options command
// on the view's job script, and the global options on the application's default job script.
// Each runs modally and answers IDOK or IDCANCEL; after IDOK the host refreshes what it shows and
// saves the script (the global options: SaveDefaultSettings, OnOptionsChanged of every view and
// the engine notification 107).
#include <afxwin.h>
#include <memory>
#include <vector>
#include "CJobScript.h"
#include "CPropSheet.h"

enum OptionSheetKind
{
    OPTIONS_BACKUP,
    OPTIONS_COPY,
    OPTIONS_RESTORE,
    OPTIONS_GLOBAL
};

// What the global sheet depends on beyond the script.
struct OptionSheetContext
{
    bool bAntivirus = false;        // installed.AV of section install of the system profile
    DWORD dwOemId = 0;
    bool bAgentInstalled = false;   // "\Ostrane.Agent.Service.exe" in the program folder
    bool bDebugPage = false;        // the right Alt key was down as the command began
};

// A sheet and its pages, built for one job script; the pages live as long as the sheet.
class COptionSheet
{
public:
    COptionSheet(OptionSheetKind kind, CJobScript* pScript, CWnd* pParent, const OptionSheetContext& context);
    ~COptionSheet();
    CPropSheet& Sheet() { return *m_sheet; }
    INT_PTR DoModal() { return m_sheet->DoModal(); }
    // The runtime class names of the pages in order, for the host's checks.
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* Page(int i) const { return m_pages[static_cast<size_t>(i)].get(); }

private:
    void Add(CPropertyPage* pPage);
    std::unique_ptr<CPropSheet> m_sheet;
    std::vector<std::unique_ptr<CPropertyPage>> m_pages;
};

// The context of the running application: the installed-antivirus flag, the OEM identifier, the
// agent's program in the program folder and the right Alt key's state now.
OptionSheetContext CurrentOptionSheetContext();

// Builds and runs the view's or the global sheet.
INT_PTR RunOptionSheet(OptionSheetKind kind, CJobScript* pScript, CWnd* pParent);
