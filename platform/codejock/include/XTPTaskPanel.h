#pragma once
// The toolkit's task panel: a column of groups, each a caption over a body of items, drawn in the
// colours of a task-panel paint manager (CXTPTaskPanelPaintManager or a scheme derived from it).
// Link items are hot under the mouse (hand cursor, theme's hot colour) and a click on one sends
// the owner XTPWM_TASKPANEL_NOTIFY with XTP_TPN_CLICK and the item; text items wrap over as many
// lines as they need and also break at their own line feeds. A group whose content is taller
// than the panel scrolls (scroll bar, wheel, keys). Keys: Up/Down (Tab and Shift+Tab) move the
// focus over the links and the captions of expandable groups, Return or Space activates, Page
// Up/Down, Home and End scroll.
//
//     m_panel.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 180, 400), this, 0);
//     m_panel.SetCustomTheme(&m_theme);     // the caller keeps the paint manager alive
//     m_panel.SetOwner(this);
//     CXTPTaskPanelGroup* pGroup = m_panel.AddGroup(IDS_STEPS);   // caption: the string IDS_STEPS
//     pGroup->GetItems()->AddLinkItem(IDS_FIRST_STEP, 0)->SetItemData(0);
//
// Groups and items belong to the panel (their objects live until removed or the panel is
// destroyed); every change redraws the panel.
#include <afxwin.h>
#include <afxcmn.h>
#include <memory>
#include <vector>
#include "XTPTaskPanelPaintManager.h"

// Sent to the owner: wParam the notification code, lParam the item (CXTPTaskPanelGroupItem*).
#define XTPWM_TASKPANEL_NOTIFY (WM_USER + 9191)
// The notification codes.
#define XTP_TPN_CLICK 1          // a link item was clicked (or activated from the keyboard)
#define XTP_TPN_GROUPEXPANDED 2  // a group was expanded or collapsed by the user (lParam: the group)

class CXTPTaskPanel;
class CXTPTaskPanelGroup;

enum XTPTaskPanelItemType
{
    xtpTaskItemTypeGroup = 0,
    xtpTaskItemTypeLink = 1,
    xtpTaskItemTypeText = 2,
};

// What groups and items have in common: identifier, caption, icon, item data.
class CXTPTaskPanelItem
{
public:
    CXTPTaskPanelItem(CXTPTaskPanel* pPanel, XTPTaskPanelItemType type, UINT nID);
    virtual ~CXTPTaskPanelItem() {}
    CXTPTaskPanelItem(const CXTPTaskPanelItem&) = delete;
    CXTPTaskPanelItem& operator=(const CXTPTaskPanelItem&) = delete;

    UINT GetID() const { return m_nID; }
    void SetID(UINT nID) { m_nID = nID; }
    XTPTaskPanelItemType GetType() const { return m_type; }
    void SetCaption(LPCTSTR lpszCaption);
    CString GetCaption() const { return m_strCaption; }
    // An index of the panel's image list; -1 shows no icon.
    void SetIconIndex(int nIndex);
    int GetIconIndex() const { return m_nIconIndex; }
    void SetItemData(DWORD_PTR dwData) { m_dwData = dwData; }
    DWORD_PTR GetItemData() const { return m_dwData; }
    CXTPTaskPanel* GetTaskPanel() const { return m_pPanel; }
    // Where the item is in the panel's client area now (scrolled); empty while it is not shown.
    CRect GetItemRect() const;

protected:
    void Changed();

    CXTPTaskPanel* m_pPanel;
    XTPTaskPanelItemType m_type;
    UINT m_nID;
    CString m_strCaption;
    int m_nIconIndex;
    DWORD_PTR m_dwData;

private:
    friend class CXTPTaskPanel;
    friend class CXTPTaskPanelItems;
    CRect m_rcItem;
};

// A link or text item of a group.
class CXTPTaskPanelGroupItem : public CXTPTaskPanelItem
{
public:
    CXTPTaskPanelGroupItem(CXTPTaskPanelGroup* pGroup, XTPTaskPanelItemType type, UINT nID);

    void SetBold(BOOL bBold);
    BOOL IsBold() const { return m_bBold; }
    CXTPTaskPanelGroup* GetItemGroup() const { return m_pGroup; }
    BOOL IsLink() const { return m_type == xtpTaskItemTypeLink; }

private:
    CXTPTaskPanelGroup* m_pGroup;
    BOOL m_bBold;
};

// The items of one group, in display order.
class CXTPTaskPanelItems
{
public:
    explicit CXTPTaskPanelItems(CXTPTaskPanelGroup* pGroup) : m_pGroup(pGroup) {}

    // A link: its caption is the string resource nID when there is one. nImage: icon index.
    CXTPTaskPanelGroupItem* AddLinkItem(UINT nID, int nImage = -1);
    // A text item (identifier 0) with the text as it stands.
    CXTPTaskPanelGroupItem* AddTextItem(LPCTSTR lpszText);
    // Removes (and frees) the item at that position; a bad index is ignored.
    void RemoveAt(int nIndex);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // The item at that position, or NULL.
    CXTPTaskPanelGroupItem* GetAt(int nIndex) const;
    // The first item with that identifier, or NULL.
    CXTPTaskPanelGroupItem* FindItem(UINT nID) const;

private:
    CXTPTaskPanelGroupItem* Add(std::unique_ptr<CXTPTaskPanelGroupItem> item);

