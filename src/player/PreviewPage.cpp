/*
 * Shows the converter's current item in a small player and lets the user play, seek, change
 * volume, aspect mode and crop, or open the item full screen. The constructor builds the controls,
 * creates the player and advises its tick and end-of-media events; Create must follow, because
 * OnInitDialog binds the player and audio output to the video widget. The converter drives the
 * page through OpenItem, Close, Pause and SetVolume, and ApplyOutputProfile stops the player,
 * applies the output profile's formats and aspect and crop settings, and restarts it where it was.
 * m_shownIndex (-1 for nothing shown), m_dragging (seek thumb held) and m_initialising (setup
 * under way) gate the tick, slider and option handlers.
 */
#include "player/PreviewPage.h"

#include "controls/ButtonIcon.h"
#include "controls/DisplayWatch.h"
#include "controls/NamedWidget.h"
#include "controls/SliderEx2.h"
#include "controls/SpinEdit.h"
#include "controls/Volume.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/PreviewOwner.h"
#include "framework/Formatting.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "player/MediaPlayerDlg.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PlayListItem.h"
#include "player/PlayerWindowLogic.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileManager.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {


// The time text with nothing shown; it is also the text that OnPlayerTick restores.
const QString kNoTime = QStringLiteral("00:00/00:00");
// The video area's colour as 0xRRGGBB, the same as the palette colour BuildControls gives the
// video widget.
constexpr std::uint32_t kBackground = 0x303030;
constexpr unsigned kIdsChangeTitleSet = 23061;
constexpr unsigned kIdsChangeAudioTrack = 23062;
// Shared by all pages: when set, it runs the full-screen window in place of exec.
std::function<void(CMediaPlayerDlg&)> s_playerWindowRunner;
constexpr int kAspectTextBase = 20000;
// The combo text of a mode is Text(kAspectTextBase + kAspectTextNumbers[mode]), so each listed
// mode must lie within 0..5.
constexpr int kAspectTextNumbers[] = {1100, 1101, 1102, 1103, 1104, 1105};

// The count in each row below must match the length of its list: 2, 4 or 2.
const int kMpegModes[] = {kAspect16x9, kAspect4x3};
const int kMkvModes[] = {kAspectNone, kAspectReaspect, kAspect16x9, kAspect4x3};
const int kOtherModes[] = {kAspectNone, kAspectReaspect};

struct AspectModesRow {
    int formatId;
    std::uint32_t deviceMask;
    const int* modes;
    int count;
};

// Each row pairs a format with a device mask and the aspect modes it offers; the mask is passed on
// unchanged.
const AspectModesRow kAspectModeRows[] = {
    {kFormatAvi, 0x3f13, kOtherModes, 2},  {kFormatDvd, 0x482, kMpegModes, 2},
    {kFormatVcd, 0x2, kMpegModes, 2},      {kFormatMpeg, 0x1013, kMpegModes, 2},
    {kFormatQt, 0x11, kOtherModes, 2},     {kFormatWmv, 0x3e51, kOtherModes, 2},
    {kFormatRm, 0x21, kOtherModes, 2},     {kFormatSwf, 0x1, kOtherModes, 2},
    {kFormatMp4, 0x45e4, kOtherModes, 2},  {kFormatPsp, 0x45e4, kOtherModes, 2},
    {kFormatM4v, 0x8, kOtherModes, 2},     {kFormat3gp, 0x120, kOtherModes, 2},
    {kFormat3gpp, 0x20, kOtherModes, 2},   {kFormatFlv, 0x1, kOtherModes, 2},
    {kFormatMtv, 0x4010, kOtherModes, 2},  {kFormatAmv, 0x4010, kOtherModes, 2},
    {kFormatMkv, 0x1, kMkvModes, 4},
};

// One two-row table (the format's row and the end row) per format.
struct AspectModeTables {
    // Built once, at first use; formats without a row keep value-initialised tables.
    AspectModeTables()
    {
        for (const AspectModesRow& row : kAspectModeRows) {
            // std::array indexing is unchecked, so every formatId in the rows must be below
            // kFormatCount.
            auto& table = tables[std::size_t(row.formatId)];
            table[0] = CDeviceValueList{row.deviceMask, row.modes, row.count};
            // Each table ends with a row whose mask has every bit set and which has no modes.
            table[1] = CDeviceValueList{0xFFFFFFFFu, nullptr, 0};
        }
    }
    std::array<std::array<CDeviceValueList, 2>, kFormatCount> tables{};
};

