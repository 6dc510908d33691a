// The engine's jobs in this process: every image kind and back, based-on images, verify,
// restore to a file, abort, and the safety rules, on the test drives.
#include <gtest/gtest.h>
#include <map>
#include "DrCredentials.h"
#include "DrDiagCodes.h"
#include "DrJobs.h"
#include "DrTestDrives.h"

using namespace drdiag;
using namespace drtest;

namespace {

// Runs whole imaging jobs and judges them by status, by the questions they asked and by the trees
// or bytes they left behind. TestContext stands in for the user: a job reports through Inform,
// puts questions through Ask and polls Stopped, while the test scripts the answers beforehand and
// reads the records afterwards. The fixtures empty the drives around each test; images go from the
// source drive to the store and are restored to the target. The disk tests add two image files,
// attached to the device table that the jobs object was built with. The last test stands apart and
// checks credentials with a replaced logon function.
class TestContext : public JobContext
{
public:
    // Stops by the number of events received, not by time, so an abort comes at a repeatable
    // point. With 2, it answers false until the second event is recorded and true from then on.
    bool Stopped() override { return stopAfterEvents >= 0 && static_cast<int>(events.size()) >= stopAfterEvents; }
    // Keeps each code in order of arrival but only the latest value per code, so after a finished
    // job the progress entry reads 100.
    void Inform(long code, long value, const std::wstring& text) override
    {
        events.push_back(code);
        if (code == kEventObjectPlaced)
            placed.push_back(text);
        last[code] = value;
    }
    // Records the question, then replies from the script. A question without a script gets 0 and
    // leaves the answer text untouched, which the jobs here take as a refusal.
    long Ask(long code, const std::wstring& text, std::wstring* answer, unsigned capacity) override
    {
        asked.push_back(code);
        questions.push_back(text);
        auto it = answers.find(code);
        if (it == answers.end())
            return 0;
        // A text longer than the capacity is not handed over, though its reply code is still
        // returned.
        if (it->second.second.size() <= capacity)
            *answer = it->second.second;
        return it->second.first;
    }
    // Question code to reply code and reply text; to be filled before the job starts.
    std::map<long, std::pair<long, std::wstring>> answers;
    std::vector<long> events, asked;
    std::vector<std::wstring> questions, placed;
    std::map<long, long> last;
    // Negative never stops; 0 would stop before the first event.
    int stopAfterEvents = -1;
};

class DrJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied here as well as in TearDown, since a run that was cut short may have left files
        // behind.
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
    }
    void TearDown() override
    {
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
    }

    // Selects a volume by its letter. The empty id keeps the two lists the same length, so that
    // entries with the same index belong together.
    Selection Letter(wchar_t letter, uint16_t kind = kKindUsedSectors)
    {
        Selection s;
        s.kind = kind;
        s.volumeIds.push_back(L"");
        s.volumeLetters.push_back(letter);
        return s;
    }
    // Looks up the id an image gave to the volume that had this letter when it was backed up. Type
    // 2 marks volumes and type 1 disks. The result is 0 if no volume matches, and a failed read of
    // the catalog also fails the test.
    uint32_t VolumeObject(const std::wstring& image, wchar_t letter)
    {
        Catalog cat;
        EXPECT_EQ(kStatusOk, jobs.GetInformation(image, &cat, nullptr));
        for (const ImageObject& o : cat.objects) {
            if (o.type == 2 && o.letter == letter)
                return o.id;
        }
        return 0;
    }

    // Must stay declared before jobs, which is built from it: members are built in order of
    // declaration and destroyed in reverse.
    DeviceTable devices;
    Jobs jobs{ devices };
};

// 81 characters; four of them with their separators make 328, past the classic Windows limit of
// 260.
const wchar_t kLongFolder[] = L"long-folder-name-to-pass-the-old-path-limit-0123456789-abcdefghijklmnopqrstuvwxyz";

