// Numbers of the imaging tool's application, main window and welcome pane in its language
// library. Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons).
#pragma once
