// Sorts a Windows version record into one version class and a set of flags, and turns the same
// record into a readable product name. Capture does the sorting for both constructors, from facts
// handed in or from the running system, and the version predicates and the display name then work
// on what it stored. The role probes go to the registry, the service manager or a system library
// at the time of the call, even on an object built from given facts. Several system functions are
// looked up by name at run time, so the program still loads on a Windows that lacks them.
#define KEST_THIS_FILE L"..\\System\\OSVersionInfo"
#include "System/OSVersionInfo.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Wow64/Wow64.h"

#include <lm.h>
#include <vector>

namespace {

// Null when the module is null or has no such export, so callers test the result before calling.
// The cast checks nothing: Fn must match the export's calling convention and parameters exactly.
template <typename Fn>
Fn ProcAs(HMODULE module, const char* name)
{
    // Through the generic function type, which converts to any other without a cast warning.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : NULL;
}

// Under WOW64, GetSystemInfo describes the emulated x86 processor, while GetNativeSystemInfo
// describes the real one. Asking the native function first makes the "64-bit" in the display name
// a statement about Windows, not about this process.
WORD HostProcessorArchitecture()
{
    typedef void (WINAPI* GetNativeSystemInfoFn)(LPSYSTEM_INFO);
    SYSTEM_INFO info;
    ZeroMemory(&info, sizeof(info));
    if (const GetNativeSystemInfoFn native = ProcAs<GetNativeSystemInfoFn>(GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo"))
        native(&info);
    else
        GetSystemInfo(&info);
    return info.wProcessorArchitecture;
}

DWORD HostProductType(DWORD major, DWORD minor)
{
    typedef BOOL (WINAPI* GetProductInfoFn)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    const GetProductInfoFn getProductInfo = ProcAs<GetProductInfoFn>(GetModuleHandleW(L"kernel32"), "GetProductInfo");
    // GetProductInfo exists from Windows Vista on; an earlier system ends here with 0, for which
    // EditionOfProductType has an empty text.
    if (!getProductInfo)
        return 0;
    DWORD type = 0;
    if (!getProductInfo(major, minor, 0, 0, &type))
        return 0;
    return type;
}

// A product type without a case gives an empty text, so the display name simply carries no
// edition. Types 4 and 10 share one text.
const wchar_t* EditionOfProductType(DWORD type)
{
    switch (type) {
    case 1: return L"Ultimate Edition";
    case 2: return L"Home Basic Edition";
    case 3: return L"Home Premium Edition";
    case 4: return L"Enterprise Edition";
    case 6: return L"Business Edition";
    case 7: return L"Standard Edition";
    case 8: return L"Datacenter Edition";
    case 9: return L"Small Business Server";
    case 10: return L"Enterprise Edition";
    case 11: return L"Starter Edition";
    case 12: return L"Datacenter Edition (core installation)";
    case 13: return L"Standard Edition (core installation)";
    case 14: return L"Enterprise Edition (core installation)";
    case 15: return L"Enterprise Edition for Itanium-based Systems";
    case 17: return L"Web Server Edition";
    case 18: return L"Cluster Server Edition";
    case 25: return L"Small Business Server Premium Edition";
    case 48: return L"Professional";
    default: return L"";
    }
}

// A DWORD value of an open key; false when it is missing or of another type.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    // The value is read into a local first, so the caller's variable keeps its content on failure.
    // Data longer than 4 bytes makes the query itself fail; shorter data is caught by the size
    // test.
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, NULL, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_DWORD || size != sizeof(data))
        return false;
    value = data;
    return true;
}

} // namespace

