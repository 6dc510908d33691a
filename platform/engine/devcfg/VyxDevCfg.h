#pragma once
// The device configuration library (VyxDevCfg.dll, in the programs' folder): the set-up dialogs
// of the engine's devices. JbrSdsGetDeviceInterface names the library and the entry point for a
// device or a device type that can be added; the caller loads the library by that path and calls
// the entry:
//
//   result = entry(client, owner window, instance, device record or null, mode, new-device flag)
//
// With the new-device flag the instance is the one of the device type (JBR_ADDDEVICE.hSDD) and
// the entry adds the device the user describes; without it the instance and the record name the
// device whose configuration the user changes. The result is 0, JBR_E_CANCELLED when the user
// cancelled, or the engine's code for what it refused. The mode (the caller's choice of dialog)
// makes no difference to these devices.
//
// A store's dialog asks for its name, server, port, user, password, remote folder and (web and
// online stores) TLS, and saves the store only once its server logged the user in; the password
// goes to the engine in the support library's encoded form only.
//
// The library reaches the engine of the calling process through the call table that the
// program's CControl hands it (VyxDevCfgBind, through VyxDevCfgBindLibrary of VyxDevCfgBind.h)
// when it names the library, so it carries no engine of its own.
#include <windows.h>
#include <JbrRecords.h>

class CControl;

#define VYXDEVCFG_LIBRARY L"VyxDevCfg.dll"
#define VYXDEVCFG_FOLDER_ENTRY "ConfigureFolderDevice"  // devices named by a folder (types 0 and 9)
#define VYXDEVCFG_STORE_ENTRY "ConfigureStoreDevice"    // stores named by the user (types 10 to 12)
#define VYXDEVCFG_BIND "VyxDevCfgBind"
#define VYXDEVCFG_SET_PROMPT "VyxDevCfgSetPrompt"

typedef DWORD (*VyxDeviceConfigEntry)(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device, int mode,
                                      BOOL isNew);

// The engine operations the library uses, each the CControl member of the same name.
struct VyxDevCfgHost
{
    DWORD size;  // sizeof(VyxDevCfgHost)
    DWORD (*JbrSdsAddDevice)(CControl* client, Instance instance, unsigned long type, JBR_DEVICE_DATA* data);
    DWORD (*JbrSdsGetDeviceData)(CControl* client, Instance instance, SdsId* deviceId, JBR_DEVICE_DATA* data);
    DWORD (*JbrSdsPutDeviceData)(CControl* client, Instance instance, SdsId* deviceId, JBR_DEVICE_DATA* data);
    // Tries a device with the data lines given (for a store not saved yet: the instance of its type).
    DWORD (*zelqTestDevice)(CControl* client, Instance instance, SdsId* deviceId, int zelqType, JBR_DEVICE_DATA* data,
                            long* passed, wchar_t* detail);
};
typedef void (*VyxDevCfgBindFn)(const VyxDevCfgHost* host);

// The question the dialogs ask: the title, the question and the present answer (in answer, of
// capacity characters, which takes the new one). FALSE means cancelled. VyxDevCfgSetPrompt puts
// another answerer in place of the dialogs (null brings them back), for unattended set-up: a
// store's fields are then asked one after another (name, server, port, user, password, remote
// folder, and TLS as yes or no for web and online stores).
typedef BOOL (*VyxDevCfgPromptFn)(void* context, HWND owner, const wchar_t* title, const wchar_t* question,
                                  wchar_t* answer, size_t capacity, BOOL isFolder);
typedef void (*VyxDevCfgSetPromptFn)(VyxDevCfgPromptFn prompt, void* context);
