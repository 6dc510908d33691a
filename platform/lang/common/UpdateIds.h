// Texts of the update check and installation, which the main application and the tray both run:
// part of the language library of every program that uses the UI kit.
#pragma once
#define IDS_NO_UPDATE 4233
#define IDS_UPDATE_FAILED 4239
#define IDS_UPDATE_NOT_INSTALLED 4240
