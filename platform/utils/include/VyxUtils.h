#pragma once
// VyxUtils: what every program takes from the product's utility library: the OEM record (the
// edition's names, program names, file extensions and web addresses), the engine's language
// library and its texts, and the name of the event-message module.
#include <afx.h>
#include <string>
#include <vector>
#include "JbrRecords.h"  // JBR_OEM_INFO
#include "VyxLanguage.h"  // LoadAppResources: the programs' language libraries

// --- OEM record ---------------------------------------------------------------------------------
// Fills the record with this edition's built-in values, then takes every field that the OEM
// settings file "Vyxoem.ini" beside the running program holds (section "oem", keys named as the
// fields; "oemBackupFileExt.0" to ".3" for the four extensions). 0 also when there is no such file;
// otherwise the first problem with the file (ERROR_INVALID_DATA for a value that does not fit its
// field or is not a number; that field keeps the built-in value).
DWORD GetOEMDataTCHAR(JBR_OEM_INFO* info);
// The built-in values alone: "Zelqtek", "Zelq Online Backup", prefix "Vyx", the programs
// "Zelq_Online_Backup.exe", "VyxService.exe", "VyxCtrl.exe", script extension "zrt", backup-data
// extensions "qzd", "qxf", "qxd", "qxi", and the company's web addresses.
void GetDefaultOEMData(JBR_OEM_INFO* info);
// Applies one OEM settings file to a filled record (as GetOEMDataTCHAR does with its file).
DWORD LoadOEMDataFile(const wchar_t* path, JBR_OEM_INFO* info);

// --- Engine language library --------------------------------------------------------------------
// Loads the engine's language library "VyxEngRes<LLL>.dll" (LLL: the three-letter code of the
// user's interface language, falling back to "ENU") from the folder (null: the running program's
// folder). FALSE when neither exists. A library loaded earlier is released first.
BOOL LoadEngineResources(const wchar_t* folder = NULL);
// The loaded engine language library, or null.
HMODULE GetEngineResourceHandle();
void FreeEngineResources();

// The language text of a number: from the engine's language library when it holds it, else from
// the running program's own resources; empty when neither does.
CString ZBQSS_get(UINT id);

// The engine's text of one of its error codes (0xE002xxxx), from the engine's language library
// (loaded when it is not yet); empty for a code it has no text for.
CString GetErrorMessage(DWORD code);
// The string id under which the engine's language library keeps the text of an error code; 0 for
// a code that is not one of the engine's errors.
UINT GetErrorMessageId(DWORD code);

// --- Editions -----------------------------------------------------------------------------------
// TRUE for the editions that back up to the engine's online store (the VLW editions, OEM ids 7
// and 9): they get the reduced backup options, the online device and the branding pane.
BOOL IsVLWApp(DWORD oemId);

// Full path of the module that holds the event-log messages of the programs: "VyxMsg.dll" in the
// running program's folder.
CString GetMessageModuleName();

// --- Drives -------------------------------------------------------------------------------------
// The kind of device behind a drive root ("X:\"), finer than GetDriveTypeW: the values 0 to 4
// are those of GetDriveTypeW for unknown, no root, removable, fixed and network; 5 to 8 are the
// drives a file backup does not walk: 5 a CD, DVD or other optical drive, 6 a RAM disk, 7 a
// floppy drive (A: or B: on a removable drive), 8 a tape or other sequential device seen as a
// drive.
enum DriveDeviceType
{
    DRIVE_DEVICE_UNKNOWN = 0,
    DRIVE_DEVICE_NO_ROOT = 1,
    DRIVE_DEVICE_REMOVABLE = 2,
    DRIVE_DEVICE_FIXED = 3,
    DRIVE_DEVICE_NETWORK = 4,
    DRIVE_DEVICE_OPTICAL = 5,
    DRIVE_DEVICE_RAMDISK = 6,
    DRIVE_DEVICE_FLOPPY = 7,
    DRIVE_DEVICE_TAPE = 8
};
DWORD GetDriveDeviceType(const wchar_t* rootPath);
// Replaces the drive-type source under GetDriveDeviceType (null: GetDriveTypeW); returns the
// previous one. For tests, which cannot make optical drives or RAM disks.
typedef UINT(WINAPI* VyxDriveTypeFunction)(const wchar_t* rootPath);
VyxDriveTypeFunction SetDriveTypeFunction(VyxDriveTypeFunction function);

// --- Text ---------------------------------------------------------------------------------------
// The lines of a text, each ended by LF with a CR before it dropped, kept whole however long they
// are; a last line without its LF is a line too. An empty text has no lines.
std::vector<std::wstring> SplitTextLines(const std::wstring& text);
