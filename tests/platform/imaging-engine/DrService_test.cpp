// The imaging engine as a Windows service across processes: installation, every slot the tool
// calls, records in both directions, events and answers, abort, and a killed client.
#include <gtest/gtest.h>
#include <olectl.h>
#include <string>
#include <thread>
#include "DrDiagCodes.h"
#include "DrTestDrives.h"
#include "DrTestSink.h"
#include "TestFiles.h"
#include "TestBudgets.h"
#include "TestProcess.h"
#include "TestWait.h"
#include "VyxComServer.h"
#include "drdiag.h"

using namespace drtest;

namespace {

const wchar_t kServiceName[] = L"Disaster Recovery Imaging";

// Gives 0 when no such service exists, which is how TearDownTestSuite recognises that the removal
// worked.
DWORD ServiceState()
{
    return vyxtest::ServiceState(kServiceName);
}

// CLSCTX_LOCAL_SERVER admits no in-process server, so the pointer returned leads to another
// process and each record passed through it is marshalled.
template <typename T>
HRESULT Create(REFCLSID clsid, REFIID iid, T** pp)
{
    return ::CoCreateInstance(clsid, NULL, CLSCTX_LOCAL_SERVER, iid, reinterpret_cast<void**>(pp));
}

// Owns one COM reference and releases it on destruction. The address operator hands out the raw
// pointer for an out parameter without releasing what is held, so the pointer must be null at that
// moment or the old reference is lost.
template <typename T>
struct Ref
{
    T* p = nullptr;
    ~Ref() { if (p) p->Release(); }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
};

// Strings that come back from a COM call belong to the caller and sit in COM's task memory.
// CoTaskMemFree ignores null, so an empty string needs no check. The record keeps its stale
// pointer afterwards and must not be freed again.
void FreeStr(DR_STRING& s)
{
    ::CoTaskMemFree(s.Buffer);
}

// One installation of the service serves the whole suite, while the drives, the COM objects and
// the sink are set up anew for each test. Whatever stands on the source, target and store drives
// is deleted before and after each test.
class DrServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0u, RunEngine(L"/service"));
        // The state is asked once, without waiting, so the service must already be running when
        // the installing program returns.
        ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(0u, RunEngine(L"/unregserver"));
        EXPECT_EQ(0u, ServiceState()) << "the service is removed";
        HKEY key = NULL;
        // Removal has to take the class registration along with the service. The open is expected
        // to fail, so there is no key to close.
        EXPECT_NE(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{5429A6EC-6DB9-403D-993A-B10394AAA781}", 0, KEY_READ, &key));
    }
    void SetUp() override
    {
        // In the multithreaded apartment the engine's calls to the sink arrive on other threads,
        // so events and questions get through while the test thread is blocked in a job call.
        // SUCCEEDED also admits S_FALSE, which means that COM was already initialised on this
        // thread.
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(NULL, COINIT_MULTITHREADED)));
        // Emptied here as well as in TearDown, because a run that was broken off may have left
        // files behind.
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
        ASSERT_EQ(S_OK, Create(CLSID_DrDevice, IID_IDrDevice, &device));
        ASSERT_EQ(S_OK, Create(CLSID_DrJob, IID_IDrJob, &job));
        ASSERT_EQ(S_OK, job->ActivateLocalEngine());
        ASSERT_EQ(S_OK, job->Start());
        ASSERT_EQ(S_OK, ConnectSink(&sink, &output.p, &point.p, &cookie));
    }
    void TearDown() override
    {
        // The pointer is null when SetUp failed before the sink was connected, or when a test
        // dropped the connection itself. There is nothing to disconnect then.
        if (point.p)
            point->Unadvise(cookie);
        Empty(kSource);
        Empty(kTarget);
        Empty(kStore);
        ::CoUninitialize();
    }

    // Slot 21 with one volume chosen by its drive letter.
    HRESULT ImageLetter(wchar_t letter, const std::wstring& image, USHORT kind, USHORT compress, ULONG flags, LONG* status)
    {
        // The selection points at this local record, which must outlive the call. Zeroing both
        // records leaves the pointers and counts that are not set here null or 0 for the
        // marshaller.
        DR_VOLUME vol = {};
        vol.DriveLetter = letter;
        DR_SELECTION sel = {};
        sel.ImageKind = kind;
        sel.VolumeCount = 1;
        sel.Volumes = &vol;
        DR_STRING path = Str(image), empty = {};
        return job->CreateImage(kind, compress, 0, 0, 2, &path, &sel, &empty, &empty, 0, 0, flags, status);
    }
    // Gives null when the call fails, with the reason in status. A record that is returned belongs
    // to the caller, who passes it to FreeInfo.
    DR_IMAGE_INFO* Info(const std::wstring& image, LONG* status)
    {
        DR_STRING path = Str(image);
        DR_IMAGE_INFO* info = NULL;
        const HRESULT hr = job->GetImageInformation(2, &path, &info, status);
        return SUCCEEDED(hr) ? info : NULL;
    }
    static void FreeInfo(DR_IMAGE_INFO* info)
    {
        if (!info)
            return;
        // Inner allocations go before the array that holds their pointers, and the record itself
        // goes last. In the other order the pointers would be read from freed memory.
        for (ULONG i = 0; i < info->VolumeCount; ++i) {
            FreeStr(info->Volumes[i].Volume.Identifier);
            FreeStr(info->Volumes[i].Volume.Path);
            FreeStr(info->Volumes[i].Volume.Label);
            ::CoTaskMemFree(info->Volumes[i].Volume.Extents);
            // The file system array can be null. Its first element must not be touched then,
            // though freeing the null array itself does no harm.
            if (info->Volumes[i].Volume.FileSystems)
                FreeStr(info->Volumes[i].Volume.FileSystems[0].Name);
            ::CoTaskMemFree(info->Volumes[i].Volume.FileSystems);
        }
        for (ULONG i = 0; i < info->DiskCount; ++i) {
            FreeStr(info->Disks[i].Disk.Identifier);
            FreeStr(info->Disks[i].Disk.Model);
            FreeStr(info->Disks[i].Disk.Path);
            ::CoTaskMemFree(info->Disks[i].Disk.Partitions);
        }
        ::CoTaskMemFree(info->Volumes);
        ::CoTaskMemFree(info->Disks);
        FreeStr(info->ImagePath);
        FreeStr(info->BasePath);
        FreeStr(info->ImageId);
        ::CoTaskMemFree(info);
    }
    // Restores one object of an image onto a drive. The object id has to come from the information
    // of that same image, so callers run Info first. The job points to the target, which points to
    // the volume and the id array; all are locals that last until the call returns.
    HRESULT RestoreVolume(const std::wstring& image, ULONG objectId, wchar_t letter, LONG* status)
    {
        DR_VOLUME target = {};
        target.DriveLetter = letter;
        ULONG ids[1] = { objectId };
        DR_RESTORE_TARGET t = {};
        t.Volume = &target;
        t.ObjectCount = 1;
        t.ObjectIds = ids;
        DR_RESTORE_JOB rj = {};
        rj.ImageKind = 1;
        rj.TargetCount = 1;
        rj.Targets = &t;
        DR_STRING path = Str(image), empty = {};
        return job->Restore(2, &path, &rj, &empty, status);
    }

    Ref<IDrDevice> device;
    Ref<IDrJob> job;
    Ref<IDrOutput> output;
    Ref<IConnectionPoint> point;
    // Belongs to the connection made through point, and is needed to undo it.
    DWORD cookie = 0;
    // A plain member that dies with the fixture, so TearDown disconnects it while it still exists.
    TestSink sink;
};

}  // namespace

