#pragma once
// The profile access layer: free functions over the support library's INI profile calls for
// callers that work with wide strings. Each call converts its section, key and texts to UTF-8 on
// the way in and its text results back on the way out.
//
// The caller opens the profile (SvcAllocateProfile and the others), passes the handle to every
// call and releases it. Every call returns the support library's code, 0 on success. A get never
// changes its variable when it fails: callers set the default first and read over it.
//
// Conventions every settings file and job script shares:
// - a 64-bit value N is two DWORD keys, N "lo" (low half) and N "hi" (high half);
// - a list N is the DWORD key N ".numberOfItems" and one string key per item, N ".item.<i>",
//   counted from 0;
// - a file filter is one section (ProfileReadFilter / ProfileWriteFilter).
#include <afx.h>
#include <afxcoll.h>
#include "JbrRecords.h"
#include "Vyxw32sup.h"

// Largest text value read (bytes of UTF-8, terminator included) and largest encoded value.
const DWORD kProfileStringSize = 4096;
const DWORD kProfileEncodedSize = 1024;

DWORD ProfileRemoveSection(HSVCPROFILE profile, LPCWSTR section);
DWORD ProfileRemoveKey(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key);

// Key enumeration of a section; ERROR_NO_MORE_ITEMS after the last key.
DWORD ProfileGetFirstKey(HSVCPROFILE profile, LPCWSTR section, CString& key, CString& value);
DWORD ProfileGetNextKey(HSVCPROFILE profile, CString& key, CString& value);

// The variable's value is the default; it changes only when the read succeeds.
DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, DWORD& value);
DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, int& value);
DWORD ProfileGetDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, long& value);
DWORD ProfilePutDword(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, DWORD value);

// Low key, then high key, each defaulting to the current half; the value changes when both read.
DWORD ProfileGetInt64(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LONGLONG& value);
// Low key, and only when that worked, the high key.
DWORD ProfilePutInt64(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LONGLONG value);

// The text read (the current value when the key is missing) has the support library's macros
// expanded. A put stores the text as it is.
DWORD ProfileGetString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, CString& value);
DWORD ProfilePutString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LPCWSTR value);

// Passwords and the secret key: kept enciphered by the support library, seen in the clear here;
// no macro expansion.
DWORD ProfileGetEncodedString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, CString& value);
DWORD ProfilePutEncodedString(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, LPCWSTR value);

// An engine identifier as its text form; an empty (or missing) text leaves the identifier as it is.
DWORD ProfileGetVariant(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, SdsId& value);
DWORD ProfilePutVariant(HSVCPROFILE profile, LPCWSTR section, LPCWSTR key, const SdsId& value);

// Empties the list and reads items 0 to count-1 (macros expanded; a missing item is empty).
// Returns 0, or ERROR_INVALID_DATA when the stored count is larger than the section could hold
// (the list then holds the items the section has).
DWORD ProfileGetStringList(HSVCPROFILE profile, LPCWSTR section, LPCWSTR name, CStringArray& list);
// Writes the count and the items, in one write of the file. Items of an earlier, longer list stay
// in the file beyond the count (and are never read).
DWORD ProfilePutStringList(HSVCPROFILE profile, LPCWSTR section, LPCWSTR name, const CStringArray& list);

// A filter section (keys: see Profile.cpp). Reading resets the texts and the icon, keeps the
// other fields as defaults and sets the mask enables from whether the mask texts are empty; it
// returns 0, or ERROR_INVALID_DATA when a stored text was longer than its field (the field then
// holds as much as fits). Writing removes the keys of every part not in use, in one write of the
// file.
DWORD ProfileReadFilter(HSVCPROFILE profile, LPCWSTR section, JBR_FILTER& filter);
DWORD ProfileWriteFilter(HSVCPROFILE profile, LPCWSTR section, const JBR_FILTER& filter);

// An open profile, released with the object.
class ProfileHandle
{
public:
    ProfileHandle() = default;
    ProfileHandle(const ProfileHandle&) = delete;
    ProfileHandle& operator=(const ProfileHandle&) = delete;
    ~ProfileHandle()
    {
        if (m_profile)
            SvcReleaseProfile(m_profile);
    }
    HSVCPROFILE* operator&() { return &m_profile; }
    operator HSVCPROFILE() const { return m_profile; }

private:
    HSVCPROFILE m_profile = NULL;
};
