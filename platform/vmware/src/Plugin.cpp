// The plug-in object: IVMwareBackupRestore over the server link, and the module's COM entry points.
#include "ServerLink.h"
#include "VMwareProtocol.h"
#include "VyxVMware.h"

#include <ole2.h>
#include <olectl.h>
#include <new>
#include <atomic>
#include <vector>

using namespace vmwproto;

namespace {

// Implements the in-process COM server: a static class factory creates the plug-in objects,
// registration writes their class keys, and two counters tell COM when the module may be unloaded.
// On an object, Initialize must come first; each operation then goes through Begin, which checks
// the request, opens the link and logs in. Machines and Files fetch and check the server's lists,
// and Backup and Restore move the file bytes together with their SHA-256. A failed operation
// leaves its reason in m_error for GetLastErrorText.
HMODULE g_module = NULL;
// Raised by the object's constructor and lowered by its destructor. It is atomic because objects
// may be created and released on different threads.
std::atomic<long> g_objects(0);
std::atomic<long> g_locks(0);

const wchar_t kClassName[] = L"VyxVMware backup and restore";

// One line of the server's file list. The hash stays in the hexadecimal form that was sent, since
// Backup compares it as text.
struct ServerFile
{
    std::wstring name;
    ULONGLONG length = 0;
    std::string sha;
};

// The texts of a request, the password wiped when the object goes.
struct Request
{
    std::wstring server, user, password, machine, workFolder;
    // Runs on each return path of an operation, early failures included, so none of them has to
    // wipe the password itself.
    ~Request() { Wipe(password); }
};

// Takes the length from the BSTR instead of stopping at a null character, so HasControl also sees
// a null inside the text. A null BSTR reads as empty.
std::wstring Field(const VMwareRequestBlock* block, int i)
{
    const BSTR b = block->fields[i];
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring();
}

// The login body is made of lines, so a line feed inside a user name would start a new field
// there.
bool HasControl(const std::wstring& text)
{
    for (wchar_t c : text)
        if (c < 0x20)
            return true;
    return false;
}

// The non-empty lines of an answer, without their line ends.
std::vector<std::string> Lines(const std::string& body)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos)
            end = body.size();
        std::string line = body.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Encoding keeps the name a single path component: "web 1" becomes /machines/web%201.
std::string MachinePath(const std::wstring& machine)
{
    return "/machines/" + PercentEncode(ToUtf8(machine));
}

