// The imaging tool's engine link against the engine service: selection copies, image, restore,
// restore to a file, the refused cases.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "DrTestDrives.h"
#include "Engine/CEngine.h"

using namespace drtest;

namespace {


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
            if (vols[i].DriveLetter == letter && found == NULL)
                found = oocode::CopyVolumeRecord(&vols[i]);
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
    Put(kSource, L"c.bin", std::string(100000, 'c'), FILE_ATTRIBUTE_HIDDEN);
    DR_VOLUME* source = Volume(kSource);
    ASSERT_NE(nullptr, source);
    ASSERT_TRUE(engine.AddVolume(source));
    oocode::FreeVolumeRecord(source, true);  // the selection holds its own copy

    EXPECT_EQ(static_cast<HRESULT>(0x80030057), oocode::CEngine().CreateImage()) << "nothing chosen";
    const std::wstring image = StorePath(L"link.qxf");
    engine.SetImagePath(image.c_str(), image.size());
    engine.SetImageKind(0);
    EXPECT_EQ(1, engine.GetImageKind());
    engine.SetCompress(true);
    engine.SetVerify(true);
    ASSERT_EQ(S_OK, engine.CreateImage());
    EXPECT_EQ(0, engine.GetLastStatus());
    engine.ClearSelection();
    EXPECT_EQ(0u, engine.GetVolumeCount());

    DR_VOLUME* target = Volume(kTarget);
    ASSERT_NE(nullptr, target);
    engine.SetRestoreSourceIndex(0);
    ASSERT_EQ(S_OK, engine.RestoreImage(target));
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
    engine.SetRestoreSourceIndex(5);
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreImage(target)) << "an index past the image's volumes";
    oocode::FreeVolumeRecord(target, true);

    DR_IMAGE_INFO* info = NULL;
    ASSERT_EQ(S_OK, engine.GetImageInformation(image, &info));
    ASSERT_EQ(1u, info->VolumeCount);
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
    engine.AddObjectId(999);
    EXPECT_NE(S_OK, engine.RestoreToFile());
    EXPECT_EQ(static_cast<LONG>(0xE0070006), engine.GetLastStatus());
}

TEST_F(CEngineTest, MissingTargetsAreRefusedAndLogged)
{
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreImage(NULL));
    EXPECT_EQ(static_cast<HRESULT>(0x80030057), engine.RestoreToEntireDisk(NULL));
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
    EXPECT_NE(S_OK, engine.RestoreImage(target = Volume(kTarget)));
    oocode::FreeVolumeRecord(target, true);
}