// Nested arrays, optional arrays and counted strings must arrive whole from the other process, and
// the test frees each piece as their new owner.
TEST_F(DrServiceTest, DevicesCrossWithTheirRecords)
{
    ULONG count = 0;
    DR_VOLUME* vols = NULL;
    ASSERT_EQ(S_OK, device->EnumVolumes(1, &count, &vols));
    bool sawSource = false, sawC = false;
    for (ULONG i = 0; i < count; ++i) {
        // Length counts characters, and the text is built from it instead of relying on a
        // terminator.
        const std::wstring id(vols[i].Identifier.Buffer, vols[i].Identifier.Length);
        if (vols[i].DriveLetter == kSource) {
            sawSource = true;
            EXPECT_EQ(std::wstring(L"R:\\"), std::wstring(vols[i].Path.Buffer, vols[i].Path.Length));
            EXPECT_NE(0, vols[i].Flags & drdiag::kVolumeLetter);
            // An ASSERT, because the next line reads the first extent and must not do so when
            // there is none.
            ASSERT_EQ(1u, vols[i].ExtentCount);
            EXPECT_EQ(0u, vols[i].Extents[0].DiskNumber);
            EXPECT_FALSE(id.empty());
        }
        if (vols[i].DriveLetter == L'C') {
            sawC = true;
            // The mask drops the other flags, so the check demands both of these bits and says
            // nothing about the rest.
            EXPECT_EQ(drdiag::kVolumeInUse | drdiag::kVolumeWindows, vols[i].Flags & (drdiag::kVolumeInUse | drdiag::kVolumeWindows));
        }
        FreeStr(vols[i].Identifier);
        FreeStr(vols[i].Path);
        FreeStr(vols[i].Label);
        ::CoTaskMemFree(vols[i].Extents);
        if (vols[i].FileSystems)
            FreeStr(vols[i].FileSystems[0].Name);
        ::CoTaskMemFree(vols[i].FileSystems);
    }
    ::CoTaskMemFree(vols);
    EXPECT_TRUE(sawSource);
    EXPECT_TRUE(sawC);

    // An attached disk-image file is a disk with its partitions.
    const std::wstring file = MakeDiskImage(L"attach.img", 8ull << 20, { { 2048, 4096, 0x07 }, { 6144, 8192, 0x83 } });
    DR_STRING path = Str(file);
    ULONG number = 0;
    LONG status = -1;
    ASSERT_EQ(S_OK, device->AttachDiskImage(&path, &number, &status));
    EXPECT_EQ(0, status);
    DR_DISK* disks = NULL;
    ASSERT_EQ(S_OK, device->EnumDrives(1, &count, &disks));
    bool sawDisk = false;
    for (ULONG i = 0; i < count; ++i) {
        // The number that the attach call returned picks out the file among the machine's real
        // disks.
        if (disks[i].DiskNumber == number) {
            sawDisk = true;
            EXPECT_EQ(8ull << 20, disks[i].Size);
            EXPECT_EQ(drdiag::kBusFile, disks[i].BusType);
            EXPECT_EQ(1, disks[i].Present);
            ASSERT_EQ(2u, disks[i].PartitionCount);
            // The second partition starts at sector 6144, right after the first (2048 + 4096).
            // With 512-byte sectors that is byte 3145728.
            EXPECT_EQ(6144ull * 512, disks[i].Partitions[1].StartOffset);
            EXPECT_EQ(0x83u, disks[i].Partitions[1].Type);
            EXPECT_EQ(std::wstring(L"Disk image"), std::wstring(disks[i].Model.Buffer, disks[i].Model.Length));
        }
        FreeStr(disks[i].Identifier);
        FreeStr(disks[i].Model);
        FreeStr(disks[i].Path);
        ::CoTaskMemFree(disks[i].Partitions);
    }
    ::CoTaskMemFree(disks);
    EXPECT_TRUE(sawDisk);
    // Undoes the attach, so that the disk does not stay behind for the next test.
    EXPECT_EQ(S_OK, device->DetachDiskImage(number, &status));

    WCHAR* letters = NULL;
    ASSERT_EQ(S_OK, device->GetFreeDriveLetters(&count, &letters));
    // A letter in use must not be offered as free; C: and the source drive are two that are
    // certainly taken.
    for (ULONG i = 0; i < count; ++i) {
        EXPECT_NE(L'C', letters[i]);
        EXPECT_NE(kSource, letters[i]);
    }
    ::CoTaskMemFree(letters);
    EXPECT_EQ(S_OK, device->SelectDeviceKind(2, &status));
    // The reserved slot can be called across processes and refuses with a plain answer.
    EXPECT_EQ(E_NOTIMPL, device->Reserved7());
}

