#pragma once
// Standard dialogs: property sheets and pages (modal, wizard, modeless or as a child window),
// the file dialog (Vista style or classic) and a folder picker.
#include <afxwin.h>
#include <afxcmn.h>
#include <commdlg.h>
#include <shlobj.h>

class CPropertySheet;

class CCommonDialog : public CDialog
{
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd) : CDialog(static_cast<UINT>(0), pParentWnd) { m_lpszTemplateName = NULL; }
};

// A page of a property sheet, made from a template of the resource handle. The sheet tells it
// when it becomes current (OnSetActive: data to the controls), when it is left
// (OnKillActive: data from the controls, FALSE keeps it), and on OK (OnApply, then OnOK) for every
// page that was created, in page order.
class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0, DWORD dwSize = sizeof(PROPSHEETPAGE));
    explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0, DWORD dwSize = sizeof(PROPSHEETPAGE));
    ~CPropertyPage() override;
    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
    void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

    PROPSHEETPAGE m_psp;
    PROPSHEETPAGE& GetPSP() { return m_psp; }

    void CancelToClose();
    void SetModified(BOOL bChanged = TRUE);
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);
    CPropertySheet* GetParentSheet() const;

    virtual BOOL OnApply();       // default: OnOK(), TRUE
    virtual void OnReset();       // default: OnCancel()
    void OnOK() override;         // default: nothing (the sheet closes itself)
    void OnCancel() override;     // default: nothing
    virtual BOOL OnSetActive();   // default: data to the controls (after the first time), TRUE
    virtual BOOL OnKillActive();  // default: UpdateData(TRUE)
    virtual BOOL OnQueryCancel() { return TRUE; }
    virtual LRESULT OnWizardBack() { return 0; }   // 0 previous page, -1 stay, or a page's template id
    virtual LRESULT OnWizardNext() { return 0; }   // the same for the next page
    virtual BOOL OnWizardFinish() { return TRUE; } // FALSE keeps the wizard open
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    CString m_strCaption;
    BOOL m_bFirstSetActive;
    friend class CPropertySheet;
};

// A set of pages. DoModal runs the layer's modal loop and answers IDOK, IDCANCEL or, in wizard
// mode, ID_WIZFINISH; Create makes a modeless sheet or, with WS_CHILD in dwStyle, a child window.
class CPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    ~CPropertySheet() override;
    void Construct(UINT nIDCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);
    void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = NULL, UINT iSelectPage = 0);

    virtual BOOL Create(CWnd* pParentWnd = NULL, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);
    virtual INT_PTR DoModal();

    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage);
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    CTabCtrl* GetTabControl() const;
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    BOOL IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97 | PSH_WIZARD_LITE)) != 0; }
    void SetFinishText(LPCTSTR lpszText) { SendMessage(PSM_SETFINISHTEXT, 0, reinterpret_cast<LPARAM>(lpszText)); }
    // Posted, as the system's macro does: pump messages before looking at the buttons.
    void SetWizardButtons(DWORD dwFlags) { PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(dwFlags)); }
    void EnableStackedTabs(BOOL bStacked) { m_bStacked = bStacked; }
    void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
    // PSBTN_* (posted, as the system's macro does).
    BOOL PressButton(int nButton) { return PostMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(nButton), 0); }
    void EndDialog(int nEndID);

    virtual BOOL OnInitDialog();  // default: the system's initialisation
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL ContinueModal() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    PROPSHEETHEADER m_psh;

protected:
    void BuildPropPageArray();
    void CommonConstruct(CWnd* pParentWnd, UINT iSelectPage);
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);

    CPtrArray m_pages;
    CString m_strCaption;
    CWnd* m_pParentWnd;
    BOOL m_bStacked;
    BOOL m_bModeless;
    DWORD m_dwCreateStyle;
    DWORD m_dwCreateExStyle;
    PROPSHEETPAGE* m_pPageArray;
    DECLARE_MESSAGE_MAP()
    friend class CPropertyPage;
    friend int CALLBACK AfxPropSheetCallback(HWND, UINT, LPARAM);
};

// The Open or Save As dialog. Vista style uses the shell's file dialog, else the classic one.
// A multi-select caller gives m_ofn.lpstrFile a larger buffer before DoModal.
class CFileDialog : public CCommonDialog
{
    DECLARE_DYNAMIC(CFileDialog)
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = NULL, LPCTSTR lpszFileName = NULL,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = NULL,
                         CWnd* pParentWnd = NULL, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    ~CFileDialog() override;

    OPENFILENAME& GetOFN() { return m_ofn; }
    OPENFILENAME m_ofn;
    INT_PTR DoModal() override;

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    POSITION GetStartPosition() const { return reinterpret_cast<POSITION>(m_ofn.lpstrFile); }
    CString GetNextPathName(POSITION& pos) const;
    BOOL IsVistaStyle() const { return m_bVistaStyle; }

    BOOL m_bOpenFileDialog;
    BOOL m_bVistaStyle;
    BOOL m_bPickFolders;  // the folder picker

protected:
    INT_PTR RunShellDialog(HWND hWndOwner);
    INT_PTR RunClassicDialog();
    CString m_strFilter;
    CString m_strDefExt;
    TCHAR m_szFileTitle[64];
    TCHAR m_szFileName[MAX_PATH * 2];
};

// Chooses a folder (the shell's file dialog in folder mode, else the folder browser).
class CFolderPickerDialog : public CFileDialog
{
    DECLARE_DYNAMIC(CFolderPickerDialog)
public:
    explicit CFolderPickerDialog(LPCTSTR lpszFolder = NULL, DWORD dwFlags = 0, CWnd* pParentWnd = NULL, DWORD dwSize = 0);
};

// Test seam (not part of MFC): when set, file dialogs and folder pickers call the hook instead of
// showing anything; it fills the dialog's file buffer (m_ofn.lpstrFile) and answers IDOK or
// IDCANCEL. Answers the previous hook.
typedef INT_PTR (*VYX_FILEDIALOG_HOOK)(CFileDialog* pDialog);
VYX_FILEDIALOG_HOOK AFXAPI VyxSetFileDialogHook(VYX_FILEDIALOG_HOOK pfnHook);