// A new object starts with one reference, owned by its creator, and deletes itself when Release
// brings the count to zero.
class CVMwareBackupRestore : public IVMwareBackupRestore
{
public:
    CVMwareBackupRestore() : m_refs(1), m_initialized(false) { ++g_objects; }
    virtual ~CVMwareBackupRestore() { --g_objects; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        // The interface derives from IDispatch and that from IUnknown, so one pointer serves the
        // three ids. It also gives the same IUnknown pointer each time, which COM uses to compare
        // objects.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IVMwareBackupRestore))
            *ppv = static_cast<IVMwareBackupRestore*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local because no member may be read after the delete. Using the
        // value of the decrement itself lets only one thread see zero.
        const long left = --m_refs;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: no type information is offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override
    {
        if (ppTInfo)
            *ppTInfo = NULL;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // Calls by name are not offered, so clients have to use the interface's own methods directly.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // The caller owns the returned BSTR and must free it. With no error stored it is an empty
    // BSTR, so null means that the allocation failed.
    HRESULT STDMETHODCALLTYPE GetLastErrorText(BSTR* pText) override
    {
        if (!pText)
            return E_POINTER;
        *pText = SysAllocStringLen(m_error.data(), static_cast<UINT>(m_error.size()));
        return *pText ? S_OK : E_OUTOFMEMORY;
    }

    // Makes no connection; it only sets the flag that Begin tests, and nothing resets the flag
    // later. Calling it again just clears the stored error.
    HRESULT STDMETHODCALLTYPE Initialize() override
    {
        m_error.clear();
        m_initialized = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CheckConnection(VMwareRequestBlock* pRequest) override
    {
        Request r;
        CServerLink link;
        if (!Begin(pRequest, r, false, link))
            return E_FAIL;
        std::vector<std::wstring> machines;
        // Fetching the list goes one step beyond the login: it shows that the server also accepts
        // the authorisation header. The names themselves are dropped.
        return Machines(link, machines) ? S_OK : E_FAIL;
    }

    // The output is null until the array is complete, so a failure never hands out a half-filled
    // one. A server without machines gives an array of zero elements, and the caller destroys the
    // array.
    HRESULT STDMETHODCALLTYPE List(VMwareRequestBlock* pRequest, SAFEARRAY** ppNames) override
    {
        if (!ppNames)
            return Fail(E_POINTER, L"No place was given for the list of machines.");
        *ppNames = NULL;
        Request r;
        CServerLink link;
        if (!Begin(pRequest, r, false, link))
            return E_FAIL;
        std::vector<std::wstring> machines;
        if (!Machines(link, machines))
            return E_FAIL;
        SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(machines.size()));
        if (!names)
            return Fail(E_OUTOFMEMORY, L"Out of memory.");
        for (LONG i = 0; i < static_cast<LONG>(machines.size()); ++i) {
            BSTR name = SysAllocString(machines[static_cast<size_t>(i)].c_str());
            const HRESULT hr = name ? SafeArrayPutElement(names, &i, name) : E_OUTOFMEMORY;
            // SafeArrayPutElement stores its own copy of a BSTR, so this one is freed on success
            // and failure alike. SysFreeString accepts the null of a failed allocation.
            SysFreeString(name);
            if (FAILED(hr)) {
                SafeArrayDestroy(names);
                return Fail(hr, L"Out of memory.");
            }
        }
        *ppNames = names;
        return S_OK;
    }

    // Stops at the first file that fails. Files already put in place stay in the work folder, so a
    // failure can leave part of the machine's set there.
    HRESULT STDMETHODCALLTYPE Backup(VMwareRequestBlock* pRequest) override
    {
        Request r;
        CServerLink link;
        if (!Begin(pRequest, r, true, link))
            return E_FAIL;
        std::vector<ServerFile> files;
        if (!Files(link, r.machine, files))
            return E_FAIL;
        for (const ServerFile& f : files) {
            const std::wstring target = r.workFolder + L"\\" + f.name;
            // The temporary file lies in the same folder as the target, so the final move is a
            // rename and not a copy across volumes.
            const std::wstring temp = target + L".vmw-part";
            HANDLE out = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (out == INVALID_HANDLE_VALUE)
                return Fail(E_FAIL, L"The file " + target + L" cannot be written in the work folder.");
            CServerLink::Reply reply;
            std::wstring error;
            const bool got = link.Request("GET", MachinePath(r.machine) + "/files/" + PercentEncode(ToUtf8(f.name)),
                                          link.AuthHeader(), std::string(), INVALID_HANDLE_VALUE, 0, out, reply, error);
            // Must come before the hash: the handle was opened without sharing, so Sha256File
            // could not open the file while it is still held.
            CloseHandle(out);
            Bytes digest;
            ULONGLONG length = 0;
            std::wstring problem;
            // The first test that fails sets the text and skips the rest. The move is the last
            // link of this chain, so it is tried only after the transfer, status, length and hash
            // have passed.
            if (!got)
                problem = error;
            else if (reply.status != 200)
                problem = L"The VMware server did not send the file " + f.name + L" of " + r.machine + L" (status " +
                          std::to_wstring(reply.status) + L").";
            else if (!Sha256File(temp, digest, length) || length != f.length || Hex(digest) != f.sha)
                problem = L"The file " + f.name + L" of " + r.machine +
                          L" arrived damaged (its length or SHA-256 differs from the server's list).";
            else if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
                problem = L"The file " + target + L" cannot be put in place in the work folder.";
            // The one cleanup point for the failures above. It removes the partial file and leaves
            // an earlier target of the same name as it was.
            if (!problem.empty()) {
                DeleteFileW(temp.c_str());
                return Fail(E_FAIL, problem);
            }
        }
        return S_OK;
    }

    // Sends the files one by one and stops at the first failure; files that the server took before
    // that are not withdrawn.
    HRESULT STDMETHODCALLTYPE Restore(VMwareRequestBlock* pRequest) override
    {
        Request r;
        CServerLink link;
        if (!Begin(pRequest, r, true, link))
            return E_FAIL;
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        HANDLE h = FindFirstFileW((r.workFolder + L"\\*").c_str(), &data);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                // Skips subfolders, and with them the "." and ".." entries that the search also
                // returns.
                if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    names.push_back(data.cFileName);
            } while (FindNextFileW(h, &data));
            FindClose(h);
        }
        // Reached with no names both when the search failed and when the folder holds only
        // subfolders.
        if (names.empty())
            return Fail(E_FAIL, L"The work folder " + r.workFolder + L" holds no files of the machine " + r.machine + L".");
        for (const std::wstring& name : names) {
            if (!IsPlainName(name))
                return Fail(E_INVALIDARG, L"The file name \"" + name + L"\" cannot be sent to the server.");
            const std::wstring path = r.workFolder + L"\\" + name;
            Bytes digest;
            ULONGLONG length = 0;
            // The hash travels in a header ahead of the body, so the file is read once here and a
            // second time while it is sent. The length found here is also the body length given to
            // the link.
            if (!Sha256File(path, digest, length))
                return Fail(E_FAIL, L"The file " + path + L" cannot be read.");
            HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
            if (in == INVALID_HANDLE_VALUE)
                return Fail(E_FAIL, L"The file " + path + L" cannot be read.");
            CServerLink::Reply reply;
            std::wstring error;
            const bool sent = link.Request("PUT", MachinePath(r.machine) + "/files/" + PercentEncode(ToUtf8(name)),
                                           link.AuthHeader() + "X-Sha256: " + Hex(digest) + "\r\n", std::string(), in,
                                           length, INVALID_HANDLE_VALUE, reply, error);
            CloseHandle(in);
            if (!sent)
                return Fail(E_FAIL, error);
            // Only 201 counts as success, so another status in the 200 range is a failure too.
            if (reply.status != 201)
                return Fail(E_FAIL, L"The VMware server did not take the file " + name + L" of " + r.machine +
                                        L" (status " + std::to_wstring(reply.status) + L").");
        }
        return S_OK;
    }

private:
    // Returns the code it was given, so a caller can store the reason and leave in one statement.
    // Refusals inside Begin, Machines and Files lose their code, because the operations answer
    // E_FAIL for them; there the text alone tells the cases apart.
    HRESULT Fail(HRESULT hr, const std::wstring& text)
    {
        m_error = text;
        return hr;
    }

