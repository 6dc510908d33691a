#pragma once
// The toolkit's command bars: the frame's set of bars (CXTPCommandBars), a bar (CXTPCommandBar)
// with its controls (buttons and popups that send their command to the frame), the image manager
// that holds the bars' icons by command id, the tool-tip settings and the paint manager with the
// bars' fonts. Bars are real child windows of the frame, laid out with the frame's other bars
// (top of the client area), and draw into whatever DC they are given (WM_PAINT and
// WM_PRINTCLIENT alike).
#include <afxwin.h>
#include <afxcmn.h>
#include <map>
#include <memory>
#include <vector>

class CXTPCommandBar;
class CXTPCommandBars;
class CXTPControls;

enum XTPBarPosition { xtpBarTop = 0, xtpBarBottom = 1, xtpBarLeft = 2, xtpBarRight = 3, xtpBarFloating = 4, xtpBarPopup = 5 };
enum XTPControlType { xtpControlError = 0, xtpControlButton = 1, xtpControlPopup = 2, xtpControlButtonPopup = 3 };
enum XTPPaintTheme { xtpThemeOffice2000 = 0, xtpThemeOfficeXP = 1, xtpThemeOffice2003 = 2, xtpThemeRibbon = 9 };
enum XTPImageState { xtpImageNormal = 0, xtpImageDisabled = 1, xtpImageHot = 2 };
// Tool-tip styles of the tool-tip context (5: the ribbon's office style with title and body).
enum XTPToolTipStyle { xtpToolTipStandard = 0, xtpToolTipBalloon = 1, xtpToolTipOffice = 2, xtpToolTipRTF = 3, xtpToolTipHTML = 4, xtpToolTipOffice2007 = 5 };
// Flags of a control (CXTPControl::SetFlags).
enum XTPControlFlags { xtpFlagRightAlign = 0x01, xtpFlagManualUpdate = 0x02, xtpFlagNoMovable = 0x04 };

// Icons by command id, from bitmap strips of the resource handle.
class CXTPImageManager
{
public:
    CXTPImageManager();
    ~CXTPImageManager();
    // Cuts the bitmap into icons of szIcon (left to right) and files icon i under pCommands[i];
    // the colour of the top-left pixel is transparent. FALSE when the bitmap is missing.
    BOOL SetIcons(UINT nIDResourceBitmap, const UINT* pCommands, int nCount, CSize szIcon, XTPImageState imageState = xtpImageNormal);
    // Icons of an icon resource (all sizes the group holds: 16 and 32 are looked for) under nCommand.
    BOOL SetIcon(UINT nIDIconResource, UINT nCommand);
    // The icon of a command in the size nearest to nWidth (NULL when none).
    HICON GetIcon(UINT nCommand, int nWidth = 16) const;
    void RemoveAll();

private:
    std::map<UINT, std::map<int, HICON>> m_icons;
};

// How tool tips of the bars look.
class CXTPToolTipContext
{
public:
    CXTPToolTipContext();
    void SetStyle(XTPToolTipStyle style) { m_style = style; }
    XTPToolTipStyle GetStyle() const { return m_style; }
    void ShowTitleAndDescription(BOOL bShowTitleAndDescription = TRUE, XTPImageState = xtpImageNormal) { m_bTitleAndDescription = bShowTitleAndDescription; }
    BOOL IsShowTitleAndDescription() const { return m_bTitleAndDescription; }
    void ShowImage(BOOL bShowImage, int nImageBase = 0) { m_bShowImage = bShowImage; (void)nImageBase; }
    BOOL IsShowImage() const { return m_bShowImage; }
    void SetMargin(CRect rcMargin) { m_rcMargin = rcMargin; }
    CRect GetMargin() const { return m_rcMargin; }
    void SetMaxTipWidth(int nWidth) { m_nMaxTipWidth = nWidth; }
    int GetMaxTipWidth() const { return m_nMaxTipWidth; }
    void SetFont(CFont* pFont) { m_hFont = pFont ? static_cast<HFONT>(pFont->GetSafeHandle()) : NULL; }
    HFONT GetFont() const { return m_hFont; }

private:
    XTPToolTipStyle m_style;
    BOOL m_bTitleAndDescription;
    BOOL m_bShowImage;
    CRect m_rcMargin;
    int m_nMaxTipWidth;
    HFONT m_hFont;
};

