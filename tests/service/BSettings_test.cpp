// The settings object in the test process: a job script edited through ISettings, saved, and read
// back by the job-script library; script names outside the script and data folders refused.
#include "CBSettings.h"
#include "CJobScript.h"
#include "JobScriptTestSupport.h"
#include "ServiceFixture.h"
#include "VyxEngine.h"
#include "VyxEngineCodes.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <winioctl.h>

using jobtest::FileExists;
using jobtest::U8;
using jobtest::W;

// The module of the test program: dispatch finds the type library through it.
class CBSettingsTestModule : public ATL::CAtlModuleT<CBSettingsTestModule>
{
};
// It has to exist before the first CComObject is made, because ATL's CComObject constructor and
// destructor count themselves in and out of the module. A namespace-scope object is constructed
// before any test runs.
CBSettingsTestModule _AtlModule;

namespace {

// Sixteen characters are enough: "0x", eight digits and the terminator take eleven, since a long
// has 32 bits on Windows. The sign is cast away so that a failing code prints as 0x80070005 and
// not as a negative number.
std::string Hex(HRESULT hr)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// Tests in this fixture call the settings object directly in the test process, with no proxy
// between them. That is why they can cast the interface pointer to the class behind it and receive
// plain Win32 codes as well as HRESULTs.
class BSettingsTest : public jobtest::DataRootTest
{
protected:
    // The order matters: the base class prepares the data root first, because the folder lookups
    // below depend on it, and COM is started before the object is made.
    void SetUp() override
    {
        DataRootTest::SetUp();
        // SUCCEEDED is tested instead of S_OK because CoInitializeEx returns S_FALSE when COM is
        // already started on the thread. That call succeeded too and needs its own CoUninitialize.
        const HRESULT com = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        ASSERT_TRUE(SUCCEEDED(com)) << Hex(com);
        CComObject<CBSettings>* object = NULL;
        // CreateInstance hands back an object with a reference count of zero. The AddRef makes it
        // one and Attach takes over that one without adding another, so the single Release in
        // TearDown destroys the object. Assigning to the CComPtr after the AddRef would leave a
        // count of two and leak it.
        ASSERT_EQ(S_OK, CComObject<CBSettings>::CreateInstance(&object));
        object->AddRef();
        m_settings.Attach(static_cast<ISettings*>(object));
        m_scripts = Folder(SVC_FOLDER_SCRIPTS);
        ASSERT_FALSE(m_scripts.empty());
        ASSERT_EQ(0u, SvcCreateDirectory(0, U8(m_scripts).c_str(), 1));
    }
    // This undoes SetUp in reverse. The object is released while COM is still up, and the base
    // class finishes last, after nothing here uses its folders any more.
    void TearDown() override
    {
        m_settings.Release();
        CoUninitialize();
        DataRootTest::TearDown();
    }

    // Saves through the object and reads the file back into a fresh job script.
    void SaveAndLoad(const std::wstring& path, CJobScript& loaded)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The caller then goes
        // on with a script that was never loaded, so the first message, which names the path, is
        // the one to read.
        ASSERT_EQ(S_OK, m_settings->Settings_SaveScript(path.c_str())) << U8(path);
        ASSERT_TRUE(FileExists(path)) << U8(path);
        ASSERT_EQ(0u, loaded.LoadScript(path.c_str())) << U8(path);
    }

    // The getter comes in as a pointer to a member function, so one helper serves any text
    // property. It frees the returned string itself. A null string and an empty one both become
    // the empty text, so a test that must tell them apart has to call the getter directly.
    std::wstring Text(HRESULT (STDMETHODCALLTYPE ISettings::*get)(BSTR*))
    {
        BSTR value = NULL;
        EXPECT_EQ(S_OK, (m_settings.p->*get)(&value));
        std::wstring text = value ? std::wstring(value, SysStringLen(value)) : std::wstring();
        SysFreeString(value);
        return text;
    }

    // The tests use m_settings.p where they need the raw interface pointer, since the ->* operator
    // and the downcasts do not work on the smart pointer itself.
    CComPtr<ISettings> m_settings;
    std::wstring m_scripts;
};

// Fills the 20 bytes with a pattern that depends on the seed: seed 1 gives 1, 8, 15 and so on up
// to 1 + 19 * 7 = 134. Seeds that differ by less than 7 give different bytes at each position, so
// swapped identifiers show. The largest seed used here, 9, ends at 142 and does not wrap.
SdsId MakeId(unsigned char seed)
{
    SdsId id;
    for (int i = 0; i < 20; ++i)
        id.value[i] = static_cast<unsigned char>(seed + i * 7);
    return id;
}

// ---- a new object --------------------------------------------------------------------------------

TEST_F(BSettingsTest, ANewObjectHoldsTheDefaultsOfAJobScript)
{
    // The outputs start at -1, which is none of the expected defaults, so a getter that returns
    // S_OK without writing its output fails the comparison.
    BackupWriteMode writeMode = static_cast<BackupWriteMode>(-1);
    int port = -1, interval = -1;
    ZelqDeviceClass deviceClass = static_cast<ZelqDeviceClass>(-1);
    ZelqPropertyType propertyType = static_cast<ZelqPropertyType>(-1);
    EXPECT_EQ(S_OK, m_settings->get_Settings_BackupWriteMode(&writeMode));
    EXPECT_EQ(S_OK, m_settings->get_Settings_iPort(&port));
    EXPECT_EQ(S_OK, m_settings->get_Settings_iTimeInt(&interval));
    EXPECT_EQ(S_OK, m_settings->get_Settings_ZelqDeviceClass(&deviceClass));
    EXPECT_EQ(S_OK, m_settings->get_Settings_ZelqPropertyType(&propertyType));
    EXPECT_EQ(1, static_cast<int>(writeMode));
    EXPECT_EQ(25, port);
    EXPECT_EQ(5, interval);
    EXPECT_EQ(0, static_cast<int>(deviceClass));
    EXPECT_EQ(0, static_cast<int>(propertyType));

    // The expected class identifier is taken from a fresh job script and not written out here, so
    // the object and the library must agree whatever that default is.
    CJobScript defaults;
    EXPECT_EQ(W(defaults.DeviceClassId), Text(&ISettings::get_Settings_DeviceClassId));
    EXPECT_EQ(E_POINTER, m_settings->get_Settings_iPort(NULL)) << "a null output";
}

// ---- every property, saved and read back by the job-script library -------------------------------

struct NumberCase
{
    const char* name;
    // Both functions work in plain int, whatever type the interface uses. That lets int, LONG and
    // enum properties share one table and one loop; the macros below do the conversions.
    std::function<HRESULT(ISettings*, int)> put;
    std::function<HRESULT(ISettings*, int*)> get;
    // A pointer to an int member binds only to a field declared as int, so an enum property can
    // have a row only if the job script keeps it as a plain int.
    int CJobScript::*field;
    int value;
};

