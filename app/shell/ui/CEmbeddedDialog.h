#pragma once
// An embedded page that stands alone over its placeholder with a container of its own.
#include "CEmbeddedDlg.h"

class CEmbeddedDialog : public CEmbeddedDlg
{
    DECLARE_DYNAMIC(CEmbeddedDialog)
public:
    CEmbeddedDialog(UINT nIDTemplate, CWnd* pParent);
    ~CEmbeddedDialog() override;

    // Creates the page over the placeholder, lets it follow the placeholder, loads its data
    // and shows it.
    void CreateInPlaceholder(CWnd* pParent, UINT nPlaceholderID);

protected:
    CEmbeddedContainer m_container;
};
