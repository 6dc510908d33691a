/*
 * Drives a four-step wizard whose pages all share one job, with a step and summary panel on the
 * left and a help panel on the right. m_pages decides which page is shown: on Next and Back the
 * current page moves that page set itself, and the wizard then reads the index back into
 * m_nCurrentStep. Links in the step panel jump straight to a page, so OnNext checks the drive and
 * name pages before the last step finishes. Marks, buttons and help follow m_nCurrentStep, which
 * must therefore be set before they are refreshed.
 */
#include "CEmbeddedWizardDr.h"
#include "AppContext.h"
#include "CJobScript.h"
#include "CMsgBox.h"
#include "ResourceText.h"
#include "ShellIds.h"
#include "WizardsIds.h"

namespace {

struct Step
{
    UINT nLink;
    UINT nHelp[3];  // plain, bold, plain
};

// Indexed by step number, so the order must match the AddPage calls in OnInitDialog, with one
// entry for each step up to m_nLastStep.
const Step kSteps[] = {
    {IDS_DRWIZ_STEP_HOW, {IDS_DRWIZ_HELP_HOW, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_HOW_MORE}},
    {IDS_DRWIZ_STEP_DRIVES, {IDS_DRWIZ_HELP_DRIVES, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_DRIVES_MORE}},
    {IDS_DRWIZ_STEP_NAME, {IDS_DRWIZ_HELP_NAME, IDS_DRWIZ_HELP_NAME_TIP, IDS_DRWIZ_HELP_NAME_MORE}},
    {IDS_DRWIZ_STEP_SCHEDULE, {IDS_DRWIZ_HELP_SCHEDULE, IDS_DRWIZ_HELP_TIP, IDS_DRWIZ_HELP_SCHEDULE_MORE}},
};

const DWORD kPanelStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;

CXTPTaskPanelGroupItem* AddText(CXTPTaskPanelGroup* pGroup, const CString& text, BOOL bBold = FALSE)
{
    CXTPTaskPanelGroupItem* pItem = pGroup->GetItems()->AddTextItem(text);
    pItem->SetBold(bBold);
    return pItem;
}

} // namespace

BEGIN_MESSAGE_MAP(CEmbeddedWizardDr, CResizeDialog)
    ON_BN_CLICKED(IDC_DRWIZ_NEXT, &CEmbeddedWizardDr::OnNext)
    ON_BN_CLICKED(IDC_DRWIZ_BACK, &CEmbeddedWizardDr::OnBack)
    ON_BN_CLICKED(IDC_DRWIZ_CANCEL, &CEmbeddedWizardDr::OnCancelCommand)
    ON_BN_CLICKED(IDC_DRWIZ_HELP, &CEmbeddedWizardDr::OnHelp)
    ON_MESSAGE(XTPWM_TASKPANEL_NOTIFY, &CEmbeddedWizardDr::OnTaskPanelNotify)
    ON_WM_DESTROY()
    ON_WM_SIZE()
END_MESSAGE_MAP()

CEmbeddedWizardDr::CEmbeddedWizardDr()
    : CResizeDialog(IDD_DRWIZ, NULL, 0), m_nCurrentStep(0), m_nLastStep(kLastStep), m_job(NULL, FALSE, NULL), m_selection(&m_job),
      m_drives(&m_job), m_name(&m_job), m_finish(&m_job), m_pStepsGroup(NULL), m_pSummaryGroup(NULL), m_pHelpGroup(NULL), m_bAnchors(FALSE),
      m_bFirstSummary(FALSE), m_pExplorerTheme(NULL), m_pHelpTheme(NULL), m_clrBack(0)
{
    m_job.Script().JobType = 6;
}

CEmbeddedWizardDr::~CEmbeddedWizardDr()
{
    // The panels draw with the themes: they go first.
    if (m_stepPanel.GetSafeHwnd() != NULL)
        m_stepPanel.DestroyWindow();
    if (m_helpPanel.GetSafeHwnd() != NULL)
        m_helpPanel.DestroyWindow();
    delete m_pExplorerTheme;
    delete m_pHelpTheme;
}

int CEmbeddedWizardDr::CurrentStepIcon()
{
    IAppContext* pApp = AppContext();
    return pApp != NULL ? pApp->SmallIcon(kIconCurrentStep) : -1;
}

CEmbeddedDlg* CEmbeddedWizardDr::Page(int nStep)
{
    return m_pages.GetPage(nStep);
}

