// Numbers of the imaging tool's boot-media wizard in its language library: the sheet, its five
// pages, the driver dialog and the ISO burning dialog. Named IDS_ (texts), IDD_ (templates), IDC_
// (controls). The sheet's placeholder and frame are the backup wizard's (1018, 1023).
#pragma once

#define IDD_BOOT_SHEET 134
#define IDD_BOOT_INTRO 135
#define IDD_BOOT_DNLD 136
#define IDD_BOOT_INSTALL 137
#define IDD_BOOT_IMAGE 138
#define IDD_BOOT_MEDIA 139
#define IDD_BOOT_DRIVERS 161
#define IDD_BOOT_BURN 166

// The sheet.
#define IDC_BSHEET_BACK 1011
#define IDC_BSHEET_NEXT 1013
#define IDC_BSHEET_RESTART 1015
#define IDC_BSHEET_HELP 1017
#define IDC_BSHEET_STATUS 1314

// The introduction and the download page.
#define IDC_BOOTINTRO_TITLE 1100
#define IDC_BOOTINTRO_BODY 1101
#define IDC_DNLD_TITLE 1102
#define IDC_DNLD_BODY 1103
#define IDC_DNLD_OPTION1 1104
#define IDC_DNLD_OPTION2 1105
#define IDC_DNLD_OPTION3 1106
#define IDC_DNLD_OPEN 1107
#define IDC_DNLD_STATUS 1309

// The deployment-kit page.
#define IDC_INST_TITLE 1108
#define IDC_INST_ISO_TEXT 1043
#define IDC_INST_ISO 1044
#define IDC_INST_ISO_LABEL 1045
#define IDC_INST_BROWSE_ISO 1046
#define IDC_INST_BURN 1047
#define IDC_INST_ERROR 1048
#define IDC_INST_BROWSE_KIT 1050
#define IDC_INST_KIT_TEXT 1052
#define IDC_INST_KIT_LABEL 1056
#define IDC_INST_KIT 1057

// The image page.
#define IDC_IMG_TITLE 1109
#define IDC_IMG_STATUS 1290
#define IDC_IMG_STEPS_LABEL 1293
#define IDC_IMG_DRIVERS_LABEL 1294
#define IDC_IMG_DRIVERS 1295
#define IDC_IMG_ADD_DRIVER 1296
#define IDC_IMG_REMOVE_DRIVER 1297
#define IDC_IMG_STEP1 1298
#define IDC_IMG_STEP2 1299
#define IDC_IMG_STEP3 1300
#define IDC_IMG_MARK1 1301
#define IDC_IMG_STEP4 1302
#define IDC_IMG_MARK2 1303
#define IDC_IMG_MARK3 1304
#define IDC_IMG_MARK4 1305
#define IDC_IMG_CREATE 1306
#define IDC_IMG_DESCRIPTION 1307
#define IDC_IMG_DRIVERS_HINT 1321
#define IDC_IMG_SHOW_DRIVERS 2400

// The media page.
#define IDC_MEDIA_TITLE 1110
#define IDC_MEDIA_DESCRIPTION 1310
#define IDC_MEDIA_STATUS 1311
#define IDC_MEDIA_LIST 1312
#define IDC_MEDIA_REFRESH 1315

// The driver dialog.
#define IDC_DRV_ADD 1021
#define IDC_DRV_COPY 1022
#define IDC_DRV_TITLE 1316
#define IDC_DRV_TEXT1 1317
#define IDC_DRV_FOLDER 1318
#define IDC_DRV_TEXT2 1319
#define IDC_DRV_BROWSE 1320

// The ISO burning dialog.
#define IDC_BURN_BURN 1340
#define IDC_BURN_CLOSE 1341
#define IDC_BURN_TITLE 1342
#define IDC_BURN_DESCRIPTION 1343
#define IDC_BURN_LIST 1344
#define IDC_BURN_REFRESH 1345
#define IDC_BURN_STATUS 1346
#define IDC_BURN_FILE 1347

