#pragma once
// The kit's owner-drawn push button: its own background, a 3-D or flat border, an image (icon or
// bitmap, with a transparent colour and a grayed form when disabled) and the caption. It shows a
// hover state while the mouse is over it, can carry a tool tip and a cursor of its own, and on a
// click opens a popup menu, toggles its check state or opens a target (a web address or file)
// through the shell. Subclass a dialog's button with SubclassDlgItem (it becomes owner-drawn),
// then set images, colours and behaviour; the operations answer 0 on success.
#include <afxwin.h>
#include <functional>

class CLogoButtonST : public CButton
{
    DECLARE_DYNAMIC(CLogoButtonST)
public:
    CLogoButtonST();
    ~CLogoButtonST() override;
    CLogoButtonST(const CLogoButtonST&) = delete;
    CLogoButtonST& operator=(const CLogoButtonST&) = delete;

    // Placement of image and caption.
    enum { ALIGN_HORIZ = 0, ALIGN_VERT = 1, ALIGN_HORIZ_RIGHT = 2, ALIGN_OVERLAP = 3 };
    // Colour indexes: background and text for "in" (hovered or pressed), "out" and "focus".
    enum { COLOR_BK_IN = 0, COLOR_FG_IN = 1, COLOR_BK_OUT = 2, COLOR_FG_OUT = 3, COLOR_BK_FOCUS = 4, COLOR_FG_FOCUS = 5, MAX_COLORS = 6 };
    // Pressed styles: image and caption shift while pressed, or stay.
    enum { PRESSED_SHIFT = 0, PRESSED_NOSHIFT = 1 };
    // Results of the operations.
    enum
    {
        RESULT_OK = 0,
        RESULT_INVALID_RESOURCE = 1,
        RESULT_FAILED_MASK = 2,
        RESULT_INVALID_INDEX = 3,
        RESULT_INVALID_ALIGN = 4,
        RESULT_BAD_PARAM = 5,
        RESULT_INVALID_PRESSED_STYLE = 6
    };
    // Pass as the "out" icon for a gray form of the "in" icon.
    static const int ICON_GRAYED = -2;

    // Bitmaps from the resources, each drawn without its transparent colour; 1 when a bitmap
    // cannot be read, 2 when its mask cannot be built (the images are then all released).
    DWORD SetBitmaps(UINT nBitmapIn, COLORREF crTransIn, UINT nBitmapOut = 0, COLORREF crTransOut = 0);
    // The button takes over the bitmaps.
    DWORD SetBitmaps(HBITMAP hBitmapIn, COLORREF crTransIn, HBITMAP hBitmapOut = NULL, COLORREF crTransOut = 0);
    // Icons from the resources (ICON_GRAYED for a gray out icon); 1 on failure.
    DWORD SetIcon(int nIconIn, int nIconOut = 0);
    // The button takes over the icons; hIconOut may be reinterpret_cast<HICON>(ICON_GRAYED).
    DWORD SetIcon(HICON hIconIn, HICON hIconOut = NULL);

    DWORD SetAlign(int nAlign, BOOL bRepaint = TRUE);
    int GetAlign() const { return m_nAlign; }
    DWORD SetPressedStyle(int nStyle, BOOL bRepaint = TRUE);
    DWORD SetColor(int nIndex, COLORREF crColor, BOOL bRepaint = TRUE);
    DWORD GetColor(int nIndex, COLORREF* pcrColor) const;
    DWORD SetDefaultColors(BOOL bRepaint = TRUE);
    // Adds the shade (-255..255) to red, green and blue of a colour, reduced so no channel leaves 0..255.
    DWORD OffsetColor(int nIndex, short shShade, BOOL bRepaint = TRUE);

    DWORD DrawBorder(BOOL bEnable = TRUE, BOOL bRepaint = TRUE);
    DWORD SetFlat(BOOL bFlat = TRUE, BOOL bRepaint = TRUE);
    DWORD DrawFlatFocus(BOOL bDrawFlatFocus, BOOL bRepaint = TRUE);
    DWORD SetAlwaysTrack(BOOL bAlwaysTrack = TRUE);
    DWORD SetGrayWhenDisabled(BOOL bGray, BOOL bRepaint = TRUE);
    // Check state, in check-box mode only.
    DWORD SetCheck(int nCheck, BOOL bRepaint = TRUE);
    int GetCheck() const { return m_nCheck; }
    BOOL GetDefault() const { return m_bIsDefault; }
    BOOL IsCheckBox() const { return m_bIsCheckBox; }
    BOOL IsFlat() const { return m_bIsFlat; }
    BOOL IsHovered() const { return m_bMouseOnButton; }

