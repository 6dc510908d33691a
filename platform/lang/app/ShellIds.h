// Numbers of the main application shell's resources in its language library: the application
// object's start-up texts and the captions and texts of the shell's message boxes.
#pragma once

// Start-up
#define IDS_NEEDS_WINDOWS_NT 3026
#define IDS_SUPPORT_START_FAILED 3027
#define IDS_ENGINE_START_FAILED 3028
#define IDS_ENGINE_CONNECT_FAILED 3029

// Message boxes: captions and the engine-code text
#define IDS_CAPTION_QUESTION 3821
#define IDS_CAPTION_ERROR 3878
#define IDS_CAPTION_WARNING 3879
#define IDS_ERROR_CODE 3967
#define IDS_CAPTION_FAILURE 3968
