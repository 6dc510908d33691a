// Resource identifiers of the ATL layer's test program.
#pragma once
#define IDS_ATLTEST_SERVICENAME 100
#define IDR_ATLTEST_APPID 101
#define IDR_ATLTEST_WIDGET 102
#define IDR_ATLTEST_SHAREDWIDGET 103
#define IDR_ATLTEST_SCRIPT 104
#define IDR_ATLTEST_SCRIPT_UTF16 105