// Fills the source with cases that a tree copy easily loses: non-ASCII names, attributes, a folder
// with nothing in it, a very deep path and a file of several megabytes.
void FillSource()
{
    Put(kSource, L"plain.txt", "plain text\r\n");
    // Three scripts in one name, written as escapes so that the encoding of this source file does
    // not matter.
    Put(kSource, L"\u0416\u0443\u0440\u043d\u0430\u043b \u00e9t\u00e9 \u65e5\u672c.txt", "non-ASCII name");
    Put(kSource, L"attrs\\ro-hidden.bin", std::string(70000, 'x'), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    Put(kSource, L"attrs\\system.bin", "sys", FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(kSource, L"empty\\inner-empty");
    std::wstring deep;
    for (int i = 0; i < 4; ++i)
        deep += std::wstring(kLongFolder) + L"\\";
    Put(kSource, deep + L"deep.txt", "past the path limit");
    std::string big;
    // 3,145,851 bytes, so the size is no round number of blocks. The shifted term changes every
    // 512 bytes, which makes neighbouring runs of 512 bytes differ, and a swap of two of them
    // would show in the comparison.
    for (int i = 0; i < 3 * 1024 * 1024 + 123; ++i)
        big.push_back(static_cast<char>((i * 7) ^ (i >> 9)));
    Put(kSource, L"big.bin", big);
}

// 4,298,117,345 bytes. Cut to 32 bits it would be 3,150,049, so a lost upper half shows at once.
const uint64_t kSparseSize = (4ull << 30) + (3ull << 20) + 4321;  // past 4 GiB

}  // namespace

// Restores through the differential alone: the unchanged files have to come from the full image
// that it names as its base.
TEST_F(DrJobsTest, FileTreeFullThenBasedOnRestoresEqualWithHoles)
{
    FillSource();
    // Two short pieces of data, the second at offset 4,294,967,396, which does not fit in 32 bits;
    // the rest of the file is a hole.
    PutSparse(kSource, L"sparse.vhd", kSparseSize, { { 4096, "head" }, { (4ull << 30) + 100, "past four gibibytes" } });
    TestContext ctx;
    CreateOptions full;
    full.compress = true;
    const std::wstring fullImage = StorePath(L"full.qxf");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(fullImage, Letter(kSource), full, ctx));
    // The image is written under this temporary name, which must be gone once the job succeeds.
    EXPECT_FALSE(FileExists(fullImage + L".part"));
    EXPECT_EQ(100, ctx.last[kEventProgress]);

    // Changes after the full image; the differential holds only what differs.
    Put(kSource, L"plain.txt", "changed text\r\n");
    // With the changed file above and the deletion below, the differential has to carry a change,
    // an addition and a removal.
    Put(kSource, L"added\\new.txt", "new file");
    ::DeleteFileW((Root(kSource) + L"attrs\\system.bin").c_str());
    CreateOptions based;
    based.basePath = fullImage;
    const std::wstring diffImage = StorePath(L"diff.qxd");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(diffImage, Letter(kSource), based, ctx));
    WIN32_FILE_ATTRIBUTE_DATA fa = {}, da = {};
    ASSERT_TRUE(::GetFileAttributesExW(fullImage.c_str(), GetFileExInfoStandard, &fa));
    ASSERT_TRUE(::GetFileAttributesExW(diffImage.c_str(), GetFileExInfoStandard, &da));
    EXPECT_LT(da.nFileSizeLow, fa.nFileSizeLow / 4) << "the differential stores only changed files";
    Catalog cat;
    ASSERT_EQ(kStatusOk, jobs.GetInformation(diffImage, &cat, nullptr));
    ASSERT_EQ(1u, cat.basePaths.size());

    TestContext restore;
    ASSERT_EQ(kStatusOk, jobs.RestoreVolume(diffImage, VolumeObject(diffImage, kSource), L"", kTarget, restore));
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
    // Writing the zeros out would take more than 4 GiB on the target.
    EXPECT_LT(Allocated(kTarget, L"sparse.vhd"), 64ull << 20) << "zero runs stay holes";
    ASSERT_EQ(1u, restore.placed.size());
    // Position 0 means the text starts with the object's id and an @ sign.
    EXPECT_EQ(0u, restore.placed[0].find(std::to_wstring(VolumeObject(diffImage, kSource)) + L"@"));
}