// The interface name and the field name are separate arguments because they can differ.
// INT_CASE(iPort, SMTPPort, 1032) calls put_Settings_iPort and get_Settings_iPort and compares
// with CJobScript::SMTPPort, while "iPort" becomes the label in failure messages.
#define INT_CASE(name, field, value)                                                         \
    NumberCase { #name, [](ISettings* s, int v) { return s->put_Settings_##name(v); },       \
                 [](ISettings* s, int* v) { return s->get_Settings_##name(v); }, &CJobScript::field, value }
// LONG and int have the same size on Windows but are different types, so an int* cannot be passed
// where the getter wants a LONG*. The value goes through a local instead.
#define LONG_CASE(name, field, value)                                                        \
    NumberCase { #name, [](ISettings* s, int v) { return s->put_Settings_##name(v); },       \
                 [](ISettings* s, int* v) {                                                  \
                     LONG l = 0;                                                             \
                     const HRESULT hr = s->get_Settings_##name(&l);                          \
                     *v = static_cast<int>(l);                                               \
                     return hr;                                                              \
                 },                                                                          \
                 &CJobScript::field, value }
// The getter wants a pointer to the enum type, so the value goes through a local that starts at 0.
// No LONG or ENUM row expects 0, so a getter that writes nothing is still noticed. The one row
// that does expect 0, RunAsLoggedIn, is an INT_CASE and starts from the caller's -1.
#define ENUM_CASE(name, field, type, value)                                                  \
    NumberCase { #name, [](ISettings* s, int v) { return s->put_Settings_##name(static_cast<type>(v)); }, \
                 [](ISettings* s, int* v) {                                                  \
                     type t = static_cast<type>(0);                                          \
                     const HRESULT hr = s->get_Settings_##name(&t);                          \
                     *v = static_cast<int>(t);                                               \
                     return hr;                                                              \
                 },                                                                          \
                 &CJobScript::field, value }

// Values differ from every default and from one another, so a property wired to the wrong field
// shows.
std::vector<NumberCase> StoredNumbers()
{
    // A new property needs a row with a number no other row uses. The enum rows cast numbers such
    // as 1034 and expect them back unchanged, so the test also requires that the object and the
    // script file carry a number as given, without clamping it or checking it against the enum.
    return {
        ENUM_CASE(JobType, JobType, jobType, 5),
        INT_CASE(RunAsLoggedIn, RunAsLoggedIn, 0),
        LONG_CASE(MediaLogicalId, MediaLogicalId, 1001),
        LONG_CASE(SessionLogicalId, SessionLogicalId, 1002),
        ENUM_CASE(BackupDeviceDLMEnable, BackupDeviceDLMEnable, DriveLetterManager, 3),
        INT_CASE(BackupEmptyFolder, BackupEmptyFolder, 1003),
        ENUM_CASE(BackupType, BackupType, BackupType, 4),
        ENUM_CASE(BackupWriteMode, BackupWriteMode, BackupWriteMode, 2),
        ENUM_CASE(BackupEnableVSS, BackupEnableVSS, OpenFileMode, 1004),
        ENUM_CASE(BackupVerify, BackupVerify, VerifyMode, 1005),
        ENUM_CASE(BackupACL, BackupACL, SecurityMode, 1006),
        ENUM_CASE(BackupCompressFiles, BackupCompressFiles, CompressionMode, 1007),
        ENUM_CASE(BackupEncryptFiles, BackupEncryptFiles, EncryptionMode, 1008),
        ENUM_CASE(BackupEjectMedia, BackupEjectMedia, EjectMode, 1009),
        INT_CASE(ChunkSize, ChunkSize, 1010),
        ENUM_CASE(CopyType, CopyType, CopyType, 1011),
        ENUM_CASE(CopyFileExist, CopyFileExist, OverwriteMode, 1012),
        ENUM_CASE(CopyEnableVSS, CopyEnableVSS, OpenFileMode, 1013),
        ENUM_CASE(CopyVerify, CopyVerify, VerifyMode, 1014),
        ENUM_CASE(CopyACL, CopyACL, SecurityMode, 1015),
        ENUM_CASE(CopyDeviceDLMEnable, CopyDeviceDLMEnable, DriveLetterManager, 1016),
        INT_CASE(CopyEmptyFolder, CopyEmptyFolder, 1017),
        ENUM_CASE(RestoreLocation, RestoreLocation, RestoreLocation, 1018),
        ENUM_CASE(RestoreFileExist, RestoreFileExist, OverwriteMode, 1019),
        ENUM_CASE(RestoreEjectMedia, RestoreEjectMedia, EjectMode, 1020),
        ENUM_CASE(RestoreACL, RestoreACL, SecurityMode, 1021),
        ENUM_CASE(RestoreFinalize, RestoreFinalize, RestoreFinalizeDatabase, 1022),
        INT_CASE(RestoreEmptyFolder, RestoreEmptyFolder, 1023),
        ENUM_CASE(LogNotifyOpt, LogNotifyOpt, LogNotification, 1024),
        ENUM_CASE(LogWriteOpt, LogWriteOpt, LogMode, 1025),
        INT_CASE(EmailLog, EmailLog, 1026),
        INT_CASE(EmailLogAttachment, EmailLogAttachment, 1027),
        INT_CASE(PrintLog, PrintLog, 1028),
        INT_CASE(iAuth, SMTPAuth, 1029),
        INT_CASE(iRetry, Retries, 1030),
        INT_CASE(iTimeInt, Timeout, 1031),
        INT_CASE(iPort, SMTPPort, 1032),
        INT_CASE(iUseSSL, UseSSL, 1033),
        ENUM_CASE(VirusEnabled, VirusEnabled, VirusMode, 1034),
        ENUM_CASE(VirusAction, VirusAction, VirusAction, 1035),
        INT_CASE(ZelqDeviceControl, ZelqDeviceControl, 1036),
        INT_CASE(OverwriteDR, OverwriteDR, 1037),
        ENUM_CASE(RekovoType, RekovoType, RkvoType, 1038),
        ENUM_CASE(DRImageType, DRImageType, DRImgType, 1039),
        INT_CASE(DRCompress, DRCompress, 1040),
        INT_CASE(DRVerify, DRVerify, 1041),
        INT_CASE(WizardMode, WizardMode, 1042),
    };
}

struct TextCase
{
    const char* name;
    // The text accessors share one signature, so plain member function pointers do here and no
    // lambdas are needed. The calling convention is part of the pointer type and has to match the
    // interface declaration.
    HRESULT (STDMETHODCALLTYPE ISettings::*put)(BSTR);
    HRESULT (STDMETHODCALLTYPE ISettings::*get)(BSTR*);
    CString CJobScript::*field;
};

// As with the numbers, accessor and field names may differ: TEXT_CASE(send_to, EmailSendTo) pairs
// put_Settings_send_to and get_Settings_send_to with CJobScript::EmailSendTo.
#define TEXT_CASE(name, field) TextCase { #name, &ISettings::put_Settings_##name, &ISettings::get_Settings_##name, &CJobScript::field }

std::vector<TextCase> StoredTexts()
{
    // No value is listed because TextValue derives it from the row's name. Names must therefore
    // stay unique, or two properties would hold the same text and a mix-up between them would
    // pass.
    return {
        TEXT_CASE(RunAsUser, RunAsUser),
        TEXT_CASE(RunAsPassword, RunAsPassword),
        TEXT_CASE(RunAsDomain, RunAsDomain),
        TEXT_CASE(DeviceClassId, DeviceClassId),
        TEXT_CASE(DeviceName, DeviceName),
        TEXT_CASE(DeviceUnit, DeviceUnit),
        TEXT_CASE(DeviceDomain, DeviceDomain),
        TEXT_CASE(DeviceUsername, DeviceUsername),
        TEXT_CASE(DevicePassword, DevicePassword),
        TEXT_CASE(MediaName, MediaName),
        TEXT_CASE(SessionName, SessionName),
        TEXT_CASE(SecretKey, SecretKey),
        TEXT_CASE(RestoreRedirect, RestoreRedirect),
        TEXT_CASE(send_to, EmailSendTo),
        TEXT_CASE(send_cc, EmailSendCC),
        TEXT_CASE(SMTP_host, SMTPHost),
        TEXT_CASE(send_name, EmailSenderName),
        TEXT_CASE(send_from, EmailSender),
        TEXT_CASE(username, EmailUserName),
        TEXT_CASE(passwd, EmailPassword),
        TEXT_CASE(send_subject, EmailSubject),
        TEXT_CASE(send_file, EmailAttach),
        TEXT_CASE(BackupRunBefore, BackupRunBefore),
        TEXT_CASE(BackupRunAfter, BackupRunAfter),
        TEXT_CASE(RestoreRunBefore, RestoreRunBefore),
        TEXT_CASE(RestoreRunAfter, RestoreRunAfter),
        TEXT_CASE(CopyRunBefore, CopyRunBefore),
        TEXT_CASE(CopyRunAfter, CopyRunAfter),
        TEXT_CASE(BaseImageFile, BaseImageFile),
    };
}

// Turns a property name into its test text, so DeviceName becomes "v-DeviceName" followed by a
// space and the two marks. Widening character by character is correct because the names are C++
// identifiers spelled in ASCII.
std::wstring TextValue(const char* name)
{
    std::wstring text = L"v-";
    for (const char* p = name; *p; ++p)
        text += static_cast<wchar_t>(*p);
    return text + L" \u00e9\u2713";  // beyond ASCII, to check the stored form
}

// Each put is done before the first get. If two properties shared a field, the later put would
// overwrite the earlier value and the earlier row would fail; checking each property straight
// after its put would miss that.
TEST_F(BSettingsTest, EveryPropertyIsSavedAndReadBackByTheJobScriptLibrary)
{
    for (const NumberCase& c : StoredNumbers())
        ASSERT_EQ(S_OK, c.put(m_settings, c.value)) << c.name;
    for (const TextCase& c : StoredTexts()) {
        // The CComBSTR lives for one pass of the loop and frees its string at the end of it. The
        // checks further down therefore depend on the object having kept a copy.
        CComBSTR value(TextValue(c.name).c_str());
        ASSERT_EQ(S_OK, (m_settings.p->*c.put)(value)) << c.name;
    }
    // Identifiers are passed by value as SdsId, which fits neither table above, so they get a
    // small one of their own. Seeds 1, 2 and 3 give patterns that differ in all 20 bytes.
    const struct
    {
        HRESULT (STDMETHODCALLTYPE ISettings::*put)(SdsId);
        SdsId CJobScript::*field;
        unsigned char seed;
    } ids[] = {{&ISettings::put_Settings_DeviceId, &CJobScript::DeviceId, 1},
               {&ISettings::put_Settings_MediaId, &CJobScript::MediaId, 2},
               {&ISettings::put_Settings_SessionId, &CJobScript::SessionId, 3}};
    for (const auto& id : ids)
        ASSERT_EQ(S_OK, (m_settings.p->*id.put)(MakeId(id.seed)));

    // Read back through the object first: each get answers its own put.
    for (const NumberCase& c : StoredNumbers()) {
        int value = -1;
        EXPECT_EQ(S_OK, c.get(m_settings, &value)) << c.name;
        EXPECT_EQ(c.value, value) << c.name;
    }

    // This second round checks the file and not the object: the values are compared in a separate
    // job script that knows nothing but what it loaded.
    CJobScript loaded;
    SaveAndLoad(m_scripts + L"\\Every.scr", loaded);
    for (const NumberCase& c : StoredNumbers())
        EXPECT_EQ(c.value, loaded.*c.field) << c.name;
    for (const TextCase& c : StoredTexts())
        EXPECT_EQ(TextValue(c.name), W(loaded.*c.field)) << c.name;
    for (const auto& id : ids) {
        const SdsId expected = MakeId(id.seed);
        // The raw bytes are compared, and the seed is printed as an int because an unsigned char
        // would be streamed as a character.
        EXPECT_EQ(0, memcmp(expected.value, (loaded.*id.field).value, 20)) << "identifier " << int(id.seed);
    }
}

TEST_F(BSettingsTest, TheVersionIsSetBySavingAndTheTwoClientValuesAreNeverStored)
{
    // The object accepts 7 and returns it, yet the saved file below is expected to carry version
    // 1. The version a client puts lasts in the object until a save and does not reach the script.
    ASSERT_EQ(S_OK, m_settings->put_Settings_ScriptVersion(7));
    int version = 0;
    EXPECT_EQ(S_OK, m_settings->get_Settings_ScriptVersion(&version));
    EXPECT_EQ(7, version);
    ASSERT_EQ(S_OK, m_settings->put_Settings_ZelqDeviceClass(FTP));
    ASSERT_EQ(S_OK, m_settings->put_Settings_ZelqPropertyType(zelqPropTypeReg));

    CJobScript loaded;
    SaveAndLoad(m_scripts + L"\\Version.scr", loaded);
    EXPECT_EQ(1, loaded.ScriptVersion);
    EXPECT_EQ(0, loaded.ZelqDeviceClassValue);
    EXPECT_EQ(0, loaded.ZelqPropertyTypeValue);
    // The two adjacent literals join into one word, "ZelqDeviceClass". The raw bytes are searched
    // because the zero fields above could also mean that the loader skips a key that is in the
    // file.
    EXPECT_EQ(std::string::npos, jobtest::ReadBytes(m_scripts + L"\\Version.scr").find("Zelq" "DeviceClass"));
    ZelqDeviceClass kept = static_cast<ZelqDeviceClass>(0);
    EXPECT_EQ(S_OK, m_settings->get_Settings_ZelqDeviceClass(&kept));
    EXPECT_EQ(FTP, kept) << "the object keeps it";
}

TEST_F(BSettingsTest, TheUndeclaredPropertyIsReachedThroughTheFunctionTableOnly)
{
    // The downcast takes the place of a QueryInterface and works only because the object lives in
    // this process and implements ISettingsEx. On a proxy from the service the same cast would
    // call past the end of the function table.
    ISettingsEx* extended = static_cast<ISettingsEx*>(m_settings.p);
    int value = -1;
    ASSERT_EQ(S_OK, extended->get_BackupForceDatabaseFull(&value));
    EXPECT_EQ(1, value) << "default";
    ASSERT_EQ(S_OK, extended->put_BackupForceDatabaseFull(0));
    CJobScript loaded;
    // The field is set to 5 before loading so that the 0 must come from the file. A missing key
    // would leave 5, and a save that ignored the put would give the default 1.
    loaded.BackupForceDatabaseFull = 5;
    SaveAndLoad(m_scripts + L"\\Force.scr", loaded);
    EXPECT_EQ(0, loaded.BackupForceDatabaseFull);

    CComQIPtr<IDispatch> dispatch(m_settings);
    ASSERT_TRUE(dispatch != NULL);
    LPOLESTR name = const_cast<LPOLESTR>(L"BackupForceDatabaseFull");
    DISPID id = 0;
    // A name that is absent from the type library cannot be resolved, so script clients do not
    // reach this property. The next lookup shows that names which are declared still resolve on
    // the same object.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    name = const_cast<LPOLESTR>(L"Settings_WizardMode");
    EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)) << "the last declared one";
    EXPECT_EQ(0xd0, id);
}

