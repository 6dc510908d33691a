#pragma once
// The toolkit's pop-up windows (toasts): a topmost window that appears at the bottom-right corner
// of the work area (or at a position it is given; the position is the toast's bottom-right
// corner), animates in, stays for its show time (-1: until it is closed; the time starts again
// while the mouse rests on it), animates out and closes. It is drawn from items: rectangles with
// colours, texts (alignment, bold, word-wrapped height computed), hyperlinks and bitmap icons
// (a strip of pictures, one per state: normal, hot, pressed). It tells its owner by the message
// XTPWM_POPUPCONTROL_NOTIFY: wParam XTP_PCN_ITEMCLICK (lParam the item) when a hyperlink or an
// item with pictures is clicked, XTP_PCN_STATECHANGED (lParam the control) when its state
// changes, XTP_PCN_POSCHANGED (lParam the control) when the user has dragged it.
#include <afxwin.h>
#include <vector>

#define XTPWM_POPUPCONTROL_NOTIFY 0x274D
#define XTP_PCN_ITEMCLICK 1
#define XTP_PCN_STATECHANGED 2
#define XTP_PCN_POSCHANGED 3

enum XTPPopupAnimation
{
    xtpPopupAnimationNone = 0,
    xtpPopupAnimationFade = 1,
    xtpPopupAnimationSlide = 2,
    xtpPopupAnimationUnfold = 3
};

enum XTPPopupState
{
    xtpPopupStateClosed = 0,
    xtpPopupStateExpanding = 1,
    xtpPopupStateShow = 2,
    xtpPopupStateCollapsing = 3
};

// Picture states of an item's icons (a bit each; the strip holds one picture per set bit, in
// this order).
enum XTPPopupItemIcon
{
    xtpPopupItemIconNormal = 1,
    xtpPopupItemIconSelected = 2,
    xtpPopupItemIconPressed = 4
};

class CXTPPopupControl;

class CXTPPopupItem
{
public:
    // The colours -1 draw nothing (no background, no border).
    CXTPPopupItem(LPRECT rcItem = NULL, LPCTSTR lpszCaption = NULL, COLORREF clrBackground = static_cast<COLORREF>(-1),
                  COLORREF clrBorder = static_cast<COLORREF>(-1));
    virtual ~CXTPPopupItem();
    CXTPPopupItem(const CXTPPopupItem&) = delete;
    CXTPPopupItem& operator=(const CXTPPopupItem&) = delete;

    void SetCaption(LPCTSTR lpszCaption) { m_strCaption = lpszCaption != NULL ? lpszCaption : L""; RedrawControl(); }
    CString GetCaption() const { return m_strCaption; }
    void SetTextColor(COLORREF clr) { m_clrText = clr; RedrawControl(); }
    COLORREF GetTextColor() const { return m_clrText; }
    COLORREF GetBackgroundColor() const { return m_clrBackground; }
    COLORREF GetBorderColor() const { return m_clrBorder; }
    // DrawText flags (DT_CENTER | DT_WORDBREAK, DT_VCENTER | DT_SINGLELINE ...).
    void SetTextAlignment(int nAlign) { m_nAlign = nAlign; RedrawControl(); }
    int GetTextAlignment() const { return m_nAlign; }
    void SetBold(BOOL bBold) { m_bBold = bBold; RedrawControl(); }
    BOOL IsBold() const { return m_bBold; }
    void SetHyperLink(BOOL bHyperLink) { m_bHyperLink = bHyperLink; }
    BOOL IsHyperLink() const { return m_bHyperLink; }
    void SetID(int nID) { m_nID = nID; }
    int GetID() const { return m_nID; }
    CRect GetRect() const { return m_rcItem; }
    void SetRect(const CRect& rc) { m_rcItem = rc; RedrawControl(); }
    // Makes the rectangle's height that of the text in its width (with the item's font).
    void CalculateHeight();
    // A strip of pictures from a bitmap resource, one square picture per state bit of nIconStates,
    // with the transparent colour; replaces earlier pictures. FALSE when the bitmap is missing.
    BOOL SetIcons(UINT nIDBitmap, COLORREF clrTransparent, int nIconStates);
    // A single icon drawn at the rectangle's top-left corner in its own size (the item owns it).
    void SetIcon(HICON hIcon);
    HICON GetIcon() const { return m_hIcon; }
    UINT GetBitmapId() const { return m_nBitmapId; }
    BOOL HasPictures() const { return m_hBitmap != NULL || m_hIcon != NULL; }
    // Whether a click on the item tells the owner (hyperlinks and pictured buttons).
    BOOL IsButton() const { return m_bHyperLink || m_hBitmap != NULL; }
    CXTPPopupControl* GetPopupControl() const { return m_pControl; }

