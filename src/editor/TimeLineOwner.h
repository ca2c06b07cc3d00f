#pragma once

#include "controls/KeyState.h"

// What the timeline tells its owner (the video editor) about clicks and drags.

// Where a press or double click landed; bits, combined as the ruler track sends them.
enum TimeLineHit {
    HitHeader = 0x01,        // the header column at the track's left
    HitContent = 0x02,       // the time area
    HitMarkerStrip = 0x10,   // the 6-pixel strip at the top of the time area
    HitMarker = 0x20,        // a marker's mark
    HitCutMark = 0x40,       // a cut region's mark
    HitSelectionEdge = 0x80, // an edge of the selection
};


class ITimeLineOwner {
public:
    virtual ~ITimeLineOwner() = default;

    // A header button was pressed and released.
    virtual void OnButtonClick(int buttonId) = 0;
    // A plain click put the cursor at this edited time.
    virtual void OnCursorChanged(double time) = 0;
    // A shift-click or a drag moved the selection start or end here.
    virtual void OnSelectionStartChanged(double time) = 0;
    virtual void OnSelectionEndChanged(double time) = 0;
    virtual void OnTrackDoubleClick(int trackId, int hit) = 0;
    virtual void OnTrackButtonDown(int trackId, int hit) = 0;
    // Released after a drag or a header button press; hit is always 0.
    virtual void OnTrackButtonUp(int trackId, int hit) = 0;
    // A marker drag ended; the index is the marker's place in the marker list, not its id.
    virtual void OnMarkerMoved(int markerIndex) = 0;
};
