/*
 * Two pages of the video editor, a list of delete zones and a list of markers, each a column of
 * buttons above one list widget built through the shared CEditorListPage. The pages read and
 * change the editor's timeline and then rebuild their list from it. Zone changes also make the
 * editor apply the cut regions and rebuild the marker list, because a marker's time depends on the
 * cuts. Each row holds its timeline id in Qt::UserRole, and picking a row selects that id on the
 * timeline.
 */
#include "editor/EditorPages.h"

#include "editor/VideoEditor.h"
#include "framework/Formatting.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"

#include <algorithm>
#include <cmath>

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Times arrive in seconds and the row shows start and end: start 1.5 with length 2 gives the
// timecodes of 1500 and 3500 ms.
QString ZoneRow(double start, double length)
{
    return EditorTimecode(start * 1000.0) + QStringLiteral(" - ") + EditorTimecode((start + length) * 1000.0);
}

} // namespace

// Clamping to 0..2147483647 before rounding keeps the int cast in range. A negative time shows as
// zero, and 1499.6 ms rounds to 1500.
QString EditorTimecode(double ms)
{
    return FormatTimecode(static_cast<int>(std::llround(std::clamp(ms, 0.0, 2147483647.0))));
}

CEditorListPage::CEditorListPage(CVideoEditor* editor, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_layout(new QVBoxLayout(this))
{
}

// Finds the button whose object name is the decimal id that AddButton gave it; returns nullptr
// when there is none.
QPushButton* CEditorListPage::Button(int id) const { return findChild<QPushButton*>(QString::number(id)); }

// Buttons stack in call order above the list that AddList adds later. The tooltip shows
// Text(20001) in bold over the tip text, both escaped.
QPushButton* CEditorListPage::AddButton(int id, unsigned textId, unsigned tipId)
{
    auto* button = new QPushButton(Text(textId), this);
    button->setObjectName(QString::number(id));
    button->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(Text(20001).toHtmlEscaped(), Text(tipId).toHtmlEscaped()));
    m_layout->addWidget(button);
    return button;
}

// Stretch 1 gives the list the remaining height. The signal's row number is dropped, and onPick
// reads the current item itself.
void CEditorListPage::AddList(const QString& objectName, const std::function<void()>& onPick)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(objectName);
    m_layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, onPick);
}

// The row becomes current when its id matches the selected one. Callers block the list's signals
// so that this does not echo back into the timeline.
void CEditorListPage::AddRow(const QString& text, int id, int selected)
{
    auto* row = new QListWidgetItem(text, m_list);
    row->setData(Qt::UserRole, id);
    if (id == selected)
        m_list->setCurrentItem(row);
}

CDelZonesManager::CDelZonesManager(CVideoEditor* editor, QWidget* parent)
    : CEditorListPage(editor, parent)
{
    setObjectName(QStringLiteral("CDelZonesManager"));
    // The ids become the buttons' object names, so Button() can find them.
    connect(AddButton(1042, 40520, 21180), &QPushButton::clicked, this, [this] { OnAddZone(); });
    connect(AddButton(1043, 40521, 21181), &QPushButton::clicked, this, [this] { OnRemoveZone(); });
    connect(AddButton(1045, 40522, 21182), &QPushButton::clicked, this, [this] { OnRemoveAllZones(); });
    AddList(QStringLiteral("1143"), [this] { OnSelChange(); });
}

// The blocker stops the clear and refill from firing OnSelChange. Zones are listed by cut-region
// index, each row keyed by its zone id. The marker page is rebuilt too, because its times change
// with the cuts.
void CDelZonesManager::RefreshList()
{
    CTimeLine& timeline = m_editor->TimeLine();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const int selected = timeline.GetSelectedDeleteZone();
    for (int i = 0; i < timeline.GetCutRegionCount(); ++i) {
        const int id = timeline.GetCutRegionZoneId(i);
        double start = 0.0;
        double length = 0.0;
        timeline.GetDeleteZone(id, &start, &length);
        AddRow(ZoneRow(start, length), id, selected);
    }
    if (m_editor->MarkersPage())
        m_editor->MarkersPage()->RefreshList();
}

