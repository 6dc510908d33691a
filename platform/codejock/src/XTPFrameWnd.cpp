// The toolkit's frame window with its command bars.
#include "XTPFrameWnd.h"

IMPLEMENT_DYNCREATE(CXTPFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CXTPFrameWnd, CFrameWnd)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CXTPFrameWnd::CXTPFrameWnd() : m_pCommandBars(NULL) {}

CXTPFrameWnd::~CXTPFrameWnd()
{
    delete m_pCommandBars;
}

BOOL CXTPFrameWnd::InitCommandBars()
{
    if (m_pCommandBars != NULL)
        return FALSE;
    m_pCommandBars = new CXTPCommandBars;
    m_pCommandBars->SetSite(this);
    return TRUE;
}

void CXTPFrameWnd::OnDestroy()
{
    // The bars go with the frame's window; the object stays until the frame is deleted.
    if (m_pCommandBars != NULL)
        m_pCommandBars->RemoveAll();
    CFrameWnd::OnDestroy();
}
