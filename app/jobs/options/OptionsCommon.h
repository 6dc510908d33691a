#pragma once
// What the option pages take from the application around them: the edition's OEM identifier and
// product name, the program folder, the installed-antivirus flag, the device chooser and the save
// of the default job script. In the program these come from the application object; where there
// is none (a page on its own in a test) they come from the OEM record and the running program.
#include <afxwin.h>

class CJobScript;

namespace options {

DWORD OemId();
// Tests pretend another edition; 0xFFFFFFFF is the real one again.
void SetOemId(DWORD oemId);
CString ProductName();
CString ProgramFolder();  // no trailing backslash
// The support library's folder of that number (no trailing backslash), or empty.
CString SupportFolder(DWORD folder);

// The device chooser of the backup pages: runs it on the script (it writes the chosen device into
// the script) and answers IDOK when a device was chosen. The Backup view registers the real one.
typedef INT_PTR (*DeviceChooser)(CJobScript* pScript, int nTypeMask, CWnd* pParent);
DeviceChooser SetDeviceChooser(DeviceChooser pfn);
INT_PTR ChooseDevice(CJobScript* pScript, int nTypeMask, CWnd* pParent);

// Saves the application's default job script ("$prefix$def.ini"); the application registers it.
typedef void (*SaveDefaults)();
SaveDefaults SetSaveDefaults(SaveDefaults pfn);
void SaveDefaultSettings();

// Windows version (major, minor) the pages decide by; tests may pretend another.
void GetWindowsVersion(DWORD& major, DWORD& minor);
void SetWindowsVersion(DWORD major, DWORD minor);  // 0, 0: the real one again
bool IsWindows2000();

// Combo box helpers: items carry their value as item data; selecting goes by value.
int AddItem(CWnd* pDlg, int nId, LPCTSTR lpszText, DWORD_PTR value);
bool SelectByValue(CWnd* pDlg, int nId, DWORD_PTR value);
// The value of the selection; false when nothing is selected.
bool SelectedValue(CWnd* pDlg, int nId, DWORD_PTR& value);
// A language-library text.
CString Text(UINT id);
// Integer value of the leading digits of a text ("12ab" 12, "" 0); no sign, saturating at 0xFFFFFFFF.
unsigned long LeadingNumber(const CString& text, bool* pOverflow = NULL);
void ShowControl(CWnd* pDlg, int nId, bool bShow);
// Overwrites a copy of a secret (a password, a key) before its memory goes back, and empties it.
void WipeSecret(CString& text);
void EnableControl(CWnd* pDlg, int nId, bool bEnable);

} // namespace options
