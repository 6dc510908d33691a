#pragma once
// The long-operation dialog: one slow engine operation (erasing or formatting a medium) runs on a
// worker thread with an engine client of its own, while the dialog shows a message and a bar that
// moves without measuring anything. At the end it reports success or the error code.
//
// Always made with new; it deletes itself when it is done:
//
//     COperationStatusDlg* pDlg = new COperationStatusDlg(this);
//     pDlg->SetOperation(EraseOperation);           // DWORD EraseOperation(COperationStatusDlg*, JBR_DEVICE*)
//     pDlg->SetArgument(device);                    // copied
//     pDlg->SetMessage(text);
//     DWORD rc = pDlg->Run(FALSE);                  // modal: the operation's result, pDlg is gone
//     pDlg->Run(TRUE);                              // modeless: 0 at once; the user closes it later
//
// A modeless run may be hidden by the user; it is shown again only to report an error. While the
// worker runs, the dialog cannot be closed (Esc, Cancel and the system close do nothing), and the
// main frame's close waits for the worker, so the worker never reaches a freed dialog and the
// engine is never ended under it.
#include <afxwin.h>
#include <afxcmn.h>
#include "VyxEngine.h"

class COperationStatusDlg;

// The operation: runs on the worker thread; reaches the worker's engine client (GetControl) and
// the extra arguments through the dialog, never its windows. 0 is success.
typedef DWORD (*LONG_OPERATION)(COperationStatusDlg* pDlg, JBR_DEVICE* pArgument);
// Frees what the extra arguments hold; called once when the dialog goes, whether the operation
// ran or not (no worker, no engine client, no window).
typedef void (*ARGUMENT_RELEASE)(COperationStatusDlg* pDlg);

class COperationStatusDlg : public CDialog
{
public:
    enum { kExtraArguments = 16, kExtraWords = 5 };

    explicit COperationStatusDlg(CWnd* pParent = NULL);
    ~COperationStatusDlg() override;

    void SetOperation(LONG_OPERATION pfnOperation) { m_pfnOperation = pfnOperation; }
    void SetArgument(const JBR_DEVICE& device) { m_argument = device; }
    void SetMessage(LPCTSTR lpszMessage) { m_strMessage = lpszMessage; }
    // Entry nIndex (0..15) of the extra arguments: five words whose meaning the operation gives
    // (the format operation passes its media record in the second). Words hold a pointer.
    void SetExtraArgument(int nIndex, const DWORD_PTR words[kExtraWords]);
    const DWORD_PTR* GetExtraArgument(int nIndex) const;
    void SetArgumentRelease(ARGUMENT_RELEASE pfnRelease) { m_pfnRelease = pfnRelease; }

    // Modeless: the dialog is shown and 0 comes back at once (a dialog that cannot be created
    // deletes itself and answers ERROR_INVALID_WINDOW_HANDLE). Modal: the result of the operation,
    // after the dialog has closed and deleted itself.
    DWORD Run(BOOL bModeless);

    // The worker's engine client, valid only while the operation runs (for the operation).
    CControl* GetControl() const { return m_pControl; }
    DWORD GetResult() const { return m_dwResult; }
    BOOL IsWorking() const { return m_bWorking; }
    BOOL IsModeless() const { return m_bModeless; }

    // Sent by the worker once the operation is over (lParam: the dialog).
    static const UINT WM_OPERATION_DONE = WM_APP + 3;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;
    void PostNcDestroy() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnHide();
    afx_msg void OnCloseButton();
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg LRESULT OnOperationDone(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    static UINT WorkerThread(LPVOID pParam);
    void Close();

    CProgressCtrl m_progress;
    CStatic m_text;
    CButton m_hide;
    CButton m_close;
    int m_nStep;
    UINT_PTR m_nTimer;
    CString m_strMessage;
    CControl* m_pControl;
    DWORD_PTR m_extra[kExtraArguments][kExtraWords];
    BOOL m_bModeless;
    JBR_DEVICE m_argument;
    LONG_OPERATION m_pfnOperation;
    DWORD m_dwResult;
    BOOL m_bWorking;
    ARGUMENT_RELEASE m_pfnRelease;
};
