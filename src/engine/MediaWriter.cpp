// The writer's output: the streams it describes from its container and
// profile, the muxer and the file it writes, made beside its name and put in
// place when whole.
#include "engine/MediaWriter.h"

#include "engine/ChunkedAudioEncoder.h"
#include "engine/CodecMap.h"
#include "engine/ComponentFactory.h"
#include "engine/ContainerCodecs.h"
#include "engine/ConversionInterfaces.h"
#include "engine/EngineLog.h"
#include "engine/FFmpegComplaints.h"
#include "engine/OutputFiles.h"
#include "engine/ProfileComponents.h"
#include "engine/ProfileInterfaces.h"
#include "engine/RunInterrupt.h"
#include "engine/VectorState.h"
#include "engine/VideoEncodeThread.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kCreateFile = "create file";

} // namespace

std::shared_ptr<IProfile> CloneProfile(const IProfile& profile)
{
    std::shared_ptr<IProfile> copy = CreateProfileComponent();
    if (!copy)
        return nullptr;
    copy->SetGroup(profile.GetGroup());
    copy->SetName(profile.GetName());
    copy->SetDescription(profile.GetDescription());
    copy->SetNote(profile.GetNote());
    for (int i = 0; i < profile.GetVideoStreamCount(); ++i) {
        if (auto format = profile.GetVideoStream(i))
            copy->AddStream(format->Clone());
    }
    for (int i = 0; i < profile.GetAudioStreamCount(); ++i) {
        if (auto format = profile.GetAudioStream(i))
            copy->AddStream(format->Clone());
    }
    return copy;
}

CMediaWriter::CMediaWriter()
{
    av_log_set_level(std::min(av_log_get_level(), AV_LOG_ERROR));
}

CMediaWriter::~CMediaWriter()
{
    if (m_open)
        Close();
    Release();
}

std::int32_t CMediaWriter::GetVideoStreamCount()
{
    return m_profile ? m_profile->GetVideoStreamCount() : 0;
}

std::int32_t CMediaWriter::GetAudioStreamCount()
{
    return m_profile ? m_profile->GetAudioStreamCount() : 0;
}

std::shared_ptr<IVideoFormat> CMediaWriter::ProfileVideo(int index) const
{
    return m_profile && index < m_profile->GetVideoStreamCount() ? m_profile->GetVideoStream(index) : nullptr;
}

std::shared_ptr<IAudioFormat> CMediaWriter::ProfileAudio(int index) const
{
    return m_profile && index < m_profile->GetAudioStreamCount() ? m_profile->GetAudioStream(index) : nullptr;
}

HRESULT CMediaWriter::SelectVideoStream(std::int32_t index)
{
    if (index < 0 || index >= GetVideoStreamCount())
        return E_INVALIDARG;
    m_selectedVideo = index;
    return S_OK;
}

HRESULT CMediaWriter::SelectAudioStream(std::int32_t index)
{
    if (index < 0 || index >= GetAudioStreamCount())
        return E_INVALIDARG;
    m_selectedAudio = index;
    return S_OK;
}

HRESULT CMediaWriter::GetVideoFormat(CVideoStreamFormat& format)
{
    format = CVideoStreamFormat();
    const auto video = ProfileVideo(m_selectedVideo);
    if (!video)
        return E_FAIL;
    format.codecId = video->GetCodecId();
    format.fourCC = video->GetFourCC();
    format.codecName = video->GetCodecName();
    format.bitrate = video->GetBitrate();
    format.width = video->GetWidth();
    format.height = video->GetHeight();
    format.frameRate = video->GetFrameRate();
    format.aspectX = video->GetAspectX();
    format.aspectY = video->GetAspectY();
    format.pixelFormat = static_cast<std::int32_t>(video->GetPixelFormat());
    if (FFmpegPixelFormat(format.pixelFormat) == AV_PIX_FMT_NONE)
        format.pixelFormat = kPixelFormatSource;
    return S_OK;
}

