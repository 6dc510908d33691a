// The security descriptors of stored objects: how a medium record carries one (and reads a record
// without one as before), and what a restore learns when a file does not keep what it is given.
#include "EngineTestEnv.h"
#include "FileSecurity.h"
#include "MediumFile.h"
#include "TestFiles.h"
#include "TestTempDir.h"
#include "VyxEngineCodes.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engtest::Narrow;  // descriptors in SDDL are ASCII

// Checks that security descriptors survive a trip through a medium, and that putting one on a file
// reports what did not stick. Descriptors are built from SDDL text or read from real files and
// kept as self-contained bytes. The first test writes records with and without a descriptor, reads
// them back by position and by a walk, then spoils one byte. The second gives one file several
// descriptors in turn, by name and through a handle, and sets the reported missed parts against
// what the file then holds.
std::vector<BYTE> DescriptorOf(const std::wstring& sddl)
{
    // The API allocates the descriptor, which must go back through LocalFree. The bytes can be
    // copied whole because this call makes a self-relative one, without pointers to outside
    // memory. Text that does not convert fails the test and gives an empty vector.
    PSECURITY_DESCRIPTOR sd = NULL;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, NULL))
        << Narrow(sddl);
    std::vector<BYTE> bytes;
    if (sd) {
        bytes.assign(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + GetSecurityDescriptorLength(sd));
        LocalFree(sd);
    }
    return bytes;
}

std::wstring TextOf(const std::vector<BYTE>& descriptor)
{
    // An empty vector stands for no descriptor and gives empty text, while one that cannot be
    // converted gives "(none)", so a missing descriptor and a broken one do not compare equal.
    if (descriptor.empty())
        return std::wstring();
    LPWSTR text = NULL;
    std::vector<BYTE> copy = descriptor;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(copy.data(), SDDL_REVISION_1, vyxeng::kStoredSecurity, &text,
                                                              NULL))
        return L"(none)";
    std::wstring s = text;
    LocalFree(text);
    return s;
}

std::vector<BYTE> SecurityOfFile(const std::wstring& path)
{
    // Asks only for READ_CONTROL and shares writing, since a Giver may still hold the file open
    // with GENERIC_WRITE. The backup flag lets a folder be opened as well.
    HANDLE h = CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << Narrow(path);
    std::vector<BYTE> sd;
    if (h != INVALID_HANDLE_VALUE) {
        EXPECT_EQ(0u, vyxeng::ReadHandleSecurity(h, sd)) << Narrow(path);
        CloseHandle(h);
    }
    return sd;
}

// The string form of the file owner's SID.
std::wstring OwnerOf(const std::vector<BYTE>& descriptor)
{
    PSID owner = NULL;
    BOOL defaulted = FALSE;
    // The owner pointer leads into this copy, so the copy has to live until the SID has been
    // turned into text.
    std::vector<BYTE> copy = descriptor;
    if (!GetSecurityDescriptorOwner(copy.data(), &owner, &defaulted) || !owner)
        return std::wstring();
    LPWSTR text = NULL;
    ConvertSidToStringSidW(owner, &text);
    std::wstring s = text ? text : L"";
    LocalFree(text);
    return s;
}

} // namespace

// ---- A medium's records ------------------------------------------------------------------------