TEST_F(BSettingsTest, DispatchClientsReachThePropertiesByName)
{
    CComQIPtr<IDispatch> dispatch(m_settings);
    ASSERT_TRUE(dispatch != NULL);
    LPOLESTR name = const_cast<LPOLESTR>(L"Settings_iPort");
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    // The number is part of the interface contract. Dispatch clients may keep an identifier they
    // have looked up or compiled in, so renumbering the properties would make them reach a
    // different one.
    EXPECT_EQ(0x57, id);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 2525;
    // A property put through Invoke must pass the new value as an argument named
    // DISPID_PROPERTYPUT. Hence the counts of one argument, of which one is named; without the
    // name the call is rejected.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS put = {&value, &named, 1, 1};
    HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, NULL, NULL, NULL);
    ASSERT_EQ(S_OK, hr) << Hex(hr);
    int port = 0;
    // The value is put through dispatch and read through the function table, and the host below
    // goes the other way round. Both routes must therefore work on the same state.
    EXPECT_EQ(S_OK, m_settings->get_Settings_iPort(&port));
    EXPECT_EQ(2525, port);

    CComBSTR host(L"mail.example.org");
    EXPECT_EQ(S_OK, m_settings->put_Settings_SMTP_host(host));
    name = const_cast<LPOLESTR>(L"Settings_SMTP_host");
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none = {NULL, NULL, 0, 0};
    VARIANT result;
    VariantInit(&result);
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, NULL, NULL);
    ASSERT_EQ(S_OK, hr) << Hex(hr);
    // The type is asserted before bstrVal is read, since that union member holds a string only for
    // VT_BSTR. The string belongs to the caller, and VariantClear frees it.
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_STREQ(L"mail.example.org", result.bstrVal);
    VariantClear(&result);
}