QFrame* Line(QWidget* parent, QFrame::Shape shape, int id)
{
    // A sunken line, named by id like the other controls.
    auto* line = Named(new QFrame(parent), id);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

const CDeviceValueList* PreviewAspectModes(int formatId)
{
    // A function-local static, so it is built once, even with concurrent first calls.
    static const AspectModeTables tables;
    if (formatId < 0 || formatId >= kFormatCount)
        return nullptr;
    // The pointer refers to the static tables and stays valid for the program's life.
    return tables.tables[std::size_t(formatId)].data();
}

CPreviewPage::CPreviewPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("141"));
    BuildControls();
    // Controls come first, so the page works without a player; with none, no events are advised
    // and every player call is skipped.
    m_player.player = CreateMediaPlayer();
    if (!m_player.player)
        return;
    // Advising must come first: AddPlayerEventCallback adds nothing until the sink exists. The
    // owner given is this page, which the member handlers are called on.
    AdvisePlayerEvents(m_player, this);
    AddPlayerEventCallback(m_player, kDispIdPlayerTick, &CPreviewPage::OnTickEvent);
    AddPlayerEventCallback(m_player, kDispIdPlayerEndOfMedia, &CPreviewPage::OnEndOfMedia);
    if (const auto processor = m_player.player->GetVideoProcessor())
        processor->SetBackgroundColor(kBackground);
    m_audioOutput = m_player.player->GetAudioOutput();
}

CPreviewPage::~CPreviewPage()
{
    // The audio output is released before the player is stopped and its events unadvised.
    m_audioOutput.reset();
    // The player lets go of the video window before the window goes.
    if (m_player.player) {
        m_player.player->Stop();
        m_player.player->SetVideoWindow(nullptr);
    }
    // Detaching the sink means an event still arriving reaches no handler of this destroyed page.
    UnadvisePlayerEvents(m_player);
}

void CPreviewPage::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(Line(this, QFrame::VLine, 1314));
    // The surface the player draws into: opaque, filled with kBackground, and watched for double
    // clicks that open full screen.
    m_video = Named(new QWidget(this), 1017);
    m_video->setAttribute(Qt::WA_OpaquePaintEvent);
    m_video->setAutoFillBackground(true);
    QPalette palette = m_video->palette();
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    m_video->setPalette(palette);
    m_video->setMinimumSize(160, 90);
    m_video->installEventFilter(this);
    top->addWidget(m_video, 1);
    layout->addLayout(top, 1);

    m_seek = Named(new CSliderEx2(this), 1089);
    m_seek->setFixedHeight(16);
    layout->addWidget(m_seek);

    auto* buttons = new QHBoxLayout;
    m_play = Named(new QPushButton(this), 1023);
    m_stop = Named(new QPushButton(this), 1031);
    m_fullScreenButton = Named(new QPushButton(this), 1136);
    m_time = Named(new QLabel(kNoTime, this), 1018);
    m_time->setAlignment(Qt::AlignCenter);
    // Wide enough for hour-long times, so the label does not resize as they change.
    m_time->setMinimumWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00/00:00:00")));
    m_volume = Named(new CVolume(this), 1291);
    m_volume->setMinimumWidth(60);
    buttons->addWidget(m_play);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_time);
    buttons->addStretch(1);
    buttons->addWidget(m_volume);
    buttons->addWidget(m_fullScreenButton);
    layout->addLayout(buttons);

    auto* options = new QGridLayout;
    auto* aspectLabel = Named(new QLabel(Text(40320), this), 1216);
    m_aspect = Named(new QComboBox(this), 1090);
    auto* xLabel = Named(new QLabel(Text(40321), this), 1217);
    m_ratioX = Named(new QLineEdit(this), 1091);
    auto* yLabel = Named(new QLabel(Text(40322), this), 1218);
    m_ratioY = Named(new QLineEdit(this), 1092);
    // The ratio fields stay hidden, yet ApplyOutputProfile still writes the mode's ratio into
    // them.
    for (QWidget* hidden : {static_cast<QWidget*>(aspectLabel), static_cast<QWidget*>(xLabel),
                            static_cast<QWidget*>(m_ratioX), static_cast<QWidget*>(yLabel),
                            static_cast<QWidget*>(m_ratioY)})
        hidden->setVisible(false);
    m_crop = Named(new CSpinEdit(this), 1093);
    options->addWidget(m_aspect, 0, 0);
    options->addWidget(Named(new QLabel(Text(40323), this), 1219), 0, 1, Qt::AlignRight);
    options->addWidget(m_crop, 0, 2);
    options->setColumnStretch(0, 1);
    layout->addLayout(options);
    layout->addWidget(Line(this, QFrame::HLine, 1313));

    connect(m_play, &QPushButton::clicked, this, &CPreviewPage::OnPlayPause);
    connect(m_stop, &QPushButton::clicked, this, &CPreviewPage::OnStop);
    connect(m_fullScreenButton, &QPushButton::clicked, this, &CPreviewPage::OnFullScreen);
    connect(m_seek, &CSliderBase::SliderTracking, this, &CPreviewPage::OnSliderTracking);
    connect(m_seek, &CSliderBase::SliderChanged, this, &CPreviewPage::OnSliderChanged);
    connect(m_volume, &CSliderBase::SliderTracking, this, &CPreviewPage::OnSliderTracking);
    connect(m_volume, &CSliderBase::SliderChanged, this, &CPreviewPage::OnSliderChanged);
    connect(m_aspect, &QComboBox::activated, this, &CPreviewPage::OnAspectChanged);
    connect(m_crop, &QSpinBox::textChanged, this, &CPreviewPage::OnCropChanged);
    // A display change is forwarded to the player through OnDisplayChange.
    WatchDisplayChanges(this, [this] { OnDisplayChange(); });
}

