/*
 * Turns per-stream lists of segments into one output timeline. Layout puts each stream's segments
 * back to back by their given durations, delete zones are cut out of that joined timeline, and
 * ToOutput and ToJoined convert times between the two. Prepare opens a reader per segment, and
 * Restart positions the selected streams at an output time. ReadNextVideo then gives unscaled
 * pictures to the read-ahead decode thread, and ReadAudioSample gives 16-bit PCM with silence
 * filling gaps. Calls that change what the decode thread reads stop the read-ahead first, and the
 * next ReadVideoSample starts it again.
 */
#include "engine/ConversionTask.h"

#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/MediaBuffer.h"
#include "engine/ProfileInterfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// Tolerance for comparing times, so rounding neither makes frames a microsecond long nor misses a
// boundary.
constexpr double kEpsilon = 0.001; // ms

// The deleted zone in which a frame from start to end begins, or null; end
// is cut back to where the next zone begins.
const std::pair<double, double>* DeletedZoneAt(const std::vector<std::pair<double, double>>& zones, double start,
                                               double& end)
{
    // Zones are sorted and merged by ReadZones. A zone that holds start, or begins within 1 µs
    // after it, is returned. A zone that begins later but before end shortens end to its start.
    // Example with zone (100,200): a frame 90–130 gets end 100 and null, and a frame 150–180
    // returns the zone.
    for (const auto& zone : zones) {
        if (zone.first <= start + kEpsilon && start < zone.second - kEpsilon)
            return &zone;
        if (zone.first > start && zone.first < end)
            end = zone.first;
    }
    return nullptr;
}

} // namespace

CConversionTask::~CConversionTask()
{
    // The read-ahead threads use this object's members, so they are joined before those members
    // go.
    StopReadAhead();
}

void CConversionTask::SetInterrupt(const std::shared_ptr<CRunInterrupt>& interrupt)
{
    // No decode may run on a reader while its interrupt is replaced; readers opened later by
    // Prepare get m_interrupt there.
    StopReadAhead();
    m_interrupt = interrupt;
    for (auto* streams : {&m_video, &m_audio}) {
        for (Stream& stream : *streams) {
            for (Segment& segment : stream.segments) {
                if (segment.reader)
                    segment.reader->SetInterrupt(interrupt);
            }
        }
    }
}

std::int32_t CConversionTask::GetDecoderThreads()
{
    // The largest count among the opened readers of the selected video stream. It is 0 with no
    // stream, or before Prepare has opened any reader.
    std::int32_t threads = 0;
    if (Stream* stream = VideoStream()) {
        for (const Segment& segment : stream->segments) {
            if (segment.reader)
                threads = std::max(threads, segment.reader->GetDecoderThreads());
        }
    }
    return threads;
}

HRESULT CConversionTask::SetFlags(std::int32_t flags)
{
    m_flags = flags;
    return S_OK;
}

HRESULT CConversionTask::SetSplitSize(std::int32_t kilobytes)
{
    m_splitSize = kilobytes;
    return S_OK;
}

HRESULT CConversionTask::SetMarkers(const std::shared_ptr<IComponent>& markers)
{
    m_markers = markers;
    return S_OK;
}

HRESULT CConversionTask::SetProfile(const std::shared_ptr<IProfile>& profile)
{
    m_profile = profile;
    return S_OK;
}

HRESULT CConversionTask::SetContainerType(std::int32_t container)
{
    m_container = container;
    return S_OK;
}

HRESULT CConversionTask::SetTags(const std::shared_ptr<IMediaTags>& tags)
{
    m_tags = tags;
    return S_OK;
}

void CConversionTask::RemoveAllSegments()
{
    // The decode thread walks these vectors. m_nextSegmentId is kept, so ids stay unique across
    // rebuilds of the output.
    StopReadAhead();
    m_video.clear();
    m_audio.clear();
    m_videoIndex = m_audioIndex = 0;
    m_videoJoined = m_audioJoined = 0.0;
    m_videoPosition = m_audioPosition = 0.0;
}

