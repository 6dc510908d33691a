// The kind of device behind a drive root.
#include "VyxUtils.h"
#include <winioctl.h>

namespace {
// Sorts a drive root into the DriveDeviceType values, starting from the system's drive type and
// refining removable drives into floppy, tape or plain removable. This pointer is shared by the
// whole process: while it is set, it replaces GetDriveTypeW and also turns off the tape query.
VyxDriveTypeFunction g_pfnDriveType = NULL;

// A removable drive that answers the tape query is a tape seen as a drive.
bool IsTapeDrive(wchar_t letter)
{
    wchar_t device[] = L"\\\\.\\X:";
    device[4] = letter;
    // Asking for no access rights is enough for a device query. A drive that cannot be opened or
    // does not answer counts as no tape.
    HANDLE h = ::CreateFileW(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    STORAGE_DEVICE_NUMBER number = {};
    DWORD bytes = 0;
    const bool tape = ::DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, NULL, 0, &number, sizeof(number), &bytes, NULL) &&
                      number.DeviceType == FILE_DEVICE_TAPE;
    ::CloseHandle(h);
    return tape;
}
} // namespace

VyxDriveTypeFunction SetDriveTypeFunction(VyxDriveTypeFunction function)
{
    VyxDriveTypeFunction old = g_pfnDriveType;
    g_pfnDriveType = function;
    return old;
}

DWORD GetDriveDeviceType(const wchar_t* rootPath)
{
    // Handled here because GetDriveTypeW takes null as the root of the current directory.
    if (rootPath == NULL || rootPath[0] == L'\0')
        return DRIVE_DEVICE_NO_ROOT;
    const UINT type = g_pfnDriveType != NULL ? g_pfnDriveType(rootPath) : ::GetDriveTypeW(rootPath);
    switch (type) {
    case DRIVE_CDROM:
        return DRIVE_DEVICE_OPTICAL;
    case DRIVE_RAMDISK:
        return DRIVE_DEVICE_RAMDISK;
    case DRIVE_REMOVABLE: {
        const wchar_t letter = static_cast<wchar_t>(towupper(rootPath[0]));
        if (rootPath[1] == L':' && (letter == L'A' || letter == L'B'))
            return DRIVE_DEVICE_FLOPPY;
        // A replaced source may describe drives that do not exist, so the real device is queried
        // only without one.
        if (rootPath[1] == L':' && g_pfnDriveType == NULL && IsTapeDrive(letter))
            return DRIVE_DEVICE_TAPE;
        return DRIVE_DEVICE_REMOVABLE;
    }
    case DRIVE_FIXED:
        return DRIVE_DEVICE_FIXED;
    case DRIVE_REMOTE:
        return DRIVE_DEVICE_NETWORK;
    case DRIVE_NO_ROOT_DIR:
        return DRIVE_DEVICE_NO_ROOT;
    default:
        return DRIVE_DEVICE_UNKNOWN;
    }
}
