/*
 * Builds the engine's conversion task for a job's sources and keeps the job's edits tied to those
 * sources. ResolveProfile copies the current profile and fills its zero, "as the source" values
 * from the first source. BuildOutput sets that profile on the output file and adds one segment per
 * source for every stream. ApplyDeleteZones hands the cut regions to the task, and
 * UpdateFromSource copies the output's formats into the output item's tracks. Rebuild runs these
 * in order around the task's Prepare. Cuts and markers are kept in milliseconds on the joined
 * timeline, where FollowSources moves them with their files.
 */
#include "conversion/OutputJob.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCodecAc3 = 86020;
constexpr std::uint32_t kA52Layouts[] = {0x4,   0x3,   0x103, 0x7,   0x603, 0x33,  0x107, 0x607, 0x37,
                                         0xc,   0xb,   0x10b, 0xf,   0x60b, 0x3b,  0x10f, 0x60f, 0x3f};

// Rounds down to a multiple of 16, with 16 as the floor: 727 gives 720, and 10 gives 16.
int Down16(int value)
{
    return std::max(16, value - value % 16);
}

CVideoTrackInfo* SelectedVideo(CMediaItem* item)
{
    if (!item)
        return nullptr;
    auto& tracks = item->VideoTracks();
    const int index = item->SelectedVideoStream();
    // An index of -1, or one at or past the end of the track list, gives null instead of a track.
    return index >= 0 && index < int(tracks.size()) ? tracks[std::size_t(index)].get() : nullptr;
}

CAudioTrackInfo* SelectedAudio(CMediaItem* item)
{
    if (!item)
        return nullptr;
    auto& tracks = item->AudioTracks();
    const int index = item->SelectedAudioStream();
    return index >= 0 && index < int(tracks.size()) ? tracks[std::size_t(index)].get() : nullptr;
}

// The picture's "as the source" values taken from the source: its size cut
// to whole macroblocks, its frame rate, and the shape of its picture where
// the profile's aspect is none of the standard ones.
void ResolveVideoFormat(IVideoFormat& format, const CVideoTrackInfo* video)
{
    int width = format.GetWidth();
    int height = format.GetHeight();
    int aspectX = format.GetAspectX();
    int aspectY = format.GetAspectY();
    double rate = format.GetFrameRate();
    // A zero rate means "as the source": the source's rate is used only when it lies strictly
    // between 0 and 100, otherwise 30.
    if (rate == 0.0)
        rate = video && video->m_frameRate > 0.0 && video->m_frameRate < 100.0 ? video->m_frameRate : 30.0;
    // A source without a known aspect keeps the shape of its own picture.
    int sourceX = video ? video->m_aspectX : 0;
    int sourceY = video ? video->m_aspectY : 0;
    if (video && (sourceX <= 0 || sourceY <= 0)) {
        // A source with no usable size falls back to a 4:3 shape.
        sourceX = video->m_width > 0 && video->m_height > 0 ? video->m_width : 4;
        sourceY = video->m_width > 0 && video->m_height > 0 ? video->m_height : 3;
    }
    if (width == 0) {
        if (video) {
            if (height == 0) {
                width = video->m_width > 0 ? video->m_width : 320;
                // Both sides are zero, so the width comes from the source and the height from the
                // shape: a 720-wide 16:9 source gives 9*720/16 = 405, cut to 400.
                height = sourceY * width / sourceX;
            } else {
                // Only the height is set, so the width follows the shape: height 480 at 4:3 gives
                // 640, kept at 640.
                width = sourceX * height / sourceY;
            }
            width = Down16(width);
            height = Down16(height);
        } else {
            width = 320;
        }
    }
    if (height == 0)
        height = video ? Down16(sourceY * width / sourceX) : 240;
    if (aspectX != 0 && aspectY != 0) {
        const bool standard = (aspectX == 16 && aspectY == 9) || (aspectX == 4 && aspectY == 3)
            || (aspectX == 221 && aspectY == 100);
        // Any other non-zero aspect becomes the final picture's own width:height; a zero aspect on
        // either side stays as it is.
        if (!standard) {
            aspectX = width;
            aspectY = height;
        }
    }
    format.SetWidth(width);
    format.SetHeight(height);
    format.SetAspectX(aspectX);
    format.SetAspectY(aspectY);
    format.SetFrameRate(rate);
}

