#pragma once
// The start-up wizard's sign-up page: one button that has the online device made through the
// device's own plug-in dialogs.
#include "CEmbeddedDialog.h"
#include "StyleText.h"

class CSWizGetDevice : public CEmbeddedDialog
{
public:
    CSWizGetDevice();
    BOOL ExchangePageData(BOOL bSave) override { (void)bSave; return 1; }
    BOOL OnSetActive() override { return 1; }
    int OnWizardNext() override { return 1; }
    int OnWizardBack() override { return 1; }

    // Asks the engine for the addable online device type and has the application configure a
    // new device of it (the plug-in's sign-up); what the configuration answers, or 0x7FFFFFFF
    // when no type was found or the engine did not list them.
    static DWORD CreateOnlineDevice();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    BOOL m_bAnchorsAdded;
    StyleText m_title;
};
