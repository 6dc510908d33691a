// Numbers of the resources of the main application's options area in its language library: the
// option sheet and its job and application option pages, the e-mail options dialog. Named IDS_
// (texts), IDD_ (templates), IDC_ (controls), IDB_ (bitmaps), IDI_ (icons).
#pragma once