HRESULT CMediaWriter::GetAudioFormat(CAudioStreamFormat& format)
{
    format = CAudioStreamFormat();
    const auto audio = ProfileAudio(m_selectedAudio);
    if (!audio)
        return E_FAIL;
    format.codecId = audio->GetCodecId();
    format.codecName = audio->GetCodecName();
    format.bitrate = audio->GetBitrate();
    format.sampleRate = audio->GetSampleRate();
    format.channels = audio->GetChannels();
    format.channelMask = audio->GetChannelMask();
    format.blockAlign = audio->GetBlockAlign();
    format.bitsPerSample = audio->GetBitsPerSample();
    return S_OK;
}

HRESULT CMediaWriter::GetCurrentFrame(std::shared_ptr<IVideoFrame>& frame)
{
    frame.reset();
    return E_NOTIMPL;
}

HRESULT CMediaWriter::SetContainerType(std::int32_t container)
{
    if (m_open)
        return E_UNEXPECTED;
    if (container != -1 && !MuxerForContainer(container))
        return E_MEDIA_UNSUPPORTED;
    m_container = container;
    m_videoCodecs = ContainerVideoCodecs(container);
    m_audioCodecs = ContainerAudioCodecs(container);
    return S_OK;
}

std::int32_t CMediaWriter::GetVideoCodecCount() { return static_cast<std::int32_t>(m_videoCodecs.size()); }

std::shared_ptr<IVideoFormat> CMediaWriter::GetVideoCodecFormat(std::int32_t codec, std::int32_t format)
{
    if (codec < 0 || codec >= GetVideoCodecCount() || format != 0)
        return nullptr;
    return m_videoCodecs[static_cast<std::size_t>(codec)]->Clone();
}

std::int32_t CMediaWriter::GetAudioCodecCount() { return static_cast<std::int32_t>(m_audioCodecs.size()); }

std::int32_t CMediaWriter::GetAudioFormatCount(std::int32_t codec)
{
    if (codec < 0 || codec >= GetAudioCodecCount())
        return 0;
    return static_cast<std::int32_t>(m_audioCodecs[static_cast<std::size_t>(codec)].size());
}

std::shared_ptr<IAudioFormat> CMediaWriter::GetAudioCodecFormat(std::int32_t codec, std::int32_t format)
{
    if (format < 0 || format >= GetAudioFormatCount(codec))
        return nullptr;
    return m_audioCodecs[static_cast<std::size_t>(codec)][static_cast<std::size_t>(format)]->Clone();
}

HRESULT CMediaWriter::SetProfile(const std::shared_ptr<IProfile>& profile)
{
    if (m_open)
        return E_UNEXPECTED;
    if (!profile)
        return E_POINTER;
    // A copy: the caller goes on changing its own for the next segment.
    std::shared_ptr<IProfile> copy = CloneProfile(*profile);
    if (!copy)
        return E_OUTOFMEMORY;
    m_profile = std::move(copy);
    m_selectedVideo = 0;
    m_selectedAudio = 0;
    return S_OK;
}