// Texts (2008, 2021-2027, 2030, 2120-2122, 3101 and 3200 are the other wizards' and the tool's).
#define IDS_BOOT_STEP_FAILED 2031       // followed directly by the step's status text and the reason:
#define IDS_BOOT_TOOL_NOT_STARTED 2033  // %1 the tool's file name
#define IDS_BOOT_TOOL_EXIT_CODE 2034    // %1 the tool's file name, %2 its exit code
#define IDS_BOOT_COPY_FAILED 2035       // %1 the file's name
#define IDS_BOOT_FILE_FAILED 2036       // %1 the file's or folder's name
#define IDS_BOOT_CLOSE 2032
#define IDS_BOOT_OK 2058
#define IDS_BOOT_CANCEL 2059
#define IDS_BOOT_REFRESH 2062
#define IDS_BOOT_BURN 2063
#define IDS_BOOTINTRO_TITLE 2240         // 2241-2247: the body's paragraphs
#define IDS_BURN_TITLE 2270              // 2271-2275: the description
#define IDS_BURN_BURNING 2276
#define IDS_BURN_FILE 2277               // %1 the ISO file's path
#define IDS_DNLD_TITLE 2340              // 2341-2343: the body
#define IDS_DNLD_OPEN 2344
#define IDS_DNLD_OPTION1 2345
#define IDS_DNLD_OPTION2 2346
#define IDS_DNLD_OPTION3 2347
#define IDS_INST_TITLE 2350
#define IDS_INST_ISO_1 2351
#define IDS_INST_ISO_2 2352
#define IDS_INST_ISO_LABEL 2353
#define IDS_INST_KIT_1 2354
#define IDS_INST_KIT_2 2355
#define IDS_INST_KIT_LABEL 2356
#define IDS_INST_BROWSE_KIT 2357
#define IDS_INST_BURN 2358
#define IDS_INST_NO_KIT 2359
#define IDS_INST_NO_ISO 2360
#define IDS_IMG_TITLE 2370               // 2371-2373: the description
#define IDS_IMG_STEPS_LABEL 2374
#define IDS_IMG_DRIVERS_LABEL 2376
#define IDS_IMG_DRIVERS_HINT 2377
#define IDS_IMG_CREATE 2378
#define IDS_IMG_ADD_DRIVER 2379
#define IDS_IMG_REMOVE_DRIVER 2380
#define IDS_IMG_STEP1 2382               // 2382-2385: the four steps
#define IDS_IMG_DONE 2386
#define IDS_IMG_COPYPE 2387              // 2387-2398: the status texts of the steps
#define IDS_IMG_MOUNT 2388
#define IDS_IMG_FONTS 2389
#define IDS_IMG_ADD_DRIVERS 2390
#define IDS_IMG_COPY_DRIVERS 2391
#define IDS_IMG_COPY_TOOL 2392
#define IDS_IMG_COMMIT 2393
#define IDS_IMG_ISO_TREE 2394
#define IDS_IMG_MAKE_ISO 2395
#define IDS_IMG_ANSWER_FILES 2396
#define IDS_IMG_START_SCRIPT 2397
#define IDS_IMG_DIALOG_LIBRARY 2398
#define IDS_IMG_SHOW_DRIVERS 2401
#define IDS_MEDIA_TITLE 2410
#define IDS_MEDIA_DESCRIPTION 2411
#define IDS_MEDIA_READY 2412
#define IDS_MEDIA_DISKPART 2413
#define IDS_MEDIA_NO_DISKPART 2414
#define IDS_MEDIA_COPY 2415
#define IDS_MEDIA_NO_COPY 2416
#define IDS_MEDIA_WRITING 2417
#define IDS_MEDIA_ASK_CLEAN 2418         // %d disk, %s model, %s size, %s letters
#define IDS_DRV_CAPTION 2420
#define IDS_DRV_TITLE 2421
#define IDS_DRV_TEXT1 2422
#define IDS_DRV_TEXT2 2423
#define IDS_DRV_ADD 2424
#define IDS_DRV_COPY 2425
#define IDS_DRV_BROWSE_TITLE 2426
#define IDS_FILTER_ISO 3206
