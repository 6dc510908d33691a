#pragma once
// The process-wide message boxes with their fixed captions: failure, error, warning and
// question, texts given or by string id, and engine codes with the engine's error text. Every
// box goes through the window layer's seam (VyxMessageBox), owned by the given window, else the
// application's main window (none while there is none).
#include <afxwin.h>

class CMsgBox
{
public:
    virtual ~CMsgBox() {}

    int Show(LPCTSTR lpszCaption, LPCTSTR lpszText, UINT nType, CWnd* pOwner = NULL);
    int ShowTextId(LPCTSTR lpszCaption, UINT nTextId, UINT nType, CWnd* pOwner = NULL);
    int ShowCaptionId(UINT nCaptionId, LPCTSTR lpszText, UINT nType, CWnd* pOwner = NULL);
    int ShowIds(UINT nCaptionId, UINT nTextId, UINT nType, CWnd* pOwner = NULL);
    int FailureCode(DWORD dwCode, CWnd* pOwner = NULL);
    int Failure(UINT nTextId, CWnd* pOwner = NULL);
    void FailureText(LPCTSTR lpszText, CWnd* pOwner = NULL);
    int ErrorCode(DWORD dwCode, CWnd* pOwner = NULL);
    int Error(UINT nTextId, CWnd* pOwner = NULL);
    void ErrorText(LPCTSTR lpszText, CWnd* pOwner = NULL);
    int Warning(UINT nTextId, CWnd* pOwner = NULL, UINT nButtons = MB_OK);
    int WarningText(LPCTSTR lpszText, CWnd* pOwner = NULL, UINT nButtons = MB_OK);
    int Question(UINT nTextId, CWnd* pOwner = NULL, UINT nButtons = MB_YESNO);
    int QuestionText(LPCTSTR lpszText, CWnd* pOwner = NULL, UINT nButtons = MB_YESNO);

    // String 3967 with the code and, when the engine has a text for it, " - " and that text.
    static CString ErrorCodeText(DWORD dwCode);
};

// The one instance every caller uses.
extern CMsgBox theMsgBox;