void CPreviewPage::Create(IPreviewOwner* owner, CProfileManager* manager, QWidget* placeholder)
{
    // Owner and manager are set before OnInitDialog, which reads the settings through them.
    m_owner = owner;
    m_profileManager = manager;
    if (placeholder)
        setGeometry(placeholder->geometry());
    OnInitDialog();
    show();
}

void CPreviewPage::OnInitDialog()
{
    // While set, OnPlayerTick, OnCropChanged and OnAspectChanged return at once, so setting up the
    // controls triggers no player work.
    m_initialising = true;
    m_seek->SetThumbWidth(6);
    m_seek->SetThumbHeight(10);
    m_seek->SetTrackHeight(7);
    m_seek->ShowSelectionMarkers(false);
    // A placeholder range until OpenItem sets the length in kSeekSliderUnitMs steps.
    m_seek->SetRange(0, 1000);
    m_seek->SetSelection(0, 0);
    m_seek->SetRestrictToSelection(false);
    m_seek->SetBlueStyle(true);
    m_seek->SetFillToPosition(true);

    m_crop->SetRange(0, 100);

    SetButtonIcon(m_play, 0, 0, QStringLiteral("play.png"), true);
    SetButtonIcon(m_stop, 0, 0, QStringLiteral("stop.png"), true);
    SetButtonIcon(m_fullScreenButton, 0, 0, QStringLiteral("fullscreen.png"), true);

    m_volume->SetUpForPlayer(m_audioOutput != nullptr);

    if (IMediaPlayer* player = Player()) {
        // Render mode 0 is tried first; if the player refuses the window, mode 1 is set and the
        // window given again.
        player->SetRenderMode(0);
        if (FAILED(player->SetVideoWindow(m_video))) {
            player->SetRenderMode(1);
            player->SetVideoWindow(m_video);
        }
    }

    CProductApp* app = CProductApp::Instance();
    const bool muted = app && app->Settings().Mute != 0;
    // Muted, the slider shows 0 and the output is silent. Otherwise it shows the stored volume, or
    // 100 without an app.
    m_volume->SetPos(muted ? 0 : (app ? app->Settings().Volume : 100));
    if (m_audioOutput) {
        m_audioOutput->SetWindow(m_video);
        m_audioOutput->SetVolume(muted ? kVolumeSilent : VolumeLevel(m_volume->GetPos()));
    }
    m_initialising = false;
}

// ---- the converter page's calls ----