// A single source lasts as long as the longer of its picture and sound (the
// last picture is held); joined sources each last as long as their picture.
double SourceLength(CMediaItem* source, bool single)
{
    // Only the first video track's duration counts here, whichever video stream is selected.
    double length = source->VideoTracks().empty() ? 0.0 : source->VideoTracks().front()->m_duration;
    if (single) {
        if (CAudioTrackInfo* audio = SelectedAudio(source))
            length = std::max(length, audio->m_duration);
    }
    return length;
}

} // namespace

COutputJob::COutputJob(CProfileManager* profileManager)
    : m_profileManager(profileManager), m_outputItem(std::make_unique<CMediaItem>(profileManager))
{
    m_outputItem->SetMediaFile(CreateMediaWriter());
    m_task = CreateConversionTask();
    m_taskReader = Query<IMediaReader>(m_task);
}

double COutputJob::LengthOf(CMediaItem* source) const
{
    // A job with exactly one source counts the longer of picture and sound; with several sources,
    // each counts its picture only.
    return source ? SourceLength(source, m_sources.size() == 1) : 0.0;
}

bool COutputJob::IsCutWhole() const
{
    if (m_cutRegions.empty() || !m_taskReader)
        return false;
    // Less than half a frame of the output's picture makes no frame of it.
    double least = 1.0;
    // The threshold is at least 1 ms, or half a frame of the output's picture: at 25 fps that is
    // 500/25 = 20 ms.
    if (const CVideoTrackInfo* video = SelectedVideo(m_outputItem.get()); video && video->m_frameRate > 0.0)
        least = std::max(least, 500.0 / video->m_frameRate);
    // The length is read from the task's reader, so it reflects the delete zones last applied to
    // the task, not cuts added since.
    return CConversionRunner::GetSourceDuration(m_taskReader.get()) < least;
}

double COutputJob::ClipLength(CMediaItem* source) const
{
    if (!source)
        return 0.0;
    // A source of this job gets its whole place on the timeline; any other item gets only its
    // selected picture's duration.
    if (std::find(m_sources.begin(), m_sources.end(), source) != m_sources.end())
        return PlaceLength(source);
    const CVideoTrackInfo* video = SelectedVideo(source);
    return video ? video->m_duration : 0.0;
}

double COutputJob::PlaceLength(CMediaItem* source) const
{
    const CVideoTrackInfo* video = SelectedVideo(source);
    // The larger of the selected picture and LengthOf, so a single source whose sound outlasts its
    // picture takes the sound's length.
    return std::max(video ? video->m_duration : 0.0, LengthOf(source));
}