HRESULT CMediaWriter::GetResolvedProfile(std::shared_ptr<IProfile>& profile)
{
    profile.reset();
    if (!m_profile)
        return E_UNEXPECTED;
    profile = CloneProfile(*m_profile);
    return profile ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaWriter::SetTags(const std::shared_ptr<IMediaTags>& tags)
{
    if (m_open)
        return E_UNEXPECTED;
    m_tags = tags;
    return S_OK;
}

void CMediaWriter::NoteFailure(const QString& reason)
{
    if (m_errorText.isEmpty())
        m_errorText = reason;
}

HRESULT CMediaWriter::NoEncoder(const char* kind, const QString& codecName, std::int32_t codecId)
{
    EngineLog(QStringLiteral("no encoder for %1 codec %2").arg(QLatin1String(kind)).arg(codecId));
    NoteFailure(QStringLiteral("no encoder for the %1 codec %2 (%3)")
                    .arg(QLatin1String(kind), codecName, QString::number(codecId)));
    return E_MEDIA_ENCODER;
}

HRESULT CMediaWriter::Fail(int error, const char* step)
{
    // Cut short by the run's own stop: no failure, as for a read.
    if (error == AVERROR_EXIT) {
        EngineLog(QStringLiteral("write %1: %2: stopped").arg(m_path, QLatin1String(step)));
        return E_ABORT;
    }
    // FFmpeg's own words say more than its error code.
    const QString said = FFmpegComplaintsSince(m_complaintMark);
    EngineLog(QStringLiteral("write %1: %2: %3%4")
                  .arg(m_path, QLatin1String(step), FFmpegErrorText(error),
                       said.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(said)));
    // A file that cannot be made is named: its folder may be gone or closed to us.
    const QString what = std::strcmp(step, kCreateFile) == 0
                             ? QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(m_path))
                             : QLatin1String(step);
    NoteFailure(QStringLiteral("%1: %2").arg(what, said.isEmpty() ? FFmpegErrorText(error) : said));
    if (error == AVERROR(ENOSPC))
        return E_DISK_FULL;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    return E_MEDIA_WRITE;
}