// Runs the same restore twice over a target that holds another file, first refused and then
// allowed.
TEST_F(DrJobsTest, RestoreClearsOtherDataOnlyWhenAnsweredClear)
{
    Put(kSource, L"a.txt", "a");
    TestContext ctx;
    const std::wstring image = StorePath(L"a.qxf");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), CreateOptions(), ctx));
    Put(kTarget, L"keep\\other.txt", "other data");

    TestContext no;
    no.answers[kAskClearTarget] = { 0, L"" };
    EXPECT_EQ(kStatusTargetNotCleared, jobs.RestoreVolume(image, VolumeObject(image, kSource), L"", kTarget, no));
    EXPECT_EQ(std::vector<long>{ kAskClearTarget }, no.asked);
    // The refusal has to come before the first change: the other file is still there and nothing
    // of the image has arrived.
    EXPECT_TRUE(FileExists(Root(kTarget) + L"keep\\other.txt"));
    EXPECT_FALSE(FileExists(Root(kTarget) + L"a.txt"));

    TestContext yes;
    yes.answers[kAskClearTarget] = { 1, L"CLEAR" };
    EXPECT_EQ(kStatusOk, jobs.RestoreVolume(image, VolumeObject(image, kSource), L"", kTarget, yes));
    // Equal trees also mean that the other file is gone, since the source never had it.
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
}

// Damages the image in two places, because damage to the data is looked for by Verify and damage
// to the catalog shows as soon as the image is opened.
TEST_F(DrJobsTest, VerifyFindsAFlippedByte)
{
    Put(kSource, L"data.bin", std::string(300000, 'd'));
    TestContext ctx;
    const std::wstring image = StorePath(L"v.qxf");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), CreateOptions(), ctx));
    TestContext good;
    EXPECT_EQ(kStatusOk, jobs.Verify(image, good));
    EXPECT_EQ(100, good.last[kEventVerifyProgress]);
    FlipByte(image, 128 + 1000);  // inside the first data block
    TestContext bad;
    EXPECT_EQ(kStatusDamaged, jobs.Verify(image, bad));
    // A damaged catalog is found when the image is opened.
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    ASSERT_TRUE(::GetFileAttributesExW(image.c_str(), GetFileExInfoStandard, &fa));
    // In a file of n bytes this is offset n - 3, the third byte from the end.
    FlipByte(image, fa.nFileSizeLow - 3);
    Catalog cat;
    EXPECT_EQ(kStatusDamaged, jobs.GetInformation(image, &cat, nullptr));
}

// The file of 5 MiB leaves work to do when the stop comes. Neither the final name nor the
// temporary one may remain.
TEST_F(DrJobsTest, AbortLeavesNoImage)
{
    Put(kSource, L"big.bin", std::string(5 << 20, 'b'));
    TestContext ctx;
    ctx.stopAfterEvents = 2;
    const std::wstring image = StorePath(L"abort.qxf");
    EXPECT_EQ(kStatusAborted, jobs.CreateImage(image, Letter(kSource), CreateOptions(), ctx));
    EXPECT_FALSE(FileExists(image));
    EXPECT_FALSE(FileExists(image + L".part"));
}

