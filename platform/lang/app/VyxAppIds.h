// Every id header of the main application's language library: the UI kit's and one per area.
#pragma once
#include "UiKitIds.h"
#include "ShellIds.h"
#include "ShellServicesIds.h"
#include "ViewsIds.h"
#include "WizardsIds.h"
#include "OptionsIds.h"
