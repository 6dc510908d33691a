// Checks how OSVersionInfo classifies and names Windows systems and how it answers questions about
// their role. The classification tests fill an OSVersionFacts by hand and pass it to the
// constructor, so one machine can stand for many versions; the default constructor reads the
// running system, which has to report 6.1. The role and WOW64 tests change machine or process
// state instead: registry values, a CertSvc service, or the procedure lookup used by Wow64. Scope
// objects undo the registry and lookup changes. Because that state is shared, these tests must not
// run at the same time as each other, and they need administrative rights.
#define KEST_THIS_FILE L"..\\Tests\\OSVersionInfo_test"
#include <gtest/gtest.h>
#include "System/OSVersionInfo.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "Wow64/Wow64.h"

#include <string>
#include <vector>

using namespace KestException;

namespace {

// Typed copies of the SDK macros, matching the WORD and BYTE parameters of Facts().
const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const WORD kIA64 = PROCESSOR_ARCHITECTURE_IA64;
const WORD kAMD64 = PROCESSOR_ARCHITECTURE_AMD64;
const BYTE kWorkstation = VER_NT_WORKSTATION;
const BYTE kServer = VER_NT_SERVER;
const BYTE kController = VER_NT_DOMAIN_CONTROLLER;

// The defaults describe a 32-bit NT workstation without suites or service pack, so a test spells
// out what differs. Arguments are positional: to reach serverR2, a caller has to give all those
// before it. The wow64 field is no parameter; a test that needs it sets it on the returned object.
OSVersionFacts Facts(DWORD major, DWORD minor, BYTE productType = kWorkstation, WORD suite = 0, DWORD productInfo = 0,
                     WORD architecture = kX86, const wchar_t* servicePack = L"", DWORD build = 1000, int serverR2 = 0,
                     DWORD platform = VER_PLATFORM_WIN32_NT)
{
    OSVersionFacts f;
    f.version.dwMajorVersion = major;
    f.version.dwMinorVersion = minor;
    f.version.dwBuildNumber = build;
    f.version.dwPlatformId = platform;
    // The field holds 128 characters. The limit keeps the last place for the terminator, and
    // wcsncpy fills up shorter text with zeros.
    wcsncpy(f.version.szCSDVersion, servicePack, 127);
    f.version.wSuiteMask = suite;
    f.version.wProductType = productType;
    // Not to be confused with wProductType above, which tells workstation, server and domain
    // controller apart. This one is the edition number of the kind GetProductInfo returns.
    f.productType = productInfo;
    f.processorArchitecture = architecture;
    f.serverR2 = serverR2;
    return f;
}

// Which of the per-system flags are set, as one text, for readable comparisons.
std::string FlagsOf(const OSVersionInfo& os)
{
    std::string s;
    // Puts a space in front of each name but the first, so NT and XP give "NT XP" and no flags
    // give an empty text. The order of the calls below is the order the expected texts must use.
    auto add = [&s](bool on, const char* name) {
        if (on)
            s += s.empty() ? name : std::string(" ") + name;
    };
    add(os.IsWindows9x(), "9x");
    add(os.IsNT(), "NT");
    add(os.IsWindows2000(), "2000");
    add(os.IsWindowsXP(), "XP");
    add(os.IsWindowsServer2003(), "2003");
    add(os.IsWindowsVista(), "Vista");
    add(os.IsWindowsServer2008(), "2008");
    add(os.IsWindows7(), "7");
    add(os.IsWindowsServer2008R2(), "2008R2");
    add(os.IsWindows8(), "8");
    add(os.IsWindowsServer2012(), "2012");
    add(os.IsWow64(), "WOW64");
    return s;
}

// Keeps a registry value as it was and puts it back (or removes it) afterwards; creates the key,
// and removes every key level it had to create.
class RegistryValueScope
{
public:
    // The probing has to come before RegCreateKeyExW, which makes all missing levels at once;
    // afterwards nothing would tell the new levels from the old ones. The old values are read
    // last, through the key just opened.
    RegistryValueScope(const std::wstring& keyPath, const std::vector<std::wstring>& names)
    {
        // Find which levels exist, so clean-up removes only what this scope made.
        std::wstring partial;
        size_t start = 0;
        while (start <= keyPath.size()) {
            const size_t end = keyPath.find(L'\\', start);
            // Each round takes a longer piece of the path: "System", then
            // "System\CurrentControlSet", and so on. In the last round end is npos and substr
            // gives the whole path.
            partial = keyPath.substr(0, end);
            HKEY probe = NULL;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, partial.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS)
                RegCloseKey(probe);
            else
                m_created.insert(m_created.begin(), partial);
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        // A constructor cannot use the ASSERT macros, so the result is kept for the test to check
        // through Status() before it relies on the key.
        m_status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_key, NULL);
        for (const std::wstring& name : names) {
            Saved s{name, false, 0, {}};
            DWORD size = 0;
            // Asked without a buffer, the call gives just the type and size in bytes; the second
            // call then fetches the data into a vector of that size. A value that cannot be read
            // stays marked as not existing and is deleted at the end.
            if (m_key && RegQueryValueExW(m_key, name.c_str(), NULL, &s.type, NULL, &size) == ERROR_SUCCESS) {
                s.existed = true;
                s.data.resize(size);
                RegQueryValueExW(m_key, name.c_str(), NULL, &s.type, s.data.data(), &size);
            }
            m_saved.push_back(s);
        }
    }
    ~RegistryValueScope()
    {
        // Values go back first, while the key is still open; then the key is closed, and last the
        // levels made by this scope are removed. The saved type matters as well as the data,
        // because a test may have written the value with another type.
        for (const Saved& s : m_saved) {
            if (s.existed)
                RegSetValueExW(m_key, s.name.c_str(), 0, s.type, s.data.data(), static_cast<DWORD>(s.data.size()));
            else
                RegDeleteValueW(m_key, s.name.c_str());
        }
        if (m_key)
            RegCloseKey(m_key);
        // RegDeleteKeyW refuses a key that still has subkeys, so the deepest level has to go
        // first. Levels that existed before are not in the list and stay.
        for (const std::wstring& key : m_created)
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    }
    LONG Status() const { return m_status; }
    void SetDword(const wchar_t* name, DWORD value) { RegSetValueExW(m_key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof(value)); }
    void SetText(const wchar_t* name, DWORD type, const std::wstring& text)
    {
        // The registry counts bytes and expects the terminator to be included: "Terminal Server"
        // has 15 characters, so 32 bytes are written.
        RegSetValueExW(m_key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    void SetMultiText(const wchar_t* name, const std::wstring& entries)  // entries separated by '\0', the final two added here
    {
        // A REG_MULTI_SZ ends each entry with a zero and the whole list with one more. For the
        // entries "Enterprise" and "Blade", the first zero added here closes "Blade" and the
        // second closes the list. The size must come from data.size(), as a search for the
        // terminator would stop after the first entry.
        std::wstring data = entries;
        data.push_back(L'\0');
        data.push_back(L'\0');
        RegSetValueExW(m_key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size() * sizeof(wchar_t)));
    }
    void Delete(const wchar_t* name) { RegDeleteValueW(m_key, name); }

private:
    // When existed is false, type and data mean nothing and restoring the value means deleting it.
    struct Saved
    {
        std::wstring name;
        bool existed;
        DWORD type;
        std::vector<BYTE> data;
    };
    HKEY m_key = NULL;
    LONG m_status = ERROR_SUCCESS;
    std::vector<Saved> m_saved;
    std::vector<std::wstring> m_created;  // deepest first
};

} // namespace

