// Templates of the test views (the view ids of the application's views).
#pragma once
#define IDD_TV_WELCOME 3601
#define IDD_TV_BACKUP 3553
#define IDD_TV_COPY 3558
#define IDD_TV_RESTORE 3594
#define IDD_TV_LOGS 3566
#define IDD_TV_DELETE 3559
#define IDD_TV_STATUS 3598
#define IDC_TV_LABEL 1001
