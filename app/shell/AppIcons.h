// Numbers of the icons of the application's shared image lists, held by the program itself
// (app/program/AppIcons.rc2). The small system list gets them in the order of AppListIcon
// (CKestBackXApp.h); the large one gets IDI_LIST_LARGE_FIRST first and then the same icons.
// Only numbers: the resource scripts include this header too.
#pragma once

#define IDI_LIST_LARGE_FIRST 3668    // the large list's own first picture
#define IDI_LIST_CURRENT_STEP 3629   // a wizard's current step in its step panel; devices of types 4, 6 and 7
#define IDI_LIST_NO_LOGS 3642        // the Logs view's row that says there are no logs
#define IDI_LIST_DEVICE 3646         // a device of a type with no picture of its own
#define IDI_LIST_VOLUME 3663         // a volume; devices of types 5 and 9 (network folders)
#define IDI_LIST_ENGINE_DEVICE 3683  // devices of types 2 and 3
#define IDI_LIST_REMOTE_DEVICE 3645  // online, web and FTP devices (10, 11, 12, 14), in two places of the list
#define IDI_LIST_PLUGIN 3659         // a plug-in's root in the selection tree
#define IDI_LIST_FILTER_1 3660       // the three built-in filter pictures (filter icons 2000, 2002, 2004)
#define IDI_LIST_FILTER_2 3661
#define IDI_LIST_FILTER_3 3662
#define IDI_LIST_LOG_WARNINGS 3672   // a log with warnings
#define IDI_LIST_LOG_SUCCESS 3644    // a log without warnings or errors
#define IDI_LIST_LOG_ERRORS 3689     // a log with errors
#define IDI_LIST_SCHEDULE_WAITING 3635   // the schedule states, in the order of their numbers
#define IDI_LIST_SCHEDULE_RUNNING 3669
#define IDI_LIST_SCHEDULE_DISABLED 3686
#define IDI_LIST_SCHEDULE_FINISHED 3676
#define IDI_LIST_SCHEDULE_OTHER 3648     // any other state
#define IDI_LIST_ONLINE_DEVICE 3679  // the online device (replaced by the device's own icon file)
// Pictures the lists hold at their places that no window of the program shows.
#define IDI_LIST_SPARE_A 3654
#define IDI_LIST_SPARE_B 3626
#define IDI_LIST_SPARE_C 3674
#define IDI_LIST_SPARE_D 3634
#define IDI_LIST_SPARE_E 4385
#define IDI_LIST_SPARE_F 3675
#define IDI_LIST_SPARE_G 3653
#define IDI_LIST_SPARE_H 3685
#define IDI_LIST_SPARE_I 3673
#define IDI_LIST_SPARE_J 3681
#define IDI_LIST_SPARE_K 4165
#define IDI_LIST_SPARE_L 4234
#define IDI_LIST_SPARE_M 4384
