#pragma once
// Resources of the engine program.
#define IDS_SERVICENAME 100
#define IDR_DRDIAG 101
#define IDR_DRDEVICE 102
#define IDR_DRJOB 103
#define IDR_DRMIR 104
#define IDR_DROUTPUT 105