void CPreviewPage::SetPlayImage(bool playing)
{
    SetButtonIcon(m_play, 0, 0, playing ? QStringLiteral("pause.png") : QStringLiteral("play.png"), true);
}

void CPreviewPage::Close()
{
    // The player leaves the item: a full-screen window playing it ends too.
    if (m_playerWindow) {
        m_playerWindow->close();
        m_playerWindow = nullptr;
    }
    SetPlayImage(false);
    if (IMediaPlayer* player = Player())
        player->Stop();
    // With -1, OnPlayPause does nothing and ticks show kNoTime.
    m_shownIndex = -1;
    m_seek->SetPos(0);
    // A stopped player sends no tick to clear it: with nothing shown, no length either.
    m_time->setText(kNoTime);
}

void CPreviewPage::Pause()
{
    IMediaPlayer* player = Player();
    // Only a playing player is paused, so the icon is not reset for a stopped one.
    if (!player || player->GetState() != kPlayerPlaying)
        return;
    SetPlayImage(false);
    player->Pause();
}

void CPreviewPage::OnStop()
{
    SetPlayImage(false);
    if (IMediaPlayer* player = Player()) {
        player->Stop();
        // After stopping, Run(-1) is the same call OpenItem makes after setting a source.
        player->Run(-1);
    }
    // Play starts from the beginning: that is what shows.
    if (m_shownIndex >= 0 && !m_dragging) {
        m_seek->SetPos(0);
        m_time->setText(TimeTextAt(0.0));
    }
}

void CPreviewPage::OnPlayPause()
{
    if (m_shownIndex < 0)
        return;
    IMediaPlayer* player = Player();
    if (player && player->GetState() == kPlayerPlaying) {
        Pause();
        return;
    }
    SetPlayImage(true);
    // Run(0) is the call used wherever playback is to resume.
    if (player)
        player->Run(0);
}

void CPreviewPage::SetPlayerWindowRunner(std::function<void(CMediaPlayerDlg&)> runner)
{
    s_playerWindowRunner = std::move(runner);
}

void CPreviewPage::OnFullScreen()
{
    if (m_fullScreen) {
        // A hook, when set, takes over the whole full-screen action.
        m_fullScreen(*this);
        return;
    }
    IMediaPlayer* player = Player();
    CMediaItem* media = ListItem(m_shownIndex);
    if (!player || !media)
        return;
    int state = player->GetState();
    if (state == kPlayerPlaying)
        player->Pause();
    std::shared_ptr<IPlayerVideoProcessor> processor = player->GetVideoProcessor();
    if (processor)
        processor->SetBackgroundColor(0);

    // The player window borrows this player and plays the item full screen.
    // The item reads its tracks from the media file the player plays: the
    // player lets go of it meanwhile and comes back where it was.
    const bool reading = state != kPlayerStopped;
    const double position = reading ? player->GetPosition() : 0.0;
    if (reading)
        player->Stop();
    // held keeps the item alive until this method returns; item is used after the window closes.
    const CRefPtr<CPlayListItem> held = AdoptRef(new CPlayListItem);
    CPlayListItem* const item = held.Get();
    item->AttachMediaItem(media);
    if (reading)
        player->Seek(position);
    bool otherMedia = false;
    // Closed under the window (its disc taken out), the item is gone: the
    // page shows what the converter shows now and asks nothing about it.
    if (!RunPlayerWindow(item, state == kPlayerPlaying, otherMedia))
        media = nullptr;

    if (processor)
        processor->SetBackgroundColor(kBackground);
    // The video and the audio output come back to the page's widget.
    player->SetVideoWindow(m_video);
    if (m_audioOutput)
        m_audioOutput->SetWindow(m_video);
    if (media && otherMedia) {
        // The window played files of its own: the preview takes its item
        // back, as converted, from the start.
        player->Stop();
        player->SetSource(Query<IMediaReader>(media->MediaFile()));
        ApplyOutputProfile();
        m_seek->SetPos(0);
        m_time->setText(TimeTextAt(0.0));
    }
    // The state is read again, after the window and any source change.
    state = player->GetState();
    if (state == kPlayerStopped)
        player->Run(-1);
    update();

    // The player window may have switched the title set or the audio track:
    // the converter follows when the user wants it to.
    if (media) {
        // The title set is asked about first, then the audio track; each may show a question and
        // restart the player.
        FollowPlayerWindow(*media, item->CurrentTitle(), media->CurrentTitle(), kIdsChangeTitleSet, true);
        FollowPlayerWindow(*media, item->SelectedAudioTrack(), media->SelectedAudioStream(), kIdsChangeAudioTrack,
                           false);
    }

    if (state == kPlayerStopped)
        player->Run(-1);
    // The icon follows the state read after the window, before the questions.
    SetPlayImage(state == kPlayerPlaying);
    // The window may have left the item elsewhere than the page last showed.
    ShowPlayerPosition();
    // A mute set in the window shows as the page's start shows it: the sound is silent.
    if (const CProductApp* app = CProductApp::Instance())
        m_volume->SetPos(app->Settings().Mute != 0 ? 0 : app->Settings().Volume);
}

