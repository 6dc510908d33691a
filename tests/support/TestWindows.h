#pragma once
// Driving real windows in tests (under Xvfb with Wine, or on a desktop): find controls, click,
// type, select, read back, wait for messages with a time limit, drive modal loops and message
// boxes through the window layer's seams, and save a window as a PNG file a person can look at.
#include <afxwin.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "ScreenCapture.h"
#include "TestBudgets.h"

namespace vyxtest {

// The control with the id among the window's descendants (NULL when there is none).
HWND FindControl(HWND hWndParent, int nID);
// Presses a button as the user would (BM_CLICK; BN_CLICKED reaches the parent at once).
bool Click(HWND hWndParent, int nID);
// Puts the text into an edit (replacing the selection of all: EN_CHANGE once, as typing does)
// or the edit of a combo box (WM_SETTEXT plus CBN_EDITCHANGE).
bool TypeText(HWND hWndParent, int nID, const std::wstring& text);
// Selects an item by index in a list box, combo box, list view, and sends the change
// notification the user's selection would (LBN_SELCHANGE, CBN_SELCHANGE; list views notify).
bool SelectItem(HWND hWndParent, int nID, int nIndex);
// Selects the first combo or list box item with exactly this text.
bool SelectString(HWND hWndParent, int nID, const std::wstring& text);
// Sets a check box or radio button and sends BN_CLICKED as a click would.
bool SetCheck(HWND hWndParent, int nID, int nCheck);
std::wstring GetText(HWND hWndParent, int nID);
std::wstring GetText(HWND hWnd);
int GetCheck(HWND hWndParent, int nID);
std::wstring ClassName(HWND hWnd);

// Tree and list clicks as the mouse gives them (NM_CLICK, NM_RCLICK, NM_DBLCLK and the
// selection change reach the parent). Wine's tree view hangs when button-down and button-up are
// both sent, so the button-up is posted first and the button-down sent at a point of the item
// that hits the part (TVHT_ONITEMSTATEICON, TVHT_ONITEMLABEL ...; LVHT_ONITEMSTATEICON,
// LVHT_ONITEMLABEL ...). The item is scrolled into view first. False when no point of the
// item's row hits that part.
enum MouseButton { kLeftClick, kRightClick, kDoubleClick };
bool ClickTreeItem(HWND hTree, HTREEITEM hItem, UINT nHitPart = TVHT_ONITEMLABEL, MouseButton button = kLeftClick);
bool ClickListItem(HWND hList, int nItem, UINT nHitPart = LVHT_ONITEMLABEL, MouseButton button = kLeftClick);
// Keys to a tree or list control as its parent hears them (TVN_KEYDOWN, LVN_KEYDOWN).
void SendTreeKey(HWND hTree, WORD wVKey);
void SendListKey(HWND hList, WORD wVKey);
// The first child of hParent (TVI_ROOT: the top level) whose text is exactly text, or NULL.
HTREEITEM FindTreeChild(HWND hTree, HTREEITEM hParent, const std::wstring& text);
std::wstring TreeItemText(HWND hTree, HTREEITEM hItem);
// The state-image index of a tree item (0: none) and of a list item (0: none).
int TreeStateImage(HWND hTree, HTREEITEM hItem);
int ListStateImage(HWND hList, int nItem);
// The index of the list item whose first column is exactly text, or -1.
int FindListItem(HWND hList, const std::wstring& text);

// Answers every popup menu of the window layer (CMenu::TrackPopupMenu and TrackPopupMenuEx)
// while it lives with the command it is given (0: dismissed), and records each menu's items.
class PopupMenuAnswerer
{
public:
    struct Item
    {
        UINT id;             // 0 for a separator, -1 for a submenu
        std::wstring text;
        UINT state;          // MFS_ bits
    };
    struct Menu
    {
        std::vector<Item> items;
        HWND owner;
        UINT flags;
    };
    explicit PopupMenuAnswerer(UINT nCommand = 0);
    ~PopupMenuAnswerer();
    PopupMenuAnswerer(const PopupMenuAnswerer&) = delete;
    PopupMenuAnswerer& operator=(const PopupMenuAnswerer&) = delete;
    void SetCommand(UINT nCommand) { m_nCommand = nCommand; }
    const std::vector<Menu>& Menus() const { return m_menus; }

private:
    static UINT Hook(HMENU hMenu, UINT nFlags, int x, int y, HWND hWndOwner);
    VYX_POPUPMENU_HOOK m_pfnOld;
    UINT m_nCommand;
    std::vector<Menu> m_menus;
};

// Records the messages that reach windows of this thread (posted and sent) while it lives.
class MessageRecorder
{
public:
    struct Record
    {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool posted;
    };
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Pumps messages until a message with this number reached hWnd (any window for NULL) or
    // budgetMs pass; true when it came.
    bool WaitFor(HWND hWnd, UINT message, DWORD budgetMs);
    size_t Count(HWND hWnd, UINT message) const;
    const std::vector<Record>& Records() const { return m_records; }
    void Clear() { m_records.clear(); }

private:
    static LRESULT CALLBACK GetMsgHook(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK CallWndHook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hGetMsg;
    HHOOK m_hCallWnd;
    std::vector<Record> m_records;
};

// Answers every message box of the window layer while it lives, and records them.
class MessageBoxAnswerer
{
public:
    struct Box
    {
        std::wstring text;
        std::wstring caption;
        UINT type;
        HWND owner;
    };
    explicit MessageBoxAnswerer(int nAnswer = IDOK);
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
    void SetAnswer(int nAnswer) { m_nAnswer = nAnswer; }
    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    static int Hook(HWND hWndOwner, LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType);
    VYX_MESSAGEBOX_HOOK m_pfnOld;
    int m_nAnswer;
    std::vector<Box> m_boxes;
};

// Calls the action for every modal window the layer shows while it lives (once it is shown and
// its loop idles); a loop still running after budgetMs is ended with IDABORT and TimedOut()
// becomes true, so a test never hangs on a dialog.
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(CWnd*)> action, DWORD budgetMs = budget::kModalMs);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;
    bool TimedOut() const { return m_bTimedOut; }
    int Calls() const { return m_nCalls; }

private:
    static void Hook(CWnd* pModalWnd);
    static void CALLBACK Watchdog(HWND, UINT, UINT_PTR, DWORD);
    std::function<void(CWnd*)> m_action;
    VYX_MODAL_HOOK m_pfnOld;
    UINT_PTR m_nTimer;
    bool m_bTimedOut;
    int m_nCalls;
};

