// Numbers of the resources of the main application's views area in its language library: the
// main window's views. Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps),
// IDI_ (icons).
#pragma once
#include "views/RestoreIds.h"
#include "views/StatusIds.h"
#include "views/BackupIds.h"
#include "views/LogsIds.h"
#include "views/DeviceIds.h"
#include "views/CopyIds.h"
#include "views/DeleteIds.h"
