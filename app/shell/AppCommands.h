#pragma once
// What the views, wizards and the program ask the running application to do (beside what they read
// of it, IAppContext): open and save job scripts, keep the default settings, hand work to the
// imaging tool and read its reports, and look after the online device and its quota display. The
// application object provides it; AppCommands() hands it out.
#include <afxwin.h>
#include "JbrRecords.h"  // JBR_DEVICE, Instance

class IAppCommands
{
public:
    virtual ~IAppCommands() {}

    // ---- Job-script files
    // Loads the script and shows it in the view of its job type; FALSE when it cannot be loaded,
    // its type has no view, or the user kept a modified view's changes.
    virtual BOOL OpenScript(LPCTSTR lpszPath) = 0;
    // The Open dialog of the script commands, then OpenScript; FALSE when cancelled or not opened.
    virtual BOOL OnFileOpen() = 0;
    // Saves the active view's job script (through Save As when it has no path); FALSE when it was
    // not saved.
    virtual BOOL SaveActiveScript() = 0;
    // The main window's title again: the product name and the active view's script name, "*"
    // while it is modified.
    virtual void UpdateTitle() = 0;

    // ---- The default settings ("$prefix$def.ini"), written back.
    virtual void SaveDefaultSettings() = 0;

    // ---- The imaging tool: one command (1 image type of lpszBaseImage, 2 disks and volumes);
    // TRUE when the tool confirmed it, strFile then names its answer. The imaging reports are
    // imported into the logs.
    virtual BOOL RunRekovoTool(int nCommand, CString& strFile, LPCTSTR lpszBaseImage) = 0;
    virtual void ImportImagingReports() = 0;

    // ---- The online device and its quota display
    virtual BOOL HasOnlineDevice() = 0;
    // Sets the online device up (bForce: also when one is known already). The selection gives the
    // default settings the one online device, or no device when there is none; with two or more
    // the user's choice stays.
    virtual void SetupOnlineDevice(BOOL bForce) = 0;
    virtual void SelectOnlineDevice() = 0;
    // Runs a device plug-in's configuration for a new (bNew) or an existing device (pDevice).
    virtual DWORD ConfigureDevice(Instance hInstance, JBR_DEVICE* pDevice, int nMediaType, int nSubtype, BOOL bNew, BOOL bFirstChoice,
                                  BOOL bSecondChoice) = 0;
    // Shows or hides the quota of the named device in the frame's status bar; the refresh reads
    // the shown device's quota again.
    virtual void ShowDeviceQuota(LPCTSTR lpszDeviceName, BOOL bShow) = 0;
    virtual void RefreshQuotaDisplay() = 0;
};

// The running application's commands; NULL while there is none (a test without the application
// object).
IAppCommands* AppCommands();
