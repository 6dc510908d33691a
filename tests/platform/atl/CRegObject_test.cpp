// The registrar: registry scripts with replacements, NoRemove, ForceRemove and Delete,
// registration and unregistration, per-user registration, scripts from module resources.
#include <gtest/gtest.h>
#include <statreg.h>
#include <vector>
#include "AtlTestObjects.h"
#include "AtlTestSupport.h"

namespace {

using atltest::KeyExists;
using atltest::ReadDword;
using atltest::ReadString;

// Runs registrar scripts against a uniquely named key below HKCU\Software. Tests build a script,
// often with Script, run it through Apply in either direction, and inspect the registry with
// ReadString, ReadDword or ReadRaw. Create and SetString put keys and values there behind the
// registrar's back, to play the part of earlier or foreign data.
class CRegObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = atltest::UniqueName(L"VyxAtlReg");
        path = L"Software\\" + name;
        // Many tests conclude from a missing key that nothing was written, which holds only if the
        // key was missing at the start.
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
    }
    void TearDown() override
    {
        // The per-user setting outlives the test that turns it on. Resetting it here also covers a
        // test that stops early at a failed ASSERT.
        ATL::AtlSetPerUserRegistration(false);
        atltest::DeleteTree(HKEY_CURRENT_USER, path);
        // Per-user registration maps HKCR to this branch, so a test using it leaves its key here
        // and not below path.
        atltest::DeleteTree(HKEY_CURRENT_USER, L"Software\\Classes\\" + name);
    }

    // A script below HKCU\Software\<name>: body is what goes inside the test key.
    static std::wstring Script(const std::wstring& keyFlags, const std::wstring& body)
    {
        // keyFlags stand directly before the quoted key name, so a caller passes them with their
        // own trailing blank, as in L"NoRemove ". Software itself carries NoRemove, so
        // unregistering must leave that shared key in place.
        return L"HKCU\r\n{\r\n\tNoRemove Software\r\n\t{\r\n\t\t" + keyFlags + L"'%TESTKEY%'\r\n\t\t{\r\n" + body +
               L"\r\n\t\t}\r\n\t}\r\n}\r\n";
    }
    // Uses a new registrar for each call, so no replacement or error text carries over from one
    // run to the next. The replacement names differ in case from some scripts on purpose: "Name"
    // here serves both %NAME% and %name%.
    HRESULT Apply(const std::wstring& script, bool bRegister, std::wstring* error = NULL)
    {
        ATL::CRegObject ro;
        ro.AddReplacement(L"TESTKEY", name.c_str());
        ro.AddReplacement(L"Name", L"Zelq");
        const HRESULT hr = bRegister ? ro.StringRegister(script.c_str()) : ro.StringUnregister(script.c_str());
        // Copied out while ro is still alive, and on success as well, so that a caller can print
        // it whatever the result.
        if (error)
            *error = ro.GetErrorText();
        return hr;
    }
    // An empty sub means the test key itself. Missing parents are created on the way, so
    // Create(L"Forced\\Old") makes Forced too. options applies to the keys this call creates;
    // those already there keep their kind.
    void Create(const std::wstring& sub, DWORD options = REG_OPTION_NON_VOLATILE)
    {
        HKEY h = NULL;
        const std::wstring full = sub.empty() ? path : path + L"\\" + sub;
        // A failed ASSERT leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, NULL, options, KEY_ALL_ACCESS, NULL,
                                                 &h, NULL))
            << "RegCreateKeyEx " << full.c_str();
        RegCloseKey(h);
    }
    void SetString(const std::wstring& sub, const wchar_t* value, const wchar_t* data)
    {
        const std::wstring full = sub.empty() ? path : path + L"\\" + sub;
        // The size is in bytes and includes the NUL: "old" gives (3 + 1) * 2 = 8. The call creates
        // the subkey if it does not exist yet.
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, full.c_str(), value, REG_SZ, data,
                                                 static_cast<DWORD>((wcslen(data) + 1) * sizeof(wchar_t))));
    }
    // Returns the bytes as stored, with the type, for checks that a text helper would blur, such
    // as the exact NULs of a list. A missing key gives an empty vector and REG_NONE.
    std::vector<BYTE> ReadRaw(const std::wstring& sub, const wchar_t* value, DWORD* type)
    {
        // Room for 512 bytes; a longer value makes the query fail and so comes back as an empty
        // vector.
        std::vector<BYTE> data(512);
        DWORD bytes = static_cast<DWORD>(data.size());
        const std::wstring full = sub.empty() ? path : path + L"\\" + sub;
        HKEY h = NULL;
        *type = REG_NONE;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return std::vector<BYTE>();
        const LONG rc = RegQueryValueExW(h, value, NULL, type, data.data(), &bytes);
        RegCloseKey(h);
        if (rc != ERROR_SUCCESS)
            return std::vector<BYTE>();
        // bytes now holds the stored size, so the unused rest of the buffer is cut off and vectors
        // can be compared whole.
        data.resize(bytes);
        return data;
    }

    atltest::ComScope com;
    std::wstring name;
    std::wstring path;
};