// One chain of jobs in which later steps use the files and object ids of earlier ones. That is why
// those steps are asserted: going on after a failure would only give misleading errors.
TEST_F(DrServiceTest, ImageVerifyRestoreAndRestoreToFileOverCom)
{
    // The source holds a name outside ASCII, a read-only file of 2 MiB and an empty folder.
    // CompareTrees would report the loss of the name, the attribute or the folder.
    Put(kSource, L"docs\\\u00e9t\u00e9.txt", "summer");
    Put(kSource, L"data.bin", std::string(2 << 20, 'q'), FILE_ATTRIBUTE_READONLY);
    MakeFolder(kSource, L"empty");
    const std::wstring image = StorePath(L"com.qxf");
    LONG status = -1;
    ASSERT_EQ(S_OK, ImageLetter(kSource, image, 1, 1, 12, &status));  // compressed, verified
    EXPECT_EQ(0, status);
    const std::vector<LONG> events = sink.Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), drdiag::kEventProgress));
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), drdiag::kEventVerifyProgress));

    DR_IMAGE_INFO* info = Info(image, &status);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1u, info->VolumeCount);
    EXPECT_EQ(1, info->ImageKind);
    EXPECT_EQ(kSource, info->Volumes[0].Volume.DriveLetter);
    const ULONG objectId = info->Volumes[0].ObjectId;
    FreeInfo(info);

    // The target holds other data: the engine asks, and the answer text travels back.
    Put(kTarget, L"stale.txt", "stale");
    // Must be in place before the restore starts, because the question arrives while the call
    // below is still running.
    sink.answers[drdiag::kAskClearTarget] = { 1, L"CLEAR" };
    // Forgets what the imaging reported, so that the question and the placed object counted below
    // belong to this restore.
    sink.Clear();
    ASSERT_EQ(S_OK, RestoreVolume(image, objectId, kTarget, &status)) << std::hex << status;
    EXPECT_EQ(0, status);
    // Comparing the whole list shows that the question came exactly once and that no other was
    // asked.
    EXPECT_EQ(std::vector<LONG>{ drdiag::kAskClearTarget }, sink.asked);
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));
    const std::vector<std::wstring> placed = sink.TextsOf(drdiag::kEventObjectPlaced);
    ASSERT_EQ(1u, placed.size());
    // Position 0 means that the text begins with the object's id and an at sign; for object 3 it
    // would begin with "3@".
    EXPECT_EQ(0u, placed[0].find(std::to_wstring(objectId) + L"@")) << Narrow(placed[0]);

    // C: is never a restore target.
    EXPECT_EQ(E_FAIL, RestoreVolume(image, objectId, L'C', &status));
    EXPECT_EQ(drdiag::kStatusTargetInUse, status);

    // Restore to a file, read back and restored.
    ULONG ids[1] = { objectId };
    // Names the object to take out of the first image. The job then writes it into a new image
    // file instead of onto a volume.
    DR_FILE_ENTRY entry = {};
    entry.Form = 2;
    entry.ImagePath = Str(image);
    entry.ObjectCount = 1;
    entry.ObjectIds = ids;
    DR_FILE_JOB fj = {};
    fj.ImageKind = 1;
    fj.EntryCount = 1;
    fj.Entries = &entry;
    fj.Form = 2;
    const std::wstring copy = StorePath(L"copy.qxf");
    DR_STRING target = Str(copy), empty = {};
    ASSERT_EQ(S_OK, job->RestoreToFile(0, 0, 2, &target, &fj, &empty, &empty, 0, 0, 0, &status));
    info = Info(copy, &status);
    ASSERT_NE(nullptr, info);
    // Read again from the copy, since nothing here promises that an object keeps its id in a new
    // image.
    const ULONG copyId = info->Volumes[0].ObjectId;
    FreeInfo(info);
    // The first restore left a matching tree on the target. Without emptying it, the comparison
    // below would succeed even if the copy restored nothing.
    Empty(kTarget);
    ASSERT_EQ(S_OK, RestoreVolume(copy, copyId, kTarget, &status));
    EXPECT_EQ(std::vector<std::string>(), CompareTrees(kSource, kTarget));

    // Based on the first image; then a damaged image fails its verify.
    Put(kSource, L"docs\\new.txt", "new");
    DR_VOLUME vol = {};
    vol.DriveLetter = kSource;
    DR_SELECTION sel = {};
    sel.ImageKind = 1;
    sel.VolumeCount = 1;
    sel.Volumes = &vol;
    const std::wstring diff = StorePath(L"diff.qxd");
    DR_STRING base = Str(image), diffPath = Str(diff);
    // The base path goes in first and the new image's path later. The file added just above makes
    // the source differ from that base.
    ASSERT_EQ(S_OK, job->CreateBasedImage(2, &base, &empty, 0, 0, 2, &diffPath, &sel, &empty, &empty, 0, 0, 4, &status));
    info = Info(diff, &status);
    ASSERT_NE(nullptr, info);
    // An image made on a base is marked by flag 1 and names the base by the path it was given.
    EXPECT_EQ(1u, info->Flags);
    EXPECT_EQ(image, std::wstring(info->BasePath.Buffer, info->BasePath.Length));
    FreeInfo(info);
    DR_STRING verifyPath = Str(image);
    // The undamaged image has to pass first, so that the failure further down can be put down to
    // the flipped byte.
    EXPECT_EQ(S_OK, job->VerifyImage(2, &verifyPath, &status));
    FlipByte(image, 200);
    EXPECT_EQ(E_FAIL, job->VerifyImage(2, &verifyPath, &status));
    EXPECT_EQ(drdiag::kStatusDamaged, status);
}