// Whoever fills in the facts must set the platform id as well: with the zero left here, Capture
// stops early and the class stays VersionUnknown, whatever the version numbers say.
OSVersionFacts::OSVersionFacts()
    : wow64(false), productType(0), processorArchitecture(0), serverR2(0)
{
    ZeroMemory(&version, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(version);
}

OSVersionInfo::OSVersionInfo()
{
    Capture(NULL);
}

OSVersionInfo::OSVersionInfo(const OSVersionFacts& facts)
{
    Capture(&facts);
}

// Every field gets a defined value first, because a platform other than NT leaves through an early
// return. Such an object keeps VersionUnknown, product type 0 and a false WOW64 flag, even if the
// facts say otherwise.
void OSVersionInfo::Capture(const OSVersionFacts* facts)
{
    m_versionClass = VersionUnknown;
    m_isWindows9x = m_isNT = m_isWindows2000 = m_isWindowsXP = m_isWindowsServer2003 = false;
    m_isWindowsVista = m_isWindowsServer2008 = m_isWindows7 = m_isWindowsServer2008R2 = false;
    m_isWindows8 = m_isWindowsServer2012 = m_isWow64 = false;
    m_productType = 0;
    m_processorArchitecture = 0;
    m_serverR2 = 0;
    ZeroMemory(&m_osvi, sizeof(m_osvi));
    m_osvi.dwOSVersionInfoSize = sizeof(m_osvi);

    try {
        if (facts) {
            m_osvi = facts->version;
            // The size is set again because the copied record brings its caller's size field with
            // it.
            m_osvi.dwOSVersionInfoSize = sizeof(m_osvi);
            m_processorArchitecture = facts->processorArchitecture;
            m_serverR2 = facts->serverR2;
        } else {
            // The cast passes the extended record as the shorter one the function declares;
            // dwOSVersionInfoSize, set above, tells it that the suite and product type fields are
            // there to be filled too.
            if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_osvi)))
                KEST_RAISE(KestException::Win32Error(L"GetVersionEx"));
            m_processorArchitecture = HostProcessorArchitecture();
            m_serverR2 = GetSystemMetrics(SM_SERVERR2);
        }

        if (m_osvi.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
            m_isWindows9x = true;
            return;
        }
        if (m_osvi.dwPlatformId != VER_PLATFORM_WIN32_NT)
            return;
        m_isNT = true;

        // Anything other than a workstation counts as a server from here on, including a domain
        // controller and a record whose product type was left at zero.
        const bool workstation = m_osvi.wProductType == VER_NT_WORKSTATION;
        const DWORD major = m_osvi.dwMajorVersion;
        const DWORD minor = m_osvi.dwMinorVersion;
        if (major == 5 && minor == 0) {
            m_isWindows2000 = true;
            m_versionClass = Version2000;
        } else if (major == 5 && minor == 1) {
            m_isWindowsXP = true;
            m_versionClass = VersionXP;
        } else if (major == 5 && minor == 2) {
            if (workstation) {
                m_isWindowsXP = true;
                m_versionClass = VersionXP;
            } else {
                m_isWindowsServer2003 = true;
                m_versionClass = Version2003;
            }
        } else if (major == 6 && minor == 0) {
            // The conditional selects the member itself, so the assignment sets exactly one of the
            // two flags.
            m_versionClass = Version60;
            (workstation ? m_isWindowsVista : m_isWindowsServer2008) = true;
        } else if (major == 6 && minor == 1) {
            m_versionClass = Version61;
            (workstation ? m_isWindows7 : m_isWindowsServer2008R2) = true;
        } else if (major == 6 && minor == 2) {
            m_versionClass = Version62;
            (workstation ? m_isWindows8 : m_isWindowsServer2012) = true;
        } else {
            // NT 4.0 ends here, and so do 6.3 and 10.0. Windows 8.1 and later report 6.2 to a
            // program whose manifest does not declare support for them, and are then classified as
            // Windows 8 or Server 2012.
            KEST_RAISE(InvalidOSVersion(static_cast<int>(major), static_cast<int>(minor)));
        }

        // These come after the classification, so they are asked only for an accepted version; the
        // product type also needs the major and minor numbers as input.
        m_isWow64 = facts ? facts->wow64 : Wow64::IsWow64();
        m_productType = facts ? facts->productType : HostProductType(major, minor);
    } catch (KestException::Exception& e) {
        // Wrapping gives callers a single exception type for a failed version query and an
        // unrecognised version alike, with the original as its cause. As it leaves the
        // constructor, no half-filled object remains.
        KEST_RAISE(OSVersionException(e));
    }
}

// Each call captures the system afresh and can raise just as the constructor does.
int OSVersionInfo::QueryVersionClass()
{
    OSVersionInfo os;
    return os.m_versionClass;
}

bool OSVersionInfo::IsWindows2000OrLater() const
{
    return m_osvi.dwMajorVersion >= 5;
}

// A higher major number passes whatever its minor: 6.0 is accepted although its minor is below 1,
// while 5.0 is not. The later predicates with two numbers compare in the same way.
bool OSVersionInfo::IsWindowsXPOrLater() const
{
    return m_osvi.dwMajorVersion > 5 || (m_osvi.dwMajorVersion == 5 && m_osvi.dwMinorVersion >= 1);
}

