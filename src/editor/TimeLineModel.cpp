/*
 * Keeps the timeline's data on two time axes. Clips laid end to end form the source axis. Delete
 * zones, taken from edited spans, are turned by RebuildCutRegions into merged cut regions, and
 * those cuts define the edited axis through SourceToEdited and EditedToSource. A zone change runs
 * RebuildCutRegions, then RemapMarkers, then OnDurationChanged, since markers are remapped from
 * the fresh cuts and the duration reads m_cutTotal. Markers keep a source position as their anchor
 * and derive edited positions from it, while the virtual hooks let the deriving window repaint and
 * react.
 */
#include "editor/TimeLineModel.h"

#include "engine/MediaInterfaces.h"

#include <algorithm>
#include <cstring>

CTimeLineClip::CTimeLineClip() { m_style.m_format = DT_SINGLELINE | DT_BOTTOM | DT_END_ELLIPSIS; }

QImage CTimeLineClip::ThumbnailFromFrame(const IVideoFrame* frame, int width, int height)
{
    if (!frame || width <= 0 || height <= 0)
        return {};
    const CVideoStreamFormat format = frame->GetFormat();
    // Only these 32-bit formats allow a plain copy of 4 bytes per pixel, row by row, into an RGB32
    // image.
    if (format.pixelFormat != kPixelFormatRgb32 && format.pixelFormat != kPixelFormatArgb32)
        return {};
    const std::uint8_t* pixels = frame->GetPlane(0);
    const int stride = frame->GetStride(0);
    // Never read past the frame, whatever size the caller asks for.
    const int w = std::min(width, format.width);
    const int h = std::min(height, format.height);
    // A stride narrower than w pixels would make each copied row run into the next one.
    if (!pixels || w <= 0 || h <= 0 || stride < w * 4)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), pixels + static_cast<std::ptrdiff_t>(y) * stride, static_cast<size_t>(w) * 4);
    return image;
}

CTimeLineModel::CTimeLineModel() = default;

CTimeLineModel::~CTimeLineModel() = default;

void CTimeLineModel::SetOwner(ITimeLineOwner* owner, double ticksPerSecond)
{
    m_owner = owner;
    m_ticksPerSecond = ticksPerSecond;
}

void CTimeLineModel::AddClip(std::unique_ptr<CTimeLineClip> clip, int* id)
{
    if (id)
        *id = -1;
    if (!clip)
        return;
    // Each clip takes the next counter value. Its place in m_clips, not its id, sets where it lies
    // on the source axis.
    clip->m_id = m_nextClipId++;
    if (id)
        *id = clip->m_id;
    m_clips.push_back(std::move(clip));
    OnDurationChanged();
}

CTimeLineClip* CTimeLineModel::FindClip(int id) const
{
    for (const auto& clip : m_clips)
        if (clip->m_id == id)
            return clip.get();
    return nullptr;
}

const CTimeLineClip* CTimeLineModel::GetClip(int index) const
{
    if (index < 0 || index >= GetClipCount())
        return nullptr;
    return m_clips[static_cast<size_t>(index)].get();
}

double CTimeLineModel::GetSourceDuration() const
{
    double total = 0.0;
    for (const auto& clip : m_clips)
        total += clip->m_duration;
    return total;
}

double CTimeLineModel::GetDuration() const
{
    // m_cutTotal is the length of the merged cuts, so overlapping zones are not subtracted twice.
    return GetSourceDuration() - m_cutTotal;
}

double CTimeLineModel::SourceToEdited(double t) const
{
    // Subtracts every cut that starts before t. With a 2 s cut at 5 s, t = 10 gives 8, and t = 6
    // (inside the cut) gives 4.
    double edited = t;
    for (const CCutRegion& cut : m_cuts)
        if (cut.start < t)
            edited -= cut.length;
    // A time inside a cut loses the whole cut and could land before 0.
    return std::clamp(edited, 0.0, std::max(GetDuration(), 0.0));
}

double CTimeLineModel::EditedToSource(double t) const
{
    // Adds every cut whose edited place is at or before t, so a time exactly at a cut's place maps
    // to the cut's end: with the cut above (edited place 5), t = 5 gives 7.
    double source = t;
    for (const CCutRegion& cut : m_cuts)
        if (cut.editedPosition <= t)
            source += cut.length;
    return std::clamp(source, 0.0, std::max(GetSourceDuration(), 0.0));
}