// Needs a selection. After the zone is added, the selection collapses to an empty one at its
// start, and then the list and the editor's cuts are updated.
void CDelZonesManager::OnAddZone()
{
    CTimeLine& timeline = m_editor->TimeLine();
    if (!timeline.HasSelection())
        return;
    const double a = timeline.GetSelectionStart();
    const double b = timeline.GetSelectionEnd();
    timeline.AddDeleteZone(a, b);
    timeline.SetSelection(a, a);
    RefreshList();
    m_editor->ApplyCutRegions();
}

// Removes whichever zone id the timeline holds as selected.
void CDelZonesManager::OnRemoveZone()
{
    m_editor->TimeLine().RemoveDeleteZone(m_editor->TimeLine().GetSelectedDeleteZone());
    RefreshList();
    m_editor->ApplyCutRegions();
}

void CDelZonesManager::OnRemoveAllZones()
{
    m_editor->TimeLine().RemoveAllDeleteZones();
    RefreshList();
    m_editor->ApplyCutRegions();
}

// currentItem is null when the list is empty, and then nothing is selected.
void CDelZonesManager::OnSelChange()
{
    if (const QListWidgetItem* row = m_list->currentItem())
        m_editor->TimeLine().SelectDeleteZone(row->data(Qt::UserRole).toInt());
}

CMarkersManager::CMarkersManager(CVideoEditor* editor, QWidget* parent)
    : CEditorListPage(editor, parent)
{
    setObjectName(QStringLiteral("CMarkersManager"));
    // The two log lines bracket the button setup.
    AppLog("Init main markers ToolTip context: start\n");
    connect(AddButton(1136, 40523, 21186), &QPushButton::clicked, this, [this] { OnAddMarker(); });
    connect(AddButton(1288, 40524, 21187), &QPushButton::clicked, this, [this] { OnDeleteMarker(); });
    connect(AddButton(1301, 40525, 21188), &QPushButton::clicked, this, [this] { OnDeleteAllMarkers(); });
    AppLog("Init main markers ToolTip context: done\n");
    AddList(QStringLiteral("1266"), [this] { OnSelChange(); });
}

// Markers with a negative time are skipped. Their label text is fixed English.
void CMarkersManager::RefreshList()
{
    CTimeLine& timeline = m_editor->TimeLine();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    const int selected = timeline.GetSelectedMarker();
    for (int i = 0; i < timeline.GetMarkerCount(); ++i) {
        const int id = timeline.GetMarkerId(i);
        const double t = timeline.GetMarkerTime(id);
        if (t < 0.0)
            continue; // inside a cut
        AddRow(QStringLiteral("Marker at - ") + EditorTimecode(t * 1000.0), id, selected);
    }
}

// With a selection, a marker goes at each end; without one, a single marker goes at the selection
// start.
void CMarkersManager::OnAddMarker()
{
    CTimeLine& timeline = m_editor->TimeLine();
    if (timeline.HasSelection()) {
        timeline.AddMarker(timeline.GetSelectionStart());
        timeline.AddMarker(timeline.GetSelectionEnd());
    } else {
        timeline.AddMarker(timeline.GetSelectionStart());
    }
    RefreshList();
}

void CMarkersManager::OnDeleteMarker()
{
    m_editor->TimeLine().RemoveMarker(m_editor->TimeLine().GetSelectedMarker());
    RefreshList();
}

void CMarkersManager::OnDeleteAllMarkers()
{
    m_editor->TimeLine().RemoveAllMarkers();
    RefreshList();
}

// As on the zone page, a null current item does nothing.
void CMarkersManager::OnSelChange()
{
    if (const QListWidgetItem* row = m_list->currentItem())
        m_editor->TimeLine().SelectMarker(row->data(Qt::UserRole).toInt());
}
