#pragma once
// The boot-media wizard's image page: Create builds a WinPE image that starts the imaging tool
// with the deployment kit's tools (copype.cmd, Dism.exe, oscdimg.exe) in a fresh work folder,
// adds the font pack of the language, the listed driver folders and the tool itself, writes the
// start script and the answer files, and makes "DRBoot.iso". Every tool's exit code counts: a
// tool that fails ends the build with the step's error, and an image still mounted is dropped.
// DlgDrivers picks a driver folder for the list.
#include <afxdialogex.h>
#include <string>
#include "StyleText.h"
#include "ui/WizardSheet.h"

class DlgBootMediaSheet;

// A page of the boot-media wizard: Next and Back show the page after or before it.
class BootPage : public SheetPage<DlgBootMediaSheet>
{
public:
    BootPage(UINT nTemplate, DlgBootMediaSheet* pSheet);
    int OnWizardNext() override;
    int OnWizardBack() override;
};

class BootPageMakImage : public BootPage
{
public:
    explicit BootPageMakImage(DlgBootMediaSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;

    // "DRBoot.iso" exists in the current work folder.
    bool ImageExists() const;
    void ClearDrivers();
    // Appends a driver folder: added to the image with Dism (bCopy false, "(*)"), or copied.
    void AddDriverFolder(const std::wstring& folder, bool bCopy);
    // Builds the image (the Create button).
    void Create();
    const std::wstring& GetArchitecture() const { return m_arch; }
    // The pauses before the steps are scaled by this factor (tests run without them).
    static void SetPauseScale(double scale);
    // The work folders of earlier builds: names of the tool name and hexadecimal digits only,
    // folders that are no links.
    static bool IsOldWorkFolder(const std::wstring& name, const std::wstring& toolName, DWORD attributes);
    // The start script's text (CR LF lines).
    static std::string StartScript(bool bWow64, LCID lcid);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ToggleDrivers();
    void OnAddDriver();
    void OnRemoveDriver();
    void RunSteps();
    void Step(int index, void (BootPageMakImage::*body)());
    void StepCopyAndMount();
    void StepContents();
    void StepFilesAndCommit();
    void StepIso();
    void Status(UINT nText);
    void Pause(DWORD ms);
    // Ends the build: the log gets the detail, the status line the step and the short reason.
    void Failed(const std::wstring& detail, const std::wstring& reason = std::wstring());
    // The file name of a program path (what the status line names).
    static std::wstring ToolName(const std::wstring& program);
    // "(<name> could not be written)" for a file or folder of the build.
    static std::wstring FileReason(const std::wstring& path);
    void RunTool(const std::wstring& program, const std::wstring& arguments);
    void LaunchTool(const std::wstring& program, const std::wstring& parameters, const wchar_t* folder);
    void CopyOne(const std::wstring& source, const std::wstring& target);
    void MakeFolder(const std::wstring& path);
    std::wstring DismProgram() const;

    CListBox m_drivers;
    StyleText m_title;
    bool m_bShowDrivers;
    std::wstring m_arch;
    CString m_status;
    bool m_bMounted;
    bool m_bBuilding;  // Create runs (it pumps messages between its steps)
};

class DlgDrivers : public CDialogEx
{
public:
    explicit DlgDrivers(CWnd* pParent = NULL);
    const std::wstring& GetFolder() const { return m_folder; }
    bool GetCopyChoice() const { return m_nChoice == 1; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CEdit m_edit;
    std::wstring m_folder;
    int m_nChoice;
    StyleText m_title;
};
