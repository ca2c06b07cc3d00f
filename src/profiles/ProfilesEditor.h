#pragma once

#include "profiles/ProfilesPanel.h"

#include <QDialog>

#include <functional>

class CProfileManager;

// The modal window in which the user edits the profiles of the current device
// and format. The caller sets the manager, runs it and refreshes itself
// afterwards whatever the result.
class CProfilesEditor : public QDialog, public IProfilesPanelOwner {
    Q_OBJECT
public:
    explicit CProfilesEditor(QWidget* parent = nullptr);
    ~CProfilesEditor() override;

    void SetProfileManager(CProfileManager* manager) { m_manager = manager; }
    CProfileManager* ProfileManager() const { return m_manager; }
    // The converter page's refresh of its current item, run before the window closes.
    void SetUpdateCurrentItem(std::function<void()> update) { m_updateCurrentItem = std::move(update); }
    void UpdateCurrentItem() const override;

    // Runs once, at the first show; tests may call it before.
    void OnInitDialog();
    void OnCancel() override;
    // Ends the window with IDOK (the panel's Apply).
    void EndWithOk() override;

    CProfilesPanel* Panel() const { return m_panel; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CProfileManager* m_manager = nullptr;
    CProfilesPanel* m_panel = nullptr;
    std::function<void()> m_updateCurrentItem;
    bool m_initialised = false;
};
