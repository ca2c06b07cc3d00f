/*
 * Exercises CVideoProcessor, which turns an input frame into a frame of the output format given to
 * SetOutputFormat. It fits a differing aspect either with black bars or, by the SetCropScale
 * amount, by cutting the source. CWhiteFrame feeds flat frames from its own vectors, and
 * DetailedPicture feeds a full-HD FFmpeg frame with detail everywhere. Results are read back
 * through GetPlane and GetStride, and Brightness samples 32-bit pixels. Each test configures a
 * processor before Process, and the last two compare whole pictures byte by byte: one thread
 * against several threads sharing a processor, and scalers built with the slow-gather flag against
 * those built without it.
 */
#include "engine/VideoFrame.h"
#include "engine/VideoProcessor.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// A flat white picture of our own planes, so the foreign-frame path is used.
class CWhiteFrame final : public IVideoFrame {
public:
    // The luma plane holds width*height bytes of one value, and the chroma vector is a quarter of
    // that, filled with the neutral 128. The default 235 is the top of the video luma range, so
    // the frame converts to RGB as white.
    CWhiteFrame(int width, int height, int aspectX, int aspectY, std::uint8_t luma = 235)
        : m_width(width), m_height(height), m_aspectX(aspectX), m_aspectY(aspectY),
          m_y(std::size_t(width * height), luma), m_uv(std::size_t(width * height / 4), 128)
    {
    }
    // Aspect 0:0 is passed by tests that want no aspect handling on the input side.
    CVideoStreamFormat GetFormat() const override
    {
        CVideoStreamFormat format;
        format.width = m_width;
        format.height = m_height;
        format.aspectX = m_aspectX;
        format.aspectY = m_aspectY;
        format.pixelFormat = kPixelFormatYuv420;
        return format;
    }
    const std::uint8_t* GetPlane(int index) const override
    {
        // Planes 1 and 2 both return the same vector, so U and V are one neutral buffer; any index
        // past 2 gives null.
        return index == 0 ? m_y.data() : index < 3 ? m_uv.data() : nullptr;
    }
    // Rows are packed with no padding: the luma stride is the width and the chroma stride half of
    // it, matching the quarter-sized chroma vector.
    int GetStride(int index) const override { return index == 0 ? m_width : index < 3 ? m_width / 2 : 0; }
    // A fixed, non-zero time lets the tests check that Process carries the source time into its
    // result.
    double GetTime() const override { return 120.0; }

private:
    int m_width, m_height, m_aspectX, m_aspectY;
    std::vector<std::uint8_t> m_y, m_uv;
};

// Only meaningful on 32-bit output, where each pixel takes 4 bytes. White and black are equal in
// every channel, so one byte of the pixel tells them apart.
int Brightness(const IVideoFrame& frame, int x, int y)
{
    return frame.GetPlane(0)[y * frame.GetStride(0) + x * 4 + 1]; // green byte
}

TEST(VideoProcessor, CropScaleGoesFromBordersToAFilledFrame)
{
    // 16:9 into 4:3: borders above and below at 0, none at 100.
    auto source = std::make_shared<CWhiteFrame>(320, 180, 16, 9);
    // A 320x180 source at 16:9 fitted into 160x120 at 4:3 is 160 wide and 160*9/16 = 90 high at
    // crop 0, which leaves 15 black rows above and 15 below.
    CVideoStreamFormat out;
    out.width = 160;
    out.height = 120;
    out.aspectX = 4;
    out.aspectY = 3;
    out.pixelFormat = kPixelFormatRgb32;
    struct Case {
        int crop;
        bool topBlack;
    };
    // The crop at 50 still leaves row 0 black. At 100 the source is cut at the sides until it
    // fills all 120 rows.
    for (const Case c : {Case{0, true}, Case{50, true}, Case{100, false}}) {
        SCOPED_TRACE(c.crop);
        // A fresh processor for each case, so no scaler set up for an earlier crop amount is
        // reused.
        CVideoProcessor processor;
        ASSERT_EQ(processor.SetOutputFormat(out), S_OK);
        processor.SetCropScale(c.crop);
        std::shared_ptr<IVideoFrame> result;
        ASSERT_EQ(processor.Process(source, result), S_OK);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetFormat().width, 160);
        EXPECT_EQ(result->GetFormat().height, 120);
        EXPECT_EQ(result->GetTime(), 120.0);
        // The centre is picture in every case; luma 235 comes out near 255, hence the threshold of
        // 240.
        EXPECT_GT(Brightness(*result, 80, 60), 240);
        // A green byte under 16 counts as a black bar.
        EXPECT_EQ(Brightness(*result, 80, 0) < 16, c.topBlack);
        EXPECT_GT(Brightness(*result, 0, 60), 240); // never borders at the sides here
    }
    // Without an output aspect the picture is stretched over the frame.
    out.aspectX = out.aspectY = 0;
    // With aspect 0:0 the result of SetOutputFormat is not checked; only the stretched picture
    // reaching row 0 is.
    CVideoProcessor stretch;
    stretch.SetOutputFormat(out);
    std::shared_ptr<IVideoFrame> result;
    ASSERT_EQ(stretch.Process(source, result), S_OK);
    EXPECT_GT(Brightness(*result, 80, 0), 240);
}

