#pragma once
// The resizing part of a dialog, property page, property sheet or form view. The window tells it
// which child controls follow its size (AddControl with four factors: how much of the window's
// change in width and height the left, top, right and bottom edge follow), calls Setup once the
// window exists and Layout on every WM_SIZE; all anchored controls then move in one batch.
// Factors (0, 0, 0, 0) keep a control in place, (1, 1, 1, 1) move it with the bottom-right corner,
// (0, 0, 1, 1) stretch it, (0.5, 0, 0.5, 0) keep it centred horizontally.
#include <afxwin.h>
#include <afxtempl.h>

// Resize flags
#define RSZ_NOSIZEGRIP 0x01      // no size grip in the bottom-right corner
#define RSZ_FIXEDWIDTH 0x02      // the width stays as it was at Setup
#define RSZ_FIXEDHEIGHT 0x04     // the height stays as it was at Setup
#define RSZ_NOMINSIZE 0x08       // no minimum track size recorded at Setup
#define RSZ_NOCLIPCHILDREN 0x10  // WS_CLIPCHILDREN is not added to the window
#define RSZ_NOTRANSPARENTGROUP 0x20  // group boxes keep their own background

class CResize
{
public:
    // One anchored control: its factors and its rectangle (owner's client coordinates) as floats,
    // so that fractional factors do not lose pixels over many small size changes.
    class CItem
    {
    public:
        CItem(CWnd* pWnd, const float factors[4], float left, float top, float right, float bottom, bool bOwnsWnd);
        CWnd* m_pWnd;
        float m_factors[4];  // left, top, right, bottom
        float m_rect[4];     // left, top, right, bottom
        bool m_bOwnsWnd;     // the wrapper was made by CResize and is deleted with it
    };

    CResize(CWnd* pOwner, UINT nFlags);
    ~CResize();
    CResize(const CResize&) = delete;
    CResize& operator=(const CResize&) = delete;

    // Adds an anchor for the owner's control with this id, or adds the factors to the anchor it
    // already has (its rectangle is then read again from the control).
    void AddControl(UINT nID, const float factors[4]);
    void AddControl(UINT nID, float left, float top, float right, float bottom);
    // An anchor for any window with an explicit rectangle (owner's client coordinates).
    void AddItem(CWnd* pWnd, const float factors[4], int left, int top, int right, int bottom);
    void Setup();
    void Layout();
    void SetMinTrackSize(int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    // The window placement in the entry "WindowPlacement" of the application profile's section.
    void LoadPlacement(LPCTSTR lpszSection);
    void SavePlacement(LPCTSTR lpszSection);

    UINT GetFlags() const { return m_nFlags; }
    INT_PTR GetItemCount() const { return m_items.GetSize(); }
    // The anchor at nIndex; an index outside the list throws the invalid-argument exception.
    CItem* GetItem(INT_PTR nIndex) const { return m_items.GetAt(nIndex); }
    CItem* FindItem(UINT nID) const;
    CSize GetMinTrackSize() const { return CSize(m_nMinWidth, m_nMinHeight); }
    CSize GetMaxTrackSize() const { return CSize(m_nMaxWidth, m_nMaxHeight); }
    CWnd* GetSizeGrip() { return m_grip.GetSafeHwnd() ? &m_grip : NULL; }

    static const UINT GRIP_ID = 32767;

private:
    CRect ItemRect(CWnd* pWnd) const;
    static void MakeTransparent(CWnd* pWnd);

    CWnd* m_pOwner;
    UINT m_nFlags;
    CArray<CItem*, CItem*> m_items;
    CRect m_rectLast;
    int m_nMinWidth, m_nMinHeight;
    int m_nMaxWidth, m_nMaxHeight;
    CWnd m_grip;
};
