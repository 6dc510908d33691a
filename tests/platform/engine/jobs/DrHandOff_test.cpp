// What an image job script becomes for the imaging tool: the tagged selection, the image's path,
// the backup and image types, the options, the network account with its enciphered password,
// and the scripts that are refused before anything reaches the tool.
#include <gtest/gtest.h>

#include "CJobScript.h"
#include "jobs/DrHandOff.h"
#include "secure.h"

#include <map>
#include <time.h>

using namespace vyxeng;

namespace {

// Turns the ordered key list of a hand-off into a map for lookup by name. A map would hide a key
// given twice, so a duplicate is reported here before the later value takes its place. In the
// tests k[...] adds a missing key with an empty value, so absence is asked for with find().
std::map<std::wstring, std::wstring> Keys(const DrHandOff& h)
{
    std::map<std::wstring, std::wstring> keys;
    for (const auto& k : h.keys) {
        EXPECT_TRUE(keys.find(k.first) == keys.end()) << "one key once";
        keys[k.first] = k.second;
    }
    return keys;
}

// Narrows text for failure messages and for the search of a refusal's reason. A character from 128
// up becomes '?', so the length stays the same.
std::string U8(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

void FullImage(CJobScript& s)
{
    s.JobType = DR;
    s.Select(L"0[DISK|0");
    s.Select(L"1.2[||?|Volume{abc}|");
    s.DeviceUnit = L"T:\\Images\\";
    s.MediaName = L"Weekly";
    s.MediaExtension = L"qxf";
    s.RekovoType = 0;
    s.DRImageType = 1;
    s.DRCompress = 1;
    s.DRVerify = 0;
    s.OverwriteDR = 1;
}

}  // namespace

TEST(DrHandOff, AFullImageJobBecomesATaggedScriptedImage)
{
    CJobScript s;
    FullImage(s);
    DrHandOff h;
    std::wstring why;
    ASSERT_TRUE(BuildImageHandOff(s, 1700000000, L"W4t]", h, why)) << U8(why);
    auto k = Keys(h);
    // The map sorts its keys, so that "command" comes first has to be checked on the list itself.
    EXPECT_EQ(L"command", h.keys.front().first);
    EXPECT_EQ(L"0", k[L"command"]);
    EXPECT_EQ(L"1", k[L"tagged"]);
    // Both entries, each with its identifier, "|" back to "\".
    EXPECT_TRUE(k[L"sels"] == L"0,1.2" || k[L"sels"] == L"1.2,0") << U8(k[L"sels"]);
    EXPECT_EQ(L"DISK\\0", k[L"0"]);
    EXPECT_EQ(L"\\\\?\\Volume{abc}\\", k[L"1.2"]);
    EXPECT_EQ(L"T:\\Images\\Weekly.qxf", k[L"output"]);
    EXPECT_EQ(h.output, k[L"output"]);
    EXPECT_EQ(L"0", k[L"bkptype"]);
    EXPECT_EQ(L"1", k[L"imgtype"]) << "a full image keeps its image type";
    EXPECT_TRUE(k.find(L"basimg") == k.end());
    EXPECT_EQ(L"1", k[L"compress"]);
    EXPECT_EQ(L"0", k[L"verify"]);
    EXPECT_TRUE(k.find(L"devPassword") == k.end()) << "no account for a local folder";
}

TEST(DrHandOff, DifferentialAndIncrementalImagesTakeTheBaseImageAndItsType)
{
    for (int type : {1, 2}) {
        CJobScript s;
        FullImage(s);
        // The script keeps the baseline's image type 1, so the 3 expected below cannot have come
        // from it.
        s.RekovoType = type;
        s.MediaExtension = type == 1 ? L"qxd" : L"qxi";
        s.BaseImageFile = L"T:\\Images\\Weekly.qxf";
        s.OverwriteDR = 0;
        DrHandOff h;
        std::wstring why;
        ASSERT_TRUE(BuildImageHandOff(s, 1700000000, L"W4t]", h, why)) << U8(why);
        auto k = Keys(h);
        EXPECT_EQ(std::to_wstring(type), k[L"bkptype"]);
        EXPECT_EQ(L"3", k[L"imgtype"]) << "the base image's own type";
        EXPECT_EQ(L"T:\\Images\\Weekly.qxf", k[L"basimg"]);
        // A job that keeps its images names each one after its start (local time).
        const time_t t = 1700000000;
        struct tm local;
        // The expected name uses this machine's local time, so that the test holds whatever its
        // time zone; at UTC the time part is 221320. tm_year counts from 1900 and tm_mon from 0,
        // hence the corrections below.
        ASSERT_EQ(0, localtime_s(&local, &t));
        wchar_t expected[128];
        swprintf(expected, 128, L"T:\\Images\\Weekly-%04d%02d%02d-%02d%02d%02d.%ls", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, type == 1 ? L"qxd" : L"qxi");
        EXPECT_EQ(std::wstring(expected), k[L"output"]);
    }
}

TEST(DrHandOff, ANetworkImageCarriesTheAccountWithAnEncipheredPassword)
{
    CJobScript s;
    FullImage(s);
    // No backslash at the end, unlike the baseline's folder; the output must still have exactly
    // one between folder and name.
    s.DeviceUnit = L"\\\\server\\images";
    s.DeviceDomain = L"CORP";
    s.DeviceUsername = L"ann";
    s.DevicePassword = L"p\u00E4ss-w0rd!";
    DrHandOff h;
    std::wstring why;
    ASSERT_TRUE(BuildImageHandOff(s, 1700000000, L"K3y!", h, why)) << U8(why);
    auto k = Keys(h);
    EXPECT_EQ(L"\\\\server\\images\\Weekly.qxf", k[L"output"]);
    EXPECT_EQ(L"CORP", k[L"devDomain"]);
    EXPECT_EQ(L"ann", k[L"devUsername"]);
    const std::wstring hex = k[L"devPassword"];
    // Ten characters, one of them two bytes long in UTF-8, make 11 bytes. Blowfish works in blocks
    // of 8, so they fill 16 bytes, written as 32 hex digits.
    EXPECT_EQ(32u, hex.size()) << "two blocks of the UTF-8 bytes";
    EXPECT_EQ(std::wstring::npos, hex.find(L"ss-w0rd"));
    // The key given to the hand-off must bring the password back; the second key shows that
    // another one does not.
    CSecure right(CSecure::TYPE_BLOWFISH_7, FALSE, CString(L"K3y!"));
    EXPECT_EQ(L"p\u00E4ss-w0rd!", std::wstring(right.DecryptString(CString(hex.c_str())).GetString()));
    CSecure wrong(CSecure::TYPE_BLOWFISH_7, FALSE, CString(L"W4t]"));
    EXPECT_NE(L"p\u00E4ss-w0rd!", std::wstring(wrong.DecryptString(CString(hex.c_str())).GetString()));
}

TEST(DrHandOff, ScriptsThatWouldChangeTheToolsJobAreRefused)
{
    // Each row breaks one thing in the script. The field why is a piece of the reason expected, so
    // that a refusal for another cause does not pass for this one.
    struct Case
    {
        const wchar_t* select;
        const wchar_t* unit;
        const wchar_t* name;
        int type;
        const wchar_t* base;
        const char* why;
    };
    const Case cases[] = {
        {L"0[DISK|0", L"T:\\", L"Weekly\r\nsels=1", 0, L"", "image name"},
        {L"0[DISK|0", L"T:\\Im\"ages", L"Weekly", 0, L"", "destination"},
        {L"0[DISK|0", L"Images", L"Weekly", 0, L"", "destination"},
        {L"0[DISK|0", L"T:\\", L"..", 0, L"", "image name"},
        {L"0[DISK|0", L"T:\\", L"a/b", 0, L"", "image name"},
        {L"0[ID\r\noutput=C:|x", L"T:\\", L"Weekly", 0, L"", "selection entry"},
        {L"x.1[ID", L"T:\\", L"Weekly", 0, L"", "selection entry"},
        {L"0.1", L"T:\\", L"Weekly", 0, L"", "selection entry"},
        {L"0[DISK|0", L"T:\\", L"Weekly", 1, L"", "base image"},
        {L"0[DISK|0", L"T:\\", L"Weekly", 2, L"base.qxf", "base image"},
        {L"0[DISK|0", L"T:\\", L"Weekly", 5, L"", "backup type"},
    };
    for (const Case& c : cases) {
        CJobScript s;
        FullImage(s);
        // The baseline's two good entries are dropped, so that the row's entry is judged alone.
        s.Clear();
        s.Select(c.select);
        s.DeviceUnit = c.unit;
        s.MediaName = c.name;
        s.RekovoType = c.type;
        s.BaseImageFile = c.base;
        DrHandOff h;
        std::wstring why;
        EXPECT_FALSE(BuildImageHandOff(s, 1700000000, L"W4t]", h, why)) << U8(c.name) << " " << U8(c.unit);
        EXPECT_NE(std::string::npos, U8(why).find(c.why)) << U8(why);
        // A refusal leaves no half-made key list that a caller could pass on.
        EXPECT_TRUE(h.keys.empty());
    }
}
