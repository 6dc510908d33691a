#pragma once
// The boot-media wizard, a pane of the main window: from the Windows AIK to a bootable recovery
// medium in five pages (introduction, the kit's download page, the kit and ISO file page, the
// image page that builds "DRBoot.iso", the media page that writes it to a USB disk or a CD/DVD).
#include <string>
#include "BootPageMakImage.h"
#include "BootPageMakMedia.h"
#include "ui/WizardSheet.h"

// A path or argument in double quotes, for the command lines of the boot-media tools.
inline std::wstring Quote(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

class DlgBootMediaSheet;

class BootPageIntro : public IntroPage
{
public:
    explicit BootPageIntro(DlgBootMediaSheet* pSheet);
};

// The kit's download page; its three options are kept but nothing reads them.
class BootPageDnld : public BootPage
{
public:
    explicit BootPageDnld(DlgBootMediaSheet* pSheet);
    int GetOption() const { return m_nOption; }
    // The address the download button opens.
    static const wchar_t kDownloadAddress[];

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    StyleText m_title;
    int m_nOption;
};

// The kit folder (needed to go on) and an ISO file that can be burned at once.
class BootPageInstall : public BootPage
{
public:
    explicit BootPageInstall(DlgBootMediaSheet* pSheet);
    BOOL OnSetActive() override;
    int OnWizardNext() override;
    const std::wstring& GetIsoPath() const { return m_isoPath; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void BrowseIso();
    void BrowseKit();
    void BurnIso();
    StyleText m_title;
    std::wstring m_isoPath;
    bool m_bSuggested;
};

class DlgBootMediaSheet : public WizardSheet
{
public:
    DlgBootMediaSheet();
    void UpdateButtons() override;
    // Has the media page read its devices unless it has done so in this pass.
    void PrepareMediaPage() { m_media.FillOnce(false); }
    BootPageInstall& GetInstallPage() { return m_install; }
    BootPageMakImage& GetImagePage() { return m_image; }
    BootPageMakMedia& GetMediaPage() { return m_media; }

protected:
    void OnNext() override;
    void ResetSelection() override;

private:
    BootPageIntro m_intro;
    BootPageDnld m_dnld;
    BootPageInstall m_install;
    BootPageMakImage m_image;
    BootPageMakMedia m_media;
};
