#include "engine/Scaler.h"

extern "C" {
#include <libavutil/cpu.h>
}

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <mutex>

namespace {

// libswscale's AVX2 code for the wide filters of a downscale gathers its
// pixels, which AMD's processors do slowly. libavutil says so for those it
// knows (up to Zen 3); on a Zen 5 a 1920x1080 picture took 1.65 ms to scale to
// 480x270 with the gathers and 0.95 ms without. The pictures are the same.
void AvoidSlowGathers()
{
#if defined(__x86_64__) || defined(__i386__)
    static std::once_flag once;
    std::call_once(once, [] {
        unsigned int level = 0, vendor[3] = {};
        if (!__get_cpuid(0, &level, &vendor[0], &vendor[2], &vendor[1]))
            return;
        const bool amd = vendor[0] == 0x68747541 && vendor[1] == 0x69746e65 && vendor[2] == 0x444d4163; // "AuthenticAMD"
        const int flags = av_get_cpu_flags();
        if (amd && (flags & AV_CPU_FLAG_AVX2) && !(flags & AV_CPU_FLAG_SLOW_GATHER))
            av_force_cpu_flags(flags | AV_CPU_FLAG_SLOW_GATHER);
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
