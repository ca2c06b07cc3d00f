#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CVideoEditor;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// An editor time in milliseconds as HH:MM:SS.mmm, to the nearest millisecond:
// times in seconds seldom make whole milliseconds exactly (2.3 s is 2299.99... ms).
QString EditorTimecode(double ms);

// A side page of the editor: a column of command buttons over a list of the
// timeline's items. The timeline is the model; every change refills the list.
class CEditorListPage : public QWidget {
    Q_OBJECT
public:
    QListWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;

protected:
    CEditorListPage(CVideoEditor* editor, QWidget* parent);
    // A command button under the ones before it, with its tip.
    QPushButton* AddButton(int id, unsigned textId, unsigned tipId);
    // The list under the buttons; picking a row runs onPick.
    void AddList(const QString& objectName, const std::function<void()>& onPick);
    // A row for the item of that id, made the current one when it is the selected one.
    void AddRow(const QString& text, int id, int selected);

    CVideoEditor* m_editor;
    QListWidget* m_list = nullptr;

private:
    QVBoxLayout* m_layout;
};

// The editor's "Cut Areas" page: lists the timeline's cut regions and adds or
// removes delete zones.
class CDelZonesManager : public CEditorListPage {
    Q_OBJECT
public:
    explicit CDelZonesManager(CVideoEditor* editor, QWidget* parent = nullptr);

    void RefreshList();
    void OnAddZone();
    void OnRemoveZone();
    void OnRemoveAllZones();
    void OnSelChange();
};

// The editor's "Markers" page.
class CMarkersManager : public CEditorListPage {
    Q_OBJECT
public:
    explicit CMarkersManager(CVideoEditor* editor, QWidget* parent = nullptr);

    void RefreshList();
    void OnAddMarker();
    void OnDeleteMarker();
    void OnDeleteAllMarkers();
    void OnSelChange();
};
