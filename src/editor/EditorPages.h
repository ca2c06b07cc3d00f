#pragma once

#include <QString>
#include <QWidget>

class CVideoEditor;
class QListWidget;
class QPushButton;

// An editor time in milliseconds as HH:MM:SS.mmm, to the nearest millisecond:
// times in seconds seldom make whole milliseconds exactly (2.3 s is 2299.99... ms).
QString EditorTimecode(double ms);

// The editor's "Cut Areas" page: lists the timeline's cut regions and adds or
// removes delete zones. The timeline is the model; every change refills.
class CDelZonesManager : public QWidget {
    Q_OBJECT
public:
    explicit CDelZonesManager(CVideoEditor* editor, QWidget* parent = nullptr);

    void RefreshList();
    void OnAddZone();
    void OnRemoveZone();
    void OnRemoveAllZones();
    void OnSelChange();

    QListWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;

private:
    CVideoEditor* m_editor;
    QListWidget* m_list;
};

// The editor's "Markers" page.
class CMarkersManager : public QWidget {
    Q_OBJECT
public:
    explicit CMarkersManager(CVideoEditor* editor, QWidget* parent = nullptr);

    void RefreshList();
    void OnAddMarker();
    void OnDeleteMarker();
    void OnDeleteAllMarkers();
    void OnSelChange();

    QListWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;

private:
    CVideoEditor* m_editor;
    QListWidget* m_list;
};
