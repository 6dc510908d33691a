#pragma once
// The main area of the welcome view: large tiles that start the start-up wizard, the sign-up
// wizard and (when installed) the disaster-recovery wizard, and small tiles that run a job script
// now, import media, open a job script and download the anti-virus definitions (with the date of
// the installed ones).
#include "CEmbeddedDialog.h"
#include "CTileCtrl.h"

class CWelcomeView;

class CWelcomeViewAdvance : public CEmbeddedDialog
{
public:
    explicit CWelcomeViewAdvance(CWelcomeView* pView);

    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    // Writes the page's job type back to the system profile (the frame is closing).
    void SaveState();
    // Fetches the three definition files (nothing while a download runs).
    void DownloadFiles();
    void FillTiles();
    // The action of a tile's item data (what a click on it does).
    void RunTile(DWORD_PTR nData);

    CTileCtrl& LargeTiles() { return m_large; }
    CTileCtrl& SmallTiles() { return m_small; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void FillSmallTiles();
    CString DefinitionsDateText();

    CWelcomeView* m_pView;
    bool m_bAnchorsAdded;
    int m_nJobType;
    CTileCtrl m_large;  // 3167
    CTileCtrl m_small;  // 3169
};