HRESULT CMediaWriter::SetProperty(const QString& name, const QVariant& value)
{
    // How long the file will be, in ms, as far as the caller knows.
    if (name == QLatin1String("ExpectedDuration")) {
        m_expectedDuration = value.toDouble();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CMediaWriter::SetOutputFate(OutputFate fate)
{
    m_fate = fate;
    // A file given up is not finished at all: closing only removes it.
    if (fate == OutputFate::Discard && SUCCEEDED(m_writeError))
        m_writeError = E_ABORT;
    return S_OK;
}

HRESULT CMediaWriter::GetProperty(const QString& name, QVariant& value)
{
    if (name != QLatin1String("IndexBytes"))
        return E_NOTIMPL;
    // An MP4 file gets its index when it closes: some 14 bytes for each
    // packet, beside headers of a kilobyte or two; an AVI file's takes 16.
    constexpr std::int64_t kIndexHeaderBytes = 4096;
    constexpr std::int64_t kIndexBytesPerPacket = 16;
    const std::int64_t packets = m_packetsMuxed.load();
    value = QVariant::fromValue<qint64>(m_muxer ? kIndexHeaderBytes + kIndexBytesPerPacket * packets : 0);
    return S_OK;
}

int CMediaWriter::Interrupt(void* opaque)
{
    const auto* self = static_cast<const CMediaWriter*>(opaque);
    return !self->m_closing && self->m_interrupt && self->m_interrupt->StopRequested() ? 1 : 0;
}

void CMediaWriter::RemoveWorkingFile()
{
    if (!m_fileMade)
        return;
    m_fileMade = false;
    if (QFile::remove(m_workPath))
        EngineLog(QStringLiteral("write %1: incomplete file removed").arg(m_path));
}

// The first of two passes writes statistics alone; the file it names is made
// by the second. A place where no file can be made is told now, not after a
// whole pass.
HRESULT CMediaWriter::CheckFileCanBeMade()
{
    AVIOContext* probe = nullptr;
    const int error = avio_open2(&probe, FileUrl(m_workPath).constData(), AVIO_FLAG_WRITE, nullptr, nullptr);
    if (error < 0)
        return Fail(error, kCreateFile);
    avio_closep(&probe);
    QFile::remove(m_workPath);
    return S_OK;
}

HRESULT CMediaWriter::BeginWrite(const QString& path)
{
    if (m_open)
        return E_UNEXPECTED;
    if (!m_profile || path.isEmpty())
        return E_INVALIDARG;
    if (m_container == -1 || !MuxerForContainer(m_container))
        return E_MEDIA_UNSUPPORTED;
    Release();
    m_errorText.clear();
    m_complaintMark = FFmpegComplaintMark();
    // The written times stay readable after Close; a new file starts them again.
    m_videoFrames = 0;
    m_videoOrigin = -1.0;
    m_audioReceived = 0;
    m_audioEncoded = 0;
    m_packetsMuxed = 0;
    m_inputRate = m_inputChannels = 0;
    m_path = path;
    // A DVD is a folder, made in place; a file is made beside its name.
    m_workPath = m_container == kContainerDvd ? path : WorkingFileName(path);
    // A folder under the name never gives way to the file: told now, not
    // when the whole encoding is done and the file cannot be put in place.
    if (m_container != kContainerDvd && QFileInfo(path).isDir())
        return Fail(AVERROR(EISDIR), kCreateFile);
    m_writeError = S_OK;
    m_statsOnly = m_secondPass = false;
    m_statFile.clear();
    const auto video = ProfileVideo(0);
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(video.get())) {
        m_statsOnly = xvid->GetPassMode() == 1;
        m_secondPass = xvid->GetPassMode() == 2;
        m_statFile = xvid->GetStatFile();
    } else if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(video.get())) {
        m_statsOnly = h264->GetPassMode() == 2;
        m_secondPass = h264->GetPassMode() == 3;
        m_statFile = h264->GetStatFile();
    }
    if ((m_statsOnly || m_secondPass) && m_statFile.isEmpty())
        m_statsOnly = m_secondPass = false;

    m_packet.reset(av_packet_alloc());
    if (!m_packet)
        return E_OUTOFMEMORY;
    HRESULT hr = OpenVideoEncoder();
    // Sound plays no part in the statistics: the first pass only counts it.
    if (SUCCEEDED(hr) && !m_statsOnly)
        hr = OpenAudioEncoder();
    if (SUCCEEDED(hr) && !m_video && !m_audio && !m_statsOnly) {
        EngineLog(QStringLiteral("write %1: the profile has no stream to write").arg(m_path));
        NoteFailure(QStringLiteral("the profile has no stream to write"));
        hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr) && !m_statsOnly)
        hr = OpenMuxer();
    else if (SUCCEEDED(hr) && m_container != kContainerDvd)
        hr = CheckFileCanBeMade();
    if (FAILED(hr)) {
        m_muxer.reset(); // closes the file before it goes
        RemoveWorkingFile();
        Release();
        return hr;
    }
    m_open = true;
    return S_OK;
}

bool CMediaWriter::MuxerWantsGlobalHeader() const
{
    const char* muxer = MuxerForContainer(m_container);
    const AVOutputFormat* format = muxer ? av_guess_format(muxer, nullptr, nullptr) : nullptr;
    return format && (format->flags & AVFMT_GLOBALHEADER);
}

