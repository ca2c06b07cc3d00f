/*
 * Builds and runs the profiles panel: a tree of groups and their profiles, a combo that both
 * filters and names groups, name and description edits, a counter, command buttons and a
 * format-specific sub-editor below them. Create builds the manager's groups and picks the
 * sub-editor. Rebuild fills the tree and combo from those groups and stores raw pointers to them
 * in item data. ShowCurrent then puts the manager's current group and entry into the fields. Edits
 * are written straight into the manager's entries, with m_updating and m_treeNotifications keeping
 * changes the panel makes itself from echoing back. A generation number shows when the groups were
 * replaced elsewhere, so stale item pointers are not followed.
 */
#include "profiles/ProfilesPanel.h"

#include "controls/NamedWidget.h"
#include "controls/WheelGuard.h"
#include "engine/ProfileFile.h"
#include "framework/ImageCaption.h"
#include "framework/ProductApp.h"
#include "profiles/AVIProfilesEditor.h"
#include "profiles/EditorStrings.h"
#include "profiles/ProfileManager.h"
#include "profiles/RMProfilesEditor.h"
#include "profiles/WMProfilesEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Item-data role under which tree rows and filter entries carry a pointer to their group or
// profile entry.
constexpr int kDataRole = Qt::UserRole;


// A textId of 0 leaves the button blank, as for the arrow buttons and Apply, which get an icon or
// an image caption instead.
QPushButton* MakeButton(QWidget* parent, int id, unsigned textId)
{
    auto* button = Named(new QPushButton(textId ? Text(textId) : QString(), parent), id);
    // Enter in the panel commits a typed group name and nothing else.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The program's own arrow image when it has one, else the style's arrow.
void SetArrowIcon(QPushButton* button, const char* imageName, QStyle::StandardPixmap fallback)
{
    const QString base = QStringLiteral(":/images/") + QLatin1String(imageName);
    // The PNG is preferred when both files exist; with neither, the style's standard arrow is
    // used.
    for (const char* suffix : {".png", ".svg"}) {
        if (QFile::exists(base + QLatin1String(suffix))) {
            button->setIcon(QIcon(base + QLatin1String(suffix)));
            return;
        }
    }
    button->setIcon(button->style()->standardIcon(fallback));
}

// Reads back a pointer stored with DataOf; a null item gives null. The caller must ask for the
// type that was stored: groups on top-level rows and filter entries, profile entries on child
// rows.
template <class T>
T* ItemData(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<T*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}

// Stores a raw pointer as an integer. It stays usable only while the groups it was taken from
// live, which is why handlers check RefreshedFromReplacedGroups before following one.
QVariant DataOf(const void* pointer) { return QVariant::fromValue(reinterpret_cast<quintptr>(pointer)); }

} // namespace

CProfilesPanel::CProfilesPanel(QWidget* parent)
    : QWidget(parent)
{
    // The widgets exist from construction; the manager arrives later through Create, and every
    // handler checks for a null manager until then.
    OnInitDialog();
}

CProfilesPanel::~CProfilesPanel() = default;

