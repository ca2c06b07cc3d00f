// The rules of a run: lengths, passes, bitrates and split points, and the
// profile set up for each pass and file with its statistics files.
#include "conversion/ConversionRunner.h"

#include "engine/OutputFiles.h"
#include "framework/LogFile.h"
#include "framework/ProductApp.h"
#include "platform/Folders.h"
#include "profiles/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace {

constexpr std::uint32_t kPixelFormatPlanar420 = 0x8000001Eu;

// The sound of the profile's streams together: their bitrates summed, the
// rate and channels of the last, or those of CD sound where they are none.
struct ProfileSound {
    std::int64_t bitrate = 0;
    int sampleRate = 44100;
    int channels = 2;
};

ProfileSound SoundOf(const IProfile& profile)
{
    ProfileSound sound;
    for (int i = 0; i < profile.GetAudioStreamCount(); ++i) {
        const auto audio = profile.GetAudioStream(i);
        if (!audio)
            continue;
        sound.bitrate += audio->GetBitrate();
        sound.sampleRate = audio->GetSampleRate();
        sound.channels = audio->GetChannels();
    }
    if (sound.sampleRate <= 0)
        sound.sampleRate = 44100;
    if (sound.channels <= 0 || sound.channels > 8)
        sound.channels = 2;
    return sound;
}

// The pass's statistics file on the encoder's settings, and which of the two
// passes it makes.
void SetPassFile(IVideoFormat& video, const QString& statFile, int pass)
{
    if (auto* xvid = dynamic_cast<IXviDEncoderSettings*>(&video)) {
        xvid->SetStatFile(statFile);
        if (xvid->GetPassMode() == 1)
            xvid->SetPassMode(pass == 0 ? 1 : 2);
    }
    if (auto* h264 = dynamic_cast<IH264EncoderSettings*>(&video)) {
        h264->SetStatFile(statFile);
        if (h264->GetPassMode() == 1 || h264->GetPassMode() == 2)
            h264->SetPassMode(pass == 0 ? 2 : 3);
    }
}

// The pictures the processor hands the writer: the stream's size, rate and
// shape, planar 4:2:0.
CVideoStreamFormat ProcessorOutput(const IVideoFormat& video)
{
    CVideoStreamFormat format;
    format.width = video.GetWidth();
    format.height = video.GetHeight();
    format.frameRate = video.GetFrameRate();
    format.aspectX = video.GetAspectX();
    format.aspectY = video.GetAspectY();
    format.pixelFormat = static_cast<std::int32_t>(kPixelFormatPlanar420);
    return format;
}

// The sound the writer is given: 16-bit PCM at the profile's rate and channels.
WaveFormat PcmOf(const ProfileSound& sound)
{
    WaveFormat pcm;
    pcm.formatTag = kWaveFormatPcm;
    pcm.channels = std::uint16_t(sound.channels);
    pcm.samplesPerSec = std::uint32_t(sound.sampleRate);
    pcm.bitsPerSample = 16;
    pcm.blockAlign = std::uint16_t(sound.channels * 2);
    pcm.avgBytesPerSec = pcm.blockAlign * pcm.samplesPerSec;
    pcm.extraSize = 0;
    return pcm;
}

} // namespace

double CConversionRunner::GetSourceDuration(IMediaReader* reader)
{
    if (!reader)
        return 0.0;
    if (reader->GetVideoStreamCount() > 0)
        return reader->GetVideoDuration();
    if (reader->GetAudioStreamCount() > 0)
        return reader->GetAudioDuration();
    return 0.0;
}

int CConversionRunner::GetPassCount(const IProfile* profile)
{
    if (!profile || profile->GetVideoStreamCount() <= 0)
        return 1;
    const std::shared_ptr<IVideoFormat> video = profile->GetVideoStream(0);
    if (const auto* xvid = dynamic_cast<const IXviDEncoderSettings*>(video.get()))
        return xvid->GetPassMode() > 0 ? 2 : 1;
    if (const auto* h264 = dynamic_cast<const IH264EncoderSettings*>(video.get()))
        return h264->GetPassMode() > 0 ? 2 : 1;
    return 1;
}