HRESULT CConversionTask::AddVideoSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input,
                                         double duration, std::int32_t& segmentId)
{
    // The decode thread holds references into the segment vectors, which push_back and resize may
    // move.
    StopReadAhead();
    // Stream indices run 0 to 64. A video segment needs an input, but an audio one may have none
    // and is then silence.
    if (stream < 0 || stream > 64 || !input)
        return E_INVALIDARG;
    if (m_video.size() <= std::size_t(stream))
        m_video.resize(std::size_t(stream) + 1);
    Segment segment;
    segment.id = m_nextSegmentId++;
    segment.input = input;
    // A negative or non-finite duration counts as 0, and the segment then takes no time in the
    // Layout.
    segment.duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    // Each video segment scales with its own processor, set to the current output format.
    // SetVideoOutputFormat later updates them all.
    segment.processor = std::make_shared<CVideoProcessor>();
    segment.processor->SetOutputFormat(m_videoOutput);
    m_video[std::size_t(stream)].segments.push_back(std::move(segment));
    // Offsets are summed anew on each add. With durations 5000 and 3000 already there, a third
    // segment gets offset 8000.
    Layout(m_video[std::size_t(stream)]);
    // Read back from the vector, since the local segment was moved.
    segmentId = m_video[std::size_t(stream)].segments.back().id;
    return S_OK;
}

HRESULT CConversionTask::AddAudioSegment(std::int32_t stream, const std::shared_ptr<IMediaInput>& input,
                                         double duration, std::int32_t& segmentId)
{
    if (stream < 0 || stream > 64)
        return E_INVALIDARG;
    if (m_audio.size() <= std::size_t(stream))
        m_audio.resize(std::size_t(stream) + 1);
    Segment segment;
    segment.id = m_nextSegmentId++;
    segment.input = input;
    segment.duration = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    m_audio[std::size_t(stream)].segments.push_back(std::move(segment));
    Layout(m_audio[std::size_t(stream)]);
    segmentId = m_audio[std::size_t(stream)].segments.back().id;
    return S_OK;
}

// Only video segments have processors, so an audio or unknown id gives null.
std::shared_ptr<IVideoProcessor> CConversionTask::GetSegmentProcessor(std::int32_t segmentId)
{
    for (const Stream& stream : m_video) {
        for (const Segment& segment : stream.segments) {
            if (segment.id == segmentId)
                return segment.processor;
        }
    }
    return nullptr;
}

CConversionTask::Zones CConversionTask::ReadZones(const std::shared_ptr<ITimeRangeList>& list)
{
    // A null or disabled list gives no zones. Disabled items and items GetItem fails on are
    // skipped, starts are clamped to 0, and ranges of 1 µs or less, reversed ones included, are
    // dropped.
    Zones zones;
    if (!list || !list->GetEnabled())
        return zones;
    for (std::int32_t i = 0; i < list->GetCount(); ++i) {
        const std::int32_t id = list->GetId(i);
        double start = 0.0;
        double end = 0.0;
        if (!list->GetItemEnabled(id) || FAILED(list->GetItem(id, start, end)))
            continue;
        start = std::max(0.0, start);
        if (end - start > kEpsilon)
            zones.emplace_back(start, end);
    }
    // Sorted, then overlapping or touching ranges are joined. For example, (0,100), (50,150),
    // (150,200) and (300,400) become (0,200) and (300,400). The disjoint sorted result is what
    // DeletedZoneAt, ToOutput, ToJoined and the audio loop rely on.
    std::sort(zones.begin(), zones.end());
    Zones merged;
    for (const auto& zone : zones) {
        if (!merged.empty() && zone.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, zone.second);
        else
            merged.push_back(zone);
    }
    return merged;
}

HRESULT CConversionTask::SetVideoDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones)
{
    // The decode thread reads the video zones.
    StopReadAhead();
    if (stream < 0 || stream > 64)
        return E_INVALIDARG;
    if (m_video.size() <= std::size_t(stream))
        m_video.resize(std::size_t(stream) + 1);
    m_video[std::size_t(stream)].zones = ReadZones(zones);
    return S_OK;
}

