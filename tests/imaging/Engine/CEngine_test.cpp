// The imaging tool's engine link against the engine service: selection copies, image, restore,
// restore to a file, the refused cases.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "DrTestDrives.h"
#include "Engine/CEngine.h"
#include "Engine/EngineThreads.h"
#include "TestFiles.h"
#include "TestLanguage.h"

using namespace drtest;

namespace {

// Runs imaging and restoring through the engine link on three test drives: a source, a target and
// a store for the image files. A test puts volumes into the engine's selection, sets paths and
// flags, starts an operation and then checks the returned code, the kept status and the drives.
// The fixture starts the service once for the suite, and empties the drives and activates a new
// link for each test. Volume records and image information are handed to the test, which has to
// free them. The test of the texts needs no service and formats records it fills in itself.
std::vector<std::wstring> g_boxes;
int RecordBox(const std::wstring& text, UINT)
{
    g_boxes.push_back(text);
    return IDOK;
}

// Copies nothing: the result points into s, so the string must outlive it, and a temporary would
// leave a dangling pointer. Length counts characters, not bytes.
DR_STRING Counted(const std::wstring& s)
{
    DR_STRING d;
    d.Length = static_cast<ULONG>(s.size());
    d.Buffer = const_cast<WCHAR*>(s.c_str());
    return d;
}


class CEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0u, RunEngine(L"/service")); }
    static void TearDownTestSuite() { EXPECT_EQ(0u, RunEngine(L"/unregserver")); }
    void SetUp() override
    {
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
        // The callback holds this fixture's address, and log belongs to the same object, so a test
        // sees just the lines of its own engine.
        engine.SetLog([this](const wchar_t* line) { log.push_back(line); });
        ASSERT_EQ(S_OK, engine.Activate());
    }
    void TearDown() override
    {
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
    }
    // The volume record of a drive letter, as the engine lists it (a copy the caller frees).
    DR_VOLUME* Volume(wchar_t letter)
    {
        ULONG count = 0;
        DR_VOLUME* vols = NULL;
        if (FAILED(engine.GetDevice()->EnumVolumes(1, &count, &vols)))
            return NULL;
        DR_VOLUME* found = NULL;
        for (ULONG i = 0; i < count; ++i) {
            // Takes the first match but does not leave the loop, because the remaining records
            // still have to be freed.
            if (vols[i].DriveLetter == letter && found == NULL)
                found = oocode::CopyVolumeRecord(&vols[i]);
            // With false the record's contents are freed but not the record, which lies inside the
            // array released after the loop. Callers pass true for the single copy they get from
            // here.
            oocode::FreeVolumeRecord(&vols[i], false);
        }
        ::CoTaskMemFree(vols);
        return found;
    }
    oocode::CEngine engine;
    std::vector<std::wstring> log;
};

}  // namespace