int CTimeLineModel::AddDeleteZone(double a, double b)
{
    // Negative ends are raised to 0 before the equality test, so a span lying wholly before 0
    // yields no zone.
    double lo = std::max(std::min(a, b), 0.0);
    double hi = std::max(std::max(a, b), 0.0);
    if (lo == hi)
        return -1;
    // Clearing all the flags leaves the new zone as the only selected one.
    for (auto& zone : m_zones)
        zone->selected = false;

    // A span touching a cut at either end takes that cut in whole.
    double start = lo;
    double end = hi;
    // The start adds only cuts strictly before lo, while the end adds those at or before hi. So
    // with a cut at source 5..7 (edited place 5), the span 5..8 gives source 5..10, and 3..5 gives
    // 3..7; both cover the cut.
    for (const CCutRegion& cut : m_cuts) {
        if (cut.editedPosition < lo)
            start += cut.length;
        if (cut.editedPosition <= hi)
            end += cut.length;
    }
    auto zone = std::make_unique<CDeleteZone>();
    zone->id = m_nextZoneId++;
    zone->selected = true;
    zone->start = start;
    zone->length = end - start;
    const int id = zone->id;
    m_zones.push_back(std::move(zone));

    // Cuts come first, because RemapMarkers reads m_cuts and the duration the hook sees reads
    // m_cutTotal.
    RebuildCutRegions();
    RemapMarkers();
    OnDurationChanged();
    return id;
}

void CTimeLineModel::RemoveDeleteZone(int id)
{
    auto it = std::find_if(m_zones.begin(), m_zones.end(), [id](const auto& z) { return z->id == id; });
    if (it == m_zones.end())
        return;
    const double start = (*it)->start;
    const double end = start + (*it)->length;
    CDeleteZone* neighbour = nullptr;
    // Only a selected zone passes selection on: to the second zone when it was first, otherwise to
    // the one before it.
    if ((*it)->selected && m_zones.size() > 1)
        neighbour = it == m_zones.begin() ? m_zones[1].get() : std::prev(it)->get();
    m_zones.erase(it);
    // The rebuild must come before the neighbour test, since whether the neighbour still owns a
    // cut depends on the merge without the removed zone.
    RebuildCutRegions();
    // A zone that a wider one covers has no cut of its own to show it
    // selected, so it must not be the one the next restore takes.
    if (neighbour)
        neighbour->selected = std::any_of(m_cuts.begin(), m_cuts.end(),
                                          [neighbour](const CCutRegion& cut) { return cut.zone == neighbour; });
    RemapMarkers();
    OnDurationChanged();
    // The restored span becomes the selection; a span still under another cut
    // collapses onto that cut's place.
    SetSelection(SourceToEdited(start), SourceToEdited(end));
}

void CTimeLineModel::RemoveAllDeleteZones()
{
    // Each call erases the front zone, so the loop ends. Each removal also sets the selection and
    // fires the hooks.
    while (!m_zones.empty())
        RemoveDeleteZone(m_zones.front()->id);
}

int CTimeLineModel::GetDeleteZoneId(int index) const
{
    if (index < 0 || index >= GetDeleteZoneCount())
        return -1;
    return m_zones[static_cast<size_t>(index)]->id;
}

void CTimeLineModel::GetDeleteZone(int id, double* start, double* length) const
{
    // Both outputs start at -1, so an unknown id leaves -1 in each.
    if (start)
        *start = -1.0;
    if (length)
        *length = -1.0;
    const CDeleteZone* zone = FindZone(id);
    if (!zone)
        return;
    if (start)
        *start = zone->start;
    if (length)
        *length = zone->length;
}

int CTimeLineModel::GetSelectedDeleteZone() const
{
    for (const auto& zone : m_zones)
        if (zone->selected)
            return zone->id;
    return -1;
}

void CTimeLineModel::SelectDeleteZone(int id)
{
    // An id not present clears every zone's selection.
    for (auto& zone : m_zones)
        zone->selected = zone->id == id;
    Repaint();
}

int CTimeLineModel::GetCutRegionZoneId(int index) const
{
    const CCutRegion* cut = GetCutRegion(index);
    return cut ? cut->zoneId : -1;
}