BOOL CEmbeddedWizardDr::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The order of the AddPage calls gives each page its index, which is the step number used
    // everywhere else.
    m_pages.AddPage(&m_selection, this, IDC_DRWIZ_PAGE);
    m_pages.AddPage(&m_drives, this, IDC_DRWIZ_PAGE);
    m_pages.AddPage(&m_name, this, IDC_DRWIZ_PAGE);
    // The summary shows the name and destination the page holds, also while they are typed.
    m_name.SetFieldsChangedHandler([this] { RefreshSummary(); });
    m_pages.AddPage(&m_finish, this, IDC_DRWIZ_PAGE);
    for (int i = 0; i <= m_nLastStep; i++)
        if (CEmbeddedDlg* pPage = Page(i))
            pPage->SetPageSet(&m_pages);
    m_pages.ShowPage(m_nCurrentStep);
    if (!m_bAnchors) {
        m_resize.AddControl(IDC_DRWIZ_PAGE, 0, 0, 1, 1);
        for (UINT nId : {IDC_DRWIZ_BACK, IDC_DRWIZ_NEXT, IDC_DRWIZ_CANCEL, IDC_DRWIZ_HELP, IDC_DRWIZ_BUTTON_LINE})
            m_resize.AddControl(nId, 1, 1, 1, 1);
        m_bAnchors = TRUE;
    }
    // The themes are made before CreateTaskPanels creates the windows; this object owns them until
    // its destructor.
    m_pExplorerTheme = new CCustomTaskPanelExplorerTheme;
    m_stepPanel.SetCustomTheme(m_pExplorerTheme);
    m_clrBack = m_pExplorerTheme->GetBackColor();
    m_pHelpTheme = new CCustomTaskPanelHelpTheme;
    m_helpPanel.SetCustomTheme(m_pHelpTheme);
    CreateTaskPanels();
    return TRUE;
}

// Only the widths of the two screen rectangles are used, so they need no conversion to client
// coordinates. A page 500 wide and a column 180 wide put the panel at x = 710.
CRect CEmbeddedWizardDr::HelpPanelRect()
{
    CRect rcPage, rcColumn;
    GetDlgItem(IDC_DRWIZ_PAGE)->GetWindowRect(&rcPage);
    GetDlgItem(IDC_DRWIZ_STEP_COLUMN)->GetWindowRect(&rcColumn);
    const int x = rcPage.Width() + rcColumn.Width() + 30;
    return CRect(x, kHelpPanelTop, x + kStepPanelWidth, kHelpPanelBottom);
}

// After a failure the group pointers stay NULL, and RefreshSummary, UpdateNavigation and MarkStep
// test for that, so the wizard's own buttons still work without the panels.
BOOL CEmbeddedWizardDr::CreateTaskPanels()
{
    CRect rcClient;
    GetClientRect(&rcClient);
    if (!m_stepPanel.Create(kPanelStyle, CRect(0, 0, kStepPanelWidth, rcClient.Height()), this, 0))
        return FALSE;
    if (!m_helpPanel.Create(kPanelStyle, HelpPanelRect(), this, 0))
        return FALSE;
    // Clicks in the panels are reported to the owner, which brings them to OnTaskPanelNotify.
    m_stepPanel.SetOwner(this);
    m_helpPanel.SetOwner(this);
    IAppContext* pApp = AppContext();
    if (pApp != NULL && pApp->SmallSystemList().GetSafeHandle() != NULL)
        m_stepPanel.SetImageList(&pApp->SmallSystemList(), CSize(16, 16));
    BuildTaskPanelGroups();
    return TRUE;
}

void CEmbeddedWizardDr::BuildTaskPanelGroups()
{
    m_pStepsGroup = m_stepPanel.AddGroup(IDS_DRWIZ_STEPS);
    m_pStepsGroup->SetExpandable(FALSE);
    m_pStepsGroup->SetExpanded(TRUE);
    for (int i = 0; i <= m_nLastStep; i++) {
        CXTPTaskPanelGroupItem* pLink = m_pStepsGroup->GetItems()->AddLinkItem(kSteps[i].nLink);
        pLink->SetItemData(static_cast<DWORD_PTR>(i));
        if (i == 0) {
            pLink->SetBold(TRUE);
            pLink->SetIconIndex(CurrentStepIcon());
        }
    }
    m_pSummaryGroup = m_stepPanel.AddGroup(IDS_DRWIZ_SUMMARY);
    m_pHelpGroup = m_helpPanel.AddGroup(IDS_HELP_POPUP);
    for (CXTPTaskPanelGroup* pGroup : {m_pSummaryGroup, m_pHelpGroup}) {
        pGroup->SetExpandable(FALSE);
        pGroup->SetExpanded(TRUE);
    }
    m_bFirstSummary = TRUE;
    RefreshSummary();
    UpdateNavigation(m_nCurrentStep != 0, m_nCurrentStep != 0 && m_nCurrentStep == m_nLastStep);
}