// Fonts and theme of the bars.
class CXTPPaintManager
{
public:
    CXTPPaintManager();
    ~CXTPPaintManager();
    XTPPaintTheme GetCurrentTheme() const { return m_theme; }
    void SetTheme(XTPPaintTheme theme) { m_theme = theme; }
    // The icon font of the system (the one Windows uses under desktop icons; 8 pt "MS Shell Dlg"
    // when it cannot be read).
    CFont* GetIconFont() { return &m_fontIcon; }
    CFont* GetRegularFont() { return &m_fontRegular; }
    // Height of the bars' regular font in pixels (0: the icon font's).
    void SetFontHeight(int nHeight);
    int GetFontHeight() const { return m_nFontHeight; }

private:
    XTPPaintTheme m_theme;
    CFont m_fontIcon;
    CFont m_fontRegular;
    int m_nFontHeight;
};

// One control of a bar: a button (command id) or a popup (opens a menu).
class CXTPControl
{
public:
    CXTPControl(XTPControlType type, int nId);
    virtual ~CXTPControl();
    XTPControlType GetType() const { return m_type; }
    int GetID() const { return m_nId; }
    void SetID(int nId) { m_nId = nId; }
    CString GetCaption() const { return m_strCaption; }
    void SetCaption(LPCTSTR lpszCaption) { m_strCaption = lpszCaption; }
    CString GetTooltip() const { return m_strTooltip; }
    void SetTooltip(LPCTSTR lpszTooltip) { m_strTooltip = lpszTooltip; }
    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD dwFlags) { m_dwFlags = dwFlags; }
    BOOL IsVisible() const { return m_bVisible; }
    void SetVisible(BOOL bVisible) { m_bVisible = bVisible; }
    void SetHideFlags(DWORD dwFlags) { m_bVisible = dwFlags == 0; }
    BOOL GetEnabled() const { return m_bEnabled; }
    void SetEnabled(BOOL bEnabled) { m_bEnabled = bEnabled; }
    BOOL GetChecked() const { return m_bChecked; }
    void SetChecked(BOOL bChecked) { m_bChecked = bChecked; }
    // The menu the popup opens (copied; NULL: none).
    void SetCommandBar(CMenu* pMenu);
    HMENU GetMenu() const { return m_hMenu; }
    // Where the bar drew the control last (bar's client coordinates).
    CRect GetRect() const { return m_rcControl; }
    void SetRect(const CRect& rc) { m_rcControl = rc; }
    CXTPControls* GetControls() const { return m_pControls; }

private:
    friend class CXTPControls;
    XTPControlType m_type;
    int m_nId;
    CString m_strCaption;
    CString m_strTooltip;
    DWORD m_dwFlags;
    BOOL m_bVisible;
    BOOL m_bEnabled;
    BOOL m_bChecked;
    HMENU m_hMenu;
    CRect m_rcControl;
    CXTPControls* m_pControls;
};
typedef CXTPControl CXTPControlPopup;
typedef CXTPControl CXTPControlButton;

// The ordered controls of a bar, with a stored copy (the reset state of a customisable set).
class CXTPControls
{
public:
    explicit CXTPControls(CXTPCommandBar* pParent = NULL);
    ~CXTPControls();
    CXTPControls(const CXTPControls&) = delete;
    CXTPControls& operator=(const CXTPControls&) = delete;

    // Appends a control (nBefore -1) or inserts it before index nBefore. The caption comes from
    // the string of the id when there is one (the part before "\n"; the tool tip is the part after).
    CXTPControl* Add(XTPControlType type, int nId, LPCTSTR lpszParameter = NULL, int nBefore = -1, BOOL bTemporary = FALSE);
    int GetCount() const { return static_cast<int>(m_controls.size()); }
    CXTPControl* GetAt(int nIndex) const;
    CXTPControl* FindControl(int nId) const;
    void Remove(CXTPControl* pControl);
    void RemoveAll();
    // Stores the current set as the original (reset) set.
    void CreateOriginalControls();
    // The ids of the stored original set, in order.
    const std::vector<int>& GetOriginalControls() const { return m_original; }
    CXTPCommandBar* GetParent() const { return m_pParent; }

private:
    CXTPCommandBar* m_pParent;
    std::vector<std::unique_ptr<CXTPControl>> m_controls;
    std::vector<int> m_original;
};

// A bar: a child window of the frame docked at the top, with its controls. The base class lays
// out its controls as a row of buttons; the ribbon (CXTPRibbonBar) draws its own layout.
class CXTPCommandBar : public CWnd
{
    DECLARE_DYNAMIC(CXTPCommandBar)
public:
    CXTPCommandBar();
    ~CXTPCommandBar() override;

