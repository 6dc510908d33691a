#pragma once
// Texts of Windows error codes, HRESULTs and NT status codes.
#include <windows.h>
#include <string>

// "error = 0x%08lX, <system text>" or, without a system text, "error = 0x%08lX".
std::wstring FormatErrorText(DWORD code);
// A positive code is made an HRESULT (Win32ToHResult) first.
std::wstring GetErrorText(DWORD code);
// FormatErrorText of the calling thread's last error, as it is.
std::wstring GetLastErrorText();
// The text of an NT status code from NTDLL's message table, converted as GetErrorText.
std::wstring GetNtStatusText(DWORD code);
// (code & 0xFFFF) | 0x80070000 for codes above 0; 0 and negative codes unchanged.
DWORD Win32ToHResult(DWORD code);