bool CPreviewPage::RunPlayerWindow(CPlayListItem* item, bool playing, bool& otherMedia)
{
    // The window is a local that shares this player. m_playerWindow points at it only for the
    // modal run, so Close can end it.
    CMediaPlayerDlg window(m_player.player, nullptr);
    window.SetStartPlaying(playing);
    window.SetHandedInItem(item);
    m_playerWindow = &window;
    if (s_playerWindowRunner)
        s_playerWindowRunner(window);
    else
        window.exec();
    // Close() lets go of the window when it ends it.
    const bool itemKept = m_playerWindow == &window;
    m_playerWindow = nullptr;
    // Read before the window goes, from its control bar's engine.
    otherMedia = window.ControlBar()->Engine()->HasPlayedOtherMedia();
    return itemKept;
}

// The player window chose another title set or audio track (playerChoice):
// the item and the page's combo box follow when the user says so.
void CPreviewPage::FollowPlayerWindow(CMediaItem& media, int playerChoice, int itemChoice, unsigned question,
                                      bool title)
{
    IMediaPlayer* player = Player();
    if (playerChoice == itemChoice)
        return;
    // The player stops while the question is open and comes back afterwards at the same position,
    // playing only if it was playing.
    const int before = player->GetState();
    const double position = before != kPlayerStopped ? player->GetPosition() : 0.0;
    if (before != kPlayerStopped)
        player->Stop();
    const int answer = ShowMessageBox(QString(), CProductApp::GetString(question),
                                      CProductApp::GetString(kIdsConfirmation), kMbYes | kMbNo | kMbIconWarning,
                                      this);
    // Yes hands the choice to the owner. No makes the item take the player window's title set or
    // audio track.
    if (answer == IDYES) {
        if (m_owner)
            m_owner->ShowTrackChoice(title, playerChoice);
    } else if (title) {
        media.SetCurrentTitle(playerChoice);
    } else {
        media.SetSelectedAudioStream(playerChoice);
    }
    if (m_owner)
        m_owner->TrackChosen(title, m_owner->TrackChoice(title, itemChoice));
    if (before != kPlayerStopped) {
        player->Run(-1);
        player->Seek(position);
        if (before == kPlayerPlaying)
            player->Run(0);
    }
}

int CPreviewPage::ItemCount() const
{
    // Without a manager there are no items, so ListItem returns null for any index.
    return m_profileManager ? static_cast<int>(m_profileManager->Items().size()) : 0;
}

CMediaItem* CPreviewPage::ListItem(int index) const
{
    // Out of range, including -1, gives null.
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return MediaItemOf(m_profileManager->Items()[std::size_t(index)].get());
}

CVideoTrackInfo* CPreviewPage::SelectedVideoTrack(CMediaItem* item)
{
    if (!item)
        return nullptr;
    const int index = item->SelectedVideoStream();
    auto& tracks = item->VideoTracks();
    // An invalid selected stream gives null rather than a track.
    if (index < 0 || std::size_t(index) >= tracks.size())
        return nullptr;
    return tracks[std::size_t(index)].get();
}

double CPreviewPage::ShownDuration(CMediaItem* item)
{
    // An item without pictures has nothing to show: no length either.
    const CVideoTrackInfo* track = SelectedVideoTrack(item);
    return track ? track->m_duration : 0.0;
}