TEST_F(CEngineTest, ImagesRestoresAndRestoresToAFile)
{
    Put(kSource, L"a\\b.txt", "bee");
    // A hidden file and one in a subfolder show that neither attributes nor depth keep a file out
    // of the image.
    Put(kSource, L"c.bin", std::string(100000, 'c'), FILE_ATTRIBUTE_HIDDEN);
    DR_VOLUME* source = Volume(kSource);
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(engine.AddVolume(source));
    oocode::FreeVolumeRecord(source, true);  // the selection holds its own copy

    // A temporary link with an empty selection is asked, so the volume already chosen in the
    // fixture's engine is not disturbed.
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), oocode::CEngine().CreateImage()) << "nothing chosen";
    const std::wstring image = StorePath(L"link.qxf");
    engine.SetImagePath(image.c_str(), image.size());
    engine.SetImageKind(0);
    // Kind 0 is not kept as given; it reads back as 1.
    EXPECT_EQ(1, engine.GetImageKind());
    engine.SetCompress(true);
    engine.SetVerify(true);
    ASSERT_EQ(S_OK, engine.CreateImage());
    EXPECT_EQ(0, engine.GetLastStatus());
    // With the selection emptied, the restore below must take its volumes from the image file.
    engine.ClearSelection();
    EXPECT_EQ(0u, engine.GetVolumeCount());

    DR_VOLUME* target = Volume(kTarget);
    ASSERT_NE(nullptr, target);
    engine.SetRestoreSourceIndex(0);
    ASSERT_EQ(S_OK, engine.RestoreImage(target));
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
    // The index counts the volumes in the image from 0. This image holds one, so 0 is valid and 5
    // is refused.
    engine.SetRestoreSourceIndex(5);
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreImage(target)) << "an index past the image's volumes";
    oocode::FreeVolumeRecord(target, true);

    DR_IMAGE_INFO* info = NULL;
    ASSERT_EQ(S_OK, engine.GetImageInformation(image, &info));
    ASSERT_EQ(1u, info->VolumeCount);
    // The id is taken from the information before that is freed; it picks the volume that goes
    // into the new file.
    engine.AddObjectId(info->Volumes[0].ObjectId);
    oocode::FreeImageInformation(info);
    const std::wstring copy = StorePath(L"copy.qxf");
    engine.SetTargetFilePath(copy.c_str(), copy.size());
    ASSERT_EQ(S_OK, engine.RestoreToFile());
    EXPECT_EQ(0, engine.GetLastStatus());
    ASSERT_EQ(S_OK, engine.GetImageInformation(copy, &info));
    EXPECT_EQ(1u, info->VolumeCount);
    oocode::FreeImageInformation(info);

    // A restore to a file that fails keeps the engine's status.
    engine.ClearObjectIds();
    // No volume of the image is expected to have this id, so the restore fails inside the engine
    // and its status must remain readable afterwards.
    engine.AddObjectId(999);
    EXPECT_NE(S_OK, engine.RestoreToFile());
    EXPECT_EQ(static_cast<LONG>(0xE0070006), engine.GetLastStatus());
}

TEST_F(CEngineTest, MissingTargetsAreRefusedAndLogged)
{
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreImage(NULL));
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreToEntireDisk(NULL));
    // Exactly one line for each refusal. The entire-disk restore also logs under "RestoreImage",
    // so the parameter's name tells the two apart.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ(L"RestoreImage: Invalid TargetVolume parameter.", log[0]);
    EXPECT_EQ(L"RestoreImage: Invalid TargetDrive parameter.", log[1]);
    const std::wstring missing = StorePath(L"none.qxf");
    engine.SetImagePath(missing.c_str(), missing.size());
    DR_VOLUME* target = Volume(kTarget);
    ASSERT_NE(nullptr, target);
    EXPECT_NE(S_OK, engine.RestoreImage(target));
    EXPECT_EQ(L"RestoreImage: GetImageInformation failed.", log.back());
    oocode::FreeVolumeRecord(target, true);
    // Paths are cut to 261 characters.
    const std::wstring longText(400, L'x');
    engine.SetImagePath(longText.c_str(), longText.size());
    // The assignment inside the call keeps the new record's address for the free below; the
    // earlier record is gone by then.
    EXPECT_NE(S_OK, engine.RestoreImage(target = Volume(kTarget)));
    oocode::FreeVolumeRecord(target, true);
}

