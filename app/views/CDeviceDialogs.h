#pragma once
// The Device view's small dialogs: the type of a new device (CAddDevice) and the label of a
// medium that is formatted (CMediaName).
#include <afxwin.h>
#include "VyxEngine.h"

// The device types the engine can add, in a combo box; the type the application prefers for new
// devices comes preselected.
class CAddDevice : public CDialog
{
public:
    explicit CAddDevice(CWnd* pParent = NULL);
    ~CAddDevice() override;

    // After OK: the chosen type (index into Types()), else -1.
    int GetSelectedType() const { return m_nSelected; }
    const JBR_ADDDEVICES& Types() const { return *m_pTypes; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CComboBox m_types;
    JBR_ADDDEVICES* m_pTypes;
    int m_nSelected;
};

// The label of a new medium.
class CMediaName : public CDialog
{
public:
    explicit CMediaName(CWnd* pParent = NULL);
    CString m_strLabel;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