TEST_F(CRegObjectTest, RegisterWritesKeysAndValuesOfEveryType)
{
    // Two levels of escaping meet here. In the script, '' stands for one quote, %% for one percent
    // sign and \0 for the end of a list item; the C++ literal doubles each backslash on top. So
    // 'it''s %NAME% at 100%%' becomes: it's Zelq at 100%.
    const std::wstring script = L"HKCU\n{\n NoRemove Software\n {\n  '%TESTKEY%' = s 'root text'\n  {\n"
                                L"   val Text = s 'it''s %NAME% at 100%%'\n"
                                L"   val Expand = e '%%SystemRoot%%\\x'\n"
                                L"   val Dec = d '4294967295'\n"
                                L"   val Hex = d 0x1F\n"
                                L"   val Bytes = b '00ff10A0'\n"
                                L"   val List = m 'one\\0two\\0'\n"
                                L"   'Key With Spaces' = s 'spaced'\n   {\n    Leaf = s '%name%'\n   }\n"
                                L"   {8631776d-f21c-4853-b456-57d65d9d649a} = s 'braced name'\n"
                                L"  }\n }\n}\n";
    std::wstring error;
    ASSERT_EQ(S_OK, Apply(script, true, &error)) << error.c_str();

    EXPECT_EQ(L"root text", ReadString(HKEY_CURRENT_USER, path));
    EXPECT_EQ(L"it's Zelq at 100%", ReadString(HKEY_CURRENT_USER, path, L"Text"));
    DWORD type = 0;
    // The type is checked apart from the text, because REG_SZ and REG_EXPAND_SZ hold the same
    // characters and differ only in this tag.
    std::vector<BYTE> raw = ReadRaw(L"", L"Expand", &type);
    EXPECT_EQ(static_cast<DWORD>(REG_EXPAND_SZ), type);
    EXPECT_EQ(L"%SystemRoot%\\x", ReadString(HKEY_CURRENT_USER, path, L"Expand"));
    // The largest value a DWORD can hold. The next number up, 4294967296, is among the refused
    // scripts below.
    EXPECT_EQ(4294967295u, ReadDword(HKEY_CURRENT_USER, path, L"Dec"));
    EXPECT_EQ(31u, ReadDword(HKEY_CURRENT_USER, path, L"Hex"));
    raw = ReadRaw(L"", L"Bytes", &type);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // The script mixes lower and upper case digits, and each pair becomes one byte in the order
    // written.
    EXPECT_EQ((std::vector<BYTE>{ 0x00, 0xFF, 0x10, 0xA0 }), raw);
    raw = ReadRaw(L"", L"List", &type);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    const wchar_t list[] = L"one\0two\0";   // and the array's own NUL: the empty text at the end
    // sizeof covers the array's own NUL: 9 characters, 18 bytes. A list stored without its closing
    // empty text would be 2 bytes short.
    EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<const BYTE*>(list), reinterpret_cast<const BYTE*>(list) + sizeof(list)),
              raw);
    EXPECT_EQ(L"spaced", ReadString(HKEY_CURRENT_USER, path + L"\\Key With Spaces"));
    EXPECT_EQ(L"Zelq", ReadString(HKEY_CURRENT_USER, path + L"\\Key With Spaces\\Leaf"))
        << "replacement names are compared without regard to case";
    EXPECT_EQ(L"braced name", ReadString(HKEY_CURRENT_USER, path + L"\\{8631776d-f21c-4853-b456-57d65d9d649a}"));
}

