/*
 * Runs a video encoder on a worker thread that is fed through a small queue under one mutex, with
 * one condition variable waking both sides on every change. Add pushes pictures; the worker sends
 * each one to the codec and moves the packets it receives into m_packets, which Take drains.
 * Finish lets the queue empty and then joins; Stop drops the queue and joins. The first hard error
 * is kept in m_error, empties the queue and ends the worker, and Add returns it from then on.
 */
#include "engine/VideoEncodeThread.h"

#include "engine/VectorState.h"

#include <chrono>

namespace {

// Pictures queued for the encoder: enough to ride out the sound's turns, few
// enough that the frames they hold cost little.
constexpr std::size_t kQueuedPictures = 4;
constexpr auto kEncodeWaitSlice = std::chrono::milliseconds(10); // a wait calls the caller's hook this often

} // namespace

CVideoEncodeThread::CVideoEncodeThread(AVCodecContext* codec, bool stats) : m_codec(codec), m_stats(stats)
{
    // Started in the body, after every member exists, because the worker locks m_mutex at once.
    m_thread = MediaThread([this] { Run(); });
}

CVideoEncodeThread::~CVideoEncodeThread()
{
    // Destruction drops any pictures still queued instead of encoding them.
    Stop();
}

int CVideoEncodeThread::Wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                             const std::function<void()>& waiting)
{
    // wait_for with a predicate returns false only on a timeout with done still false, so waiting
    // runs once per 10 ms slice.
    while (!m_changed.wait_for(lock, kEncodeWaitSlice, done)) {
        if (waiting) {
            // The lock is released around the hook so that the worker can move on while the hook
            // runs.
            lock.unlock();
            waiting();
            lock.lock();
        }
    }
    return m_error;
}

int CVideoEncodeThread::Add(FramePtr frame, const std::function<void()>& waiting)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        return AVERROR(EINVAL);
    // At most four pictures wait; an error already kept returns before the picture is queued.
    const int error = Wait(lock, [this] { return m_error < 0 || m_frames.size() < kQueuedPictures; }, waiting);
    if (error < 0)
        return error;
    m_frames.push_back(std::move(frame));
    lock.unlock();
    m_changed.notify_all();
    return 0;
}

void CVideoEncodeThread::Take(std::deque<Encoded>& packets)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Encoded& encoded : m_packets)
        packets.push_back(std::move(encoded));
    m_packets.clear();
}

int CVideoEncodeThread::Finish(const std::function<void()>& waiting)
{
    // Already finished or stopped: only the kept error is left to report.
    if (!m_thread.joinable())
        return m_error;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finish = true;
        m_changed.notify_all();
        // m_busy covers the picture taken off the queue but still in the codec; after an error the
        // queue is emptied and m_busy is false, so this returns too.
        Wait(lock, [this] { return m_frames.empty() && !m_busy; }, waiting);
    }
    // Joined outside the lock. No end-of-stream frame is sent here; the codec is the caller's
    // again once this returns.
    m_thread.join();
    return m_error;
}

void CVideoEncodeThread::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // The queue is emptied under the lock, so the worker sees m_stop and never takes another
        // picture.
        m_frames.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void CVideoEncodeThread::Run()
{
    PacketPtr packet(av_packet_alloc());
    for (;;) {
        FramePtr frame;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_finish || !m_frames.empty(); });
            // Stop returns at once; Finish returns only when the queue is empty, so pictures
            // queued before it are still encoded.
            if (m_stop || m_frames.empty())
                return;
            frame = std::move(m_frames.front());
            m_frames.pop_front();
            // Set under the same lock as the pop, so Finish never sees an empty queue while this
            // picture is in the codec.
            m_busy = true;
        }
        // Wakes an Add that may be waiting for the room just made.
        m_changed.notify_all();
        // A failed packet allocation becomes ENOMEM here, before the picture reaches the codec.
        int error = packet ? SendToEncoder(m_codec, frame.get()) : AVERROR(ENOMEM);
        frame.reset();
        std::deque<Encoded> made;
        // Takes every packet the picture released; EAGAIN ends the loop as the codec's normal
        // request for more input.
        while (error >= 0) {
            error = avcodec_receive_packet(m_codec, packet.get());
            if (error < 0)
                break;
            Encoded encoded;
            // stats_out is read right after each packet, so each Encoded carries the statistics
            // current at that packet.
            if (m_stats && m_codec->stats_out)
                encoded.stats = m_codec->stats_out;
            encoded.packet.reset(av_packet_alloc());
            if (!encoded.packet) {
                error = AVERROR(ENOMEM);
                break;
            }
            // packet is reused for the next receive, so its contents move into a packet of their
            // own.
            av_packet_move_ref(encoded.packet.get(), packet.get());
            made.push_back(std::move(encoded));
        }
        {
            // The packets join the shared list in one batch under the lock, keeping the encoder's
            // order.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Encoded& encoded : made)
                m_packets.push_back(std::move(encoded));
            m_busy = false;
            // EAGAIN and EOF are the codec's normal ends. Any other error is kept and the queue is
            // emptied, so that waiting Add and Finish calls wake.
            if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_EOF) {
                m_error = error;
                m_frames.clear();
            }
        }
        m_changed.notify_all();
        // Only the worker writes m_error.
        if (m_error < 0)
            return;
    }
}
