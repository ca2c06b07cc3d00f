#include "player/PlayerEngine.h"

#include "engine/ProfileComponents.h"
#include "framework/ProductApp.h"
#include "player/PlayListDetailReader.h"
#include "player/PlayListItem.h"
#include "player/PlayListView.h"
#include "player/PlayerMessages.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kLowestSampleRate = 22050;
constexpr int kHighestSampleRate = 48000;
constexpr std::int32_t kPcmCodecId = 65536;

bool RepeatOn()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->Repeat != 0 : true;
}

bool StartOnLoad()
{
    const CAppSettings* settings = AppSettings();
    return settings ? settings->OnLoadStartPlayback != 0 : true;
}

// A picture file: one picture and no sound, over as soon as it is shown.
bool IsStill(const CPlayListItem* item)
{
    if (!item || !item->IsOpened() || item->AudioStreamCount() > 0)
        return false;
    // A length not known (a live stream) says nothing of how long it shows.
    const CPlayListVideoTrack* video = item->SelectedVideoRecord();
    if (!video || video->m_frameRate <= 0.0 || video->m_duration <= 0.0)
        return false;
    return video->m_duration <= 1000.0 / video->m_frameRate + 1.0;
}

} // namespace

CPlayerEngine::CPlayerEngine(std::shared_ptr<IMediaPlayer> player)
{
    Reseed();
    m_connection.player = player ? std::move(player) : CreateMediaPlayer();
    if (!m_connection.player)
        return;
    AdvisePlayerEvents(m_connection, this);
    AddPlayerEventCallback(m_connection, kDispIdPlayerTick, &CPlayerEngine::OnTickEvent);
    AddPlayerEventCallback(m_connection, kDispIdPlayerStateChanged, &CPlayerEngine::OnStateEvent);
    AddPlayerEventCallback(m_connection, kDispIdPlayerEndOfMedia, &CPlayerEngine::OnEndOfMediaEvent);
    m_audioOutput = m_connection.player->GetAudioOutput();
}

CPlayerEngine::~CPlayerEngine()
{
    m_details.reset();
    m_playOrder.clear();
    if (m_playList)
        m_playList->DeleteAllRows();
    m_items.clear();
    ReleaseCurrentItem();
    m_currentPosition = -1;
    m_audioOutput.reset();
    // The player may outlive the engine (it is the preview's too): its events
    // must reach this engine no more.
    UnadvisePlayerEvents(m_connection);
    m_connection.player.reset();
}

void CPlayerEngine::AttachWindows(QObject* notifyWindow, QWidget* videoWindow, IPlayListView* playList,
                                  QWidget* volumeLabel)
{
    m_playList = playList;
    m_volumeLabel = volumeLabel;
    if (m_attached)
        return;
    m_attached = true;
    m_notifyWindow = notifyWindow;
    if (m_connection.player)
        m_connection.player->SetVideoWindow(videoWindow);
    if (m_audioOutput)
        m_audioOutput->SetWindow(videoWindow);
}

// ---------------------------------------------------------------- messages

HRESULT CPlayerEngine::OnTickEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventTick);
    return S_OK;
}

HRESULT CPlayerEngine::OnStateEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventStateChanged);
    return S_OK;
}

HRESULT CPlayerEngine::OnEndOfMediaEvent(int, const CPlayerEventParams&)
{
    Post(kPlayerEventEndOfMedia);
    return S_OK;
}

void CPlayerEngine::Post(int code)
{
    if (m_notifyWindow)
        QCoreApplication::postEvent(m_notifyWindow, new CPlayerEventMessage(code));
}

void CPlayerEngine::Send(int code)
{
    if (!m_notifyWindow)
        return;
    CPlayerEventMessage message(code);
    QCoreApplication::sendEvent(m_notifyWindow, &message);
}

// ---------------------------------------------------------------- current item

CRefPtr<CPlayListItem> CPlayerEngine::GetCurrentItem() const { return m_currentItem; }

void CPlayerEngine::ReleaseCurrentItem() { m_currentItem.Reset(); }

int CPlayerEngine::PlayOrderIndexOf(const CPlayListItem* item) const
{
    if (!item)
        return -1;
    const auto found = std::find(m_playOrder.begin(), m_playOrder.end(), item);
    return found == m_playOrder.end() ? -1 : static_cast<int>(found - m_playOrder.begin());
}

int CPlayerEngine::IndexOf(CPlayListItem* item)
{
    const int index = PlayOrderIndexOf(item);
    if (index >= 0)
        m_currentPosition = index;
    return index;
}

int CPlayerEngine::PlayerState()
{
    return m_connection.player ? m_connection.player->GetState() : kPlayerStopped;
}

void CPlayerEngine::StopPlayer()
{
    if (m_connection.player && m_connection.player->GetState() != kPlayerStopped)
        m_connection.player->Stop();
}

