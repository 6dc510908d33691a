// Numbers of the Delete tab's resources: the Delete view's form and the texts of its question.
#pragma once

// Delete view (form 3559)
#define IDD_DELETE_VIEW 3559
#define IDC_DELETE_PANE 3156          // placeholder of the selection pane
#define IDC_DELETE_RUN 3053

// Texts
#define IDS_DELETE_ASK_OBJECT 4175    // %s: the object; %d of %d
#define IDS_DELETE_DONT_ASK 4450
#define IDS_DELETE_REFUSED 4549
#define IDS_DELETE_FAILED 3839        // %d: how many; %s: the first code's text
