#pragma once
// The Program Files and Windows folders, in their long-path forms.
#include <afx.h>

class CommonDirectories
{
public:
    static CString GetProgramFilesDirectory();
    // Raises FileSystemException "Unable to get Windows directory" around the Win32Error.
    static CString GetWindowsDirectory();
};