// Rebuilds the whole group from the name page's current members. That page's handler is set before
// the panels exist, so a call may come while the group is still NULL.
void CEmbeddedWizardDr::RefreshSummary()
{
    if (m_pSummaryGroup == NULL)
        return;
    CXTPTaskPanelItems* pItems = m_pSummaryGroup->GetItems();
    while (pItems->GetCount() > 0)
        pItems->RemoveAt(0);
    AddText(m_pSummaryGroup, LoadText(IDS_DRWIZ_SUMMARY_NAME), TRUE);
    AddText(m_pSummaryGroup, m_name.m_strName + L"\r\n");
    AddText(m_pSummaryGroup, LoadText(IDS_DRWIZ_SUMMARY_DEST), TRUE);
    AddText(m_pSummaryGroup, m_name.m_strDestination + L"\r\n");
    AddText(m_pSummaryGroup, LoadText(IDS_DRWIZ_SUMMARY_KIND), TRUE);
    AddText(m_pSummaryGroup, LoadText(IDS_DRWIZ_SUMMARY_KIND_DR) + L"\r\n");
    if (m_bFirstSummary) {
        AddText(m_pSummaryGroup, L"\n");
        m_bFirstSummary = FALSE;
    }
}

void CEmbeddedWizardDr::UpdateNavigation(BOOL bBackEnabled, BOOL bLastStep)
{
    GetDlgItem(IDC_DRWIZ_BACK)->EnableWindow(bBackEnabled);
    // The buttons are set before the test for the group, so they are right even without a help
    // panel.
    SetDlgItemText(IDC_DRWIZ_NEXT, LoadText(bLastStep ? IDS_DRWIZ_FINISH : IDS_DRWIZ_NEXT));
    if (m_pHelpGroup == NULL)
        return;
    if (m_nCurrentStep >= 0 && m_nCurrentStep <= m_nLastStep) {
        CXTPTaskPanelItems* pItems = m_pHelpGroup->GetItems();
        for (int i = pItems->GetCount() - 1; i >= 0; i--)
            pItems->RemoveAt(i);
        const Step& step = kSteps[m_nCurrentStep];
        AddText(m_pHelpGroup, LoadText(step.nHelp[0]));
        AddText(m_pHelpGroup, LoadText(step.nHelp[1]), TRUE);
        AddText(m_pHelpGroup, LoadText(step.nHelp[2]));
    }
    AddText(m_pHelpGroup, L"\n");
}

// Clears every item of the group first, so at most one stays marked; a NULL pCurrent leaves none.
void CEmbeddedWizardDr::MarkItem(CXTPTaskPanelGroup* pGroup, CXTPTaskPanelGroupItem* pCurrent)
{
    CXTPTaskPanelItems* pItems = pGroup->GetItems();
    for (int i = 0; i < pItems->GetCount(); i++) {
        pItems->GetAt(i)->SetBold(FALSE);
        pItems->GetAt(i)->SetIconIndex(-1);
    }
    if (pCurrent != NULL) {
        pCurrent->SetBold(TRUE);
        pCurrent->SetIconIndex(CurrentStepIcon());
    }
}

void CEmbeddedWizardDr::MarkStep()
{
    // The links were added in step order, so the step number is also the item's index.
    if (m_pStepsGroup != NULL)
        MarkItem(m_pStepsGroup, m_pStepsGroup->GetItems()->GetAt(m_nCurrentStep));
}

void CEmbeddedWizardDr::Navigate()
{
    if (m_nCurrentStep == 0)
        UpdateNavigation(FALSE, FALSE);
    else if (m_nCurrentStep == m_nLastStep)
        UpdateNavigation(TRUE, TRUE);
    else
        UpdateNavigation(TRUE, FALSE);
}

// Jumps without asking the page being left. m_nCurrentStep is set first, since MarkStep and
// Navigate read it.
void CEmbeddedWizardDr::GoToStep(int nStep)
{
    m_nCurrentStep = nStep;
    m_pages.ShowPage(nStep);
    if (CEmbeddedDlg* pPage = Page(nStep))
        pPage->OnSetActive();
    RefreshSummary();
    MarkStep();
    Navigate();
}

