/*
 * Manages a fixed table of pages that share one placeholder and switches between them. AddPage
 * fills a slot and, once the placeholder exists, subclasses it a single time; ShowPage then makes
 * one page current and points the shared container at it. Activating a page loads its data into
 * the controls, deactivating it saves them back. The set stores plain pointers and does not delete
 * the pages, so they must outlive their use here.
 */
#include "CEmbeddedPageSet.h"

CEmbeddedPageSet::CEmbeddedPageSet() : m_bSubclassed(false), m_nCurrent(-1)
{
    for (int i = 0; i < MAX_PAGES; ++i)
        m_pages[i] = NULL;
}

CEmbeddedPageSet::~CEmbeddedPageSet()
{
    m_container.m_pPage = NULL;
    if (m_container.GetSafeHwnd() != NULL)
        m_container.UnsubclassWindow();
}

CEmbeddedDlg* CEmbeddedPageSet::GetPage(int nIndex) const
{
    // The range check lets callers pass m_nCurrent unchecked: -1 before the first page is shown,
    // or an index past the end, yields NULL.
    return nIndex >= 0 && nIndex < MAX_PAGES ? m_pages[nIndex] : NULL;
}

int CEmbeddedPageSet::AddPage(CEmbeddedDlg* pPage, CWnd* pParent, UINT nPlaceholderID)
{
    int nSlot = -1;
    for (int i = 0; i < MAX_PAGES && nSlot < 0; ++i)
        if (m_pages[i] == NULL)
            nSlot = i;
    if (nSlot < 0)
        return -1;
    // The slot stays taken even if CreateAt creates no window; Activate and Deactivate skip such a
    // page.
    m_pages[nSlot] = pPage;
    pPage->SetPageSet(this);
    pPage->CreateAt(pParent, nPlaceholderID);
    if (!m_bSubclassed && ::GetDlgItem(pParent->GetSafeHwnd(), static_cast<int>(nPlaceholderID)) != NULL)
        m_bSubclassed = m_container.SubclassDlgItem(nPlaceholderID, pParent) != FALSE;
    return nSlot;
}

void CEmbeddedPageSet::Activate(CEmbeddedDlg* pPage)
{
    if (pPage->GetSafeHwnd() == NULL)
        return;
    pPage->ExchangePageData(FALSE);
    pPage->EnableWindow(TRUE);
    pPage->ShowWindow(SW_SHOW);
}

void CEmbeddedPageSet::Deactivate(CEmbeddedDlg* pPage)
{
    if (pPage->GetSafeHwnd() == NULL)
        return;
    pPage->ExchangePageData(TRUE);
    pPage->EnableWindow(FALSE);
    pPage->ShowWindow(SW_HIDE);
}

void CEmbeddedPageSet::ShowPage(int nIndex)
{
    if (GetPage(nIndex) == NULL)
        return;
    // The outgoing page saves its data before the incoming one loads, so the new page can show
    // values that were just typed. The answer of that save is not looked at; a host that must
    // check the input calls UpdateCurrentPageData first.
    if (GetPage(m_nCurrent) != NULL)
        Deactivate(m_pages[m_nCurrent]);
    m_nCurrent = nIndex;
    m_container.m_pPage = m_pages[nIndex];
    for (int i = 0; i < MAX_PAGES; ++i)
    {
        if (m_pages[i] == NULL)
            continue;
        if (i == m_nCurrent)
            Activate(m_pages[i]);
        else
            Deactivate(m_pages[i]);
    }
}

void CEmbeddedPageSet::ShowCurrent()
{
    if (GetPage(m_nCurrent) != NULL)
        Activate(m_pages[m_nCurrent]);
}

void CEmbeddedPageSet::HideCurrent()
{
    if (GetPage(m_nCurrent) != NULL)
        Deactivate(m_pages[m_nCurrent]);
}

BOOL CEmbeddedPageSet::UpdatePagesData(BOOL bSave)
{
    // The first refusal ends the loop, so pages in later slots have not exchanged their data when
    // FALSE is answered.
    for (int i = 0; i < MAX_PAGES; ++i)
        if (m_pages[i] != NULL && !m_pages[i]->ExchangePageData(bSave))
            return FALSE;
    return TRUE;
}

BOOL CEmbeddedPageSet::UpdateCurrentPageData(BOOL bSave)
{
    CEmbeddedDlg* pPage = GetPage(m_nCurrent);
    return pPage != NULL && pPage->ExchangePageData(bSave);
}
