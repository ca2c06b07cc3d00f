#include "ConversionTestSupport.h"
#include "OutputProbe.h"

#include "conversion/ConversionRunner.h"
#include "conversion/MediaItem.h"
#include "conversion/OutputJob.h"
#include "engine/CodecMap.h"
#include "support/FakeDiskSpace.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString Clip(const char* name)
{
    const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(name));
    EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    return path;
}

constexpr double kPspFrame = 1001.0 / 30000.0; // seconds

struct Converted {
    CRecordingCallback callback;
    QStringList outputs;
};

// Opens the sources, builds their job with the profile and converts it.
void Convert(const QStringList& sources, const std::shared_ptr<IProfile>& profile, CRecordingCallback& callback,
             const std::function<void(COutputJob&)>& edit = {})
{
    std::vector<std::unique_ptr<CMediaItem>> items;
    COutputJob job(nullptr);
    for (const QString& source : sources) {
        items.push_back(std::make_unique<CMediaItem>(nullptr));
        ASSERT_EQ(items.back()->Open(false, source), 0) << source.toStdString();
        job.Sources().push_back(items.back().get());
    }
    if (edit)
        edit(job);
    ASSERT_EQ(job.Rebuild(false, true, true, profile, kContainerPsp), S_OK);
    CConversionRunner runner;
    runner.SetCallback(&callback);
    EXPECT_EQ(runner.Convert(job.Task()), S_OK);
}

TEST(ConversionEndToEnd, OneInputBecomesAPspFile)
{
    QTemporaryDir dir;
    CFakeDiskSpace disk;
    CRecordingCallback callback;
    callback.m_folder = dir.path();
    const QString source = Clip("clip.avi");
    const double seconds = ProbeOutput(source).videoSeconds;
    Convert({source}, ShippedPspProfile(0), callback);
    ASSERT_TRUE(callback.m_errors.isEmpty());
    ASSERT_EQ(callback.m_given.size(), 1);
    const OutputProbe probe = ProbeOutput(callback.m_given.front());
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.brand, QStringLiteral("MSNV"));
    EXPECT_EQ(probe.videoStreams, 1);
    EXPECT_EQ(probe.audioStreams, 1);
    EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(probe.width, 480);
    EXPECT_EQ(probe.height, 272);
    EXPECT_EQ(probe.sampleRate, 48000);
    EXPECT_EQ(probe.channels, 2);
    EXPECT_NEAR(probe.videoFrames, seconds / kPspFrame, 1.0);
    EXPECT_NEAR(probe.videoSeconds, seconds, kPspFrame);
    EXPECT_NEAR(probe.audioSeconds, seconds, kPspFrame);
}

} // namespace
