#include "profiles/ProfilesEditor.h"

#include "framework/ProductApp.h"
#include "profiles/ProfileManager.h"

#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

CProfilesEditor::CProfilesEditor(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("145"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(true);
    resize(714, 600);
    m_panel = new CProfilesPanel(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
}

CProfilesEditor::~CProfilesEditor()
{
    // What was not applied or saved goes with the window; the next opening
    // builds the groups again from the collection. Groups built since by
    // someone else are theirs.
    if (m_manager && m_panel->ShowsCurrentGroups())
        m_manager->DeleteGroups();
}

void CProfilesEditor::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (m_manager && m_manager->GetDevice() != -1)
        setWindowTitle(CProductApp::GetString(static_cast<unsigned>(FormatAt(m_manager->GetFormat()).titleId + 20000)));
    m_panel->Create(this, m_manager);
    m_panel->Rebuild(true);
    // Opens wide enough for the longest names its lists hold (a codec's full
    // name in a large font), as far as the screen allows.
    QSize wanted = size().expandedTo(sizeHint());
    if (const QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size());
    resize(wanted);
}

void CProfilesEditor::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

void CProfilesEditor::UpdateCurrentItem() const
{
    if (m_updateCurrentItem)
        m_updateCurrentItem();
}

void CProfilesEditor::OnCancel()
{
    // What is still being typed is taken first, as leaving its box would: a
    // sub-editor's value lands in the profile before the converter refreshes;
    // a typed group name goes with the groups.
    m_panel->CommitPendingEdits();
    UpdateCurrentItem();
    QDialog::reject();
}

void CProfilesEditor::EndWithOk() { QDialog::accept(); }

void CProfilesEditor::reject() { OnCancel(); }
