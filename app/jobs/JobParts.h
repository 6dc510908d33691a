#pragma once
// The program's parts (IProgramParts, CViewFramework.h) that the job layer carries out: the
// global options on the default settings and the import of a medium. The program's parts derive
// from it and add the views and the start-up wizard; the window tests register it with views of
// their own.
#include "CViewFramework.h"

class CJobParts : public IProgramParts
{
public:
    // The global option sheet, which saves the defaults through the application's commands.
    INT_PTR RunGlobalOptions(CJobScript& defaults, CWnd* pParent) override;
    // The device chooser of a one-off import, then the import job.
    void ImportMedia() override;
};