const CCutRegion* CTimeLineModel::GetCutRegion(int index) const
{
    if (index < 0 || index >= GetCutRegionCount())
        return nullptr;
    return &m_cuts[static_cast<size_t>(index)];
}

int CTimeLineModel::AddMarker(double t)
{
    // The end reached another way (the player's length in milliseconds, the
    // seek slider's units) may lie a rounding error past the clips less the
    // cuts: it is still the end.
    constexpr double kRoundingError = 1e-9;
    const double duration = GetDuration();
    // With duration 10, t = 10 + 1e-10 is taken as 10, while t = 10.1 is refused.
    if (t > duration && t - duration <= kRoundingError)
        t = duration;
    if (t < 0.0 || t > duration)
        return -1;
    for (CTimeLineMarker& marker : m_markers)
        marker.selected = false;
    CTimeLineMarker marker;
    marker.id = m_nextMarkerId++;
    marker.editedPosition = t;
    marker.selected = true;
    marker.valid = true;
    // The source position is the anchor that RemapMarkers restores the edited position from after
    // later cuts change.
    marker.sourcePosition = EditedToSource(t);
    m_markers.push_back(marker);
    Repaint();
    return marker.id;
}

void CTimeLineModel::RemoveMarker(int id)
{
    auto it = std::find_if(m_markers.begin(), m_markers.end(), [id](const auto& m) { return m.id == id; });
    if (it == m_markers.end())
        return;
    // Only a selected marker passes selection on: to the second marker when it was first,
    // otherwise to the one before it.
    if (it->selected && m_markers.size() > 1) {
        CTimeLineMarker& neighbour = it == m_markers.begin() ? m_markers[1] : *std::prev(it);
        // A marker a cut hides is never the selected one (see RemapMarkers).
        neighbour.selected = neighbour.valid;
    }
    m_markers.erase(it);
    Repaint();
}

void CTimeLineModel::RemoveAllMarkers()
{
    // The id counter is not reset, so new markers keep getting fresh ids.
    m_markers.clear();
    Repaint();
}

int CTimeLineModel::GetMarkerId(int index) const
{
    const CTimeLineMarker* marker = GetMarker(index);
    return marker ? marker->id : -1;
}

CTimeLineMarker* CTimeLineModel::GetMarker(int index)
{
    if (index < 0 || index >= GetMarkerCount())
        return nullptr;
    return &m_markers[static_cast<size_t>(index)];
}

const CTimeLineMarker* CTimeLineModel::GetMarker(int index) const
{
    if (index < 0 || index >= GetMarkerCount())
        return nullptr;
    return &m_markers[static_cast<size_t>(index)];
}

void CTimeLineModel::SelectMarker(int id)
{
    for (CTimeLineMarker& marker : m_markers)
        marker.selected = marker.id == id;
    Repaint();
}

int CTimeLineModel::GetSelectedMarker() const
{
    for (const CTimeLineMarker& marker : m_markers)
        if (marker.selected)
            return marker.id;
    return -1;
}

double CTimeLineModel::GetMarkerTime(int id) const
{
    for (const CTimeLineMarker& marker : m_markers)
        if (marker.id == id && marker.valid)
            return marker.editedPosition;
    return -1.0;
}

double CTimeLineModel::GetMarkerSourceTime(int id) const
{
    // Unlike GetMarkerTime, this still answers for a marker hidden by a cut.
    const CTimeLineMarker* marker = FindMarker(id);
    return marker ? marker->sourcePosition : -1.0;
}

double CTimeLineModel::GetSelectionStart() const { return std::min(m_selStart, m_selEnd); }

double CTimeLineModel::GetSelectionEnd() const { return std::max(m_selStart, m_selEnd); }

void CTimeLineModel::SetSelection(double start, double end)
{
    const double oldStart = m_selStart;
    const double oldEnd = m_selEnd;
    // The ends are stored in the order given; the hook receives the previous pair.
    m_selStart = start;
    m_selEnd = end;
    OnSelectionSet(oldStart, oldEnd);
}

bool CTimeLineModel::EnableSelectionEditing(bool enable)
{
    const bool previous = m_selectionEditing;
    m_selectionEditing = enable;
    return previous;
}