// Refusals come in two forms: E_INVALIDARG as the answer of the call itself, and E_FAIL with the
// reason in status. Steps that are not carried out answer S_FALSE, which is a success code, so
// these results are compared exactly and not through SUCCEEDED.
TEST_F(DrServiceTest, BadInputIsRefused)
{
    LONG status = 0;
    DR_SELECTION sel = {};
    const std::wstring x = StorePath(L"x.qxf");
    DR_STRING path = Str(x), empty = {};
    // The selection is all zeros, so it names no volume to image.
    EXPECT_EQ(E_FAIL, job->CreateImage(1, 0, 0, 0, 2, &path, &sel, &empty, &empty, 0, 0, 4, &status));
    EXPECT_EQ(drdiag::kStatusBadArgument, status);
    DR_RESTORE_JOB rj = {};
    // A job without targets is refused before there is a status worth checking.
    EXPECT_EQ(E_INVALIDARG, job->Restore(2, &path, &rj, &empty, &status));
    DR_IMAGE_INFO* none = NULL;
    EXPECT_EQ(E_INVALIDARG, job->GetImageInformation(2, &empty, &none, &status));
    Ref<IDrMir> mir;
    ASSERT_EQ(S_OK, Create(CLSID_DrMir, IID_IDrMir, &mir));
    ASSERT_EQ(S_OK, mir->ActivateLocalEngine(0, 0));
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    // Asked from the system, so the test holds wherever Windows is installed.
    const std::wstring windowsText = windows;
    DR_STRING running = Str(windowsText);
    EXPECT_EQ(E_FAIL, mir->ReplaceHAL(&running, &status)) << "the running system's Windows folder is never changed";
    EXPECT_EQ(drdiag::kStatusTargetInUse, status);
    // A restored Windows folder on a test drive: its offline SYSTEM hive gets the storage drivers'
    // boot start; the HAL and the set-up are not done, and the steps say so.
    ASSERT_TRUE(drtest::PutSystemHive(kTarget, L"Windows\\system32\\config\\system",
                                      { { L"atapi", 3 }, { L"msahci", 0 }, { L"iaStorV", 4 }, { L"Tcpip", 2 } }));
    const std::wstring hive = L"S:\\Windows\\system32\\config\\system";
    const std::wstring restoredText = L"S:\\Windows\\";
    DR_STRING restored = Str(restoredText);
    // Reset before the call, so that a value left by an earlier step cannot satisfy the check
    // below.
    status = 0;
    EXPECT_EQ(S_FALSE, mir->ReplaceHAL(&restored, &status));
    EXPECT_EQ(drdiag::kStatusStepNotDone, status);
    status = -1;
    EXPECT_EQ(S_OK, mir->AssumeDevices(&restored, &status)) << std::hex << status;
    EXPECT_EQ(drdiag::kStatusOk, status);
    // Start values 3 (on demand), 0 (boot) and 4 (disabled) must all end as 0, while Tcpip keeps
    // its 2 (automatic).
    EXPECT_EQ(0u, drtest::HiveServiceStart(hive, L"atapi"));
    EXPECT_EQ(0u, drtest::HiveServiceStart(hive, L"msahci"));
    EXPECT_EQ(0u, drtest::HiveServiceStart(hive, L"iaStorV"));
    EXPECT_EQ(2u, drtest::HiveServiceStart(hive, L"Tcpip")) << "not a storage driver: left as it was";
    EXPECT_EQ(3u, drtest::HiveServiceStart(hive + L".premir", L"atapi")) << "the hive as it was, kept beside it";
    DR_MIR_SETUP setup = {};
    setup.WindowsFolder = restored;
    status = 0;
    EXPECT_EQ(S_FALSE, mir->ActivateSetup(&setup, &status));
    EXPECT_EQ(drdiag::kStatusStepNotDone, status);
    // Read after the three steps, because a single log holds the lines of each of them.
    const std::string mirLog = vyxtest::ReadBytes(L"S:\\Windows\\system32\\drmir.log");
    EXPECT_NE(std::string::npos, mirLog.find("ReplaceHAL: not done\r\n"));
    // ControlSet001 is the set that PutSystemHive fills and marks as current.
    EXPECT_NE(std::string::npos, mirLog.find("ControlSet001\\Services\\atapi: Start 3 -> 0\r\n"));
    EXPECT_EQ(std::string::npos, mirLog.find("msahci")) << "already started at boot: unchanged";
    EXPECT_NE(std::string::npos, mirLog.find("ActivateSetup: not done\r\n"));
    // A file that is no hive this platform can load: the step is not done and says so.
    Put(kTarget, L"Windows\\system32\\config\\system", "no hive");
    status = 0;
    EXPECT_EQ(S_FALSE, mir->AssumeDevices(&restored, &status));
    EXPECT_EQ(drdiag::kStatusStepNotDone, status);
    EXPECT_EQ("no hive", vyxtest::ReadBytes(hive)) << "nothing written";
}