HRESULT CMediaWriter::OpenMuxer()
{
    const char* muxerName = MuxerForContainer(m_container);
    // The PSP's own muxer takes one picture and one sound stream, no fewer: a
    // profile without sound is written as plain MP4, which the PSP plays too.
    if (m_container == kContainerPsp && !(m_video && m_audio))
        muxerName = MuxerForContainer(kContainerMp4);
    AVFormatContext* raw = nullptr;
    const QByteArray path = m_path.toUtf8();
    int error = avformat_alloc_output_context2(&raw, nullptr, muxerName, path.constData());
    if (error < 0 || !raw)
        return Fail(error < 0 ? error : AVERROR(EINVAL), "set up container");
    m_muxer.reset(raw);
    for (AVCodecContext* codec : {m_video.get(), m_audio.get()}) {
        if (!codec)
            continue;
        AVStream* stream = avformat_new_stream(m_muxer.get(), nullptr);
        if (!stream)
            return E_OUTOFMEMORY;
        error = avcodec_parameters_from_context(stream->codecpar, codec);
        if (error < 0)
            return Fail(error, "set up stream");
        stream->time_base = codec->time_base;
        if (codec == m_video.get()) {
            stream->sample_aspect_ratio = codec->sample_aspect_ratio;
            stream->avg_frame_rate = codec->framerate;
            m_videoStream = stream;
        } else {
            m_audioStream = stream;
        }
    }
    if (m_tags) {
        const auto put = [this](const char* key, const QString& value) {
            if (!value.isEmpty())
                av_dict_set(&m_muxer->metadata, key, value.toUtf8().constData(), 0);
        };
        put("title", m_tags->GetTitle());
        put("artist", m_tags->GetAuthor());
        put("album", m_tags->GetAlbum());
        put("genre", m_tags->GetGenre());
        put("comment", m_tags->GetComment());
        put("copyright", m_tags->GetCopyright());
        if (m_tags->GetYear() > 0)
            put("date", QString::number(m_tags->GetYear()));
        if (m_tags->GetTrack() > 0)
            put("track", QString::number(m_tags->GetTrack()));
    }
    if (!(m_muxer->oformat->flags & AVFMT_NOFILE)) {
        const AVIOInterruptCB interrupt{&CMediaWriter::Interrupt, this};
        error = avio_open2(&m_muxer->pb, FileUrl(m_workPath).constData(), AVIO_FLAG_WRITE, &interrupt, nullptr);
        if (error < 0)
            return Fail(error, kCreateFile);
        m_fileMade = true;
    }
    error = avformat_write_header(m_muxer.get(), nullptr);
    if (error < 0)
        return Fail(error, "write header");
    return S_OK;
}

HRESULT CMediaWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, const char* step)
{
    const int error = SendToEncoder(codec, frame);
    if (error < 0 && error != AVERROR_EOF)
        return Fail(error, step);
    return WritePacket(codec, stream);
}

HRESULT CMediaWriter::WritePacket(AVCodecContext* codec, AVStream* stream)
{
    for (;;) {
        int error = avcodec_receive_packet(codec, m_packet.get());
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return S_OK;
        if (error < 0)
            return Fail(error, "encode");
        if (m_statsOut && codec == m_video.get() && codec->stats_out)
            m_statsOut->write(codec->stats_out);
        error = MuxPacket(*m_packet, codec, stream);
        if (error < 0)
            return Fail(error, "write");
    }
}

int CMediaWriter::MuxPacket(AVPacket& packet, AVCodecContext* codec, AVStream* stream)
{
    if (!m_muxer || !stream) {
        av_packet_unref(&packet);
        return 0;
    }
    av_packet_rescale_ts(&packet, codec->time_base, stream->time_base);
    packet.stream_index = stream->index;
    const int error = av_interleaved_write_frame(m_muxer.get(), &packet);
    if (error < 0)
        return error;
    ++m_packetsMuxed;
    // Draining the encoder at the close encodes every frame it held back:
    // the run's window is served between them.
    if (m_closing)
        RunWaiting();
    return 0;
}

void CMediaWriter::RunWaiting()
{
    if (m_interrupt)
        m_interrupt->Waiting();
}

