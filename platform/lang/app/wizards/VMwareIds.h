// Numbers of the VMware servers page and its add-server dialog.
#pragma once

#define IDD_PROP_VMWARE 4536
#define IDC_VMW_REMOVE 4537
#define IDC_VMW_ADD 4538
#define IDC_VMW_LIST 4540
#define IDC_VMW_EDIT 4542
#define IDC_VMW_HEADING 4544

#define IDD_VMWARE_SERVER 4539
#define IDC_VMW_SERVER 4159
#define IDC_VMW_USER 3186
#define IDC_VMW_PASSWORD 4541
#define IDC_VMW_TEST 4543
#define IDC_VMW_SERVER_LABEL 4545
#define IDC_VMW_USER_LABEL 4546
#define IDC_VMW_PASSWORD_LABEL 4547

#define IDS_VMW_REMOVE_QUESTION 3058
#define IDS_VMW_COLUMN_SERVER 3059
#define IDS_VMW_COLUMN_USER 3060
#define IDS_VMW_COLUMN_PASSWORD 3062
#define IDS_VMW_TEST_PASSED 3063
#define IDS_VMW_TEST_FAILED 3064
// A value is missing (the text is shared with the management page's server fields).
#define IDS_VMW_FIELDS_EMPTY 3065