TEST(VideoProcessor, BarsAreBlackRightUpToThePicture)
{
    // A 4:3 picture in the PSP's frame of square pixels, 362 wide: no
    // multiple of the scaler's blocks. Every column is either bar or picture.
    auto source = std::make_shared<CWhiteFrame>(640, 480, 4, 3, 180);
    // Output aspect 480:272 on a 480x272 frame means square pixels. A 4:3 picture 272 rows high is
    // then 272*4/3 = 362.67, so 362 columns wide, leaving 59 bar columns on each side.
    CVideoStreamFormat out;
    out.width = 480;
    out.height = 272;
    out.aspectX = 480;
    out.aspectY = 272;
    out.pixelFormat = kPixelFormatYuv420;
    CVideoProcessor processor;
    ASSERT_EQ(processor.SetOutputFormat(out), S_OK);
    std::shared_ptr<IVideoFrame> result;
    ASSERT_EQ(processor.Process(source, result), S_OK);
    ASSERT_TRUE(result);
    // first and last track the span of picture columns, and pictureColumns counts them, so a bar
    // column inside the span would make the count fall short of the span.
    int first = -1, last = -1, pictureColumns = 0;
    for (int x = 0; x < 480; ++x) {
        // Row 135 lies in the middle of the 272 rows.
        const int luma = result->GetPlane(0)[135 * result->GetStride(0) + x];
        // Picture luma may drift by 2 from 180 through scaling, but a bar must be exactly 16, the
        // black of the video range. A column blended between the two fails the assertion below.
        const bool picture = std::abs(luma - 180) <= 2;
        ASSERT_TRUE(picture || luma == 16) << "column " << x << " has luma " << luma;
        for (int y : {0, 271})
            ASSERT_EQ(result->GetPlane(0)[y * result->GetStride(0) + x], luma) << "column " << x << " row " << y;
        // Chroma row 68 is the middle of the 136 chroma rows, and x/2 maps the luma column onto
        // its chroma column. Both bars and picture must stay neutral within 1.
        for (int plane : {1, 2})
            ASSERT_NEAR(result->GetPlane(plane)[68 * result->GetStride(plane) + x / 2], 128, 1) << "column " << x;
        if (!picture)
            continue;
        first = first < 0 ? x : first;
        last = x;
        ++pictureColumns;
    }
    EXPECT_EQ(pictureColumns, last - first + 1); // no bar inside the picture
    EXPECT_EQ(pictureColumns, 362);
    // The two bars may differ by at most 2 columns.
    EXPECT_NEAR(first, 479 - last, 2); // centred
}

TEST(VideoProcessor, LeavesAFrameAloneWhenNothingChangesAndRefusesNonsense)
{
    // With no output format set, Process returns S_OK and leaves result empty, which tells the
    // caller to keep the source frame.
    auto source = std::make_shared<CWhiteFrame>(64, 48, 0, 0);
    CVideoProcessor processor;
    std::shared_ptr<IVideoFrame> result;
    EXPECT_EQ(processor.Process(source, result), S_OK);
    EXPECT_FALSE(result);
    EXPECT_EQ(processor.Process(nullptr, result), E_POINTER);
    CVideoStreamFormat bad;
    bad.width = -5;
    // A negative width is refused outright.
    EXPECT_EQ(processor.SetOutputFormat(bad), E_INVALIDARG);
    // An amount over 100 is accepted and clamped, as the getter then shows 100.
    EXPECT_EQ(processor.SetCropScale(250), S_OK);
    EXPECT_EQ(processor.GetCropScale(), 100);
}

