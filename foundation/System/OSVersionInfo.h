#pragma once
// Which Windows the program runs on: version, edition, platform and WOW64, captured once when the
// object is made and never changed afterwards.
//
// The recognised versions are Windows 2000 (5.0) to Windows 8 / Server 2012 (6.2); construction on
// any other NT version raises OSVersionException caused by InvalidOSVersion. Typical use:
//   OSVersionInfo os;
//   if (os.IsWindowsVistaOrLater()) ...
//   if (os.IsWow64()) ... (a 32-bit process on 64-bit Windows)
// The version predicates look at the major and minor numbers only; the flags tell workstation from
// server. The role probes (IsCertificateServer, IsClusterNode, ...) ask the running system each time
// and answer false when a library, function, key or service is missing.
#include "Strings/tstring.h"

#include <windows.h>

// What the system says about itself; OSVersionInfo classifies it. The default constructor of
// OSVersionInfo reads these from the running system; a caller (a test) may give them itself.
struct OSVersionFacts
{
    OSVERSIONINFOEXW version;     // as GetVersionEx fills it
    bool wow64;                   // a 32-bit process on 64-bit Windows
    DWORD productType;            // GetProductInfo for the version, service pack 0.0; 0 without it
    WORD processorArchitecture;   // PROCESSOR_ARCHITECTURE_*, native where the system can tell
    int serverR2;                 // GetSystemMetrics(SM_SERVERR2)

    OSVersionFacts();             // all zero, version size set
};

class OSVersionInfo
{
public:
    enum VersionClass
    {
        VersionUnknown = 0,    // not NT
        Version2000 = 1,       // 5.0
        VersionXP = 2,         // 5.1, and 5.2 on a workstation (64-bit XP)
        Version2003 = 3,       // 5.2 on a server
        Version60 = 4,         // Vista, Server 2008
        Version61 = 5,         // Windows 7, Server 2008 R2
        Version62 = 6,         // Windows 8, Server 2012
    };

    OSVersionInfo();                                 // the running system
    explicit OSVersionInfo(const OSVersionFacts& facts);

    // The version class of the running system.
    static int QueryVersionClass();
    int GetVersionClass() const { return m_versionClass; }
    DWORD GetProductType() const { return m_productType; }  // GetProductInfo's value, 0 when not available
    WORD GetProcessorArchitecture() const { return m_processorArchitecture; }

    bool IsWindows9x() const { return m_isWindows9x; }
    bool IsNT() const { return m_isNT; }
    bool IsWindows2000() const { return m_isWindows2000; }
    bool IsWindowsXP() const { return m_isWindowsXP; }
    bool IsWindowsServer2003() const { return m_isWindowsServer2003; }
    bool IsWindowsVista() const { return m_isWindowsVista; }
    bool IsWindowsServer2008() const { return m_isWindowsServer2008; }
    bool IsWindows7() const { return m_isWindows7; }
    bool IsWindowsServer2008R2() const { return m_isWindowsServer2008R2; }
    bool IsWindows8() const { return m_isWindows8; }
    bool IsWindowsServer2012() const { return m_isWindowsServer2012; }
    bool IsWow64() const { return m_isWow64; }

    bool IsWindows2000OrLater() const;        // 5.0 and later
    bool IsWindowsXPOrLater() const;          // 5.1 and later
    bool IsWindowsServer2003OrLater() const;  // 5.2 and later
    bool IsWindowsVistaOrLater() const;       // 6.0 and later
    bool IsWindows7OrLater() const;           // 6.1 and later
    bool IsWindows8OrLater() const;           // 6.2 and later

    bool HasTerminalServices() const;
    bool IsTerminalServicesEnabled() const;
    static bool IsTerminalServerSuite();      // "Terminal Server" in ProductOptions\ProductSuite
    bool IsCertificateServer(const wchar_t* machineName) const;  // a "CertSvc" service on that machine
    bool IsClusterNode() const;               // a running cluster node
    bool IsDomainController() const;          // primary or backup domain controller
    bool IsServerCore() const;                // a Server Core installation

    // "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit" and the like.
    tstring GetDisplayName() const;

private:
    void Capture(const OSVersionFacts* facts);

    int m_versionClass;
public:
    OSVERSIONINFOEXW m_osvi;
private:
    bool m_isWindows9x;
    bool m_isNT;
    bool m_isWindows2000;
    bool m_isWindowsXP;
    bool m_isWindowsServer2003;
    bool m_isWindowsVista;
    bool m_isWindowsServer2008;
    bool m_isWindows7;
    bool m_isWindowsServer2008R2;
    bool m_isWindows8;
    bool m_isWindowsServer2012;
    bool m_isWow64;
    DWORD m_productType;
    WORD m_processorArchitecture;
    int m_serverR2;
};
