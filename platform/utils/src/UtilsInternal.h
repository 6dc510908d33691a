#pragma once
// Small shared helpers of the utility library.
#include <windows.h>
#include <string>

namespace vyxutils {

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);
// Folder of the running program, without the trailing backslash.
std::wstring ProgramFolder();
// The three-letter code Windows gives a language ("ENU"), empty when it has none.
std::wstring LanguageCode(LANGID language);

} // namespace vyxutils