// Two frames that are alive at once must never share a pixel buffer. A released frame's buffer
// comes back for the next Process, and the held frame keeps its pixels through all of it.
TEST(VideoProcessor, ReusesTheBuffersOfReleasedFramesButNeverOfHeldOnes)
{
    CVideoProcessor processor;
    CVideoStreamFormat rgb;
    rgb.width = 64;
    rgb.height = 48;
    rgb.pixelFormat = kPixelFormatRgb32;
    ASSERT_EQ(processor.SetOutputFormat(rgb), S_OK);
    auto white = std::make_shared<CWhiteFrame>(64, 48, 0, 0);
    auto black = std::make_shared<CWhiteFrame>(64, 48, 0, 0, 16);
    std::shared_ptr<IVideoFrame> held, next;
    ASSERT_EQ(processor.Process(white, held), S_OK);
    ASSERT_EQ(processor.Process(black, next), S_OK);
    // held is still alive, so the second frame needs a buffer of its own.
    EXPECT_NE(next->GetPlane(0), held->GetPlane(0));
    const std::uint8_t* released = next->GetPlane(0);
    next.reset();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(processor.Process(black, next), S_OK);
        // Pointer equality shows that the buffer freed by next.reset() is handed out again, in
        // each of the three rounds.
        EXPECT_EQ(next->GetPlane(0), released);
        EXPECT_LT(Brightness(*next, 10, 10), 10);
        next.reset();
    }
    // Three black frames went through the released buffer, yet the held frame is still white.
    EXPECT_GT(Brightness(*held, 10, 10), 245);
    // A new size gets buffers of its own; the held frame stays as it was.
    rgb.width = 32;
    rgb.height = 24;
    ASSERT_EQ(processor.SetOutputFormat(rgb), S_OK);
    ASSERT_EQ(processor.Process(black, next), S_OK);
    EXPECT_EQ(next->GetFormat().width, 32);
    EXPECT_LT(Brightness(*next, 10, 10), 10);
    // The held frame keeps its 64x48 size: pixel (63,47) is its last one, and it is still white
    // after the switch to 32x24.
    EXPECT_GT(Brightness(*held, 63, 47), 245);
}

} // namespace

namespace {

// A full HD picture with detail everywhere, so that every filter tap counts.
std::shared_ptr<IVideoFrame> DetailedPicture()
{
    // Alignment 0 lets av_frame_get_buffer choose the padding, so each write below indexes rows by
    // linesize rather than by width.
    FramePtr source(av_frame_alloc());
    source->width = 1920;
    source->height = 1080;
    source->format = AV_PIX_FMT_YUV420P;
    if (av_frame_get_buffer(source.get(), 0) < 0)
        return nullptr;
    // Plane 0 is 1920x1080 and the two chroma planes are 960x540. The XOR of x*y with a ramp gives
    // values that change from pixel to pixel across the whole picture.
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? 540 : 1080;
        const int columns = plane ? 960 : 1920;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x)
                source->data[plane][y * source->linesize[plane] + x] = std::uint8_t((x * 7 + y * 13 + plane * 50) ^ (x * y));
        }
    }
    return std::make_shared<CVideoFrame>(source.get(), 40.0, 16, 9);
}

// One output setup: frame size, output aspect, crop amount and pixel format.
struct ScaleCase {
    int width, height, aspectX, aspectY, crop;
    std::int32_t pixelFormat;
};
// Bars above and below; the source cut at the sides; 32-bit pixels between bars at the sides.
const ScaleCase kScaleCases[] = {{480, 272, 480, 272, 0, kPixelFormatYuv420},
                                 {480, 272, 4, 3, 100, kPixelFormatYuv420},
                                 {640, 480, 4, 3, 50, kPixelFormatRgb32}};

// ASSERT_EQ in a void helper returns only from the helper, so the caller goes on and the failure
// is still recorded for the test.
void Configure(CVideoProcessor& processor, const ScaleCase& c)
{
    CVideoStreamFormat out;
    out.width = c.width;
    out.height = c.height;
    out.aspectX = c.aspectX;
    out.aspectY = c.aspectY;
    out.pixelFormat = c.pixelFormat;
    ASSERT_EQ(processor.SetOutputFormat(out), S_OK);
    processor.SetCropScale(c.crop);
}

