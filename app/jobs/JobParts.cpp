// The job layer's parts of the program: the global options and the import of a medium.
#include "JobParts.h"
#include "AppCommands.h"
#include "CImportJob.h"
#include "options/OptionSheets.h"
#include "options/OptionsCommon.h"

namespace {

void SaveApplicationDefaults()
{
    if (IAppCommands* pApp = AppCommands())
        pApp->SaveDefaultSettings();
}

} // namespace

INT_PTR CJobParts::RunGlobalOptions(CJobScript& defaults, CWnd* pParent)
{
    options::SetSaveDefaults(SaveApplicationDefaults);
    return RunOptionSheet(OPTIONS_GLOBAL, &defaults, pParent);
}

void CJobParts::ImportMedia()
{
    CImportJob job;
    job.Start();
}
