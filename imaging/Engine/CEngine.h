#pragma once
// The imaging tool's link to the imaging engine (drdiag.exe, a COM local server): it creates the
// engine's device, MIR and job objects, holds the current job description (image paths, chosen
// disks and volumes, options, credentials), turns it into the engine's task-allocated records,
// calls the engine's job operations and keeps the engine's last status. Operations run on the
// engine worker thread; the description is written on the UI thread before.
//
// The selection holds copies of the records handed to AddDisk and AddVolume (CopyDiskRecord,
// CopyVolumeRecord), so ClearSelection frees only what the link owns.
#include <windows.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "drdiag.h"

// The text of an engine string (which need not be terminated).
inline std::wstring Text(const DR_STRING& s)
{
    return s.Buffer && s.Length ? std::wstring(s.Buffer, s.Length) : std::wstring();
}

namespace oocode {

// Deep copies of the engine's records (every counted string and inner array duplicated with the
// COM task allocator) and their release.
DR_DISK* CopyDiskRecord(const DR_DISK* pSource);
DR_VOLUME* CopyVolumeRecord(const DR_VOLUME* pSource);
void FreeDiskRecord(DR_DISK* pDisk, bool bFreeRecord);
void FreeVolumeRecord(DR_VOLUME* pVolume, bool bFreeRecord);
void FreeImageInformation(DR_IMAGE_INFO* pInfo);
void FreeCountedString(DR_STRING& s);

// The language library's text of a number (the resource handle of the window layer), empty when
// there is none.
std::wstring LoadText(UINT id);
// The tool's message boxes (application title as caption): text, buttons and icon flags; the
// button pressed. Tests replace the box (none restores the real one).
typedef int (*QuestionBox)(const std::wstring& text, UINT type);
void SetQuestionBox(QuestionBox fn);
int ShowBox(const std::wstring& text, UINT type);

class CEngine
{
public:
    static const ULONG kPathCapacity = 261;

    CEngine();
    virtual ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // Initialises COM (multithreaded) and creates the three objects; the job object's start-up
    // pair (slots 3 and 41) ends it.
    HRESULT Activate();
    // Lets go of the engine's objects and of COM on this thread, as before Activate, so that
    // Activate can run again (after the engine was installed).
    void Deactivate();

    void SetImagePath(const wchar_t* pszPath, size_t nLength);
    void SetBaseImagePath(const wchar_t* pszPath, size_t nLength);
    void SetTargetFilePath(const wchar_t* pszPath, size_t nLength);
    void SetBasedOnBase(bool b) { m_bBased = b; }
    void SetCompress(bool b) { m_bCompress = b; }
    void SetVerify(bool b) { m_bVerify = b; }
    void SetMirFlag(bool b) { m_bMir = b; }
    // Wizard image types 0, 1, 2 become the engine's kinds 1, 2, 3; any other value 1.
    void SetImageKind(int nType) { m_nImageKind = static_cast<USHORT>(nType >= 0 && nType <= 2 ? nType + 1 : 1); }
    USHORT GetImageKind() const { return m_nImageKind; }
    void SetRestoreSourceIndex(ULONG n) { m_nRestoreSourceIndex = n; }
    HRESULT SetNetworkCredentials(const wchar_t* pszDomain, const wchar_t* pszUser, const wchar_t* pszPassword);
    void ClearCredentials() { m_bCredentials = false; }
    // The selection keeps copies; false when a copy could not be made.
    bool AddDisk(const DR_DISK* pDisk);
    bool AddVolume(const DR_VOLUME* pVolume);
    void AddObjectId(ULONG id) { m_objectIds.push_back(id); }
    void ClearObjectIds() { m_objectIds.clear(); }
    void ClearSelection();
    size_t GetDiskCount() const { return m_disks.size(); }
    size_t GetVolumeCount() const { return m_volumes.size(); }
    // The selection's copies (none past the end).
    const DR_DISK* GetDisk(size_t i) const { return i < m_disks.size() ? m_disks[i] : NULL; }
    const DR_VOLUME* GetVolume(size_t i) const { return i < m_volumes.size() ? m_volumes[i] : NULL; }