TEST_F(DrServiceTest, AbortEndsTheJobAndRemovesTheImage)
{
    // A sparse file of 6 GiB takes hardly any room on the drive, yet keeps the job busy long
    // enough to be aborted midway.
    PutSparse(kSource, L"huge.bin", 6ull << 30, { { 0, "start" } });
    // A borrowed pointer without a reference of its own. The fixture holds the object for longer
    // than the handler is in place.
    IDrOutput* out = output.p;
    sink.onInform = [out](LONG code, LONG value) {
        // Waits for progress of at least 1, so the abort hits a job that is under way. It is sent
        // from inside the event, while the test thread is still blocked in ImageLetter.
        if (code == drdiag::kEventProgress && value >= 1)
            out->Abort();
    };
    const std::wstring image = StorePath(L"abort.qxf");
    LONG status = 0;
    EXPECT_EQ(E_ABORT, ImageLetter(kSource, image, 1, 0, 4, &status));
    EXPECT_EQ(drdiag::kStatusAborted, status);
    // The handler must not abort anything after this job.
    sink.onInform = nullptr;
    EXPECT_FALSE(FileExists(image));
    // The killed-client test shows that a running job writes under this name, so both names have
    // to be gone.
    EXPECT_FALSE(FileExists(image + L".part"));
}