// Sizes come from the case, not from the frames: one plane of width*4 bytes for 32-bit output,
// otherwise three planes with half-width, half-height chroma. Rows are compared one at a time so
// stride padding past the picture is ignored.
void ExpectSamePicture(const IVideoFrame& one, const IVideoFrame& other, const ScaleCase& c)
{
    const int planes = c.pixelFormat == kPixelFormatRgb32 ? 1 : 3;
    for (int plane = 0; plane < planes; ++plane) {
        const int rows = plane ? c.height / 2 : c.height;
        const int bytes = c.pixelFormat == kPixelFormatRgb32 ? c.width * 4 : plane ? c.width / 2 : c.width;
        for (int y = 0; y < rows; ++y) {
            ASSERT_EQ(std::memcmp(one.GetPlane(plane) + y * one.GetStride(plane),
                                  other.GetPlane(plane) + y * other.GetStride(plane), std::size_t(bytes)),
                      0)
                << "plane " << plane << " row " << y;
        }
    }
}

} // namespace

// Several threads scale pictures with one processor at once, as the
// conversion's scalers do: each picture is the one a single thread makes,
// wherever the source is cut and the bars go.
TEST(VideoProcessor, PicturesScaledOnSeveralThreadsAtOnceAreThoseOfOneThread)
{
    const std::shared_ptr<IVideoFrame> input = DetailedPicture();
    ASSERT_TRUE(input);
    for (const ScaleCase& c : kScaleCases) {
        // Width*1000+crop keeps the three cases apart, for example 480*1000+100 = 480100.
        SCOPED_TRACE(c.width * 1000 + c.crop);
        std::shared_ptr<IVideoFrame> alone;
        {
            CVideoProcessor processor;
            Configure(processor, c);
            ASSERT_EQ(processor.Process(input, alone), S_OK);
        }
        CVideoProcessor shared;
        Configure(shared, c);
        constexpr int kThreads = 4;
        constexpr int kPictures = 6; // each: later ones go through scalers kept from earlier ones
        // Thread t writes only slots t*6 to t*6+5 of results and outcomes, so the vectors need no
        // lock. outcomes starts at E_FAIL so that a slot never written shows up as a failure.
        std::vector<std::shared_ptr<IVideoFrame>> results(kThreads * kPictures);
        std::vector<HRESULT> outcomes(results.size(), E_FAIL);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop variable changes while the threads run.
            threads.emplace_back([&, t] {
                for (std::size_t i = std::size_t(t * kPictures); i < std::size_t((t + 1) * kPictures); ++i)
                    outcomes[i] = shared.Process(input, results[i]);
            });
        }
        // Every thread is joined before any slot is read.
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t r = 0; r < results.size(); ++r) {
            SCOPED_TRACE(r);
            ASSERT_EQ(outcomes[r], S_OK);
            ASSERT_TRUE(results[r]);
            ExpectSamePicture(*alone, *results[r], c);
        }
    }
}

// The scalers leave libswscale's gathering vector code aside on processors
// that gather slowly: the pictures must be those the other code makes.
TEST(VideoProcessor, PicturesAreTheSameWithOrWithoutGatheringVectorCode)
{
    const int flags = av_get_cpu_flags();
    // Without AVX2 there is no gathering code to switch, so both runs would take the same path.
    if (!(flags & AV_CPU_FLAG_AVX2))
        GTEST_SKIP() << "this processor has no AVX2, so no gathering code";
    const std::shared_ptr<IVideoFrame> input = DetailedPicture();
    ASSERT_TRUE(input);
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.width * 1000 + c.crop);
        std::shared_ptr<IVideoFrame> results[2];
        for (int slow : {0, 1}) {
            // Index 0 is made with the slow-gather flag cleared and index 1 with it set. The
            // processor is created after the flags are forced, so its scalers are built under
            // them.
            av_force_cpu_flags(slow ? flags | AV_CPU_FLAG_SLOW_GATHER : flags & ~AV_CPU_FLAG_SLOW_GATHER);
            CVideoProcessor processor; // scalers made under these flags
            Configure(processor, c);
            EXPECT_EQ(processor.Process(input, results[slow]), S_OK);
        }
        // The real flags are restored before the assertions, so a failure here cannot leave later
        // tests running with forced flags.
        av_force_cpu_flags(flags);
        ASSERT_TRUE(results[0] && results[1]);
        ExpectSamePicture(*results[0], *results[1], c);
    }
}
