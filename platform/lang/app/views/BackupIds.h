// Numbers of the Backup tab's resources: the selection pane (side by side and stacked), the
// Backup view's form, the size estimate and the device chooser, with their texts.
#pragma once

// Selection pane: folder tree, splitter bar, contents list (templates 3552 and 3554)
#define IDD_SELECTION_PANE 3552
#define IDD_SELECTION_PANE_STACKED 3554
#define IDC_SELECTION_TREE 3171
#define IDC_SELECTION_BAR 3169
#define IDC_SELECTION_LIST 3164

// Backup view (form 3553)
#define IDD_BACKUP_VIEW 3553
#define IDC_BACKUP_PANE 3152
#define IDC_BACKUP_JOB_NAME 3192
#define IDC_BACKUP_DEVICE_TEXT 3200
#define IDC_BACKUP_CHOOSE_DEVICE 3035
#define IDC_BACKUP_RUN_NOW 3061
#define IDC_BACKUP_SCHEDULE 3037
#define IDC_BACKUP_OPTIONS 3036
#define IDC_BACKUP_ESTIMATE 3026
#define IDC_BACKUP_JOB_NAME_LABEL 3288
#define IDC_BACKUP_SELECT_LABEL 3255

// Size estimate (dialog 3565)
#define IDD_ESTIMATE 3565
#define IDC_ESTIMATE_HEADING 3157
#define IDC_ESTIMATE_SIZE 3158
#define IDC_ESTIMATE_BACKUP_SIZE 3159
#define IDC_ESTIMATE_FOLDERS 3160
#define IDC_ESTIMATE_FILES 3161
#define IDC_ESTIMATE_STATUS 3162
#define IDC_ESTIMATE_ITEMS 3163

// Device chooser (dialog 3560)
#define IDD_SELECT_DEVICE 3560
#define IDC_SELDEV_PATH 3177
#define IDC_SELDEV_TREE 3179
#define IDC_SELDEV_MEDIA_LABEL 3481
#define IDC_SELDEV_MEDIA_NAME 3336
#define IDC_SELDEV_NEW_FOLDER 3341
#define IDC_SELDEV_STATUS 3178

// Texts
#define IDS_NOTHING_SELECTED 3049
#define IDS_NOTHING_SELECTED_HINT 3050
#define IDS_BAD_MEDIA_NAME 3051
#define IDS_CMD_NEW_BACKUP 3746
#define IDS_CMD_OPEN_BACKUP 3751
#define IDS_CMD_RUN_BACKUP 3767
#define IDS_CMD_SAVE_AS_BACKUP 3771
#define IDS_CMD_SAVE_BACKUP 3775
#define IDS_DEFAULT_MEDIA_NAME 3781
#define IDS_JOB_RUNNING 3848
#define IDS_NO_DEVICE 3978
#define IDS_ESTIMATE_DONE 3997
#define IDS_ESTIMATE_SEARCHING 3998
#define IDS_BACKUP_OPTIONS_TITLE 4077
#define IDS_FOLDER_NOT_MADE 4116
#define IDS_CLOSE 4274
// The list columns take the texts 4284-4287 of the Restore tab (IDS_OBJECT_COL_NAME ...).
#define IDS_REDIRECTION_NOT_RESTORED 4554
#define IDS_ESTIMATE_STOPPED 4275
// The device chooser's root of a folder device that lies below its drive's root.
#define IDS_SELDEV_FOLDER_ROOT 7146
