// Drives the VMware plug-in through COM. Check, backup and restore pass through Run, which creates
// and initialises a CPlugin, copies the request into a CRequestBlock, makes the one call and turns
// a failed HRESULT into an exception. VMwareList follows the same steps but reports a failed
// listing by its return value. The plug-in's error text belongs to the object that failed, so it
// is read before that object is released. The presence checks work from a ProgID or CLSID and need
// no request.
#define KEST_THIS_FILE L"..\\vmware\\VMwareClient"
#include "VMwareClient.h"
#include <afxwin.h>
#include "ErrorHandler/ErrorText.h"
#include "Registry/CRegistry.h"
#include "Strings/tstring.h"
#include "VyxVMware.h"

#include <new>

KEST_DEFINE_EXCEPTION(VMwareBackupRestoreException, L"VMware", 1)

namespace {

const char kProgId[] = VYX_VMWARE_PROGID_A;
const wchar_t kGeneralFailure[] = L"Failed to execute VMwareBackupRestore plugin: exception thrown.";

// The ProgID is a narrow literal while CLSIDFromProgID takes a wide string, so CString does the
// conversion.
CString WideProgId()
{
    return CString(kProgId);
}

[[noreturn]] void Throw(const tstring& message)
{
    VMwareBackupRestoreException e(message.c_str());
    KEST_RAISE(e);
    throw e;  // (Raise throws)
}

// A failed COM step: its text alone for E_FAIL, else the text and the HRESULT's.
[[noreturn]] void ComFailure(const wchar_t* step, HRESULT hr)
{
    // E_FAIL says nothing beyond "failed", so its system text is left out. For REGDB_E_CLASSNOTREG
    // from CoCreateInstance the message is "CoCreateInstance failed", a line break and the
    // system's text for that code.
    tstring message;
    if (hr == E_FAIL)
        message = step;
    else
        FormatTString(message, L"%s\n%s", step, FormatErrorText(static_cast<DWORD>(hr)).c_str());
    Throw(message);
}

// The plug-in's own text of its last failure.
tstring PluginText(IVMwareBackupRestore* plugin)
{
    // The BSTR becomes ours to free, also when the call fails. SysStringLen gives the stored
    // length, so a null character inside the text does not cut it short. The result is empty when
    // the plug-in offers no text.
    BSTR text = NULL;
    tstring out;
    if (SUCCEEDED(plugin->GetLastErrorText(&text)) && text)
        out.assign(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

// Puts the plug-in's reason first, then the step, then the HRESULT's text unless it is E_FAIL. The
// plug-in must still be held by the caller, because its last error is fetched here.
[[noreturn]] void PluginFailure(IVMwareBackupRestore* plugin, const wchar_t* step, HRESULT hr)
{
    tstring message;
    FormatTString(message, L"%s\n%s", PluginText(plugin).c_str(), step);
    if (hr != E_FAIL)
        AppendFormatTString(message, L"\n%s", FormatErrorText(static_cast<DWORD>(hr)).c_str());
    Throw(message);
}

// One plug-in object, created, queried and released on every path.
class CPlugin
{
public:
    CPlugin() : m_unknown(NULL), m_plugin(NULL) {}
    // Also runs when Create failed halfway, so each pointer is tested: after a failed
    // QueryInterface only m_unknown is set.
    ~CPlugin()
    {
        if (m_plugin)
            m_plugin->Release();
        if (m_unknown)
            m_unknown->Release();
    }
    // Call this once per object and before anything else; Initialize and operator-> use m_plugin
    // without a test. The caller supplies the text for a failed QueryInterface, which lets the
    // probe word it differently from the operations.
    void Create(const wchar_t* queryStep)
    {
        CLSID clsid;
        HRESULT hr = CLSIDFromProgID(WideProgId(), &clsid);
        if (FAILED(hr))
            ComFailure(L"CLSIDFromProgID() failed", hr);
        hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&m_unknown));
        if (FAILED(hr))
            ComFailure(L"CoCreateInstance failed", hr);
        hr = m_unknown->QueryInterface(IID_IVMwareBackupRestore, reinterpret_cast<void**>(&m_plugin));
        if (FAILED(hr))
            ComFailure(queryStep, hr);
    }
    void Initialize()
    {
        const HRESULT hr = m_plugin->Initialize();
        if (FAILED(hr))
            PluginFailure(m_plugin, L"Initialize failed", hr);
    }
    IVMwareBackupRestore* operator->() const { return m_plugin; }
    IVMwareBackupRestore* Get() const { return m_plugin; }

private:
    IUnknown* m_unknown;
    IVMwareBackupRestore* m_plugin;
};

// The request as eleven fresh BSTRs, wiped and freed with the object.
class CRequestBlock
{
public:
    explicit CRequestBlock(const VMwareRequest& request)
    {
        for (int i = 0; i < kVMwareRequestFields; ++i)
            m_block.fields[i] = NULL;
        for (int i = 0; i < kVMwareRequestFields; ++i) {
            // SysAllocString returns an empty BSTR for an empty text, so NULL here means that
            // memory ran out. Run reports that with the general failure text.
            m_block.fields[i] = SysAllocString(request.Field(i));
            if (!m_block.fields[i])
                throw std::bad_alloc();
        }
    }
    ~CRequestBlock()
    {
        for (int i = 0; i < kVMwareRequestFields; ++i) {
            // One of the fields is the password, so all are overwritten before they are freed. The
            // length is in bytes and leaves out the terminator.
            if (m_block.fields[i])
                SecureZeroMemory(m_block.fields[i], SysStringByteLen(m_block.fields[i]));
            SysFreeString(m_block.fields[i]);
        }
    }
    VMwareRequestBlock* Get() { return &m_block; }

private:
    VMwareRequestBlock m_block;
};

enum Call { CALL_CHECK, CALL_BACKUP, CALL_RESTORE };

bool Run(const VMwareRequest& request, Call call)
{
    try {
        CPlugin plugin;
        plugin.Create(L"QueryInterface failed");
        plugin.Initialize();
        // Built after the plug-in object and therefore destroyed before it: the request is wiped
        // on success and on failure alike, while the plug-in is still loaded.
        CRequestBlock block(request);
        HRESULT hr = S_OK;
        const wchar_t* step = L"";
        switch (call) {
        case CALL_CHECK:
            hr = plugin->CheckConnection(block.Get());
            step = L"VMware check connection failed";
            break;
        case CALL_BACKUP:
            hr = plugin->Backup(block.Get());
            step = L"VMware backup failed";
            break;
        case CALL_RESTORE:
            hr = plugin->Restore(block.Get());
            step = L"VMware restore failed";
            break;
        }
        if (FAILED(hr))
            PluginFailure(plugin.Get(), step, hr);
        return true;
    } catch (VMwareBackupRestoreException& e) {
        // Raises a new exception with the same message from here. KEST_RAISE throws, so callers
        // see either true or an exception, and the final return is not reached.
        VMwareBackupRestoreException fresh(e.GetMessage().c_str());
        KEST_RAISE(fresh);
    } catch (...) {
        VMwareBackupRestoreException general(kGeneralFailure);
        KEST_RAISE(general);
    }
    return false;
}

} // namespace

