// Numbers of the Logs tab's resources: the Logs view's form, its list's columns, the job type
// texts, the menu and the question of its commands.
#pragma once

// Logs view (form 3566)
#define IDD_LOGS_VIEW 3566
#define IDC_LOGS_LIST 3335
#define IDC_LOGS_OPEN 3067
#define IDC_LOGS_DELETE 3053
#define IDC_LOGS_LABEL 3286
// The view's own refresh command (the frame's refresh reaches every view through Refresh).
#define ID_LOGS_REFRESH 3699

// Texts (the retention dialog and the Schedule view use 3735, 4109 and 3835 too)
#define IDS_LOGS_COL_ERRORS 3735
#define IDS_LOGS_COL_WARNINGS 4109
#define IDS_LOGS_MENU_DELETE 3835
#define IDS_LOGS_COL_DESCRIPTION 3726
#define IDS_LOGS_COL_DATE 3727
#define IDS_LOGS_COL_FILES_DONE 3736
#define IDS_LOGS_COL_FILES_SELECTED 3740
#define IDS_LOGS_COL_TYPE 3755
#define IDS_LOGS_TYPE_BACKUP 3785
#define IDS_LOGS_TYPE_COPY 3786
#define IDS_LOGS_TYPE_IMPORT 3787
#define IDS_LOGS_TYPE_RESTORE 3788
#define IDS_LOGS_COL_BYTES 3789
#define IDS_LOGS_NONE 3960
#define IDS_LOGS_ASK_DELETE 3979
#define IDS_LOGS_MENU_OPEN 4083
#define IDS_LOGS_TYPE_IMAGE 3068
#define IDS_LOGS_TYPE_IMAGE_RESTORE 5241
#define IDS_LOGS_TYPE_RETENTION 5242
// A log that cannot be opened: its file is gone, or no program could show it.
#define IDS_LOGS_NO_FILE 7140
#define IDS_LOGS_CANNOT_OPEN 7141
