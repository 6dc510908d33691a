#pragma once
// Writing the boot image: the media page lists this computer's USB disks and CD/DVD drives (never
// a disk holding a volume in use, so never the system disk) and writes the work folder's ISO tree
// onto a USB disk with diskpart and xcopy after the user agreed to erase it, or burns
// "DRBoot.iso" onto a CD/DVD; DlgMakAIK burns any ISO file. Both burn through CdDvdWriter,
// which finds a drive's address with "cdrecord -scanbus" and runs cdrecord through small batch
// files. Every program's exit code counts.
#include <afxcmn.h>
#include <afxdialogex.h>
#include <string>
#include "StyleText.h"
#include "drdiag.h"
#include "BootPageMakImage.h"

class DlgBootMediaSheet;

class CdDvdWriter
{
public:
    CdDvdWriter() = default;
    CdDvdWriter(const CdDvdWriter&) = delete;
    CdDvdWriter& operator=(const CdDvdWriter&) = delete;

    // Fills a list from the engine: CD/DVD drives (item data: the disk record) and, unless
    // bOpticalOnly, USB disks by their first volume (item data: the volume record).
    void FillDeviceList(CListCtrl& list, bool bOpticalOnly);
    // The cdrecord address of a drive by its name ("" when no line of the device list has it).
    bool FindDeviceAddress(const std::wstring& deviceName, std::wstring& address);
    bool Burn(const std::wstring& deviceName, const std::wstring& isoPath, const std::wstring& workingFolder);
    // The list's one column and style.
    static void SetUpList(CListCtrl& list);
    // The disk a volume record lies on (NULL when the engine listed none).
    const DR_DISK* DiskOf(const DR_VOLUME* pVolume) const;
    // Whether a text may go into a batch file unchanged ('%' would expand there).
    static bool SafeForBatch(const std::wstring& text);

private:
    bool RunBatch(const std::wstring& name, const std::wstring& line);
    DeviceList m_devices;  // the records the list's items point to
    std::wstring m_workingFolder;
};

class BootPageMakMedia : public BootPage
{
public:
    explicit BootPageMakMedia(DlgBootMediaSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void FillOnce(bool bForce);
    void ClearFilled() { m_bFilled = false; m_bWritten = false; }
    bool HasWritten() const { return m_bWritten; }
    int GetResult() const { return m_nResult; }
    CListCtrl& GetList() { return m_list; }
    // The write of Next (the selected item).
    void Write();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool WriteUsb(const DR_VOLUME* pVolume);
    void Close(bool bWithText);
    void ShowStatus(UINT nText);
    CListCtrl m_list;
    CdDvdWriter m_writer;
    StyleText m_title;
    bool m_bFilled, m_bWritten;
    int m_nResult;
};

class DlgMakAIK : public CDialogEx
{
public:
    explicit DlgMakAIK(CWnd* pParent = NULL);
    void SetIsoPath(const std::wstring& path) { m_isoPath = path; }
    int GetResult() const { return m_nResult; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Refresh();
    void Burn();
    void ShowStatus(const CString& text);
    StyleText m_title;
    std::wstring m_isoPath;
    CListCtrl m_list;
    CdDvdWriter m_writer;
    int m_nResult;
};
