#include "FakeConversionEngine.h"

#include "engine/ComponentFactory.h"
#include "engine/MediaBuffer.h"
#include "engine/ProfileComponents.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

HRESULT CFakeWriter::SetProperty(const QString& name, const QVariant& value)
{
    // Only ExpectedDuration is accepted, and only before BeginWrite opens the output, so a test
    // can tell whether the duration was given in time.
    if (name != QLatin1String("ExpectedDuration") || m_open)
        return E_NOTIMPL;
    m_expectedDuration = value.toDouble();
    return S_OK;
}

HRESULT CFakeWriter::GetProperty(const QString& name, QVariant& value)
{
    // Answers only IndexBytes, and only once a per-frame size has been set; a negative size means
    // the writer cannot tell.
    if (name != QLatin1String("IndexBytes") || m_indexBytesPerFrame < 0)
        return E_NOTIMPL;
    // The frame count is the written video time in 40 ms frames, truncated: 2000 ms written with
    // 100 bytes per frame gives 50 * 100 = 5000 bytes.
    value = QVariant::fromValue<qint64>(m_indexBytesPerFrame * qint64(m_video / 40.0));
    return S_OK;
}

HRESULT CFakeWriter::Close()
{
    // A close is always counted and the output is marked shut, even when m_closeResult reports
    // failure.
    ++m_closes;
    m_open = false;
    return m_closeResult;
}

HRESULT CFakeWriter::SetContainerType(std::int32_t container)
{
    m_container = container;
    return m_containerResult;
}

HRESULT CFakeWriter::SetProfile(const std::shared_ptr<IProfile>& profile)
{
    // Records the pass mode only when the first video stream carries H.264 settings; otherwise
    // m_passMode keeps its earlier value.
    if (auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(profile->GetVideoStream(0)))
        m_passMode = h264->GetPassMode();
    return m_profileResult;
}

HRESULT CFakeWriter::BeginWrite(const QString& path)
{
    m_path = path;
    if (!m_tempContent.isEmpty()) {
        // The temp file is named after this writer's address, so two writers in one folder write
        // separate files; nothing is written at the output path itself.
        QFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/temp_%1.tmp").arg(quintptr(this)));
        if (temp.open(QIODevice::WriteOnly))
            temp.write(m_tempContent);
    }
    // The output counts as open only on success, yet the path is remembered even when BeginWrite
    // fails.
    if (SUCCEEDED(m_beginResult))
        m_open = true;
    return m_beginResult;
}

HRESULT CFakeWriter::WriteVideoSample(const std::shared_ptr<IMediaSample>& sample)
{
    // A failing write adds nothing to the written time.
    if (FAILED(m_writeVideoResult))
        return m_writeVideoResult;
    m_video += sample->GetDuration();
    return S_OK;
}

HRESULT CFakeWriter::WriteAudioSample(const std::shared_ptr<IMediaSample>& sample)
{
    const CAudioStreamFormat format = sample->GetFormat();
    // Bytes over block size give frames, and frames over the sample rate give time: 7680 bytes at
    // blockAlign 4 and 48000 Hz are 1920 frames, which is 40 ms.
    const double ms = double(sample->GetSize()) / format.blockAlign * 1000.0 / format.sampleRate;
    m_audioPieces.push_back(ms);
    m_audio += ms;
    const std::uint8_t* bytes = sample->GetBuffer();
    // Counts the bytes of samples that are wholly zero; a sample with even one non-zero byte adds
    // nothing.
    if (bytes && std::all_of(bytes, bytes + sample->GetSize(), [](std::uint8_t b) { return b == 0; }))
        m_silentBytes += sample->GetSize();
    return S_OK;
}

double CFakeWriter::GetVideoWritten()
{
    // Lets a test make the caller's query of the written time throw.
    if (m_throwOnWritten)
        throw std::runtime_error("written");
    return m_video;
}

CFakeWriterFactory::CFakeWriterFactory()
{
    SetComponentOverride([this](ComponentClass cls, bool& handled) -> std::shared_ptr<void> {
        // Every other component class is left to the factory, and handled stays untouched.
        if (cls != ComponentClass::MediaFile)
            return nullptr;
        handled = true;
        // With m_refuse set, the request is still marked handled but gets no writer.
        if (m_refuse)
            return nullptr;
        auto writer = std::make_shared<CFakeWriter>();
        // The hook shapes the writer before it is recorded and returned, so preset results are in
        // place before its first call.
        if (m_setUp)
            m_setUp(*writer);
        m_writers.push_back(writer);
        return std::static_pointer_cast<IMediaFile>(writer);
    });
}

CFakeWriterFactory::~CFakeWriterFactory()
{
    // Clears the hook, whose lambda captures this, so no later request reaches a destroyed
    // factory.
    SetComponentOverride({});
}