// --- the running system -----------------------------------------------------------------------------

TEST(OSVersionHost, PinnedTestSystemIsAcceptedAsWindows7)
{
    // The size must be set before the call: it tells GetVersionExW that the longer EX structure
    // was passed, with the suite mask and product type at its end.
    OSVERSIONINFOEXW direct = {};
    direct.dwOSVersionInfoSize = sizeof(direct);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&direct)));
    ASSERT_EQ(6u, direct.dwMajorVersion) << "the test prefix must be pinned to Windows 7";
    ASSERT_EQ(1u, direct.dwMinorVersion);

    OSVersionInfo os;
    EXPECT_EQ(OSVersionInfo::Version61, os.GetVersionClass());
    EXPECT_EQ(OSVersionInfo::Version61, OSVersionInfo::QueryVersionClass());
    EXPECT_EQ(direct.dwBuildNumber, os.m_osvi.dwBuildNumber);
    EXPECT_EQ(std::wstring(direct.szCSDVersion), std::wstring(os.m_osvi.szCSDVersion));
    EXPECT_TRUE(os.IsNT());
    // Windows 7 and Server 2008 R2 share version 6.1, so the product type alone decides which of
    // the two flags is set. Exactly one of these two lines expects true.
    EXPECT_EQ(direct.wProductType == VER_NT_WORKSTATION, os.IsWindows7());
    EXPECT_EQ(direct.wProductType != VER_NT_WORKSTATION, os.IsWindowsServer2008R2());
    EXPECT_TRUE(os.IsWindowsVistaOrLater());
    EXPECT_TRUE(os.IsWindows7OrLater());
    EXPECT_FALSE(os.IsWindows8OrLater());
    EXPECT_EQ(Wow64::IsWow64(), os.IsWow64());
    // WOW64 runs 32-bit programs, so a 64-bit build of this test cannot be under it.
    if (sizeof(void*) == 8) {
        EXPECT_FALSE(os.IsWow64());
    }

    DWORD product = 0;
    // The arguments are the 6.1 version checked above, with service pack 0.0.
    ASSERT_TRUE(GetProductInfo(6, 1, 0, 0, &product));
    EXPECT_EQ(product, os.GetProductType());

    SYSTEM_INFO info = {};
    // GetNativeSystemInfo gives the processor of the machine even to a 32-bit process under WOW64,
    // where GetSystemInfo would report x86.
    GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, os.GetProcessorArchitecture());

    const tstring name = os.GetDisplayName();
    // Position 0 means that the name starts with this text. The edition and service pack depend on
    // the machine, so only the start, the build and the ending are compared.
    EXPECT_EQ(0u, name.find(direct.wProductType == VER_NT_WORKSTATION ? L"Microsoft Windows 7 " : L"Microsoft Windows Server 2008 R2 "))
        << testing::PrintToString(name);
    EXPECT_NE(std::wstring::npos, name.find(L" (build " + std::to_wstring(direct.dwBuildNumber) + L")")) << testing::PrintToString(name);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) {
        // The expected ending has 8 characters, counting the comma and the space.
        EXPECT_EQ(L", 64-bit", name.substr(name.size() - 8)) << testing::PrintToString(name);
    }
}

