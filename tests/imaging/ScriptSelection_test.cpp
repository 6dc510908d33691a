// The scripted backup's selection forms against layouts built here (an unlettered "System
// Reserved" volume beside lettered ones, two disks), and the hand-off file turned into UTF-16 and
// read or refused.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "ErrorHandler/Exception.h"
#include "RekovoApp.h"
#include "ScriptSelection.h"
#include "TestFiles.h"
#include "TestLanguage.h"
#include "TestTempDir.h"

using namespace rekovo;

namespace {

// Two disks (numbers 0 and 1) and their volumes, with the texts kept alive beside the records.
class Layout
{
public:
    // Builds the layout that the expected results below rely on. The order of the calls sets the
    // indexes: on disk 0 the reserved volume is 0.0, C is 0.1 and D is 0.2; on disk 1 the reserved
    // volume is 1.0 and E is 1.1.
    Layout()
    {
        AddDisk(0, L"DISK-0");
        AddDisk(1, L"DISK-1");
        // A letter of 0 marks a volume without a drive letter.
        AddVolume(0, 0, L"System Reserved", L"VOL-0-SR");
        AddVolume(0, L'C', L"Windows", L"VOL-0-C");
        AddVolume(0, L'D', L"Data", L"VOL-0-D");
        AddVolume(1, 0, L"System Reserved", L"VOL-1-SR");
        AddVolume(1, L'E', L"Other", L"VOL-1-E");
        // The extents are linked only after the last volume is added: a push_back may move the
        // vector's contents and would leave earlier pointers dangling. Volume i belongs to extent
        // i.
        for (size_t i = 0; i < m_volumes.size(); ++i) {
            m_volumes[i].ExtentCount = 1;
            m_volumes[i].Extents = &m_extents[i];
        }
        // The records are lent, not copied, so the vectors must not grow after this point.
        devices.disks = m_disks.data();
        devices.diskCount = static_cast<ULONG>(m_disks.size());
        devices.volumes = m_volumes.data();
        devices.volumeCount = static_cast<ULONG>(m_volumes.size());
    }
    // A view into the private vectors, valid only while this Layout lives. A copy of the Layout
    // would still point into the original.
    ScriptDevices devices;
    // What a choice holds, as identifiers in order.
    static std::vector<std::wstring> Ids(const ScriptChoice& c)
    {
        // Disks are listed before volumes whatever the order of the tokens, so an expected list
        // has to name its disks first.
        std::vector<std::wstring> ids;
        for (const DR_DISK* d : c.disks)
            ids.push_back(std::wstring(d->Identifier.Buffer, d->Identifier.Length));
        for (const DR_VOLUME* v : c.volumes)
            ids.push_back(std::wstring(v->Identifier.Buffer, v->Identifier.Length));
        return ids;
    }

private:
    void AddDisk(ULONG number, const std::wstring& id)
    {
        DR_DISK d = {};
        d.DiskNumber = number;
        d.Identifier.Length = static_cast<ULONG>(id.size());
        d.Identifier.Buffer = Stored(id);
        m_disks.push_back(d);
    }
    // Adds one volume and one extent together, which keeps both lists at equal length for the
    // linking by index in the constructor.
    void AddVolume(ULONG disk, wchar_t letter, const std::wstring& label, const std::wstring& id)
    {
        DR_VOLUME v = {};
        v.DriveLetter = letter;
        v.Label.Length = static_cast<ULONG>(label.size());
        v.Label.Buffer = Stored(label);
        v.Identifier.Length = static_cast<ULONG>(id.size());
        v.Identifier.Buffer = Stored(id);
        m_volumes.push_back(v);
        DR_EXTENT e = {};
        e.DiskNumber = disk;
        m_extents.push_back(e);
    }
    // Gives a text an address that stays valid while the store grows: moving the inner vectors
    // keeps their heap buffers. Strings in their place could hold short texts inside the object,
    // and those would move.
    WCHAR* Stored(const std::wstring& s)
    {
        m_store.emplace_back(s.begin(), s.end());
        return m_store.back().data();
    }
    std::vector<DR_DISK> m_disks;
    std::vector<DR_VOLUME> m_volumes;
    std::vector<DR_EXTENT> m_extents;
    std::vector<std::vector<WCHAR>> m_store;
};

// Runs one selection from its comma-separated text to the identifiers chosen. The values map plays
// the part of the script's entries for tagged tokens; a token without an entry yields an empty
// string.
std::vector<std::wstring> Choose(const Layout& l, const std::wstring& sels, bool tagged,
                                 const std::map<std::wstring, std::wstring>& values = {})
{
    ScriptChoice choice;
    BuildScriptedSelections(l.devices, SplitTokens(sels), tagged,
                            [&](const std::wstring& t) { auto it = values.find(t); return it == values.end() ? std::wstring() : it->second; },
                            choice);
    return Layout::Ids(choice);
}

// The parentheses of Ids({ ... }) also keep the commas of a list from being taken as separators
// between the arguments of a test macro.
typedef std::vector<std::wstring> Ids;

}  // namespace

