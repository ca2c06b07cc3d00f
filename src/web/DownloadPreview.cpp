#include "web/DownloadPreview.h"

#include "web/WebTask.h"

#include "conversion/MediaItem.h"
#include "engine/MediaInterfaces.h"
#include "framework/Formatting.h"
#include "player/MediaPlayerInterfaces.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace {

// Closer than this to the end of what was opened, the file is read again.
constexpr double kNearEndMs = 2000.0;
// After reading again, playing goes on only with this much ahead of it.
constexpr double kPlayAheadMs = 2500.0;
// A pause for data ends once the bytes of this many seconds of the stream
// lie beyond the thumb.
constexpr qint64 kBufferSeconds = 6;
// The stream's rates when its tracks do not tell them.
constexpr qint64 kFallbackVideoBitrate = 400000;
constexpr qint64 kFallbackAudioBitrate = 128000;

double VideoDuration(const CWebTask* task)
{
    CMediaItem* item = task ? task->MediaItem() : nullptr;
    if (!item || item->VideoTracks().empty())
        return 0.0;
    const auto& tracks = item->VideoTracks();
    const std::size_t index = static_cast<std::size_t>(std::max(0, item->SelectedVideoStream()));
    return tracks[std::min(index, tracks.size() - 1)]->m_duration;
}

// The stream's bytes per second, from its tracks' rates.
qint64 BytesPerSecond(CMediaItem* item)
{
    qint64 video = 0;
    qint64 audio = 0;
    if (item) {
        for (const auto& track : item->VideoTracks())
            video += track->m_bitrate;
        for (const auto& track : item->AudioTracks())
            audio += track->m_bitrate;
    }
    return ((video ? video : kFallbackVideoBitrate) + (audio ? audio : kFallbackAudioBitrate)) / 8;
}

// A play finds an MP4 file's true length once more of it has come: the
// task takes it, with the picture's size.
bool TakeLength(CWebTask* task, CMediaItem* item)
{
    QVariant total;
    if (task->StreamType() != 2 || !item->MediaFile() ||
        item->MediaFile()->GetProperty(QStringLiteral("TotalDuration"), total) < 0 || !total.isValid())
        return false;
    const int seconds = static_cast<int>(total.toDouble() * 0.001);
    if (seconds == task->Duration())
        return false;
    if (!item->VideoTracks().empty()) {
        const auto& track = item->VideoTracks().front();
        task->SetWidth(track->m_width);
        task->SetHeight(track->m_height);
    }
    task->SetDuration(seconds);
    return true;
}

// A file that came whole, or stopped, whose length the download did not
// learn (only FLV heads tell it): the opened file tells it now.
bool LearnLength(CWebTask* task, CMediaItem* item)
{
    if (task->Duration() > 0 || task->State() == WebTaskState::Downloading)
        return false;
    if (TakeLength(task, item))
        return true;
    if (item->VideoTracks().empty())
        return false;
    const auto& track = item->VideoTracks().front();
    const int seconds = static_cast<int>(track->m_duration * 0.001);
    if (seconds <= 0)
        return false;
    task->SetWidth(track->m_width);
    task->SetHeight(track->m_height);
    task->SetDuration(seconds);
    return true;
}

} // namespace

CDownloadPreview::CDownloadPreview(IMediaPlayer* player) : m_player(player) {}

CDownloadPreview::~CDownloadPreview() { Open(nullptr); }

CRefPtr<CWebTask> CDownloadPreview::Task() const { return m_task; }

bool CDownloadPreview::Shows(const CWebTask* task) const { return task && task == m_task; }

int CDownloadPreview::ToSlider(qint64 bytes) const
{
    return static_cast<int>(std::clamp<qint64>(bytes / m_bytesPerStep, 0, INT_MAX));
}

qint64 CDownloadPreview::BytesAt(int sliderPos) const { return qint64(std::max(0, sliderPos)) * m_bytesPerStep; }

