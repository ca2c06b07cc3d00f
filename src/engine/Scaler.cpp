#include "engine/Scaler.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <ctime>
#include <mutex>

namespace {

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The least time, over a few alternate rounds, that a 4:1 downscale of
// 960x540 takes with each set of processor flags (the scalers are made under
// them); zero where a scaler or a picture cannot be made.
void TimeWideDownscales(const int (&flags)[2], double (&seconds)[2])
{
    SwsPtr scalers[2];
    for (int i = 0; i < 2; ++i) {
        av_force_cpu_flags(flags[i]);
        scalers[i].reset(sws_getContext(960, 540, AV_PIX_FMT_YUV420P, 240, 135, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr));
    }
    std::uint8_t* src[4] = {};
    std::uint8_t* dst[4] = {};
    int srcStride[4] = {};
    int dstStride[4] = {};
    const bool pictures = av_image_alloc(src, srcStride, 960, 540, AV_PIX_FMT_YUV420P, 64) >= 0
        && av_image_alloc(dst, dstStride, 240, 135, AV_PIX_FMT_YUV420P, 64) >= 0;
    seconds[0] = seconds[1] = 0;
    if (pictures && scalers[0] && scalers[1]) {
        const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, 960, 540, 64);
        for (int i = 0; i < bytes; ++i)
            src[0][i] = std::uint8_t(unsigned(i) * 7919u >> 3); // detail, so no plane is flat
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 2; ++i) {
                const double start = ThreadSeconds();
                sws_scale(scalers[i].get(), src, srcStride, 0, 540, dst, dstStride);
                const double took = ThreadSeconds() - start;
                seconds[i] = round == 0 ? took : std::min(seconds[i], took);
            }
        }
    }
    av_freep(&src[0]);
    av_freep(&dst[0]);
}

// libswscale's AVX2 code for the wide filters of a downscale gathers its
// pixels, which many processors do slowly without libavutil knowing it: AMD's
// up to Zen 5 (a 1920x1080 picture took 1.65 ms to scale to 480x270 with the
// gathers, 0.95 ms without) and Intel's Cascade Lake Xeons (6.5 ms against
// 3.9 ms). The pictures are the same, so the first scaler times both codes
// once and the faster one stays.
void AvoidSlowGathers()
{
#if defined(__x86_64__) || defined(__i386__)
    static std::once_flag once;
    std::call_once(once, [] {
        const int flags = av_get_cpu_flags();
        if (!(flags & AV_CPU_FLAG_AVX2) || (flags & AV_CPU_FLAG_SLOW_GATHER))
            return;
        double seconds[2] = {};
        TimeWideDownscales({flags, flags | AV_CPU_FLAG_SLOW_GATHER}, seconds);
        av_force_cpu_flags(seconds[1] > 0 && seconds[1] < seconds[0] ? flags | AV_CPU_FLAG_SLOW_GATHER : flags);
    });
#endif
}

} // namespace

SwsContext* CachedScaler(SwsContext* old, int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                         AVPixelFormat dstFormat, int flags)
{
    AvoidSlowGathers();
    return sws_getCachedContext(old, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, nullptr, nullptr, nullptr);
}