TEST(FileSecurityTest, AMediumRecordCarriesItsObjectsDescriptorAndOneWithoutReadsAsBefore)
{
    vyxtest::TempDir dir;
    const std::wstring source = dir.WriteFile(L"source.bin", std::string(300000, 'q') + "tail");
    const std::vector<BYTE> own = SecurityOfFile(source);
    ASSERT_FALSE(own.empty());
    const std::vector<BYTE> other = DescriptorOf(L"O:" + OwnerOf(own) + L"D:P(A;OICI;FA;;;SY)");

    std::unique_ptr<vyxeng::CChunkCoder> deflating;
    vyxeng::SessionCoding coding;
    ASSERT_EQ(0u, vyxeng::CChunkCoder::ForNewSession(0, true, L"", coding, deflating));
    // The cases cover file data as it is, data through the coder, and no data at all. The spoiling
    // step below picks records 2 and 3 by number, so the order matters.
    struct Case
    {
        const char* what;
        bool withData;
        bool coded;
        const std::vector<BYTE>* security;
    } cases[] = {
        {"a file as it is, with a descriptor", true, false, &own},
        {"a file in chunks, with a descriptor", true, true, &own},
        {"a folder, with a descriptor", false, false, &other},
        {"a file without one (the earlier layout)", true, false, nullptr},
        {"a folder without one (the earlier layout)", false, false, nullptr},
    };
    const std::wstring mediumFile = dir / L"medium.vyx";
    std::vector<LONGLONG> positions, ends;
    {
        vyxeng::CMediumFile medium;
        ASSERT_EQ(0u, medium.OpenForWriting(mediumFile, 7, 1600000000));
        for (const Case& c : cases) {
            vyxeng::MediumObjectRecord r;
            r.backupTime = 5;
            r.attributes = c.withData ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DIRECTORY;
            r.modifyTime = 1600000001;
            r.path = std::wstring(L"C:\\tree\\") + (c.withData ? L"file" : L"folder");
            if (c.security)
                r.security = *c.security;
            HANDLE in = INVALID_HANDLE_VALUE;
            if (c.withData) {
                in = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
                ASSERT_NE(INVALID_HANDLE_VALUE, in);
            }
            const LONGLONG start = medium.End();
            ASSERT_EQ(0u, medium.AppendObject(r, in, c.coded ? deflating.get() : nullptr)) << c.what;
            if (in != INVALID_HANDLE_VALUE)
                CloseHandle(in);
            positions.push_back(r.position);
            ends.push_back(medium.End());
            // For the file this is 16 + 40 + 24 + 300004 + 4 = 300088 bytes, for the folder 16 +
            // 40 + 28 + 0 + 4 = 88. A coded record is left out because the length of its data is
            // not known beforehand.
            if (!c.security && !c.coded) {
                // The layout of the records before descriptors: prefix (16 bytes), fields (40),
                // path, bytes, CRC-32.
                const LONGLONG expected = 16 + 40 + static_cast<LONGLONG>(r.path.size() * 2) + (c.withData ? 300004 : 0) + 4;
                EXPECT_EQ(expected, medium.End() - start) << c.what;
            }
        }
    }

    vyxeng::CMediumFile medium;
    ASSERT_EQ(0u, medium.OpenForReading(mediumFile));
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        vyxeng::MediumObjectRecord r;
        const std::wstring out = dir / (L"out" + std::to_wstring(i));
        if (c.withData) {
            HANDLE h = CreateFileW(out.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
            ASSERT_NE(INVALID_HANDLE_VALUE, h);
            EXPECT_EQ(0u, medium.ReadObject(positions[i], r, h, c.coded ? deflating.get() : nullptr)) << c.what;
            CloseHandle(h);
            EXPECT_EQ(std::string(300000, 'q') + "tail", vyxtest::ReadBytes(out)) << c.what;
        } else {
            EXPECT_EQ(0u, medium.ReadObject(positions[i], r, INVALID_HANDLE_VALUE)) << c.what;
        }
        EXPECT_EQ(c.coded, r.coded) << c.what;
        EXPECT_EQ(c.security ? TextOf(*c.security) : std::wstring(), TextOf(r.security)) << c.what;
    }
    // The walk of an import sees the same.
    size_t seen = 0;
    EXPECT_EQ(0u, medium.Walk([](const vyxeng::MediumSessionRecord&) { return true; },
                              [&](const vyxeng::MediumObjectRecord& o) {
                                  // Guards the arrays should the walk find more records than were
                                  // written; the count still rises, so the comparison after the
                                  // walk fails instead.
                                  if (seen < positions.size()) {
                                      EXPECT_EQ(positions[seen], o.position);
                                      EXPECT_EQ(cases[seen].security != nullptr, !o.security.empty()) << cases[seen].what;
                                  }
                                  ++seen;
                                  return true;
                              }));
    EXPECT_EQ(positions.size(), seen);
    medium.Close();

    // A descriptor that is no descriptor makes the record damaged, not a file's security.
    std::string bytes = vyxtest::ReadBytes(mediumFile);
    // Record 2 is the folder with a descriptor. Its path takes 28 bytes and four more stand before
    // the descriptor, so the byte sits 16 + 40 + 28 + 4 = 88 bytes into the record. A valid
    // descriptor has 1 there.
    const size_t descriptorAt = static_cast<size_t>(positions[2]) + 16 + 40 + wcslen(L"C:\\tree\\folder") * 2 + 4;
    ASSERT_LT(descriptorAt, bytes.size());
    bytes[descriptorAt] = 7;  // the revision
    const std::wstring spoiled = dir / L"spoiled.vyx";
    {
        HANDLE h = CreateFileW(spoiled.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, NULL);
        CloseHandle(h);
    }
    ASSERT_EQ(0u, medium.OpenForReading(spoiled));
    vyxeng::MediumObjectRecord r;
    EXPECT_EQ(static_cast<DWORD>(JBR_E_DAMAGED), medium.ReadObject(positions[2], r, INVALID_HANDLE_VALUE));
    EXPECT_EQ(0u, medium.ReadObject(positions[3], r, INVALID_HANDLE_VALUE)) << "the records around it still read";
}

// ---- Giving a file its stored descriptor -------------------------------------------------------