void CDownloadPreview::OnEndOfMedia()
{
    // The data ran out before the file ends (an MP4 file whose index came
    // first tells its whole length): a wait for the download, not the end.
    if (m_task && m_task->State() == WebTaskState::Downloading) {
        m_state = State::WaitingForData;
        return;
    }
    m_showsPause = false;
}

void CDownloadPreview::ResetBar()
{
    m_bar = Bar();
    m_time = QStringLiteral("00:00/00:00");
}

void CDownloadPreview::SetTime(double ms, const CWebTask* task)
{
    m_time = FormatDuration(static_cast<qint64>(ms), false, false) + QLatin1Char('/') +
             FormatDuration(static_cast<qint64>(task->Duration()) * 1000, false, false);
}

void CDownloadPreview::Open(CWebTask* task)
{
    if (task == m_task)
        return;
    m_showsPause = false;
    m_state = State::Closed;
    if (m_player) {
        m_player->Stop();
        m_player->Run(-1);
    }
    if (m_task) {
        if (m_player)
            m_player->Stop();
        if (m_task->MediaItem())
            m_task->MediaItem()->Close();
        if (m_player) {
            m_player->SetSource(nullptr);
            m_player->SetVideoFormat(nullptr);
        }
    }
    m_task = CRefPtr<CWebTask>(task);
    m_sawDownload = false;
    OpenFile(task);
}

void CDownloadPreview::OpenFile(CWebTask* task)
{
    m_state = State::Closed;
    m_openedSize = 1;
    ResetBar();
    // A file beyond what a slider counts is counted in steps of several bytes.
    m_bytesPerStep = task ? std::max<qint64>(1, (task->FileSize() + INT_MAX - 1) / INT_MAX) : 1;
    CMediaItem* item = task ? task->MediaItem() : nullptr;
    if (!item || item->Open(false, task->DstFileName()) != 0)
        return;
    m_state = State::Following;
    m_openedSize = std::max<qint64>(1, task->DownloadedSize());
    if (LearnLength(task, item) && m_lengthChanged)
        m_lengthChanged();
    if (m_player)
        m_player->SetSource(Query<IMediaReader>(item->MediaFile()));
    m_bar = Bar{ToSlider(task->FileSize()), ToSlider(m_openedSize), true, 0};
    SetTime(0, task);
    if (m_player)
        m_player->Run(-1);
}

void CDownloadPreview::CloseGoneFile()
{
    m_showsPause = false;
    m_dragging = false;
    if (m_player) {
        m_player->Stop();
        m_player->SetSource(nullptr);
        m_player->SetVideoFormat(nullptr);
    }
    if (m_task && m_task->MediaItem())
        m_task->MediaItem()->Close();
    m_state = State::Closed;
    m_openedSize = 1;
    ResetBar();
}

void CDownloadPreview::Pause()
{
    if (!m_player || m_player->GetState() != kPlayerPlaying) {
        CallOffWaitingPlay();
        return;
    }
    m_showsPause = false;
    if (m_state == State::WaitingForData)
        m_state = State::Following;
    m_player->Pause();
}

bool CDownloadPreview::CallOffWaitingPlay()
{
    // A play waiting for a file that could not be opened yet.
    if (!m_showsPause || m_state != State::Closed)
        return false;
    m_showsPause = false;
    return true;
}

void CDownloadPreview::Stop()
{
    m_showsPause = false;
    if (m_state == State::WaitingForData)
        m_state = State::Following;
    if (m_player) {
        m_player->Stop();
        m_player->Run(-1);
    }
    // Play starts from the beginning: thumb and time show it.
    m_dragging = false;
    m_bar.pos = 0;
    if (m_task)
        SetTime(0, m_task.Get());
}