TEST_F(CRegObjectTest, UnregisterRemovesWhatTheScriptOwnsAndKeepsTheRest)
{
    // Four cases in one script: a value in a NoRemove key, a key wholly owned by the script, a key
    // that will gain a foreign subkey, and a ForceRemove key that will gain one as well.
    const std::wstring script = Script(L"NoRemove ",
                                       L"val Kept = s 'x'\n"
                                       L"Plain = s 'p'\n{\n Child = s 'c'\n}\n"
                                       L"Shared = s 's'\n{\n Mine = s 'm'\n}\n"
                                       L"ForceRemove Forced = s 'f'\n{\n Sub = s 's'\n}\n");
    ASSERT_EQ(S_OK, Apply(script, true));
    // What others put there meanwhile.
    SetString(L"", L"Foreign", L"theirs");
    // The same intrusion in two places with opposite outcomes: in Shared the foreign subkey keeps
    // its parent alive, in Forced it is removed along with the tree.
    Create(L"Shared\\Foreign");
    Create(L"Forced\\Foreign");

    std::wstring error;
    ASSERT_EQ(S_OK, Apply(script, false, &error)) << error.c_str();
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path)) << "NoRemove keeps the key";
    // "<missing>" is what the helper gives for an absent value, so it cannot be mistaken for one
    // that is present but empty.
    EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, path, L"Kept")) << "its named values go";
    EXPECT_EQ(L"theirs", ReadString(HKEY_CURRENT_USER, path, L"Foreign"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\Plain")) << "a key left without subkeys goes";
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + L"\\Shared")) << "a key with someone else's subkey stays";
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\Shared\\Mine"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + L"\\Shared\\Foreign"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\Forced")) << "ForceRemove takes the whole tree";

    // The script's own keys are gone by now, so this run shows that an absent key or value does
    // not count as a failure.
    EXPECT_EQ(S_OK, Apply(script, false)) << "unregistering again finds nothing to do";
}

TEST_F(CRegObjectTest, ForceRemoveRecreatesTheKeyAtRegistration)
{
    // Leaves an old subkey and an old value, since a key that was merely opened and written to
    // would keep both.
    Create(L"Forced\\Old");
    SetString(L"Forced", L"OldValue", L"old");
    ASSERT_EQ(S_OK, Apply(Script(L"", L"ForceRemove Forced\n{\n New = s 'n'\n}\n"), true));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\Forced\\Old"));
    EXPECT_EQ(L"<missing>", ReadString(HKEY_CURRENT_USER, path + L"\\Forced", L"OldValue"));
    EXPECT_EQ(L"n", ReadString(HKEY_CURRENT_USER, path + L"\\Forced\\New"));
}

TEST_F(CRegObjectTest, DeleteRemovesAKeyAtRegistrationOnly)
{
    // The test key is NoRemove so that it outlives the unregistration below, where the key Gone
    // must still be found in it.
    const std::wstring script = Script(L"NoRemove ", L"Delete Gone\n");
    Create(L"Gone\\Deep");
    ASSERT_EQ(S_OK, Apply(script, true));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\Gone"));
    // The registration has just removed the key, so it is put back to see what unregistration does
    // with it.
    Create(L"Gone\\Deep");
    ASSERT_EQ(S_OK, Apply(script, false));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + L"\\Gone\\Deep")) << "unregistration leaves a Delete key alone";
}