// Overwrites one image twice, stopped the first time and completed the second. The old file must
// keep its name until the new one has been written and verified.
TEST_F(DrJobsTest, AnImageTakesItsNameOnlyOnceVerified)
{
    // An earlier image of the same name, which an overwrite replaces only with a complete one.
    Put(kSource, L"old.txt", "the earlier state");
    const std::wstring image = StorePath(L"overwrite.qxf");
    TestContext first;
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), CreateOptions(), first));
    const uint32_t earlier = VolumeObject(image, kSource);
    Catalog before;
    // Both images have the same name, so the catalog id is what tells them apart.
    ASSERT_EQ(kStatusOk, jobs.GetInformation(image, &before, nullptr));

    Put(kSource, L"big.bin", std::string(5 << 20, 'b'));
    CreateOptions verified;
    verified.verify = true;
    // Stopped while the new image is verified: it goes, the earlier one stays as it was.
    struct StopInVerify : TestContext
    {
        // Replaces the event count of the base class: the job stops from the first verification
        // event on. It uses count because indexing the map would insert the key and make the
        // condition true by itself.
        bool Stopped() override { return last.count(kEventVerifyProgress) != 0; }
    } stopped;
    stopped.answers[kAskOverwrite] = { 1, L"" };
    EXPECT_EQ(kStatusAborted, jobs.CreateImage(image, Letter(kSource), verified, stopped));
    // An abort while the image was still being written would satisfy the other checks too, so the
    // moment of the stop is checked as well.
    ASSERT_TRUE(stopped.last.count(kEventVerifyProgress)) << "the stop came in the verification";
    EXPECT_FALSE(FileExists(image + L".part"));
    Catalog after;
    ASSERT_EQ(kStatusOk, jobs.GetInformation(image, &after, nullptr)) << "the earlier image is there";
    EXPECT_EQ(before.id, after.id) << "the earlier image, not the stopped one";
    EXPECT_EQ(earlier, VolumeObject(image, kSource));

    // Verified to its end: the new image takes the name.
    TestContext done;
    done.answers[kAskOverwrite] = { 1, L"" };
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), verified, done));
    EXPECT_EQ(100, done.last[kEventVerifyProgress]);
    EXPECT_FALSE(FileExists(image + L".part"));
    ASSERT_EQ(kStatusOk, jobs.GetInformation(image, &after, nullptr));
    EXPECT_NE(before.id, after.id) << "the new image";
}

// A file tree gives no access to sectors, which both forensic kinds need, so the job must end with
// that status and leave no image.
TEST_F(DrJobsTest, ForensicKindsOfAFileTreeEndWithAStatus)
{
    Put(kSource, L"a.txt", "a");
    for (uint16_t kind : { kKindForensic, kKindForensicDirect }) {
        TestContext ctx;
        const std::wstring image = StorePath(L"forensic.qxf");
        EXPECT_EQ(kStatusNoSectorAccess, jobs.CreateImage(image, Letter(kSource, kind), CreateOptions(), ctx));
        EXPECT_FALSE(FileExists(image));
    }
}

// Checks the flags the device table sets on volumes first, then that a restore to C is refused
// because of its use.
TEST_F(DrJobsTest, TheSystemVolumeIsNeverARestoreTarget)
{
    Put(kSource, L"a.txt", "a");
    TestContext ctx;
    const std::wstring image = StorePath(L"a.qxf");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), CreateOptions(), ctx));
    std::vector<ImageObject> disks, volumes;
    devices.Enumerate(&disks, &volumes);
    bool sawC = false;
    for (const ImageObject& v : volumes) {
        if (v.letter == L'C') {
            sawC = true;
            // The mask picks out two flags and both must be set; other flags may be set or not.
            EXPECT_EQ(kVolumeInUse | kVolumeWindows, v.flags & (kVolumeInUse | kVolumeWindows));
        }
        // The counterpart: the store drive is not in use, so the flag is not simply set on every
        // volume.
        if (v.letter == kStore) {
            EXPECT_EQ(0, v.flags & kVolumeInUse);
        }
    }
    // Without this the loop would pass on a list that has no C in it.
    EXPECT_TRUE(sawC);
    TestContext restore;
    // Consent is scripted, so the refusal cannot come from a missing answer; the empty list of
    // questions shows that the target is ruled out before the user is asked.
    restore.answers[kAskClearTarget] = { 1, L"CLEAR" };
    EXPECT_EQ(kStatusTargetInUse, jobs.RestoreVolume(image, VolumeObject(image, kSource), L"", L'C', restore));
    EXPECT_TRUE(restore.asked.empty());
}