VMwareRequest::~VMwareRequest()
{
    if (!strPassword.IsEmpty()) {
        LPWSTR p = strPassword.GetBuffer();
        // SecureZeroMemory is used because an ordinary memset just before the string dies may be
        // optimised away. The count is in bytes: 8 characters clear 16. The length must be read
        // before ReleaseBuffer(0) sets it to zero.
        SecureZeroMemory(p, static_cast<size_t>(strPassword.GetLength()) * sizeof(wchar_t));
        strPassword.ReleaseBuffer(0);
    }
}

const CString& VMwareRequest::Field(int i) const
{
    // The position in this table is the field number the plug-in sees, so the order must stay as
    // it is. An index outside 0 to 10 yields field 0: Field(3) is the password, Field(11) is
    // strField0.
    const CString* fields[kVMwareRequestFields] = {&strField0, &strServerName, &strUserName, &strPassword,
                                                   &strMachine, &strField5, &strField6, &strField7,
                                                   &strWorkFolder, &strField9, &strField10};
    return *fields[i >= 0 && i < kVMwareRequestFields ? i : 0];
}

bool VMwareCheckConnection(const VMwareRequest& request)
{
    return Run(request, CALL_CHECK);
}

bool VMwareBackup(const VMwareRequest& request)
{
    return Run(request, CALL_BACKUP);
}

bool VMwareRestore(const VMwareRequest& request)
{
    return Run(request, CALL_RESTORE);
}