    CXTPTaskPanelGroup* m_pGroup;
    std::vector<std::unique_ptr<CXTPTaskPanelGroupItem>> m_items;
};

// A group: caption, expanded or collapsed body, its items.
class CXTPTaskPanelGroup : public CXTPTaskPanelItem
{
public:
    CXTPTaskPanelGroup(CXTPTaskPanel* pPanel, UINT nID);

    CXTPTaskPanelItems* GetItems() { return &m_items; }
    // A collapsed group shows its caption only.
    void SetExpanded(BOOL bExpanded);
    BOOL IsExpanded() const { return m_bExpanded; }
    // An expandable group shows the gripper and a click on its caption collapses or expands it.
    void SetExpandable(BOOL bExpandable);
    BOOL IsExpandable() const { return m_bExpandable; }
    // The special group is drawn in the theme's special colours.
    void SetSpecialGroup(BOOL bSpecial = TRUE);
    BOOL IsSpecialGroup() const { return m_bSpecial; }
    // The caption band in the panel's client area now (scrolled).
    CRect GetCaptionRect() const { return GetItemRect(); }

private:
    friend class CXTPTaskPanel;
    CXTPTaskPanelItems m_items;
    BOOL m_bExpanded;
    BOOL m_bExpandable;
    BOOL m_bSpecial;
    CRect m_rcBody;
};

class CXTPTaskPanel : public CWnd
{
public:
    CXTPTaskPanel();
    ~CXTPTaskPanel() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The icons of items and captions (not owned). szIcon: the size the icons are drawn in.
    void SetImageList(CImageList* pImageList, CSize szIcon = CSize(16, 16));
    CImageList* GetImageList() const { return m_pImageList; }
    // The paint manager the panel draws with (not owned; NULL goes back to the panel's own classic
    // one). Its metrics are refreshed now and whenever the system colours change.
    void SetCustomTheme(CXTPTaskPanelPaintManager* pPaintManager);
    CXTPTaskPanelPaintManager* GetPaintManager() const { return m_pPaintManager; }

    // A new group at the end; its caption is the string resource nID when there is one.
    CXTPTaskPanelGroup* AddGroup(UINT nID, int nImage = -1);
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    CXTPTaskPanelGroup* GetAt(int nIndex) const;
    CXTPTaskPanelGroup* FindGroup(UINT nID) const;
    void RemoveGroup(CXTPTaskPanelGroup* pGroup);
    void RemoveAllGroups();

    // The group or item under a point of the client area, or NULL.
    CXTPTaskPanelItem* HitTest(CPoint point) const;
    CXTPTaskPanelItem* GetHotItem() const { return m_pHot; }
    CXTPTaskPanelItem* GetFocusedItem() const { return m_pFocused; }
    // Moves the keyboard focus mark to an item (a link or an expandable group's caption) and
    // scrolls it into view; NULL clears it.
    void SetFocusedItem(CXTPTaskPanelItem* pItem);
    // The height all groups take, and how far the content is scrolled.
    int GetContentHeight();
    int GetScrollOffset() const { return m_nScroll; }
    void ScrollTo(int nOffset);
    // Lays the groups out again and redraws (the panel does it itself after every change).
    void Reposition();
    // Draws the whole panel into a DC (WM_PAINT and WM_PRINTCLIENT both come here).
    void DrawPanel(CDC* pDC);

    // Margins and spacing, in pixels.
    enum { kMargin = 12, kGroupSpacing = 15, kCaptionHeight = 25, kItemPadding = 12, kItemSpacing = 4, kLineStep = 16 };

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysColorChange();
    DECLARE_MESSAGE_MAP()

private:
    friend class CXTPTaskPanelItem;
    friend class CXTPTaskPanelItems;
    void OnItemChanged();
    void OnItemRemoved(const CXTPTaskPanelItem* pItem);
    void EnsureLayout();
    void Layout();
    int LayoutGroups(HDC hdc, int nWidth);
    HFONT ItemFontDefault() const;
    void MakeFonts();
    HFONT ItemFont(const CXTPTaskPanelGroupItem* pItem) const;
    std::vector<CXTPTaskPanelItem*> FocusableItems() const;
    void MoveFocus(int nStep);
    void Activate(CXTPTaskPanelItem* pItem);
    void SetHot(CXTPTaskPanelItem* pItem);
    void DrawGroup(CDC* pDC, CXTPTaskPanelGroup* pGroup);
    void DrawItem(CDC* pDC, CXTPTaskPanelGroup* pGroup, CXTPTaskPanelGroupItem* pItem);

    std::vector<std::unique_ptr<CXTPTaskPanelGroup>> m_groups;
    CXTPTaskPanelPaintManager m_defaultTheme;
    CXTPTaskPanelPaintManager* m_pPaintManager;
    CImageList* m_pImageList;
    CSize m_szIcon;
    HFONT m_hFont;         // set by WM_SETFONT (not owned), else the parent's or the GUI font
    CFont m_fontBold;
    CFont m_fontUnderline;
    CFont m_fontBoldUnderline;
    BOOL m_bLayoutDirty;
    int m_nContentHeight;
    int m_nScroll;
    CXTPTaskPanelItem* m_pHot;
    CXTPTaskPanelItem* m_pPressed;
    CXTPTaskPanelItem* m_pFocused;
    BOOL m_bTracking;
    BOOL m_bHasFocus;
    BOOL m_bMouseFocus;  // the focus comes with a click: it does not move to the first link
};
