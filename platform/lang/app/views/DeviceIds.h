// Numbers of the Device tab's resources: the Device view's form and its list's columns, the
// device menu's texts and questions, the add-device and media-name dialogs.
#pragma once

// Device view (form 3562)
#define IDD_DEVICE_VIEW 3562
#define IDC_DEVICE_LIST 3180
#define IDC_DEVICE_REFRESH 3055
#define IDC_DEVICE_CONFIGURE 3054
#define IDC_DEVICE_DELETE 3071
#define IDC_DEVICE_ADD 3068
#define IDC_DEVICE_LABEL 3271

// Device menu commands (built in code)
#define ID_DEVICE_EJECT 1
#define ID_DEVICE_FORMAT 2
#define ID_DEVICE_ERASE 3
#define ID_DEVICE_ERASE_QUICK 4
#define ID_DEVICE_ERASE_FULL 5
#define ID_DEVICE_IMPORT 7
#define ID_DEVICE_CONFIGURE_ITEM 8
#define ID_DEVICE_DELETE_ITEM 9

// Add a device (dialog 3561)
#define IDD_ADD_DEVICE 3561
#define IDC_ADD_DEVICE_TYPE 3120

// Media label of a format (dialog 3567)
#define IDD_MEDIA_NAME 3567
#define IDC_MEDIA_NAME_TEXT 3336

// Texts
#define IDS_DEVICE_MENU_EJECT 3731
#define IDS_DEVICE_MENU_ERASE 3733
#define IDS_DEVICE_MENU_ERASE_FULL 3738
#define IDS_DEVICE_MENU_ERASE_QUICK 3763
#define IDS_DEVICE_COL_NAME 3813
#define IDS_DEVICE_COL_FILESYS 3814
#define IDS_DEVICE_COL_FREE 3815
#define IDS_DEVICE_COL_VOLUME 3816
#define IDS_DEVICE_COL_TOTAL 3817
#define IDS_DEVICE_MENU_DELETE 3836
#define IDS_DEVICE_ASK_DELETE 3837        // %s: the device's name
#define IDS_DEVICE_ASK_ERASE 3838         // %s: the device's name
#define IDS_DEVICE_MENU_FORMAT 3883
#define IDS_DEVICE_MENU_IMPORT 3888
#define IDS_DEVICE_FORMATTING 3969
#define IDS_DEVICE_MENU_CONFIGURE 3981
#define IDS_DEVICE_ONLINE_ROW 4281
#define IDS_DEVICE_ONLINE_MANAGED 5290