TEST_F(DrJobsTest, MissingBaseIsAskedFor)
{
    Put(kSource, L"a.txt", "a");
    TestContext ctx;
    const std::wstring base = StorePath(L"base.qxf"), moved = StorePath(L"moved.qxf"), diff = StorePath(L"d.qxd");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(base, Letter(kSource), CreateOptions(), ctx));
    // Added after the base was made: b.txt is in the differential and a.txt in the base, so a full
    // restore needs both images.
    Put(kSource, L"b.txt", "b");
    CreateOptions based;
    based.basePath = base;
    ASSERT_EQ(kStatusOk, jobs.CreateImage(diff, Letter(kSource), based, ctx));
    ASSERT_TRUE(::MoveFileW(base.c_str(), moved.c_str()));

    TestContext unanswered;
    EXPECT_EQ(kStatusBaseMissing, jobs.RestoreVolume(diff, VolumeObject(diff, kSource), L"", kTarget, unanswered));
    // Asked once, and a reply of 0 ends the job instead of repeating the question.
    EXPECT_EQ(std::vector<long>{ kAskBaseImage }, unanswered.asked);

    TestContext answered;
    // The reply text carries the new path of the base.
    answered.answers[kAskBaseImage] = { 1, moved };
    EXPECT_EQ(kStatusOk, jobs.RestoreVolume(diff, VolumeObject(diff, kSource), L"", kTarget, answered));
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
}

// The file in the way is not an image, which shows that the question depends on the name being
// taken and not on what the file holds.
TEST_F(DrJobsTest, ExistingImageIsReplacedOnlyWhenAllowed)
{
    Put(kSource, L"a.txt", "a");
    const std::wstring image = StorePath(L"a.qxf");
    Put(kStore, L"a.qxf", "not an image");
    TestContext no;
    EXPECT_EQ(kStatusExists, jobs.CreateImage(image, Letter(kSource), CreateOptions(), no));
    Catalog cat;
    // Still not an image, so the refused job left the old content in place.
    EXPECT_EQ(kStatusNotImage, jobs.GetInformation(image, &cat, nullptr));
    TestContext yes;
    yes.answers[kAskOverwrite] = { 1, L"" };
    EXPECT_EQ(kStatusOk, jobs.CreateImage(image, Letter(kSource), CreateOptions(), yes));
    EXPECT_EQ(kStatusOk, jobs.GetInformation(image, &cat, nullptr));
}

// ---- Disk-image files: sectors.
class DrDiskTest : public DrJobsTest
{
protected:
    void SetUp() override
    {
        DrJobsTest::SetUp();
        // Start and length are in sectors of 512 bytes. The first partition starts at 1 MiB and is
        // 16 MiB long; the second starts at 18 MiB and is 20 MiB long. The volume restores below
        // depend on the second being the larger.
        source = MakeDiskImage(L"src.img", 48ull << 20, { { 2048, 32768, 0x07 }, { 36864, 40960, 0x0C } });
        target = MakeDiskImage(L"dst.img", 64ull << 20, {});
        ASSERT_EQ(kStatusOk, devices.Attach(source, &sourceNumber));
        ASSERT_EQ(kStatusOk, devices.Attach(target, &targetNumber));
    }
    // Selects a whole disk by an id made from the number that Attach gave out, so it can be used
    // only after the disk is attached.
    Selection Disk(uint32_t number, uint16_t kind)
    {
        Selection s;
        s.kind = kind;
        s.diskIds.push_back(L"DRDISK" + std::to_wstring(number));
        return s;
    }
    std::wstring source, target;
    // Set by Attach in SetUp.
    uint32_t sourceNumber = 0, targetNumber = 0;
};

