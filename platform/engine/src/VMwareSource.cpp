// The engine's side of the VMware plug-in.
#include "VMwareSource.h"
#include "ChunkCoder.h"
#include "EngineText.h"

#include "Vyxw32sup.h"
#include "VyxVMware.h"

#include <atomic>
#include <ole2.h>

namespace vyxeng {

// The header's extern declaration gives this constant external linkage; without it, a const at
// namespace scope would be local to this source file.
const wchar_t kVMwareRoot[] = L"VMware";

namespace {

const char kServersFile[] = "VMServers.ini";

// Writes eight digits with leading zeros, so E_OUTOFMEMORY reads 0x8007000E; with the prefix and
// the terminator that is 11 of the 16 characters.
std::wstring HexCode(DWORD code)
{
    wchar_t text[16];
    swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// COM on this thread for one call.
class CComScope
{
public:
    CComScope() : m_hr(CoInitializeEx(NULL, COINIT_MULTITHREADED)) {}
    ~CComScope()
    {
        // S_FALSE (COM was already initialised here) is a success too and needs its matching
        // CoUninitialize. When the thread already has another apartment model the call fails, and
        // there is nothing to undo.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

// The request's eleven BSTRs, wiped and freed with the object.
class CRequest
{
public:
    // The loop must come first: it gives every field a valid empty BSTR, which Set then frees and
    // replaces for the five fields in use.
    CRequest(const VMwareServer& server, const std::wstring& machine, const std::wstring& folder)
    {
        for (int i = 0; i < kVMwareRequestFields; ++i)
            block.fields[i] = SysAllocString(L"");
        Set(VMW_FIELD_SERVER, server.name);
        Set(VMW_FIELD_USER, server.user);
        Set(VMW_FIELD_PASSWORD, server.password);
        Set(VMW_FIELD_MACHINE, machine);
        Set(VMW_FIELD_WORK_FOLDER, folder);
    }
    ~CRequest()
    {
        for (int i = 0; i < kVMwareRequestFields; ++i) {
            // The password is among these strings, and freeing alone would leave its text in the
            // heap.
            if (block.fields[i])
                SecureZeroMemory(block.fields[i], SysStringByteLen(block.fields[i]));
            SysFreeString(block.fields[i]);
        }
    }
    // False when an allocation failed, as a field is then NULL; CallPlugin checks this before it
    // hands the block to the plug-in.
    bool Complete() const
    {
        for (int i = 0; i < kVMwareRequestFields; ++i)
            if (!block.fields[i])
                return false;
        return true;
    }
    VMwareRequestBlock block;

private:
    void Set(int i, const std::wstring& text)
    {
        SysFreeString(block.fields[i]);
        block.fields[i] = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
};

enum Call { CALL_LIST, CALL_BACKUP, CALL_RESTORE };

// Makes one call from start to end: create the object, initialise it, pass the request, collect
// the names or the error text, release. Names are appended to machines, which is not cleared; it
// may be null for calls that list nothing. On false, error holds a reason.
bool CallPlugin(Call call, const VMwareServer& server, const std::wstring& machine, const std::wstring& folder,
                std::vector<std::wstring>* machines, std::wstring& error)
{
    // Declared first so that it is destroyed last: COM stays initialised on this thread until the
    // plug-in has been released.
    CComScope com;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(VYX_VMWARE_PROGID, &clsid))) {
        error = L"the VMware plug-in is not installed";
        return false;
    }
    IVMwareBackupRestore* plugin = NULL;
    HRESULT hr = CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IVMwareBackupRestore,
                                  reinterpret_cast<void**>(&plugin));
    if (FAILED(hr) || !plugin) {
        error = L"the VMware plug-in cannot be loaded (" + HexCode(static_cast<DWORD>(hr)) + L")";
        return false;
    }
    // A failure here skips the call but not the part below, so the plug-in is still asked for its
    // error text and released.
    hr = plugin->Initialize();
    CRequest request(server, machine, folder);
    if (SUCCEEDED(hr) && !request.Complete())
        hr = E_OUTOFMEMORY;
    SAFEARRAY* names = NULL;
    if (SUCCEEDED(hr)) {
        if (call == CALL_LIST)
            hr = plugin->List(&request.block, &names);
        else if (call == CALL_BACKUP)
            hr = plugin->Backup(&request.block);
        else
            hr = plugin->Restore(&request.block);
    }
    if (FAILED(hr)) {
        // Asked for before the Release, while the object still exists. When it gives no text, the
        // HRESULT stands in for it.
        BSTR text = NULL;
        plugin->GetLastErrorText(&text);
        error = text && SysStringLen(text) ? std::wstring(text, SysStringLen(text))
                                           : L"the VMware plug-in failed (" + HexCode(static_cast<DWORD>(hr)) + L")";
        SysFreeString(text);
    } else if (names && machines) {
        // These starting bounds make an empty range. The bounds of a SAFEARRAY are inclusive:
        // three names usually run from 0 to 2.
        LONG lo = 0, hi = -1;
        VARTYPE vt = VT_EMPTY;
        SafeArrayGetVartype(names, &vt);
        // The element type is checked because SafeArrayGetElement writes into a BSTR variable; an
        // element of another type would be taken for a string pointer.
        if (vt == VT_BSTR && SUCCEEDED(SafeArrayGetLBound(names, 1, &lo)) && SUCCEEDED(SafeArrayGetUBound(names, 1, &hi)))
            for (LONG i = lo; i <= hi; ++i) {
                BSTR b = NULL;
                if (SUCCEEDED(SafeArrayGetElement(names, &i, &b)) && b && SysStringLen(b))
                    machines->push_back(std::wstring(b, SysStringLen(b)));
                // SafeArrayGetElement returns a copy of the string, which is the caller's to free;
                // destroying the array frees only its own.
                SysFreeString(b);
            }
    }
    if (names)
        SafeArrayDestroy(names);
    plugin->Release();
    return SUCCEEDED(hr);
}

// One value of the profile as UTF-16, decoded first when encoded is set; empty when it cannot be
// read. The buffer is wiped in both cases, since it may have held a password.
std::wstring ReadText(HSVCPROFILE profile, const std::string& section, const char* key, bool encoded)
{
    char value[2048] = "";
    const DWORD rc = encoded ? SvcGetProfileEncodedString(profile, section.c_str(), key, "", sizeof(value), value)
                             : SvcGetProfileString(profile, section.c_str(), key, "", sizeof(value), value);
    std::wstring out = rc == ERROR_SUCCESS ? FromUtf8(value) : std::wstring();
    SecureZeroMemory(value, sizeof(value));
    return out;
}

} // namespace

// Declaring this destructor also takes away the implicit move, so a vector that grows copies its
// servers and destroys the old ones, each of which wipes its password here.
VMwareServer::~VMwareServer()
{
    WipeText(password);
}

std::vector<VMwareServer> ReadVMwareServers()
{
    std::vector<VMwareServer> servers;
    HSVCPROFILE profile = NULL;
    if (SvcAllocateProfile(SVC_FOLDER_CONFIG, kServersFile, &profile) != ERROR_SUCCESS)
        return servers;
    DWORD count = 0;
    // The count stays 0 when it cannot be read, which gives an empty list.
    SvcGetProfileDword(profile, "general", "servercount", 0, &count);
    const DWORD kMaxServers = 1000;  // a damaged count is not read for ever
    for (DWORD n = 0; n < count && n < kMaxServers; ++n) {
        // Sections are numbered from 0: a count of 2 reads "server0" and "server1". One without a
        // name is passed over and does not end the reading.
        const std::string section = "server" + std::to_string(n);
        VMwareServer s;
        s.name = ReadText(profile, section, "servername", false);
        s.user = ReadText(profile, section, "username", false);
        s.password = ReadText(profile, section, "password", true);
        if (!s.name.empty())
            servers.push_back(s);
    }
    SvcReleaseProfile(profile);
    return servers;
}

// Reads the settings file again for each lookup, so a change to it takes effect at the next one.
// The first match wins and server takes the name as the file spells it; without a match it is left
// alone.
bool FindVMwareServer(const std::wstring& name, VMwareServer& server)
{
    for (const VMwareServer& s : ReadVMwareServers())
        if (SameText(s.name, name)) {
            server.name = s.name;
            server.user = s.user;
            server.password = s.password;
            return true;
        }
    return false;
}

// The first name alone is not enough: SdsGetPathType must also class the path as a plug-in's. On
// false, names may already hold the parts of the path and is not to be used.
bool SplitVMwarePath(const std::wstring& path, std::vector<std::wstring>& names)
{
    if (SplitObjectPath(path, names) != ERROR_SUCCESS || names.empty() || !SameText(names[0], kVMwareRoot))
        return false;
    DWORD type = 0;
    return SdsGetPathType(ToUtf8(path).c_str(), &type) == ERROR_SUCCESS && type == SDS_PATH_PLUGIN;
}

bool VMwareListMachines(const VMwareServer& server, std::vector<std::wstring>& machines, std::wstring& error)
{
    return CallPlugin(CALL_LIST, server, std::wstring(), std::wstring(), &machines, error);
}

bool VMwareExport(const VMwareServer& server, const std::wstring& machine, const std::wstring& folder, std::wstring& error)
{
    return CallPlugin(CALL_BACKUP, server, machine, folder, nullptr, error);
}

bool VMwareImport(const VMwareServer& server, const std::wstring& machine, const std::wstring& folder, std::wstring& error)
{
    return CallPlugin(CALL_RESTORE, server, machine, folder, nullptr, error);
}

std::wstring NewVMwareWorkFolder(std::wstring& error)
{
    // Process id, tick and counter together make the name, such as "4120-93817265-1"; the atomic
    // counter keeps apart two jobs that ask within the same tick.
    static std::atomic<unsigned> counter(0);
    // UTF-8 needs up to three bytes for one UTF-16 unit, hence three times MAX_PATH.
    char work[MAX_PATH * 3] = "";
    if (SvcGetPathMap(SVC_FOLDER_WORK, work, sizeof(work)) != ERROR_SUCCESS) {
        error = L"the engine's work folder is not known";
        return std::wstring();
    }
    const std::wstring folder = FromUtf8(work) + L"\\VMware\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
    if (SvcCreateDirectory(0, ToUtf8(folder).c_str(), TRUE) != ERROR_SUCCESS) {
        error = L"the work folder cannot be made: " + folder;
        return std::wstring();
    }
    return folder;
}

// Works depth first, as RemoveDirectoryW takes only an empty folder. Results are not checked: a
// file that cannot be deleted stays, with the folders above it, and nothing is reported.
void RemoveVMwareWorkFolder(const std::wstring& folder)
{
    // An empty name would turn the pattern below into "\*", the root of the current drive.
    if (folder.empty())
        return;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = d.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // A folder that is a reparse point is not entered, so what it leads to elsewhere is
            // not deleted.
            if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveVMwareWorkFolder(path);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(h, &d));
        // The search handle keeps the folder in use and has to be closed before the folder can be
        // removed.
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace vyxeng