    LONG GetLastStatus() const { return m_lStatus; }
    ULONG GetCurrentOperation() const { return m_nOperation; }
    void SetCurrentOperation(ULONG n) { m_nOperation = n; }
    // The object map a restore's events fill: image object identifier -> target volume id.
    void SetObjectTarget(ULONG id, const std::wstring& volume) { m_objectMap[id] = volume; }
    const std::map<ULONG, std::wstring>& GetObjectMap() const { return m_objectMap; }

    HRESULT CreateImage();
    HRESULT RestoreImage(const DR_VOLUME* pTargetVolume);
    HRESULT RestoreToEntireDisk(const DR_DISK* pTargetDisk);
    HRESULT RestoreToFile();
    // Reads an image's information (the caller frees it with FreeImageInformation).
    HRESULT GetImageInformation(const std::wstring& path, DR_IMAGE_INFO** ppInfo);
    // The image path in its universal (UNC) form when it lies on a redirected network drive
    // (which: 0 image path, 1 base image path, 2 target file path).
    void PrepareUncPath(int which);
    std::wstring GetImagePath() const { return std::wstring(m_pImagePath, m_nImagePath); }

    // After a restore: the hardware adaptation of the Windows folder on the volume that received
    // the information's volume entry at nIndex (warning boxes say why it is skipped).
    void RunPostRestoreMIR(const DR_IMAGE_INFO* pInfo, ULONG nIndex);
    // The three adaptation steps on a volume that holds a Windows folder; raises on a failure.
    void ExecuteMIR(const DR_VOLUME* pVolume);

    // Texts for the windows and the scripted enumeration: a size in MB, GB or TB; a device line;
    // the one-line texts of a disk and of a volume record (none: the unknown-device text).
    static std::wstring FormatSize(LONGLONG nBytes);
    static std::wstring FormatDeviceText(const DR_DISK* pDisk);
    static std::wstring FormatDiskText(const DR_DISK* pDisk);
    static std::wstring FormatVolumeText(const DR_VOLUME* pVolume);

    IDrDevice* GetDevice() const { return m_pDevice; }
    IDrJob* GetJob() const { return m_pJob; }

    // Where the link's lines go (the tool's main log); none by default.
    void SetLog(std::function<void(const wchar_t*)> log) { m_log = log; }

private:
    void Log(const wchar_t* text) const { if (m_log) m_log(text); }
    static void SetPath(wchar_t* buffer, ULONG* pLength, const wchar_t* psz, size_t n);
    bool BuildSelection(DR_SELECTION* pSel);
    HRESULT BeginRestore(bool bTarget, const wchar_t* pszNoTarget, const wchar_t* pszNoInfo, DR_IMAGE_INFO** ppInfo);
    HRESULT CallRestore(DR_RESTORE_TARGET* pTarget, const DR_IMAGE_INFO* pInfo);
    void FreeSelection(DR_SELECTION* pSel);

    std::vector<DR_DISK*> m_disks;
    std::vector<DR_VOLUME*> m_volumes;
    std::vector<ULONG> m_objectIds;
    IDrDevice* m_pDevice;
    IDrJob* m_pJob;
    IDrMir* m_pMir;
    ULONG m_nImagePath, m_nBasePath, m_nTargetPath;
    wchar_t* m_pImagePath;
    wchar_t* m_pBasePath;
    wchar_t* m_pTargetPath;
    LONG m_lStatus;
    bool m_bBased, m_bCompress, m_bVerify, m_bMir;
    ULONG m_nRestoreSourceIndex;
    ULONG m_nZero;
    USHORT m_nImageKind;
    bool m_bCredentials;
    bool m_bComInitialised;
    std::map<ULONG, std::wstring> m_objectMap;
    ULONG m_nOperation;
    std::function<void(const wchar_t*)> m_log;
};

}  // namespace oocode