int CConversionRunner::GetEncoderRateMode(const IVideoFormat* format, int* target)
{
    if (target)
        *target = 0;
    if (!dynamic_cast<const IXviDEncoderSettings*>(format) && !dynamic_cast<const IH264EncoderSettings*>(format))
        return kRateTargetBitrate;
    return QueryEncoderRateMode(format, nullptr, target);
}

int CConversionRunner::TargetBitrate(int targetKb, double durationMs, double frameRate, int streams,
                                     int audioBitrate, int fallback)
{
    // Without a length there is nothing to share the size over.
    if (!(durationMs > 0.0) || !std::isfinite(durationMs))
        return fallback;
    const std::int64_t frames = std::int64_t(frameRate * durationMs * 0.001);
    const std::int64_t bytes = std::int64_t(targetKb) * 1024 - frames * 24 * streams;
    const std::int64_t perSecond = std::int64_t(8000.0 * double(bytes) / durationMs);
    const std::int64_t bitrate = std::int64_t(double(perSecond - audioBitrate) * 0.98);
    return int(std::clamp<std::int64_t>(bitrate, 64000, 10000000));
}

double CConversionRunner::SizeEstimate(std::int64_t splitBytes, int streams, double frameRate, std::int64_t bitrates)
{
    const double divisor = streams * frameRate * 0.024 + double(bitrates);
    if (!(divisor > 0.0))
        return 0.0;
    return std::max(1000.0, double(splitBytes) * 7840.0 / divisor);
}

void CConversionRunner::CollectSplitPoints(const std::shared_ptr<IComponent>& markers, double taskDuration)
{
    const auto list = Query<ITimeRangeList>(markers);
    if (!list || !list->GetEnabled())
        return;
    for (std::int32_t i = 0; i < list->GetCount(); ++i) {
        const std::int32_t id = list->GetId(i);
        if (!list->GetItemEnabled(id))
            continue;
        double t = 0.0;
        double end = 0.0;
        if (FAILED(list->GetItem(id, t, end)))
            continue;
        if (!(t > kPointTolerance && t < taskDuration - kPointTolerance))
            continue;
        auto at = m_splitPoints.begin();
        bool duplicate = false;
        for (; at != m_splitPoints.end(); ++at) {
            if (*at > t - kPointTolerance && *at < t + kPointTolerance) {
                duplicate = true;
                break;
            }
            if (*at >= t + kPointTolerance)
                break;
        }
        if (!duplicate)
            m_splitPoints.insert(at, t);
    }
}

// The writer makes a piece's pictures at the output rate: a last piece shorter
// than half a picture would have none and could not be finished. A point that
// close to the end is passed over, as one at the end is.
void CConversionRunner::DropPointsInTheLastPicture(const IProfile* profile, double taskDuration)
{
    const std::shared_ptr<IVideoFormat> video =
        profile && profile->GetVideoStreamCount() > 0 ? profile->GetVideoStream(0) : nullptr;
    const double rate = video ? video->GetFrameRate() : 0.0;
    if (!(rate > 0.0))
        return;
    const double halfPicture = 500.0 / rate;
    while (!m_splitPoints.empty() && m_splitPoints.back() > taskDuration - halfPicture)
        m_splitPoints.pop_back();
}

QString CConversionRunner::StatisticsFileName(int segment) const
{
    // Statistics go to the user's own data folder: the program's may not be writable.
    QString folder;
    if (CProductApp* app = CProductApp::Instance())
        folder = app->UserDataFolder();
    if (folder.isEmpty())
        folder = Folders().Get(StandardFolder::LocalData, true);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return WithTrailingSlash(folder) + QStringLiteral("pass_%1_%2.stat").arg(m_statId).arg(segment);
}

