// Texts and titles of the start-up wizard's pages.
#include "StartupText.h"
#include "AppContext.h"
#include "CTileCtrl.h"

void SetPageTitle(StyleText& title, LPCTSTR lpszText)
{
    title.SetTextFont(24, TRUE);
    title.SetTextColor(RGB(0, 0, 0));
    title.SetText(lpszText);
    if (title.GetSafeHwnd() != NULL)
        title.SetWindowText(lpszText);
}

void SetPageTitle(StyleText& title, UINT nTextId)
{
    SetPageTitle(title, LoadText(nTextId));
}

void SetupWizardTiles(CTileCtrl& tiles, BOOL bCheckBoxes)
{
    CRect client;
    tiles.GetClientRect(&client);
    tiles.m_bCheckBoxes = bCheckBoxes;
    tiles.m_bAutoWidth = FALSE;
    tiles.m_nMargin = 6;
    tiles.m_nGap = 6;
    // The text column ends a margin inside the tile's right edge.
    tiles.m_nTileWidth = client.Width() - 2;
    tiles.m_bEdge = TRUE;
    tiles.m_nEdgeSides = BF_RECT;
    if (IAppContext* pApp = AppContext()) {
        tiles.SetImageList(&pApp->TileList());
        tiles.SetCheckImageList(&pApp->CheckPictures());
    }
}