qint64 CPreviewPage::ShownLengthMs() const
{
    // To the nearest second: a clip of 0.97 s lasts 00:01.
    return (static_cast<qint64>(ShownDuration(ListItem(m_shownIndex))) + 500) / 1000 * 1000;
}

QString CPreviewPage::TimeTextAt(double positionMs) const
{
    const qint64 duration = ShownLengthMs();
    // The position is capped at that length: 1200 ms of a 1000 ms length shows 1000.
    return FormatDuration(std::min(static_cast<qint64>(positionMs), duration), false, false) + QLatin1Char('/')
        + FormatDuration(duration, false, false);
}

void CPreviewPage::OpenItem(int index)
{
    // Reopening the same index does nothing; Close resets the index to -1 so that the item can
    // open again.
    if (index == m_shownIndex)
        return;
    // The index is kept even when no item is there, which leaves the player on its old source.
    m_shownIndex = index;
    CMediaItem* item = ListItem(index);
    if (!item)
        return;
    const double duration = ShownDuration(item);
    // Example: a 25000 ms track gives a range of 0..250.
    m_seek->SetRange(0, static_cast<int>(duration / kSeekSliderUnitMs));
    // The output profile's formats are applied before the new source is set.
    ApplyOutputProfile();
    if (IMediaPlayer* player = Player()) {
        player->SetSource(Query<IMediaReader>(item->MediaFile()));
        player->Run(-1);
    }
    m_time->setText(TimeTextAt(0.0));
}

void CPreviewPage::ApplyOutputProfile()
{
    if (!m_profileManager)
        return;
    CMediaItem* item = ListItem(m_shownIndex);
    // Without a shown item, the join item's profile is used.
    if (!item && m_profileManager->GetJoinItem())
        item = MediaItemOf(m_profileManager->GetJoinItem());
    std::shared_ptr<IProfile> profile;
    if (item && item->OutputJob())
        profile = item->OutputJob()->ResolveProfile(true);
    const std::shared_ptr<IVideoFormat> video =
        profile && profile->GetVideoStreamCount() > 0 ? profile->GetVideoStream(0) : nullptr;

    IMediaPlayer* player = Player();
    std::int32_t state = kPlayerStopped;
    double position = 0.0;
    if (player) {
        position = player->GetPosition();
        state = player->GetState();
        // The player stops before the formats change and is restarted with the saved state and
        // position at the end.
        player->Stop();
        player->SetVideoFormat(video);
        if (profile && profile->GetAudioStreamCount() > 0)
            player->SetAudioFormat(profile->GetAudioStream(0));
    }

    const int mode = GetAspectMode(profile.get());
    {
        // Refilling the box sends no signal to OnAspectChanged.
        const QSignalBlocker blocker(m_aspect);
        m_aspect->clear();
        if (const CDeviceValueList* list =
                m_profileManager->GetValueList(-1, PreviewAspectModes(m_profileManager->GetFormat()))) {
            for (int i = 0; i < list->count; ++i) {
                const int entry = list->values[i];
                m_aspect->addItem(Text(kAspectTextBase + kAspectTextNumbers[entry]), entry);
            }
            const int selected = m_aspect->findData(mode);
            // A mode not in the list selects the first entry.
            m_aspect->setCurrentIndex(selected >= 0 ? selected : 0);
        }
    }

    m_crop->EnableWindow(false);
    QString x = QStringLiteral("0");
    QString y = QStringLiteral("0");
    switch (mode) {
    case kAspectReaspect:
        // Re-aspect takes the profile's video aspect, or 0:0 without a video stream.
        x = QString::number(video ? video->GetAspectX() : 0);
        y = QString::number(video ? video->GetAspectY() : 0);
        break;
    case kAspect16x9: x = QStringLiteral("16"); y = QStringLiteral("9"); break;
    case kAspect4x3: x = QStringLiteral("4"); y = QStringLiteral("3"); break;
    case kAspect221x100: x = QStringLiteral("221"); y = QStringLiteral("100"); break;
    default: break;
    }
    m_ratioX->setText(x);
    m_ratioY->setText(y);
    // Crop is enabled only for the modes from kAspectReaspect through kAspect221x100, relying on
    // their order in the enum.
    if (mode >= kAspectReaspect && mode <= kAspect221x100)
        m_crop->EnableWindow(true);

    int crop = 0;
    if (ItemCount() > 0) {
        // The crop comes from the manager's current item, which may differ from the shown one.
        if (const CVideoTrackInfo* track = SelectedVideoTrack(ListItem(m_profileManager->GetCurrentIndex())))
            crop = track->m_cropMode;
        m_aspect->setEnabled(true);
        m_seek->SetActive(true);
    } else {
        // With no items, aspect, seek and crop are all disabled.
        m_aspect->setEnabled(false);
        m_seek->SetActive(false);
        m_crop->EnableWindow(false);
    }
    {
        // Setting the value sends nothing to OnCropChanged, so the track is not rewritten with its
        // own value.
        const QSignalBlocker blocker(m_crop);
        m_crop->SetPos(crop);
    }
    if (player) {
        if (const auto processor = player->GetVideoProcessor())
            processor->SetCropScale(crop);
        // Run(0) if it was playing and Run(-1) otherwise, then a seek back to the saved position.
        player->Run(state == kPlayerPlaying ? 0 : -1);
        player->Seek(position);
    }
}