// --- classification ---------------------------------------------------------------------------------

TEST(OSVersionClass, EditionsAndServerRolesOfEveryRecognisedVersion)
{
    // One imagined system and all that is expected of it. versionClass is given as a plain number,
    // so the table also fixes the numeric values: 1 for 5.0, up to 6 for 6.2. Version 5.2 is split
    // by product type: the workstation is 64-bit XP in class 2, the servers are in class 3.
    struct Case
    {
        const char* what;
        OSVersionFacts facts;
        int versionClass;
        std::string flags;
        const wchar_t* displayName;
    };
    // Several rows set two suite bits to fix which one wins: Datacenter together with Enterprise
    // is named Datacenter. The 5.x rows carry the processor inside the edition name, if at all,
    // while 6.x rows end in ", 32-bit" or ", 64-bit", except on Itanium. Names are compared whole,
    // spacing included; an edition without text leaves two spaces, as in the Vista row.
    const Case cases[] = {
        {"Windows 2000 Professional", Facts(5, 0, kWorkstation, 0, 0, kX86, L"Service Pack 4", 2195), 1, "NT 2000",
         L"Microsoft Windows 2000 Professional Service Pack 4 (build 2195)"},
        {"Windows 2000 Server", Facts(5, 0, kServer, 0, 0, kX86, L"", 2195), 1, "NT 2000", L"Microsoft Windows 2000 Server (build 2195)"},
        {"Windows 2000 Advanced Server", Facts(5, 0, kServer, VER_SUITE_ENTERPRISE, 0, kX86, L"", 2195), 1, "NT 2000",
         L"Microsoft Windows 2000 Advanced Server (build 2195)"},
        {"Windows 2000 Datacenter", Facts(5, 0, kController, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, 0, kX86, L"", 2195), 1, "NT 2000",
         L"Microsoft Windows 2000 Datacenter Server (build 2195)"},
        {"XP Professional", Facts(5, 1, kWorkstation, 0, 0, kX86, L"Service Pack 3", 2600), 2, "NT XP",
         L"Microsoft Windows XP Professional Service Pack 3 (build 2600)"},
        {"XP Home", Facts(5, 1, kWorkstation, VER_SUITE_PERSONAL, 0, kX86, L"", 2600), 2, "NT XP", L"Microsoft Windows XP Home Edition (build 2600)"},
        {"64-bit XP", Facts(5, 2, kWorkstation, 0, 0, kAMD64, L"Service Pack 2", 3790), 2, "NT XP",
         L"Microsoft Windows XP Professional x64 Edition Service Pack 2 (build 3790)"},
        {"Server 2003 Standard", Facts(5, 2, kServer, 0, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Standard Edition (build 3790)"},
        {"Server 2003 Web", Facts(5, 2, kServer, VER_SUITE_BLADE, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Web Edition (build 3790)"},
        {"Server 2003 Enterprise", Facts(5, 2, kServer, VER_SUITE_ENTERPRISE, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Enterprise Edition (build 3790)"},
        {"Server 2003 Datacenter", Facts(5, 2, kController, VER_SUITE_DATACENTER | VER_SUITE_ENTERPRISE, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Datacenter Edition (build 3790)"},
        {"Compute Cluster", Facts(5, 2, kServer, 0x4000 | VER_SUITE_ENTERPRISE, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Compute Cluster Edition (build 3790)"},
        {"Server 2003 R2", Facts(5, 2, kServer, VER_SUITE_ENTERPRISE, 0, kX86, L"Service Pack 2", 3790, 1), 3, "NT 2003",
         L"Microsoft Windows Server 2003 R2, Enterprise Edition Service Pack 2 (build 3790)"},
        {"Storage Server", Facts(5, 2, kServer, 0x2000, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Storage Server 2003Standard Edition (build 3790)"},
        {"Home Server", Facts(5, 2, kServer, 0x8000, 0, kX86, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Home ServerStandard Edition (build 3790)"},
        {"Server 2003 x64 Standard", Facts(5, 2, kServer, 0, 0, kAMD64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Standard x64 Edition (build 3790)"},
        {"Server 2003 x64 Enterprise", Facts(5, 2, kServer, VER_SUITE_ENTERPRISE, 0, kAMD64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Enterprise x64 Edition (build 3790)"},
        {"Server 2003 x64 Datacenter", Facts(5, 2, kServer, VER_SUITE_DATACENTER, 0, kAMD64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Datacenter x64 Edition (build 3790)"},
        {"Server 2003 Itanium Datacenter", Facts(5, 2, kServer, VER_SUITE_DATACENTER, 0, kIA64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Datacenter Edition for Itanium-based Systems (build 3790)"},
        {"Server 2003 Itanium Enterprise", Facts(5, 2, kServer, VER_SUITE_ENTERPRISE, 0, kIA64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003, Enterprise Edition for Itanium-based Systems (build 3790)"},
        {"Server 2003 Itanium other", Facts(5, 2, kServer, 0, 0, kIA64, L"", 3790), 3, "NT 2003",
         L"Microsoft Windows Server 2003,  (build 3790)"},
        {"Vista without edition", Facts(6, 0, kWorkstation, 0, 5, kX86, L"Service Pack 2", 6002), 4, "NT Vista",
         L"Microsoft Windows Vista  Service Pack 2 (build 6002), 32-bit"},
        {"Server 2008 core", Facts(6, 0, kServer, 0, 12, kAMD64, L"Service Pack 1", 6001), 4, "NT 2008",
         L"Microsoft Windows Server 2008 Datacenter Edition (core installation) Service Pack 1 (build 6001), 64-bit"},
        {"Windows 7 Ultimate 64-bit", Facts(6, 1, kWorkstation, 0, 1, kAMD64, L"Service Pack 1", 7601), 5, "NT 7",
         L"Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit"},
        {"Windows 7 Home Premium 32-bit", Facts(6, 1, kWorkstation, 0, 3, kX86, L"", 7600), 5, "NT 7",
         L"Microsoft Windows 7 Home Premium Edition (build 7600), 32-bit"},
        {"Server 2008 R2 on Itanium", Facts(6, 1, kController, 0, 18, kIA64, L"", 7601), 5, "NT 2008R2",
         L"Microsoft Windows Server 2008 R2 Cluster Server Edition (build 7601)"},
        {"Windows 8 Pro", Facts(6, 2, kWorkstation, 0, 48, kAMD64, L"", 9200), 6, "NT 8",
         L"Microsoft Windows 8 Professional (build 9200), 64-bit"},
        {"Server 2012 Datacenter", Facts(6, 2, kServer, 0, 8, kAMD64, L"", 9200), 6, "NT 2012",
         L"Microsoft Windows Server 2012 Datacenter Edition (build 9200), 64-bit"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, since all rows fail at the same source lines.
        SCOPED_TRACE(c.what);
        OSVersionInfo os(c.facts);
        EXPECT_EQ(c.versionClass, os.GetVersionClass());
        EXPECT_EQ(c.flags, FlagsOf(os));
        // The edition number must come back unchanged, including the 0 of the 5.x rows.
        EXPECT_EQ(c.facts.productType, os.GetProductType());
        EXPECT_TRUE(os.HasTerminalServices()) << "every recognised NT version has them";
        EXPECT_EQ(std::wstring(c.displayName), os.GetDisplayName());
    }
}

TEST(OSVersionClass, EditionTextFollowsTheProductType)
{
    // The edition numbers that have a text. Those missing here, such as 0, 5 and 16, are expected
    // to give an empty edition and not an error.
    struct { DWORD type; const wchar_t* edition; } named[] = {
        {1, L"Ultimate Edition"}, {2, L"Home Basic Edition"}, {3, L"Home Premium Edition"}, {4, L"Enterprise Edition"},
        {6, L"Business Edition"}, {7, L"Standard Edition"}, {8, L"Datacenter Edition"}, {9, L"Small Business Server"},
        {10, L"Enterprise Edition"}, {11, L"Starter Edition"}, {12, L"Datacenter Edition (core installation)"},
        {13, L"Standard Edition (core installation)"}, {14, L"Enterprise Edition (core installation)"},
        {15, L"Enterprise Edition for Itanium-based Systems"}, {17, L"Web Server Edition"}, {18, L"Cluster Server Edition"},
        {25, L"Small Business Server Premium Edition"}, {48, L"Professional"},
    };
    // Runs past 48, the highest number in the table, to cover the gaps and the numbers just behind
    // the end. For type 5 edition stays empty, and the expected name is "Microsoft Windows 7
    // (build 7601), 64-bit" with two spaces.
    for (DWORD type = 0; type <= 50; ++type) {
        std::wstring edition;
        for (const auto& n : named)
            if (n.type == type)
                edition = n.edition;
        OSVersionInfo os(Facts(6, 1, kWorkstation, 0, type, kAMD64, L"", 7601));
        EXPECT_EQ(L"Microsoft Windows 7 " + edition + L" (build 7601), 64-bit", os.GetDisplayName()) << "product type " << type;
    }
    OSVersionInfo unknown(Facts(6, 1, kWorkstation, 0, 0xABCDEF, kAMD64, L"", 7601));
    EXPECT_EQ(L"Microsoft Windows 7  (build 7601), 64-bit", unknown.GetDisplayName());
}

TEST(OSVersionClass, ServerAndWorkstationShareTheVersionPredicates)
{
    // Each row holds true up to its own version and false from there on. The predicates follow the
    // version number, not the name: 5.2 on a workstation must count as 2003 or later too, although
    // the 64-bit XP row above sets the XP flag and not the 2003 one.
    struct { DWORD major, minor; bool from2000, fromXP, from2003, fromVista, from7, from8; } cases[] = {
        {5, 0, true, false, false, false, false, false},
        {5, 1, true, true, false, false, false, false},
        {5, 2, true, true, true, false, false, false},
        {6, 0, true, true, true, true, false, false},
        {6, 1, true, true, true, true, true, false},
        {6, 2, true, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        for (BYTE productType : {kWorkstation, kServer}) {
            // Without the conversion to int the BYTE would be printed as a character.
            SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " product type " << int(productType));
            OSVersionInfo os(Facts(c.major, c.minor, productType));
            EXPECT_EQ(c.from2000, os.IsWindows2000OrLater());
            EXPECT_EQ(c.fromXP, os.IsWindowsXPOrLater());
            EXPECT_EQ(c.from2003, os.IsWindowsServer2003OrLater());
            EXPECT_EQ(c.fromVista, os.IsWindowsVistaOrLater());
            EXPECT_EQ(c.from7, os.IsWindows7OrLater());
            EXPECT_EQ(c.from8, os.IsWindows8OrLater());
        }
    }
}

TEST(OSVersionClass, Wow64FlagComesWithTheFacts)
{
    OSVersionFacts f = Facts(6, 1, kWorkstation, 0, 1, kAMD64);
    // Set by hand: with facts given, the flag has to come from them, whatever the test process
    // itself runs under.
    f.wow64 = true;
    OSVersionInfo os(f);
    EXPECT_TRUE(os.IsWow64());
    EXPECT_EQ("NT 7 WOW64", FlagsOf(os));
}

TEST(OSVersionRefusal, VersionsOutsideTwoThousandToEightAreRefused)
{
    // All of these are on the NT platform, the default of Facts(). They include the nearest
    // neighbours of the accepted range: 4.0 below 5.0, 5.3 after 5.2 and 6.3 after 6.2.
    struct { DWORD major, minor; } cases[] = {{3, 51}, {4, 0}, {5, 3}, {6, 3}, {6, 4}, {7, 0}, {10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        try {
            OSVersionInfo os(Facts(c.major, c.minor, kWorkstation, 0, 1, kAMD64));
            // ADD_FAILURE records the failure and lets the loop go on to the next version, where
            // FAIL would leave the test.
            ADD_FAILURE() << "accepted";
        } catch (OSVersionException& e) {
            EXPECT_EQ(L"Unable to determine operating system version", e.GetMessage());
            ASSERT_FALSE(e.GetEvents().empty());
            EXPECT_EQ(L"System\\OSVersionInfo", e.GetEvents().front().file);
            // The outer exception says that the version could not be determined, and its cause
            // carries the numbers. The cast gives null for any other kind of cause, so it is
            // checked before its fields are read.
            InvalidOSVersion* cause = dynamic_cast<InvalidOSVersion*>(e.GetCause());
            ASSERT_NE(nullptr, cause);
            EXPECT_EQ(static_cast<int>(c.major), cause->m_major);
            EXPECT_EQ(static_cast<int>(c.minor), cause->m_minor);
            EXPECT_EQ(L"Unrecognized operating system version " + std::to_wstring(c.major) + L"." + std::to_wstring(c.minor),
                      cause->GetMessage());
            // The identifier depends on the cause: the same outer type has Base:104 when the WOW64
            // query fails, as tested further down.
            EXPECT_EQ(L"Base:11", e.GetIdentifier());
        }
    }
}

TEST(OSVersionRefusal, WindowsNinetyFiveFamilyIsNotNT)
{
    // The facts carry an edition number and a WOW64 flag on purpose. Neither may show up in the
    // object, because the platform is not NT. For the same reason 4.90 is accepted here, while 4.0
    // on NT is refused.
    OSVersionFacts f = Facts(4, 90, kWorkstation, 0, 1, kX86, L" A ", 3000, 0, VER_PLATFORM_WIN32_WINDOWS);
    f.wow64 = true;
    OSVersionInfo me(f);
    EXPECT_EQ("9x", FlagsOf(me)) << "nothing after the platform is looked at";
    EXPECT_EQ(0, me.GetVersionClass());
    EXPECT_EQ(0u, me.GetProductType());
    EXPECT_FALSE(me.HasTerminalServices());
    EXPECT_FALSE(me.IsTerminalServicesEnabled());
    EXPECT_FALSE(me.IsDomainController());
    try {
        // The asserted condition needs the NT platform or a major version above 4. With the
        // Windows 9x platform and version 4 both halves are false, so asking for the name throws.
        me.GetDisplayName();
        FAIL() << "named a non-NT system of version 4";
    } catch (AssertionFailed0& e) {
        EXPECT_EQ(L"assertion violation for expression 'VER_PLATFORM_WIN32_NT == m_osvi.dwPlatformId || m_osvi.dwMajorVersion > 4'",
                  e.GetMessage());
    }

    // A third platform, neither 9x nor NT: construction succeeds, but no flag is set and the class
    // stays 0.
    OSVersionInfo win32s(Facts(3, 10, kWorkstation, 0, 0, kX86, L"", 0, 0, VER_PLATFORM_WIN32s));
    EXPECT_EQ("", FlagsOf(win32s));
    EXPECT_EQ(0, win32s.GetVersionClass());
}

namespace {

// The lookup that was active before the scope below replaced it. It serves all other names and is
// put back at the end.
Wow64::ProcLookup g_realLookup = NULL;

// Replacement for IsWow64Process that fails. It sets the last error because the test expects a
// Win32Error at the bottom of the exception chain.
BOOL WINAPI FailingIsWow64Process(HANDLE, PBOOL)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// Replacement that answers as the real function does for a 32-bit process on 64-bit Windows.
BOOL WINAPI YesIsWow64Process(HANDLE, PBOOL wow64)
{
    *wow64 = TRUE;
    return TRUE;
}

// The lookup is a plain function that gets nothing but a name, so the replacement has to reach it
// through a global.
FARPROC g_isWow64Process = NULL;

// Swaps one function and passes every other name on, so the rest of the code that uses the lookup
// still gets real procedures.
FARPROC LookupWithIsWow64Process(const char* name)
{
    return std::string(name) == "IsWow64Process" ? g_isWow64Process : g_realLookup(name);
}

// Replaces IsWow64Process for as long as the object lives. Scopes must not be nested: an inner one
// would save LookupWithIsWow64Process itself as the real lookup, and any other name would then
// call it without end.
struct Wow64LookupScope
{
    explicit Wow64LookupScope(FARPROC isWow64Process)
    {
        // Set before the new lookup is installed, so the lookup cannot hand out a pointer left by
        // an earlier scope.
        g_isWow64Process = isWow64Process;
        g_realLookup = Wow64::SetProcLookup(LookupWithIsWow64Process);
    }
    ~Wow64LookupScope() { Wow64::SetProcLookup(g_realLookup); }
};

} // namespace

TEST(OSVersionRefusal, FailedWow64QueryFailsConstruction)
{
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types. The scope must exist before the OSVersionInfo, whose constructor makes the
    // query.
    Wow64LookupScope scope(reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(FailingIsWow64Process)));
    try {
        OSVersionInfo os;
        FAIL() << "constructed";
    } catch (OSVersionException& e) {
        Wow64Exception* cause = dynamic_cast<Wow64Exception*>(e.GetCause());
        ASSERT_NE(nullptr, cause) << testing::PrintToString(e.ToString());
        EXPECT_EQ(L"Wow64::IsWow64 failure", cause->GetMessage());
        // Three levels are expected: OSVersionException, caused by Wow64Exception, caused by
        // Win32Error.
        EXPECT_NE(nullptr, dynamic_cast<Win32Error*>(cause->GetCause()));
        EXPECT_EQ(L"Base:104", e.GetIdentifier());
    }
}

TEST(OSVersionHost, ThirtyTwoBitProcessOnSixtyFourBitWindowsIsWow64)
{
    // The answer comes from the replacement, so the test does not need a 32-bit build. The version
    // is still read from the real system.
    Wow64LookupScope scope(reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(YesIsWow64Process)));
    OSVersionInfo os;
    EXPECT_TRUE(os.IsWow64());
    EXPECT_EQ(OSVersionInfo::Version61, os.GetVersionClass());
}

// --- role probes ---------------------------------------------------------------------------------

TEST(OSVersionRoles, TerminalServerSuiteIsReadFromProductOptions)
{
    // Created before the first assertion, so that its destructor restores ProductSuite however the
    // test ends.
    RegistryValueScope scope(L"System\\CurrentControlSet\\Control\\ProductOptions", {L"ProductSuite"});
    ASSERT_EQ(ERROR_SUCCESS, scope.Status()) << "ProductOptions not writable";
    struct Case
    {
        const char* what;
        DWORD type;  // 0: value removed
        std::wstring entries;
        bool expected;
    };
    // An entry has to match whole and in the same case, and the value must be a REG_MULTI_SZ.
    // Texts with inner zeros need an explicit length, as the string would otherwise end at the
    // first zero: 10 for "Enterprise", 1 for the zero and 15 for "Terminal Server" make 26.
    const Case cases[] = {
        {"only entry", REG_MULTI_SZ, L"Terminal Server", true},
        {"among others", REG_MULTI_SZ, std::wstring(L"Enterprise\0Terminal Server\0Blade", 33), true},
        {"last of several", REG_MULTI_SZ, std::wstring(L"Enterprise\0Terminal Server", 26), true},
        {"case differs", REG_MULTI_SZ, L"terminal server", false},
        {"prefix only", REG_MULTI_SZ, L"Terminal Server Lite", false},
        {"other entries", REG_MULTI_SZ, std::wstring(L"Enterprise\0Blade", 16), false},
        {"plain string", REG_SZ, L"Terminal Server", false},
        {"missing", 0, L"", false},
    };
    for (const Case& c : cases) {
        if (c.type == REG_MULTI_SZ)
            scope.SetMultiText(L"ProductSuite", c.entries);
        else if (c.type == REG_SZ)
            scope.SetText(L"ProductSuite", REG_SZ, c.entries);
        else
            scope.Delete(L"ProductSuite");
        // A static call, which has to read the registry anew for each row.
        EXPECT_EQ(c.expected, OSVersionInfo::IsTerminalServerSuite()) << c.what;
    }
}

TEST(OSVersionRoles, TerminalServicesFollowTheSuiteMaskOfTheSystem)
{
    OSVERSIONINFOEXW direct = {};
    direct.dwOSVersionInfoSize = sizeof(direct);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&direct)));
    OSVersionInfo os;
    // The expected value is worked out from the system's own mask, so the test holds whether or
    // not the bit is set there.
    EXPECT_EQ((direct.wSuiteMask & VER_SUITE_TERMINAL) != 0, os.IsTerminalServicesEnabled())
        << "suite mask 0x" << std::hex << direct.wSuiteMask;
    // Having the services follows from the recognised NT version, being enabled from the suite
    // bit; the two answers may differ.
    EXPECT_TRUE(os.HasTerminalServices());
}

TEST(OSVersionRoles, ServerCoreOnlyWithoutTheGuiLevels)
{
    // Lists all three values because the rows below write or delete each of them.
    RegistryValueScope scope(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels",
                             {L"ServerCore", L"Server-Gui-Mgmt", L"Server-Gui-Shell"});
    ASSERT_EQ(ERROR_SUCCESS, scope.Status());
    struct Case
    {
        const char* what;
        int core, mgmt, shell;  // -1: value absent
        bool expected;
    };
    // The answer is true when ServerCore is exactly 1 and neither GUI level is 1. A GUI level of 0
    // counts like a missing one.
    const Case cases[] = {
        {"core alone", 1, -1, -1, true},
        {"core with the gui levels off", 1, 0, 0, true},
        {"core with management tools", 1, 1, -1, false},
        {"core with the shell", 1, -1, 1, false},
        {"core value 2", 2, -1, -1, false},
        {"core value 0", 0, -1, -1, false},
        {"no values", -1, -1, -1, false},
    };
    // One object serves all rows, so IsServerCore() has to read the registry when called and not
    // at construction.
    OSVersionInfo os;
    for (const Case& c : cases) {
        // A negative number deletes the value, so that nothing set by the previous row remains.
        auto set = [&scope](const wchar_t* name, int v) {
            if (v < 0)
                scope.Delete(name);
            else
                scope.SetDword(name, static_cast<DWORD>(v));
        };
        set(L"ServerCore", c.core);
        set(L"Server-Gui-Mgmt", c.mgmt);
        set(L"Server-Gui-Shell", c.shell);
        EXPECT_EQ(c.expected, os.IsServerCore()) << c.what;
    }
    // Both GUI levels are removed next, leaving the wrong type of ServerCore as the one reason for
    // false.
    scope.SetText(L"ServerCore", REG_SZ, L"1");
    scope.Delete(L"Server-Gui-Mgmt");
    scope.Delete(L"Server-Gui-Shell");
    EXPECT_FALSE(os.IsServerCore()) << "a ServerCore value that is not a DWORD";
}

TEST(OSVersionRoles, ServerCoreIsFalseWithoutTheKey)
{
    HKEY key = NULL;
    // Skips if the key is there, since then its absence cannot be tested. This also relies on the
    // scope in the previous test having removed the levels it created.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Server\\ServerLevels", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        GTEST_SKIP() << "this system has ServerLevels";
    }
    OSVersionInfo os;
    EXPECT_FALSE(os.IsServerCore());
}

TEST(OSVersionRoles, CertificateServerIsACertSvcServiceOnTheMachine)
{
    OSVersionInfo os;
    // Null and empty machine names must give false, not an exception.
    EXPECT_FALSE(os.IsCertificateServer(NULL));
    EXPECT_FALSE(os.IsCertificateServer(L""));

    wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // GetComputerNameW takes the size in characters with the terminator, which
    // MAX_COMPUTERNAME_LENGTH leaves out.
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(machine, &length));

    // Full access is asked for because the test creates a service below; without administrative
    // rights it fails here.
    SC_HANDLE manager = OpenSCManagerW(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager) << "error " << GetLastError();
    // A real CertSvc service must not be touched, and a second one of that name could not be
    // created, so the test is skipped in that case.
    SC_HANDLE existing = OpenServiceW(manager, L"CertSvc", SERVICE_QUERY_STATUS);
    if (existing) {
        CloseServiceHandle(existing);
        CloseServiceHandle(manager);
        GTEST_SKIP() << "this system has a CertSvc service";
    }
    // Asked before the service is created, to show that the later true comes from the service.
    EXPECT_FALSE(os.IsCertificateServer(machine));

    // The service needs some program path, so it gets this test's own. It is never started here,
    // which shows that an existing, stopped service is enough.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(NULL, program, MAX_PATH);
    SC_HANDLE service = CreateServiceW(manager, L"CertSvc", L"Certificate test service", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, program, NULL, NULL, NULL, NULL, NULL);
    ASSERT_NE(nullptr, service) << "CreateService error " << GetLastError();
    // EXPECT and not ASSERT, so that a failure still reaches the clean-up below.
    EXPECT_TRUE(os.IsCertificateServer(machine)) << testing::PrintToString(std::wstring(machine));
    // DeleteService just marks the service; Windows removes it once the open handles to it are
    // closed, so the next line is part of the deletion.
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST(OSVersionRoles, TestSystemIsNeitherClusterNodeNorDomainController)
{
    // Holds for the machine the tests are meant to run on; a cluster node or domain controller
    // would fail here.
    OSVersionInfo os;
    EXPECT_FALSE(os.IsClusterNode());
    EXPECT_FALSE(os.IsDomainController());
}
