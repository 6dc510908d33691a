// Numbers of the resources of the main application's wizards area in its language library: the
// job, start-up, welcome and disaster-recovery wizards, the schedule pages and dialogs, the
// VMware and retention dialogs (the option pages have their own file, OptionsIds.h).
// Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons).
#pragma once
#include "wizards/ScheduleIds.h"
#include "wizards/RetentionIds.h"
#include "wizards/DrWizardIds.h"
#include "wizards/VMwareIds.h"
#include "wizards/WelcomeIds.h"
#include "wizards/StartupIds.h"