void CConversionRunner::SetupOutputStreams(IProfile& profile, int pass, int segment, double taskDuration)
{
    const int audioStreams = profile.GetAudioStreamCount();
    const int videoStreams = profile.GetVideoStreamCount();
    const ProfileSound sound = SoundOf(profile);
    if (pass == 0 && segment == 0)
        ClaimStatisticsId();
    std::int64_t videoBitrate = 0;
    double frameRate = 0.0;
    for (int j = 0; j < videoStreams; ++j) {
        const std::shared_ptr<IVideoFormat> video = profile.GetVideoStream(j);
        if (!video)
            continue;
        frameRate = video->GetFrameRate();
        int target = 0;
        const int mode = GetEncoderRateMode(video.get(), &target);
        if (mode == kRateTargetSize) {
            const int bitrate = TargetBitrate(target, taskDuration, frameRate, audioStreams + videoStreams,
                                              int(sound.bitrate), video->GetBitrate());
            video->SetBitrate(bitrate);
            videoBitrate += bitrate;
        } else if (mode == kRateTargetBitrate) {
            videoBitrate += video->GetBitrate();
        }
        SetPassFile(*video, StatisticsFileName(segment), pass);
        profile.SetVideoStream(j, video);
        video->SetPixelFormat(kPixelFormatPlanar420);
        if (m_videoProcessor)
            m_videoProcessor->SetOutputFormat(ProcessorOutput(*video));
    }

    m_sizeEstimate = 0.0;
    m_estimateFlag = false;
    if (m_sizeSplit && GetPassCount(&profile) == 2) {
        m_sizeEstimate =
            SizeEstimate(m_splitSize, audioStreams + videoStreams, frameRate, videoBitrate + sound.bitrate);
        m_estimateFlag = m_sizeEstimate > 0.0;
    }
    if (m_audioFormat)
        m_audioFormat->SetWaveFormat(PcmOf(sound));
}

// A statistics id no file uses yet, and which process its files belong to, so
// a later run can clear them after a kill.
void CConversionRunner::ClaimStatisticsId()
{
    while (QFileInfo::exists(StatisticsFileName(0)))
        m_statId = m_random.Next() & 0x7fffffff;
    QFile marker(QFileInfo(StatisticsFileName(0)).absoluteDir().filePath(QStringLiteral("pass_%1.pid").arg(m_statId)));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write(QByteArray::number(qint64(::getpid())));
}

void CConversionRunner::DeleteStatisticsFiles(int segments)
{
    for (int k = 0; k < segments; ++k) {
        const QString name = StatisticsFileName(k);
        // libx264 keeps its macroblock-tree data beside the file, and a
        // half-written pass under temporary names.
        for (const QString& path : {name, name + QStringLiteral(".mbtree"), name + QStringLiteral(".temp"),
                                    name + QStringLiteral(".mbtree.temp")})
            QFile::remove(path);
    }
    QFile::remove(QFileInfo(StatisticsFileName(0)).absoluteDir().filePath(QStringLiteral("pass_%1.pid").arg(m_statId)));
}

void CConversionRunner::RemoveStaleStatistics()
{
    const QFileInfo first(StatisticsFileName(0));
    const QDir folder(first.absolutePath());
    QStringList live;
    QStringList stale;
    for (const QString& name : folder.entryList({QStringLiteral("pass_*")}, QDir::Files)) {
        const QString id = name.section(QLatin1Char('_'), 1, 1).section(QLatin1Char('.'), 0, 0);
        if (id.isEmpty() || live.contains(id))
            continue;
        if (!stale.contains(id)) {
            QFile marker(folder.filePath(QStringLiteral("pass_%1.pid").arg(id)));
            const qint64 pid = marker.open(QIODevice::ReadOnly) ? marker.readAll().trimmed().toLongLong() : 0;
            if (IsOurProcessRunning(pid) && pid != qint64(::getpid())) {
                live << id;
                continue;
            }
            stale << id;
        }
        QFile::remove(folder.filePath(name));
    }
    if (!stale.isEmpty())
        AppLog("conversion: statistics of %i ended runs removed\n", int(stale.size()));
}

