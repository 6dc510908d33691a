#pragma once
// Up to 32 embedded pages over one placeholder; one of them is current (enabled, shown, its
// data in its controls), the others are disabled and hidden with their data saved.
#include "CEmbeddedDlg.h"

class CEmbeddedPageSet
{
public:
    enum { MAX_PAGES = 32 };
    CEmbeddedPageSet();
    ~CEmbeddedPageSet();
    CEmbeddedPageSet(const CEmbeddedPageSet&) = delete;
    CEmbeddedPageSet& operator=(const CEmbeddedPageSet&) = delete;

    // Stores the page in the first free slot and creates it hidden over the placeholder;
    // answers the slot, or -1 when all are used (the page is then not created).
    int AddPage(CEmbeddedDlg* pPage, CWnd* pParent, UINT nPlaceholderID);
    // Makes the page in the slot current (nothing for an empty slot).
    void ShowPage(int nIndex);
    void ShowCurrent();
    void HideCurrent();
    // Every page exchanges its data in slot order; FALSE at the first page that refuses.
    BOOL UpdatePagesData(BOOL bSave);
    // Only the current page exchanges its data (hosts whose hidden pages hold stale values);
    // FALSE when it refuses or there is no current page.
    BOOL UpdateCurrentPageData(BOOL bSave);
    int GetCurrentIndex() const { return m_nCurrent; }
    // Moves the current index without showing anything (a wizard's last page sets it past the
    // last page to tell its host it is done).
    void SetCurrentIndex(int nIndex) { m_nCurrent = nIndex; }
    CEmbeddedDlg* GetPage(int nIndex) const;

protected:
    static void Activate(CEmbeddedDlg* pPage);
    static void Deactivate(CEmbeddedDlg* pPage);

    bool m_bSubclassed;
    int m_nCurrent;
    CEmbeddedDlg* m_pages[MAX_PAGES];
    CEmbeddedContainer m_container;
};