TEST(CEngineTexts, SizesDevicesDisksAndVolumes)
{
    vyxtest::LanguageLibrary lang(vyxtest::kImagingProgram);
    ASSERT_TRUE(lang.Loaded()) << lang.Error();
    struct Case { LONGLONG bytes; const wchar_t* text; };
    // Steps go by thousands of MB, where one MB is 1048576 bytes, and whole numbers are cut, not
    // rounded. 1048575999 bytes are just under 1000 MB and give "999 MB"; one byte more gives "1
    // GB". From a million MB on, the text has one decimal.
    const Case sizes[] = {
        { 0, L"0 MB" }, { 1048575999LL, L"999 MB" }, { 1048576000LL, L"1 GB" },
        { 1048576000000LL - 1, L"999 GB" }, { 1048576000000LL, L"1.0 TB" }, { 3LL * 1048576000000LL / 2, L"1.5 TB" },
    };
    for (const Case& c : sizes)
        EXPECT_EQ(c.text, oocode::CEngine::FormatSize(c.bytes)) << c.bytes;

    const std::wstring model = L"Virtual disk";
    DR_DISK disk = {};
    disk.DiskNumber = 2;
    disk.BusType = 3;
    // 20480 MB divided by 1000 is 20.48, cut to 20.
    disk.Size = 21474836480ULL;  // 20480 MB
    disk.Model = Counted(model);
    EXPECT_EQ(L"Disk 2: Virtual disk, ATA, 20 GB", oocode::CEngine::FormatDiskText(&disk));
    EXPECT_EQ(L"Hard disk Virtual disk", oocode::CEngine::FormatDeviceText(&disk));
    disk.BusType = 4;
    EXPECT_EQ(L"CD/DVD: Virtual disk", oocode::CEngine::FormatDeviceText(&disk));
    struct Bus { BYTE code; const wchar_t* text; };
    const Bus buses[] = { { 1, L"SCSI" }, { 2, L"ATAPI" }, { 4, L"CD/DVD" }, { 5, L"USB" }, { 32, L"Disk image file" },
                          { 0, L"Other" }, { 7, L"Other" }, { 33, L"Other" } };
    // Without a model its comma goes too, as in "Disk 2: SCSI, 20 GB".
    disk.Model = DR_STRING();
    for (const Bus& b : buses) {
        disk.BusType = b.code;
        EXPECT_EQ(std::wstring(L"Disk 2: ") + b.text + L", 20 GB", oocode::CEngine::FormatDiskText(&disk)) << int(b.code);
    }
    EXPECT_EQ(L"Unknown device", oocode::CEngine::FormatDiskText(NULL));
    EXPECT_EQ(L"Unknown device", oocode::CEngine::FormatDeviceText(NULL));

    const std::wstring label = L"Data";
    DR_VOLUME vol = {};
    vol.Flags = 0x8;
    vol.DriveLetter = L'R';
    vol.Label = Counted(label);
    vol.UnitSize = 4096;
    // 255744 units of 4096 bytes are 1047527424 bytes; 256 units make one MB, so this is 999 MB
    // and the 2560 used units are 10 MB.
    vol.TotalUnits = 255744;  // 999 MB
    vol.UsedUnits = 2560;     // 10 MB
    EXPECT_EQ(L"Data (R:) 999 MB, 10 MB used", oocode::CEngine::FormatVolumeText(&vol));
    vol.Label = DR_STRING();
    vol.DriveLetter = 0;
    // An empty label becomes "Local Disk" and a missing letter becomes "-".
    vol.Flags = 0x4;
    EXPECT_EQ(L"Local Disk (-:) 999 MB, 10 MB used", oocode::CEngine::FormatVolumeText(&vol));
    vol.Flags = 0x1;
    EXPECT_EQ(L"Unknown device", oocode::CEngine::FormatVolumeText(&vol)) << "neither readable nor lettered";
}

