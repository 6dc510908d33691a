#pragma once
// Embedded pages: modeless child dialogs laid over a placeholder control of a host dialog or
// view, with a small page protocol (data exchange, activation, next and back). A page set
// (CEmbeddedPageSet) shows one of its pages at a time; a stand-alone page is a CEmbeddedDialog.
// The page templates must have the WS_CHILD style.
#include "CResizeDialog.h"

class CEmbeddedPageSet;

class CEmbeddedDlg : public CResizeDialog
{
    DECLARE_DYNAMIC(CEmbeddedDlg)
public:
    CEmbeddedDlg(UINT nIDTemplate, CWnd* pParent);

    // TRUE: the controls' contents go into the page's data (and are checked); FALSE: the
    // controls are filled from the data. FALSE answers that the data is not acceptable.
    virtual BOOL ExchangePageData(BOOL bSave) = 0;
    virtual BOOL OnSetActive() { return TRUE; }
    // A negative answer keeps the page; any other lets the host move on.
    virtual int OnWizardNext() { return 1; }
    virtual int OnWizardBack() { return 1; }
    virtual void SetPageSet(CEmbeddedPageSet* pPageSet) { m_pPageSet = pPageSet; }

    // Creates the page hidden over the parent's placeholder control (nothing when the parent
    // has no such control), right after it in the z-order.
    void CreateAt(CWnd* pParent, UINT nPlaceholderID);
    CEmbeddedPageSet* GetPageSet() const { return m_pPageSet; }
    UINT GetTemplateID() const { return m_nTemplateID; }
    UINT GetPlaceholderID() const { return m_nPlaceholderID; }

protected:
    CEmbeddedPageSet* m_pPageSet;
    UINT m_nTemplateID;
    UINT m_nPlaceholderID;
};

// Subclasses a placeholder control: keeps its page exactly over it whenever it moves or changes
// size, and never draws the placeholder itself.
class CEmbeddedContainer : public CWnd
{
    DECLARE_DYNAMIC(CEmbeddedContainer)
public:
    CEmbeddedContainer() : m_pPage(NULL) {}
    CWnd* m_pPage;  // the page kept over the placeholder, or NULL

protected:
    afx_msg void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};
