#pragma once

#include "engine/FFmpegPtr.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Encodes a writer's pictures on a thread of its own, in the order given, so
// that the run's thread reads and encodes the sound meanwhile instead of
// waiting for the video encoder. The packets wait for the writer, which muxes
// them on its own thread: the muxer orders the streams' packets by time, so
// the file is the same whatever the threads' timing.
class CVideoEncodeThread {
public:
    struct Encoded {
        PacketPtr packet;
        QByteArray stats; // the encoder's first-pass statistics for it, when asked for
    };

    // The codec is the thread's alone until Finish or Stop has returned.
    CVideoEncodeThread(AVCodecContext* codec, bool stats);
    ~CVideoEncodeThread();
    CVideoEncodeThread(const CVideoEncodeThread&) = delete;
    CVideoEncodeThread& operator=(const CVideoEncodeThread&) = delete;

    // Queues a picture, waiting while a few wait already; waiting is called
    // between looks. The encoder's failure (an FFmpeg error) once it failed.
    int Add(FramePtr frame, const std::function<void()>& waiting);
    // The packets made so far, in order, onto the end of packets.
    void Take(std::deque<Encoded>& packets);
    // Encodes what is queued and ends the thread; its failure, or 0.
    int Finish(const std::function<void()>& waiting);
    // Ends the thread; the pictures still queued are left out.
    void Stop();

private:
    void Run();
    int Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
             const std::function<void()>& waiting);

    AVCodecContext* m_codec;
    bool m_stats;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<FramePtr> m_frames;
    std::deque<Encoded> m_packets;
    bool m_busy = false;   // a picture is with the encoder
    bool m_finish = false; // no more pictures come
    bool m_stop = false;
    int m_error = 0;
};
