// Numbers of the application object's services in the main application's language library:
// job-script files, default settings and devices, default scripts and imaging reports.
#pragma once

// Job-script files
#define IDS_RECENT_FILE_MISSING 3715
#define IDS_ASK_SAVE_VIEW 3930
#define IDS_SCRIPT_FILTER 3992

// Defaults of new scripts
#define IDS_DEFAULT_MEDIA_NAME 3781
#define IDS_DEFAULT_SESSION_NAME 3782

// Quota of the online device in the status bar
#define IDS_QUOTA_USED 4261
#define IDS_QUOTA_PERCENT 4262

// Imported imaging reports; the second online device
#define IDS_IMAGING_REPORT_ENTRY 5033
#define IDS_ONLINE_DEVICE_EXISTS 5194