// ---- texts belong to whoever holds them ----------------------------------------------------------

TEST_F(BSettingsTest, TextsAreCopiedInAndNewStringsComeOut)
{
    BSTR mine = SysAllocString(L"\\\\nas\\backups");
    ASSERT_EQ(S_OK, m_settings->put_Settings_DeviceName(mine));
    EXPECT_STREQ(L"\\\\nas\\backups", mine) << "the caller's text stays as it was";
    // The caller's string is changed and then freed after the put. An object that had kept the
    // pointer would return the changed or freed text below instead of the original.
    mine[0] = L'X';  // the object has a copy
    SysFreeString(mine);

    BSTR first = NULL, second = NULL;
    ASSERT_EQ(S_OK, m_settings->get_Settings_DeviceName(&first));
    ASSERT_EQ(S_OK, m_settings->get_Settings_DeviceName(&second));
    ASSERT_TRUE(first != NULL && second != NULL);
    // Both strings are still allocated at this point, so different addresses prove two separate
    // allocations and not one address used twice.
    EXPECT_NE(first, second) << "each get is a new string";
    EXPECT_STREQ(L"\\\\nas\\backups", first);
    // The text in memory has single backslashes: two, then "nas", one more, then "backups", which
    // makes 2 + 3 + 1 + 7 = 13 characters. The length counts characters without the terminator.
    EXPECT_EQ(13u, SysStringLen(first));
    SysFreeString(second);
    ASSERT_EQ(S_OK, m_settings->put_Settings_DeviceName(NULL));
    EXPECT_STREQ(L"\\\\nas\\backups", first) << "a returned string outlives later puts";
    SysFreeString(first);
    EXPECT_EQ(L"", Text(&ISettings::get_Settings_DeviceName)) << "a null text is the empty text";
}

// ---- selection and filter ------------------------------------------------------------------------

TEST_F(BSettingsTest, SelectedAndDeselectedPathsAreStoredAsTheirMarks)
{
    // S_FALSE is a success code with the value 1, so a caller that uses SUCCEEDED carries on. A
    // caller that compares with S_OK would take a good selection for a failure.
    EXPECT_EQ(S_FALSE, m_settings->Settings_Select(L"C:\\Data"));
    EXPECT_EQ(S_FALSE, m_settings->Settings_Select(L"D:\\Photos"));
    EXPECT_EQ(S_FALSE, m_settings->Settings_Deselect(L"C:\\Data\\Temp"));
    EXPECT_EQ(S_FALSE, m_settings->Settings_Select(L"")) << "1 whatever the selection did";
    CJobScript loaded;
    SaveAndLoad(m_scripts + L"\\Select.scr", loaded);
    CStringArray list;
    loaded.GetSelectionList(list);
    std::vector<std::wstring> entries;
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        entries.push_back(W(list[i]));
    // The list does not follow the order of the calls: D:\Photos was selected before C:\Data\Temp
    // was deselected, yet the deselected folder comes straight after its parent. The empty path
    // selected above leaves no entry.
    EXPECT_EQ((std::vector<std::wstring>{L"+C:\\Data", L"-C:\\Data\\Temp", L"+D:\\Photos"}), entries);
    EXPECT_NE(std::string::npos, jobtest::ReadBytes(m_scripts + L"\\Select.scr").find("+C:\\Data"));
}

JBR_FILTER FilledFilter()
{
    JBR_FILTER f;
    // The whole record is cleared first so that fields not set below, and the unused ends of the
    // text arrays, have a known value.
    memset(&f, 0, sizeof(f));
    wcscpy(f.name, L"client name");
    wcscpy(f.Description, L"client description");
    wcscpy(f.path, L"C:\\client\\path");
    f.IconId = 17;
    f.MinimumSizeEnable = 1;
    f.MinimumSize = 1024;
    f.MaximumSizeEnable = 1;
    // The size does not fit in 32 bits. If it were cut down on the way it would come back as
    // 5000000000 - 4294967296 = 705032704 and the comparison would fail.
    f.MaximumSize = 5000000000LL;
    f.CreateDateMinimumEnable = 1;
    // The six dates rise in steps of 100000000, so a minimum stored as a maximum, or an access
    // date stored as a modify date, shows as a wrong number.
    f.CreateDateMinimum = 1000000000LL;
    f.CreateDateMaximumEnable = 1;
    f.CreateDateMaximum = 1100000000LL;
    f.AccessDateMinimumEnable = 1;
    f.AccessDateMinimum = 1200000000LL;
    f.AccessDateMaximumEnable = 1;
    f.AccessDateMaximum = 1300000000LL;
    f.ModifyDateMinimumEnable = 1;
    f.ModifyDateMinimum = 1400000000LL;
    f.ModifyDateMaximumEnable = 1;
    f.ModifyDateMaximum = 1500000000LL;
    f.IncludeMaskEnable = 1;
    wcscpy(f.IncludeMask, L"*.doc;*.xls");
    f.ExcludeMaskEnable = 1;
    wcscpy(f.ExcludeMask, L"~*.tmp");
    f.RequiredAttributesEnable = 1;
    // The required attributes, like the name and path above, are filled in on purpose although the
    // filter call does not carry them. The test below checks that they do not arrive in the
    // script.
    f.RequiredAttributes = FILE_ATTRIBUTE_ARCHIVE;
    f.ExcludeAttributesEnable = 1;
    f.ExcludeAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return f;
}

// The comparison has to leave out name, path and the required attributes: the test below passes it
// records that are expected to differ from the written one in those fields.
void ExpectSameFilterPart(const JBR_FILTER& a, const JBR_FILTER& b)
{
    jobtest::ExpectSameFilterConditions(a, b);
}