void CPlayerEngine::ApplyRowFont(CPlayListItem* item)
{
    if (!m_playList)
        return;
    // Made once and shared by every row after.
    if (!m_rowFont) {
        item->SetFont(m_playList->RowFontHeight(), m_playList->RowFontFace(), 400);
        m_rowFont = *item->RowFont();
        return;
    }
    item->SetFont(*m_rowFont);
}

// ---------------------------------------------------------------- opening

bool CPlayerEngine::OpenItem(int index)
{
    if (index == -1 && m_currentItem)
        StopPlayer();
    if (m_currentItem) {
        m_currentItem->ResetTextColors();
        if (m_playList)
            m_playList->RepaintRows();
    }
    if (m_playList)
        m_playList->SetPlayingItem(nullptr);
    CRefPtr<CPlayListItem> previous = std::move(m_currentItem);

    if (index < 0 || index >= static_cast<int>(m_playOrder.size())) {
        PutAway(std::move(previous), nullptr);
        Send(kPlayerEventNoItem);
        return true;
    }

    // Held while the view repaints: a handler run meanwhile may take it out of the list.
    const CRefPtr<CPlayListItem> held(m_playOrder[static_cast<size_t>(index)]);
    CPlayListItem* const item = held.Get();
    if (m_playList)
        m_playList->SetPlayingItem(item);
    if (item->Open(item->Path()) < 0) {
        item->ResetTextColors();
        if (m_playList) {
            // Its row only: now greyed, with the reason.
            m_playList->UpdateItemRow(item);
            m_playList->RepaintRows();
        }
        PutAway(std::move(previous), nullptr);
        return false;
    }
    RememberMediaFile(item->Path());
    m_currentItem = held;
    m_currentPosition = index;
    m_beforeRemoved = nullptr;
    m_currentPlayed = false;
    SetSourceOf(item);
    PutAway(std::move(previous), item);
    Send(kPlayerEventItemOpened);
    return true;
}

void CPlayerEngine::PutAway(CRefPtr<CPlayListItem> previous, const CPlayListItem* next)
{
    if (!previous)
        return;
    // Its file closes once the player reads it no more; an item played on
    // stays open, and so does one the player still plays or holds paused.
    if (previous != next && PlayerState() == kPlayerStopped)
        previous->CloseMedia();
}

void CPlayerEngine::SetSourceOf(CPlayListItem* item)
{
    const auto reader = Query<IMediaReader>(item->MediaFile());
    if (!reader)
        return;
    // The player may be reading this very file (the same item again, or one
    // handed in): stopped, it stays out of it while the streams and the format change.
    StopPlayer();
    if (item->VideoStreamCount() > 0)
        reader->SelectVideoStream(item->SelectedVideoTrack());
    if (item->AudioStreamCount() > 0) {
        reader->SelectAudioStream(item->SelectedAudioTrack());
        CAudioStreamFormat format = reader->GetAudioOutputFormat();
        // The sound device takes 22050 to 48000 Hz in stereo at most.
        format.sampleRate = std::clamp(format.sampleRate, kLowestSampleRate, kHighestSampleRate);
        format.channels = std::clamp(format.channels, 1, 2);
        format.channelMask = 0;
        format.blockAlign = format.channels * 2;
        format.bitsPerSample = 16;
        format.bitrate = format.sampleRate * format.blockAlign * 8;
        reader->SetAudioOutputFormat(format);
        if (m_connection.player) {
            if (auto audio = CreateAudioFormatComponent(AudioFormatClass::Audio)) {
                audio->SetCodecId(kPcmCodecId);
                audio->SetSampleRate(format.sampleRate);
                audio->SetChannels(format.channels);
                audio->SetBitsPerSample(16);
                audio->SetBlockAlign(format.blockAlign);
                audio->SetBitrate(format.bitrate);
                audio->SetOption(0);
                m_connection.player->SetAudioFormat(audio);
            }
        }
    }
    if (m_connection.player) {
        m_connection.player->SetSource(reader);
        if (item != m_adopted)
            m_otherMedia = true;
    }
}

int CPlayerEngine::PlayPause(bool toggle)
{
    const int state = PlayerState();
    const int index = PlayOrderIndexOf(m_currentItem.Get());
    if (index >= 0) {
        m_currentPosition = index;
    } else if (!m_currentItem) {
        const bool inRange = m_currentPosition >= 0 && m_currentPosition < static_cast<int>(m_playOrder.size());
        OpenItem(inRange ? m_currentPosition : 0);
        if (PlayOrderIndexOf(m_currentItem.Get()) < 0)
            return -1;
    }
    // An item taken out of the list while it played is still the one the
    // player holds: it pauses and plays on, rather than giving way to the
    // entry that took its place.
    if (m_connection.player) {
        if (toggle && state == kPlayerPlaying)
            m_connection.player->Pause();
        else
            RunPlayer();
    }
    return m_currentPosition;
}

