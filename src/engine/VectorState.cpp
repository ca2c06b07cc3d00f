/*
 * Clears the upper halves of the AVX registers before each codec send and at the start of media
 * threads; on processors without x86 the clear does nothing.
 */
#include "engine/VectorState.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

// Only this function is compiled for AVX, so the rest of the file needs no AVX flag; it runs only
// after the processor check.
__attribute__((target("avx"))) void ZeroUpperHalves()
{
    _mm256_zeroupper();
}

} // namespace

void ClearUpperVectorState()
{
    // Asked once; the answer also says the system saves the AVX registers.
    static const bool s_cpuHasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (s_cpuHasAvx)
        ZeroUpperHalves();
}

#else

void ClearUpperVectorState() {}

#endif

int SendToEncoder(AVCodecContext* codec, const AVFrame* frame)
{
    ClearUpperVectorState();
    return avcodec_send_frame(codec, frame);
}

int SendToDecoder(AVCodecContext* codec, const AVPacket* packet)
{
    ClearUpperVectorState();
    return avcodec_send_packet(codec, packet);
}