// ---- window messages ----

bool CPreviewPage::PlayerWindowCallsAllowed() const
{
    if (!Player())
        return false;
    // While the owner converts, the player is not asked to size, move or paint.
    return !(m_owner && m_owner->IsConverting());
}

void CPreviewPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Queued, so the player sizes after the resize has been fully handled.
    QMetaObject::invokeMethod(this, &CPreviewPage::OnUpdateLayout, Qt::QueuedConnection);
}

void CPreviewPage::OnUpdateLayout()
{
    if (PlayerWindowCallsAllowed())
        Player()->OnSize();
}

void CPreviewPage::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (PlayerWindowCallsAllowed())
        Player()->OnMove();
}

void CPreviewPage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (PlayerWindowCallsAllowed())
        Player()->Repaint();
}

void CPreviewPage::OnDisplayChange()
{
    if (PlayerWindowCallsAllowed())
        Player()->OnDisplayChange();
}

bool CPreviewPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_video && event->type() == QEvent::MouseButtonDblClick) {
        OnFullScreen();
        // The double click is consumed and does not reach the video widget.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

HRESULT CPreviewPage::OnTickEvent(int, const CPlayerEventParams&)
{
    // The tick is handled from the queue, never inside the player's call.
    QMetaObject::invokeMethod(this, &CPreviewPage::OnPlayerTick, Qt::QueuedConnection);
    return S_OK;
}

HRESULT CPreviewPage::OnEndOfMedia(int, const CPlayerEventParams&)
{
    // Unlike the tick, this runs directly inside the player's event call.
    SetPlayImage(false);
    // Played to its end: the whole length shows until Play starts again.
    if (m_shownIndex >= 0 && !m_dragging) {
        int low = 0;
        int high = 0;
        m_seek->GetRange(low, high);
        // The thumb is set to the top of the range, the whole length.
        m_seek->SetPos(high);
        m_time->setText(TimeTextAt(double(ShownLengthMs())));
    }
    return S_OK;
}

void CPreviewPage::OnPlayerTick()
{
    if (m_initialising)
        return;
    IMediaPlayer* player = Player();
    if (m_shownIndex < 0 || !player) {
        // The text is set only when it differs.
        if (m_time->text() != kNoTime)
            m_time->setText(kNoTime);
        return;
    }
    ShowPlayerPosition();
}

void CPreviewPage::OnSliderTracking(QWidget* slider)
{
    IMediaPlayer* player = Player();
    if (slider == m_seek) {
        if (m_shownIndex >= 0 && player && player->GetState() != kPlayerStopped) {
            // Example: a thumb at 123 shows 12300 ms, and ticks stop moving the thumb until the
            // slider is released.
            m_dragging = true;
            m_time->setText(TimeTextAt(double(m_seek->GetPos()) * kSeekSliderUnitMs));
        }
        return;
    }
    if (!m_audioOutput)
        return;
    if (CProductApp* app = CProductApp::Instance()) {
        // Moving the volume unmutes and stores the new volume in the settings.
        app->Settings().Mute = 0;
        app->Settings().Volume = m_volume->GetPos();
    }
    m_audioOutput->SetVolume(VolumeLevel(m_volume->GetPos()));
}

void CPreviewPage::SetVolume(int position)
{
    if (m_volume)
        m_volume->SetPos(position);
    CProductApp* app = CProductApp::Instance();
    const bool muted = app && app->Settings().Mute != 0;
    // The mute setting wins over the given position.
    if (m_audioOutput)
        m_audioOutput->SetVolume(muted ? kVolumeSilent : VolumeLevel(position));
}

void CPreviewPage::OnSliderChanged(QWidget* slider)
{
    // The volume was already applied while tracking; only the seek bar acts on release.
    if (slider != m_seek)
        return;
    IMediaPlayer* player = Player();
    if (m_shownIndex >= 0 && player && player->GetState() != kPlayerStopped)
        player->Seek(double(m_seek->GetPos()) * kSeekSliderUnitMs);
    // Released is released: ticks move the thumb again even when nothing was sought.
    m_dragging = false;
}

void CPreviewPage::OnCropChanged()
{
    // Setup, no manager, no items or no current index: the value is not stored.
    if (m_initialising || !m_profileManager || ItemCount() == 0 || m_profileManager->GetCurrentIndex() < 0)
        return;
    CVideoTrackInfo* track = SelectedVideoTrack(ListItem(m_profileManager->GetCurrentIndex()));
    const int value = m_crop->GetPos();
    // An unchanged value does nothing, which also stops a repeat from the same edit.
    if (!track || value == track->m_cropMode)
        return;
    // The spin box's edit selection and cursor are saved around the player calls and restored
    // after them.
    QLineEdit* edit = m_crop->findChild<QLineEdit*>();
    const int selectionStart = edit ? edit->selectionStart() : -1;
    const int selectionLength = edit ? edit->selectionLength() : 0;
    const int cursor = edit ? edit->cursorPosition() : 0;
    track->m_cropMode = value;
    if (IMediaPlayer* player = Player()) {
        if (const auto processor = player->GetVideoProcessor())
            processor->SetCropScale(value);
        // A paused picture is drawn again with the new crop.
        if (player->GetState() != kPlayerPlaying)
            player->Seek(player->GetPosition());
    }
    if (edit) {
        if (selectionStart >= 0)
            edit->setSelection(selectionStart, selectionLength);
        else
            edit->setCursorPosition(cursor);
    }
}

void CPreviewPage::OnAspectChanged()
{
    if (m_initialising || !m_profileManager)
        return;
    // The profile is read and written back with -1, the same as ApplyOutputProfile's value list.
    const std::shared_ptr<IProfile> profile = m_profileManager->GetProfile(-1);
    const int oldMode = GetAspectMode(profile.get());
    const int newMode = m_aspect->currentData().toInt();
    if (oldMode == newMode)
        return;
    m_profileManager->SetAspectMode(profile.get(), newMode);
    m_profileManager->SetProfile(profile, -1);
    IMediaPlayer* player = Player();
    const std::int32_t state = player ? player->GetState() : kPlayerStopped;
    const double position = player ? player->GetPosition() : 0.0;
    // The owner refreshes the item with the player stopped; afterwards it seeks back and plays
    // again only if it was playing.
    if (player)
        player->Stop();
    if (m_owner)
        m_owner->RefreshCurrentItem();
    if (player) {
        player->Seek(position);
        if (state == kPlayerPlaying) {
            player->Run(0);
            SetPlayImage(true);
        }
        // Reopened at the start, the preview stands where it was again.
        ShowPlayerPosition();
    }
}

// Where the player stands, on the seek bar and in the time, as a tick shows
// it; a paused player sends no tick. Stopped, the time stays where the stop or
// the end of the media left it.
void CPreviewPage::ShowPlayerPosition()
{
    IMediaPlayer* player = Player();
    // The thumb and time do not move with no player, nothing shown, the thumb held or the player
    // stopped.
    if (!player || m_shownIndex < 0 || m_dragging || player->GetState() == kPlayerStopped)
        return;
    const double position = player->GetPosition();
    // Example: 12345.6 ms puts the thumb at 123 and the time at 12345 ms.
    m_seek->SetPos(static_cast<int>(position / kSeekSliderUnitMs));
    m_time->setText(TimeTextAt(std::trunc(position)));
}