TEST_F(DrDiskTest, PartitionsAreVolumes)
{
    std::vector<ImageObject> disks, volumes;
    devices.Enumerate(&disks, &volumes);
    int parts = 0;
    for (const ImageObject& v : volumes) {
        // The list also holds the volumes of the machine itself, so only those of the attached
        // disk are counted.
        if (v.diskNumber == sourceNumber) {
            ++parts;
            EXPECT_TRUE(v.sector);
        }
    }
    EXPECT_EQ(2, parts);
    for (const ImageObject& d : disks) {
        if (d.diskNumber == sourceNumber) {
            EXPECT_EQ(kTableMbr, d.tableKind);
            EXPECT_EQ(48ull << 20, d.size);
        }
    }
    uint32_t again = 0;
    // The same file cannot be attached twice, and a number that was never given out cannot be
    // detached.
    EXPECT_EQ(kStatusExists, devices.Attach(source, &again));
    EXPECT_EQ(kStatusNotFound, devices.Detach(12345));
}

TEST_F(DrDiskTest, EveryKindRestoresTheDiskSectorEqual)
{
    for (uint16_t kind : { kKindUsedSectors, kKindForensic, kKindForensicDirect }) {
        SCOPED_TRACE(kind);
        TestContext ctx;
        // A name of its own for each kind, so that no round runs into the overwrite question.
        const std::wstring image = StorePath(L"disk" + std::to_wstring(kind) + L".qxf");
        ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Disk(sourceNumber, kind), CreateOptions(), ctx));
        Catalog cat;
        ASSERT_EQ(kStatusOk, jobs.GetInformation(image, &cat, nullptr));
        EXPECT_EQ(kind, cat.kind);
        const ImageObject* disk = nullptr;
        for (const ImageObject& o : cat.objects) {
            if (o.type == 1)
                disk = &o;
        }
        ASSERT_NE(nullptr, disk);
        // 48 blocks for 48 MiB means that a block covers 1 MiB. The used-sectors kind keeps 5 of
        // them, the forensic kinds all 48.
        const size_t blocks = disk->chunks.size();
        if (kind == kKindUsedSectors)
            EXPECT_EQ(5u, blocks) << "blocks that are all zero are left out (the table and four markers stay)";
        else
            EXPECT_EQ(48u, blocks) << "forensic images copy every sector";
        // After the first round the target already equals the source. Without this change a later
        // restore that wrote nothing would still pass. The offset is sector 2048, the start of the
        // first partition.
        FlipByte(target, 1 << 20);  // something to overwrite
        TestContext restore;
        ASSERT_EQ(kStatusOk, jobs.RestoreDisk(image, disk->id, L"DRDISK" + std::to_wstring(targetNumber), {}, restore));
        EXPECT_TRUE(SameBytes(source, target, true));
        EXPECT_EQ(2u, restore.placed.size());
    }
}

