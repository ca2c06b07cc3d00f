#pragma once

#include "profiles/ProfileDescription.h"
#include "profiles/ProfileSubEditor.h"

#include <QWidget>

#include <memory>

struct CProfileEntry;
struct CProfileGroup;
class CProfileManager;
class IProfile;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Control ids of the panel, kept as object names.
enum ProfilesPanelControl {
    kIdPanelTitle = 1141,
    kIdProfileTree = 1315,
    kIdMoveUp = 1139,
    kIdMoveDown = 1140,
    kIdGroupFilter = 1137,
    kIdProfileName = 1142,
    kIdProfileDescription = 1143,
    kIdProfileCounter = 1144,
    kIdAddProfile = 1145,
    kIdInsertProfile = 1149,
    kIdDeleteProfile = 1146,
    kIdSaveProfiles = 1147,
    kIdRestoreProfiles = 1148,
    kIdRestoreDefaults = 1151,
    kIdApplyProfile = 1150,
    kIdPanelCancel = 2,
};

// What the panel asks of the window it fills: Cancel, and the refresh and the
// end of an Apply.
class IProfilesPanelOwner {
public:
    virtual void OnCancel() = 0;
    virtual void UpdateCurrentItem() const = 0;
    virtual void EndWithOk() = 0;

protected:
    ~IProfilesPanelOwner() = default;
};

// The profile tree of the current device and format, grouped by group name,
// with the name, description and group edits, the list buttons, and the
// format's sub-editor below. It works on the manager's groups; only Apply
// and "Save profiles" commit them into the collection.
class CProfilesPanel : public QWidget, public IProfileSubEditorHost {
    Q_OBJECT
public:
    explicit CProfilesPanel(QWidget* parent = nullptr);
    ~CProfilesPanel() override;

    // Builds the groups from the current collection and makes the format's sub-editor.
    void Create(IProfilesPanelOwner* editor, CProfileManager* manager);
    void Rebuild(bool full);
    void ShowCurrent(bool ensureVisible);

    // The profile the sub-editor edits, or null.
    std::shared_ptr<IProfile> GetCurrentProfile() const override;
    void PutCurrentProfile(std::shared_ptr<IProfile> profile) override;

    CProfileSubEditor* SubEditor() const { return m_subEditor; }
    CProfileManager* Manager() const { return m_manager; }
    // The tree shows the manager's groups as they are, not groups let go since.
    bool ShowsCurrentGroups() const;

    // Handlers, reachable for tests.
    void OnTreeSelChanged();
    void OnNameChange();
    void OnDescriptionChange();
    void OnFilterEditChange();
    void OnFilterSelChange(int index);
    void OnFilterKillFocus();
    void OnOK();
    void OnCancel();
    void OnMoveUp();
    void OnMoveDown();
    void OnAddProfile();
    void OnInsertProfile();
    void OnDeleteProfile();
    void OnSaveProfiles();
    void OnRestoreProfiles();
    void OnRestoreDefaults();
    void OnApply();

    // Commits a group name still being typed, as the focus leaving the combo does.
    void CommitTypedGroup();
    // Moves the focus to Apply, so that the box being typed in takes its
    // value as when the user leaves it, and commits a typed group name.
    void CommitPendingEdits();
    // A profile name left empty takes back the name it had.
    void OnNameKillFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void BuildTreeRows(QGridLayout* grid);
    void BuildFieldRows(QGridLayout* grid);
    void BuildCommandRows(QGridLayout* grid);
    void Move(int step);
    // The groups were changed by someone else (another editor built them
    // again, emptied them or deleted from them): the tree and the filter may
    // point at groups or entries that are gone, so the panel shows the model
    // afresh instead of acting on them.
    bool RefreshedFromReplacedGroups();
    void RemoveGroup(CProfileGroup* group);
    int GroupPlace(const CProfileGroup* group) const;
    CProfileGroup* FindGroup(const QString& name, const CProfileGroup* except) const;
    void SelectTreeItem(QTreeWidgetItem* item);
    void EnableProfileEdits(bool enable);
    std::shared_ptr<IProfile> CreateProfileFor(CProfileGroup* group, const QString& groupText) const;

    IProfilesPanelOwner* m_editor = nullptr;
    CProfileManager* m_manager = nullptr;
    bool m_updating = false;
    bool m_treeNotifications = true;
    int m_groupsGeneration = -1; // of the groups the tree was built from
    bool m_filterFocused = false;
    // The current profile's values in words as last shown: a name or
    // description that still says them follows the values when they change.
    QString m_described;
    // Its frame size and bitrate as a short name tells them ("480x272, 768 kbps").
    CProfileShortValues m_shortValues;
    QString m_lastName; // the current profile's last name that was not empty

    QLabel* m_title = nullptr;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_filter = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_counter = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_apply = nullptr;
    QWidget* m_subEditorArea = nullptr;
    CProfileSubEditor* m_subEditor = nullptr;
};