void CProfilesPanel::OnInitDialog()
{
    m_updating = true;
    setObjectName(QStringLiteral("144"));

    // The tree stretches; the edits and buttons keep to the bottom; the
    // sub-editor lies below them and stretches with the width.
    auto* grid = new QGridLayout;
    BuildTreeRows(grid);
    BuildFieldRows(grid);
    BuildCommandRows(grid);
    // Column 1 holds the filter, name and description edits, so the extra width goes to them.
    grid->setColumnStretch(1, 1);

    m_subEditorArea = new QWidget(this);
    auto* areaLayout = new QVBoxLayout(m_subEditorArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Keeps room for the sub-editor even before Create has put one in.
    m_subEditorArea->setMinimumHeight(270);

    auto* layout = new QVBoxLayout(this);
    // Stretch 1 for the grid and 0 for the sub-editor area: extra height goes to the grid, whose
    // only stretching row is the tree.
    layout->addLayout(grid, 1);
    layout->addWidget(m_subEditorArea, 0);

    // Each of these handlers returns at once while m_updating is set, so text the panel sets
    // itself is never written back into an entry.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { OnNameChange(); });
    connect(m_name, &QLineEdit::editingFinished, this, [this] { OnNameKillFocus(); });
    connect(m_description, &QLineEdit::textChanged, this, [this] { OnDescriptionChange(); });
    // textEdited rather than textChanged: only typing by the user retitles the group row, never
    // setEditText or clear.
    connect(m_filter->lineEdit(), &QLineEdit::textEdited, this, [this] { OnFilterEditChange(); });
    // activated fires only for a choice the user makes in the list, not for the setCurrentIndex
    // calls in ShowCurrent.
    connect(m_filter, qOverload<int>(&QComboBox::activated), this, [this](int index) { OnFilterSelChange(index); });
    connect(m_up, &QPushButton::clicked, this, [this] { OnMoveUp(); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMoveDown(); });
    m_updating = false;
}

// The title, the profile tree and its arrows.
void CProfilesPanel::BuildTreeRows(QGridLayout* grid)
{
    m_title = Named(new QLabel(Text(kIdsPanelTitle), this), kIdPanelTitle);
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);

    auto* profilesLabel = Named(new QLabel(Text(kIdsPanelProfiles), this), 1220);
    m_tree = Named(new QTreeWidget(this), kIdProfileTree);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_up = MakeButton(this, kIdMoveUp, 0);
    m_down = MakeButton(this, kIdMoveDown, 0);
    SetArrowIcon(m_up, "signup", QStyle::SP_ArrowUp);
    SetArrowIcon(m_down, "signdown", QStyle::SP_ArrowDown);

    // Row 0 is the title across all four columns. The tree spans columns 0 to 2 of row 2, and the
    // arrows sit in column 3, pushed to its top and bottom by the stretch between them.
    grid->addWidget(m_title, 0, 0, 1, 4);
    grid->addWidget(profilesLabel, 1, 0, 1, 3);
    grid->addWidget(m_tree, 2, 0, 1, 3);
    auto* arrows = new QVBoxLayout;
    arrows->addWidget(m_up);
    arrows->addStretch(1);
    arrows->addWidget(m_down);
    grid->addLayout(arrows, 2, 3);
    // Only row 2 stretches vertically, so the tree takes all extra height of the grid.
    grid->setRowStretch(2, 1);
}

// The group filter, the name and the description.
void CProfilesPanel::BuildFieldRows(QGridLayout* grid)
{
    auto* filterLabel = Named(new QLabel(Text(kIdsPanelFilter), this), 1221);
    m_filter = Named(new QComboBox(this), kIdGroupFilter);
    // Editable with NoInsert: typed text never becomes a new list item, and OnFilterKillFocus
    // decides what it means.
    m_filter->setEditable(true);
    m_filter->setInsertPolicy(QComboBox::NoInsert);
    // A typed group name is taken as typed, never completed to another group's.
    m_filter->setCompleter(nullptr);
    // A choice in the filter moves profiles between groups: the wheel makes
    // one only in the box the user is working in.
    TakeWheelOnlyWhenFocused(m_filter);
    m_filter->lineEdit()->setMaxLength(kMaxProfileText);
    m_filter->lineEdit()->installEventFilter(this);
    // The combo holds the focus for its edit and hands it the focus changes
    // and keys itself, past any filter on the edit: it is watched too.
    m_filter->installEventFilter(this);
    auto* nameLabel = Named(new QLabel(Text(kIdsPanelName), this), 1215);
    m_name = Named(new QLineEdit(this), kIdProfileName);
    m_name->setMaxLength(kMaxProfileText);
    auto* descriptionLabel = Named(new QLabel(Text(kIdsPanelDescription), this), 1223);
    m_description = Named(new QLineEdit(this), kIdProfileDescription);
    m_description->setMaxLength(kMaxProfileText);

    grid->addWidget(filterLabel, 3, 0);
    grid->addWidget(m_filter, 3, 1, 1, 3);
    grid->addWidget(nameLabel, 4, 0);
    grid->addWidget(m_name, 4, 1, 1, 3);
    grid->addWidget(descriptionLabel, 5, 0);
    grid->addWidget(m_description, 5, 1, 1, 3);
}

