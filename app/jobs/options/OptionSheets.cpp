/*
 * Builds the option sheet for a backup, copy or restore job, or for the global options, and runs
 * it modally. RunOptionSheet reads the current context, constructs a COptionSheet from it and
 * returns the result of DoModal. The constructor picks the pages and their order from the kind,
 * the script's target device and the context. The pages are all given the same script pointer, so
 * the script has to outlive the sheet.
 */
#include "OptionSheets.h"
#include "AccountPages.h"
#include "AppOptionPages.h"
#include "CPropFilter.h"
#include "CPropZelqServerConfig.h"
#include "vmware/CPropVMwareServers.h"
#include "JobOptionPages.h"
#include "OptionsCommon.h"
#include "OptionsIds.h"
#include "ShellIds.h"
#include "VyxUtils.h"
#include "Vyxw32sup.h"

using namespace options;

namespace {

bool IsOnlineTarget(const CJobScript* pScript)
{
    return pScript->DeviceClassId.CompareNoCase(L"vlwb://") == 0;
}

} // namespace

COptionSheet::COptionSheet(OptionSheetKind kind, CJobScript* pScript, CWnd* pParent, const OptionSheetContext& context)
{
    if (kind == OPTIONS_GLOBAL) {
        m_sheet.reset(new CPropSheet(static_cast<UINT>(IDS_OPTIONS_CAPTION), pParent, 0));
    } else {
        m_sheet.reset(new CPropSheet(L"", pParent, 0));
        m_sheet->SetTitle(Text(kind == OPTIONS_RESTORE ? IDS_RESTORE_OPTIONS_CAPTION : IDS_JOB_OPTIONS_CAPTION));
    }
    // Removes the Apply button; the flag has to be in m_psh before DoModal creates the sheet from
    // it.
    m_sheet->m_psh.dwFlags |= PSH_NOAPPLYNOW;
    switch (kind) {
    case OPTIONS_BACKUP:
    case OPTIONS_COPY:
    case OPTIONS_RESTORE:
        // Job option page; filter; log (no update options); security for backups to devices
        // other than the online store; virus; run-as; network credentials; commands.
        if (kind == OPTIONS_COPY)
            Add(new CPropCopyOptions(pScript));
        else if (kind == OPTIONS_RESTORE)
            Add(new CPropRestoreOptions(pScript));
        else if (IsOnlineTarget(pScript))
            Add(new CPropBackupOptionsVLW(pScript));
        else
            Add(new CPropBackupOptions(pScript));
        Add(new CPropFilter(pScript));
        Add(new CPropLog(pScript, false));
        if (kind == OPTIONS_BACKUP && !IsOnlineTarget(pScript))
            Add(new CPropSecurity(pScript));
        if (context.bAntivirus)
            Add(new CPropVirus(pScript));
        Add(new CPropRunAs(pScript));
        Add(new CPropNetworkCredentials(pScript));
        if (kind == OPTIONS_COPY)
            Add(new CPropCopyPrePost(pScript));
        else if (kind == OPTIONS_RESTORE)
            Add(new CPropRestorePrePost(pScript));
        else
            Add(new CPropBackupPrePost(pScript));
        break;
    case OPTIONS_GLOBAL:
        Add(new CPropCopyOptions(pScript));
        // Here the edition decides which backup page appears, not the script's device as on a
        // job's own sheet.
        if (IsVLWApp(context.dwOemId))
            Add(new CPropBackupOptionsVLW(pScript));
        else
            Add(new CPropBackupOptions(pScript));
        Add(new CPropRestoreOptions(pScript));
        Add(new CPropLog(pScript, true));
        Add(new CPropFilter(pScript));
        if (context.bAntivirus)
            Add(new CPropVirus(pScript));
        Add(new CPropRunAs(pScript));
        Add(new CPropAllPrePost(pScript));
        Add(new CPropAdvancedOptions(pScript));
        Add(new CPropVMwareServers(pScript));
        if (context.bAgentInstalled)
            Add(new CPropZelqServerConfig(pScript));
        if (context.bDebugPage)
            Add(new CPropDebugOptions(pScript));
        break;
    }
}

COptionSheet::~COptionSheet()
{
    // The sheet holds plain pointers to the pages, so it goes first. Left to the members' reverse
    // order of destruction, m_pages would free the pages while the sheet still pointed to them.
    m_sheet.reset();
}

void COptionSheet::Add(CPropertyPage* pPage)
{
    // m_pages owns the page; AddPage only records the pointer.
    m_pages.emplace_back(pPage);
    m_sheet->AddPage(pPage);
}

OptionSheetContext CurrentOptionSheetContext()
{
    OptionSheetContext context;
    context.dwOemId = OemId();
    HSVCPROFILE system = NULL;
    // Zero means success. Without a system profile the flag keeps its default, false, and the
    // virus page is left out.
    if (SvcAllocateSystemProfile(&system) == 0) {
        BOOL av = FALSE;
        SvcGetProfileYesNo(system, "install", "installed.AV", FALSE, &av);
        context.bAntivirus = av != FALSE;
        SvcReleaseSystemProfile(system);
    }
    const CString agent = ProgramFolder() + L"\\Ostrane.Agent.Service.exe";
    context.bAgentInstalled = GetFileAttributesW(agent) != INVALID_FILE_ATTRIBUTES;
    // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
    context.bDebugPage = (GetKeyState(VK_RMENU) & 0x8000) != 0;
    return context;
}

INT_PTR RunOptionSheet(OptionSheetKind kind, CJobScript* pScript, CWnd* pParent)
{
    COptionSheet sheet(kind, pScript, pParent, CurrentOptionSheetContext());
    return sheet.DoModal();
}