    // The request read and checked, the server's address checked and the login made.
    bool Begin(const VMwareRequestBlock* block, Request& r, bool machineAndFolder, CServerLink& link)
    {
        // Drops the reason of an earlier operation, so the text read afterwards belongs to this
        // one. The checks below need no server, and the link is opened only once they have passed.
        m_error.clear();
        if (!m_initialized) {
            Fail(E_UNEXPECTED, L"The plug-in was not initialised.");
            return false;
        }
        if (!block) {
            Fail(E_POINTER, L"No request was given.");
            return false;
        }
        r.server = Field(block, VMW_FIELD_SERVER);
        r.user = Field(block, VMW_FIELD_USER);
        r.password = Field(block, VMW_FIELD_PASSWORD);
        r.machine = Field(block, VMW_FIELD_MACHINE);
        r.workFolder = Field(block, VMW_FIELD_WORK_FOLDER);
        // File names are joined with a backslash later, so trailing separators go: "D:\work\\"
        // becomes "D:\work".
        while (!r.workFolder.empty() && (r.workFolder.back() == L'\\' || r.workFolder.back() == L'/'))
            r.workFolder.pop_back();
        if (r.server.empty() || r.user.empty() || r.password.empty()) {
            Fail(E_INVALIDARG, L"The request needs a server, a user name and a password.");
            return false;
        }
        if (HasControl(r.user) || HasControl(r.password)) {
            Fail(E_INVALIDARG, L"The user name or the password holds characters that cannot be sent.");
            return false;
        }
        // CheckConnection and List pass false, so for them the machine and the folder may be
        // empty.
        if (machineAndFolder) {
            if (!IsPlainName(r.machine)) {
                Fail(E_INVALIDARG, L"\"" + r.machine + L"\" is not the name of a virtual machine.");
                return false;
            }
            const DWORD attributes = GetFileAttributesW(r.workFolder.c_str());
            // The path must be an existing folder; a file of that name is refused as well.
            if (r.workFolder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                Fail(E_INVALIDARG, L"The work folder \"" + r.workFolder + L"\" does not exist.");
                return false;
            }
        }
        std::wstring error;
        // Login is tried only when Open succeeded, and both report through the same text.
        if (!link.Open(r.server, error) || !link.Login(r.user, r.password, error)) {
            Fail(E_FAIL, error);
            return false;
        }
        return true;
    }