TEST_F(BSettingsTest, TheFilterPartIsStoredWithAJobFolderScriptAndReadBack)
{
    const JBR_FILTER written = FilledFilter();
    // The call takes a pointer to a record that is not const, so it gets a copy. The later
    // comparisons then use a record the object never had access to.
    JBR_FILTER in = written;
    ASSERT_EQ(S_OK, m_settings->Settings_WriteFilter(&in));
    // The job type must be set before the save, because a "\zelq\" name carries no folder of its
    // own. With Backup the file goes to the zelq folder below the backup jobs, which is where the
    // next lines look for it.
    ASSERT_EQ(S_OK, m_settings->put_Settings_JobType(Backup));
    ASSERT_EQ(S_OK, m_settings->Settings_SaveScript(L"\\zelq\\Filter.scr"));
    const std::wstring file = Folder(SVC_FOLDER_BACKUP_JOBS) + L"\\zelq\\Filter.scr";
    ASSERT_TRUE(FileExists(file)) << U8(file);

    CJobScript loaded;
    // With the "[sync]" prefix on the name, the stored filter is loaded into SyncFilter. The
    // prefix belongs to loading; a save under such a name is refused with ERROR_BAD_PATHNAME in a
    // later test.
    ASSERT_EQ(0u, loaded.LoadScript((L"[sync]" + file).c_str()));
    ExpectSameFilterPart(written, loaded.SyncFilter);
    EXPECT_STREQ(L"", loaded.SyncFilter.name) << "the name is not the client's to set";
    EXPECT_STREQ(L"", loaded.SyncFilter.path);
    EXPECT_EQ(0, loaded.SyncFilter.RequiredAttributesEnable);

    // Read into a record of the caller's: the fields the filter part lacks keep their values.
    JBR_FILTER out;
    // The record is filled with the caller's own values first, so the test can tell a field that
    // was left alone from one that was cleared or overwritten with the client's values.
    memset(&out, 0, sizeof(out));
    wcscpy(out.name, L"mine");
    wcscpy(out.path, L"C:\\mine");
    out.IconId = 99;
    out.RequiredAttributes = 0x1234;
    ASSERT_EQ(S_OK, m_settings->Settings_ReadFilter(&out));
    ExpectSameFilterPart(written, out);
    EXPECT_STREQ(L"mine", out.name);
    EXPECT_STREQ(L"C:\\mine", out.path);
    EXPECT_EQ(99, out.IconId);
    EXPECT_EQ(0x1234u, out.RequiredAttributes);

    // Loading through the object brings the stored filter back into a fresh one.
    CComObject<CBSettings>* other = NULL;
    ASSERT_EQ(S_OK, CComObject<CBSettings>::CreateInstance(&other));
    // No AddRef is needed here, unlike in SetUp: constructing the CComPtr from the raw pointer
    // raises the count from zero to one, and its destructor releases the object when the test body
    // ends, before COM is shut down.
    CComPtr<ISettings> second(static_cast<ISettings*>(other));
    ASSERT_EQ(S_OK, second->Settings_LoadScript((L"[sync]" + file).c_str()));
    JBR_FILTER back;
    memset(&back, 0, sizeof(back));
    ASSERT_EQ(S_OK, second->Settings_ReadFilter(&back));
    ExpectSameFilterPart(written, back);
    EXPECT_EQ(E_POINTER, second->Settings_ReadFilter(NULL));
}

// ---- loading -------------------------------------------------------------------------------------

TEST_F(BSettingsTest, LoadingMergesIntoWhatTheObjectHolds)
{
    const std::wstring file = m_scripts + L"\\Partial.scr";
    // The file holds a single key, so a load that reset the object first would lose the user name
    // put below. Loading a second script thus lays its values over those of the first.
    m_root.WriteFile(L"Scripts\\Partial.scr", "[device]\r\nDeviceName=Band\r\n");
    CComBSTR user(L"operator");
    ASSERT_EQ(S_OK, m_settings->put_Settings_RunAsUser(user));
    ASSERT_EQ(S_OK, m_settings->Settings_LoadScript(file.c_str()));
    EXPECT_EQ(L"Band", Text(&ISettings::get_Settings_DeviceName));
    EXPECT_EQ(L"operator", Text(&ISettings::get_Settings_RunAsUser)) << "not in the file: kept";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
              m_settings->Settings_LoadScript((m_scripts + L"\\Missing.scr").c_str()));
    // An empty or null name is an error for loading, while saving accepts both and makes up a
    // name, as the next test shows.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), m_settings->Settings_LoadScript(L""));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), m_settings->Settings_LoadScript(NULL));
}