HRESULT CConversionTask::SetAudioDeleteZones(std::int32_t stream, const std::shared_ptr<ITimeRangeList>& zones)
{
    if (stream < 0 || stream > 64)
        return E_INVALIDARG;
    if (m_audio.size() <= std::size_t(stream))
        m_audio.resize(std::size_t(stream) + 1);
    m_audio[std::size_t(stream)].zones = ReadZones(zones);
    return S_OK;
}

std::int32_t CConversionTask::GetCurrentSegmentId(std::int32_t stream)
{
    // Only the selected video stream has a current segment. ReadVideoSample sets it, and it is -1
    // after the end or a failure.
    if (stream < 0 || std::size_t(stream) >= m_video.size() || std::size_t(stream) != std::size_t(m_selectedVideo))
        return -1;
    return m_currentVideoSegment;
}

QStringList CConversionTask::GetSourcePaths()
{
    QStringList paths;
    // Each path is listed once, in order of first appearance, with video streams before audio.
    for (auto* streams : {&m_video, &m_audio}) {
        for (const Stream& stream : *streams) {
            for (const Segment& segment : stream.segments) {
                if (segment.input && !paths.contains(segment.input->GetPath()))
                    paths << segment.input->GetPath();
            }
        }
    }
    return paths;
}

void CConversionTask::Layout(Stream& stream)
{
    double offset = 0.0;
    // Offsets are on the joined timeline, before delete zones are taken out.
    for (Segment& segment : stream.segments) {
        segment.offset = offset;
        offset += segment.duration;
    }
}

double CConversionTask::ToOutput(const Zones& zones, double time)
{
    // Subtracts the deleted time before the given time. A zone that holds the time counts only up
    // to it, so any time inside a zone maps to the zone's start. With zone (1000,3000): 500 → 500,
    // 2000 → 1000, 4000 → 2000.
    double removed = 0.0;
    for (const auto& zone : zones) {
        if (zone.first >= time)
            break;
        removed += std::min(time, zone.second) - zone.first;
    }
    return time - removed;
}

double CConversionTask::ToJoined(const Zones& zones, double time)
{
    // The inverse of ToOutput: it adds each zone's length while the zone begins at or before the
    // running time. With zones (1000,3000) and (4000,5000), 2500 → 4500 → 5500. An output time
    // exactly at a zone's start lands on the zone's end.
    double joined = time;
    for (const auto& zone : zones) {
        if (zone.first > joined)
            break;
        joined += zone.second - zone.first;
    }
    return joined;
}

double CConversionTask::Length(const Stream& stream)
{
    double total = 0.0;
    for (const Segment& segment : stream.segments)
        total += segment.duration;
    // Zones past the total count only up to it, through the min in ToOutput.
    return std::max(0.0, ToOutput(stream.zones, total));
}

CConversionTask::Stream* CConversionTask::VideoStream()
{
    // Null when the selected index has no stream, as before any segment or zone was added to it.
    return std::size_t(m_selectedVideo) < m_video.size() ? &m_video[std::size_t(m_selectedVideo)] : nullptr;
}

CConversionTask::Stream* CConversionTask::AudioStream()
{
    return std::size_t(m_selectedAudio) < m_audio.size() ? &m_audio[std::size_t(m_selectedAudio)] : nullptr;
}

std::int32_t CConversionTask::GetVideoStreamCount()
{
    // With a profile set, the counts come from it and not from the streams that were filled.
    if (m_profile)
        return m_profile->GetVideoStreamCount();
    return static_cast<std::int32_t>(m_video.size());
}

std::int32_t CConversionTask::GetAudioStreamCount()
{
    if (m_profile)
        return m_profile->GetAudioStreamCount();
    return static_cast<std::int32_t>(m_audio.size());
}

HRESULT CConversionTask::SelectVideoStream(std::int32_t index)
{
    // The decode thread reads through VideoStream().
    StopReadAhead();
    if (index < 0 || index > 64)
        return E_INVALIDARG;
    m_selectedVideo = index;
    return S_OK;
}

