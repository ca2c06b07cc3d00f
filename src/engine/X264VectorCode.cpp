#include "engine/X264VectorCode.h"

extern "C" {
#include <libavutil/cpu.h>
}

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// Skylake-SP and -X, Cascade Lake and Cooper Lake share this model number.
constexpr int kSkylakeServerModel = 0x55;

int IntelFamilySixModel()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return 0;
    const bool intel = b == 0x756e6547 && d == 0x49656e69 && c == 0x6c65746e; // "GenuineIntel"
    if (!intel || !__get_cpuid(1, &a, &b, &c, &d) || ((a >> 8) & 0xf) != 6)
        return 0;
    return int(((a >> 4) & 0xf) | ((a >> 12) & 0xf0));
#else
    return 0;
#endif
}

} // namespace

// These Xeons lower the clock of a core that runs AVX-512 code, and every
// stage of a conversion that shares the core slows with it. With libx264's
// AVX-512 code left out (its AVX2 code in its place), a 1080p H.264 -> PSP
// conversion here took 60-62 s of CPU instead of 70-75 s, with the same
// PSNR. Later processors pay little for AVX-512 and keep libx264's choice.
QString X264VectorCodeFor(int cpuFlags, int intelModel)
{
    if (!(cpuFlags & AV_CPU_FLAG_AVX512) || intelModel != kSkylakeServerModel)
        return {};
    // Every level up to AVX2, as libx264 names them; each processor with
    // AVX-512 has all of them.
    return QStringLiteral("MMX2,SSE2Fast,SSSE3,SSE4.2,AVX,FMA3,BMI2,AVX2");
}

QString X264VectorCode()
{
    static const QString code = X264VectorCodeFor(av_get_cpu_flags(), IntelFamilySixModel());
    return code;
}