TEST_F(BSettingsTest, AnEmptyNameSavesUnderANewNameInTheScriptFolder)
{
    CComBSTR device(L"Generated");
    ASSERT_EQ(S_OK, m_settings->put_Settings_DeviceName(device));
    // The empty and the null name are both saved so that two files must appear. A generated name
    // that repeated itself would overwrite the first file and leave a count of one.
    ASSERT_EQ(S_OK, m_settings->Settings_SaveScript(L""));
    ASSERT_EQ(S_OK, m_settings->Settings_SaveScript(NULL));
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((Folder(SVC_FOLDER_NEW_SCRIPTS) + L"\\*.scr").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    int count = 0;
    // FindFirstFileW has already returned the first match, so the body runs before FindNextFileW
    // is asked for more. The final count relies on the folder holding no other scripts before the
    // two saves.
    do {
        ++count;
        CJobScript loaded;
        const std::wstring path = Folder(SVC_FOLDER_NEW_SCRIPTS) + L"\\" + found.cFileName;
        EXPECT_EQ(0u, loaded.LoadScript(path.c_str())) << U8(path);
        EXPECT_EQ(L"Generated", W(loaded.DeviceName)) << U8(path);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    EXPECT_EQ(2, count);
}

// ---- names inside and outside the script and data folders ----------------------------------------

TEST_F(BSettingsTest, ScriptsAreSavedInEveryScriptAndJobFolder)
{
    const DWORD folders[] = {SVC_FOLDER_SCRIPTS, SVC_FOLDER_BACKUP_JOBS, SVC_FOLDER_COPY_JOBS,
                             SVC_FOLDER_RESTORE_JOBS, SVC_FOLDER_RETENTION_JOBS, SVC_FOLDER_WIZARD_JOBS,
                             SVC_FOLDER_WIZARD_JOBS2, SVC_FOLDER_DATA, SVC_FOLDER_DATASETS};
    for (DWORD number : folders) {
        // The test never creates the "Sub" folder, so saving has to make missing folders on the
        // way. The folder number is part of the file name, which keeps the files apart even if two
        // numbers lead to the same folder.
        const std::wstring path = Folder(number) + L"\\Sub\\Job " + std::to_wstring(number) + L".scr";
        EXPECT_EQ(S_OK, m_settings->Settings_SaveScript(path.c_str())) << U8(path);
        EXPECT_TRUE(FileExists(path)) << U8(path);
        EXPECT_EQ(S_OK, m_settings->Settings_LoadScript(path.c_str())) << U8(path);
    }
    // A forward slash is accepted as a separator, and the file must then be found under the usual
    // backslash path.
    std::wstring forward = Folder(SVC_FOLDER_SCRIPTS) + L"/Forward.scr";
    EXPECT_EQ(S_OK, m_settings->Settings_SaveScript(forward.c_str()));
    EXPECT_TRUE(FileExists(Folder(SVC_FOLDER_SCRIPTS) + L"\\Forward.scr"));
}

TEST_F(BSettingsTest, NamesOutsideTheScriptFoldersAreRefusedAndNothingIsWritten)
{
    vyxtest::TempDir outside;
    const std::wstring config = Folder(SVC_FOLDER_CONFIG);
    const std::wstring scripts = m_scripts;
    // Picks a drive letter other than that of the temporary folder: D: when that folder is on C:,
    // otherwise C:. The drive need not exist, because the name has to be refused before anything
    // is opened.
    const std::wstring otherDrive = (outside.Path()[0] == L'C' || outside.Path()[0] == L'c') ? L"D:\\Job.scr" : L"C:\\Job.scr";
    const struct
    {
        std::wstring name;
        std::wstring wouldWrite;  // the file a save might have made (empty: none to check)
        // Two codes are told apart. A full drive path that leads outside the folders, or names the
        // folder itself, gives ERROR_ACCESS_DENIED. A form that is not accepted at all gives
        // ERROR_BAD_PATHNAME: dot parts, streams, a trailing backslash, server and device paths,
        // relative names, reserved names and the "[sync]" prefix. The form counts even where the
        // target would be inside, as with "\.\Job.scr".
        HRESULT expected;
    } cases[] = {
        {outside / L"Job.scr", outside / L"Job.scr", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {config + L"\\Vyxconfig.ini", config + L"\\Vyxconfig.ini", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {m_root.Path() + L"\\Job.scr", m_root.Path() + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {scripts, L"", HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {scripts + L"\\..\\Config\\Job.scr", config + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {scripts + L"\\.\\Job.scr", scripts + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {scripts + L"\\Job.scr:hidden", scripts + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {scripts + L"\\Sub\\", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"\\\\server\\share\\Job.scr", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"\\\\?\\" + scripts + L"\\Job.scr", scripts + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"\\\\.\\pipe\\Job", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"Job.scr", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"\\Job.scr", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {otherDrive, otherDrive, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {scripts + L"\\CON", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"\\zelq\\..\\..\\Config\\Job.scr", config + L"\\Job.scr", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {L"[sync]" + scripts + L"\\Job.scr", L"", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
    };
    for (const auto& c : cases) {
        // Whether the file was there is noted before the save, because some targets, such as the
        // configuration file, may exist already. Their presence afterwards would prove nothing, so
        // only files that were absent are checked.
        const bool existed = !c.wouldWrite.empty() && FileExists(c.wouldWrite);
        const HRESULT hr = m_settings->Settings_SaveScript(c.name.c_str());
        EXPECT_EQ(c.expected, hr) << "save " << U8(c.name) << " gave " << Hex(hr);
        if (!c.wouldWrite.empty() && !existed) {
            EXPECT_FALSE(FileExists(c.wouldWrite)) << U8(c.wouldWrite);
        }
    }
}

TEST_F(BSettingsTest, ScriptsOutsideTheScriptFoldersAreNotLoaded)
{
    vyxtest::TempDir outside;
    // The foreign files really exist and hold a device name, so a refusal cannot be confused with
    // a missing file, and a script read by mistake would leave "Foreign" or "Config" in the object
    // for the last check to find.
    const std::wstring foreign = outside.WriteFile(L"Foreign.scr", "[device]\r\nDeviceName=Foreign\r\n");
    const std::wstring config = WriteRootFile(L"Config\\Other.scr", "[device]\r\nDeviceName=Config\r\n");
    const std::wstring names[] = {foreign, L"[sync]" + foreign, config, m_scripts + L"\\..\\Config\\Other.scr",
                                  L"[sync]" + m_scripts + L"\\..\\Config\\Other.scr", L"\\\\?\\" + config,
                                  L"\\zelq\\..\\..\\..\\Config\\Other.scr"};
    for (const std::wstring& name : names) {
        const HRESULT hr = m_settings->Settings_LoadScript(name.c_str());
        // Either code counts as a refusal here; which form of name gives which code is pinned down
        // by the save test above.
        EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) || hr == HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME))
            << "load " << U8(name) << " gave " << Hex(hr);
    }
    EXPECT_EQ(L"", Text(&ISettings::get_Settings_DeviceName)) << "nothing was read";
}

TEST_F(BSettingsTest, AFailedSaveOrLoadIsAFailingHresultAndTheWin32CodeInTheProcess)
{
    vyxtest::TempDir outside;
    const std::wstring name = outside / L"Job.scr";
    const HRESULT save = m_settings->Settings_SaveScript(name.c_str());
    EXPECT_TRUE(FAILED(save)) << Hex(save);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), save);
    const HRESULT load = m_settings->Settings_LoadScript((m_scripts + L"\\Missing.scr").c_str());
    EXPECT_TRUE(FAILED(load)) << Hex(load);
    // The class's own SaveScript and LoadScript return bare Win32 codes, and the interface methods
    // wrap them: ERROR_ACCESS_DENIED, which is 5, becomes 0x80070005. A bare 5 would count as
    // success for a COM client, because failing HRESULTs have the top bit set.
    CBSettings* object = static_cast<CBSettings*>(m_settings.p);
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), object->SaveScript(name.c_str()));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), object->LoadScript((m_scripts + L"\\Missing.scr").c_str()));
    EXPECT_EQ(0u, object->SaveScript((m_scripts + L"\\Kept.scr").c_str()));
    EXPECT_EQ(S_OK, m_settings->Settings_LoadScript((m_scripts + L"\\Kept.scr").c_str())) << "success stays S_OK";
}

// A "\zelq\" name of every job type is one file for the settings object (which saves it), the
// job-script library (which loads it) and the engine (which lists, reads and deletes it).
TEST_F(BSettingsTest, AJobFolderNameIsOneFileForTheSettingsObjectTheJobScriptAndTheEngine)
{
    // The engine has to be initialised before a control is allocated, and the control is released
    // before the engine is shut down at the end of the test.
    ASSERT_EQ(0u, JbrInitControl());
    CControl* control = NULL;
    ASSERT_EQ(0u, JbrAllocateControl(&control));
    const jobType types[] = {Unspecified, Backup, Verify, Restore, Import, Copy, DR, Groom, DRR};
    for (jobType type : types) {
        SCOPED_TRACE(static_cast<int>(type));
        ASSERT_EQ(S_OK, m_settings->put_Settings_JobType(type));
        // The device name contains the job type's number, so a file left from an earlier pass of
        // the loop cannot pass for the one just saved.
        CComBSTR device(std::wstring(L"Device " + std::to_wstring(type)).c_str());
        ASSERT_EQ(S_OK, m_settings->put_Settings_DeviceName(device));
        ASSERT_EQ(S_OK, m_settings->Settings_SaveScript(L"\\zelq\\Cross.scr"));

        CJobScript loaded;
        // The job type is set before loading because the library, like the settings object, uses
        // it to find the folder behind a "\zelq\" name. The script's own JobType cannot help, as
        // it is inside the file still to be found.
        loaded.JobType = type;
        ASSERT_EQ(0u, loaded.LoadScript(L"\\zelq\\Cross.scr"));
        EXPECT_EQ(std::wstring(device), W(loaded.DeviceName));

        wchar_t script[260] = L"";
        int index = 0;
        std::vector<std::wstring> listed;
        // The index starts at 0 and goes back into each call, which is how the engine knows where
        // to continue; a result other than 0 ends the list. Comparing the whole list also shows
        // that no second script is in the folder.
        while (control->zelqGetScriptList(script, type, &index) == 0)
            listed.push_back(script);
        EXPECT_EQ(std::vector<std::wstring>{L"\\zelq\\Cross.scr"}, listed);
        index = 0;
        wchar_t variable[260] = L"";
        EXPECT_EQ(JBR_S_NO_MORE_ITEMS, control->zelqGetEnvVarTable(L"\\zelq\\Cross.scr", type, &index, variable))
            << "the engine reads the file (an empty list)";
        // Besides testing the delete, this removes Cross.scr before the next pass, so the list
        // still has exactly one entry should two job types use the same folder.
        EXPECT_EQ(0u, control->zelqDeleteScript(L"\\zelq\\Cross.scr", type));
        CJobScript gone;
        gone.JobType = type;
        EXPECT_NE(0u, gone.LoadScript(L"\\zelq\\Cross.scr")) << "the engine deleted the file the others used";
    }
    // The number 99 is none of the job types in the list above. The library answers with a Win32
    // code and the engine with a code of its own, so the two results are compared with different
    // constants.
    const int unknown = 99;
    CJobScript stray;
    stray.JobType = unknown;
    CString name(L"\\zelq\\Cross.scr");
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), stray.SaveScript(name)) << "no job type, no job folder";
    wchar_t script[260];
    int index = 0;
    EXPECT_EQ(JBR_E_INVALID_ARGUMENT, control->zelqGetScriptList(script, static_cast<jobType>(unknown), &index));
    EXPECT_EQ(0u, JbrReleaseControl(control));
    EXPECT_EQ(0u, JbrDeinitControl());
}

TEST_F(BSettingsTest, ALinkInsideTheScriptFolderThatLeadsOutIsRefused)
{
    vyxtest::TempDir outside;
    const std::wstring link = m_scripts + L"\\Linked";
    ASSERT_TRUE(CreateDirectoryW(link.c_str(), NULL));
    // A handle to a directory needs FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT makes
    // the handle stand for the folder entry itself and not for what a link there leads to.
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    // A mount point (junction) to the outside folder.
    const std::wstring target = L"\\??\\" + outside.Path();
    // The size is 8 bytes of header, 8 bytes for the four offsets and lengths, the target with two
    // terminators, and 16 spare bytes. The vector starts zeroed, so both terminators are in place
    // without being written.
    std::vector<BYTE> buffer(8 + 8 + (target.size() + 2) * sizeof(wchar_t) + 16);
    auto* header = reinterpret_cast<DWORD*>(buffer.data());
    header[0] = IO_REPARSE_TAG_MOUNT_POINT;
    auto* words = reinterpret_cast<USHORT*>(buffer.data() + 4);
    const USHORT targetBytes = static_cast<USHORT>(target.size() * sizeof(wchar_t));
    // Offsets and lengths are in bytes, and the data length leaves out the first 8 bytes. For a
    // target of 20 characters targetBytes is 40, so the data length is 8 + 40 + 4 = 52, the empty
    // print name starts at 42, and the call below passes 8 + 52 = 60 bytes.
    words[0] = static_cast<USHORT>(8 + targetBytes + 2 * sizeof(wchar_t));  // data length
    words[1] = 0;
    auto* offsets = reinterpret_cast<USHORT*>(buffer.data() + 8);
    offsets[0] = 0;                                       // substitute name offset
    offsets[1] = targetBytes;                             // its length
    offsets[2] = static_cast<USHORT>(targetBytes + 2);    // print name offset
    offsets[3] = 0;                                       // its length
    memcpy(buffer.data() + 16, target.c_str(), targetBytes);
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), 8 + words[0], NULL, 0, &returned, NULL);
    CloseHandle(handle);
    // Making a junction depends on the file system, so the test is skipped and not failed where
    // none can be made. The attribute is checked as well, to be sure the folder has really become
    // a link.
    if (!made || !(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this system makes no junction here (error " << GetLastError() << ")";
    const std::wstring name = link + L"\\Job.scr";
    // As text, this name lies inside the script folder and has no dot parts, so a check of the
    // spelling alone would let it through. The refusal shows that the link is followed before the
    // location is judged.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), m_settings->Settings_SaveScript(name.c_str()));
    EXPECT_FALSE(FileExists(outside / L"Job.scr"));
    // RemoveDirectoryW on a junction removes the link and leaves the folder it points to alone.
    RemoveDirectoryW(link.c_str());
}

} // namespace

// ---- the same object in the service, from this process -------------------------------------------

namespace {

// The service registered and running; BSettings objects made in its process. The service and this
// program see the same folder map (the machine's data root), so the job-script library here reads
// what the service wrote.
class BSettingsServiceTest : public vyxtest::ServiceTest
{
protected:
    void SetUp() override
    {
        vyxtest::ServiceTest::SetUp();
        // A failed ASSERT in the base SetUp ends only that function. Without this check the code
        // would go on to create an object from a service that may not be running.
        if (HasFatalFailure())
            return;
        // The pointer comes back holding a reference that this fixture owns and gives up in
        // TearDown.
        const HRESULT hr = vyxtest::CreateLocal(CLSID_BSettings, IID_ISettings, reinterpret_cast<void**>(&m_settings));
        ASSERT_EQ(S_OK, hr) << "CoCreateInstance BSettings " << Hex(hr);
        char path[SVC_MAX_PATH];
        // The service library returns the folder as UTF-8, so it is converted before it is joined
        // with wide names.
        ASSERT_EQ(0u, SvcGetPathMap(SVC_FOLDER_SCRIPTS, path));
        wchar_t wide[SVC_MAX_PATH];
        ASSERT_TRUE(SvcUtf8ToUnicode(wide, path));
        m_scripts = wide;
        // The process number keeps test programs that run side by side from using the same file.
        // The file lies in the machine's own script folder, which is why TearDown deletes it.
        m_file = m_scripts + L"\\Remote " + std::to_wstring(GetCurrentProcessId()) + L".scr";
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp has stopped early, so the pointer may still be null and
        // the file name still empty; deleting an empty name just fails. The object is released
        // before the base class takes its part down.
        if (m_settings)
            m_settings->Release();
        m_settings = NULL;
        DeleteFileW(m_file.c_str());
        vyxtest::ServiceTest::TearDown();
    }

    ISettings* m_settings = NULL;
    std::wstring m_scripts;
    std::wstring m_file;
};

TEST_F(BSettingsServiceTest, AScriptEditedInTheServiceIsReadBackHere)
{
    // The last letter lies outside ASCII, so the text has to survive the call into the service,
    // the script file and the load in this process without a loss.
    CComBSTR device(L"\\\\nas\\share \u00e9");
    CComBSTR password(L"s3cret");
    ASSERT_EQ(S_OK, m_settings->put_Settings_DeviceName(device));
    ASSERT_EQ(S_OK, m_settings->put_Settings_DevicePassword(password));
    ASSERT_EQ(S_OK, m_settings->put_Settings_JobType(Copy));
    ASSERT_EQ(S_OK, m_settings->put_Settings_CopyType(static_cast<CopyType>(3)));
    ASSERT_EQ(S_OK, m_settings->put_Settings_iPort(587));
    ASSERT_EQ(S_OK, m_settings->put_Settings_MediaId(MakeId(9)));
    // S_FALSE must arrive as it is: a call into another process carries the success code of the
    // method as well, and the result may not be flattened to S_OK.
    EXPECT_EQ(S_FALSE, m_settings->Settings_Select(L"C:\\Remote"));
    EXPECT_EQ(S_FALSE, m_settings->Settings_Deselect(L"C:\\Remote\\Cache"));
    BSTR back = NULL;
    ASSERT_EQ(S_OK, m_settings->get_Settings_DeviceName(&back));
    EXPECT_STREQ(L"\\\\nas\\share \u00e9", back) << "a new string across the process boundary";
    // The marshalling code allocated this string in the test process, so it is freed here, just
    // like one from an object in the same process.
    SysFreeString(back);
    SdsId id;
    memset(&id, 0, sizeof(id));
    ASSERT_EQ(S_OK, m_settings->get_Settings_MediaId(&id));
    EXPECT_EQ(0, memcmp(MakeId(9).value, id.value, 20)) << "a 20-byte identifier by value";

    // From here on the work is split between two processes: the service writes the file, and the
    // job-script library in the test program opens the same path.
    const HRESULT hr = m_settings->Settings_SaveScript(m_file.c_str());
    ASSERT_EQ(S_OK, hr) << "save " << U8(m_file) << " gave " << Hex(hr);
    CJobScript loaded;
    ASSERT_EQ(0u, loaded.LoadScript(m_file.c_str())) << U8(m_file);
    EXPECT_EQ(L"\\\\nas\\share \u00e9", W(loaded.DeviceName));
    EXPECT_EQ(L"s3cret", W(loaded.DevicePassword));
    EXPECT_EQ(Copy, loaded.JobType);
    EXPECT_EQ(3, loaded.CopyType);
    EXPECT_EQ(587, loaded.SMTPPort);
    EXPECT_EQ(0, memcmp(MakeId(9).value, loaded.MediaId.value, 20));
    CStringArray list;
    loaded.GetSelectionList(list);
    // The size is asserted, not just expected, because the two lines below index the list.
    ASSERT_EQ(2, static_cast<int>(list.GetSize()));
    EXPECT_EQ(L"+C:\\Remote", W(list[0]));
    EXPECT_EQ(L"-C:\\Remote\\Cache", W(list[1]));
}

TEST_F(BSettingsServiceTest, TheServiceRefusesNamesOutsideItsScriptFolders)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    // GetTempPathW returns a path that ends in a backslash, so the file name is appended without
    // one.
    const std::wstring outside = std::wstring(temp) + L"Remote outside " + std::to_wstring(GetCurrentProcessId()) + L".scr";
    HRESULT hr = m_settings->Settings_SaveScript(outside.c_str());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), hr) << Hex(hr);
    EXPECT_FALSE(FileExists(outside)) << U8(outside);
    hr = m_settings->Settings_SaveScript((m_scripts + L"\\..\\Config\\Remote.scr").c_str());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME), hr) << Hex(hr);
    // The file is an ordinary full path outside the folders, so the answer is ERROR_ACCESS_DENIED,
    // while the dot parts in the name before it give ERROR_BAD_PATHNAME.
    hr = m_settings->Settings_LoadScript(L"C:\\windows\\win.ini");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), hr) << Hex(hr);
}

