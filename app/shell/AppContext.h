#pragma once
// What the views, wizards and jobs read of the running application beside the engine (which they
// reach through CEngineAccess): the OEM record, the shared image lists and their icons, whether
// the engine runs a job, the defaults of new job scripts, the application's folders and the main
// frame. The application object provides it; AppContext() hands it out.
#include <afxwin.h>
#include <afxcmn.h>
#include "JbrRecords.h"  // JBR_OEM_INFO

class CJobScript;
class CMainFrame;

// The places of the application's icons in its small system list (IAppContext::SmallIcon gives each
// one's index in the list; the large list has them one place further on). The icons are in AppIcons.h.
enum AppListIcon
{
    kIconCurrentStep,     // also devices of types 4, 6 and 7
    kIconNoLogs,
    kIconDevice,
    kIconVolume,          // also devices of types 5 and 9
    kIconEngineDevice,    // devices of types 2 and 3
    kIconEngineStore,     // the device chooser's online, web and FTP devices
    kIconRemoteDevice,    // the other lists' online, web and FTP devices (the same picture)
    kIconPlugin,
    kIconFilterFirst,     // the three built-in filter pictures, one after the other
    kIconSpareA = kIconFilterFirst + 3,
    kIconLogWarnings,
    kIconLogSuccess,
    kIconLogErrors,
    kIconSpareB,
    kIconSpareC,
    kIconSpareD,
    kIconSpareE,
    kIconSpareF,
    kIconSpareG,
    kIconSpareH,
    kIconSpareI,
    kIconSpareJ,
    kIconScheduleFirst,   // the five schedule-state pictures: waiting, running, disabled, finished, other
    kIconOnlineDevice = kIconScheduleFirst + 5,
    kIconSpareK,
    kIconSpareL,
    kIconSpareM,
    kListIcons
};

class IAppContext
{
public:
    // The places of the application's folders (AppFolder) and the number of tiles (TileIcon).
    enum { kFolderScripts = 4, kFolderWizardJobs = 10, kFolderData = 12, kFolderConfig = 13 };
    enum { kTileIcons = 14 };

    virtual ~IAppContext() {}

    // The OEM record read at start-up.
    virtual const JBR_OEM_INFO& Oem() const = 0;
    // The main window (NULL before it is made and after it closed).
    virtual CMainFrame* MainFrame() const = 0;
    // TRUE while the engine runs a job, and when it cannot be asked.
    virtual BOOL IsJobRunning() = 0;

    // Defaults of new job scripts: the default settings for a job type, the scheduler's run-as
    // account, the default settings themselves ("$prefix$def.ini") and the script dialogs' filter.
    virtual void InitScriptDefaults(CJobScript& script, int nJobType) = 0;
    virtual void SetDefaultRunAsAccount(CJobScript& script) = 0;
    virtual const CJobScript& DefaultJobScript() const = 0;
    virtual CString GetScriptFilter() const = 0;
    // The folder of the job scripts.
    virtual CString GetScriptFolder() const = 0;

    // The shared image lists: the shell's small system list with the application's icons, the
    // media tree's pictures (bitmap 3003), the check pictures (bitmap 3009) and the tiles.
    virtual CImageList& SmallSystemList() = 0;
    virtual CImageList& MediaPictures() = 0;
    virtual CImageList& CheckPictures() = 0;
    virtual CImageList& TileList() = 0;
    // Indices in those lists: an icon of the application (AppListIcon) and a tile of the small
    // list and the tile list (-1 when it could not be added), the shell's drive, folder and open
    // folder in the small list, and the picture of a device type.
    virtual int SmallIcon(int nIcon) const = 0;
    virtual int TileIcon(int nTile) const = 0;
    virtual int DriveIconSmall() const = 0;
    virtual int FolderIconSmall() const = 0;
    virtual int OpenFolderIconSmall() const = 0;
    virtual int GetDeviceImageIndex(int nDeviceType) = 0;

    // The program's folder, a folder of the support library by its place in the application's
    // list (kFolderScripts ...), and the help address.
    virtual CString ProgramFolder() const = 0;
    virtual CString AppFolder(int nIndex) const = 0;
    virtual CString HelpUrl() const = 0;
    // Whether the imaging tool and the virus scanner are installed; the start-up wizard setting
    // (1: shown at start).
    virtual BOOL IsImagingInstalled() const = 0;
    virtual BOOL IsAntivirusInstalled() const = 0;
    virtual DWORD StartupWizardSetting() const = 0;
    virtual void SetStartupWizardSetting(DWORD dwValue) = 0;
    // Whether a device type (its media type and subtype) is the one the installation asks new
    // devices to be made of ("autoDevice" of the settings).
    virtual BOOL IsAutoDeviceType(DWORD dwMediaType, DWORD dwDeviceType) const = 0;
};

// The running application's context; NULL while there is none (a test without the application
// object).
IAppContext* AppContext();
