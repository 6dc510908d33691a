// Numbers of the imaging tool's wizard sheets and pages (backup, restore, boot media) in its
// language library. Named IDS_ (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_
// (icons).
#pragma once