TEST_F(BSettingsServiceTest, EveryActivationMakesAnObjectOfItsOwn)
{
    ISettings* other = NULL;
    ASSERT_EQ(S_OK, vyxtest::CreateLocal(CLSID_BSettings, IID_ISettings, reinterpret_cast<void**>(&other)));
    CComBSTR mine(L"mine");
    ASSERT_EQ(S_OK, m_settings->put_Settings_MediaName(mine));
    BSTR theirs = NULL;
    ASSERT_EQ(S_OK, other->get_Settings_MediaName(&theirs));
    // EXPECT_STREQ treats a null pointer and an empty string as different, so this also requires
    // the getter to return an allocated empty string for a text that was never set.
    EXPECT_STREQ(L"", theirs);
    SysFreeString(theirs);
    other->Release();
}

} // namespace

namespace {

// How long the script host may take to start, run the script against the service and end.
const DWORD kScriptHostBudgetMs = 60000;

// VBScript writes a quote inside a string as two quotes, so a"b becomes "a""b" with its outer
// quotes. Backslashes have no special meaning there, and paths go through unchanged.
std::wstring VbsText(const std::wstring& text)
{
    std::wstring out = L"\"";
    for (wchar_t c : text)
        out += c == L'"' ? std::wstring(L"\"\"") : std::wstring(1, c);
    return out + L"\"";
}

// Runs a VBScript file in the system's console script host; its output, or a note of what failed.
std::string RunScriptHost(const std::wstring& script, DWORD& exitCode)
{
    // The code starts at -1 so that a host that never started, or was ended by force, cannot look
    // like a script that finished with 0.
    exitCode = static_cast<DWORD>(-1);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE readEnd = NULL, writeEnd = NULL;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return "no pipe";
    // The pipe is created with both ends inheritable, but the child needs just the write end.
    // Taking the flag off the read end keeps a copy of it out of the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. The quotes keep a script path with spaces in one argument.
    std::wstring command = L"cscript.exe //nologo \"" + script + L"\"";
    const BOOL started = CreateProcessW(NULL, &command[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi);
    // The parent's copy of the write end has to be closed before reading. While it stays open the
    // pipe never reports its end, and the loop below would wait for ever after the child has
    // finished.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return "cscript.exe did not start";
    }
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    // The output is read before the wait for the process, because a child that fills the pipe
    // blocks until someone empties it. ReadFile fails once the last write end is closed, which is
    // the normal way out of the loop.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, NULL) && got)
        output.append(buffer, got);
    CloseHandle(readEnd);
    // The exit code is fetched only when the process has ended within the budget. Otherwise the
    // process is ended by force and the caller keeps -1, which fails its check for 0.
    if (WaitForSingleObject(pi.hProcess, kScriptHostBudgetMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &exitCode);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return output;
}

} // namespace

// A script host reaches the settings object by its ProgID and hands it strings: it saves a script
// inside the script folder, loads it into another object, reads a field back, and a refused path
// reaches the script as an error.
TEST_F(BSettingsServiceTest, AScriptHostSavesLoadsAndSeesARefusedPath)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    const std::wstring outside = std::wstring(temp) + L"Scripted outside " + std::to_wstring(GetCurrentProcessId()) + L".scr";
    vyxtest::TempDir folder;
    // "On Error Resume Next" comes after the steps that must succeed, so an error in one of those
    // stops the script before it prints the device. From there on the refused save leaves its code
    // in Err. The test is for a number other than 0 because a failing HRESULT appears as a
    // negative number in VBScript.
    const std::wstring text =
        L"Set s = CreateObject(\"Zelqtek.ZelqOnlineBackup.Settings\")\r\n"
        L"s.Settings_DeviceName = \"Scripted device\"\r\n"
        L"s.Settings_Select \"C:\\Scripted\"\r\n"
        L"s.Settings_SaveScript " + VbsText(m_file) + L"\r\n"
        L"Set t = CreateObject(\"Zelqtek.ZelqOnlineBackup.Settings\")\r\n"
        L"t.Settings_LoadScript " + VbsText(m_file) + L"\r\n"
        L"WScript.Echo \"device=\" & t.Settings_DeviceName\r\n"
        L"On Error Resume Next\r\n"
        L"t.Settings_SaveScript " + VbsText(outside) + L"\r\n"
        L"WScript.Echo \"refused=\" & (Err.Number <> 0)\r\n"
        L"WScript.Quit 0\r\n";
    std::string bytes;
    for (wchar_t c : text)
        bytes += static_cast<char>(c);  // the script is ASCII
    const std::wstring script = folder.WriteFile(L"settings.vbs", bytes);
    DWORD exitCode = 0;
    const std::string output = RunScriptHost(script, exitCode);
    // The script's output is attached to each check, since it contains the host's own error text
    // when a line of the script fails.
    EXPECT_EQ(0u, exitCode) << output;
    EXPECT_NE(std::string::npos, output.find("device=Scripted device")) << output;
    EXPECT_NE(std::string::npos, output.find("refused=True")) << output;
    EXPECT_TRUE(FileExists(m_file)) << U8(m_file);
    EXPECT_FALSE(FileExists(outside)) << U8(outside);
    // The file is loaded once more in this process, because the script printed the device name but
    // not the selection it made.
    CJobScript loaded;
    ASSERT_EQ(0u, loaded.LoadScript(m_file.c_str()));
    CStringArray list;
    loaded.GetSelectionList(list);
    ASSERT_EQ(1, static_cast<int>(list.GetSize())) << "the selection made by the script";
    EXPECT_EQ(L"+C:\\Scripted", W(list[0]));
}