HRESULT CConversionTask::SelectAudioStream(std::int32_t index)
{
    if (index < 0 || index > 64)
        return E_INVALIDARG;
    m_selectedAudio = index;
    return S_OK;
}

HRESULT CConversionTask::SetVideoOutputFormat(const CVideoStreamFormat& format)
{
    StopReadAhead();
    // The format is tried on a throwaway processor, so a rejected one leaves the stored format and
    // every processor as they were.
    CVideoProcessor check;
    const HRESULT hr = check.SetOutputFormat(format);
    if (FAILED(hr))
        return hr;
    m_videoOutput = format;
    for (Stream& stream : m_video) {
        for (Segment& segment : stream.segments)
            segment.processor->SetOutputFormat(format);
    }
    return S_OK;
}

HRESULT CConversionTask::SetAudioOutputFormat(const CAudioStreamFormat& format)
{
    // Zero is allowed and means the default of GetAudioOutputFormat. Readers already opened get
    // the effective format.
    if (format.sampleRate < 0 || format.sampleRate > 384000 || format.channels < 0 || format.channels > 8)
        return E_INVALIDARG;
    m_audioOutput = format;
    const CAudioStreamFormat out = GetAudioOutputFormat();
    for (Stream& stream : m_audio) {
        for (Segment& segment : stream.segments) {
            if (segment.reader)
                segment.reader->SetAudioOutputFormat(out);
        }
    }
    return S_OK;
}

CAudioStreamFormat CConversionTask::GetAudioOutputFormat()
{
    // Always interleaved 16-bit PCM. The default of 44100 Hz and 2 channels gives blockAlign 4 and
    // a bitrate of 44100 × 4 × 8 = 1,411,200.
    CAudioStreamFormat format;
    format.codecId = AudioCodecIdFromFFmpeg(AV_CODEC_ID_PCM_S16LE);
    format.codecName = QStringLiteral("PCM");
    format.sampleRate = m_audioOutput.sampleRate > 0 ? m_audioOutput.sampleRate : 44100;
    format.channels = m_audioOutput.channels > 0 ? m_audioOutput.channels : 2;
    format.channelMask = m_audioOutput.channelMask;
    format.bitsPerSample = 16;
    format.blockAlign = format.channels * 2;
    format.bitrate = format.sampleRate * format.blockAlign * 8;
    return format;
}

double CConversionTask::GetVideoDuration()
{
    const Stream* stream = VideoStream();
    return stream ? Length(*stream) : 0.0;
}

double CConversionTask::GetAudioDuration()
{
    const Stream* stream = AudioStream();
    return stream ? Length(*stream) : 0.0;
}

HRESULT CConversionTask::Prepare()
{
    // Video segments are read from the decode thread and their readers are opened here.
    StopReadAhead();
    const CAudioStreamFormat audioOut = GetAudioOutputFormat();
    HRESULT result = S_OK;
    for (auto* streams : {&m_video, &m_audio}) {
        const bool audio = streams == &m_audio;
        for (Stream& stream : *streams) {
            Layout(stream);
            for (Segment& segment : stream.segments) {
                // A segment that already has a reader keeps it, so a second Prepare opens only the
                // missing ones. Silent audio segments have no input.
                if (segment.reader || !segment.input)
                    continue;
                std::shared_ptr<IMediaReader> reader;
                // Each reader demuxes only its own streams: an audio reader never queues pictures.
                const HRESULT hr = segment.input->CreateStreamReader(reader, audio ? ReaderStreams::Audio
                                                                                   : ReaderStreams::Video);
                // A source gone since it was opened: the others are made ready
                // all the same, and reading it fails with the reason.
                segment.failure = FAILED(hr) ? hr : S_OK;
                // The first failure is returned, but the other segments are opened anyway and
                // Restart still runs.
                if (FAILED(hr)) {
                    if (SUCCEEDED(result))
                        result = hr;
                    continue;
                }
                if (reader && m_interrupt)
                    reader->SetInterrupt(m_interrupt);
                if (audio) {
                    // A source without sound gives silence for its length.
                    if (!reader || reader->GetAudioStreamCount() == 0) {
                        // With the input gone, later reads treat the segment as silence for its
                        // duration.
                        segment.input.reset();
                        continue;
                    }
                    reader->SetAudioOutputFormat(audioOut);
                }
                segment.reader = reader;
            }
        }
    }
    // Its error is returned only when every reader opened.
    const HRESULT restarted = Restart(0.0);
    return FAILED(result) ? result : restarted;
}