std::vector<double> COutputJob::KeptLengths() const
{
    std::vector<TimeRange> cuts = m_cutRegions;
    // Sorting by start lets `reached` only move forward in the loop below.
    std::sort(cuts.begin(), cuts.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<double> kept;
    double at = 0.0;
    for (CMediaItem* source : m_sources) {
        const double place = source ? PlaceLength(source) : 0.0;
        // Cuts may overlap: what lies under two of them is cut once.
        double cut = 0.0;
        double reached = at;
        for (const TimeRange& range : cuts) {
            // Each counted piece moves `reached` past itself, so overlaps are cut once: cuts 0-100
            // and 50-150 over a 200 ms source take 100 + 50 = 150, not 200.
            const double from = std::max(range.start, reached);
            const double to = std::min(range.end, at + place);
            if (to > from) {
                cut += to - from;
                reached = to;
            }
        }
        // What is kept is measured from the first video track's duration, not the place length,
        // and never goes below zero.
        const double length = source && !source->VideoTracks().empty() ? source->VideoTracks().front()->m_duration : 0.0;
        kept.push_back(std::max(0.0, length - cut));
        at += place;
    }
    return kept;
}

std::vector<COutputJob::SourceSpan> COutputJob::SpansNow() const
{
    std::vector<SourceSpan> spans;
    double at = 0.0;
    for (CMediaItem* source : m_sources) {
        const double length = source ? PlaceLength(source) : 0.0;
        // Sources lie end to end in list order from 0, each over its place length.
        spans.push_back({source, source ? source->CurrentTitle() : 0, at, length});
        at += length;
    }
    return spans;
}

void COutputJob::FollowSources()
{
    std::vector<SourceSpan> now = SpansNow();
    const std::vector<SourceSpan> before = std::move(m_spans);
    m_spans = now;
    // The new layout is stored before anything moves; there is nothing to move when there was no
    // earlier layout or nothing changed.
    if (before.empty() || before == now)
        return;
    // Matches by identity and title in the new layout; a removed source or a changed title gives
    // null, and its pieces and markers are dropped.
    const auto moved = [&now](const SourceSpan& old) -> const SourceSpan* {
        for (const SourceSpan& span : now)
            if (span.source == old.source && span.title == old.title)
                return &span;
        return nullptr;
    };
    // A range's pieces, file by file, each where its file now lies; pieces
    // that still meet are one range again.
    const auto follow = [&](const std::vector<TimeRange>& ranges) {
        std::vector<TimeRange> result;
        for (const TimeRange& range : ranges) {
            bool first = true;
            for (const SourceSpan& old : before) {
                const double lo = std::max(range.start, old.start) - old.start;
                // lo and hi are the range's overlap with the old span, as offsets into that file;
                // an empty overlap skips the file.
                const double hi = std::min(range.end, old.start + old.length) - old.start;
                const SourceSpan* span = hi > lo ? moved(old) : nullptr;
                if (!span)
                    continue;
                // Offsets are clamped to the file's new length and added to its new start: a cut
                // of 900-1100 over A at 0-1000 and B at 1000-2000, after reordering to B then A,
                // becomes 1900-2000 and 0-100, two ranges.
                const double a = span->start + std::clamp(lo, 0.0, span->length);
                const double b = span->start + std::clamp(hi, 0.0, span->length);
                if (b <= a)
                    continue;
                // Pieces of one range that still meet within 1e-6 ms join again; `first` stops a
                // piece from joining the previous range's last piece.
                if (!first && std::abs(result.back().end - a) < 1e-6)
                    result.back().end = b;
                else
                    result.push_back({a, b});
                first = false;
            }
        }
        return result;
    };
    m_zones = follow(m_zones);
    // Zones and cuts follow the files in the same way.
    m_cutRegions = follow(m_cutRegions);

    std::vector<double> markers;
    for (const double t : m_sourceMarkers) {
        for (std::size_t i = 0; i < before.size(); ++i) {
            const SourceSpan& old = before[i];
            const bool last = i + 1 == before.size();
            // A marker exactly on a boundary belongs to the later file, except at the very end of
            // the last file; a marker outside every span is dropped.
            if (t < old.start || t > old.start + old.length || (t == old.start + old.length && !last))
                continue;
            // The marker is dropped when its file is gone or it lies past the file's new length;
            // the break stops at the first span that holds it.
            if (const SourceSpan* span = moved(old); span && t - old.start <= span->length)
                markers.push_back(span->start + (t - old.start));
            break;
        }
    }
    m_sourceMarkers = markers;
    // A marker under a cut is kept but not shown nor split at.
    m_editedMarkers.clear();
    for (const double t : m_sourceMarkers) {
        double removed = 0.0;
        bool valid = true;
        // Each cut starting at or before the marker moves it back by the cut's length: a marker at
        // 5000 with a cut of 1000-2000 becomes 4000, and a cut of 4000-6000 over it leaves it out.
        for (const TimeRange& cut : m_cutRegions) {
            if (cut.start > t)
                continue;
            removed += cut.end - cut.start;
            if (cut.end > t)
                valid = false;
        }
        if (valid)
            m_editedMarkers.push_back(t - removed);
    }
}

// Releases the reader queried from the task first, then the task, then the output item.
COutputJob::~COutputJob()
{
    m_taskReader.reset();
    m_task.reset();
    m_outputItem.reset();
}

// The profile's fields are resolved against the source one after the other, each using the last.
std::shared_ptr<IProfile> COutputJob::ResolveProfile(bool preview)
{
    if (!m_profileManager)
        return nullptr;
    const std::shared_ptr<IProfile> current = m_profileManager->GetProfile(-1);
    if (!current)
        return nullptr;
    // A missing manager, current profile or clone gives null, which SetOutputProfile turns into
    // E_FAIL.
    std::shared_ptr<IProfile> profile = CloneProfile(*current);
    if (!profile)
        return nullptr;
    const int formatId = m_profileManager->GetFormat();
    // Only the first source's selected tracks feed the resolution, even for a joined job.
    CMediaItem* source = m_sources.empty() ? nullptr : m_sources.front();
    const CVideoTrackInfo* video = SelectedVideo(source);
    const CAudioTrackInfo* audio = SelectedAudio(source);

    for (int i = 0; i < profile->GetVideoStreamCount(); ++i) {
        const std::shared_ptr<IVideoFormat> format = profile->GetVideoStream(i);
        if (!format)
            continue;
        ResolveVideoFormat(*format, video);
        profile->SetVideoStream(i, format);
    }

    // For WMV the audio streams are returned without resolution.
    if (formatId == kFormatWmv)
        return profile;
    for (int i = 0; i < profile->GetAudioStreamCount(); ++i) {
        const std::shared_ptr<IAudioFormat> format = profile->GetAudioStream(i);
        if (!format)
            continue;
        ResolveAudioFormat(*format, audio, preview);
        profile->SetAudioStream(i, format);
    }
    return profile;
}

// The sound's "as the source" values taken from the source. More than two
// channels stay only in AC-3 that is no preview, in a layout AC-3 codes, where
// every source has the same sound; otherwise they become stereo.
void COutputJob::ResolveAudioFormat(IAudioFormat& format, const CAudioTrackInfo* audio, bool preview) const
{
    int rate = format.GetSampleRate();
    if (rate == 0)
        rate = audio && audio->m_sampleRate > 0 ? audio->m_sampleRate : 44100;
    std::uint32_t mask = 0;
    int channels = format.GetChannels();
    if (channels == 0) {
        channels = audio && audio->m_channels > 0 ? audio->m_channels : 2;
        // The mask is read only when the channel count comes from the source; a profile-set count
        // above two keeps mask 0, which is not in the layout table, so it becomes stereo.
        mask = audio ? audio->m_channelMask : 0;
    }
    if (channels > 2) {
        bool keep = !preview && format.GetCodecId() == kCodecAc3
            && std::find(std::begin(kA52Layouts), std::end(kA52Layouts), mask) != std::end(kA52Layouts);
        // Every further source must match the first one's channels, mask and rate, or all of them
        // fall back to stereo.
        for (std::size_t s = 1; keep && s < m_sources.size(); ++s) {
            const CAudioTrackInfo* other = SelectedAudio(m_sources[s]);
            keep = other && audio && other->m_channels == audio->m_channels
                && other->m_channelMask == audio->m_channelMask && other->m_sampleRate == audio->m_sampleRate;
        }
        // When the channels are kept, the source's rate replaces even a rate the profile set,
        // matching the rate every source was checked to share.
        if (keep && audio && audio->m_sampleRate > 0)
            rate = audio->m_sampleRate;
        if (!keep) {
            channels = 2;
            mask = 0;
        }
    }
    format.SetSampleRate(rate);
    format.SetChannels(channels);
    format.SetChannelMask(mask);
    // Two bytes per channel: six channels give 12, stereo gives 4.
    format.SetBlockAlign(channels * 2);
}

// The output's container and profile: the given ones, or the format's own
// container and the current profile resolved against the sources.
HRESULT COutputJob::SetOutputProfile(bool preview, const std::shared_ptr<IProfile>& profile, std::int32_t container)
{
    const std::shared_ptr<IMediaFile>& output = m_outputItem->MediaFile();
    if (!profile) {
        const int formatId = m_profileManager ? m_profileManager->GetFormat() : -1;
        // With no profile given, a valid format id replaces the passed container with the format
        // table's own; otherwise the passed container is used as is.
        if (formatId >= 0 && formatId < kFormatCount)
            container = FormatTable[std::size_t(formatId)].containerId;
    }
    // The container changes only when it differs; a failure returns before any profile is set.
    if (output->GetContainerType() != container) {
        const HRESULT hr = output->SetContainerType(container);
        if (FAILED(hr))
            return hr;
    }
    if (profile)
        return output->SetProfile(profile);
    const std::shared_ptr<IProfile> resolved = ResolveProfile(preview);
    return resolved ? output->SetProfile(resolved) : E_FAIL;
}

HRESULT COutputJob::BuildOutput(bool preview, const std::shared_ptr<IProfile>& profile, std::int32_t container)
{
    const std::shared_ptr<IMediaFile>& output = m_outputItem->MediaFile();
    // The output file, the task and its reader must all exist; otherwise nothing is touched.
    if (!output || !m_task || !m_taskReader)
        return E_POINTER;
    HRESULT hr = SetOutputProfile(preview, profile, container);
    if (FAILED(hr))
        return hr;

    std::shared_ptr<IProfile> resolved;
    // The task receives the output file's resolved profile, not the one passed in.
    hr = output->GetResolvedProfile(resolved);
    if (FAILED(hr))
        return hr;
    m_task->SetContainerType(output->GetContainerType());
    m_task->SetProfile(resolved);
    // Tags are copied only for a single source; joined outputs get none.
    m_task->SetTags(m_sources.size() == 1 && m_sources.front() ? m_sources.front()->MediaTags() : nullptr);
    // Earlier segments are removed so each build starts the task's timeline empty.
    m_task->RemoveAllSegments();

    const int videoStreams = m_taskReader->GetVideoStreamCount();
    const int audioStreams = m_taskReader->GetAudioStreamCount();
    // A still is shown for one frame of the output at least: it counts one
    // frame of its own rate, and at a lower rate the stills of a list would
    // together fill no frame at all.
    double leastPicture = 0.0;
    if (videoStreams > 0) {
        const std::shared_ptr<IVideoFormat> video = resolved->GetVideoStream(0);
        const double rate = video ? video->GetFrameRate() : 0.0;
        // 25 fps gives a least picture of 40 ms.
        if (rate > 0.0 && std::isfinite(rate))
            leastPicture = 1000.0 / rate;
    }
    const auto lengthOf = [&](CMediaItem* source) {
        const double length = LengthOf(source);
        if (source->VideoTracks().empty() || !(length > 0.0))
            return length;
        const double rate = source->VideoTracks().front()->m_frameRate;
        const double ownFrame = rate > 0.0 ? 1000.0 / rate : 40.0;
        // A still is an image file, or a clip no longer than one of its own frames plus 1 ms (40
        // ms per frame when its rate is unknown): a 41 ms clip at 25 fps is one, and it is
        // stretched to the output's frame if that is longer.
        const bool still = source->IsImageFile() || length <= ownFrame + 1.0;
        return still ? std::max(length, leastPicture) : length;
    };
    for (int v = 0; v < videoStreams; ++v) {
        for (CMediaItem* source : m_sources) {
            // When the task has video, a source without a video track ends the build with
            // E_INVALIDARG.
            if (!source || source->VideoTracks().empty())
                return E_INVALIDARG;
            CVideoTrackInfo& track = *source->VideoTracks().front();
            // Segments go in list order for each stream, so the output follows m_sources; the
            // track's segment id is passed as an lvalue and later finds its processor.
            hr = m_task->AddVideoSegment(v, source->MediaInput(), lengthOf(source), track.m_segmentId);
            if (FAILED(hr))
                return hr;
            if (const auto processor = m_task->GetSegmentProcessor(track.m_segmentId))
                processor->SetCropScale(track.m_cropMode);
        }
    }
    for (int a = 0; a < audioStreams; ++a) {
        for (CMediaItem* source : m_sources) {
            if (!source)
                return E_INVALIDARG;
            const double duration = lengthOf(source);
            std::int32_t scratch = 0;
            CAudioTrackInfo* track = SelectedAudio(source);
            // A source with no selected audio track passes a local slot instead of a track's id.
            hr = m_task->AddAudioSegment(a, source->MediaInput(), duration, track ? track->m_segmentId : scratch);
            if (FAILED(hr))
                return hr;
        }
    }
    // The first streams are selected again after building.
    m_taskReader->SelectVideoStream(0);
    m_taskReader->SelectAudioStream(0);
    return S_OK;
}

HRESULT COutputJob::ApplyDeleteZones()
{
    if (!m_task || !m_taskReader)
        return E_POINTER;
    // Only this job's own cuts: a joined output holds its files whole but for
    // what was cut from the joined whole, as its editor shows and plays it.
    const std::shared_ptr<ITimeRangeList> list = CreateTimeRangeList();
    if (!list)
        return E_FAIL;
    list->SetEnabled(-1);
    for (const TimeRange& cut : m_cutRegions)
        list->Add(cut.start, cut.end, 0, nullptr);
    if (m_taskReader->GetVideoStreamCount() > 0)
        m_task->SetVideoDeleteZones(0, list);
    for (int a = 0; a < m_taskReader->GetAudioStreamCount(); ++a)
        m_task->SetAudioDeleteZones(a, list);
    return S_OK;
}

std::shared_ptr<IComponent> COutputJob::CreateMarkerList()
{
    const std::shared_ptr<ITimeRangeList> list = CreateTimeRangeList();
    if (!list)
        return nullptr;
    list->SetEnabled(-1);
    for (const double t : m_editedMarkers) {
        std::int32_t id = 0;
        // A marker is a zero-length range; a marker that fails to add is skipped.
        if (SUCCEEDED(list->Add(t, 0.0, 0, &id)))
            list->SetItemEnabled(id, -1);
    }
    return list;
}

HRESULT COutputJob::UpdateFromSource()
{
    const std::shared_ptr<IMediaFile>& output = m_outputItem->MediaFile();
    if (!output || !m_task || !m_taskReader)
        return E_POINTER;
    const double duration = m_taskReader->GetVideoDuration();
    // The output item's tracks are rebuilt from the output's formats each time, all lasting the
    // reader's video duration.
    m_outputItem->VideoTracks().clear();
    m_outputItem->AudioTracks().clear();
    const std::shared_ptr<IProfile> profile = m_task->GetProfile();

    std::int64_t audioBitrate = 0;
    const int audioStreams = output->GetAudioStreamCount();
    // Audio comes first so the summed audio bitrate is known when a target-size video bitrate is
    // worked out below.
    for (int i = 0; i < audioStreams; ++i) {
        m_taskReader->SelectAudioStream(i);
        output->SelectAudioStream(i);
        CAudioStreamFormat format;
        output->GetAudioFormat(format);
        auto record = std::make_unique<CAudioTrackInfo>();
        record->m_codecName = format.codecName;
        record->m_bitrate = format.bitrate;
        record->m_sampleRate = format.sampleRate;
        record->m_channels = format.channels;
        record->m_channelMask = format.channelMask;
        record->m_duration = duration;
        m_outputItem->AudioTracks().push_back(std::move(record));
        // The same format is set on the task reader for the stream just selected.
        m_taskReader->SetAudioOutputFormat(format);
        audioBitrate += format.bitrate;
    }
    const int videoStreams = output->GetVideoStreamCount();
    for (int j = 0; j < videoStreams; ++j) {
        m_taskReader->SelectVideoStream(j);
        output->SelectVideoStream(j);
        CVideoStreamFormat format;
        output->GetVideoFormat(format);
        auto record = std::make_unique<CVideoTrackInfo>();
        record->m_bitrate = format.bitrate;
        record->m_width = format.width;
        record->m_height = format.height;
        record->m_frameRate = format.frameRate;
        record->m_aspectX = format.aspectX;
        record->m_aspectY = format.aspectY;
        record->m_codecName = format.codecName;
        record->m_duration = duration;
        const std::shared_ptr<IVideoFormat> video = profile ? profile->GetVideoStream(j) : nullptr;
        int target = 0;
        // Target-size mode derives a bitrate from the target, duration, rate, stream count and
        // audio bitrate, and writes it back to the profile; the other mode records 0; any other
        // mode keeps the output's bitrate.
        const int mode = video ? QueryEncoderRateMode(video.get(), nullptr, &target) : kRateTargetBitrate;
        if (mode == kRateTargetSize) {
            const int bitrate = CConversionRunner::TargetBitrate(target, duration, format.frameRate,
                                                                 audioStreams + videoStreams, int(audioBitrate),
                                                                 format.bitrate);
            record->m_bitrate = bitrate;
            format.bitrate = bitrate;
            video->SetBitrate(bitrate);
        } else if (mode == kRateOther) {
            record->m_bitrate = 0;
        }
        m_outputItem->VideoTracks().push_back(std::move(record));
        m_taskReader->SetVideoOutputFormat(format);
    }
    m_taskReader->SelectVideoStream(0);
    m_taskReader->SelectAudioStream(0);
    return S_OK;
}

HRESULT COutputJob::Rebuild(bool preview, bool output, bool zones, const std::shared_ptr<IProfile>& profile,
                            std::int32_t container)
{
    HRESULT result = S_OK;
    if (output) {
        // A failed build is recorded, but zones and Prepare still run, and the first failure is
        // what returns.
        const HRESULT hr = BuildOutput(preview, profile, container);
        if (FAILED(hr))
            result = hr;
    }
    if (zones)
        ApplyDeleteZones();
    if (m_task) {
        const HRESULT hr = m_task->Prepare();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    // The tracks are refreshed whenever output was asked for, even after a failed build; this
    // result is not returned.
    if (output)
        UpdateFromSource();
    return result;
}

HRESULT COutputJob::RebuildForRun()
{
    if (!m_profileManager)
        return S_OK;
    return Rebuild(false, true, true, nullptr, -1);
}

void InstallOutputJobServices()
{
    CMediaItemServices services;
    services.makeOutputJob = [](CMediaItem& item, CProfileManager* manager) {
        auto job = std::make_shared<COutputJob>(manager);
        // The item is the job's first and only source at creation; the job holds a plain pointer
        // to it.
        job->Sources().push_back(&item);
        return job;
    };
    SetMediaItemServices(std::move(services));
}