TEST_F(CEngineTest, RestoredWindowsFolderIsAdaptedAndAHiddenOneIsNot)
{
    // Replaced for this test alone, so the last line has to put the default back; the fixture does
    // not do it.
    oocode::SetQuestionBox(&RecordBox);
    g_boxes.clear();
    vyxtest::LanguageLibrary lang(vyxtest::kImagingProgram);
    ASSERT_TRUE(lang.Loaded()) << lang.Error();
    // The restore's events place the volume (7801), which the adaptation looks up.
    oocode::COutputThread events;
    ASSERT_EQ(0, events.Start(&engine, NULL, false));
    // The restore must not begin before the event thread listens, or the event that places the
    // volume could be missed.
    ASSERT_TRUE(events.WaitStarted(30000));
    // Both drivers start on demand (3) in the source. After the restore they must read 0, boot
    // start, on the target and still 3 on the source.
    ASSERT_TRUE(drtest::PutSystemHive(kSource, L"WINNT\\system32\\config\\system", { { L"atapi", 3 }, { L"intelide", 3 } }));
    DR_VOLUME* source = Volume(kSource);
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(engine.AddVolume(source));
    oocode::FreeVolumeRecord(source, true);
    const std::wstring image = StorePath(L"windows.qxf");
    engine.SetImagePath(image.c_str(), image.size());
    ASSERT_EQ(S_OK, engine.CreateImage());
    engine.ClearSelection();

    DR_VOLUME* target = Volume(kTarget);
    ASSERT_NE(nullptr, target);
    engine.SetRestoreSourceIndex(0);
    engine.SetMirFlag(true);
    ASSERT_EQ(S_OK, engine.RestoreImage(target));
    // The restored hive's storage drivers start at boot; the two steps the engine does not do
    // are named to the user, never reported as done.
    const std::wstring restoredHive = std::wstring(1, kTarget) + L":\\WINNT\\system32\\config\\system";
    EXPECT_EQ(0u, drtest::HiveServiceStart(restoredHive, L"atapi"));
    EXPECT_EQ(0u, drtest::HiveServiceStart(restoredHive, L"intelide"));
    EXPECT_EQ(3u, drtest::HiveServiceStart(std::wstring(1, kSource) + L":\\WINNT\\system32\\config\\system", L"atapi"))
        << "the source is never changed";
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"The hardware adaptation of the restored Windows is not complete: these steps were not done and changed "
              L"nothing: ReplaceHAL, ActivateSetup.",
              g_boxes[0]);
    // Emptied so that the count after the second restore covers that restore alone.
    g_boxes.clear();
    const std::wstring mirLog = std::wstring(1, kTarget) + L":\\WINNT\\system32\\drmir.log";
    const std::string steps = vyxtest::ReadBytes(mirLog);
    EXPECT_EQ(0u, steps.find("ReplaceHAL: not done\r\nAssumeDevices: storage drivers given the boot start\r\n")) << steps;
    EXPECT_NE(std::string::npos, steps.find("ActivateSetup: not done\r\n")) << "the three steps in order";
    for (const wchar_t* line : { L"MIR function not done: ReplaceHAL()", L"MIR function succeeded: AssumeDevices()",
                                 L"MIR function not done: ActivateSetup()" })
        EXPECT_NE(log.end(), std::find(log.begin(), log.end(), std::wstring(line))) << vyxtest::U8(line);
    EXPECT_EQ(std::string(), vyxtest::ReadBytes(std::wstring(1, kSource) + L":\\WINNT\\system32\\drmir.log"))
        << "the source is never changed";

    // A Windows folder that is hidden does not qualify: the restore stays, the box says why.
    ::SetFileAttributesW((std::wstring(1, kSource) + L":\\WINNT").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    // Clears away the first restore's log and folder, so an empty log at the end belongs to the
    // second restore.
    Empty(kTarget);
    source = Volume(kSource);
    ASSERT_TRUE(engine.AddVolume(source));
    oocode::FreeVolumeRecord(source, true);
    const std::wstring hidden = StorePath(L"hidden.qxf");
    engine.SetImagePath(hidden.c_str(), hidden.size());
    ASSERT_EQ(S_OK, engine.CreateImage());
    engine.ClearSelection();
    // The restore itself still succeeds; the missing adaptation shows up in the box, not in the
    // returned code.
    ASSERT_EQ(S_OK, engine.RestoreImage(target));
    ASSERT_EQ(1u, g_boxes.size());
    EXPECT_EQ(L"No Windows folder holding \"\\system32\\config\\system\" was found on the restored volume.", g_boxes[0]);
    EXPECT_EQ(std::string(), vyxtest::ReadBytes(mirLog));
    oocode::FreeVolumeRecord(target, true);
    // The thread was given the address of the fixture's engine, so it is stopped while that engine
    // still exists.
    events.Stop();
    oocode::SetQuestionBox(NULL);
}