HRESULT CConversionTask::StartSegment(Segment& segment, double at, bool audio)
{
    // Clears the segment's end and last-picture state, so holding the last picture starts afresh
    // from the new point.
    segment.ended = false;
    segment.last.reset();
    segment.lookedForLast = false;
    // A segment without a reader has nothing to seek and succeeds.
    if (!segment.reader)
        return S_OK;
    if (audio)
        segment.reader->SetAudioOutputFormat(GetAudioOutputFormat());
    return segment.reader->Restart(std::max(0.0, at));
}

HRESULT CConversionTask::FindLastPicture(Segment& segment, double from)
{
    segment.lookedForLast = true;
    // Step back further each time until a picture comes; then read to the end.
    for (double back = 1000.0;; back *= 2.0) {
        // Seeks back 1 s, then 2 s, 4 s and so on before from, and reads every picture to the end,
        // keeping the last. From 10000 it tries 9000, 8000, 6000 and 2000, then 0.
        const double at = std::max(0.0, from - back);
        HRESULT hr = segment.reader->Restart(at);
        while (SUCCEEDED(hr)) {
            std::shared_ptr<IMediaSample> picture;
            hr = segment.reader->ReadVideoSample(picture);
            if (hr != S_OK || !picture)
                break;
            segment.last = picture;
        }
        if (FAILED(hr))
            return hr;
        // A seek that reached 0 and still found no picture ends the search with no last picture,
        // and HoldLastPicture then gives S_FALSE.
        if (segment.last || at <= 0.0)
            return S_OK;
    }
}

// A source that lasts longer than its picture (a single source whose sound
// outlasts it, a still shown for a frame of a lower rate): the last picture
// stays until the source ends. S_FALSE when there is none to hold.
HRESULT CConversionTask::HoldLastPicture(Segment& segment, std::shared_ptr<IMediaSample>& raw)
{
    raw.reset();
    // The position within the segment, since held pictures carry segment-relative times like the
    // reader's own samples.
    const double from = m_videoJoined - segment.offset;
    // The search runs once per start of the segment, and only while time remains in it.
    if (!segment.last && !segment.lookedForLast && from < segment.duration - kEpsilon) {
        // Started past the end of the picture, by a cut or a seek into the
        // time the sound goes on alone: that time holds the last picture.
        const HRESULT hr = FindLastPicture(segment, from);
        if (FAILED(hr))
            return hr;
    }
    if (!segment.last)
        return S_FALSE;
    // The copy lasts the picture's own duration, at least 1 ms, but not past the segment's end.
    // With a last picture of 40 ms, a duration of 10000 and from at 9980, it covers 9980–10000.
    const double length = std::max(segment.last->GetDuration(), 1.0);
    raw = segment.last->Clone();
    if (!raw)
        return S_FALSE;
    raw->SetStart(from);
    raw->SetDuration(std::min(length, segment.duration - from));
    raw->SetEnd(from + raw->GetDuration());
    return S_OK;
}

HRESULT CConversionTask::PositionStream(Stream& stream, std::size_t& index, double& joined, double output, bool audio)
{
    // Example with durations 5000 and 3000 and no zones: output 6000 gives joined 6000 and index
    // 1, and that segment starts at 1000. Segments of about zero length are passed over.
    joined = ToJoined(stream.zones, std::max(0.0, output));
    index = 0;
    while (index < stream.segments.size()
           && joined >= stream.segments[index].offset + stream.segments[index].duration - kEpsilon)
        ++index;
    if (index >= stream.segments.size())
        return S_OK;
    // Later segments are read again when reached. Past the end, index equals the count and reading
    // ends at once.
    for (std::size_t i = index + 1; i < stream.segments.size(); ++i)
        stream.segments[i].ended = false;
    return StartSegment(stream.segments[index], joined - stream.segments[index].offset, audio);
}

