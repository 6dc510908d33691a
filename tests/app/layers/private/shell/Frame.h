#pragma once
#include "CKestBackXApp.h"
