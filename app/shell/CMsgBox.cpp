// The process-wide message boxes.
#include "CMsgBox.h"
#include "ShellIds.h"
#include "VyxUtils.h"
#include "ResourceText.h"

// Message boxes are funnelled through a few layers. The named helpers fix the caption and icon,
// the Show variants turn string ids into text, and Show alone picks the owner window and opens the
// box. The object holds no data, so calls do not depend on one another.
CMsgBox theMsgBox;

namespace {

// A given owner that has no window yet yields NULL, not the main window; the fallback applies only
// when pOwner itself is NULL.
HWND OwnerOf(CWnd* pOwner)
{
    if (pOwner != NULL)
        return pOwner->GetSafeHwnd();
    CWnd* pMain = AfxGetMainWnd();
    return pMain != NULL ? pMain->GetSafeHwnd() : NULL;
}

} // namespace

CString CMsgBox::ErrorCodeText(DWORD dwCode)
{
    CString text;
    // The code as the engine documents it, in hexadecimal (0xE002000E), beside its text.
    text.Format(LoadText(IDS_ERROR_CODE), static_cast<unsigned int>(dwCode));
    // An empty engine text leaves the number standing alone, without a dangling separator.
    const CString engine = GetErrorMessage(dwCode);
    if (!engine.IsEmpty())
        text += L" - " + engine;
    return text;
}

int CMsgBox::Show(LPCTSTR lpszCaption, LPCTSTR lpszText, UINT nType, CWnd* pOwner)
{
    return VyxMessageBox(OwnerOf(pOwner), lpszText, lpszCaption, nType);
}

int CMsgBox::ShowTextId(LPCTSTR lpszCaption, UINT nTextId, UINT nType, CWnd* pOwner)
{
    return Show(lpszCaption, LoadText(nTextId), nType, pOwner);
}

int CMsgBox::ShowCaptionId(UINT nCaptionId, LPCTSTR lpszText, UINT nType, CWnd* pOwner)
{
    return Show(LoadText(nCaptionId), lpszText, nType, pOwner);
}

int CMsgBox::ShowIds(UINT nCaptionId, UINT nTextId, UINT nType, CWnd* pOwner)
{
    return Show(LoadText(nCaptionId), LoadText(nTextId), nType, pOwner);
}

// Differs from ErrorCode only in the caption; both build their text in ErrorCodeText.
int CMsgBox::FailureCode(DWORD dwCode, CWnd* pOwner)
{
    return ShowCaptionId(IDS_CAPTION_FAILURE, ErrorCodeText(dwCode), MB_ICONEXCLAMATION, pOwner);
}

int CMsgBox::Failure(UINT nTextId, CWnd* pOwner)
{
    return ShowIds(IDS_CAPTION_FAILURE, nTextId, MB_ICONEXCLAMATION, pOwner);
}

void CMsgBox::FailureText(LPCTSTR lpszText, CWnd* pOwner)
{
    ShowCaptionId(IDS_CAPTION_FAILURE, lpszText, MB_ICONEXCLAMATION, pOwner);
}

int CMsgBox::ErrorCode(DWORD dwCode, CWnd* pOwner)
{
    return ShowCaptionId(IDS_CAPTION_ERROR, ErrorCodeText(dwCode), MB_ICONEXCLAMATION, pOwner);
}

int CMsgBox::Error(UINT nTextId, CWnd* pOwner)
{
    return ShowIds(IDS_CAPTION_ERROR, nTextId, MB_ICONEXCLAMATION, pOwner);
}

void CMsgBox::ErrorText(LPCTSTR lpszText, CWnd* pOwner)
{
    ShowCaptionId(IDS_CAPTION_ERROR, lpszText, MB_ICONEXCLAMATION, pOwner);
}

// nButtons is combined with the icon by OR: MB_YESNO (0x04) with MB_ICONEXCLAMATION (0x30) gives
// 0x34. Pass no icon flag in it, because the bits would merge into another icon.
int CMsgBox::Warning(UINT nTextId, CWnd* pOwner, UINT nButtons)
{
    return ShowIds(IDS_CAPTION_WARNING, nTextId, MB_ICONEXCLAMATION | nButtons, pOwner);
}

int CMsgBox::WarningText(LPCTSTR lpszText, CWnd* pOwner, UINT nButtons)
{
    return ShowCaptionId(IDS_CAPTION_WARNING, lpszText, MB_ICONEXCLAMATION | nButtons, pOwner);
}

int CMsgBox::Question(UINT nTextId, CWnd* pOwner, UINT nButtons)
{
    return ShowIds(IDS_CAPTION_QUESTION, nTextId, MB_ICONQUESTION | nButtons, pOwner);
}

// With the default MB_YESNO the result has to be compared with IDYES or IDNO, not tested for zero.
int CMsgBox::QuestionText(LPCTSTR lpszText, CWnd* pOwner, UINT nButtons)
{
    return ShowCaptionId(IDS_CAPTION_QUESTION, lpszText, MB_ICONQUESTION | nButtons, pOwner);
}