    bool Machines(CServerLink& link, std::vector<std::wstring>& machines)
    {
        CServerLink::Reply reply;
        std::wstring error;
        if (!link.Request("GET", "/machines", link.AuthHeader(), std::string(), INVALID_HANDLE_VALUE, 0,
                          INVALID_HANDLE_VALUE, reply, error)) {
            Fail(E_FAIL, error);
            return false;
        }
        if (reply.status != 200) {
            Fail(E_FAIL, L"The VMware server " + link.Server() + L" did not list its machines (status " +
                             std::to_wstring(reply.status) + L").");
            return false;
        }
        for (const std::string& line : Lines(reply.body)) {
            const std::wstring name = FromUtf8(line);
            // A name that fails the check is left out and the others are kept, unlike in Files,
            // where one bad line fails the whole list.
            if (IsPlainName(name))
                machines.push_back(name);
        }
        return true;
    }

    bool Files(CServerLink& link, const std::wstring& machine, std::vector<ServerFile>& files)
    {
        CServerLink::Reply reply;
        std::wstring error;
        if (!link.Request("GET", MachinePath(machine) + "/files", link.AuthHeader(), std::string(), INVALID_HANDLE_VALUE, 0,
                          INVALID_HANDLE_VALUE, reply, error)) {
            Fail(E_FAIL, error);
            return false;
        }
        // Has its own message because it means an unknown machine, not a server that failed to
        // answer properly.
        if (reply.status == 404) {
            Fail(E_FAIL, L"The VMware server " + link.Server() + L" has no machine \"" + machine + L"\".");
            return false;
        }
        if (reply.status != 200) {
            Fail(E_FAIL, L"The VMware server " + link.Server() + L" did not list the files of " + machine + L" (status " +
                             std::to_wstring(reply.status) + L").");
            return false;
        }
        for (const std::string& line : Lines(reply.body)) {
            const size_t a = line.find(' ');
            // Only the first two spaces separate fields, so a name may contain spaces: after the
            // hash, "120 disk 1.vmdk" gives length 120 and name "disk 1.vmdk".
            const size_t b = a == std::string::npos ? std::string::npos : line.find(' ', a + 1);
            ServerFile f;
            if (b != std::string::npos) {
                f.sha = line.substr(0, a);
                // The conversion stops by itself at the space before the name.
                f.length = _strtoui64(line.c_str() + a + 1, NULL, 10);
                f.name = FromUtf8(line.substr(b + 1));
            }
            Bytes check;
            // The decoded bytes serve only as a test that the hash is 64 hexadecimal digits. The
            // name is checked because Backup joins it to the work folder. Failing the whole list
            // keeps a backup from silently missing a file.
            if (b == std::string::npos || !FromHex(f.sha, check) || check.size() != 32 || !IsPlainName(f.name)) {
                Fail(E_FAIL, L"The VMware server " + link.Server() + L" sent a file list of " + machine +
                                 L" that is not understood.");
                return false;
            }
            files.push_back(f);
        }
        return true;
    }

