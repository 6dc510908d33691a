#pragma once
// The scripted imaging command as the tool reads it from its "-input" file (section "drparams"):
//
//   command      0 an image backup, 1 the image type of basimg, 2 the disks and volumes
//   syncsend     the caller's stamp, echoed as syncrecv once the command is carried out
//   output, basimg, sels, tagged, legacy, bkptype, imgtype, compress, verify,
//   devDomain, devUsername, devPassword        the image backup (see ScriptSelection.h for sels)
//
// The file comes from outside the tool: it is read as data, and one of the wrong form is refused
// with the reason before anything is done.
#include <map>
#include <string>
#include <vector>

namespace rekovo {

struct DrScript
{
    int command = -1;
    std::wstring syncsend;
    std::wstring output, basimg, domain, user;
    std::wstring password;  // deciphered; wiped when the script is
    std::vector<std::wstring> tokens;                  // of sels
    std::map<std::wstring, std::wstring> tokenValues;  // of a tagged selection: the identifier of each token
    bool legacy = false, tagged = false, basedOnBase = false, compress = false, verify = false;
    int imageType = 0;  // 3: the base image's type

    DrScript() = default;
    DrScript(const DrScript&) = delete;
    DrScript& operator=(const DrScript&) = delete;
    ~DrScript() { WipePassword(); }
    void WipePassword();
};

// An INI file the profile functions wrote (ANSI) turned into UTF-16 with a byte-order mark and
// the same content, so that texts written into it later keep every character. A file that is
// UTF-16 already stays. False when it could not be read or written (the file is then unchanged).
bool MakeUnicodeProfile(const std::wstring& path);

// The key text the script's devPassword is enciphered under: the value ScriptKey of
// HKLM\SOFTWARE\Rekovo, "W4t]" without it. The deciphered password of a script (Blowfish with a
// 7-byte key from that text, weak mode); the caller wipes it once the engine has it.
std::wstring ScriptPasswordKey();
std::wstring DecipherPassword(const std::wstring& hex, const std::wstring& key);

// The longest script and the longest value the tool takes, the most selection tokens.
const unsigned long kMaxScriptBytes = 1u << 20;
const size_t kMaxScriptValue = 1022;
const size_t kMaxScriptTokens = 128;

// Reads a script, after turning it into UTF-16 (MakeUnicodeProfile) so that answers written into
// it keep every character. False with the reason for a missing or larger file, a value longer
// than kMaxScriptValue, a command or number that is no decimal number, more selection tokens
// than kMaxScriptTokens, or a password that is no enciphered text.
bool ReadDrScript(const std::wstring& path, DrScript& out, std::wstring& why);

}  // namespace rekovo
