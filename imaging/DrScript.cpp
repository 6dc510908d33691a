// Reading the scripted imaging command (DrScript.h).
#include <windows.h>
#include "DrScript.h"
#include "ScriptSelection.h"

namespace rekovo {

namespace {

// Turns a script file into a DrScript, or refuses it with the reason in why. ReadDrScript checks
// the file, has it made UTF-16, then pulls each key through one ScriptReader, whose methods return
// false on a bad value so that a chain of reads stops at the first. The password is read last, so
// the earlier refusals never hold it.
const wchar_t kSection[] = L"drparams";

class ScriptReader
{
public:
    ScriptReader(const std::wstring& path, std::wstring& why) : m_path(path), m_why(why) {}

    // The key's value ("" without it); false for one longer than the tool takes.
    bool Text(const wchar_t* key, std::wstring& value)
    {
        // Two more than the limit: the call returns at most the buffer size less one, so 1024
        // elements yield 1023 for a value that was cut. A value of 1022 characters passes; one of
        // 1023 or more gives 1023 and is refused.
        wchar_t buffer[kMaxScriptValue + 2] = L"";
        const DWORD got = ::GetPrivateProfileStringW(kSection, key, L"", buffer, static_cast<DWORD>(kMaxScriptValue + 2), m_path.c_str());
        value.assign(buffer, got);
        ::SecureZeroMemory(buffer, sizeof(buffer));
        if (got > kMaxScriptValue) {
            ::SecureZeroMemory(&value[0], value.size() * sizeof(wchar_t));
            value.clear();
            m_why = L"the script's " + std::wstring(key) + L" is longer than " + std::to_wstring(kMaxScriptValue) + L" characters";
            return false;
        }
        return true;
    }

    // A decimal number (empty: the default); false for one of another form.
    bool Number(const wchar_t* key, int& value, int defaultValue)
    {
        std::wstring text;
        if (!Text(key, text))
            return false;
        value = defaultValue;
        if (text.empty())
            return true;
        long long n = 0;
        for (wchar_t c : text) {
            // Tested before each multiplication, so n stays within int: 134217727 may still take a
            // digit and reach 1342177279, while 1342177280 is refused at its last digit. A sign or
            // a blank is refused too.
            if (c < L'0' || c > L'9' || n > 0x7FFFFFF) {
                m_why = L"the script's " + std::wstring(key) + L" is no number: \"" + text.substr(0, 40) + L"\"";
                return false;
            }
            n = n * 10 + (c - L'0');
        }
        value = static_cast<int>(n);
        return true;
    }

    bool Flag(const wchar_t* key, bool& value)
    {
        std::wstring text;
        if (!Text(key, text))
            return false;
        // Just the exact text 1 sets the flag; a missing key, 0 or true gives false without an
        // error.
        value = text == L"1";
        return true;
    }

private:
    const std::wstring& m_path;
    std::wstring& m_why;
};

bool IsHexText(const std::wstring& text)
{
    if (text.size() % 2 != 0)
        return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f')))
            return false;
    return true;
}

}  // namespace

void DrScript::WipePassword()
{
    // Clearing alone would leave the characters in the string's memory.
    if (!password.empty())
        ::SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    password.clear();
}

bool ReadDrScript(const std::wstring& path, DrScript& out, std::wstring& why)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = L"no script " + path;
        return false;
    }
    // Checked before the conversion below, which may rewrite the file.
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow > kMaxScriptBytes) {
        why = L"the script is larger than " + std::to_wstring(kMaxScriptBytes >> 10) + L" KB";
        return false;
    }
    if (!MakeUnicodeProfile(path)) {
        why = L"the script cannot be read or written: " + path;
        return false;
    }
    ScriptReader r(path, why);
    std::wstring command, sels, password;
    if (!r.Text(L"command", command) || !r.Text(L"syncsend", out.syncsend))
        return false;
    // Number would turn an empty command into -1 and succeed, so emptiness is tested first and
    // gets its own reason.
    if (command.empty() || !r.Number(L"command", out.command, -1)) {
        if (command.empty())
            why = L"the script has no command";
        return false;
    }
    if (!r.Text(L"output", out.output) || !r.Text(L"basimg", out.basimg) || !r.Text(L"sels", sels) ||
        !r.Text(L"devDomain", out.domain) || !r.Text(L"devUsername", out.user) || !r.Flag(L"legacy", out.legacy) ||
        !r.Flag(L"tagged", out.tagged) || !r.Flag(L"compress", out.compress) || !r.Flag(L"verify", out.verify))
        return false;
    int baseType = 0;
    if (!r.Number(L"bkptype", baseType, 0) || !r.Number(L"imgtype", out.imageType, 0))
        return false;
    out.basedOnBase = baseType != 0;
    // legacy wins: with both set, the tokens' identifiers are not looked up.
    out.tagged = out.tagged && !out.legacy;
    out.tokens = SplitTokens(sels);
    if (out.tokens.size() > kMaxScriptTokens) {
        why = L"the script's selection has more than " + std::to_wstring(kMaxScriptTokens) + L" entries";
        return false;
    }
    // Each token is itself a key in the section; a repeated token is read once.
    if (out.tagged)
        for (const std::wstring& token : out.tokens)
            if (!out.tokenValues.count(token) && !r.Text(token.c_str(), out.tokenValues[token]))
                return false;
    if (!r.Text(L"devPassword", password))
        return false;
    if (!password.empty()) {
        if (!IsHexText(password)) {
            ::SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
            why = L"the script's devPassword is no enciphered text";
            return false;
        }
        out.password = DecipherPassword(password, ScriptPasswordKey());
        ::SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
    }
    return true;
}

}  // namespace rekovo
