#pragma once
// The main window's Delete tab: the engine's devices whose stored objects can be deleted, with
// those objects, in a selection pane without check pictures. The objects selected in the tree or
// the list are deleted from the device's store, each confirmed (or all after one confirmation).
// The tab is offered only while such a device exists.
#include "CViewFramework.h"
#include "CBackupSettings.h"

class CDeleteView : public CViewFramework
{
    DECLARE_DYNAMIC(CDeleteView)
public:
    CDeleteView();
    ~CDeleteView() override;

    void InitializeView() override;
    void NewScript() override;
    void Refresh() override;
    BOOL IsAvailable() override;

    // Deletes the selected objects after the questions; the number deleted.
    int DeleteSelected();

    CBackupSettings& Pane() { return m_pane; }

protected:
    afx_msg void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    CBackupSettings m_pane;
    BOOL m_bLayoutDone;
};