// Pictures come from the screen (ScreenCapture.h): the window's rectangle copied from the screen
// DC once it has painted (no WM_PAINT pending in it or a visible child, and two copies taken
// budget::kPaintIntervalMs apart equal, within budget::kPaintMs), the window raised above every
// other for the copy (each window test program has a screen of its own: own-screen.sh).
// A window that was never shown is shown for the picture (without activation) and hidden again;
// one lying partly off the screen is moved onto it and back.
//
// The window's client area from the screen (pixel coordinates are client coordinates); empty,
// with the reason in error, when the window did not finish painting.
Bitmap CaptureWindow(HWND hWnd);
// The same as pixels (0x00RRGGBB, rows from the top); false when there is no picture.
bool CaptureWindow(HWND hWnd, std::vector<DWORD>& pixels, int& width, int& height);
// Writes what a person sees of the window (a control with its border and scroll bars, a main
// window with its menu bar) from the screen as a PNG with WIC. Answers false (and the reason in
// *pError) on failure.
bool SaveWindowPng(HWND hWnd, const std::wstring& path, std::wstring* pError = NULL);
// The window drawn through WM_PRINT into memory DCs (each window into its own, children
// bottom-up), not from the screen: only for a test that says why it cannot use the screen (what
// a window draws for WM_PRINT is what it is testing). Borders, scroll bars and what a window
// paints only on WM_PAINT are missing from it.
Bitmap PrintWindowPicture(HWND hWnd);
// %TEMP%\vyx-shots\<name>.png, the folder created; the place for pictures of a test run.
std::wstring ShotPath(const std::wstring& name);
// The picture of the running test: %TEMP%\vyx-shots\<Suite>.<Test>.png, or
// <Suite>.<Test>-<suffix>.png for one of several pictures of a test ('/' of parameterised names
// becomes '_').
std::wstring TestShotPath(const wchar_t* suffix = NULL);
// Saves the window (SaveWindowPng) as the running test's picture and prints its path; the failure
// says why. Look at every picture a test writes before calling the work done.
//     EXPECT_TRUE(vyxtest::SaveTestShot(dlg.m_hWnd));
::testing::AssertionResult SaveTestShot(HWND hWnd, const wchar_t* suffix = NULL);
// SaveTestShot as an expectation (the test fails when no picture could be written); answers the
// picture's path. WindowTest::Shot is the same.
std::wstring Shot(HWND hWnd, const wchar_t* suffix = NULL);

