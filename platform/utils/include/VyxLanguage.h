#pragma once
// The programs' language libraries: every text, dialog template and picture a program refers to
// by number comes from the library of its language.
#include <windows.h>

// Loads "<program>Res<LLL>.dll" (LLL: the three-letter code of the user's interface language,
// falling back to "ENU") from the folder (null: the running program's folder); program null: the
// running program's file name without its extension. The library is loaded as data only and
// becomes the window layer's resource handle (AfxSetResourceHandle). FALSE when no such library
// exists: the program then shows "Resource file is Missing." and stops. A library loaded
// earlier is released first.
BOOL LoadAppResources(const wchar_t* program = NULL, const wchar_t* folder = NULL);
// The loaded language library, or null.
HMODULE GetAppResourceHandle();
// Releases the library; the resource handle goes back to the program itself.
void FreeAppResources();