void CDownloadPreview::Play()
{
    if (!m_player)
        return;
    if (m_player->GetState() == kPlayerPlaying) {
        Pause();
        return;
    }
    if (CallOffWaitingPlay())
        return;
    double position = 0.0;
    if (CWebTask* task = m_task.Get()) {
        position = m_player->GetPosition();
        m_player->Pause();
        // What has come since the file was opened plays too.
        bool opened = true;
        if (CMediaItem* item = task->MediaItem()) {
            item->Close();
            opened = item->Open(false, task->DstFileName()) == 0;
            if (opened) {
                m_player->SetSource(Query<IMediaReader>(item->MediaFile()));
                if (TakeLength(task, item) && m_lengthChanged)
                    m_lengthChanged();
            } else {
                // Gone from the disk meanwhile: the player keeps nothing of it.
                CloseGoneFile();
            }
        }
        if (opened) {
            m_openedSize = std::max<qint64>(1, task->DownloadedSize());
            m_state = State::Following;
        }
    }
    m_showsPause = true;
    m_player->Run(-1);
    m_player->Seek(position);
    m_player->Run(0);
}

void CDownloadPreview::SeekTo(qint64 bytes)
{
    m_dragging = false;
    const int state = m_player ? m_player->GetState() : kPlayerStopped;
    if (!m_task || state == kPlayerStopped)
        return;
    if (bytes > m_openedSize) {
        // Beyond what was opened: open what has come meanwhile first.
        if (m_state == State::WaitingForData)
            m_state = State::Following;
        m_player->Pause();
        CMediaItem* item = m_task->MediaItem();
        if (item && !item->Refresh())
            item->Reopen();
        m_openedSize = std::max<qint64>(1, m_task->DownloadedSize());
        if (state == kPlayerPlaying)
            m_player->Run(0);
    }
    m_player->Seek(TimeAt(bytes));
}

double CDownloadPreview::CoveredBytes(double duration) const
{
    // An MP4 file whose index comes first, like an FLV file whose head holds
    // its metadata, tells its whole length from its first bytes: that length
    // stands for the whole file, not for the part that has come, and a seek
    // there must not run past the end.
    const qint64 whole = m_task->FileSize();
    const double length = m_task->Duration() * 1000.0;
    if (whole > m_openedSize && length > 0 &&
        duration >= length - std::max(1000.0, length * 0.05))
        return static_cast<double>(whole);
    return static_cast<double>(m_openedSize);
}

double CDownloadPreview::OpenedMs(double duration) const
{
    return duration > 0 ? duration * static_cast<double>(m_openedSize) / CoveredBytes(duration) : 0.0;
}

double CDownloadPreview::TimeAt(qint64 bytes) const
{
    const double duration = VideoDuration(m_task.Get());
    if (duration <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(bytes) * duration / CoveredBytes(duration), 0.0, duration);
}

void CDownloadPreview::Drag(qint64 bytes)
{
    if (!m_task || !m_player || m_player->GetState() == kPlayerStopped)
        return;
    m_dragging = true;
    m_bar.pos = ToSlider(bytes);
    SetTime(TimeAt(bytes), m_task.Get());
}

void CDownloadPreview::Refresh()
{
    if (m_task && m_task->State() == WebTaskState::Downloading) {
        m_bar = Bar{ToSlider(m_task->FileSize()), ToSlider(m_task->DownloadedSize()), true, m_bar.pos};
        m_sawDownload = true;
    } else if (m_task && m_sawDownload) {
        m_sawDownload = false;
        // The file was closed for the transfer, or was not there yet when the
        // task was chosen: shown now as if chosen anew, length and all.
        CMediaItem* item = m_task->MediaItem();
        if (item && !item->IsOpened() && m_state != State::WaitingForData &&
            (!m_player || m_player->GetState() != kPlayerPlaying)) {
            // Play pressed while too little had come to open it (an MP4 file
            // whose index comes last) still stands: it plays now.
            const bool playAsked = m_showsPause;
            OpenFile(m_task.Get());
            m_showsPause = playAsked && m_player && m_state == State::Following;
            if (m_showsPause)
                m_player->Run(0);
        }
    } else if (m_task && m_state != State::Closed && !QFileInfo::exists(m_task->DstFileName())) {
        // Deleted behind the page's back: its last picture goes with it.
        CloseGoneFile();
        return;
    }
    // A player paused for data sends no ticks of its own: the download's
    // beats and its end ask whether it may play on.
    if (m_state == State::WaitingForData)
        Tick();
}

