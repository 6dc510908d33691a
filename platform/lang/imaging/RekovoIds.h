// Every id header of the imaging tool's language library: the UI kit's and one per area.
#pragma once
#include "UiKitIds.h"
#include "RekovoMainIds.h"
#include "RekovoPagesIds.h"
#include "RekovoBootIds.h"