TEST_F(CRegObjectTest, MalformedScriptsAreRefusedBeforeTheRegistryIsTouched)
{
    // Each body is placed inside the valid frame from Script, so the body alone can be the reason
    // for the refusal. In the "brace not closed" case the extra opening brace uses up one of the
    // frame's closing ones, and the script ends one short.
    const struct { const wchar_t* body; const char* what; } cases[] = {
        { L"val X = s '%NOPE%'", "unknown replacement" },
        { L"val X = s '50% off'", "percent sign not doubled" },
        { L"val X = z 'a'", "unknown value type" },
        { L"val X = d 'abc'", "not a number" },
        { L"val X = d 4294967296", "number beyond 32 bits" },
        { L"val X = d 0x", "hexadecimal prefix without digits" },
        { L"val X = b 'abc'", "odd count of hexadecimal digits" },
        { L"val X = b 'zz'", "not hexadecimal" },
        { L"val X = s abc", "text not quoted" },
        { L"val X s 'a'", "no '=' after the value name" },
        { L"val X = s 'open", "quote not closed" },
        { L"NoRemove ForceRemove K", "two flags" },
        { L"'' = s 'a'", "empty key name" },
        { L"K = s 'a' {", "brace not closed" },
        { L"= s 'a'", "no key name" },
    };
    for (const auto& c : cases) {
        std::wstring error;
        EXPECT_EQ(DISP_E_EXCEPTION, Apply(Script(L"", c.body), true, &error)) << c.what;
        EXPECT_NE(std::wstring::npos, error.find(L"line ")) << c.what << ": " << error.c_str();
        // The frame names the test key ahead of the faulty body. Had keys been written while
        // parsing, the test key would exist by now, so its absence shows that the whole script is
        // checked first.
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path)) << c.what << ": nothing may be written";
        // Unregistering goes through the same check, so a broken script cannot remove half of what
        // it names.
        EXPECT_EQ(DISP_E_EXCEPTION, Apply(Script(L"", c.body), false)) << c.what << " (unregistration)";
    }
    // These faults concern the root or the overall nesting, which the frame from Script would
    // hide, so each script is given whole.
    const struct { const wchar_t* script; const char* what; } whole[] = {
        { L"HKCU { val X = s 'a' }", "value directly under a root" },
        { L"HKXX { }", "unknown root" },
        { L"HKCU NoRemove Software { }", "root without its brace" },
        { L"HKCU { NoRemove Software { '%TESTKEY%' }", "root not closed" },
    };
    for (const auto& c : whole) {
        std::wstring error;
        EXPECT_EQ(DISP_E_EXCEPTION, Apply(c.script, true, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path)) << c.what;
    }

    std::wstring error;
    Apply(L"HKCU\n{\n val = s '%NOPE%'\n}\n", true, &error);
    EXPECT_EQ(L"line 3: unknown replacement %NOPE%", error);
}

TEST_F(CRegObjectTest, AFailedRegistrationRemovesTheKeysItCreated)
{
    // A volatile key cannot take a lasting subkey: the script fails there, after creating others.
    Create(L"");
    // Data from before the run. It must survive, so undoing a failed registration cannot simply
    // delete the whole test key.
    SetString(L"", L"Before", L"kept");
    Create(L"Volatile", REG_OPTION_VOLATILE);
    // A, B and B\C are created first, then Volatile\Child fails, and D is never reached. A and B
    // must be gone afterwards because this run created them; the test key and Volatile were there
    // before and stay.
    const std::wstring script = Script(L"", L"A = s 'a'\nB\n{\n C = s 'c'\n}\nVolatile\n{\n Child = s 'x'\n}\nD = s 'd'\n");
    std::wstring error;
    const HRESULT hr = Apply(script, true, &error);
    // The Windows error comes through as it is, unlike the DISP_E_EXCEPTION of a malformed script:
    // this script parses well and fails only while it is being applied.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE), hr) << error.c_str();
    EXPECT_NE(std::wstring::npos, error.find(L"Volatile\\Child")) << error.c_str();
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\A"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\B"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path + L"\\D"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, path + L"\\Volatile")) << "keys that were there stay";
    EXPECT_EQ(L"kept", ReadString(HKEY_CURRENT_USER, path, L"Before"));
}

TEST_F(CRegObjectTest, PerUserRegistrationWritesClassesBelowTheUser)
{
    const std::wstring script = L"HKCR\n{\n '%TESTKEY%' = s 'user'\n {\n  Sub = s 'x'\n }\n}\n";
    const std::wstring userPath = L"Software\\Classes\\" + name;
    // Has to come before the script runs: the switch decides whether HKCR means the machine's
    // classes or HKCU\Software\Classes.
    ASSERT_EQ(S_OK, ATL::AtlSetPerUserRegistration(true));
    ASSERT_EQ(S_OK, Apply(script, true));
    EXPECT_EQ(L"user", ReadString(HKEY_CURRENT_USER, userPath));
    EXPECT_EQ(L"x", ReadString(HKEY_CURRENT_USER, userPath + L"\\Sub"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + name)) << "nothing for the machine";

    ATL::CRegKey key;
    EXPECT_EQ(ERROR_SUCCESS, key.Open(HKEY_CLASSES_ROOT, name.c_str(), KEY_READ))
        << "CRegKey maps HKCR the same way";
    // Closed before unregistration, so that no open handle keeps the key from going away.
    key.Close();

    // The setting must still be on here. With it off, HKCR would lead elsewhere and the user's key
    // would be left behind.
    ASSERT_EQ(S_OK, Apply(script, false));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, userPath));
    ATL::AtlSetPerUserRegistration(false);
    // Starts as true, so the check passes only if the call really stores false.
    bool bPerUser = true;
    EXPECT_EQ(S_OK, ATL::AtlGetPerUserRegistration(&bPerUser));
    EXPECT_FALSE(bPerUser);
}

