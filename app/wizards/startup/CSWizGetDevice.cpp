// The start-up wizard's online-device sign-up page.
#include "CSWizGetDevice.h"
#include "CEngineAccess.h"
#include "AppCommands.h"
#include "StartupText.h"
#include "WizardsIds.h"
#include <memory>

// Offers a button that has the application configure an online device. The work sits in the static
// CreateOnlineDevice, which needs no page window, so CSuperWiz also calls it directly while moving
// between pages.
CSWizGetDevice::CSWizGetDevice() : CEmbeddedDialog(IDD_SWIZ_GET_DEVICE, NULL), m_bAnchorsAdded(FALSE)
{
}

BOOL CSWizGetDevice::OnInitDialog()
{
    CResizeDialog::OnInitDialog();
    // The flag belongs to the object, so a dialog window created a second time does not register
    // the same anchor twice.
    if (!m_bAnchorsAdded) {
        m_resize.AddControl(IDC_SWIZ_DEVICE_TITLE, 0, 0, 0, 0);
        m_bAnchorsAdded = TRUE;
    }
    m_title.SubclassDlgItem(IDC_SWIZ_DEVICE_TITLE, this);
    SetPageTitle(m_title, IDS_SWIZ_DEVICE_TITLE);
    return TRUE;
}

BOOL CSWizGetDevice::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SWIZ_DEVICE_SIGN_UP && HIWORD(wParam) == BN_CLICKED) {
        CreateOnlineDevice();
        return TRUE;
    }
    return CEmbeddedDialog::OnCommand(wParam, lParam);
}

DWORD CSWizGetDevice::CreateOnlineDevice()
{
    const DWORD kNotTried = 0x7FFFFFFF;
    IAppCommands* pApp = AppCommands();
    CControl* pEngine = CEngineAccess::CurrentControl();
    if (pApp == NULL || pEngine == NULL)
        return kNotTried;
    std::unique_ptr<JBR_ADDDEVICES> types(new JBR_ADDDEVICES());
    if (pEngine->JbrSdsGetAddDeviceTypes(-1, types.get()) != 0)
        return kNotTried;
    // At most 32 entries are read, whatever count the engine reports. The first entry with media
    // type 10 ends the search, so later ones are not tried; when none matches, the message box
    // below appears.
    for (int i = 0; i < types->numTypes && i < 32; i++) {
        const JBR_ADDDEVICE& type = types->type[i];
        if (type.mediaType != 10)
            continue;
        // A new device of the online type, in the plug-in's sign-up mode; a second online
        // device is refused by the configuration itself.
        return pApp->ConfigureDevice(type.hSDD, NULL, 10, static_cast<int>(type.subtype), TRUE, FALSE, TRUE);
    }
    AfxMessageBox(L"Unable to get required device type info to continue the signup process", MB_ICONSTOP);
    return kNotTried;
}