    std::atomic<long> m_refs;
    bool m_initialized;
    std::wstring m_error;
};

// Exists once, as a static object, so its reference methods return fixed numbers and nothing ever
// deletes it. LockServer is what keeps the module loaded while a client holds only the factory.
class CFactory : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        CVMwareBackupRestore* object = new (std::nothrow) CVMwareBackupRestore();
        if (!object)
            return E_OUTOFMEMORY;
        const HRESULT hr = object->QueryInterface(riid, ppv);
        // Gives up the creator's reference. After a successful query the caller's reference
        // remains; after a failed one this call deletes the object, so nothing leaks.
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
};

CFactory g_factory;

std::wstring GuidText(REFGUID guid)
{
    // The text form takes 38 characters and a terminator, so 64 is enough.
    wchar_t text[64] = L"";
    StringFromGUID2(guid, text, 64);
    return text;
}

// A null name sets the key's default value. The size is in bytes and includes the terminator, so
// "Both" is stored as (4 + 1) * 2 = 10 bytes.
LONG SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    HKEY h = NULL;
    LONG rc = RegCreateKeyExW(root, key.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &h, NULL);
    if (rc != ERROR_SUCCESS)
        return rc;
    rc = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return rc;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Kept for DllRegisterServer, since a null handle would give the path of the host program
        // instead of this DLL.
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (!IsEqualCLSID(clsid, CLSID_VyxVMwareBackupRestore))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // An object still alive or a lock still held keeps the module loaded.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    wchar_t path[MAX_PATH] = L"";
    const DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
    // A result of MAX_PATH means that the path was cut, and registering a cut path would send COM
    // to the wrong file.
    if (n == 0 || n >= MAX_PATH)
        return SELFREG_E_CLASS;
    const std::wstring clsid = GuidText(CLSID_VyxVMwareBackupRestore);
    const std::wstring progId = VYX_VMWARE_PROGID;
    const std::wstring classKey = L"CLSID\\" + clsid;
    // Each write runs only if the one before it succeeded. A failure leaves the keys written so
    // far, which DllUnregisterServer can remove.
    LONG rc = SetValue(HKEY_CLASSES_ROOT, progId, NULL, kClassName);
    if (rc == ERROR_SUCCESS)
        rc = SetValue(HKEY_CLASSES_ROOT, progId + L"\\CLSID", NULL, clsid);
    if (rc == ERROR_SUCCESS)
        rc = SetValue(HKEY_CLASSES_ROOT, classKey, NULL, kClassName);
    if (rc == ERROR_SUCCESS)
        rc = SetValue(HKEY_CLASSES_ROOT, classKey + L"\\ProgID", NULL, progId);
    if (rc == ERROR_SUCCESS)
        rc = SetValue(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", NULL, path);
    if (rc == ERROR_SUCCESS)
        rc = SetValue(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel", L"Both");
    return rc == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    const std::wstring clsid = GuidText(CLSID_VyxVMwareBackupRestore);
    // Deletes the key with its subkeys. The results are ignored, so the call also succeeds when
    // the class is not registered.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + clsid).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, VYX_VMWARE_PROGID);
    return S_OK;
}