bool OSVersionInfo::IsWindowsServer2003OrLater() const
{
    return m_osvi.dwMajorVersion > 5 || (m_osvi.dwMajorVersion == 5 && m_osvi.dwMinorVersion >= 2);
}

bool OSVersionInfo::IsWindowsVistaOrLater() const
{
    return m_osvi.dwMajorVersion >= 6;
}

bool OSVersionInfo::IsWindows7OrLater() const
{
    return m_osvi.dwMajorVersion > 6 || (m_osvi.dwMajorVersion == 6 && m_osvi.dwMinorVersion >= 1);
}

bool OSVersionInfo::IsWindows8OrLater() const
{
    return m_osvi.dwMajorVersion > 6 || (m_osvi.dwMajorVersion == 6 && m_osvi.dwMinorVersion >= 2);
}

// From major version 5 on the answer is true without asking the system; IsTerminalServicesEnabled
// is the one that checks whether the suite is present.
bool OSVersionInfo::HasTerminalServices() const
{
    if (m_osvi.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false;
    if (m_osvi.dwMajorVersion > 4)
        return true;
    return IsTerminalServicesEnabled();
}

// Only the platform and major version come from the stored record. They choose the source, the
// ProductSuite registry value up to major version 4 and VerifyVersionInfo after that, and both
// sources describe the running system.
bool OSVersionInfo::IsTerminalServicesEnabled() const
{
    if (m_osvi.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false;
    if (m_osvi.dwMajorVersion <= 4)
        return IsTerminalServerSuite();

    typedef ULONGLONG (NTAPI* VerSetConditionMaskFn)(ULONGLONG, DWORD, BYTE);
    typedef BOOL (WINAPI* VerifyVersionInfoFn)(LPOSVERSIONINFOEXW, DWORD, DWORDLONG);
    const VerSetConditionMaskFn setConditionMask = ProcAs<VerSetConditionMaskFn>(GetModuleHandleW(L"ntdll.dll"), "VerSetConditionMask");
    const VerifyVersionInfoFn verifyVersionInfo = ProcAs<VerifyVersionInfoFn>(GetModuleHandleW(L"KERNEL32.DLL"), "VerifyVersionInfoW");
    if (!setConditionMask || !verifyVersionInfo)
        return false;
    OSVERSIONINFOEXW wanted;
    ZeroMemory(&wanted, sizeof(wanted));
    wanted.dwOSVersionInfoSize = sizeof(wanted);
    wanted.wSuiteMask = VER_SUITE_TERMINAL;
    // VER_AND asks that the bits in wSuiteMask be present and ignores other suites. Since
    // VER_SUITENAME is the only field compared, the zero version numbers in the record play no
    // part.
    const DWORDLONG mask = setConditionMask(0, VER_SUITENAME, VER_AND);
    return verifyVersionInfo(&wanted, VER_SUITENAME, mask) != FALSE;
}

bool OSVersionInfo::IsTerminalServerSuite()
{
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    // The first query has no buffer and fetches only the type and the size in bytes.
    if (RegQueryValueExW(key, L"ProductSuite", NULL, &type, NULL, &size) == ERROR_SUCCESS && type == REG_MULTI_SZ && size > 0) {
        // Two terminators more than the value needs, so a value stored without its own still ends.
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
        // Offering the first size rather than the vector's keeps the two extra zeros out of reach
        // of the second read. A value that grew in between makes that read fail and counts as not
        // found.
        DWORD read = size;
        if (RegQueryValueExW(key, L"ProductSuite", NULL, &type, reinterpret_cast<BYTE*>(data.data()), &read) == ERROR_SUCCESS &&
            type == REG_MULTI_SZ) {
            const size_t count = read / sizeof(wchar_t);
            // Each step jumps over one string and its terminator; an empty string ends the list.
            // For "Enterprise", "Terminal Server" the index goes from 0 to 11 and the match is
            // found there. The comparison takes whole entries and is case-sensitive.
            for (size_t i = 0; i < count && data[i] != L'\0';) {
                const wchar_t* entry = &data[i];
                if (wcscmp(entry, L"Terminal Server") == 0) {
                    found = true;
                    break;
                }
                i += wcslen(entry) + 1;
            }
        }
    }
    RegCloseKey(key);
    return found;
}

// Tells whether the service is installed, not whether it runs. A null or empty name is refused up
// front, because the service manager would take it as the local machine. A refused connection or
// access right also gives false.
bool OSVersionInfo::IsCertificateServer(const wchar_t* machineName) const
{
    if (!machineName || !*machineName)
        return false;
    SC_HANDLE manager = OpenSCManagerW(machineName, NULL, GENERIC_READ);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, L"CertSvc", GENERIC_READ);
    const bool found = service != NULL;
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return found;
}

bool OSVersionInfo::IsClusterNode() const
{
    typedef DWORD (WINAPI* GetNodeClusterStateFn)(LPCWSTR, LPDWORD);
    HMODULE library = LoadLibraryW(L"Clusapi.dll");
    if (!library)
        return false;
    bool running = false;
    if (const GetNodeClusterStateFn getState = ProcAs<GetNodeClusterStateFn>(library, "GetNodeClusterState")) {
        DWORD state = 0;
        // The null name asks about the local machine. A node whose cluster service is installed
        // but stopped reports another state and gives false.
        running = getState(NULL, &state) == ERROR_SUCCESS && state == 19;  // ClusterStateRunning
    }
    // The function pointer dies with the library, so this has to follow its last use.
    FreeLibrary(library);
    return running;
}

bool OSVersionInfo::IsDomainController() const
{
    if (m_osvi.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return false;
    typedef NET_API_STATUS (NET_API_FUNCTION* NetServerGetInfoFn)(LMSTR, DWORD, LPBYTE*);
    typedef NET_API_STATUS (NET_API_FUNCTION* NetApiBufferFreeFn)(LPVOID);
    HMODULE library = LoadLibraryW(L"netapi32.dll");
    if (!library)
        return false;
    bool controller = false;
    const NetServerGetInfoFn getInfo = ProcAs<NetServerGetInfoFn>(library, "NetServerGetInfo");
    const NetApiBufferFreeFn freeBuffer = ProcAs<NetApiBufferFreeFn>(library, "NetApiBufferFree");
    // Both functions are required before the first is called, since the buffer it allocates can
    // only be released by the second.
    if (getInfo && freeBuffer) {
        LPBYTE buffer = NULL;
        // The null name means the local machine; level 101 is the record that carries the server
        // type bits.
        if (getInfo(NULL, 101, &buffer) == NERR_Success && buffer) {
            const SERVER_INFO_101* info = reinterpret_cast<const SERVER_INFO_101*>(buffer);
            controller = (info->sv101_type & (SV_TYPE_DOMAIN_CTRL | SV_TYPE_DOMAIN_BAKCTRL)) != 0;
        }
        if (buffer)
            freeBuffer(buffer);
    }
    FreeLibrary(library);
    return controller;
}

// A missing key gives false. KEY_WOW64_64KEY makes a 32-bit process read the 64-bit view of the
// registry instead of its redirected one.
bool OSVersionInfo::IsServerCore() const
{
    bool core = false;
    HKEY key = NULL;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels", 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
        DWORD value = 0;
        // Either graphical component rules out Server Core: ServerCore = 1 alone gives true, but
        // with Server-Gui-Mgmt = 1 beside it the answer is false. A missing value counts as not
        // installed.
        const bool guiShell = ReadDword(key, L"Server-Gui-Shell", value) && value != 0;
        const bool guiMgmt = !guiShell && ReadDword(key, L"Server-Gui-Mgmt", value) && value != 0;
        core = !guiShell && !guiMgmt && ReadDword(key, L"ServerCore", value) && value == 1;
        RegCloseKey(key);
    }
    if (!core)
        OutputDebugStringW(L"IsServerCore=false");
    return core;
}

// The name grows from left to right: product, edition, service pack, build, word size. Many pieces
// carry their own trailing space or comma, so changing one affects the join with the next.
tstring OSVersionInfo::GetDisplayName() const
{
    KEST_ASSERT(VER_PLATFORM_WIN32_NT == m_osvi.dwPlatformId || m_osvi.dwMajorVersion > 4);

    const WORD architecture = m_processorArchitecture;
    const bool workstation = m_osvi.wProductType == VER_NT_WORKSTATION;
    const DWORD major = m_osvi.dwMajorVersion;
    const DWORD minor = m_osvi.dwMinorVersion;
    const WORD suite = m_osvi.wSuiteMask;

    tstring name = L"Microsoft ";
    if (major == 6) {
        if (m_isWindowsVista)
            name += L"Windows Vista ";
        else if (m_isWindowsServer2008)
            name += L"Windows Server 2008 ";
        else if (m_isWindows7)
            name += L"Windows 7 ";
        else if (m_isWindowsServer2008R2)
            name += L"Windows Server 2008 R2 ";
        else if (m_isWindows8)
            name += L"Windows 8 ";
        else if (m_isWindowsServer2012)
            name += L"Windows Server 2012 ";
        else
            AppendFormatTString(name, L"Windows version 6.%d ", static_cast<int>(minor));
        name += EditionOfProductType(m_productType);
    } else if (major == 5 && minor == 2) {
        // Server 2003 R2 still reports version 5.2, so only the system metric tells it apart, and
        // it is tested ahead of the suite bits. R2 on AMD64 with neither the datacenter nor the
        // enterprise bit becomes "Windows Server 2003 R2, Standard x64 Edition".
        if (m_serverR2 != 0)
            name += L"Windows Server 2003 R2, ";
        else if (suite & 0x2000)
            name += L"Windows Storage Server 2003";
        else if (suite & 0x8000)
            name += L"Windows Home Server";
        else if (workstation && architecture == PROCESSOR_ARCHITECTURE_AMD64)
            name += L"Windows XP Professional x64 Edition";
        else
            name += L"Windows Server 2003, ";
        if (!workstation) {
            if (architecture == PROCESSOR_ARCHITECTURE_IA64) {
                // Several suite bits can be set at once, so the order of the tests decides:
                // datacenter wins over enterprise here and in the branches below.
                if (suite & VER_SUITE_DATACENTER)
                    name += L"Datacenter Edition for Itanium-based Systems";
                else if (suite & VER_SUITE_ENTERPRISE)
                    name += L"Enterprise Edition for Itanium-based Systems";
            } else if (architecture == PROCESSOR_ARCHITECTURE_AMD64) {
                if (suite & VER_SUITE_DATACENTER)
                    name += L"Datacenter x64 Edition";
                else if (suite & VER_SUITE_ENTERPRISE)
                    name += L"Enterprise x64 Edition";
                else
                    name += L"Standard x64 Edition";
            } else {
                if (suite & 0x4000)
                    name += L"Compute Cluster Edition";
                else if (suite & VER_SUITE_DATACENTER)
                    name += L"Datacenter Edition";
                else if (suite & VER_SUITE_ENTERPRISE)
                    name += L"Enterprise Edition";
                else if (suite & VER_SUITE_BLADE)
                    name += L"Web Edition";
                else
                    name += L"Standard Edition";
            }
        }
    } else if (major == 5 && minor == 1) {
        name += L"Windows XP ";
        name += (suite & VER_SUITE_PERSONAL) ? L"Home Edition" : L"Professional";
    } else if (major == 5 && minor == 0) {
        name += L"Windows 2000 ";
        if (workstation)
            name += L"Professional";
        else if (suite & VER_SUITE_DATACENTER)
            name += L"Datacenter Server";
        else if (suite & VER_SUITE_ENTERPRISE)
            name += L"Advanced Server";
        else
            name += L"Server";
    } else {
        AppendFormatTString(name, L"Windows version %d.%d", static_cast<int>(major), static_cast<int>(minor));
    }

    if (m_osvi.szCSDVersion[0] != L'\0') {
        // The record's text need not end inside its field; never read past it.
        name += L' ';
        name += tstring(m_osvi.szCSDVersion, wcsnlen(m_osvi.szCSDVersion, sizeof(m_osvi.szCSDVersion) / sizeof(wchar_t)));
    }
    // An XP record with "Service Pack 3" and build 2600 ends as "Microsoft Windows XP Professional
    // Service Pack 3 (build 2600)"; with major version 5 it gets no word size.
    AppendFormatTString(name, L" (build %d)", static_cast<int>(m_osvi.dwBuildNumber));
    // An Itanium system gets no suffix here.
    if (major >= 6) {
        if (architecture == PROCESSOR_ARCHITECTURE_AMD64)
            name += L", 64-bit";
        else if (architecture == PROCESSOR_ARCHITECTURE_INTEL)
            name += L", 32-bit";
    }
    return name;
}
