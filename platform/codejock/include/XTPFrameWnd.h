#pragma once
// The toolkit's frame window: an MFC frame that owns the command bars (ribbon and other bars,
// created by InitCommandBars) and lays them out with its status bar around the active view.
#include <afxwin.h>
#include "XTPCommandBars.h"

class CXTPFrameWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CXTPFrameWnd)
public:
    CXTPFrameWnd();
    ~CXTPFrameWnd() override;

    // Creates the frame's command bars; FALSE when they exist already.
    BOOL InitCommandBars();
    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars; }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CXTPCommandBars* m_pCommandBars;
};
