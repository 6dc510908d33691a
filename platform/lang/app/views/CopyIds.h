// Numbers of the Copy tab's resources: the copy pane (copy type, its description, the source
// selection), the Copy view's form and their texts. The copy types' names and descriptions are
// the option pages' (IDS_COPYTYPE_..., OptionsIds.h).
#pragma once

// Copy pane (child template 3557)
#define IDD_COPY_PANE 3557
#define IDC_COPY_TYPE 4633
#define IDC_COPY_TYPE_TEXT 3264
#define IDC_COPY_TYPE_LABEL 4166
#define IDC_COPY_SOURCE 3154          // placeholder of the selection pane

// Copy view (form 3558)
#define IDD_COPY_VIEW 3558
#define IDC_COPY_PANE 3153            // placeholder of the copy pane
#define IDC_COPY_RUN_NOW 3048
#define IDC_COPY_SCHEDULE 3049
#define IDC_COPY_OPTIONS 3044
#define IDC_COPY_ESTIMATE 3045
#define IDC_COPY_CHOOSE_DEVICE 3035
#define IDC_COPY_DEVICE_TEXT 3200

// Texts
#define IDS_COPY_CMD_NEW 3747
#define IDS_COPY_CMD_OPEN 3752
#define IDS_COPY_CMD_RUN 3768
#define IDS_COPY_CMD_SAVE_AS 3772
#define IDS_COPY_CMD_SAVE 3776
#define IDS_COPY_NOTHING_SELECTED 4007
#define IDS_COPY_NO_DESTINATION 4008
