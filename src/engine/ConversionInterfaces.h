#pragma once

// The conversion components: time-range lists (delete zones, markers), the
// conversion task (segments of one or more sources read as one output
// timeline) and the conversion job (a list of tasks). Times are ms.

#include "engine/MediaInterfaces.h"

#include <QStringList>

#include <cstdint>
#include <memory>

class IProfile;

// Ranges with ids; each range and the whole list can be switched on and off.
// Booleans are 16-bit: -1 true, 0 false.
class ITimeRangeList : public virtual IComponent {
public:
    virtual std::int16_t GetEnabled() = 0;
    virtual HRESULT SetEnabled(std::int16_t enabled) = 0;
    // Adds a range, enabled; id (may be null) receives its id.
    virtual HRESULT Add(double start, double end, std::int32_t flags, std::int32_t* id) = 0;
    virtual std::int32_t GetCount() = 0;
    // The id of the range at index, -1 outside the list.
    virtual std::int32_t GetId(std::int32_t index) = 0;
    virtual HRESULT GetItem(std::int32_t id, double& start, double& end) = 0;
    virtual std::int16_t GetItemEnabled(std::int32_t id) = 0;
    virtual HRESULT SetItemEnabled(std::int32_t id, std::int16_t enabled) = 0;
};

// Task flags.
constexpr std::int32_t kTaskSplitBySize = 0x2;
constexpr std::int32_t kTaskSplitAtMarkers = 0x4;

// One output: segments of sources per output stream, played one after the
// other, with delete zones cut out of the joined timeline. The object is also
// the IMediaReader that reads the output timeline.
class IConversionTask : public virtual IComponent {
public:
    // Opens the readers of the segments and works out the durations.
    virtual HRESULT Prepare() = 0;
    virtual std::int32_t GetFlags() = 0;
    virtual HRESULT SetFlags(std::int32_t flags) = 0;
    virtual std::int32_t GetSplitSize() = 0; // KB
    virtual HRESULT SetSplitSize(std::int32_t kilobytes) = 0;
    virtual std::shared_ptr<IComponent> GetMarkers() = 0;
    virtual HRESULT SetMarkers(const std::shared_ptr<IComponent>& markers) = 0;
    virtual std::shared_ptr<IProfile> GetProfile() = 0;
    virtual HRESULT SetProfile(const std::shared_ptr<IProfile>& profile) = 0;
    virtual std::int32_t GetContainerType() = 0; // -1 when none was set
    virtual HRESULT SetContainerType(std::int32_t container) = 0;
    virtual std::shared_ptr<IMediaTags> GetTags() = 0;
    virtual HRESULT SetTags(const std::shared_ptr<IMediaTags>& tags) = 0;
    // Forgets every segment and delete zone, before the output is built anew.
    virtual void RemoveAllSegments() = 0;
    // Appends a source to an output stream; segmentId receives the segment's id.
    // An audio segment without input is silence of the given duration.
    virtual HRESULT AddVideoSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input, double duration,
                                    std::int32_t& segmentId) = 0;
    virtual HRESULT AddAudioSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input, double duration,
                                    std::int32_t& segmentId) = 0;
    virtual std::shared_ptr<IVideoProcessor> GetSegmentProcessor(std::int32_t segmentId) = 0;
    virtual HRESULT SetVideoDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones) = 0;
    virtual HRESULT SetAudioDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones) = 0;
    // The segment the stream reads now, -1 before the first and after the last.
    virtual std::int32_t GetCurrentSegmentId(std::int32_t stream) = 0;
    // The paths of every source the task reads.
    virtual QStringList GetSourcePaths() { return {}; }
};

// The tasks of one run, by id.
class IConversionJob : public virtual IComponent {
public:
    virtual HRESULT AddTask(const std::shared_ptr<IConversionTask>& task, std::int32_t& id) = 0;
    virtual std::int32_t GetCount() = 0;
    virtual std::int32_t GetId(std::int32_t index) = 0; // -1 outside the list
    virtual HRESULT GetTask(std::int32_t id, std::shared_ptr<IComponent>& task) = 0;
};

// Makers through the component factory; each may give null.
std::shared_ptr<ITimeRangeList> CreateTimeRangeList();
std::shared_ptr<IConversionTask> CreateConversionTask();
std::shared_ptr<IConversionJob> CreateConversionJob();
// A media file in write mode.
std::shared_ptr<IMediaFile> CreateMediaWriter();
// A deep copy of a profile: its texts and copies of its formats.
std::shared_ptr<IProfile> CloneProfile(const IProfile& profile);