TEST_F(DrServiceTest, AKilledClientEndsTheJobAndLeavesNoImage)
{
    PutSparse(kSource, L"huge.bin", 8ull << 30, { { 0, "start" } });
    const std::wstring image = StorePath(L"killed.qxf"), marker = StorePath(L"client-started");
    // Only the client's sink is connected: its loss is the client's.
    point->Unadvise(cookie);
    // Released by hand and set to null, so that neither TearDown nor the destructor uses the
    // connection again.
    point.p->Release();
    point.p = nullptr;
    // Both paths are quoted, so that a space in one would not split it into two arguments.
    HANDLE client = vyxtest::StartProgram(vyxtest::TestFolder() + L"\\drdiag_test_client.exe", L"\"" + image + L"\" \"" + marker + L"\"");
    ASSERT_TRUE(client != NULL);
    // The wait also ends when the client exits, so an early failure is not sat out for the full 60
    // seconds. The marker file then tells the two endings apart.
    const bool started = vyxtest::PumpUntil([&] { return FileExists(marker) || ::WaitForSingleObject(client, 0) == WAIT_OBJECT_0; }, 60000);
    // Stays STILL_ACTIVE while the client runs; any other value in the message below means that it
    // ended by itself.
    DWORD clientCode = STILL_ACTIVE;
    ::GetExitCodeProcess(client, &clientCode);
    ASSERT_TRUE(started && FileExists(marker)) << "the client's job reported progress (the client's exit code "
                                               << clientCode << ": " << vyxtest::ReadBytes(marker + L".why") << ")";
    EXPECT_TRUE(FileExists(image + L".part"));
    ::TerminateProcess(client, 9);
    ::WaitForSingleObject(client, 10000);
    ::CloseHandle(client);
    // The engine learns of the lost client in its own time, so the removal is polled for and not
    // expected at once.
    EXPECT_TRUE(vyxtest::PumpUntil([&] { return !FileExists(image + L".part"); }, 60000)) << "the unfinished image is removed";
    EXPECT_FALSE(FileExists(image));
    // The engine takes the next job.
    Put(kSource, L"small.txt", "small");
    ::DeleteFileW((Root(kSource) + L"huge.bin").c_str());
    LONG status = -1;
    // Success here shows that the lost client's job no longer occupies the engine. The huge file
    // was deleted just before, which keeps this job short.
    EXPECT_EQ(S_OK, ImageLetter(kSource, StorePath(L"next.qxf"), 1, 0, 4, &status));
}

