// A resizable form view in a frame: its anchored controls follow the frame's size and the view
// never scrolls.
#include <gtest/gtest.h>
#include "CResizeFormView.h"
#include "TestWait.h"
#include "TestWindows.h"
#include "UiKitTestIds.h"

namespace {

// Hosts a dialog-template view in a real frame window and resizes the frame to see whether the
// anchored controls follow. The frame creates the view from its runtime class, and the initial
// update registers the anchors, so both steps must come before any measuring. Control positions
// are taken relative to the view, before and after each resize, and compared.
class CAnchoredForm : public CResizeFormView
{
    DECLARE_DYNCREATE(CAnchoredForm)
public:
    CAnchoredForm() : CResizeFormView(IDD_TEST_FORM) {}
    void OnInitialUpdate() override
    {
        CResizeFormView::OnInitialUpdate();
        // The factors run left, top, right, bottom and give the share of growth each edge takes:
        // the edit only widens, the button moves with the corner.
        m_resize.AddControl(IDC_TEST_FORM_EDIT, 0, 0, 1, 0);
        m_resize.AddControl(IDC_TEST_FORM_BUTTON, 1, 1, 1, 1);
    }
};

IMPLEMENT_DYNCREATE(CAnchoredForm, CResizeFormView)

CRect RectIn(HWND hWnd, HWND hOwner)
{
    // GetWindowRect yields screen coordinates; mapping the two corner points makes them relative
    // to the owner, so results do not depend on where the frame stands.
    CRect rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(NULL, hOwner, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

class CFormFrame : public CFrameWnd
{
public:
    bool* m_pDeleted = nullptr;
    ~CFormFrame() override
    {
        if (m_pDeleted)
            *m_pDeleted = true;
    }
};

TEST(ResizeFormView, AnchoredControlsFollowTheFrame)
{
    bool deleted = false;
    // Allocated with new because a CFrameWnd deletes itself once its window is gone; the flag set
    // by the destructor proves that this happened.
    CFormFrame* pFrame = new CFormFrame;
    pFrame->m_pDeleted = &deleted;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CAnchoredForm);
    ASSERT_TRUE(pFrame->Create(NULL, L"Form", WS_OVERLAPPEDWINDOW, CRect(20, 20, 420, 300), NULL, NULL, 0, &context));
    // Triggers the view's OnInitialUpdate, without which no anchors would exist.
    pFrame->InitialUpdateFrame(NULL, TRUE);
    vyxtest::PumpPending();
    CAnchoredForm* pForm = DYNAMIC_DOWNCAST(CAnchoredForm, pFrame->GetActiveView());
    ASSERT_NE(nullptr, pForm);
    ASSERT_EQ(2, pForm->m_resize.GetItemCount());
    HWND hForm = pForm->m_hWnd;
    const CRect edit0 = RectIn(::GetDlgItem(hForm, IDC_TEST_FORM_EDIT), hForm);
    const CRect button0 = RectIn(::GetDlgItem(hForm, IDC_TEST_FORM_BUTTON), hForm);

    // The frame was created 400 x 280, so this grows it by exactly 90 and 60.
    pFrame->SetWindowPos(NULL, 0, 0, 400 + 90, 280 + 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    vyxtest::PumpPending();
    const CRect edit1 = RectIn(::GetDlgItem(hForm, IDC_TEST_FORM_EDIT), hForm);
    const CRect button1 = RectIn(::GetDlgItem(hForm, IDC_TEST_FORM_BUTTON), hForm);
    CRect client1;
    pForm->GetClientRect(&client1);
    EXPECT_EQ(CRect(edit0.left, edit0.top, edit0.right + 90, edit0.bottom), edit1);
    EXPECT_EQ(button0 + CPoint(90, 60), button1);

    // Smaller than the template: the controls follow again and no scroll bars appear.
    pFrame->SetWindowPos(NULL, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    vyxtest::PumpPending();
    EXPECT_FALSE(pForm->GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    const CRect button2 = RectIn(::GetDlgItem(hForm, IDC_TEST_FORM_BUTTON), hForm);
    CRect client;
    pForm->GetClientRect(&client);
    // Distances to the client corner are compared, because they must hold whatever client size the
    // small frame ends up with.
    EXPECT_EQ(client1.right - button1.right, client.right - button2.right) << "the corner button keeps its distance";
    EXPECT_EQ(client1.bottom - button1.bottom, client.bottom - button2.bottom);

    std::wstring error;
    pFrame->SetWindowPos(NULL, 0, 0, 400 + 90, 280 + 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(vyxtest::SaveWindowPng(pFrame->m_hWnd, vyxtest::ShotPath(L"ResizeFormView_grown"), &error)) << CStringA(error.c_str()).GetString();
    pFrame->DestroyWindow();
    EXPECT_TRUE(deleted);
}

} // namespace
