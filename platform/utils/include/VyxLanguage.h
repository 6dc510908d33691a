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

// Loads "<baseName><LLL>.dll" by the same rule (the user's language, then "ENU") from the folder
// (null: the running program's folder), as data only. The code that was found goes to
// codeOut (4 characters at least) when it is given. NULL when neither exists. The caller frees
// the library with FreeLibrary.
HMODULE LoadLanguageLibrary(const wchar_t* baseName, const wchar_t* folder = NULL, wchar_t* codeOut = NULL);

// The language of the loaded application library: its identifier (for instance 0x0409) and its
// three-letter code as the library's name holds it (for instance "ENU"). Without a loaded
// library: the user's interface language and its code.
LANGID GetLanguageId();
CONST WCHAR* GetLanguageIdString();
// The language the user chose for the programs: the DWORD "Language" under HKCU
// "Software\Zelqtek\Zelq Online Backup" when it is set, else GetLanguageId.
LANGID GetAppLangFromRegistry();
