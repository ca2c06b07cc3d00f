#pragma once

#include "engine/ConversionInterfaces.h"
#include "engine/ProfileInterfaces.h"

#include <memory>
#include <vector>

struct CAudioTrackInfo;
class CMediaItem;
class CProfileManager;

// Everything that turns one media item (or the join-files item with all list
// items) into an output: the editor's cuts and markers, the profile and the
// engine's conversion task built from them, and an output item whose tracks
// describe what will be written.
class COutputJob {
public:
    struct TimeRange {
        double start = 0.0; // ms
        double end = 0.0;
    };

    explicit COutputJob(CProfileManager* profileManager);
    ~COutputJob();
    COutputJob(const COutputJob&) = delete;
    COutputJob& operator=(const COutputJob&) = delete;

    // The current profile filled in from the first source; a copy of its own,
    // so the user's profile keeps its "as the source" values.
    std::shared_ptr<IProfile> ResolveProfile(bool preview);
    HRESULT BuildOutput(bool preview, const std::shared_ptr<IProfile>& profile, std::int32_t container);
    // The cut regions as the task's delete zones.
    HRESULT ApplyDeleteZones();
    // A new enabled marker list of the edited-time markers.
    std::shared_ptr<IComponent> CreateMarkerList();
    HRESULT UpdateFromSource();
    HRESULT Rebuild(bool preview, bool output, bool zones, const std::shared_ptr<IProfile>& profile,
                    std::int32_t container);
    // Built anew as a run converts it: with the profile the user has chosen
    // now and its format's own container. A job made without a profile
    // manager was built for a profile of its own and stays as it is.
    HRESULT RebuildForRun();

    // How long a source of this job lasts in its output, in milliseconds.
    double LengthOf(CMediaItem* source) const;
    // Its cuts leave nothing of its sources, or less than a frame of the
    // output: the user wants none of it, and it makes no output (a file with
    // no picture is no file at all).
    bool IsCutWhole() const;
    // How long each source's picture lasts once this job's cuts are made, in
    // the order of the sources: its length less what the cuts take of its
    // place on the job's timeline (ms).
    std::vector<double> KeptLengths() const;
    // How long a source's clip runs on the editor's timeline, in milliseconds:
    // its selected picture, or all that will be written of it when longer.
    double ClipLength(CMediaItem* source) const;
    // After the sources were listed anew (moved, removed, added): the cuts and
    // markers follow the files they were made in to where those now lie, and
    // those made in a file that is gone go with it.
    void FollowSources();

    std::vector<TimeRange>& CutRegions() { return m_cutRegions; }
    const std::vector<TimeRange>& CutRegions() const { return m_cutRegions; }
    std::vector<TimeRange>& Zones() { return m_zones; }
    std::vector<double>& EditedMarkers() { return m_editedMarkers; }
    std::vector<double>& SourceMarkers() { return m_sourceMarkers; }
    std::vector<CMediaItem*>& Sources() { return m_sources; }
    const std::vector<CMediaItem*>& Sources() const { return m_sources; }
    CProfileManager* ProfileManager() const { return m_profileManager; }
    CMediaItem* OutputItem() const { return m_outputItem.get(); }
    const std::shared_ptr<IConversionTask>& Task() const { return m_task; }
    const std::shared_ptr<IMediaReader>& TaskReader() const { return m_taskReader; }

private:
    // The length of a source's place on the job's timeline.
    double PlaceLength(CMediaItem* source) const;
    HRESULT SetOutputProfile(bool preview, const std::shared_ptr<IProfile>& profile, std::int32_t container);
    void ResolveAudioFormat(IAudioFormat& format, const CAudioTrackInfo* audio, bool preview) const;
    struct SourceSpan {
        const CMediaItem* source = nullptr;
        std::int32_t title = 0; // a disc's other title is another source
        double start = 0.0;     // ms on the joined timeline
        double length = 0.0;
        bool operator==(const SourceSpan& other) const
        {
            return source == other.source && title == other.title && start == other.start && length == other.length;
        }
    };
    std::vector<SourceSpan> SpansNow() const;

    // Where each source lay when the cuts and markers were last placed; only
    // compared, never read through: a source may be gone.
    std::vector<SourceSpan> m_spans;
    std::vector<TimeRange> m_cutRegions;
    std::vector<TimeRange> m_zones;
    std::vector<double> m_editedMarkers;
    std::vector<double> m_sourceMarkers;
    std::vector<CMediaItem*> m_sources;
    CProfileManager* m_profileManager;
    std::unique_ptr<CMediaItem> m_outputItem;
    std::shared_ptr<IConversionTask> m_task;
    std::shared_ptr<IMediaReader> m_taskReader;
};

// Gives every opened media item an output job whose only source is the item.
void InstallOutputJobServices();
