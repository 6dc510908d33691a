#pragma once
// The toolkit's ribbon: a command bar with the system (application) button and its popup menu,
// the quick-access buttons beside it, a row of tabs (a real tab control, id XTP_ID_RIBBONCONTROLTAB,
// whose TCN_SELCHANGE goes on to the frame) and the ribbon's own controls right of the tabs
// (right-aligned popups). Groups under the tabs are not drawn while they are hidden.
#include "XTPCommandBars.h"

// Ids of the ribbon's own parts.
#define XTP_ID_RIBBONCONTROLTAB 9604     // the tab control
#define XTP_ID_RIBBONCUSTOMIZE 9603      // the quick-access customise button (hidden by the frame)

class CXTPRibbonBar;

// One tab of the ribbon.
class CXTPRibbonTab
{
public:
    CXTPRibbonTab(CXTPRibbonBar* pRibbon, int nId, LPCTSTR lpszCaption) : m_pRibbon(pRibbon), m_nId(nId), m_strCaption(lpszCaption) {}
    int GetID() const { return m_nId; }
    CString GetCaption() const { return m_strCaption; }
    // Position among the ribbon's tabs (-1 when the tab is not on the ribbon).
    int GetIndex() const;
    void Select();

private:
    CXTPRibbonBar* m_pRibbon;
    int m_nId;
    CString m_strCaption;
};

class CXTPRibbonBar : public CXTPCommandBar
{
    DECLARE_DYNCREATE(CXTPRibbonBar)
public:
    CXTPRibbonBar();
    ~CXTPRibbonBar() override;

    // The system button: a popup with the command id, opening the menu; its icon is the image
    // manager's icon of the id.
    CXTPControlPopup* AddSystemButton(int nId = 0);
    CXTPControlPopup* GetSystemButton() const { return m_pSystemButton.get(); }
    void SetSystemMenu(CMenu* pMenu);

    // Tabs: the caption is the string of nId (or the id as a number when there is none).
    CXTPRibbonTab* AddTab(int nId);
    CXTPRibbonTab* AddTab(LPCTSTR lpszCaption, int nId = 0);
    void RemoveAllTabs();
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    CXTPRibbonTab* GetTab(int nIndex) const;
    // The selected tab (NULL when there is none).
    CXTPRibbonTab* GetSelectedTab() const;
    // Selects the tab at the position without notifying the frame; FALSE outside the tabs.
    BOOL SetCurrentTab(int nIndex);
    int GetCurrentTabIndex() const;
    CTabCtrl* GetTabControl() { return &m_wndTabs; }

    // Quick-access buttons (commands to the frame, drawn as icons beside the system button).
    CXTPControls* GetQuickAccessControls() { return &m_quickAccess; }
    // Ribbon options.
    void SetCloseable(BOOL bCloseable) { m_bCloseable = bCloseable; }
    BOOL IsCloseable() const { return m_bCloseable; }
    void ShowGroups(BOOL bShow) { m_bGroupsVisible = bShow; }
    void SetGroupsVisible(BOOL bVisible) { m_bGroupsVisible = bVisible; }
    BOOL IsGroupsVisible() const { return m_bGroupsVisible; }
    void EnableFrameTheme(BOOL bEnable = TRUE) { m_bFrameTheme = bEnable; }
    BOOL IsFrameThemeEnabled() const { return m_bFrameTheme; }
    void SetFontHeight(int nHeight);
    int GetFontHeight() const { return m_nFontHeight; }

    int GetBarHeight() const override;
    void DrawBar(CDC* pDC) override;
    CXTPControl* HitTest(CPoint point) const override;
    void UpdateControls() override;
    void Reset() override;

protected:
    void LayoutControls(CDC* pDC, const CRect& rcClient) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    friend class CXTPRibbonTab;
    void ApplyFont();
    std::unique_ptr<CXTPControlPopup> m_pSystemButton;
    std::vector<std::unique_ptr<CXTPRibbonTab>> m_tabs;
    CXTPControls m_quickAccess;
    CTabCtrl m_wndTabs;
    CFont m_font;
    CBrush m_brBack;
    BOOL m_bCloseable;
    BOOL m_bGroupsVisible;
    BOOL m_bFrameTheme;
    int m_nFontHeight;
};
