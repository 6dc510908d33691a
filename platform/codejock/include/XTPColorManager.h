#pragma once
// The toolkit's colour manager: the system colours the toolkit paints with (COLOR_* indexes,
// which a program may override one by one) and the colour arithmetic its paint managers use.
#include <afxwin.h>

class CXTPColorManager
{
public:
    CXTPColorManager();

    // The colour of a COLOR_* index: the override when one was set, else GetSysColor.
    COLORREF GetColor(int nIndex) const;
    // Replaces the colour of one index (CLR_DEFAULT removes the override); bad indexes are ignored.
    void SetColor(int nIndex, COLORREF clr);
    void ResetColors();

    // Mixes two colours channel by channel: nWeight (0..255, clamped) parts of clrFirst and
    // 255 - nWeight parts of clrSecond, rounded. 255 gives clrFirst, 0 gives clrSecond.
    static COLORREF BlendColor(COLORREF clrFirst, COLORREF clrSecond, int nWeight);

    enum { nColorCount = COLOR_MENUBAR + 1 };

private:
    COLORREF m_arrOverride[nColorCount];
};

// The process-wide colour manager.
CXTPColorManager* AFXAPI XTPColorManager();
// Shorthand for XTPColorManager()->GetColor(nIndex).
COLORREF AFXAPI GetXtremeColor(UINT nIndex);
