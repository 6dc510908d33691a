#pragma once
// The relay request of a user's session: the engine writes a question into "TRelay.tmp" in the
// session's relay folder (SvcGetRelayFolder), the session's tray reads it, asks the user, writes
// the answer into the same file and then makes "TRelay.sig"; the engine reads the answer.
//
//   [RCTray]   Job=pswd (a password: User=) or Job=skey (a secret key: Type=, Hint= optional)
//   [JBRCtrl]  Response=yes|no, and for a password User= and Pswd= (enciphered, SvcPutProfileEncodedString)
//
// Both readers take the file as outside input: a value longer than the relay's values, one that
// is no UTF-8 text or a question without its text is refused with ERROR_INVALID_DATA and a
// reason; the readers never change the file.
#include <windows.h>
#include <string>

// Longest value of a relay file, in UTF-8 bytes with its ending NUL.
const DWORD kRelayValueBytes = 260;

struct SvcRelayQuestion
{
    enum Kind { kNone, kPassword, kSecretKey };
    Kind kind = kNone;  // kNone: no Job key, or one of another value (the question is not written yet)
    std::wstring user;  // of a password question
    std::wstring type;  // of a secret-key question
    std::wstring hint;  // of a secret-key question, may be empty
};

// Reads the question of a request file. ERROR_FILE_NOT_FOUND without the file (none is made);
// ERROR_INVALID_DATA with the reason for a malformed question.
DWORD SvcReadRelayQuestion(const wchar_t* path, SvcRelayQuestion& out, std::wstring& why);

struct SvcRelayAnswer
{
    bool answered = false;  // the user answered (Response=yes)
    std::wstring user;      // the account the user typed, empty when the answer names none
    std::wstring password;  // the caller wipes it
};

// Reads the answer to a password question; ERROR_INVALID_DATA with the reason for an answer that
// says it answered without a password one can read, or values of the wrong form.
DWORD SvcReadRelayAnswer(const wchar_t* path, SvcRelayAnswer& out, std::wstring& why);
