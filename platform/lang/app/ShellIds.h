// Numbers of the main application shell's resources in its language library: the application
// object's start-up texts and the captions and texts of the shell's message boxes.
#pragma once

// Start-up
#define IDS_NEEDS_WINDOWS_NT 3026
#define IDS_SUPPORT_START_FAILED 3027
#define IDS_ENGINE_START_FAILED 3028
#define IDS_ENGINE_CONNECT_FAILED 3029

// Message boxes: captions and the engine-code text
#define IDS_CAPTION_QUESTION 3821
#define IDS_CAPTION_ERROR 3878
#define IDS_CAPTION_WARNING 3879
#define IDS_ERROR_CODE 3967
#define IDS_CAPTION_FAILURE 3968

// Splash window (template 3597) over bitmap 3008 (IDB_SPLASH of the UI kit)
#define IDD_SPLASH 3597
#define IDC_SPLASH_STATUS 3170
#define IDC_SPLASH_TITLE 3172
#define IDC_SPLASH_INFO 4149
#define IDS_SPLASH_VERSION 3030

// Start-up and shut-down: status lines of the splash and trace lines of the log
#define IDS_STARTUP_ADMIN_CHECK 3917
#define IDS_STARTUP_DEFAULTS_DONE 3918
#define IDS_STARTUP_ENGINE 3919
#define IDS_STARTUP_FRAME 3920
#define IDS_STARTUP_IMAGELISTS 3924
#define IDS_STARTUP_LOADING 3925
#define IDS_STARTUP_IMAGELISTS_DONE 3931
#define IDS_STARTUP_DEFAULTS 3943
#define IDS_STARTUP_FILTERS 3946
#define IDS_STARTUP_DONE 3948
#define IDS_STARTUP_SHOWN 3953
#define IDS_STARTUP_ADMIN 3955
#define IDS_OLE_INIT_FAILED 3701

// Main frame (frame resource 128: menu and title), its ribbon and status bar
#define IDR_MAINFRAME 128
#define IDR_HELP_MENU 3702
#define IDB_TOOLBAR_ICONS 3703
#define IDI_APP_BUTTON 4626
#define IDB_MEDIA_TREE 3003
#define IDS_HELP_POPUP 37800
#define IDS_HELP_NOT_OPENED 37830
#define IDS_OPTIONS_CAPTION 3570
#define IDS_ASK_SAVE_BACKUP 3048
#define IDS_ASK_SAVE_COPY 3067
#define ID_PANE_BRANDING 1000
#define ID_PANE_QUOTA_TEXT 1001
#define ID_PANE_QUOTA_PROGRESS 10002
#define ID_SYSTEM_BUTTON 37783

// Tile icons of the tile control, 5850 to 5863
#define IDI_TILE_FIRST 5850
#define IDI_TILE_LAST 5863

// Texts of the file commands (the view framework's defaults) and of Save with a script's name
#define IDS_CMD_NEW 3748
#define IDS_CMD_OPEN 3753
#define IDS_CMD_RUN 3769
#define IDS_CMD_SAVE_AS 3773
#define IDS_CMD_SAVE 3777
#define IDS_CMD_SAVE_NAMED 37771
#define IDS_CMD_SAVE_AS_NAMED 37772

// Commands of the main window
#define ID_RUN_SCRIPT 37770
#define ID_IMPORT_MEDIA 37769
#define ID_DOWNLOAD_FILES 37774
#define ID_WEB_PRODUCT_INFO 37777
#define ID_WEB_UPDATES 37780
#define ID_WEB_SUPPORT 37781
#define ID_VIEW_REFRESH 37784
#define ID_VIEW_BACKUP 37803
#define ID_VIEW_COPY 37804
#define ID_VIEW_DEVICE 37805
#define ID_VIEW_LOGS 37806
#define ID_VIEW_RESTORE 37807
#define ID_VIEW_SCHEDULE 37808
#define ID_VIEW_STATUS 37809
#define ID_VIEW_WELCOME 37810
#define ID_ABOUT_BOX 37811
#define ID_CHECK_UPDATES 37812
#define ID_GLOBAL_OPTIONS 37813

// Tab captions of the views
#define IDS_TAB_BACKUP 37791
#define IDS_TAB_COPY 37792
#define IDS_TAB_DELETE 37793
#define IDS_TAB_DEVICE 37794
#define IDS_TAB_WELCOME 37795
#define IDS_TAB_LOGS 37796
#define IDS_TAB_RESTORE 37797
#define IDS_TAB_SCHEDULE 37798
#define IDS_TAB_STATUS 37799