TEST(ScriptSelection, TokensAreSplitAtCommasWithoutEmptyOnes)
{
    // Both the doubled comma in the middle and the one at the end would give an empty token if
    // they were not dropped.
    EXPECT_EQ(Ids({ L"C:", L"0.1", L"*" }), SplitTokens(L"C:,,0.1,*,"));
    EXPECT_TRUE(SplitTokens(L",,").empty());
}

TEST(ScriptSelection, DriveLettersTakeTheirDisksSystemReservedVolume)
{
    Layout l;
    EXPECT_EQ(Ids({ L"VOL-0-C", L"VOL-0-SR" }), Choose(l, L"C:", false));
    // The lettered volumes come first, in the order of the tokens, and then the reserved volume of
    // each disk they lie on: D brings in disk 0's and E brings in disk 1's.
    EXPECT_EQ(Ids({ L"VOL-0-D", L"VOL-1-E", L"VOL-0-SR", L"VOL-1-SR" }), Choose(l, L"d:,E:", false)) << "letters ignore case";
    EXPECT_EQ(Ids({ L"VOL-0-C", L"VOL-0-SR" }), Choose(l, L"C:,C:", false)) << "a volume is chosen once";
    EXPECT_EQ(Ids(), Choose(l, L"Z:", false)) << "a letter that is not there chooses nothing";
}

TEST(ScriptSelection, LegacyFormsChooseDisksAndVolumesByIndex)
{
    Layout l;
    EXPECT_EQ(Ids({ L"DISK-0", L"DISK-1" }), Choose(l, L"*", false));
    EXPECT_EQ(Ids({ L"DISK-1" }), Choose(l, L"1", false));
    // The star after the dot takes every volume of the disk in layout order, while the star alone,
    // above, takes the disks themselves.
    EXPECT_EQ(Ids({ L"VOL-0-SR", L"VOL-0-C", L"VOL-0-D" }), Choose(l, L"0.*", false));
    EXPECT_EQ(Ids({ L"VOL-1-E" }), Choose(l, L"1.1", false));
    // VOL-1-SR is chosen here by its index 1.0. Disk 0's reserved volume is absent, although C:
    // alone would have brought it in: an index among the tokens turns that addition off.
    EXPECT_EQ(Ids({ L"VOL-0-C", L"VOL-1-SR" }), Choose(l, L"C:,1.0", false)) << "letters before the first index stay chosen";
    // There are two disks, so 7 is too high, and disk 0 has three volumes, so 0.9 is too. Untagged
    // indexes like these are passed over without an exception, unlike the tagged ones in the next
    // test.
    EXPECT_EQ(Ids(), Choose(l, L"7,0.9", false)) << "indexes past the lists choose nothing";
}

TEST(ScriptSelection, TaggedTokensMustMatchTheirIdentifiers)
{
    Layout l;
    vyxtest::LanguageLibrary lang(vyxtest::kImagingProgram);
    ASSERT_TRUE(lang.Loaded()) << lang.Error();
    // Disk 0 has no volume 7, yet 0.7 finds VOL-0-D, because the search goes by the identifier
    // within the disk.
    EXPECT_EQ(Ids({ L"DISK-1", L"VOL-0-D" }), Choose(l, L"1,0.7", true, { { L"1", L"DISK-1" }, { L"0.7", L"VOL-0-D" } }))
        << "d.v: the first volume of disk d with the identifier; v is not used";
    try {
        // Index 0 exists but holds DISK-0, so the identifier does not match and the call must
        // throw; FAIL is reached only if it does not.
        Choose(l, L"0", true, { { L"0", L"DISK-1" } });
        FAIL() << "a disk index whose identifier differs";
    } catch (KestException::Exception& e) {
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(4022))), e.GetMessage());
    }
    EXPECT_THROW(Choose(l, L"5", true, { { L"5", L"DISK-1" } }), KestException::Exception) << "past the disks";
    // Only the view is copied, so setting its count to 0 hides the volumes here and leaves the
    // layout itself as it was.
    ScriptDevices noVolumes = l.devices;
    noVolumes.volumeCount = 0;
    ScriptChoice c;
    try {
        BuildScriptedSelections(noVolumes, { L"C:" }, false, TokenValue(), c);
        FAIL() << "a volume token without volumes";
    } catch (KestException::Exception& e) {
        // Text 4021 sets the case of no volumes at all apart from the differing identifier, which
        // gives 4022 above.
        EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(lang.Text(4021))), e.GetMessage());
    }
}

