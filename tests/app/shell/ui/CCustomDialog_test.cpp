// The dialog with a tiled picture: the picture repeats over the client area from the top-left,
// texts are drawn over it transparently, edits keep their colours, and the picture goes with
// the window.
#include "ControlTestSupport.h"
#include "CCustomDialog.h"
#include "UiKitIds.h"
#include "UiKitTestIds.h"

using uikittest::Canvas;

namespace {

// Checks a dialog that fills its background with a repeated picture, mostly by sending it paint
// and colour messages with a device context of the test's own. The pixels or settings left in that
// context are then compared with the expected ones, so the result does not depend on what is
// visible on the screen. The derived class fixes the picture and template and opens up the bitmap
// member, which lets a test draw the picture once as a reference and see that it is released.
class CPicturedDialog : public CCustomDialog
{
public:
    CPicturedDialog() : CCustomDialog(IDB_LOGO, IDD_TEST_CUSTOM) {}
    using CCustomDialog::m_bitmap;
};

TEST(CustomDialog, PictureIsTiledOverTheClientArea)
{
    CPicturedDialog dlg;
    const CSize size = dlg.GetBitmapSize();
    ASSERT_EQ(CSize(188, 60), size) << "the kit's logo picture";
    ASSERT_TRUE(dlg.Create(IDD_TEST_CUSTOM));
    CRect client;
    dlg.GetClientRect(&client);
    // The client area must be more than two pictures wide and high, or the loop below would skip
    // the third column and row of tiles.
    ASSERT_GT(client.Width(), 2 * size.cx);
    ASSERT_GT(client.Height(), 2 * size.cy);

    // The picture itself, for comparison.
    Canvas picture(size.cx, size.cy);
    {
        CDC dcMem;
        dcMem.CreateCompatibleDC(picture.DC());
        CBitmap* pOld = dcMem.SelectObject(&dlg.m_bitmap);
        picture.DC()->BitBlt(0, 0, size.cx, size.cy, &dcMem, 0, 0, SRCCOPY);
        // A bitmap can be selected into only one device context at a time, so it has to be given
        // back before the dialog paints with it.
        dcMem.SelectObject(pOld);
    }
    Canvas canvas(client.Width(), client.Height());
    EXPECT_TRUE(dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc())));
    const CPoint samples[] = {{0, 0}, {5, 3}, {63, 15}, {20, 9}, {47, 12}};
    for (const CPoint& p : samples)
        for (int tx = 0; tx < 3; tx++)
            for (int ty = 0; ty < 3; ty++)
            {
                // Pixel (63, 15) in tile (2, 1), for example, lies at x = 63 + 2 * 188 = 439 and y
                // = 15 + 60 = 75, and must equal the picture's own (63, 15).
                const int x = p.x + tx * size.cx, y = p.y + ty * size.cy;
                if (x < client.Width() && y < client.Height())
                {
                    EXPECT_EQ(picture.At(p.x, p.y), canvas.At(x, y)) << "tile " << tx << "," << ty << " pixel " << p.x << "," << p.y;
                }
            }
    // The bottom-right corner is covered too (a partly shown tile).
    const int rx = client.Width() - 1, ry = client.Height() - 1;
    // The remainder turns a client position into a position in the picture: with a picture 188
    // wide, x = 400 would be column 400 - 376 = 24.
    EXPECT_EQ(picture.At(rx % size.cx, ry % size.cy), canvas.At(rx, ry));
    uikittest::SaveCanvasShot(canvas, client.Width(), client.Height(), L"CustomDialog_background");
    dlg.DestroyWindow();
    EXPECT_EQ(nullptr, dlg.m_bitmap.GetSafeHandle()) << "released with the window";
    EXPECT_EQ(CSize(0, 0), dlg.GetBitmapSize());
}

TEST(CustomDialog, TextsAreTransparentEditsKeepTheirColours)
{
    CPicturedDialog dlg;
    dlg.m_crText = RGB(0, 0, 200);
    ASSERT_TRUE(dlg.Create(IDD_TEST_CUSTOM));
    Canvas canvas(10, 10);
    HDC hdc = canvas.DC()->GetSafeHdc();
    ::SetBkMode(hdc, OPAQUE);
    HWND hText = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_CUSTOM_TEXT), hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_TEST_CUSTOM_EDIT);
    HBRUSH hbr = reinterpret_cast<HBRUSH>(dlg.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hText)));
    // An empty brush keeps the static from filling its rectangle, which would cover the picture
    // behind the text.
    EXPECT_EQ(::GetStockObject(NULL_BRUSH), hbr);
    EXPECT_EQ(TRANSPARENT, ::GetBkMode(hdc));
    EXPECT_EQ(RGB(0, 0, 200), ::GetTextColor(hdc));

    ::SetBkMode(hdc, OPAQUE);
    ::SetTextColor(hdc, RGB(1, 1, 1));
    hbr = reinterpret_cast<HBRUSH>(dlg.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hEdit)));
    EXPECT_NE(::GetStockObject(NULL_BRUSH), hbr);
    EXPECT_EQ(OPAQUE, ::GetBkMode(hdc)) << "the edit keeps its own background";
    dlg.ShowWindow(SW_SHOW);
    uikittest::SaveShot(&dlg, L"CustomDialog_dialog");
    dlg.DestroyWindow();
}

TEST(CustomDialog, MissingPictureLeavesThePlainBackground)
{
    CCustomDialog dlg(4321, IDD_TEST_CUSTOM);
    EXPECT_EQ(CSize(0, 0), dlg.GetBitmapSize());
    ASSERT_TRUE(dlg.Create(IDD_TEST_CUSTOM));
    CRect client;
    dlg.GetClientRect(&client);
    Canvas canvas(client.Width(), client.Height());
    // A colour unlike the dialog's is laid down first, so that the check below proves the erase
    // really painted.
    canvas.DC()->FillSolidRect(0, 0, client.Width(), client.Height(), RGB(1, 2, 3));
    dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.DC()->GetSafeHdc()));
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), canvas.At(5, 5)) << "the dialog's own background";
    dlg.DestroyWindow();
}

} // namespace
