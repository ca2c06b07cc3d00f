#include "engine/ConversionTask.h"

#include "engine/MediaBuffer.h"
#include "engine/VectorState.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <chrono>

// The conversion's pictures read ahead: decoded on one thread, scaled on a
// few others, handed to the run in order.

namespace {

// Pictures decoded and scaled before they are asked for: a few of a large
// picture, more of a small one, and always one. Each decoded picture held also
// keeps a buffer of the decoder's pool; more than this gained no speed. The
// writer queues a few scaled pictures of its own for its encoding thread.
constexpr std::size_t kReadAheadBytes = 2 << 20;
constexpr std::size_t kDecodedAheadBytes = 4 << 20;
constexpr double kHeldEpsilon = 0.001;                 // ms
constexpr auto kWaitSlice = std::chrono::milliseconds(10); // a wait for the read-ahead looks at the stop this often

// Threads that scale pictures, a whole one each: with one, scaling a 1080p
// source takes longer than decoding it on the decoder's threads, and the run
// waits for it. Pictures, not slices of one, so that a thread the system puts
// aside for a moment holds up only its own picture.
int ScaleThreads()
{
    return std::clamp(av_cpu_count() / 4, 1, 3);
}

// About the bytes of a sample's picture: planes of 4:2:0 or less.
std::size_t PictureBytes(const IMediaSample& sample)
{
    const std::shared_ptr<IVideoFrame> frame = sample.GetVideoFrame();
    if (!frame)
        return 0;
    return std::size_t(std::max(0, frame->GetStride(0))) * std::size_t(std::max(0, frame->GetFormat().height)) * 3 / 2;
}

} // namespace

void CConversionTask::StartReadAhead()
{
    if (m_decoder.joinable())
        return;
    m_stop = false;
    m_decoded.clear();
    m_ahead.clear();
    m_decodedBytes = m_aheadBytes = 0;
    m_scaledLast = false;
    m_decoder = MediaThread([this] { DecodeLoop(); });
    for (int i = ScaleThreads(); i > 0; --i)
        m_scalers.push_back(MediaThread([this] { ScaleLoop(); }));
}

void CConversionTask::StopReadAhead()
{
    if (!m_decoder.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_decoder.join();
    for (std::thread& scaler : m_scalers)
        scaler.join();
    m_scalers.clear();
    m_decoded.clear();
    m_ahead.clear();
    m_decodedBytes = m_aheadBytes = 0;
    m_stop = false;
}

void CConversionTask::DecodeLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_decoded.empty() || m_decodedBytes < kDecodedAheadBytes; });
            if (m_stop)
                return;
        }
        ReadAheadItem item{S_OK, nullptr, -1, nullptr};
        try {
            item.hr = ReadNextVideo(item.sample, item.segmentId, item.processor, item.held);
        } catch (...) {
            item.hr = E_FAIL;
        }
        const bool last = item.hr != S_OK;
        item.bytes = item.sample ? PictureBytes(*item.sample) : 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_decodedBytes += item.bytes;
            m_decoded.push_back(std::move(item));
        }
        m_changed.notify_all();
        if (last)
            return;
    }
}

void CConversionTask::ScaleLoop()
{
    for (;;) {
        ReadAheadItem item{S_OK, nullptr, -1, nullptr};
        ReadAheadItem* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stop || m_scaledLast
                    || (!m_decoded.empty() && (m_ahead.empty() || m_aheadBytes < kReadAheadBytes));
            });
            if (m_stop || m_scaledLast)
                return;
            item = std::move(m_decoded.front());
            m_decoded.pop_front();
            m_decodedBytes -= item.bytes;
            // Its place in the order; the reader waits for it there. Adding
            // to either end of a deque leaves its items where they are.
            m_ahead.push_back({S_OK, nullptr, -1, nullptr, 0, false});
            slot = &m_ahead.back();
        }
        m_changed.notify_all();
        if (item.hr == S_OK && item.processor) {
            try {
                const std::shared_ptr<IVideoFrame> frame = item.sample->GetVideoFrame();
                std::shared_ptr<IVideoFrame> processed;
                if (frame) {
                    item.hr = item.processor->Process(frame, processed);
                    if (processed) {
                        auto buffer = std::make_shared<CMediaBuffer>(processed);
                        buffer->SetStart(item.sample->GetStart());
                        buffer->SetDuration(item.sample->GetDuration());
                        buffer->SetEnd(item.sample->GetEnd());
                        item.sample = buffer;
                    }
                }
            } catch (...) {
                item.hr = E_FAIL;
            }
            if (FAILED(item.hr))
                item.sample.reset();
        }
        item.bytes = item.sample ? PictureBytes(*item.sample) : 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_aheadBytes += item.bytes;
            *slot = std::move(item);
            m_scaledLast = m_scaledLast || slot->hr != S_OK; // the end, or a failure that ends the reading
        }
        m_changed.notify_all();
    }
}

HRESULT CConversionTask::ReadVideoSample(std::shared_ptr<IMediaSample>& sample)
{
    sample.reset();
    if (!VideoStream())
        return E_FAIL;
    StartReadAhead();
    ReadAheadItem item{S_OK, nullptr, -1, nullptr};
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto ready = [this] { return !m_ahead.empty() && m_ahead.front().ready; };
        while (!m_changed.wait_for(lock, kWaitSlice, ready)) {
            // The run's own thread keeps its window alive while the decoder works.
            if (m_interrupt) {
                lock.unlock();
                const bool stop = m_interrupt->Waiting();
                lock.lock();
                if (stop && !ready())
                    return E_ABORT;
            }
        }
        item = std::move(m_ahead.front());
        m_ahead.pop_front();
        m_aheadBytes -= item.bytes;
    }
    m_changed.notify_all();
    // The source's sound has ended by the time the held picture begins: its
    // pictures and sound both ended early, in a file cut short, and there is
    // nothing to hold the picture for.
    if (item.hr == S_OK && item.held && item.sample && item.sample->GetStart() >= m_soundEnd.load() - kHeldEpsilon) {
        item.hr = S_FALSE;
        item.sample.reset();
    }
    if (item.hr != S_OK) {
        // The end (or a failure) stays the answer until the next restart.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ahead.push_front({item.hr, nullptr, -1, nullptr});
        m_currentVideoSegment = -1;
        return item.hr;
    }
    sample = item.sample;
    m_currentVideoSegment = item.segmentId;
    m_videoPosition = sample->GetEnd();
    return S_OK;
}

