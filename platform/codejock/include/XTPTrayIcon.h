#pragma once
// The toolkit's notification-area icon over Shell_NotifyIcon: a hidden window of its own holds
// the icon (so that it can re-add it when the taskbar is made again, "TaskbarCreated", and run the
// animation timer); the icon's mouse messages go to the owner window as the callback message
// (wParam the icon's id, lParam the mouse message). When the owner does not handle a right
// button's release (answers 0) and a menu was given, the icon shows that menu's first sub-menu and
// sends the chosen command to the owner.
#include <afxwin.h>
#include <shellapi.h>
#include <vector>

// The owner's callback message of the icon.
#define TIN_XTP_TRAYICON 0x273D

class CXTPTrayIcon : public CWnd
{
public:
    CXTPTrayIcon();
    ~CXTPTrayIcon() override;  // the icon leaves the notification area

    // Adds the icon: tooltip, owner, icon resource, menu resource (0: none) and its default item
    // (by id, or by position when bDefMenuItemByPos). FALSE when the window or the icon could not
    // be made.
    BOOL Create(LPCTSTR lpszCaption, CWnd* pParentWnd, UINT nIconID, UINT uMenuID = 0, UINT uDefMenuItemID = 0,
                bool bDefMenuItemByPos = false);
    BOOL SetIcon(HICON hIcon);
    BOOL SetIcon(UINT nIDResource);
    HICON GetIcon() const { return m_hIcon; }
    BOOL SetTooltipText(LPCTSTR lpszTipText);
    CString GetTooltipText() const { return m_strTooltip; }
    // The animation frames (icon resources), shown in turn while the animation runs.
    BOOL SetAnimationIcons(const UINT* lpIDArray, int nIDCount);
    void StartAnimation(UINT uElapse = 500);
    void StopAnimation();
    BOOL IsAnimating() const { return m_bAnimating; }
    int GetAnimationFrame() const { return m_nFrame; }
    // Shows (adds) or hides (removes) the icon in the notification area.
    BOOL ShowIcon();
    BOOL HideIcon();
    BOOL IsIconVisible() const { return m_bVisible; }
    BOOL RemoveIcon();
    UINT GetIconId() const { return m_nid.uID; }
    CWnd* GetOwner() const { return m_pOwner; }
    // The icon as the notification area knows it (for tests: the record last passed).
    const NOTIFYICONDATAW& GetNotifyIconData() const { return m_nid; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL Notify(DWORD dwMessage);
    HICON LoadIconResource(UINT nID) const;
    void ShowDefaultMenu();

    NOTIFYICONDATAW m_nid;
    CWnd* m_pOwner;
    HICON m_hIcon;
    BOOL m_bOwnIcon;
    CString m_strTooltip;
    UINT m_nMenuID;
    UINT m_nDefMenuItem;
    bool m_bDefByPos;
    BOOL m_bVisible;
    BOOL m_bAnimating;
    int m_nFrame;
    std::vector<HICON> m_frames;
    UINT m_nMsgTaskbarCreated;
};
