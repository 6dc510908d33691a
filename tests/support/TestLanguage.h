#pragma once
// A program's real language library, loaded from the program's folder (the program folder; the
// imaging tool's "DR" folder below it) as the program loads it when it starts (LoadAppResources):
// while the object lives it is the window layer's resource handle, so CDialog(IDD_...),
// CString::LoadString and the UI kit find the program's own templates, texts and pictures.
//
//     vyxtest::LanguageLibrary lang(vyxtest::kMainProgram);
//     ASSERT_TRUE(lang.Loaded()) << lang.Error();
#include <afxwin.h>
#include <string>

namespace vyxtest {

// The programs with windows, by the name their language library is loaded under.
extern const wchar_t kMainProgram[];   // the main application
extern const wchar_t kTrayProgram[];   // the tray controller
extern const wchar_t kImagingProgram[];  // the disaster-recovery imaging tool

class LanguageLibrary
{
public:
    explicit LanguageLibrary(const wchar_t* program = kMainProgram);
    ~LanguageLibrary();  // the resource handle goes back to the test program
    LanguageLibrary(const LanguageLibrary&) = delete;
    LanguageLibrary& operator=(const LanguageLibrary&) = delete;

    bool Loaded() const { return m_hLib != NULL; }
    // What went wrong, for the failure message ("no ...ResENU.dll in <folder>").
    const std::string& Error() const { return m_error; }
    HMODULE Handle() const { return m_hLib; }
    // A text of the library; empty when it has no such text.
    CString Text(UINT nID) const;

private:
    HMODULE m_hLib;
    std::string m_error;
};

} // namespace vyxtest