// A descriptor given by name, and through a handle as a restored file takes it: each says which
// parts the file does not hold as stored.
class Giver
{
public:
    explicit Giver(bool byHandle) : m_byHandle(byHandle) {}
    ~Giver()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    vyxeng::SecurityOutcome Give(const std::wstring& file, const std::vector<BYTE>& descriptor)
    {
        if (!m_byHandle)
            return vyxeng::ApplySecurity(file, descriptor);
        // The file is opened at the first call only and later calls ignore the path, so a Giver
        // that works by handle serves one file. Windows checks access at opening, so the handle
        // keeps WRITE_DAC and WRITE_OWNER even after a descriptor that would no longer grant them.
        if (m_handle == INVALID_HANDLE_VALUE)
            m_handle = CreateFileW(file.c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        EXPECT_NE(INVALID_HANDLE_VALUE, m_handle) << GetLastError();
        return vyxeng::ApplyHandleSecurity(m_handle, descriptor);
    }

private:
    bool m_byHandle;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

void ExpectMissedPartsNamed(bool byHandle)
{
    SCOPED_TRACE(byHandle ? "through a handle" : "by name");
    Giver giver(byHandle);
    vyxtest::TempDir dir;
    const std::wstring file = dir.WriteFile(L"target.txt", "x");
    const std::wstring owner = OwnerOf(SecurityOfFile(file));
    ASSERT_FALSE(owner.empty());
    // The descriptors go onto the same file one after the other, and each keeps full access for
    // the file's first owner. The last names no owner, so nothing about ownership can be missed
    // there.
    struct Case
    {
        const char* what;
        std::wstring sddl;
    } cases[] = {
        {"owner and system only", L"O:" + owner + L"D:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")"},
        {"everyone may read", L"O:" + owner + L"D:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")(A;;0x1200a9;;;WD)"},
        {"another owner", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")"},
        {"an entry for the users group", L"D:P(A;;FA;;;SY)(A;;FA;;;" + owner + L")(A;;FR;;;BU)"},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> wanted = DescriptorOf(c.sddl);
        const vyxeng::SecurityOutcome o = giver.Give(file, wanted);
        // The outcome says exactly which parts the file does not hold as stored.
        const std::vector<BYTE> held = SecurityOfFile(file);
        PSID wantOwner = NULL, hasOwner = NULL;
        BOOL d1 = FALSE, d2 = FALSE, wantHasDacl = FALSE, hasDacl = FALSE;
        PACL wantDacl = NULL, heldDacl = NULL;
        // Copies, because the calls below take writable pointers; the owner and list pointers lead
        // into them, so they must last for the whole comparison.
        std::vector<BYTE> w = wanted, h = held;
        GetSecurityDescriptorOwner(w.data(), &wantOwner, &d1);
        GetSecurityDescriptorOwner(h.data(), &hasOwner, &d2);
        GetSecurityDescriptorDacl(w.data(), &wantHasDacl, &wantDacl, &d1);
        GetSecurityDescriptorDacl(h.data(), &hasDacl, &heldDacl, &d2);
        // A descriptor without an owner asks for nothing, so the owner then counts as held. This
        // part is checked both ways: missed must name the owner when it differs and must not when
        // it matches.
        const bool ownerHeld = !wantOwner || (hasOwner && EqualSid(wantOwner, hasOwner));
        EXPECT_EQ(!ownerHeld, (o.missed & vyxeng::SECURITY_PART_OWNER) != 0) << c.what << ": " << Narrow(TextOf(held));
        // Comparing entry counts is a rough test: unequal counts prove that the list was not kept,
        // but equal counts do not prove that it was. So only unequal counts make a demand on
        // missed.
        const bool daclHeld = wantDacl && heldDacl && wantDacl->AceCount == heldDacl->AceCount;
        if (!daclHeld) {
            EXPECT_NE(0u, o.missed & vyxeng::SECURITY_PART_DACL) << c.what << ": " << Narrow(TextOf(held));
        }
        if (o.missed == 0) {
            EXPECT_EQ(0u, o.error) << c.what;
        }
    }
    // Measured under Wine: the owner and the group stay those of the Unix file, and only what the
    // mode bits say is kept of an access list (the system, the owner and everyone; no other group).
    const vyxeng::SecurityOutcome users = giver.Give(file, DescriptorOf(cases[3].sddl));
    const vyxeng::SecurityOutcome same = giver.Give(file, DescriptorOf(cases[0].sddl));
    EXPECT_EQ(0u, same.missed) << "a descriptor the file system keeps is taken whole";
    if (users.missed != 0) {  // (a file system that keeps an entry for the users group misses nothing)
        EXPECT_EQ(static_cast<DWORD>(vyxeng::SECURITY_PART_DACL), users.missed);
        EXPECT_EQ(L"its access list", vyxeng::SecurityPartsText(users.missed));
    }
}

TEST(FileSecurityTest, WhatAFileDoesNotHoldOfAStoredDescriptorIsNamed)
{
    ExpectMissedPartsNamed(false);
    ExpectMissedPartsNamed(true);
    EXPECT_EQ(L"its owner, its group and its access list",
              vyxeng::SecurityPartsText(vyxeng::SECURITY_PART_OWNER | vyxeng::SECURITY_PART_GROUP | vyxeng::SECURITY_PART_DACL));
}
