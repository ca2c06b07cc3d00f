// The state of the upper halves of the AVX registers as each call into
// FFmpeg's encoders and decoders finds it. This binary is linked with
// --wrap for avcodec_send_frame and avcodec_send_packet, so every call the
// engine makes passes through the counters below before FFmpeg sees it.
#include "engine/CodecMap.h"
#include "engine/ConversionTask.h"
#include "engine/MediaFile.h"
#include "engine/MediaWriter.h"
#include "engine/ProfileComponents.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

struct Calls {
    std::atomic<int> all{0};
    std::atomic<int> dirty{0};
};

std::atomic<bool> s_counting{false};
Calls s_frames;  // into encoders
Calls s_packets; // into decoders

#if defined(__x86_64__)

// XGETBV with ECX = 1 tells which register states are in use; only some CPUs answer it.
bool CanReadUpperState()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__builtin_cpu_supports("avx") || !__get_cpuid_count(0xd, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
}

bool UpperStateDirty()
{
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
}

// Ones in every upper half. Some CPUs count the state clean again once each
// upper half holds zeros, and any VEX instruction zeroes the upper half of the
// register it writes: with all sixteen set, only a clear cleans it, as on the
// CPUs that count any 256-bit write dirty.
void DirtyUpperState()
{
    __asm__ volatile(".irp r, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n"
                     "vcmpps $15, %%ymm\\r, %%ymm\\r, %%ymm\\r\n"
                     ".endr"
                     :
                     :
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10",
                       "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

#else

bool CanReadUpperState() { return false; }
bool UpperStateDirty() { return false; }
void DirtyUpperState() {}

#endif

// Only while counting: XGETBV with ECX = 1 faults where the CPU does not answer it.
void Count(Calls& calls)
{
    if (!s_counting)
        return;
    const bool dirty = UpperStateDirty();
    ++calls.all;
    if (dirty)
        ++calls.dirty;
}

struct SoundExportCase {
    const char* name;
    std::int32_t container;
    AudioFormatClass format;
    std::int32_t codecId;
    const char* file;
};
const SoundExportCase kSoundExportCases[] = {
    {"MP3 through LAME", kContainerMp3, AudioFormatClass::Mp3, 86017, "out.mp3"},
    {"M4A through FFmpeg's AAC", kContainerM4v, AudioFormatClass::Aac, 86018, "out.m4a"},
};

// The sound of a clip written as the converter writes a file of sound alone:
// read from the task in half seconds, written to a writer that knows the
// length. The upper halves are made dirty where the writing starts, as the
// window thread's may be after Qt's own code has run; `dirtied` says whether
// they were.
void ExportSound(const SoundExportCase& c, const QString& source, const QString& output, bool& dirtied)
{
    auto file = std::make_shared<CMediaFile>();
    ASSERT_EQ(file->Open(source), S_OK);
    auto audio = CreateAudioFormatComponent(c.format);
    audio->SetCodecId(c.codecId);
    audio->SetSampleRate(48000);
    audio->SetChannels(2);
    audio->SetBitrate(128000);
    auto profile = CreateProfileComponent();
    profile->AddStream(audio);
    CConversionTask task;
    task.SetProfile(profile);
    std::int32_t id = 0;
    const double duration = file->GetAudioDuration();
    ASSERT_EQ(task.AddAudioSegment(0, file, duration, id), S_OK);
    CAudioStreamFormat format;
    format.sampleRate = 48000;
    format.channels = 2;
    task.SetAudioOutputFormat(format);
    ASSERT_EQ(task.Prepare(), S_OK);

    CMediaWriter writer;
    ASSERT_EQ(writer.SetContainerType(c.container), S_OK);
    ASSERT_EQ(writer.SetProfile(task.GetProfile()), S_OK);
    writer.SetProperty(QStringLiteral("ExpectedDuration"), duration);
    ASSERT_EQ(writer.BeginWrite(output), S_OK);
    DirtyUpperState();
    dirtied = UpperStateDirty();
    s_counting = true;
    std::shared_ptr<IMediaSample> sample;
    while (task.ReadAudioSample(500.0, sample) == S_OK)
        ASSERT_EQ(writer.WriteAudioSample(sample), S_OK);
    ASSERT_EQ(writer.Close(), S_OK);
    s_counting = false;
}

} // namespace

extern "C" int __real_avcodec_send_frame(AVCodecContext* context, const AVFrame* frame);
extern "C" int __real_avcodec_send_packet(AVCodecContext* context, const AVPacket* packet);

extern "C" int __wrap_avcodec_send_frame(AVCodecContext* context, const AVFrame* frame)
{
    Count(s_frames);
    return __real_avcodec_send_frame(context, frame);
}

extern "C" int __wrap_avcodec_send_packet(AVCodecContext* context, const AVPacket* packet)
{
    Count(s_packets);
    return __real_avcodec_send_packet(context, packet);
}

// A thread whose upper halves are dirty exports sound: the encoders, on
// threads of their own, and the source's decoder find them clean at every call.
TEST(UpperVectorState, EveryCodecCallOfASoundExportFindsItClean)
{
    if (!CanReadUpperState())
        GTEST_SKIP() << "this CPU does not tell the state of its upper vector halves";
    const QString source = CMediaFixtures::Instance().Clip(QStringLiteral("clip.avi"));
    ASSERT_FALSE(source.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    QTemporaryDir dir;
    for (const auto& c : kSoundExportCases) {
        SCOPED_TRACE(c.name);
        s_frames.all = s_frames.dirty = 0;
        s_packets.all = s_packets.dirty = 0;
        bool dirtied = false;
        std::thread exporter([&] { ExportSound(c, source, dir.filePath(QString::fromLatin1(c.file)), dirtied); });
        exporter.join();
        s_counting = false;
        ASSERT_TRUE(dirtied);
        EXPECT_GT(s_frames.all, 0);
        EXPECT_EQ(s_frames.dirty, 0) << "of " << s_frames.all << " calls into the encoders";
        EXPECT_GT(s_packets.all, 0);
        EXPECT_EQ(s_packets.dirty, 0) << "of " << s_packets.all << " calls into the decoder";
    }
}
