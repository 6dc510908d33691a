#pragma once
// The registrar: applies ATL registry scripts (.rgs text, usually REGISTRY resources of a module).
//
// Script grammar (tokens are separated by white space; names and texts may be quoted with single
// quotes, '' standing for one quote):
//     script := { root '{' { key } '}' }
//     root   := HKCR | HKCU | HKLM | HKU | HKCC   (or the HKEY_... spellings)
//     key    := [NoRemove | ForceRemove | Delete] name [ '=' value ] [ '{' { key | named } '}' ]
//     named  := val name '=' value
//     value  := s 'text' | e 'text' | d number | b 'hexbytes' | m 'text\0text'
// d takes a decimal or 0x-prefixed number (quoted or not). Before parsing, %NAME% is replaced by
// the replacement NAME (compared without regard to case; the first one added wins) and %% by %;
// an unknown NAME is an error.
//
// Registering creates the keys and sets the values; ForceRemove keys are deleted first (whole
// tree), Delete keys are deleted and nothing else is done with them. When registering fails, the
// keys it had created are removed again. Unregistering removes named values, ForceRemove keys
// (whole tree) and every other key that has no subkeys left; NoRemove keys stay, their subkeys
// are processed; Delete keys are left alone. The whole script is checked before the registry is
// touched: a script with an error changes nothing. GetErrorText() tells why the last call failed.
//
// While per-user registration is on (AtlSetPerUserRegistration), HKCR means
// HKEY_CURRENT_USER\Software\Classes.
#include "atldef.h"
#include <string>
#include <utility>
#include <vector>

namespace ATL {

// What a module's registration hooks see of the registrar: the replacement map.
class IRegistrarBase
{
public:
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;

protected:
    ~IRegistrarBase() {}
};

class CRegObject : public IRegistrarBase
{
public:
    CRegObject() {}
    HRESULT FinalConstruct() { return S_OK; }

    // E_INVALIDARG for a NULL or empty key; a NULL item is an empty text.
    HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) override;
    HRESULT STDMETHODCALLTYPE ClearReplacements() override;
    // The text of a replacement, or NULL.
    LPCOLESTR StrFromMap(LPCOLESTR key) const;

    // Scripts given as text.
    HRESULT StringRegister(LPCOLESTR data);
    HRESULT StringUnregister(LPCOLESTR data);
    // Scripts stored as resources (of type szType, usually L"REGISTRY") of a loaded module...
    HRESULT ResourceRegister(HMODULE hModule, UINT nID, LPCOLESTR szType);
    HRESULT ResourceUnregister(HMODULE hModule, UINT nID, LPCOLESTR szType);
    HRESULT ResourceRegisterSz(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType);
    HRESULT ResourceUnregisterSz(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType);
    // ... or of a module file, loaded as data for the call.
    HRESULT ResourceRegister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType);
    HRESULT ResourceUnregister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType);

    // Why the last call failed (empty after a success).
    LPCWSTR GetErrorText() const { return m_error.c_str(); }

private:
    HRESULT Apply(const std::wstring& script, bool bRegister);
    HRESULT FromResource(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType, bool bRegister);
    HRESULT FromFile(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType, bool bRegister);

    std::vector<std::pair<std::wstring, std::wstring>> m_map;
    std::wstring m_error;
};

// Per-user registration (HKCR written as HKCU\Software\Classes, type libraries for the user).
HRESULT WINAPI AtlSetPerUserRegistration(bool bEnable);
HRESULT WINAPI AtlGetPerUserRegistration(bool* pbEnabled);

} // namespace ATL