void CTimeLineModel::RemapMarkers()
{
    for (CTimeLineMarker& marker : m_markers) {
        // Validity is worked out afresh on each call, so a marker under a cut that has gone shows
        // again.
        marker.valid = true;
        double removed = 0.0;
        for (const CCutRegion& cut : m_cuts) {
            // Every cut starting at or before the marker is subtracted in full, and the marker is
            // hidden when it lies before that cut's end. With a cut at 5..7, a marker at 5 or 6 is
            // hidden, and one at 7 stays valid at edited 5.
            if (cut.start > marker.sourcePosition)
                continue;
            removed += cut.length;
            if (cut.End() > marker.sourcePosition)
                marker.valid = false;
        }
        marker.editedPosition = marker.sourcePosition - removed;
        // Hidden, it cannot show as selected, so it must not be the one
        // "Delete marker" takes.
        if (!marker.valid)
            marker.selected = false;
    }
}

void CTimeLineModel::UpdateMarkerSourceTimes()
{
    // Hidden markers keep their old source position, so they return at the same place once the cut
    // goes.
    for (CTimeLineMarker& marker : m_markers)
        if (marker.valid)
            marker.sourcePosition = EditedToSource(marker.editedPosition);
}

void CTimeLineModel::RebuildCutRegions()
{
    m_cuts.clear();
    const double total = GetSourceDuration();
    for (const auto& zone : m_zones) {
        // A zone starting at or past the clips' end gives no cut; one running past the end is cut
        // short at the total.
        if (zone->start >= total)
            continue;
        CCutRegion cut;
        cut.zoneId = zone->id;
        cut.start = zone->start;
        cut.length = zone->start + zone->length > total ? total - zone->start : zone->length;
        cut.zone = zone.get();
        m_cuts.push_back(cut);
    }

    // Merging before summing keeps overlaps from counting twice: zones 2..6 and 4..8 give one cut
    // 2..8, so m_cutTotal is 6, not 8.
    MergeOverlappingCuts(m_cuts);
    m_cutTotal = 0.0;
    for (const CCutRegion& cut : m_cuts)
        m_cutTotal += cut.length;

    for (CCutRegion& cut : m_cuts) {
        // A cut's edited place is its source start less every cut before it: cuts 2..4 and 10..13
        // get edited places 2 and 8.
        double before = 0.0;
        for (const CCutRegion& other : m_cuts)
            if (other.start < cut.start)
                before += other.length;
        cut.editedPosition = cut.start - before;
    }

    // Clips are laid from 0 in list order, and each clip's deleted time is its overlap with every
    // cut. Two 5 s clips with a cut at 4..7 get 1 and 2.
    double clipStart = 0.0;
    for (auto& clip : m_clips) {
        const double s = clipStart;
        const double e = s + clip->m_duration;
        double deleted = 0.0;
        for (const CCutRegion& cut : m_cuts) {
            if (cut.End() <= s || cut.start >= e)
                continue;
            deleted += std::min(cut.End(), e) - std::max(cut.start, s);
        }
        clip->m_deleted = deleted;
        clipStart = e;
    }
}

void MergeOverlappingCuts(std::vector<CCutRegion>& cuts)
{
    // An overlapping pair becomes its union in the place of the one that
    // starts first (of two with equal starts, the later in the list), so no
    // span is taken out twice and times mapped across them stay on the axis.
    for (size_t i = 0; i < cuts.size(); ++i) {
        for (size_t j = i + 1; j < cuts.size();) {
            CCutRegion& a = cuts[i];
            CCutRegion& b = cuts[j];
            // Regions that only touch, one ending where the other starts, are not merged, since
            // End() must exceed the other's start.
            if (a.start >= b.start && b.End() > a.start) {
                b.length = std::max(a.End(), b.End()) - b.start;
                cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(i));
                // i now names the next region: compare it from the start again.
                j = i + 1;
            } else if (b.start >= a.start && a.End() > b.start) {
                a.length = std::max(a.End(), b.End()) - a.start;
                cuts.erase(cuts.begin() + static_cast<std::ptrdiff_t>(j));
                // The grown region may now reach regions the scan already passed, so the
                // comparison starts again after i.
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
}

CDeleteZone* CTimeLineModel::FindZone(int id) const
{
    for (const auto& zone : m_zones)
        if (zone->id == id)
            return zone.get();
    return nullptr;
}

const CTimeLineMarker* CTimeLineModel::FindMarker(int id) const
{
    for (const CTimeLineMarker& marker : m_markers)
        if (marker.id == id)
            return &marker;
    return nullptr;
}
