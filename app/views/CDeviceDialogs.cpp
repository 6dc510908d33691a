// The add-device and media-name dialogs of the Device view.
#include "CDeviceDialogs.h"
#include "CEngineAccess.h"
#include "AppContext.h"
#include "ViewsIds.h"

// Two modal dialogs that only collect a choice; the caller acts on it. CAddDevice owns the
// engine's type table and gives out an index into it, so the table is valid only while the dialog
// object lives.
CAddDevice::CAddDevice(CWnd* pParent) : CDialog(IDD_ADD_DEVICE, pParent), m_pTypes(new JBR_ADDDEVICES), m_nSelected(-1)
{
    memset(m_pTypes, 0, sizeof(*m_pTypes));
}

CAddDevice::~CAddDevice()
{
    delete m_pTypes;
}

BOOL CAddDevice::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_types.SubclassDlgItem(IDC_ADD_DEVICE_TYPE, this);
    CControl* pEngine = CEngineAccess::CurrentControl();
    memset(m_pTypes, 0, sizeof(*m_pTypes));
    if (pEngine == NULL || pEngine->JbrSdsGetAddDeviceTypes(-1, m_pTypes) != 0) {
        memset(m_pTypes, 0, sizeof(*m_pTypes));
        // The dialog stays open with an empty box, and OnOK then ends it as cancelled.
        return FALSE;
    }
    const int nTypes = m_pTypes->numTypes < 0 ? 0 : (m_pTypes->numTypes > 32 ? 32 : m_pTypes->numTypes);
    IAppContext* pApp = AppContext();
    int nPreferred = -1;
    for (int i = 0; i < nTypes; i++) {
        JBR_ADDDEVICE& type = m_pTypes->type[i];
        // Ensures a terminator before the name is used as a string.
        type.name[_countof(type.name) - 1] = 0;
        const int nItem = m_types.AddString(type.name);
        if (nItem < 0)
            continue;
        // Keeps the table index, which may differ from the box position.
        m_types.SetItemData(nItem, static_cast<DWORD_PTR>(i));
        if (pApp != NULL && pApp->IsAutoDeviceType(type.mediaType, type.subtype))
            nPreferred = nItem;
    }
    // Without a preferred type the first entry is selected; with several, the last one found wins.
    m_types.SetCurSel(nPreferred >= 0 ? nPreferred : 0);
    return TRUE;
}

void CAddDevice::OnOK()
{
    const int nItem = m_types.GetCurSel();
    if (nItem < 0) {
        m_nSelected = -1;
        EndDialog(IDCANCEL);
        return;
    }
    m_nSelected = static_cast<int>(m_types.GetItemData(nItem));
    EndDialog(IDOK);
}

CMediaName::CMediaName(CWnd* pParent) : CDialog(IDD_MEDIA_NAME, pParent)
{
}

void CMediaName::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MEDIA_NAME_TEXT, m_strLabel);
}
