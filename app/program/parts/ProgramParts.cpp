// The program's parts: the shell's frame gets its views, the start-up wizard, the global options
// and the medium import from here, so that the shell includes no view or wizard.
#include "ProgramParts.h"
#include "CBackupView.h"
#include "CCopyView.h"
#include "CDeleteView.h"
#include "CDeviceView.h"
#include "CLogsView.h"
#include "CMainFrame.h"
#include "CRestoreView.h"
#include "CStatusView.h"
#include "JobParts.h"
#include "schedule/CScheduleView.h"
#include "startup/CSuperWiz.h"
#include "welcome/CWelcomeView.h"

namespace {

// The global options and the import are the job layer's (CJobParts).
class CProgramParts : public CJobParts
{
public:
    void AddViews(CMainFrame& frame) override
    {
        // Each view is made when it is first shown: the start builds only the one it shows. The
        // tabs are built once, for all nine.
        frame.AddViews({new CWelcomeView, new CCopyView, new CBackupView, new CRestoreView, new CLogsView, new CScheduleView, new CDeviceView,
                        new CDeleteView, new CStatusView});
    }

    void RunStartupWizard() override
    {
        CSuperWiz wizard(TRUE);
        wizard.DoModal();
    }
};

CProgramParts g_parts;

} // namespace

void RegisterProgramParts()
{
    SetProgramParts(&g_parts);
}
