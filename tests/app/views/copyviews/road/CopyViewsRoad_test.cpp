// The user's road through the Device, Copy and Logs tabs against the real engine service over
// COM: a folder device added through the add-device dialog and the device library, a copy job
// run from the Copy view to it, and the copy's log listed, opened and deleted in the Logs view.
#include "CopyViewsTestSupport.h"
#include "AppUtils.h"
#include "CCopyView.h"
#include "CDeviceDialogs.h"
#include "CDeviceView.h"
#include "CLogsView.h"
#include "TestFiles.h"
#include "VyxEngineCodes.h"

using backuptest::TestTree;

namespace {

// The names are in an unnamed namespace, so this recorder is separate from the same-named one of
// the Logs view's own tests.
std::vector<std::wstring> g_opened;
BOOL RecordOpen(LPCTSTR lpszAddress)
{
    g_opened.push_back(lpszAddress);
    return TRUE;
}

// Adds nothing to the shared fixture but a suite name of its own; the views are made in the test.
class CopyViewsRoadTest : public copytest::ViewsTest
{
};

} // namespace

TEST_F(CopyViewsRoadTest, AddADeviceCopyToItAndReadTheCopysLog)
{
    CDeviceView* pDevices = new CDeviceView;
    CCopyView* pCopy = new CCopyView;
    CLogsView* pLogs = new CLogsView;
    ASSERT_TRUE(m_pFrame->AddView(pCopy));
    ASSERT_TRUE(m_pFrame->AddView(pLogs));
    ASSERT_TRUE(m_pFrame->AddView(pDevices));

    // The Device tab: a folder device through the dialogs.
    TestTree target;
    const std::wstring folder = target.Root();
    // Noted in the fixture before the dialog adds the device, so the folder is on record even if a
    // later assertion ends the test.
    m_addedDevices.push_back(folder);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_DEVICE));
    // The library's answer has to be ready before the Add button is clicked, because the dialogs
    // run inside that click.
    AnswerDeviceLibrary({folder});
    const std::wstring folderType = FolderTypeName();
    {
        // The driver's function works the modal dialog while the click on Add below is still
        // waiting for it to close.
        vyxtest::ModalDriver driver([&](CWnd* pDlg) {
            EXPECT_TRUE(vyxtest::SelectString(pDlg->m_hWnd, IDC_ADD_DEVICE_TYPE, folderType));
            vyxtest::Click(pDlg->m_hWnd, IDOK);
        });
        vyxtest::Click(pDevices->GetSafeHwnd(), IDC_DEVICE_ADD);
        EXPECT_FALSE(driver.TimedOut());
    }
    JBR_DEVICE device = {};
    // Besides proving that the device exists, this fills in the class id, device id and name that
    // the copy job needs.
    ASSERT_TRUE(FindDevice(folder, &device)) << "the service holds the new device";
    bool bListed = false;
    for (int i = 0; i < pDevices->List().GetItemCount(); i++)
        bListed = bListed || _wcsicmp(pDevices->List().GetItemText(i, 0), folder.c_str()) == 0;
    EXPECT_TRUE(bListed) << "the Device view lists it";
    Shot(pDevices->GetSafeHwnd(), L"devices");

    // The Copy tab: a folder copied to the device.
    TestTree source;
    source.File(L"one.txt", 4000);
    source.File(L"two\\three.txt", 9000);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_COPY));
    pCopy->Pane().Pane().Script().Select(source.Root().c_str());
    // A reference: the device fields set below go straight into the view's own script.
    CJobScript& job = pCopy->Script();
    job.DeviceClassId = device.classId;
    job.DeviceId = device.deviceId;
    job.DeviceName = device.name;
    job.DeviceUnit = device.name;
    // The fields were written past the view's controls, so the shown device text has to be brought
    // up to date by hand.
    pCopy->UpdateDeviceText();
    {
        vyxtest::MessageBoxAnswerer boxes(IDOK);
        vyxtest::Click(pCopy->GetSafeHwnd(), IDC_COPY_RUN_NOW);
        EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : vyxtest::U8(boxes.Boxes()[0].text));
    }
    // Shows that a job was started. Without this check an idle engine could pass the wait below
    // with nothing copied.
    ASSERT_FALSE(pCopy->LastRunScript().IsEmpty());
    EXPECT_TRUE(vyxtest::WaitUntil([&] { return Idle(); }, vyxtest::budget::kJobMs, "the copy's end"));
    // Takes the last part of the source path with its backslash: a source C:\x\src copied to
    // D:\dev is looked for in D:\dev\src.
    const std::wstring copied = folder + source.Root().substr(source.Root().rfind(L'\\'));
    EXPECT_EQ(vyxtest::ReadBytes(source / L"one.txt"), vyxtest::ReadBytes(copied + L"\\one.txt"));
    EXPECT_EQ(vyxtest::ReadBytes(source / L"two\\three.txt"), vyxtest::ReadBytes(copied + L"\\two\\three.txt"));

    // The Logs tab: the copy's log, newest first, opened and deleted.
    g_opened.clear();
    VYX_OPEN_ADDRESS pfnOld = SetOpenAddressRoutine(RecordOpen);
    ASSERT_TRUE(m_pFrame->ActivateViewById(VIEW_LOGS));
    pLogs->Refresh();
    ASSERT_FALSE(pLogs->HasNoLogs());
    // Read before the deletion, since the row is gone afterwards and the id is needed to ask the
    // service.
    const long nLogId = static_cast<long>(pLogs->List().GetItemData(0));
    EXPECT_EQ(Txt(IDS_LOGS_TYPE_COPY), std::wstring(pLogs->List().GetItemText(0, 0)));
    EXPECT_EQ(L"0", std::wstring(pLogs->List().GetItemText(0, 3))) << "no errors";
    EXPECT_EQ(L"2", std::wstring(pLogs->List().GetItemText(0, 6))) << "two files copied";
    Shot(pLogs->GetSafeHwnd(), L"logs");
    pLogs->List().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_TRUE(pLogs->OpenSelectedLog());
    // Has to be fatal, as the next line reads the first entry.
    ASSERT_EQ(1u, g_opened.size());
    EXPECT_NE(std::string::npos, vyxtest::ReadBytes(g_opened[0]).find("Copy")) << "the copy's log file";
    {
        vyxtest::MessageBoxAnswerer boxes(IDYES);
        EXPECT_TRUE(pLogs->DeleteSelectedLogs());
    }
    SetOpenAddressRoutine(pfnOld);
    wchar_t path[4096] = L"";
    EXPECT_NE(0u, Engine()->JbrGetLogName(nLogId, path)) << "the service deleted the log";
    // Looks for the one id and does not demand an empty list, so logs of other jobs would not
    // disturb the check.
    for (int i = 0; i < pLogs->List().GetItemCount(); i++)
        EXPECT_NE(nLogId, static_cast<long>(pLogs->List().GetItemData(i)));
}
