#pragma once
// VyxNotify's check of downloaded code, also linked alone by the updater program.
#include <windows.h>

// The signature check of downloaded code: 0 when lpszFile carries a valid Authenticode signature
// (WinVerifyTrust) and its signing certificate is the one that signed lpszReference (NULL: the
// running program). Otherwise the reason: WinVerifyTrust's code (TRUST_E_NOSIGNATURE,
// TRUST_E_BAD_DIGEST ...), TRUST_E_NOSIGNATURE when the reference is unsigned, or
// TRUST_E_SUBJECT_NOT_TRUSTED when the signers differ.
LONG CommonVerifySigner(LPCTSTR lpszFile, LPCTSTR lpszReference);