std::shared_ptr<IProfile> MakeFakeProfile(bool twoPass)
{
    auto profile = CreateProfileComponent();
    auto video = CreateVideoFormatComponent(VideoFormatClass::H264);
    video->SetCodecId(28);
    video->SetWidth(480);
    video->SetHeight(272);
    video->SetFrameRate(25.0);
    video->SetBitrate(768000);
    // The pass mode goes through the H.264 settings interface, which CFakeWriter::SetProfile reads
    // back from the first video stream: 2 when two passes are asked for, 0 otherwise.
    if (auto h264 = std::dynamic_pointer_cast<IH264EncoderSettings>(video)) {
        h264->SetRateMode(2);
        h264->SetPassMode(twoPass ? 2 : 0);
    }
    auto audio = CreateAudioFormatComponent(AudioFormatClass::Aac);
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    audio->SetBitrate(128000);
    profile->AddStream(video);
    profile->AddStream(audio);
    return profile;
}

CFakeTask::CFakeTask(double durationMs, bool twoPass) : m_duration(durationMs), m_profile(MakeFakeProfile(twoPass)) {}

HRESULT CFakeTask::Prepare()
{
    ++m_prepares;
    return S_OK;
}

std::int32_t CFakeTask::GetFlags()
{
    if (m_throwOnFlags)
        throw std::runtime_error("flags");
    return m_flags;
}

HRESULT CFakeTask::SetFlags(std::int32_t flags)
{
    m_flags = flags;
    return S_OK;
}

HRESULT CFakeTask::SetSplitSize(std::int32_t kilobytes)
{
    m_splitSize = kilobytes;
    return S_OK;
}

HRESULT CFakeTask::SetMarkers(const std::shared_ptr<IComponent>& markers)
{
    m_markers = markers;
    return S_OK;
}

HRESULT CFakeTask::SetProfile(const std::shared_ptr<IProfile>& profile)
{
    m_profile = profile;
    return S_OK;
}

HRESULT CFakeTask::Restart(double ms)
{
    ++m_restarts;
    // Both positions jump to ms and the video count starts again from zero, so m_failVideoAt
    // refers to samples read since the last restart.
    m_videoPosition = m_audioPosition = ms;
    m_videoRead = 0;
    return S_OK;
}

HRESULT CFakeTask::ReadVideoSample(std::shared_ptr<IMediaSample>& sample)
{
    sample.reset();
    // The failure check comes before the end check, so an index equal to the total sample count
    // fails instead of ending the stream.
    if (m_videoRead == m_failVideoAt)
        return E_FAIL;
    // The small margin keeps a floating-point leftover from producing a near-empty last sample.
    if (m_videoPosition >= m_duration - 0.001)
        return S_FALSE;
    auto buffer = std::make_shared<CMediaBuffer>();
    // Samples are 40 ms except the last: a 1010 ms task gives 25 samples of 40 ms and one of 10
    // ms.
    const double duration = std::min(40.0, m_duration - m_videoPosition);
    buffer->SetStart(m_videoPosition);
    buffer->SetDuration(duration);
    buffer->SetEnd(m_videoPosition + duration);
    m_videoPosition += duration;
    ++m_videoRead;
    sample = buffer;
    return S_OK;
}

HRESULT CFakeTask::ReadAudioSample(double amountMs, std::shared_ptr<IMediaSample>& sample)
{
    sample.reset();
    // Every request is recorded, including those that fail or reach the end.
    m_audioAsked.push_back(amountMs);
    if (!m_hasAudio)
        return E_FAIL;
    // The amount is clipped to what remains, and once nothing remains the read ends with S_FALSE.
    const double amount = std::min(amountMs, m_duration - m_audioPosition);
    if (amount <= 0.0)
        return S_FALSE;
    auto buffer = std::make_shared<CMediaBuffer>();
    CAudioStreamFormat format;
    format.sampleRate = 48000;
    format.channels = 2;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    buffer->SetFormat(format);
    // The size is whole frames at 48 per ms, times 4 bytes each: 40 ms gives 1920 frames, or 7680
    // bytes, which CFakeWriter turns back into 40 ms.
    buffer->SetSize(std::int32_t(amount * 48.0) * 4);
    if (buffer->GetBuffer())
        buffer->GetBuffer()[0] = 1; // not silence
    buffer->SetStart(m_audioPosition);
    buffer->SetDuration(amount);
    m_audioPosition += amount;
    sample = buffer;
    return S_OK;
}

CTickingClock::CTickingClock()
{
    // Installs itself as the global clock for as long as it lives; the destructor removes it
    // again.
    SetClock(this);
}

CTickingClock::~CTickingClock()
{
    SetClock(nullptr);
}

QDateTime CTickingClock::Now() const
{
    // Returns the current count and then increments it, so the first call gives the starting
    // value.
    return QDateTime::fromSecsSinceEpoch(m_seconds++);
}
