// Numbers of the imaging tool's application, main window and welcome pane in its language
// library. Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons).
#pragma once

// The hidden window of a scripted image (progress broadcasts, the cancel message).
#define IDD_APP_MESSENGER 165

// Application: start, busy, durations, job summary, results.
#define IDS_ALREADY_RUNNING 2100
#define IDS_ENGINE_START 2101
#define IDS_ENGINE_NOT_INSTALLED 2104  // %1: the program's file name
#define IDS_BUSY 2102
#define IDS_ELAPSED 2103           // %1: the duration
#define IDS_SUMMARY_TITLE 2110
#define IDS_SUMMARY_JOB 2111       // %1 each, 2111-2116
#define IDS_SUMMARY_OPTIONS 2112
#define IDS_SUMMARY_STARTED 2113
#define IDS_SUMMARY_DURATION 2114
#define IDS_SUMMARY_RESULT 2115
#define IDS_SUMMARY_ERROR 2116
#define IDS_RESULT_DONE 2120
#define IDS_RESULT_ABORTED 2121
#define IDS_RESULT_FAILED 2122

// The engine's questions (3001: %s the engine's text).
#define IDS_ASK_OVERWRITE 3001
#define IDS_ASK_BASE_IMAGE 3002
#define IDS_ASK_CONTINUE_BAD 3003
#define IDS_ASK_CONTINUE_READ 3004
#define IDS_ASK_INSERT_MEDIA 3005
#define IDS_ASK_CANCELLED 3006
#define IDS_ASK_CONTINUE_DAMAGED 3007
#define IDS_ASK_CLEAR_TARGET 3008
#define IDS_LETTER_NOT_ASSIGNED 3009   // %1 the image object, %2 the drive letter

// Devices, sizes and their lines (printf inserts).
#define IDS_DEVICE_DISK 3101
#define IDS_DEVICE_NONE 3102
#define IDS_DISK_NUMBER 3103       // %d
#define IDS_DISK_MODEL 3104        // %s
#define IDS_BUS_CDROM 3105
#define IDS_BUS_USB 3106
#define IDS_BUS_ATA 3107
#define IDS_BUS_SCSI 3108
#define IDS_BUS_ATAPI 3109
#define IDS_BUS_FILE 3110
#define IDS_BUS_OTHER 3111
#define IDS_DISK_SIZE 3112         // %s
#define IDS_SIZE_MB 3113           // %I64d
#define IDS_SIZE_GB 3114           // %I64d
#define IDS_SIZE_TB 3115           // %.1f
#define IDS_VOLUME_NO_LABEL 3117
#define IDS_VOLUME_SIZES 3118      // %s %s

// Image file filters (MFC form, "|" between the parts).
#define IDS_FILTER_ALL 3200
#define IDS_FILTER_FULL 3201
#define IDS_FILTER_DIFFERENTIAL 3202
#define IDS_FILTER_INCREMENTAL 3203

// Hardware adaptation of a restored Windows folder (3307: %1 the file looked for).
#define IDS_MIR_TWO_SYSTEMS 3301
#define IDS_MIR_NO_VOLUMES 3302
#define IDS_MIR_IN_USE 3303
#define IDS_MIR_NOT_WINDOWS 3304
#define IDS_MIR_NO_VOLUME 3305
#define IDS_MIR_NOT_PLACED 3306
#define IDS_MIR_NO_FOLDER 3307
#define IDS_MIR_NO_ENGINE 3308
#define IDS_MIR_NOT_DONE 3310          // %1: the steps not done
#define IDS_LOGON_FAILURE 3309

// Help (%1 the help file) and the scripted job's selection errors.
#define IDS_HELP_MISSING 4014
#define IDS_SCRIPT_NO_DISK 4020
#define IDS_SCRIPT_NO_VOLUME 4021
#define IDS_SCRIPT_NO_MATCH 4022

// Icons: the program, a disk and a volume of the disk trees.
#define IDI_REKOVO 128
#define IDI_DISK 162
#define IDI_VOLUME 164

// The main window: the column of round buttons left of placeholder 1000's right edge, the panes
// to the right of it.
#define IDD_REKOVO_MAIN 102
#define IDC_MAIN_PLACEHOLDER 1000
#define IDC_MAIN_WELCOME 1001
#define IDC_MAIN_BACKUP 1002
#define IDC_MAIN_RESTORE 1003
#define IDC_MAIN_BOOTMEDIA 1004
#define IDC_MAIN_HIDDEN 1007
#define IDC_PANE_FRAME 1009          // every pane's frame
#define IDS_MAIN_WELCOME 2050
#define IDS_MAIN_BACKUP 2051
#define IDS_MAIN_RESTORE 2052
#define IDS_MAIN_BOOTMEDIA 2053
#define IDS_MAIN_HIDDEN 2054
#define IDS_MAIN_EXIT 2055

// The welcome pane.
#define IDD_WELCOME 129
#define IDC_WELCOME_TITLE 1005
#define IDC_WELCOME_BODY 1008
#define IDC_WELCOME_HELP 4002
#define IDC_WELCOME_PROMPT 4003
#define IDS_WELCOME_TITLE 2200
#define IDS_WELCOME_1 2201           // 2201-2207: the body's paragraphs
#define IDS_WELCOME_2 2202
#define IDS_WELCOME_3 2203
#define IDS_WELCOME_4 2204
#define IDS_WELCOME_5 2205
#define IDS_WELCOME_6 2206
#define IDS_WELCOME_7 2207
#define IDS_WELCOME_LINK_HELP 4009
#define IDS_WELCOME_LINK_PROMPT 4010
