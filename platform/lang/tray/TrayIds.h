// Numbers of the tray controller's resources in its language library: start-up texts, the tray
// dialog, its menus and notifications.
// Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons).
#pragma once

// Start-up
#define IDS_SUPPORT_START_FAILED 3027
#define IDS_ENGINE_START_FAILED 3028
#define IDS_ENGINE_CONNECT_FAILED 3029
#define IDS_OEM_INFO_FAILED 3716