HRESULT CMediaWriter::Close()
{
    if (!m_open) {
        Release();
        return S_OK;
    }
    m_open = false;
    m_closing = true;
    HRESULT hr = m_writeError;
    // A pass that wrote no picture (or, without pictures, no sound) made nothing a player can use.
    if (SUCCEEDED(hr) && m_video && m_videoFrames == 0) {
        EngineLog(QStringLiteral("write %1: no picture was written").arg(m_path));
        hr = E_MEDIA_NO_SAMPLES;
    } else if (SUCCEEDED(hr) && !m_video && m_audio && m_audioReceived == 0) {
        EngineLog(QStringLiteral("write %1: no sound was written").arg(m_path));
        hr = E_MEDIA_NO_SAMPLES;
    }
    if (SUCCEEDED(hr) && m_audio) {
        FlushResampler();
        hr = DrainAudioFifo(true);
    }
    if (SUCCEEDED(hr) && m_chunked) {
        const int error = m_chunked->Finish();
        if (error < 0)
            hr = Fail(error, "encode audio");
    } else if (SUCCEEDED(hr) && m_audio) {
        hr = Encode(m_audio.get(), m_audioStream, nullptr, "encode audio");
    }
    if (SUCCEEDED(hr) && m_videoThread) {
        const int error = m_videoThread->Finish([this] { RunWaiting(); });
        hr = MuxEncodedVideo();
        m_videoThread.reset();
        if (error < 0 && SUCCEEDED(hr))
            hr = Fail(error, "encode video");
    }
    if (SUCCEEDED(hr) && m_video)
        hr = Encode(m_video.get(), m_videoStream, nullptr, "encode video");
    if (SUCCEEDED(hr) && m_muxer) {
        const int error = av_write_trailer(m_muxer.get());
        if (error < 0)
            hr = Fail(error, "write trailer");
    }
    if (m_muxer && m_muxer->pb && !(m_muxer->oformat->flags & AVFMT_NOFILE)) {
        if (SUCCEEDED(hr) && m_muxer->pb->error < 0)
            hr = Fail(m_muxer->pb->error, "write");
        const int error = avio_closep(&m_muxer->pb);
        if (SUCCEEDED(hr) && error < 0)
            hr = Fail(error, "close file");
    }
    if (m_statsOut) {
        if (!m_statsOut->flush())
            hr = SUCCEEDED(hr) ? E_MEDIA_WRITE : hr;
        m_statsOut->close();
    }
    m_closing = false;
    if (m_muxer && !(m_muxer->oformat->flags & AVFMT_NOFILE))
        m_muxer.reset();
    // A file without its trailer would look whole and play broken: it goes,
    // and whatever stood under the name stays.
    if (FAILED(hr)) {
        RemoveWorkingFile();
    } else if (m_fileMade && m_workPath != m_path) {
        m_fileMade = false;
        const QByteArray from = QFile::encodeName(m_workPath);
        const QByteArray to = QFile::encodeName(m_path);
        if (m_fate == OutputFate::Part && QFileInfo::exists(m_path)) {
            QFile::remove(m_workPath);
            EngineLog(QStringLiteral("write %1: the file already there is kept").arg(m_path));
        } else if (std::rename(from.constData(), to.constData()) != 0) {
            EngineLog(QStringLiteral("write %1: cannot put the file in place").arg(m_path));
            QFile::remove(m_workPath);
            hr = E_MEDIA_WRITE;
        }
    }
    Release();
    return hr;
}

void CMediaWriter::Release()
{
    m_videoThread.reset(); // it lets go of the encoder before the encoder goes
    m_chunked.reset(); // its encoders stop before the file they write to goes
    m_muxer.reset();
    m_video.reset(); // libx264 writes its statistics file as it closes
    m_audio.reset();
    m_statsIn.clear();
    m_statsOut.reset();
    m_videoStream = m_audioStream = nullptr;
    m_packet.reset();
    m_scaler.reset();
    m_scaled.reset();
    m_resampler.reset();
    m_fifo.reset();
    m_converted.reset();
    m_audioFrame.reset();
    m_framePool.reset(); // frames still out keep their buffers
    m_fileMade = false;
    m_open = false;
}

std::shared_ptr<IMediaFile> CreateMediaWriter()
{
    // The encoders' own chatter stays out of the way; failures are logged once by the engine.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        KeepFFmpegComplaints();
        return true;
    }();
    (void)quiet;
    return CreateComponent<IMediaFile>(ComponentClass::MediaFile, [] { return std::make_shared<CMediaWriter>(); });
}