TEST(ScriptHandOff, AnAnsiFileBecomesUtf16WithItsContent)
{
    vyxtest::TempDir dir;
    // The byte E9 is an accented e in the Windows-1252 code page. The check on U+00E9 below
    // therefore expects a conversion through such a code page, not a plain widening of ASCII.
    const std::wstring ansi = dir.WriteFile(L"drparams.tmp", "[drparams]\r\ncommand=2\r\nbasimg=T:\\Caf\xE9.qxf\r\n");
    ASSERT_TRUE(MakeUnicodeProfile(ansi));
    const std::string bytes = vyxtest::ReadBytes(ansi);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
    EXPECT_EQ(L"T:\\Caf\u00E9.qxf", CRekovoApp::ReadIniString(L"drparams", L"basimg", ansi));
    CRekovoApp::WriteIniString(L"drobjects", L"DRV0.all", L"\u0414\u0438\u0441\u043A 0", ansi);
    // Cyrillic letters do not exist in Windows-1252, so reading them back shows that the file is
    // written as UTF-16 from now on.
    EXPECT_EQ(L"\u0414\u0438\u0441\u043A 0", CRekovoApp::ReadIniString(L"drobjects", L"DRV0.all", ansi))
        << "a character outside the code page survives";
    ASSERT_TRUE(MakeUnicodeProfile(ansi));
    // The earlier bytes were taken before the answer was added, so a kept file must be longer. A
    // second conversion that lost the answer would fail here.
    EXPECT_EQ(bytes.size() < vyxtest::ReadBytes(ansi).size(), true) << "a UTF-16 file is kept as it is (with its answer)";
    EXPECT_EQ(L"2", CRekovoApp::ReadIniString(L"drparams", L"command", ansi));
    EXPECT_FALSE(MakeUnicodeProfile(dir / L"none.tmp"));
}

// The command file comes from outside the tool: read whole, or refused with its reason before
// anything is done (a value cut short would name another image, another disk or another account).
TEST(ScriptHandOff, AScriptIsReadWholeOrRefusedWithItsReason)
{
    vyxtest::TempDir dir;
    // A valid beginning for the scripts below: a case that adds its lines to it is refused for
    // those lines, not for a missing command.
    const std::string head = "[drparams]\r\ncommand=0\r\nsyncsend=7\r\n";
    const std::wstring good = dir.WriteFile(L"good.tmp", head +
        "output=T:\\x.qxf\r\nbasimg=T:\\b.qxf\r\nbkptype=1\r\nimgtype=3\r\ncompress=1\r\ntagged=1\r\nsels=0,0.1\r\n0=DISK-0\r\n0.1=VOL|1\r\n");
    DrScript script;
    std::wstring why;
    ASSERT_TRUE(ReadDrScript(good, script, why)) << vyxtest::U8(why);
    EXPECT_EQ(0, script.command);
    EXPECT_EQ(L"7", script.syncsend);
    EXPECT_EQ(L"T:\\x.qxf", script.output);
    // The script has no verify line, and the flag reads as false.
    EXPECT_TRUE(script.basedOnBase && script.compress && script.tagged && !script.verify && !script.legacy);
    EXPECT_EQ(3, script.imageType);
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"0.1"}), script.tokens);
    // The bar inside the value is kept as part of the identifier and does not split it.
    EXPECT_EQ(L"VOL|1", script.tokenValues[L"0.1"]);

    std::string manyTokens = "sels=";
    // The 200 entries, from 0 to 199, go well past the limit of 128.
    for (int i = 0; i < 200; ++i)
        manyTokens += std::to_string(i) + ",";
    struct Case
    {
        const char* what;
        std::string body;
        // A part of the expected message, searched for within the whole reason, so the words
        // around it may vary.
        const char* reason;
    };
    // Each row breaks one rule. The long values use 1100 characters against a limit of 1022, and
    // the large file's 1,100,000 semicolons exceed 1024 KB, which is 1,048,576 bytes. A number
    // must be digits throughout: "0x" is refused, whereas -lang accepts a leading number.
    const Case cases[] = {
        {"an output path longer than a value", "output=T:\\" + std::string(1100, 'x') + ".qxf\r\n", "output is longer than 1022"},
        {"a selection value longer than a value", "tagged=1\r\nsels=0\r\n0=" + std::string(1100, 'd') + "\r\n", "0 is longer than 1022"},
        {"no command", "[drparams]\r\nsyncsend=1\r\n", "has no command"},
        {"a command that is no number", "[drparams]\r\ncommand=0x\r\n", "command is no number"},
        {"an image type that is no number", "imgtype=-1\r\n", "imgtype is no number"},
        {"more selection entries than disks and volumes can have", manyTokens + "\r\n", "more than 128 entries"},
        {"a password that is no enciphered text", "devPassword=not hex\r\n", "devPassword is no enciphered text"},
        {"a file larger than any script", "basimg=x\r\n" + std::string(1100000, ';') + "\r\n", "larger than 1024 KB"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A body that opens with the section name, ten characters long, is a complete script of
        // its own. The rows about the command need this, since head would supply a valid command.
        const std::string body = c.body.compare(0, 10, "[drparams]") == 0 ? c.body : head + c.body;
        const std::wstring path = dir.WriteFile(L"bad" + std::to_wstring(++n) + L".tmp", body);
        // A new script and reason for each row, so that nothing left by the row before can satisfy
        // a check.
        DrScript bad;
        std::wstring reason;
        EXPECT_FALSE(ReadDrScript(path, bad, reason)) << c.what;
        EXPECT_NE(std::wstring::npos, reason.find(vyxtest::FromU8(c.reason))) << c.what << ": " << vyxtest::U8(reason);
        EXPECT_TRUE(vyxtest::Exists(path)) << c.what << ": the file stays";
    }
}
