#pragma once

#include "editor/TimeLineTextStyle.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

class ITimeLineOwner;
class IVideoFrame;

// Times are seconds on two axes. Source time runs through the clips with the
// deleted parts included; edited time leaves the cut regions out. Zones and cut
// regions are kept in source time, the selection and the visible marker
// positions in edited time.

// One clip of the clip track: the clips lie end to end in the order added.
class CTimeLineClip {
public:
    CTimeLineClip();

    int Id() const { return m_id; }
    double Duration() const { return m_duration; }
    void SetDuration(double seconds) { m_duration = seconds; }
    // How much of the clip the cut regions cover.
    double Deleted() const { return m_deleted; }

    const QImage& Thumbnail() const { return m_thumbnail; }
    void SetThumbnail(const QImage& image) { m_thumbnail = image; }
    bool HasThumbnail() const { return !m_thumbnail.isNull(); }
    // A thumbnail of width x height pixels from a 32-bit RGB frame (a media
    // item's preview frame); empty for no frame or another pixel format.
    static QImage ThumbnailFromFrame(const IVideoFrame* frame, int width, int height);

    QString Name() const { return m_style.m_text; }
    void SetName(const QString& name) { m_style.m_text = name; }
    CTimeLineTextStyle& Style() { return m_style; }
    const CTimeLineTextStyle& Style() const { return m_style; }

private:
    friend class CTimeLineModel;
    int m_id = -1;
    double m_duration = 0.0;
    double m_deleted = 0.0;
    QImage m_thumbnail;
    CTimeLineTextStyle m_style;
};

// A span the user chose to delete, kept exactly as added.
struct CDeleteZone {
    int id = -1;
    bool selected = false;
    double start = 0.0;  // source seconds
    double length = 0.0; // seconds, above 0
};

// A span actually taken out of the edited axis, derived from the zones.
struct CCutRegion {
    int zoneId = -1;
    double editedPosition = 0.0;
    double start = 0.0;  // source seconds
    double length = 0.0; // up to the end of the clips
    const CDeleteZone* zone = nullptr;

    double End() const { return start + length; }
};

// Merges overlapping cut regions into their union, keeping the list order of
// the survivors.
void MergeOverlappingCuts(std::vector<CCutRegion>& cuts);

struct CTimeLineMarker {
    int id = -1;
    double editedPosition = 0.0;
    bool selected = false;
    // False while the source position lies inside a cut: the marker is then
    // neither drawn nor hit, and shows again when the cut goes.
    bool valid = true;
    double sourcePosition = 0.0;
};

// The timeline's data: clips, delete zones and the cut regions derived from
// them, markers and the selection (whose empty form is the cursor). Ids come
// from one counter per kind, start at 0 and are never reused. The window
// (CTimeLine) derives from it and hears of changes through the hooks.
class CTimeLineModel {
public:
    CTimeLineModel();
    virtual ~CTimeLineModel();
    CTimeLineModel(const CTimeLineModel&) = delete;
    CTimeLineModel& operator=(const CTimeLineModel&) = delete;

    // The owner is told of clicks and drags; ticksPerSecond is the ruler resolution.
    void SetOwner(ITimeLineOwner* owner, double ticksPerSecond);
    ITimeLineOwner* Owner() const { return m_owner; }
    double RulerResolution() const { return m_ticksPerSecond; }

    // Takes the clip; id (when given) receives its id, or -1 for no clip.
    void AddClip(std::unique_ptr<CTimeLineClip> clip, int* id);
    CTimeLineClip* FindClip(int id) const;
    int GetClipCount() const { return static_cast<int>(m_clips.size()); }
    const CTimeLineClip* GetClip(int index) const;
    // The sum of the clip durations: the source axis' length.
    double GetSourceDuration() const;
    // The edited duration: the clips less the cut regions.
    double GetDuration() const;

    // Both mappings are clamped into the axis they map to.
    double SourceToEdited(double t) const;
    double EditedToSource(double t) const;

    // A zone over the edited span a..b (either order); its id, or -1 when a == b.
    int AddDeleteZone(double a, double b);
    void RemoveDeleteZone(int id);
    void RemoveAllDeleteZones();
    int GetDeleteZoneCount() const { return static_cast<int>(m_zones.size()); }
    int GetDeleteZoneId(int index) const;
    void GetDeleteZone(int id, double* start, double* length) const;
    int GetSelectedDeleteZone() const;
    void SelectDeleteZone(int id);

    int GetCutRegionCount() const { return static_cast<int>(m_cuts.size()); }
    int GetCutRegionZoneId(int index) const;
    const CCutRegion* GetCutRegion(int index) const;

    // A marker at edited time t; its id, or -1 when t lies outside 0..duration.
    int AddMarker(double t);
    void RemoveMarker(int id);
    void RemoveAllMarkers();
    int GetMarkerCount() const { return static_cast<int>(m_markers.size()); }
    int GetMarkerId(int index) const;
    CTimeLineMarker* GetMarker(int index);
    const CTimeLineMarker* GetMarker(int index) const;
    void SelectMarker(int id);
    int GetSelectedMarker() const;
    // The edited position of a valid marker, -1.0 when none or hidden by a cut.
    double GetMarkerTime(int id) const;
    double GetMarkerSourceTime(int id) const;

    bool HasSelection() const { return m_selStart != m_selEnd; }
    double GetSelectionStart() const;
    double GetSelectionEnd() const;
    // The two ends as stored: start may lie after end.
    double StoredSelectionStart() const { return m_selStart; }
    double StoredSelectionEnd() const { return m_selEnd; }
    void SetSelection(double start, double end);
    // Returns the previous value.
    bool EnableSelectionEditing(bool enable);
    bool IsSelectionEditingEnabled() const { return m_selectionEditing; }

    // After the cut regions changed: markers inside a cut become invalid, the
    // others get their edited positions back from their source positions.
    void RemapMarkers();
    // After a drag set an edited position: valid markers follow it in source time.
    void UpdateMarkerSourceTimes();
    void RebuildCutRegions();

protected:
    // To repaint the whole window.
    virtual void Repaint() {}
    // Clips or cuts changed the edited duration: the view starts again at its left.
    virtual void OnDurationChanged() {}
    // The selection was stored; the old ends are given.
    virtual void OnSelectionSet(double oldStart, double oldEnd)
    {
        (void)oldStart;
        (void)oldEnd;
    }

private:
    CDeleteZone* FindZone(int id) const;
    const CTimeLineMarker* FindMarker(int id) const;

    ITimeLineOwner* m_owner = nullptr;
    double m_ticksPerSecond = 100.0;
    std::vector<std::unique_ptr<CTimeLineClip>> m_clips;
    std::vector<std::unique_ptr<CDeleteZone>> m_zones;
    std::vector<CCutRegion> m_cuts;
    double m_cutTotal = 0.0; // read at every pixel mapping
    std::vector<CTimeLineMarker> m_markers;
    int m_nextClipId = 0;
    int m_nextZoneId = 0;
    int m_nextMarkerId = 0;
    double m_selStart = 0.0;
    double m_selEnd = 0.0;
    bool m_selectionEditing = true;
};