// Under Wine, a server that mends the registration its dead process left restarts rpcss, which
// empties COM's class table: the engine's service, running meanwhile, is started again, so that
// new clients find it instead of waiting 30 s for a class that is gone (E_NOINTERFACE).
TEST_F(DrServiceTest, TheEngineIsFoundAfterAnotherServerRestartsTheClassTable)
{
    if (!VyxRunsOnWine())
        GTEST_SKIP() << "Windows never restarts its class table";
    // No service has this name, so the call has nothing to start under it and gives false,
    // although the class table was restarted.
    const wchar_t kMendingServer[] = L"Another server's service";
    EXPECT_FALSE(VyxRestartClassTable(kMendingServer, vyxtest::budget::kServiceStateMs)) << "no such service runs again";
    // The engine's service must be running again by the time the call returns.
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ServiceState());
    // The fixture's objects lived in the process that was stopped.
    for (IUnknown** p : { reinterpret_cast<IUnknown**>(&point.p), reinterpret_cast<IUnknown**>(&output.p),
                          reinterpret_cast<IUnknown**>(&device.p), reinterpret_cast<IUnknown**>(&job.p) }) {
        (*p)->Release();
        *p = nullptr;
    }
    // The old pointers were released and set to null above, so the new ones can be stored here.
    // The output and the connection point stay null: the job below runs without a sink, and
    // TearDown has nothing to disconnect.
    ASSERT_EQ(S_OK, Create(CLSID_DrDevice, IID_IDrDevice, &device));
    ASSERT_EQ(S_OK, Create(CLSID_DrJob, IID_IDrJob, &job));
    ASSERT_EQ(S_OK, job->ActivateLocalEngine());
    ASSERT_EQ(S_OK, job->Start());
    Put(kSource, L"small.txt", "small");
    LONG status = -1;
    EXPECT_EQ(S_OK, ImageLetter(kSource, StorePath(L"after.qxf"), 1, 0, 4, &status));
    EXPECT_TRUE(FileExists(StorePath(L"after.qxf")));
}