    CXTPControls* GetControls() { return &m_controls; }
    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars; }
    CString GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR lpszTitle) { m_strTitle = lpszTitle; }
    XTPBarPosition GetPosition() const { return m_position; }
    // Docking of the bar by the user; the bars here stay where the frame put them.
    void EnableDocking(DWORD dwFlags) { m_dwDocking = dwFlags; }
    DWORD GetDocking() const { return m_dwDocking; }
    // Lays the controls out again for the bar's size (drawing and mouse handling do it too).
    void RecalcLayout();
    // Height the bar takes at the top of the frame.
    virtual int GetBarHeight() const;
    // Draws the whole bar into the DC (client coordinates).
    virtual void DrawBar(CDC* pDC);
    // The control under a point of the client area (NULL when none).
    virtual CXTPControl* HitTest(CPoint point) const;
    // What a click on the control does: a command to the frame, or the popup's menu.
    virtual void ExecuteControl(CXTPControl* pControl);
    // Updates enabled state and checks of the controls through the frame's command routing.
    virtual void UpdateControls();
    // The frame the bar sends its commands to.
    CWnd* GetSite() const;
    // Back to the original controls: WM_XTP_CUSTOMIZATION_RESET to the frame first.
    virtual void Reset();

    BOOL CreateBar(CXTPCommandBars* pCommandBars, LPCTSTR lpszTitle, XTPBarPosition position, UINT nID);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // The tool-tip window of the bar (one tool per shown control, text: the control's tool tip).
    CToolTipCtrl* GetToolTipCtrl() { return &m_wndToolTip; }

protected:
    // Lays out the controls for the client size and stores their rectangles.
    virtual void LayoutControls(CDC* pDC, const CRect& rcClient);
    void DrawControl(CDC* pDC, CXTPControl* pControl, BOOL bIconOnly, COLORREF clrText = CLR_DEFAULT);
    void ShowPopup(CXTPControl* pControl, BOOL bRightAlign);
    // Asks the frame's update handlers about each button of the set; TRUE when one changed.
    BOOL UpdateControlSet(CXTPControls* pControls);
    // One tool per shown control of the sets, in the tool-tip context's look.
    void RefreshToolTips(const std::vector<CXTPControls*>& sets);
    COLORREF GetBarColor(LPCTSTR lpszName, COLORREF clrDefault) const;

    afx_msg void OnPaint();
    afx_msg LRESULT OnPrintClient(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
    afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

    CXTPControls m_controls;
    CXTPCommandBars* m_pCommandBars;
    CString m_strTitle;
    XTPBarPosition m_position;
    DWORD m_dwDocking;
    CXTPControl* m_pHot;
    CToolTipCtrl m_wndToolTip;
    friend class CXTPCommandBars;
};

// The frame's bars.
class CXTPCommandBars : public CCmdTarget
{
    DECLARE_DYNAMIC(CXTPCommandBars)
public:
    CXTPCommandBars();
    ~CXTPCommandBars() override;

    // Creates a bar of the class (CXTPCommandBar or a class derived from it, dynamically
    // creatable) as a child window of the frame, docked at the position. NULL on failure.
    CXTPCommandBar* Add(LPCTSTR lpszName, XTPBarPosition barPosition, CRuntimeClass* pBarClass = NULL);
    int GetCount() const { return static_cast<int>(m_bars.size()); }
    CXTPCommandBar* GetAt(int nIndex) const;
    // Destroys every bar.
    void RemoveAll();

    CXTPImageManager* GetImageManager() { return &m_images; }
    CXTPToolTipContext* GetToolTipContext() { return &m_toolTips; }
    CXTPPaintManager* GetPaintManager() { return &m_paint; }
    // The theme of every bar (the ribbon theme draws the ribbon in the resource images' colours).
    void SetTheme(XTPPaintTheme paintTheme) { m_paint.SetTheme(paintTheme); }
    CFrameWnd* GetSite() const { return m_pFrame; }
    void SetSite(CFrameWnd* pFrame) { m_pFrame = pFrame; }
    // Repaints every bar.
    void RedrawCommandBars();

private:
    CFrameWnd* m_pFrame;
    std::vector<CXTPCommandBar*> m_bars;
    CXTPImageManager m_images;
    CXTPToolTipContext m_toolTips;
    CXTPPaintManager m_paint;
};

// Message a bar sends to its frame when it is reset to its original controls (CXTPCommandBar::
// Reset): lParam is the bar; a frame that answers TRUE has refilled the bar itself, else the bar
// takes its stored original set.
#define WM_XTP_CUSTOMIZATION_RESET (WM_USER + 9308)