    // A cursor from the resources over the button (0 for none); true when it could not be loaded.
    bool SetBtnCursor(int nCursorId, BOOL bRepaint = TRUE);
    void SetTooltipText(LPCTSTR lpszText, BOOL bActivate = TRUE);
    // A string from the resources; an empty string changes nothing.
    void SetTooltipText(int nText, BOOL bActivate = TRUE);
    void ActivateTooltip(BOOL bActivate = TRUE);
    // Balloon tips; to be chosen before the tip is first used.
    DWORD EnableBalloonTooltip();
    HWND GetToolTipWnd() const { return m_hToolTip; }

    // The target opened on a click (up to 4096 characters); empty or NULL clears it.
    DWORD SetURL(LPCTSTR lpszURL = NULL);
    LPCTSTR GetURL() const { return m_szURL; }

    // A popup menu (the first submenu of the menu resource) shown on a click; its command goes
    // to hParentWnd as WM_COMMAND. 1 when the menu cannot be loaded.
    DWORD SetMenu(UINT nMenu, HWND hParentWnd, BOOL bRepaint = TRUE);
    // Told before the menu opens: SendMessage(hWnd, nMessage, submenu handle, lParam).
    DWORD SetMenuCallback(HWND hWnd, UINT nMessage, LPARAM lParam = 0);

    // Transparent mode: the background is the parent's pixels under the button (taken on the first paint).
    DWORD DrawTransparent(BOOL bRepaint = FALSE);
    // Takes the parent's pixels under the button from the parent's device context (5 when not transparent).
    DWORD SetBk(CDC* pDC);

    // The button becomes the size of its icon, else of its bitmap; the image offsets become 0, 0.
    DWORD SizeToContent();

    // How a target is opened; the default opens it through the shell ("open", maximised, no
    // error UI). Answers the previous one.
    typedef std::function<void(LPCTSTR lpszTarget)> OpenTargetFunc;
    static OpenTargetFunc SetOpenTargetHandler(OpenTargetFunc func);

    // A gray form of the icon (non-black pixels to their luminance, the mask kept); NULL on failure.
    static HICON CreateGrayscaleIcon(HICON hIcon);

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

    // Painting steps, in the order DrawItem calls them.
    virtual DWORD OnDrawBackground(CDC* pDC, CRect* pRect);
    virtual DWORD OnDrawBorder(CDC* pDC, CRect* pRect);
    virtual void DrawTheIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled);
    virtual void DrawTheBitmap(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled);
    virtual void DrawTheText(CDC* pDC, LPCTSTR lpszText, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, BOOL bIsDisabled);

    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnEnable(BOOL bEnable);
    afx_msg void OnCancelMode();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
    afx_msg BOOL OnClicked();
    afx_msg void OnSysColorChange();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    struct Image
    {
        HICON hIcon;
        HBITMAP hBitmap;
        HBITMAP hMask;
        int cx;
        int cy;
        COLORREF crTransparent;
    };
    void FreeResources(BOOL bCheckForNULL = TRUE);
    void CancelHover();
    void InitToolTip();
    void Repaint(BOOL bRepaint);
    void PaintBk(CDC* pDC);
    void PrepareImageRect(BOOL bHasTitle, RECT* rpItem, CRect* rpCaption, BOOL bIsPressed, int cx, int cy, CRect* rpImage) const;
    const Image& ChosenImage() const;
    static HBITMAP CreateBitmapMask(HBITMAP hSource, int cx, int cy, COLORREF crTransparent);

    BOOL m_bGrayWhenDisabled;
    int m_nImageOffsetX, m_nImageOffsetY;
    int m_nPressedOffsetX, m_nPressedOffsetY;
    BOOL m_bIsFlat;
    BOOL m_bMouseOnButton;
    BOOL m_bDrawTransparent;
    BOOL m_bIsPressed, m_bIsFocused, m_bIsDisabled;
    BOOL m_bIsDefault;
    BOOL m_bIsCheckBox;
    int m_nAlign;
    BOOL m_bDrawBorder;
    BOOL m_bDrawFlatFocus;
    COLORREF m_crColors[MAX_COLORS];
    HMENU m_hMenu;
    HWND m_hParentWndMenu;
    BOOL m_bMenuDisplayed;
    HWND m_hMenuCallbackWnd;
    UINT m_nMenuCallbackMessage;
    LPARAM m_lMenuCallbackParam;
    HCURSOR m_hCursor;
    HWND m_hToolTip;
    DWORD m_dwToolTipStyle;
    HDC m_hdcBk;
    HBITMAP m_hBmpBk;
    HGDIOBJ m_hBmpBkOld;
    BOOL m_bAlwaysTrack;
    int m_nCheck;
    UINT m_nTypeStyle;
    TCHAR m_szURL[4096 + 1];
    Image m_images[2];  // in, out
};
