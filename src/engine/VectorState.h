#pragma once

#include <thread>
#include <utility>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Clears the upper halves of the AVX registers on the calling thread (one
// vzeroupper where the CPU has AVX; nothing elsewhere). A thread starts with
// the state of the one that made it, and while the upper halves are dirty,
// many CPUs run legacy SSE code (LAME, most of FFmpeg's C code) at about half
// speed. Media threads start through MediaThread, and frames and packets
// reach the codecs through SendToEncoder and SendToDecoder, so that every
// codec call finds the state clean.
void ClearUpperVectorState();

// avcodec_send_frame and avcodec_send_packet on a clean upper vector state.
int SendToEncoder(AVCodecContext* codec, const AVFrame* frame);
int SendToDecoder(AVCodecContext* codec, const AVPacket* packet);

// A thread that runs work on a clean upper vector state, whatever the state
// of the thread that starts it.
template <class Work>
std::thread MediaThread(Work work)
{
    return std::thread([work = std::move(work)]() mutable {
        ClearUpperVectorState();
        work();
    });
}