// Real input, as a person gives it: through SendInput, the system's own queue, to the window
// brought to the front (so a control that answers only a sent message fails). Each call raises
// the window and sends, checks that the point hits the window (a
// window lying over it fails the call, naming it), and waits until the input was handled: a
// window of this thread has taken it from the queue (what it starts, a modal loop, runs inside
// the call), another program's window has answered a message after it.
//
// The top-level window of hWnd restored if minimised, put on top of the others and made the
// foreground window (keyboard input goes to its focus).
::testing::AssertionResult BringToFront(HWND hWnd);
// A left click (down and up) at a point of the window's client area.
::testing::AssertionResult MouseClick(HWND hWnd, POINT client);
::testing::AssertionResult MouseRightClick(HWND hWnd, POINT client);
// Two left clicks within the double-click time (a window of a CS_DBLCLKS class gets WM_LBUTTONDBLCLK).
::testing::AssertionResult MouseDoubleClick(HWND hWnd, POINT client);
// The left button pressed at from, the mouse moved in steps to to, released there (client points).
::testing::AssertionResult MouseDrag(HWND hWnd, POINT from, POINT to);
// A key pressed and released, with modifiers held around it (kShift | kControl | kAlt), into the
// focus of the foreground window.
enum KeyModifier { kNoModifier = 0, kShift = 1, kControl = 2, kAlt = 4 };
::testing::AssertionResult KeyPress(WORD vk, int modifiers = kNoModifier);
// The text typed key by key into the focus of the foreground window ('\n' is Enter, '\t' Tab;
// characters without a key of the layout come as Unicode input).
::testing::AssertionResult TypeKeys(const std::wstring& text);
// A click at the middle of the control with the id among the window's descendants.
::testing::AssertionResult ClickControl(HWND hWndParent, int nID);
// Middle of a window's client area, and of a tree or list item's text (for MouseClick).
POINT ClientCenter(HWND hWnd);
bool TreeItemPoint(HWND hTree, HTREEITEM hItem, UINT nHitPart, POINT& point);
bool ListItemPoint(HWND hList, int nItem, UINT nHitPart, POINT& point);

// The pairs of visible direct children of hParent whose window rectangles intersect, each as
// "<id> <class> over <id> <class>"; empty when nothing overlaps. A child whose id is in frames
// (a group box, an etched frame) may hold others and is left out.
std::vector<std::string> OverlappingChildren(HWND hParent, const std::vector<int>& frames = std::vector<int>());

// A dialog from a template of a module (plain Win32, not through the layer), for looking at
// templates of a resource library; destroy it with DestroyWindow.
HWND CreateTemplateDialog(HINSTANCE hInstance, UINT nTemplateID, HWND hWndParent = NULL);

} // namespace vyxtest