TEST_F(DrDiskTest, VolumeRestoreAndRestoreToFile)
{
    TestContext ctx;
    const std::wstring image = StorePath(L"d.qxf");
    ASSERT_EQ(kStatusOk, jobs.CreateImage(image, Disk(sourceNumber, kKindUsedSectors), CreateOptions(), ctx));
    Catalog cat;
    ASSERT_EQ(kStatusOk, jobs.GetInformation(image, &cat, nullptr));
    uint32_t diskId = 0, part2 = 0;
    // Partition numbers count from 1, and the disk itself is a separate object of type 1.
    for (const ImageObject& o : cat.objects) {
        if (o.type == 1)
            diskId = o.id;
        if (o.type == 2 && o.partitionNumber == 2)
            part2 = o.id;
    }
    ASSERT_NE(0u, part2);

    // Restore to a file: a new image of the disk that restores like the first.
    const std::wstring copy = StorePath(L"copy.qxf");
    TestContext toFile;
    ASSERT_EQ(kStatusOk, jobs.RestoreToFile(image, { diskId }, copy, toFile));
    Catalog copied;
    ASSERT_EQ(kStatusOk, jobs.GetInformation(copy, &copied, nullptr));
    // Naming the disk alone brings its partitions along: one disk and two volumes. The restore
    // below takes the first object as the disk, so the order in the copy matters.
    ASSERT_EQ(3u, copied.objects.size());
    TestContext restore;
    ASSERT_EQ(kStatusOk, jobs.RestoreDisk(copy, copied.objects[0].id, L"DRDISK" + std::to_wstring(targetNumber), {}, restore));
    EXPECT_TRUE(SameBytes(source, target, true));

    // The first partition alone onto the restored second partition of the target (larger).
    uint32_t part1 = 0;
    for (const ImageObject& o : cat.objects) {
        if (o.type == 2 && o.partitionNumber == 1)
            part1 = o.id;
    }
    TestContext vol;
    // The target is named by its id, so the letter is 0. It has a second partition only because
    // the disk restore above wrote the partition table. 16 MiB go into 20 MiB.
    EXPECT_EQ(kStatusOk, jobs.RestoreVolume(image, part1, L"DRDISK" + std::to_wstring(targetNumber) + L"-P2", 0, vol));
    // Shares writing as well, since the target is still attached to the device table.
    HANDLE h = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // At most 63 bytes are read, so the last byte stays zero and ends the string.
    char text[64] = {};
    LARGE_INTEGER li;
    // 36864 sectors of 512 bytes are byte 18,874,368, the start of the second partition, where the
    // marker text of the first must now be.
    li.QuadPart = 36864ll * 512;
    DWORD n = 0;
    ::SetFilePointerEx(h, li, NULL, FILE_BEGIN);
    ::ReadFile(h, text, sizeof(text) - 1, &n, NULL);
    ::CloseHandle(h);
    EXPECT_STREQ("partition 1 of src.img", text);

    // A smaller target is refused; so is a file-tree target for sectors.
    TestContext small;
    // The second partition needs 20 MiB and the first on the target has 16.
    EXPECT_EQ(kStatusTargetTooSmall, jobs.RestoreVolume(image, part2, L"DRDISK" + std::to_wstring(targetNumber) + L"-P1", 0, small));
    TestContext mismatch;
    EXPECT_EQ(kStatusKindMismatch, jobs.RestoreVolume(image, part2, L"", kTarget, mismatch));
}

// Swaps the system logon for a function that always fails, so the test needs no real account and
// can see what would have been passed on.
TEST(DrCredentialsTest, LogonFailureIsReportedAndThePasswordWiped)
{
    // Static because a function of a local class cannot use the ordinary locals around it.
    static bool called = false;
    struct Fail
    {
        static BOOL WINAPI Logon(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD, DWORD, PHANDLE token)
        {
            // Compared during the call, while the pointers are valid. It is true only if Set split
            // SHOP\backup at the backslash into domain and user and the password arrived
            // unchanged.
            called = std::wstring(user) == L"backup" && std::wstring(domain) == L"SHOP" && std::wstring(password) == L"s3cret";
            *token = NULL;
            ::SetLastError(ERROR_LOGON_FAILURE);
            return FALSE;
        }
    };
    // The function is set for the whole process, so the earlier one is kept and put back after the
    // checks.
    const LogonFunction old = Credentials::SetLogonFunction(&Fail::Logon);
    Credentials creds;
    creds.Set(L"SHOP\\backup", L"s3cret");
    EXPECT_EQ(kStatusLogonFailure, creds.Logon());
    EXPECT_TRUE(called);
    EXPECT_EQ(NULL, creds.Token());
    Credentials::SetLogonFunction(old);
    std::wstring secret = L"password";
    Wipe(secret);
    EXPECT_TRUE(secret.empty());
}
