#pragma once
// Resource identifiers of the service program.
#define IDS_SERVICENAME 20000   // the service's name ("JbrEngine"; the program sets its own)
#define IDR_VYXSERVICE  20001   // registry script: the AppID
#define IDR_BCONTROL    20002   // registry script: the BControl class
#define IDR_BSETTINGS   20003   // registry script: the BSettings class