TEST_F(CRegObjectTest, TheModuleAppliesItsResourceScriptsWithModuleAndAppId)
{
    const std::wstring self = atltest::SelfPath();
    const struct { UINT id; const wchar_t* encoding; } scripts[] = {
        { IDR_ATLTEST_SCRIPT, L"ANSI" },
        { IDR_ATLTEST_SCRIPT_UTF16, L"UTF-16 \u00e9\u2713" },
    };
    for (const auto& s : scripts) {
        // The NULL pair ends the list, as the map is passed without a count. These entries come on
        // top of the module's own replacements, which fill in the module path and the APPID.
        ATL::_ATL_REGMAP_ENTRY map[] = { { L"TESTKEY", name.c_str() }, { NULL, NULL } };
        ASSERT_EQ(S_OK, _AtlModule.UpdateRegistryFromResource(s.id, TRUE, map)) << "script " << s.id;
        EXPECT_EQ(L"\"" + self + L"\"", ReadString(HKEY_CURRENT_USER, path, L"Module")) << "a program's path is quoted";
        // The same path without quotes, for scripts that need the bare file name.
        EXPECT_EQ(self, ReadString(HKEY_CURRENT_USER, path, L"ModuleRaw"));
        // The empty wide literal joins with the macro's literal, which makes the whole text wide.
        EXPECT_EQ(L"" ATLTEST_APPID, ReadString(HKEY_CURRENT_USER, path, L"AppId")) << "the module's APPID";
        EXPECT_EQ(s.encoding, ReadString(HKEY_CURRENT_USER, path, L"Encoding"));
        // Both scripts write to the same key, so the first must be fully removed, or the second
        // round could pass on values left by the first.
        ASSERT_EQ(S_OK, _AtlModule.UpdateRegistryFromResource(s.id, FALSE, map));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, path));
    }

    ATL::CRegObject ro;
    // The identifier has no script behind it. Any failure code will do, but the error text must
    // name the number so that the missing resource can be found.
    const HRESULT hr = ro.ResourceRegister(_AtlBaseModule.GetModuleInstance(), 4242, L"REGISTRY");
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_NE(std::wstring::npos, std::wstring(ro.GetErrorText()).find(L"4242")) << ro.GetErrorText();
}

TEST_F(CRegObjectTest, TheFirstReplacementOfANameWins)
{
    ATL::CRegObject ro;
    EXPECT_EQ(S_OK, ro.AddReplacement(L"Key", L"first"));
    // Reports success although the name is already taken; only the lookup below shows that the
    // earlier text stays in force.
    EXPECT_EQ(S_OK, ro.AddReplacement(L"KEY", L"second"));
    EXPECT_EQ(S_OK, ro.AddReplacement(L"Empty", NULL));
    EXPECT_STREQ(L"first", ro.StrFromMap(L"key"));
    // A NULL text is kept as an empty one. That differs from an unknown name, for which the lookup
    // gives nullptr.
    EXPECT_STREQ(L"", ro.StrFromMap(L"empty"));
    EXPECT_EQ(nullptr, ro.StrFromMap(L"other"));
    EXPECT_EQ(E_INVALIDARG, ro.AddReplacement(NULL, L"x"));
    EXPECT_EQ(E_INVALIDARG, ro.AddReplacement(L"", L"x"));
    EXPECT_EQ(S_OK, ro.ClearReplacements());
    EXPECT_EQ(nullptr, ro.StrFromMap(L"key"));
}

} // namespace
