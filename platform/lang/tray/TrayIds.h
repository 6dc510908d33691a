// Numbers of the tray controller's resources in its language library: start-up texts, the tray
// dialog, its menus and notifications.
// Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons), IDM_/ID_
// (menus and their commands).
#pragma once

// Start-up
#define IDS_SUPPORT_START_FAILED 3027
#define IDS_ENGINE_START_FAILED 3028
#define IDS_ENGINE_CONNECT_FAILED 3029
#define IDS_OEM_INFO_FAILED 3716

// The hidden tray dialog, its icons and its context menu
#define IDD_TRAY 3599
#define IDI_TRAY_NO_LOG 3664
#define IDI_TRAY_OK 4228
#define IDI_TRAY_WARNINGS 4229
#define IDI_TRAY_ERRORS 4230
#define IDI_TRAY_BUSY1 4620
#define IDI_TRAY_BUSY2 4622
#define IDI_TRAY_BUSY3 4623
#define IDI_TRAY_BUSY4 4624
#define IDM_TRAY 3704
#define ID_TRAY_ABOUT 3690
#define ID_TRAY_OPEN 3697
#define ID_TRAY_EXIT 3698
#define ID_TRAY_START_SERVICE 37814
#define ID_TRAY_STOP_SERVICE 37815
#define ID_TRAY_RESTART_SERVICE 37816
#define IDS_TRAY_OPEN_FORMAT 4423

// Toasts
#define IDS_TOAST_STATUS_CAPTION 4289
#define IDS_TOAST_NO_ONLINE_DEVICE 4275
#define IDS_TOAST_DONT_SHOW_AGAIN 4273
#define IDS_TOAST_SET_UP 4169
#define IDS_TOAST_DISMISS 4274
#define IDS_TOAST_PURGE_CAPTION 4320
#define IDS_TOAST_PURGE_QUESTION 4321
#define IDS_TOAST_PURGE_YES 4322   // the UI kit's "&Yes"
#define IDS_TOAST_PURGE_NO 4323    // the UI kit's "&No"
#define IDS_TOAST_VIEW_LOG 4534
#define IDS_TOAST_LOG_TIMEOUT 4535
#define IDB_TOAST_CLOSE 4167
#define IDB_TOAST_TICKED 4267
#define IDB_TOAST_UNTICKED 4268
#define IDI_TOAST_YES 3667
#define IDI_TOAST_NO 4270

// The timed question
#define IDS_TIMED_COUNTDOWN 3949

// The relay dialogs: the account's password and the secret key
#define IDD_PASSWORD_RETRY 3569
#define IDC_RETRY_PASSWORD 3184
#define IDC_RETRY_USER 3185
#define IDC_RETRY_CONFIRM 3186
#define IDD_QUERY_SECRET_KEY 3591
#define IDC_KEY_SAVE_DEFAULT 3409
#define IDC_KEY_EDIT 3419
#define IDC_KEY_SKIP 3423
#define IDC_KEY_HINT 3493
#define IDC_KEY_PROMPT 3494
#define IDS_KEY_RESTORE_INVALID 3758
#define IDS_KEY_CURRENT_INVALID 3759
#define IDS_KEY_EMPTY 3760
#define IDS_KEY_QUERY 3761
#define IDS_KEY_OLD_INVALID 3762
#define IDS_KEY_ROC_ENTER 3765
