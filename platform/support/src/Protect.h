#pragma once
// Enciphering of secret profile values (see Protect.cpp for the stored form).
#include <windows.h>
#include <string>

namespace vyxsup {

// An empty text is stored empty.
DWORD ProtectText(const std::string& plain, std::string& stored);
// ERROR_INVALID_DATA for a stored text that is not in the enciphered form or does not decipher.
DWORD UnprotectText(const std::string& stored, std::string& plain);
// Overwrites a text that held a secret before it is freed.
void WipeText(std::string& text);

} // namespace vyxsup