void CDownloadPreview::Reread(CWebTask* task)
{
    CMediaItem* item = task->MediaItem();
    const int state = m_player ? m_player->GetState() : kPlayerStopped;
    const double position = state != kPlayerStopped ? m_player->GetPosition() : 0.0;
    if (item && !item->Refresh()) {
        m_state = State::WaitingForData;
        m_player->Pause();
        item->Reopen();
    }
    // The file is read again from its start: the picture goes on from where
    // it was, not from the beginning under the running clock.
    if (state != kPlayerStopped)
        m_player->Seek(position);
    m_openedSize = std::max<qint64>(1, task->DownloadedSize());
}

void CDownloadPreview::Tick()
{
    CWebTask* task = m_task.Get();
    const int state = m_player ? m_player->GetState() : kPlayerStopped;
    if (!task)
        return;
    if (state == kPlayerStopped) {
        // Stopped where the data ran out: on from there once enough has come.
        if (m_state != State::WaitingForData || !m_player)
            return;
        const double duration = VideoDuration(task);
        if (duration > 0)
            m_bar.pos = ToSlider(static_cast<qint64>(CoveredBytes(duration) / duration * m_player->GetPosition()));
        if (task->State() != WebTaskState::Downloading || EnoughAhead(task))
            Play();
        return;
    }
    const double position = m_player->GetPosition();
    const double duration = VideoDuration(task);
    if (!m_dragging) {
        m_bar.pos = duration > 0 ? ToSlider(static_cast<qint64>(CoveredBytes(duration) / duration * position)) : 0;
        SetTime(position, task);
    }
    if (task->State() == WebTaskState::Downloading)
        FollowDownload(task, state, position, duration);
    else
        FollowFinishedFile(task, state);
}

void CDownloadPreview::FollowDownload(CWebTask* task, int playerState, double position, double duration)
{
    // Near the end of what has come, which is not the end of a file that
    // told its whole length.
    if (position + kNearEndMs > OpenedMs(duration) && m_state != State::WaitingForData) {
        if (playerState == kPlayerPaused)
            return;
        Reread(task);
        // The length of what is opened now.
        const double opened = OpenedMs(
            task->MediaItem() && !task->MediaItem()->VideoTracks().empty() ? VideoDuration(task) : duration);
        if (position + kPlayAheadMs < opened) {
            if (m_state == State::WaitingForData)
                m_player->Run(0);
            m_state = State::Following;
        } else {
            if (m_state != State::WaitingForData)
                m_player->Pause();
            m_state = State::WaitingForData;
        }
        return;
    }
    if (playerState != kPlayerPaused || m_state != State::WaitingForData)
        return;
    // Waiting: playing goes on once enough has come beyond the thumb.
    if (EnoughAhead(task)) {
        m_state = State::Following;
        m_player->Pause();
        Reread(task);
        m_player->Run(0);
    }
}

bool CDownloadPreview::EnoughAhead(CWebTask* task) const
{
    return (static_cast<qint64>(m_bar.end) - m_bar.pos) * m_bytesPerStep >
           BytesPerSecond(task->MediaItem()) * kBufferSeconds;
}

void CDownloadPreview::FollowFinishedFile(CWebTask* task, int playerState)
{
    // Paused by the user: the file waits until they play it.
    if (playerState == kPlayerPaused && m_state != State::WaitingForData)
        return;
    // The bar counts in steps, which are several bytes for a file beyond what a slider counts.
    if (ToSlider(m_openedSize) == m_bar.end && m_state != State::WaitingForData)
        return;
    Reread(task);
    m_bar.end = ToSlider(m_openedSize);
    if (m_state == State::WaitingForData) {
        m_state = State::Following;
        m_player->Run(0);
    }
}