HRESULT CConversionTask::Restart(double ms)
{
    // Stopped first, because repositioning moves the readers and indexes the decode thread uses.
    StopReadAhead();
    if (!std::isfinite(ms) || ms < 0.0)
        ms = 0.0;
    m_videoIndex = m_audioIndex = 0;
    m_videoJoined = m_audioJoined = 0.0;
    m_videoPosition = m_audioPosition = ms;
    m_currentVideoSegment = -1;
    // The first picture after this is pulled back to the restart point.
    m_videoRestarted = true;
    // Held pictures may go on until the sound is again found to end early.
    m_soundEnd = std::numeric_limits<double>::infinity();
    if (Stream* stream = VideoStream()) {
        // Video is positioned first, and a failure there returns before audio is moved.
        const HRESULT hr = PositionStream(*stream, m_videoIndex, m_videoJoined, ms, false);
        if (FAILED(hr))
            return hr;
    }
    if (Stream* stream = AudioStream()) {
        const HRESULT hr = PositionStream(*stream, m_audioIndex, m_audioJoined, ms, true);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The segment's next picture; after its last, its last picture again (held
// says so) while the segment goes on.
HRESULT CConversionTask::ReadSegmentPicture(Segment& segment, std::shared_ptr<IMediaSample>& raw, bool& held)
{
    HRESULT hr = segment.reader->ReadVideoSample(raw);
    if (FAILED(hr))
        return hr;
    // S_FALSE or no picture means the source's pictures ended. The last one is then repeated, and
    // held is true only when a copy came.
    if (hr != S_OK || !raw) {
        hr = HoldLastPicture(segment, raw);
        held = hr == S_OK && raw;
    } else if (hr == S_OK && raw) {
        segment.last = raw;
    }
    return hr;
}

HRESULT CConversionTask::ReadNextVideo(std::shared_ptr<IMediaSample>& sample, std::int32_t& segmentId,
                                       CVideoProcessor*& processor, bool& held)
{
    sample.reset();
    held = false;
    Stream* stream = VideoStream();
    if (!stream)
        return E_FAIL;
    auto& segments = stream->segments;
    const auto nextSegment = [&]() -> HRESULT {
        // Past the last segment this returns S_OK, and the loop then gives S_FALSE.
        ++m_videoIndex;
        if (m_videoIndex >= segments.size())
            return S_OK;
        m_videoJoined = segments[m_videoIndex].offset;
        m_videoRestarted = true;
        return StartSegment(segments[m_videoIndex], 0.0, false);
    };
    for (;;) {
        if (m_videoIndex >= segments.size())
            return S_FALSE;
        Segment& segment = segments[m_videoIndex];
        const double segmentEnd = segment.offset + segment.duration;
        // A segment whose reader failed to open stops the reading with that reason once it is
        // reached.
        if (FAILED(segment.failure))
            return segment.failure;
        if (!segment.reader || segment.ended) {
            const HRESULT hr = nextSegment();
            if (FAILED(hr))
                return hr;
            continue;
        }
        std::shared_ptr<IMediaSample> raw;
        HRESULT hr = ReadSegmentPicture(segment, raw, held);
        if (FAILED(hr))
            return hr;
        // A picture at or past the segment's given duration ends it, which cuts a longer source at
        // that duration.
        if (hr != S_OK || !raw || segment.offset + raw->GetStart() >= segmentEnd - kEpsilon) {
            segment.ended = true;
            continue;
        }
        // Trimmed to time not yet given out (a frame that began before a seek point) and to the
        // segment's end. Spans of 1 µs or less are skipped.
        double start = std::max(segment.offset + raw->GetStart(), m_videoJoined);
        double end = std::min(segment.offset + raw->GetStart() + raw->GetDuration(), segmentEnd);
        if (end <= start + kEpsilon)
            continue;
        // Example: a segment at offset 0 lasting 10000 with zone (2000,4000). A picture at 2000
        // moves joined to 4000 and restarts the reader there. A zone that reaches the segment's
        // end ends the segment.
        if (const auto* zone = DeletedZoneAt(stream->zones, start, end)) {
            // A frame that starts in a deleted zone: go on after the zone.
            m_videoJoined = zone->second;
            m_videoRestarted = true;
            if (zone->second >= segmentEnd - kEpsilon) {
                segment.ended = true;
            } else {
                hr = StartSegment(segment, zone->second - segment.offset, false);
                if (FAILED(hr))
                    return hr;
            }
            continue;
        }
        // A picture that begins after the point the reading started from (a
        // source whose picture starts after its sound) is shown from that point:
        // the pictures keep their time against the sound.
        if (m_videoRestarted)
            start = std::min(start, m_videoJoined);
        // Example: after a restart at 0, a first picture at 120 ms is shown from 0.
        m_videoRestarted = false;
        // The next picture can begin no earlier than this one's end.
        m_videoJoined = end;
        // Scaled on the next stage, by the segment's own processor.
        auto buffer = std::make_shared<CMediaBuffer>(raw->GetVideoFrame());
        // A raw pointer into the segment's processor, valid only while the segment keeps it. This
        // is why calls that change the segments stop the read-ahead first.
        processor = segment.processor.get();
        // DeletedZoneAt cut end at the next zone, so the span lies outside every zone and keeps
        // its duration in output time.
        const double outStart = ToOutput(stream->zones, start);
        const double duration = end - start;
        buffer->SetStart(outStart);
        buffer->SetDuration(duration);
        buffer->SetEnd(outStart + duration);
        segmentId = segment.id;
        sample = buffer;
        return S_OK;
    }
}

// Up to frames of the segment's own sound onto the end of data (which is to
// hold wanted frames in all); taken says how many came, 0 once it has ended.
HRESULT CConversionTask::ReadSegmentSound(Segment& segment, std::int64_t frames, std::int64_t wanted,
                                          const CAudioStreamFormat& out, std::vector<std::uint8_t>& data,
                                          std::int64_t& taken)
{
    // Example: 1024 frames at 44100 Hz ask for about 23.23 ms. A longer piece is cut to frames,
    // and only whole blocks count.
    taken = 0;
    if (FAILED(segment.failure))
        return segment.failure;
    if (!segment.reader || segment.ended)
        return S_OK;
    const std::size_t align = std::size_t(out.blockAlign);
    std::shared_ptr<IMediaSample> piece;
    // A quarter frame more keeps rounding from asking one frame short.
    const HRESULT hr = segment.reader->ReadAudioSample((double(frames) + 0.25) * 1000.0 / out.sampleRate, piece);
    if (FAILED(hr))
        return hr;
    // An empty or ended read marks the segment done with taken 0, and the caller fills the gap
    // with silence.
    if (hr != S_OK || !piece || piece->GetSize() <= 0) {
        segment.ended = true;
        return S_OK;
    }
    taken = std::min<std::int64_t>(frames, piece->GetSize() / std::int64_t(align));
    auto* own = dynamic_cast<CMediaBuffer*>(piece.get());
    // The piece's bytes are taken over only when nothing else holds the piece and data is still
    // empty. They are trimmed to taken and reserved for the whole request, so later appends do not
    // reallocate.
    if (data.empty() && own && piece.use_count() == 1) {
        // Most blocks come whole from one reader: taken over, not copied.
        data = std::move(own->Data());
        data.resize(std::size_t(taken) * align);
        data.reserve(std::size_t(wanted) * align);
    } else {
        const std::uint8_t* bytes = piece->GetBuffer();
        data.insert(data.end(), bytes, bytes + taken * std::int64_t(align));
    }
    return S_OK;
}

HRESULT CConversionTask::ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample)
{
    sample.reset();
    Stream* stream = AudioStream();
    if (!stream)
        return E_FAIL;
    if (!(amountMs > 0.0) || !std::isfinite(amountMs))
        return E_INVALIDARG;
    const CAudioStreamFormat out = GetAudioOutputFormat();
    const double rate = out.sampleRate;
    const std::size_t align = std::size_t(out.blockAlign);
    // Truncated, so 20 ms at 44100 Hz is 882 frames. An amount under one frame is rejected.
    const std::int64_t wanted = std::int64_t(amountMs * rate / 1000.0);
    if (wanted <= 0)
        return E_INVALIDARG;
    auto& segments = stream->segments;
    std::vector<std::uint8_t> data;
    // The block is filled across segments, zones and gaps until it holds wanted frames or the last
    // segment is done.
    while (std::int64_t(data.size() / align) < wanted) {
        if (m_audioIndex >= segments.size())
            break;
        Segment& segment = segments[m_audioIndex];
        const double segmentEnd = segment.offset + segment.duration;
        // At a segment's end, the next one starts at its beginning and its own offset.
        if (m_audioJoined >= segmentEnd - kEpsilon) {
            ++m_audioIndex;
            if (m_audioIndex < segments.size()) {
                m_audioJoined = segments[m_audioIndex].offset;
                const HRESULT hr = StartSegment(segments[m_audioIndex], 0.0, true);
                if (FAILED(hr))
                    return hr;
            }
            continue;
        }
        double limit = segmentEnd;
        bool skipped = false;
        // Zones are sorted, so the loop stops at the first zone past the current point. That zone
        // limits this read to the sound before it.
        for (const auto& zone : stream->zones) {
            if (zone.first <= m_audioJoined + kEpsilon && m_audioJoined < zone.second - kEpsilon) {
                // Skips to the zone's end or the segment's end, whichever comes first. Only inside
                // the segment is the reader seeked, and otherwise the next pass moves to the next
                // segment.
                m_audioJoined = std::min(zone.second, segmentEnd);
                if (m_audioJoined < segmentEnd - kEpsilon) {
                    const HRESULT hr = StartSegment(segment, m_audioJoined - segment.offset, true);
                    if (FAILED(hr))
                        return hr;
                }
                skipped = true;
                break;
            }
            if (zone.first > m_audioJoined) {
                limit = std::min(limit, zone.first);
                break;
            }
        }
        if (skipped)
            continue;
        const std::int64_t left = wanted - std::int64_t(data.size() / align);
        // At least one frame, so the loop always advances. For example, 10 ms to the limit at
        // 44100 Hz is 441 frames.
        const std::int64_t toLimit = std::max<std::int64_t>(1, std::llround((limit - m_audioJoined) * rate / 1000.0));
        const std::int64_t frames = std::min(left, toLimit);
        std::int64_t taken = 0;
        const HRESULT hr = ReadSegmentSound(segment, frames, wanted, out, data, taken);
        if (FAILED(hr))
            return hr;
        // With a single segment, m_soundEnd keeps the earliest output time at which the sound ran
        // out. ReadVideoSample stops holding the last picture from there on.
        if (taken == 0) {
            // The source's sound ended early (or it has none): silence keeps the streams together.
            if (segments.size() == 1)
                m_soundEnd = std::min(m_soundEnd.load(), ToOutput(stream->zones, m_audioJoined));
            taken = frames;
            data.insert(data.end(), std::size_t(taken) * align, 0);
        }
        // Example: 441 frames at 44100 Hz advance the joined time by 10 ms.
        m_audioJoined += double(taken) * 1000.0 / rate;
    }
    // S_FALSE only when no frame came at all, that is when every segment is done.
    if (data.empty())
        return S_FALSE;
    sample = CMediaBuffer::Sound(out, std::move(data), m_audioPosition);
    return S_OK;
}

std::shared_ptr<IConversionTask> CreateConversionTask()
{
    // Made through the component factory, which may give null.
    return CreateComponent<IConversionTask>(ComponentClass::ConversionTask,
                                            [] { return std::make_shared<CConversionTask>(); });
}
