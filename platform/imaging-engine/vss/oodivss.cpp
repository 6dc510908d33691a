// The imaging engine's snapshot library (oodivss.dll). The engine asks it for the folder to read
// a volume's files from while it images that volume. Shadow copies are not available on this
// system, so the snapshot is the live volume: the root handed in is handed back. The tool keeps
// one copy per Windows family beside it (WindowsXP, Windows2003, WindowsVista) and puts the one
// of the running family in place at start.
#include <windows.h>
#include <cwchar>

extern "C" {

// The folder from which the files of the volume at pszRoot are read ("X:\" form), written into
// pszSnapshot (cchSnapshot characters with the terminator). ERROR_INSUFFICIENT_BUFFER when it
// does not fit, ERROR_INVALID_PARAMETER without a root.
__declspec(dllexport) DWORD WINAPI OoVssCreateSnapshot(const wchar_t* pszRoot, wchar_t* pszSnapshot, DWORD cchSnapshot)
{
    if (pszRoot == NULL || *pszRoot == 0 || pszSnapshot == NULL)
        return ERROR_INVALID_PARAMETER;
    const size_t n = wcslen(pszRoot);
    if (n + 1 > cchSnapshot)
        return ERROR_INSUFFICIENT_BUFFER;
    wmemcpy(pszSnapshot, pszRoot, n + 1);
    return ERROR_SUCCESS;
}

// Ends a snapshot made by OoVssCreateSnapshot (a live volume has nothing to release).
__declspec(dllexport) DWORD WINAPI OoVssDeleteSnapshot(const wchar_t* pszSnapshot)
{
    return pszSnapshot ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

}  // extern "C"