void CPlayerEngine::RunPlayer()
{
    if (!m_connection.player)
        return;
    m_connection.player->Run(0);
    // An item that cannot play ends inside Run and is stopped again here.
    if (m_connection.player->GetState() == kPlayerPlaying)
        m_currentPlayed = true;
}

void CPlayerEngine::OnEndOfMedia()
{
    // A still has nothing more to show than its one picture: a pass through
    // the order that showed nothing longer ends there, with that picture left
    // on the screen, rather than opening the same pictures again and again.
    const bool still = IsStill(m_currentItem.Get());
    m_unplayedEnds = m_currentPlayed && !still ? 0 : m_unplayedEnds + 1;
    const bool passShowedNothing = m_unplayedEnds >= std::max<int>(1, static_cast<int>(m_playOrder.size()));
    if (passShowedNothing)
        m_unplayedEnds = 0;
    if (passShowedNothing && still && PlayOrderIndexOf(m_currentItem.Get()) >= 0)
        return;
    OpenItem(-1);
    if (!passShowedNothing)
        Next();
}

void CPlayerEngine::Next()
{
    if (m_currentItem)
        StopPlayer();
    if (m_playOrder.empty())
        return;
    bool wrapped = m_currentPosition == -1;
    for (;;) {
        const int count = static_cast<int>(m_playOrder.size());
        if (m_currentPosition == count - 1) {
            RebuildPlayOrder();
            if (!RepeatOn() || wrapped) {
                m_currentPosition = -1;
                return;
            }
            if (OpenItem(0) || count <= 1)
                break;
            m_currentPosition = -1;
            wrapped = true;
            continue;
        }
        if (OpenItem(m_currentPosition + 1) || count <= 1)
            break;
        ++m_currentPosition;
    }
    if (StartOnLoad())
        PlayPause(false);
}

void CPlayerEngine::Previous()
{
    if (m_currentItem)
        StopPlayer();
    const bool inRange = m_currentPosition >= 0 && m_currentPosition < static_cast<int>(m_playOrder.size());
    const bool besideRemoved =
        inRange && m_beforeRemoved && m_playOrder[static_cast<std::size_t>(m_currentPosition)] == m_beforeRemoved;
    m_beforeRemoved = nullptr;
    if (m_playOrder.empty() || (m_currentPosition <= 0 && !besideRemoved))
        return;
    // Taken out while it played, the item left its place to the entry before
    // it: that one is the previous, not the one before again.
    if (!besideRemoved)
        --m_currentPosition;
    if (OpenItem(m_currentPosition))
        PlayPause(false);
}

// ---------------------------------------------------------------- titles and tracks

void CPlayerEngine::SelectTitle(int index)
{
    if (!m_currentItem)
        return;
    const bool dvd = m_currentItem->IsDvd();
    const int count = dvd ? m_currentItem->TitleCount() : m_currentItem->VideoStreamCount();
    const int current = dvd ? m_currentItem->CurrentTitle() : m_currentItem->SelectedVideoTrack();
    if (index < 0 || index >= count || index == current)
        return;
    const int state = PlayerState();
    double position = 0.0;
    if (state != kPlayerStopped) {
        position = m_connection.player->GetPosition();
        m_connection.player->Stop();
    }
    if (dvd)
        m_currentItem->SelectTitle(index);
    else
        m_currentItem->SetSelectedVideoTrack(index);
    ReopenKeepingPosition(state, position);
}

void CPlayerEngine::SelectAudioTrack(int index)
{
    if (!m_currentItem || index < 0 || index >= m_currentItem->AudioStreamCount() ||
        index == m_currentItem->SelectedAudioTrack())
        return;
    m_currentItem->SetSelectedAudioTrack(index);
    const int state = PlayerState();
    double position = 0.0;
    if (state != kPlayerStopped) {
        position = m_connection.player->GetPosition();
        m_connection.player->Stop();
    }
    ReopenKeepingPosition(state, position);
}

void CPlayerEngine::ReopenKeepingPosition(int state, double position)
{
    OpenItem(IndexOf(m_currentItem.Get()));
    if (state == kPlayerStopped || !m_connection.player)
        return;
    m_connection.player->Run(-1);
    m_connection.player->Seek(position);
    if (state == kPlayerPlaying)
        RunPlayer();
}

// ---------------------------------------------------------------- video window

void CPlayerEngine::Repaint()
{
    if (m_connection.player)
        m_connection.player->Repaint();
    // The label stands over the video: drawn again with it. Asked for, not
    // drawn here: this runs inside the video window's own painting.
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnSize()
{
    if (m_connection.player)
        m_connection.player->OnSize();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnMove()
{
    if (m_connection.player)
        m_connection.player->OnMove();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}

void CPlayerEngine::OnDisplayChange()
{
    if (m_connection.player)
        m_connection.player->OnDisplayChange();
    if (m_volumeLabel && m_volumeLabel->isVisible())
        m_volumeLabel->update();
}