// Stores the drives, then the name, as the user may have reached the last step by a link without
// pressing Next on those pages. The first page that refuses is shown, so the user lands where
// something has to be changed.
BOOL CEmbeddedWizardDr::CheckSkippedSteps()
{
    if (!m_drives.StoreSelection()) {
        GoToStep(1);
        return FALSE;
    }
    if (!m_name.StoreFields()) {
        GoToStep(2);
        return FALSE;
    }
    return TRUE;
}

void CEmbeddedWizardDr::OnNext()
{
    if (m_nCurrentStep > m_nLastStep)
        return;
    // On the last step the links may have skipped pages: Finish saves nothing without them.
    if (m_nCurrentStep == m_nLastStep && !CheckSkippedSteps())
        return;
    // The index read back, not the return value, tells what happened: the finish page leaves it at
    // 3 when it refuses and moves it to 4 when it is done.
    if (CEmbeddedDlg* pPage = Page(m_nCurrentStep))
        pPage->OnWizardNext();
    m_nCurrentStep = m_pages.GetCurrentIndex();
    // Finishing also closes the dialog through OnCancel; the job has been saved and scheduled by
    // then.
    if (m_nCurrentStep == m_nLastStep + 1) {
        OnCancel();
        return;
    }
    // An index still at 0 means that the first page kept the wizard, so it is not activated again.
    if (m_nCurrentStep != 0)
        if (CEmbeddedDlg* pPage = Page(m_nCurrentStep))
            pPage->OnSetActive();
    RefreshSummary();
    MarkStep();
    Navigate();
}

void CEmbeddedWizardDr::OnBack()
{
    if (m_nCurrentStep <= 0)
        return;
    if (CEmbeddedDlg* pPage = Page(m_nCurrentStep))
        pPage->OnWizardBack();
    m_nCurrentStep = m_pages.GetCurrentIndex();
    if (CEmbeddedDlg* pPage = Page(m_nCurrentStep))
        pPage->OnSetActive();
    RefreshSummary();
    MarkStep();
    Navigate();
}

void CEmbeddedWizardDr::OnCancelCommand()
{
    OnCancel();
}

void CEmbeddedWizardDr::OnHelp()
{
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->WinHelp(0, 0);
}

LRESULT CEmbeddedWizardDr::OnTaskPanelNotify(WPARAM wParam, LPARAM lParam)
{
    CXTPTaskPanelGroupItem* pItem = reinterpret_cast<CXTPTaskPanelGroupItem*>(lParam);
    if (wParam != XTP_TPN_CLICK || pItem == NULL)
        return 0;
    CXTPTaskPanelGroup* pGroup = pItem->GetItemGroup();
    MarkItem(pGroup, pItem);
    // A click in the summary or help group only moves the mark.
    if (pGroup->GetID() != IDS_DRWIZ_STEPS)
        return 0;
    const int nStep = static_cast<int>(pItem->GetItemData());
    if (nStep < 0 || nStep > m_nLastStep)
        return 0;
    // A link neither checks nor stores the page being left; CheckSkippedSteps makes up for it at
    // the last step.
    m_nCurrentStep = nStep;
    m_pages.ShowPage(nStep);
    if (CEmbeddedDlg* pPage = Page(nStep))
        pPage->OnSetActive();
    Navigate();
    return 0;
}

// A size message can arrive before the panels and the controls exist, hence the tests for their
// windows.
void CEmbeddedWizardDr::OnSize(UINT nType, int cx, int cy)
{
    CResizeDialog::OnSize(nType, cx, cy);
    // The step panel takes the whole height; the help panel stays right of the page area.
    if (m_stepPanel.GetSafeHwnd() != NULL)
        m_stepPanel.SetWindowPos(NULL, 0, 0, kStepPanelWidth, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_helpPanel.GetSafeHwnd() != NULL && GetDlgItem(IDC_DRWIZ_PAGE) != NULL) {
        const CRect rc = HelpPanelRect();
        m_helpPanel.SetWindowPos(NULL, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CEmbeddedWizardDr::OnDestroy()
{
    // The dialog gets WM_DESTROY before its child windows are destroyed, so the tree still has its
    // items and their keys can be freed.
    if (m_drives.GetSafeHwnd() != NULL)
        m_drives.FreeItemData();
    CResizeDialog::OnDestroy();
}
