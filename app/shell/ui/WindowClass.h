#pragma once
// The one way the UI kit's and the application's own controls register their window class: once
// per process (a second call finds the class and does nothing), with the window layer's default
// procedure, on the program's instance. Controls that the language libraries' dialog templates
// name need CS_GLOBALCLASS, since those templates live in another module.
#include <windows.h>

// Returns FALSE only when the class was not there and could not be registered.
BOOL RegisterControlClass(LPCWSTR lpszClassName, UINT nStyle, LPCWSTR lpszCursor, HBRUSH hBackground = NULL);