    virtual void Draw(CDC* pDC, CFont* pFont, CFont* pBoldFont, BOOL bHot, BOOL bPressed);

private:
    friend class CXTPPopupControl;
    void RedrawControl();
    void ReleasePictures();

    CXTPPopupControl* m_pControl;
    CRect m_rcItem;
    CString m_strCaption;
    COLORREF m_clrBackground;
    COLORREF m_clrBorder;
    COLORREF m_clrText;
    int m_nAlign;
    BOOL m_bBold;
    BOOL m_bHyperLink;
    int m_nID;
    HBITMAP m_hBitmap;
    UINT m_nBitmapId;
    COLORREF m_clrTransparent;
    int m_nIconStates;
    HICON m_hIcon;
};

// How a toast and its items are drawn: the fonts and the default colours.
class CXTPPopupPaintManager
{
public:
    CXTPPopupPaintManager();
    virtual ~CXTPPopupPaintManager();
    virtual void RefreshMetrics();
    virtual void DrawBackground(CDC* pDC, CXTPPopupControl* pControl, CRect rcClient);
    virtual void DrawItem(CDC* pDC, CXTPPopupItem* pItem, BOOL bHot, BOOL bPressed);
    CFont m_fntText;
    CFont m_fntBold;
    COLORREF m_clrBackground;
    COLORREF m_clrBorder;
    COLORREF m_clrText;
};

class CXTPPopupControl : public CWnd
{
public:
    CXTPPopupControl();
    ~CXTPPopupControl() override;

    // Items belong to the control from AddItem on.
    CXTPPopupItem* AddItem(CXTPPopupItem* pItem);
    void RemoveAllItems();
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CXTPPopupItem* GetItem(int nIndex) const;
    // The item with the id, or NULL.
    CXTPPopupItem* FindItem(int nID) const;
    // The control owns the paint manager it is given (a previous one is deleted).
    void SetTheme(CXTPPopupPaintManager* pPaintManager);
    CXTPPopupPaintManager* GetPaintManager() const { return m_pPaintManager; }
    void RedrawControl();

    void SetPopupAnimation(XTPPopupAnimation popupAnimation) { m_nAnimation = popupAnimation; }
    void SetPopupAnimation(int nAnimation) { m_nAnimation = static_cast<XTPPopupAnimation>(nAnimation); }
    XTPPopupAnimation GetPopupAnimation() const { return m_nAnimation; }
    void SetAnimateDelay(int nMilliseconds) { m_nAnimateDelay = nMilliseconds; }
    int GetAnimateDelay() const { return m_nAnimateDelay; }
    void SetShowDelay(int nMilliseconds) { m_nShowDelay = nMilliseconds; }
    int GetShowDelay() const { return m_nShowDelay; }
    void SetTransparency(BYTE bTransp) { m_nTransparency = bTransp; }
    BYTE GetTransparency() const { return m_nTransparency; }
    void SetPopupSize(CSize sz) { m_szPopup = sz; }
    CSize GetPopupSize() const { return m_szPopup; }
    void AllowMove(BOOL bAllowMove) { m_bAllowMove = bAllowMove; }
    BOOL IsMoveAllowed() const { return m_bAllowMove; }
    // The bottom-right corner; before Show, (-1, -1) means the work area's corner.
    void SetPopupPos(CPoint ptPopup);
    CPoint GetPopupPos() const { return m_ptPopup; }
    XTPPopupState GetPopupState() const { return m_nState; }

    // Opens the toast (owned by pParent, which receives the notifications). FALSE when it could not
    // be made.
    BOOL Show(CWnd* pParent);
    // Animates out and closes.
    void Hide();
    // Closes at once (state closed, notification sent).
    void Close();

    // The window's client rectangle while shown (the toast's full size).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetState(XTPPopupState state);
    void Notify(WPARAM nCode, LPARAM lParam);
    void UpdatePlacement(double fraction);
    void StartShowTimer();
    int HitTest(CPoint pt) const;
    void Paint(HDC hdc);
    CRect FullRect() const;

    std::vector<CXTPPopupItem*> m_items;
    CXTPPopupPaintManager* m_pPaintManager;
    HWND m_hWndOwner;
    XTPPopupAnimation m_nAnimation;
    int m_nAnimateDelay;
    int m_nShowDelay;
    BYTE m_nTransparency;
    CSize m_szPopup;
    BOOL m_bAllowMove;
    CPoint m_ptPopup;
    XTPPopupState m_nState;
    DWORD m_nAnimStart;
    int m_nHot;
    int m_nPressed;
    BOOL m_bDragging;
    BOOL m_bDragged;
    CPoint m_ptDragStart;
    CPoint m_ptPopupAtDrag;
    BOOL m_bTrackingMouse;
};