bool VMwareList(CStringList& names, const VMwareRequest& request, CString& strError)
{
    // Declared outside both try blocks because the first fills it and the second uses it. Failures
    // in the first block are thrown on; those in the second end as false.
    CPlugin plugin;
    try {
        plugin.Create(L"QueryInterface failed");
        plugin.Initialize();
    } catch (VMwareBackupRestoreException& e) {
        VMwareBackupRestoreException fresh(e.GetMessage().c_str());
        KEST_RAISE(fresh);
    }
    try {
        CRequestBlock block(request);
        SAFEARRAY* array = NULL;
        const HRESULT hr = plugin->List(block.Get(), &array);
        if (FAILED(hr)) {
            if (array)
                SafeArrayDestroy(array);
            // Only a failed List sets strError. Any other failure in this block returns false and
            // leaves the text as the caller passed it.
            strError = PluginText(plugin.Get()).c_str();
            return false;
        }
        // The array is ours once List succeeded, so it is destroyed on the error path too before
        // the exception goes on to the outer handler.
        try {
            AppendStringsFromSafeArray(array, names);
        } catch (...) {
            SafeArrayDestroy(array);
            throw;
        }
        SafeArrayDestroy(array);
        return true;
    } catch (...) {
        return false;
    }
}

// Creates and queries the object without initialising it, then releases it. Returning normally
// means the plug-in can be loaded; a failure is thrown with the step's name.
void VMwareProbePlugin()
{
    try {
        CPlugin plugin;
        plugin.Create(L"QueryInterface() failed");
    } catch (VMwareBackupRestoreException& e) {
        VMwareBackupRestoreException fresh(e.GetMessage().c_str());
        KEST_RAISE(fresh);
    }
}

bool IsVMwarePluginAvailable()
{
    try {
        CLSID clsid;
        const HRESULT hr = CLSIDFromProgID(WideProgId(), &clsid);
        if (FAILED(hr))
            ComFailure(L"CLSIDFromProgID() failed", hr);
        return IsClsidCreatable(clsid);
    } catch (...) {
        return false;
    }
}

bool IsClsidCreatable(REFCLSID clsid)
{
    // Succeeds with S_FALSE when the thread already has this apartment type, and that must be
    // balanced as well. On a single-threaded apartment it fails with RPC_E_CHANGED_MODE; creation
    // then uses the existing apartment and CoUninitialize must not be called.
    const HRESULT init = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    IUnknown* object = NULL;
    IUnknown* again = NULL;
    bool ok = SUCCEEDED(CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)));
    if (ok)
        ok = SUCCEEDED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
    if (again)
        again->Release();
    if (object)
        object->Release();
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

bool IsProgIdCreatable(LPCWSTR lpszProgId)
{
    CLSID clsid;
    if (!lpszProgId || FAILED(CLSIDFromProgID(lpszProgId, &clsid)))
        return false;
    return IsClsidCreatable(clsid);
}

CString GetInprocServerPath(LPCWSTR lpszProgId)
{
    CString path;
    CLSID c;
    if (!lpszProgId || FAILED(CLSIDFromProgID(lpszProgId, &c)))
        return path;
    CString key;
    // Builds the registry form of the CLSID. The first two bytes of Data4 make the fourth group
    // and the other six the last, so IID_IUnknown would give
    // {00000000-0000-0000-c000-000000000046}. Lower case is fine because key names ignore case.
    key.Format(L"CLSID\\{%.8lx-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}\\InprocServer32", c.Data1, c.Data2, c.Data3,
               c.Data4[0], c.Data4[1], c.Data4[2], c.Data4[3], c.Data4[4], c.Data4[5], c.Data4[6], c.Data4[7]);
    CString value;
    if (CRegistry::ReadString(HKEY_CLASSES_ROOT, key, L"", value) == ERROR_SUCCESS)
        path = value;
    return path;
}

void AppendStringsFromSafeArray(SAFEARRAY* pArray, CStringList& names)
{
    // The type is checked first because SafeArrayGetElement writes whatever the array holds into
    // the BSTR pointer below. A NULL array is refused in the same way.
    VARTYPE vt = VT_EMPTY;
    if (!pArray || FAILED(SafeArrayGetVartype(pArray, &vt)) || vt != VT_BSTR)
        AfxThrowInvalidArgException();
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(pArray, 1, &lo)) || FAILED(SafeArrayGetUBound(pArray, 1, &hi)))
        AfxThrowInvalidArgException();
    // Starts at the array's own lower bound, which need not be 0. An empty array has an upper
    // bound one below it, so nothing is added.
    for (LONG i = lo; i <= hi; ++i) {
        // SafeArrayGetElement hands out a copy, which is freed here; the array keeps its own. A
        // NULL element is added as an empty string, so the count of names matches the array.
        BSTR element = NULL;
        if (FAILED(SafeArrayGetElement(pArray, &i, &element)))
            AfxThrowInvalidArgException();
        names.AddTail(element ? CString(element, static_cast<int>(SysStringLen(element))) : CString());
        SysFreeString(element);
    }
}
