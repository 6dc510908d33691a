#pragma once
// The ids of the main window's views (CViewFramework::GetViewId, CMainFrame::ActivateViewById),
// each the id of the view's dialog template.
enum
{
    VIEW_WELCOME = 3601,
    VIEW_COPY = 3558,
    VIEW_BACKUP = 3553,
    VIEW_RESTORE = 3594,
    VIEW_LOGS = 3566,
    VIEW_SCHEDULE = 3596,
    VIEW_DEVICE = 3562,
    VIEW_DELETE = 3559,
    VIEW_STATUS = 3598
};