// The counter with the list buttons, and the panel's commands.
void CProfilesPanel::BuildCommandRows(QGridLayout* grid)
{
    auto* counterLabel = Named(new QLabel(Text(kIdsPanelCount), this), 1222);
    m_counter = Named(new QLineEdit(this), kIdProfileCounter);
    // Shows position/total as ShowCurrent writes it, and cannot be edited.
    m_counter->setReadOnly(true);
    m_counter->setMaximumWidth(90);

    auto* add = MakeButton(this, kIdAddProfile, kIdsPanelAdd);
    auto* insert = MakeButton(this, kIdInsertProfile, kIdsPanelInsert);
    auto* remove = MakeButton(this, kIdDeleteProfile, kIdsPanelDelete);
    auto* save = MakeButton(this, kIdSaveProfiles, kIdsPanelSave);
    auto* restore = MakeButton(this, kIdRestoreProfiles, kIdsPanelRestore);
    auto* defaults = MakeButton(this, kIdRestoreDefaults, kIdsPanelDefaults);
    m_apply = MakeButton(this, kIdApplyProfile, 0);
    // Apply shows an image with its text through SetImageCaption instead of a plain label.
    SetImageCaption(m_apply, QStringLiteral("apply"), Text(kIdsPanelApply), true);
    auto* cancel = MakeButton(this, kIdPanelCancel, kIdsPanelCancel);

    auto* counterRow = new QHBoxLayout;
    counterRow->addWidget(m_counter);
    counterRow->addSpacing(12);
    counterRow->addWidget(add);
    counterRow->addWidget(insert);
    counterRow->addWidget(remove);
    counterRow->addStretch(1);
    grid->addWidget(counterLabel, 6, 0);
    grid->addLayout(counterRow, 6, 1, 1, 3);
    auto* commands = new QHBoxLayout;
    commands->addStretch(1);
    commands->addWidget(save);
    commands->addWidget(restore);
    commands->addWidget(defaults);
    commands->addSpacing(12);
    commands->addWidget(m_apply);
    commands->addWidget(cancel);
    grid->addLayout(commands, 7, 0, 1, 4);

    connect(add, &QPushButton::clicked, this, [this] { OnAddProfile(); });
    connect(insert, &QPushButton::clicked, this, [this] { OnInsertProfile(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDeleteProfile(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveProfiles(); });
    connect(restore, &QPushButton::clicked, this, [this] { OnRestoreProfiles(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CProfilesPanel::Create(IProfilesPanelOwner* editor, CProfileManager* manager)
{
    // Groups are built here so that the Rebuild which follows has them to show.
    m_editor = editor;
    m_manager = manager;
    // With no manager the panel stays empty: no groups and no sub-editor.
    if (!m_manager)
        return;
    m_manager->BuildGroups();
    const int formatId = m_manager->GetFormat();
    // WMV and RM get their own sub-editors, and any other format id from 0 to kFormatCount-1 gets
    // the AVI one. An id outside that range leaves the panel without a sub-editor, which Rebuild,
    // ShowCurrent and EnableProfileEdits all allow for. Each sub-editor is handed the panel, which
    // offers GetCurrentProfile and PutCurrentProfile.
    if (formatId == kFormatWmv)
        m_subEditor = new CWMProfilesEditor(this, m_manager, formatId, m_subEditorArea);
    else if (formatId == kFormatRm)
        m_subEditor = new CRMProfilesEditor(this, m_manager, formatId, m_subEditorArea);
    else if (formatId >= 0 && formatId < kFormatCount)
        m_subEditor = new CAVIProfilesEditor(this, m_manager, formatId, m_subEditorArea);
    if (m_subEditor) {
        m_subEditor->setObjectName(QStringLiteral("subEditor"));
        // Covers only the controls already among the sub-editor's children at this point.
        m_subEditor->TakeWheelOnlyWhenFocused();
        m_subEditorArea->layout()->addWidget(m_subEditor);
    }
}

// ---- showing the groups ----

void CProfilesPanel::Rebuild(bool full)
{
    // m_updating keeps the clears below from writing a blank name and description into the current
    // entry. m_treeNotifications keeps the tree's own selection changes from reaching
    // OnTreeSelChanged while the tree is refilled.
    m_updating = true;
    m_filter->clear();
    m_treeNotifications = false;
    m_tree->clear();
    m_name->clear();
    m_description->clear();
    m_counter->setText(QStringLiteral("0/0"));

    if (m_manager) {
        for (const auto& group : m_manager->Groups()) {
            // Filter entries follow the groups' order, so a filter index and the top-level tree
            // row at the same position name the same group.
            m_filter->addItem(group->name, DataOf(group.get()));
            auto* root = new QTreeWidgetItem(m_tree, QStringList(group->name));
            QFont bold = root->font(0);
            bold.setBold(true);
            root->setFont(0, bold);
            root->setData(0, kDataRole, DataOf(group.get()));
            // Back-pointers to the rows let ShowCurrent select them and the rename handlers
            // retitle them without a search.
            group->treeItem = root;
            for (const auto& entry : group->entries) {
                auto* child = new QTreeWidgetItem(root, QStringList(entry->name));
                child->setData(0, kDataRole, DataOf(entry.get()));
                entry->treeItem = child;
            }
            root->setExpanded(true);
        }
    }
    m_treeNotifications = true;
    // Each rebuild takes a fresh generation from the manager. Once the groups are rebuilt
    // elsewhere, the manager's generation moves on and ShowsCurrentGroups turns false. With no
    // manager the value is -1.
    m_groupsGeneration = m_manager ? m_manager->NextGroupsGeneration() : -1;

    // A full rebuild also sets the device title and refills the sub-editor's lists; a rebuild
    // after a group change keeps both as they are.
    if (full && m_manager) {
        const int device = m_manager->GetDevice();
        if (IsValidDevice(device))
            m_title->setText(Text(static_cast<unsigned>(DeviceTable[static_cast<size_t>(device)].titleId + 20000)));
        if (m_subEditor) {
            m_subEditor->FillLists();
            m_subEditor->show();
        }
    }
    // Selects and scrolls to the manager's current group or entry, which clearing the tree above
    // left unselected.
    ShowCurrent(true);
    m_updating = false;
}

bool CProfilesPanel::ShowsCurrentGroups() const
{
    // True while the tree still shows the groups this panel's last Rebuild was built from; the
    // window deletes the groups on closing only then.
    return m_manager && m_manager->GroupsGeneration() == m_groupsGeneration;
}

// When the manager's groups were replaced after the last Rebuild, the tree and filter hold
// pointers into groups that may be gone. This rebuilds from the new groups, building them first if
// the list is empty, and returns true so the caller drops the event it was handling.
bool CProfilesPanel::RefreshedFromReplacedGroups()
{
    if (!m_manager || ShowsCurrentGroups())
        return false;
    if (m_manager->Groups().empty())
        m_manager->BuildGroups();
    Rebuild(false);
    return true;
}

void CProfilesPanel::SelectTreeItem(QTreeWidgetItem* item)
{
    // Restores the previous flag instead of setting it true, since OnFilterEditChange may have
    // turned notifications off until the filter loses focus.
    const bool notifications = m_treeNotifications;
    m_treeNotifications = false;
    m_tree->setCurrentItem(item);
    m_treeNotifications = notifications;
}

void CProfilesPanel::ShowCurrent(bool ensureVisible)
{
    if (!m_manager)
        return;
    // Saves and restores m_updating, so it can run inside Rebuild or a handler without ending
    // their guard early.
    const bool updating = m_updating;
    m_updating = true;
    CProfileGroup* group = m_manager->GetCurrentGroup();
    CProfileEntry* current = m_manager->GetCurrentEntry();
    // The edits follow what is chosen, also when the panel chooses it itself
    // (a profile made or removed from a group node).
    if (!current && group) {
        EnableProfileEdits(false);
        m_filter->setCurrentIndex(m_filter->findData(DataOf(group)));
        if (ensureVisible)
            SelectTreeItem(static_cast<QTreeWidgetItem*>(group->treeItem));
    } else if (current) {
        // Counts profiles over all groups in order, starting from 1. With groups of 2 and 3
        // profiles and the first profile of the second group current, position is 3 and total 5,
        // shown as 3/5. A current entry that is not found leaves position at 0.
        int total = 0;
        int position = 0;
        for (const auto& g : m_manager->Groups()) {
            for (const auto& entry : g->entries) {
                ++total;
                if (entry.get() == current)
                    position = total;
            }
        }
        EnableProfileEdits(true);
        if (group)
            m_filter->setCurrentIndex(m_filter->findData(DataOf(group)));
        m_name->setText(current->name);
        m_description->setText(current->description);
        // These are taken from the entry being shown; PutCurrentProfile and OnNameKillFocus
        // compare against them later.
        m_lastName = current->name;
        m_described = current->profile ? m_manager->DescribeProfile(*current->profile) : QString();
        m_shortValues = current->profile ? ShortProfileValues(*current->profile) : CProfileShortValues();
        m_counter->setText(QStringLiteral("%1/%2").arg(position).arg(total));
        if (ensureVisible) {
            if (group && group->treeItem)
                m_tree->scrollToItem(static_cast<QTreeWidgetItem*>(group->treeItem));
            SelectTreeItem(static_cast<QTreeWidgetItem*>(current->treeItem));
        }
        if (m_subEditor)
            m_subEditor->LoadFromProfile();
    }
    m_updating = updating;
}

// ---- the current profile ----

std::shared_ptr<IProfile> CProfilesPanel::GetCurrentProfile() const
{
    // The profile the sub-editor shows: the current entry's; else, with a group node chosen, that
    // group's first profile; else null.
    if (!m_manager)
        return nullptr;
    if (const CProfileEntry* entry = m_manager->GetCurrentEntry())
        return entry->profile;
    const CProfileGroup* group = m_manager->GetCurrentGroup();
    if (group && !group->entries.empty())
        return group->entries.front()->profile;
    return nullptr;
}

void CProfilesPanel::PutCurrentProfile(std::shared_ptr<IProfile> profile)
{
    if (!m_manager)
        return;
    if (CProfileEntry* entry = m_manager->GetCurrentEntry()) {
        // A name or description that told the old values tells the new ones.
        const QString described = profile ? m_manager->DescribeProfile(*profile) : QString();
        const bool updating = m_updating;
        // Held while the fields are set, so OnNameChange and OnDescriptionChange don't write the
        // same text back.
        m_updating = true;
        // A shorter text that names the size or the bitrate, as the shipped
        // names do, has those words put to the new values.
        const CProfileShortValues shortValues = profile ? ShortProfileValues(*profile) : CProfileShortValues();
        // Text equal to the whole old description becomes the new description; any other text is
        // passed through FollowShortValues.
        const auto follow = [&](const QString& text) {
            if (!m_described.isEmpty() && text == m_described)
                return described;
            return FollowShortValues(text, m_shortValues, shortValues);
        };
        const QString description = follow(entry->description);
        if (description != entry->description) {
            entry->description = description;
            m_description->setText(description);
        }
        const QString name = follow(entry->name);
        if (name != entry->name) {
            entry->name = name;
            m_lastName = name;
            m_name->setText(name);
            if (entry->treeItem)
                static_cast<QTreeWidgetItem*>(entry->treeItem)->setText(0, name);
        }
        m_updating = updating;
        // The change of values is the profile's at once and stays after a
        // Cancel, so do the words that tell them in its own name and
        // description; a name typed here reaches the profile only with Apply.
        if (profile) {
            // The profile's own name only goes through FollowShortValues and is never swapped for
            // the whole new description; its own description goes through follow, like the
            // entry's.
            const QString ownName = FollowShortValues(profile->GetName(), m_shortValues, shortValues);
            if (ownName != profile->GetName())
                profile->SetName(ownName);
            const QString ownDescription = follow(profile->GetDescription());
            if (ownDescription != profile->GetDescription())
                profile->SetDescription(ownDescription);
        }
        // Updated only after all texts were followed, because follow compares against the old
        // description and the old short values.
        m_described = described;
        m_shortValues = shortValues;
        entry->profile = std::move(profile);
        return;
    }
    // With a group node chosen, the sub-editor edits the group's first profile, matching
    // GetCurrentProfile; an empty group takes nothing.
    CProfileGroup* group = m_manager->GetCurrentGroup();
    if (group && !group->entries.empty())
        group->entries.front()->profile = std::move(profile);
}

// ---- tree, name and description ----

void CProfilesPanel::OnTreeSelChanged()
{
    // Ignored while the panel is setting the selection itself.
    if (m_updating || !m_treeNotifications || !m_manager)
        return;
    // Checked before the item's data is read, since that data may point into groups that no longer
    // exist.
    if (RefreshedFromReplacedGroups())
        return;
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    // A child row is a profile under its parent group; a top-level row is a group with no current
    // entry.
    const bool enable = item->parent() != nullptr;
    if (enable) {
        m_manager->SetCurrentGroup(ItemData<CProfileGroup>(item->parent()));
        m_manager->SetCurrentEntry(ItemData<CProfileEntry>(item));
    } else {
        m_manager->SetCurrentGroup(ItemData<CProfileGroup>(item));
        m_manager->SetCurrentEntry(nullptr);
    }
    m_updating = true;
    if (!enable) {
        m_name->clear();
        m_description->clear();
    }
    m_updating = false;
    // false: the user picked the row, so it needs no scrolling or reselection.
    ShowCurrent(false);
}

// Only a profile's name, description and settings can be edited; a group node has none.
void CProfilesPanel::EnableProfileEdits(bool enable)
{
    m_name->setEnabled(enable);
    m_description->setEnabled(enable);
    if (m_subEditor)
        m_subEditor->setEnabled(enable);
}

void CProfilesPanel::OnNameChange()
{
    if (m_updating || !m_manager)
        return;
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    if (!entry)
        return;
    // Every keystroke goes straight into the entry and its tree row.
    entry->name = m_name->text();
    // A blank name is not remembered, so m_lastName keeps the last name that had any text, for
    // OnNameKillFocus to put back.
    if (!entry->name.trimmed().isEmpty())
        m_lastName = entry->name;
    if (entry->treeItem)
        static_cast<QTreeWidgetItem*>(entry->treeItem)->setText(0, entry->name);
}

void CProfilesPanel::OnNameKillFocus()
{
    if (m_updating || !m_manager)
        return;
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    // A profile without a name could not be told from another in the lists.
    if (!entry || !entry->name.trimmed().isEmpty())
        return;
    // A blanked name gets back the last non-blank one: typing "Web 720", clearing it and leaving
    // the box restores "Web 720". Only when no such name was seen does DescribeProfile's text
    // stand in.
    entry->name = m_lastName.trimmed().isEmpty() && entry->profile ? m_manager->DescribeProfile(*entry->profile)
                                                                   : m_lastName;
    const bool updating = m_updating;
    m_updating = true;
    m_name->setText(entry->name);
    m_updating = updating;
    if (entry->treeItem)
        static_cast<QTreeWidgetItem*>(entry->treeItem)->setText(0, entry->name);
}

void CProfilesPanel::OnDescriptionChange()
{
    if (m_updating || !m_manager)
        return;
    // Written on every keystroke; unlike the name, a blank description is kept.
    if (CProfileEntry* entry = m_manager->GetCurrentEntry())
        entry->description = m_description->text();
}

// ---- the group filter, which also names groups ----

int CProfilesPanel::GroupPlace(const CProfileGroup* group) const
{
    // The group's index in the manager's list, or -1 when the pointer is not among them.
    const auto& groups = m_manager->Groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].get() == group)
            return static_cast<int>(i);
    }
    return -1;
}

CProfileGroup* CProfilesPanel::FindGroup(const QString& name, const CProfileGroup* except) const
{
    // Exact, case-sensitive match. except lets a group skip itself when checking whether another
    // group has the same name.
    for (const auto& group : m_manager->Groups()) {
        if (group.get() != except && group->name == name)
            return group.get();
    }
    return nullptr;
}

void CProfilesPanel::RemoveGroup(CProfileGroup* group)
{
    auto& groups = m_manager->Groups();
    // The list owns its groups, so erasing destroys this one. Callers move its entries out first
    // and set a different current group afterwards.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [group](const auto& g) { return g.get() == group; }),
                 groups.end());
}

void CProfilesPanel::OnFilterEditChange()
{
    if (m_updating || !m_manager)
        return;
    // Tree notifications stay off from the first typed character until OnFilterKillFocus turns
    // them back on.
    m_treeNotifications = false;
    CProfileGroup* group = m_manager->GetCurrentGroup();
    // With a group node chosen, its row shows the typed text at once; the group itself is renamed
    // only when the filter loses focus or Enter is pressed.
    if (!m_manager->GetCurrentEntry() && group && group->treeItem)
        static_cast<QTreeWidgetItem*>(group->treeItem)->setText(0, m_filter->currentText());
}

void CProfilesPanel::OnFilterSelChange(int index)
{
    // Indexes outside the list, such as -1, are ignored.
    if (m_updating || !m_manager || index < 0 || index >= m_filter->count())
        return;
    if (RefreshedFromReplacedGroups())
        return;
    const QString chosen = m_filter->itemText(index);
    auto* target = reinterpret_cast<CProfileGroup*>(m_filter->itemData(index).value<quintptr>());
    CProfileGroup* group = m_manager->GetCurrentGroup();
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    // A target that is no longer among the manager's groups is ignored.
    if (!target || GroupPlace(target) < 0)
        return;
    // A group node is chosen: choosing another group merges this one into it. Choosing Web while
    // Mobile is shown moves all of Mobile's profiles to the end of Web and removes Mobile.
    if (!entry) {
        if (group && group->treeItem)
            static_cast<QTreeWidgetItem*>(group->treeItem)->setText(0, chosen);
        if (group && target != group) {
            for (auto& moved : group->entries)
                target->entries.push_back(std::move(moved));
            RemoveGroup(group);
        }
    } else if (group && target != group) {
        auto& entries = group->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
        if (it != entries.end()) {
            target->entries.push_back(std::move(*it));
            entries.erase(it);
        }
        if (entries.empty())
            RemoveGroup(group);
    }
    m_manager->SetCurrentGroup(target);
    // Rebuilt because groups may be gone and entries moved. Rebuild refills the filter, so the
    // chosen text is set again afterwards.
    Rebuild(false);
    m_updating = true;
    m_filter->setEditText(chosen);
    m_updating = false;
}

void CProfilesPanel::OnFilterKillFocus()
{
    if (m_updating || !m_manager)
        return;
    // Turns back on the tree notifications that OnFilterEditChange turned off.
    m_treeNotifications = true;
    CProfileGroup* group = m_manager->GetCurrentGroup();
    if (!group)
        return;
    // The typed text is compared and stored trimmed.
    const QString text = m_filter->currentText().trimmed();
    if (text == group->name) {
        // Spaces typed around the group's own name are no part of it: the box
        // and the group's row show the name as it stays, and Add takes it so.
        const bool updating = m_updating;
        m_updating = true;
        if (group->treeItem)
            static_cast<QTreeWidgetItem*>(group->treeItem)->setText(0, group->name);
        if (m_filter->currentText() != group->name)
            m_filter->setEditText(group->name);
        m_updating = updating;
        return;
    }
    // A profile is chosen: the typed name is the group to move it into, made new at the end of the
    // list when no other group has that name. Typing Archive while a profile of Web is chosen
    // moves the profile to a new Archive group, and Web is removed if that left it empty.
    CProfileEntry* entry = m_manager->GetCurrentEntry();
    if (entry) {
        CProfileGroup* receiver = FindGroup(text, group);
        if (!receiver) {
            m_manager->Groups().push_back(std::make_unique<CProfileGroup>());
            receiver = m_manager->Groups().back().get();
            receiver->name = text;
        }
        auto& entries = group->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
        if (it != entries.end()) {
            receiver->entries.push_back(std::move(*it));
            entries.erase(it);
        }
        if (entries.empty())
            RemoveGroup(group);
        m_manager->SetCurrentGroup(receiver);
    } else {
        // A group node is chosen: the typed text renames it, and if another group already has that
        // name, this group's profiles move into the other group and this one is removed.
        group->name = text;
        if (CProfileGroup* other = FindGroup(text, group)) {
            for (auto& moved : group->entries)
                other->entries.push_back(std::move(moved));
            RemoveGroup(group);
            m_manager->SetCurrentGroup(other);
        }
    }
    // Rebuilt in every case past the early return, since names, groups or their order have
    // changed.
    Rebuild(false);
}

void CProfilesPanel::CommitTypedGroup()
{
    // m_filterFocused is cleared before committing, so a focus-out seen by both the combo and its
    // edit commits only once.
    if (!m_filterFocused)
        return;
    m_filterFocused = false;
    OnFilterKillFocus();
}

bool CProfilesPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filter || watched == m_filter->lineEdit()) {
        switch (event->type()) {
        case QEvent::FocusIn:
            m_filterFocused = true;
            break;
        case QEvent::FocusOut:
            // Opening the combo's own list takes the focus with PopupFocusReason; that is not the
            // user leaving the box, so nothing is committed.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                CommitTypedGroup();
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The key reached the combo's edit, so the focus is there.
                m_filterFocused = true;
                OnOK();
                // Returning true stops the key here, so no other widget handles this Enter.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CProfilesPanel::OnOK()
{
    // Enter commits a group name typed into the filter and does nothing elsewhere.
    QWidget* focus = QApplication::focusWidget();
    // Also commits when the focus is in the combo or its edit, even if no FocusIn has set
    // m_filterFocused.
    if (m_filterFocused || focus == m_filter || focus == m_filter->lineEdit())
        OnFilterKillFocus();
}

void CProfilesPanel::OnCancel()
{
    // Cancel belongs to the owner given to Create; without one the button does nothing.
    if (m_editor)
        m_editor->OnCancel();
}
