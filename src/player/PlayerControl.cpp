/*
 * Runs the player's control bar: the play, stop, mute and full-screen buttons, the seek and volume
 * sliders, the time text and the right-click menu, all over a CPlayerEngine that it owns and
 * builds from the player it is given. Clicks and slider signals go to handlers that call the
 * engine, and the engine's notices come back as WM_PLAYER_EVENT events that event() turns into
 * OnPlayerEvent, which refreshes the time, the play image, the window and the screen saver.
 * Volume, mute and time view mode live in the app settings and are read anew each time, not cached
 * here. AttachViews links the engine to the video window, playlist view and volume label.
 * Shutdown, also run by the destructor, stops the engine's work and the drive watcher started in
 * the constructor.
 */
#include "player/PlayerControl.h"

#include "controls/BitmapButtonEx.h"
#include "controls/ResourceImage.h"
#include "controls/SkinedSlider.h"
#include "controls/StaticText.h"
#include "framework/FileFilters.h"
#include "framework/Formatting.h"
#include "framework/LargeFileDialog.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Drives.h"
#include "platform/ScreenSaver.h"
#include "player/FileInfo2.h"
#include "player/MediaPlayerDlg.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayerEngine.h"
#include "player/PlayerMessages.h"
#include "player/PlayerWindowLogic.h"
#include "player/VideoView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Resource string ids, looked up through CProductApp::GetString for labels, menu entries and error
// texts.
constexpr unsigned kIdsVolume = 40709;
constexpr unsigned kIdsMute = 40710;
constexpr unsigned kIdsErrorDvd = 40711;
constexpr unsigned kIdsSelectDirectory = 40713;
constexpr unsigned kIdsErrorTitle = 40714;
constexpr unsigned kIdsMenuPlay = 40715;
constexpr unsigned kIdsMenuPause = 40716;
constexpr unsigned kIdsMenuStop = 40717;
constexpr unsigned kIdsMenuVideoTrack = 40718;
constexpr unsigned kIdsMenuAudioTrack = 40719;
constexpr unsigned kIdsMenuExit = 40720;
constexpr unsigned kIdsTitleSets = 40721;
constexpr unsigned kIdsTitle = 40722;
constexpr unsigned kIdsTrackItem = 40723;
constexpr unsigned kIdsEmpty = 40724;

// Hooks set through SetInformationRunner and SetFolderChooser; being file statics, they are shared
// by every control. When set, they replace the information dialog and the folder dialog.
std::function<void(CPlayListItem*)> s_informationRunner;
std::function<QString(const QString&, const QString&)> s_folderChooser;

// Uses the hook when one is set, else Qt's directory dialog, which gives an empty string on
// cancel; callers treat empty as no choice.
QString ChooseFolder(const QString& title, const QString& start, QWidget* parent)
{
    if (s_folderChooser)
        return s_folderChooser(title, start);
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

// Dialog units of the bar's layout to pixels.
QRect Units(int x, int y, int w, int h)
{
    // Integer math, so values round down: Units(7, 15, 62, 15) gives QRect(10, 22, 93, 22).
    return QRect(x * 3 / 2, y * 3 / 2, w * 3 / 2, h * 3 / 2);
}

// 603 pixels, the width the layout was drawn for; LayoutControls offsets widgets by how far the
// real width differs from it.
constexpr int kTemplateWidth = 402 * 3 / 2;

QString VolumeText(int volume)
{
    // QString::arg fills the resource string's placeholder with the number, as for the label and
    // while dragging the volume slider.
    return CProductApp::GetString(kIdsVolume).arg(volume);
}

} // namespace

CPlayerControl::CPlayerControl(std::shared_ptr<IMediaPlayer> player, QWidget* parent)
    : QWidget(parent), m_engine(std::make_unique<CPlayerEngine>(std::move(player)))
{
    // Loaded before the widgets are made; paintEvent skips it when the image could not be loaded.
    m_background = LoadResourceImage(QStringLiteral("background.png"));
    OnInitDialog();
    // Started after the widgets exist; OpenDvd and OnDriveCommand read its Snapshot of drives.
    m_drives.Start();
}

CPlayerControl::~CPlayerControl()
{
    Shutdown();
}

void CPlayerControl::SetInformationRunner(std::function<void(CPlayListItem*)> runner)
{
    s_informationRunner = std::move(runner);
}

void CPlayerControl::SetFolderChooser(std::function<QString(const QString&, const QString&)> chooser)
{
    s_folderChooser = std::move(chooser);
}

// Builds four state images from one stem: "stop" gives player/stop_normal.svg, _highlighted,
// _pressed and _disabled.
void CPlayerControl::SetButtonImages(CBitmapButtonEx* button, const QString& stem)
{
    const QString name = QStringLiteral("player/") + stem;
    button->SetImages(name + QStringLiteral("_normal.svg"), name + QStringLiteral("_highlighted.svg"),
                      name + QStringLiteral("_pressed.svg"), name + QStringLiteral("_disabled.svg"));
    button->SetBkColor(0xFF000000);
}

void CPlayerControl::OnInitDialog()
{
    setAutoFillBackground(false);
    // The object name is the command id as text; NoFocus keeps clicks from taking keyboard focus.
    auto makeButton = [this](int id) {
        auto* button = new CBitmapButtonEx(this);
        button->setObjectName(QString::number(id));
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_shuffle = makeButton(1008);
    m_repeat = makeButton(1007);
    m_previous = makeButton(kCmdPrevButton);
    m_stop = makeButton(kCmdStop);
    m_play = makeButton(kCmdPlayPause);
    m_next = makeButton(kCmdNextButton);
    m_mute = makeButton(kCmdMute);
    m_fullScreen = makeButton(kCmdFullScreenButton);

    // The image shows the stored setting's state; the buttons are disabled below, so only the
    // picture reflects it.
    SetButtonImages(m_shuffle, AppSetting(&CAppSettings::Shuffle, 0) ? QStringLiteral("shuffle_active") : QStringLiteral("shuffle"));
    SetButtonImages(m_repeat, AppSetting(&CAppSettings::Repeat, 1) ? QStringLiteral("reply_active") : QStringLiteral("reply"));
    SetButtonImages(m_stop, QStringLiteral("stop"));
    SetButtonImages(m_previous, QStringLiteral("prevtrack"));
    SetPlayImages(false);
    SetButtonImages(m_next, QStringLiteral("nexttrack"));
    SetButtonImages(m_mute, Muted() ? QStringLiteral("mute") : QStringLiteral("volume"));
    SetButtonImages(m_fullScreen, QStringLiteral("fullscreen"));
    // Nothing enables these: the playlist's menu walks the list.
    for (CBitmapButtonEx* button : {m_repeat, m_shuffle, m_next, m_previous})
        button->EnableWindow(false);

    connect(m_play, &QAbstractButton::clicked, this, &CPlayerControl::OnPlayPause);
    connect(m_stop, &QAbstractButton::clicked, this, &CPlayerControl::OnStop);
    connect(m_mute, &QAbstractButton::clicked, this, &CPlayerControl::OnMute);
    connect(m_fullScreen, &QAbstractButton::clicked, this, &CPlayerControl::OnFullScreen);

    m_time = new CStaticText(this);
    m_time->setObjectName(QStringLiteral("1198"));
    m_time->SetFont(QStringLiteral("Tahoma"), 13, 400);
    m_time->SetBorder(0, 0);
    m_time->SetColors(0xFFFFFF, 0, 0);
    m_time->SetFormat(DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // Clicks on the time text reach eventFilter, which cycles the time view mode.
    m_time->installEventFilter(this);

    m_seek = new CSkinedSlider(this);
    m_seek->setObjectName(QStringLiteral("1011"));
    // A placeholder range until an item opens; kPlayerEventItemOpened then sets it from the item's
    // duration in units of kSeekSliderUnitMs.
    m_seek->SetRange(0, 1000);
    m_seek->SetTrackImages(QStringLiteral("player/SLIDER_BACKGROUND.svg"), QStringLiteral("player/SLIDER_BACKGROUND_LEFT.svg"),
                           QStringLiteral("player/SLIDER_BACKGROUND_RiGHT.svg"), QStringLiteral("player/SLIDER_BACKGROUND.svg"),
                           QStringLiteral("player/SLIDER_BACKGROUND.svg"), QStringLiteral("player/SLIDER_BACKGROUND_PLAY.svg"),
                           QStringLiteral("player/SLIDER_BACKGROUND_PLAY.svg"), QStringLiteral("player/SLIDER_BACKGROUND_PLAY.svg"));
    m_seek->SetThumbImages(QStringLiteral("player/pointer_normal.svg"), QStringLiteral("player/pointer_selnormal.svg"),
                           QStringLiteral("player/pointer_highlighted.svg"), QStringLiteral("player/pointer_pressed.svg"),
                           QStringLiteral("player/pointer_disabled.svg"));
    m_seek->SetBkColor(0, false);
    m_volume = new CSkinedSlider(this);
    m_volume->setObjectName(QStringLiteral("1012"));
    // 0 to 100, the same scale as the Volume setting and the label text.
    m_volume->SetRange(0, 100);
    m_volume->SetTrackImages(QStringLiteral("player/VSLIDER_BACKGROUND.svg"), QStringLiteral("player/VSLIDER_BACKGROUND_LEFT.svg"),
                             QStringLiteral("player/VSLIDER_BACKGROUND_RiGHT.svg"), QStringLiteral("player/VSLIDER_BACKGROUND.svg"),
                             QStringLiteral("player/VSLIDER_BACKGROUND.svg"), QStringLiteral("player/VSLIDER_BACKGROUND_PLAY.svg"),
                             QStringLiteral("player/VSLIDER_BACKGROUND_PLAY.svg"), QStringLiteral("player/VSLIDER_BACKGROUND_PLAY.svg"));
    m_volume->SetThumbImages(QStringLiteral("player/vpointer_normal.svg"), QStringLiteral("player/vpointer_normal.svg"),
                             QStringLiteral("player/vpointer_highlighted.svg"), QStringLiteral("player/vpointer_pressed.svg"),
                             QStringLiteral("player/vpointer_disabled.svg"));
    m_volume->SetBkColor(0x424242, true);
    // Both sliders share the two handlers, which tell them apart by the slider widget passed in.
    connect(m_seek, &CSliderBase::SliderTracking, this, &CPlayerControl::OnSliderTracking);
    connect(m_seek, &CSliderBase::SliderChanged, this, &CPlayerControl::OnSliderChanged);
    connect(m_volume, &CSliderBase::SliderTracking, this, &CPlayerControl::OnSliderTracking);
    connect(m_volume, &CSliderBase::SliderChanged, this, &CPlayerControl::OnSliderChanged);

    // Runs after both sliders and the mute button exist, since it sets the slider and the mute
    // image.
    ApplyVolume();
    // No audio output: the volume slider cannot be moved, and SetVolumeFromSlider would return
    // early anyway.
    if (!m_engine->AudioOutput())
        m_volume->setEnabled(false);
    ResetTimeDisplay();
    // Starting at the template width makes the first layout offset zero.
    resize(kTemplateWidth, kHeight);
    LayoutControls();
}

void CPlayerControl::LayoutControls()
{
    // Centres the button group: at a width of 803 the offset is (803 - 603) / 2 = 100 pixels.
    const int dx = (width() - kTemplateWidth) / 2;
    auto place = [dx](QWidget* widget, QRect rect) { widget->setGeometry(rect.translated(dx, 0)); };
    // The seek slider alone stretches across the whole width, 8 pixels tall at the top.
    m_seek->setGeometry(0, 0, width(), 8);
    place(m_time, Units(7, 15, 62, 15));
    place(m_shuffle, Units(90, 15, 18, 15));
    place(m_repeat, Units(109, 15, 18, 15));
    place(m_stop, Units(132, 14, 18, 16));
    place(m_previous, Units(151, 15, 32, 16));
    place(m_play, Units(184, 6, 35, 32));
    place(m_next, Units(220, 15, 32, 16));
    place(m_mute, Units(257, 15, 18, 15));
    place(m_volume, Units(276, 18, 38, 8));
    // Shifted by the full width difference, not half, so the button keeps its distance from the
    // right edge: at 803 wide it moves 200 pixels.
    m_fullScreen->setGeometry(Units(378, 14, 17, 16).translated(width() - kTemplateWidth, 0));
}

void CPlayerControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    update();
}

void CPlayerControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Centred horizontally and 10 pixels down, on the black fill.
    if (!m_background.isNull())
        painter.drawPixmap((width() - m_background.width()) / 2, 10, m_background);
}

void CPlayerControl::mouseReleaseEvent(QMouseEvent* event)
{
    // The menu is shown on release of the right button, before the base class handles the event.
    if (event->button() == Qt::RightButton)
        ShowContextMenu(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

bool CPlayerControl::event(QEvent* event)
{
    // Engine notices arrive as posted events carrying a code; they are consumed here and not
    // passed on.
    if (event->type() == WM_PLAYER_EVENT) {
        OnPlayerEvent(static_cast<CPlayerEventMessage*>(event)->Code());
        return true;
    }
    return QWidget::event(event);
}

bool CPlayerControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the time text is taken; everything else goes on to the base
    // class.
    if (watched == m_time && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnTimeDisplayClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CPlayerControl::Muted() const
{
    // Read from settings each call, so the mute state always matches what OnMute and
    // SetVolumeFromSlider stored.
    return AppSetting(&CAppSettings::Mute, 0) != 0;
}

void CPlayerControl::SetPlayImages(bool playing)
{
    SetButtonImages(m_play, playing ? QStringLiteral("pause") : QStringLiteral("play"));
}

void CPlayerControl::AttachViews(QWidget* videoWindow, CVideoViewControl* host)
{
    m_volumeLabel = host ? host->View()->Label() : nullptr;
    if (host)
        host->View()->SetLabelTexts({VolumeText(100), CProductApp::GetString(kIdsMute)});
    // The control is the engine's target for its notices; without a host there is no playlist view
    // and no volume label.
    m_engine->AttachWindows(this, videoWindow, host ? host->PlayList() : nullptr, m_volumeLabel);
    // The label starts on the mute text or the stored volume, the same choice ApplyVolume makes.
    if (m_volumeLabel)
        m_volumeLabel->SetText(Muted() ? CProductApp::GetString(kIdsMute)
                                       : VolumeText(AppSetting(&CAppSettings::Volume, 100)));
}

void CPlayerControl::OnPlayPause()
{
    // The list emptied while an item played leaves that item to pause.
    if (m_engine->Items().empty() && !m_engine->CurrentItem()) {
        // An empty list with nothing playing opens the file dialog and fills the list anew
        // instead.
        OpenFiles(false, true);
        return;
    }
    // A result of -1 with no current item starts playback from the list through Next.
    if (m_engine->PlayPause(true) == -1 && !m_engine->CurrentItem())
        m_engine->Next();
    UpdateScreenSaver();
}

void CPlayerControl::OnStop()
{
    // Stopping asks the engine to open no item (-1).
    m_engine->OpenItem(-1);
    UpdateScreenSaver();
}

void CPlayerControl::OnNext()
{
    // The current item is let go before the engine moves on.
    m_engine->OpenItem(-1);
    m_engine->Next();
}

void CPlayerControl::OnPrevious()
{
    m_engine->OpenItem(-1);
    m_engine->Previous();
}

void CPlayerControl::OnFullScreen()
{
    if (m_window)
        m_window->ToggleFullScreen();
    // Shows "screen" while full screen and "fullscreen" otherwise, including when no window is
    // set.
    SetButtonImages(m_fullScreen, m_window && m_window->IsFullScreen() ? QStringLiteral("screen")
                                                                        : QStringLiteral("fullscreen"));
}

void CPlayerControl::OnExit()
{
    // Posted, not sent, so the parent handles the exit after this handler has returned.
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent, new QEvent(WM_PLAYER_EXIT));
}

void CPlayerControl::OnSelectTitle(int index)
{
    m_engine->SelectTitle(index);
    // Reopened, the item set the slider to its start; paused, no tick comes
    // to show the place it went on from.
    OnPlayerEvent(kPlayerEventTick);
}

void CPlayerControl::OnSelectAudioTrack(int index)
{
    // A tick shows the new place at once, as after a title change.
    m_engine->SelectAudioTrack(index);
    OnPlayerEvent(kPlayerEventTick);
}

void CPlayerControl::ShowItemInformation(CPlayListItem* item)
{
    if (!item)
        return;
    if (!item->IsOpened()) {
        // Read for the report only: a waiting entry keeps no file open.
        item->Open(item->Path());
        item->CloseMedia();
    }
    // The hook, when set, takes the place of the dialog.
    if (s_informationRunner) {
        s_informationRunner(item);
        return;
    }
    CFileInfo2 dialog;
    dialog.SetItem(item);
    dialog.exec();
}

void CPlayerControl::ShowCurrentItemInformation()
{
    // The reference keeps the item alive while the dialog shows it.
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    if (current.Get())
        ShowItemInformation(current.Get());
}

// Example: Volume 70 with Mute 1 leaves the slider at 70, the output at kVolumeSilent and the mute
// image shown.
void CPlayerControl::ApplyVolume()
{
    const std::shared_ptr<IAudioOutput>& audio = m_engine->AudioOutput();
    // The slider keeps the volume also while muted: sounding again takes it from there.
    const int volume = AppSetting(&CAppSettings::Volume, 100);
    m_volume->SetPos(volume);
    if (Muted()) {
        if (audio)
            audio->SetVolume(kVolumeSilent);
        SetButtonImages(m_mute, QStringLiteral("mute"));
        return;
    }
    if (audio)
        audio->SetVolume(VolumeLevel(volume));
    SetButtonImages(m_mute, QStringLiteral("volume"));
}

// Any move of the volume slider also unmutes: Mute is cleared and the slider's value becomes the
// stored volume.
void CPlayerControl::SetVolumeFromSlider()
{
    const std::shared_ptr<IAudioOutput>& audio = m_engine->AudioOutput();
    // Without an audio output nothing changes, not even the settings.
    if (!audio)
        return;
    CAppSettings* settings = AppSettings();
    if (Muted())
        SetButtonImages(m_mute, QStringLiteral("volume"));
    if (settings) {
        settings->Mute = 0;
        settings->Volume = m_volume->GetPos();
    }
    audio->SetVolume(VolumeLevel(m_volume->GetPos()));
    if (m_volumeLabel)
        m_volumeLabel->SetText(VolumeText(m_volume->GetPos()));
    if (m_window)
        m_window->SetVolumeLabelCountdown(0);
}

void CPlayerControl::OnMute()
{
    // Unmuting goes through the slider path, so sound comes back at the slider's position; with no
    // audio output that path returns first and Mute stays set.
    if (Muted()) {
        SetVolumeFromSlider();
        return;
    }
    if (CAppSettings* settings = AppSettings())
        settings->Mute = 1;
    if (const std::shared_ptr<IAudioOutput>& audio = m_engine->AudioOutput())
        audio->SetVolume(kVolumeSilent);
    SetButtonImages(m_mute, QStringLiteral("mute"));
    if (m_volumeLabel)
        m_volumeLabel->SetText(CProductApp::GetString(kIdsMute));
    if (m_window)
        m_window->SetVolumeLabelCountdown(0);
}

void CPlayerControl::ResetTimeDisplay()
{
    // Zero text in the current view mode, and a disabled slider, so nothing can seek without an
    // item.
    m_time->SetText(PlayerZeroTimeText(AppSetting(&CAppSettings::PlaybackViewMode, 0)));
    m_seek->SetPos(0);
    m_seek->SetRange(0, 1000);
    m_seek->setEnabled(false);
}

void CPlayerControl::RefreshTimeDisplay(CPlayListItem* item)
{
    IMediaPlayer* player = m_engine->Player().get();
    // Position in ms from the player, or 0 with none; the text shows it against the item's
    // duration.
    const double position = player ? player->GetPosition() : 0.0;
    m_time->SetText(PlayerTimeText(AppSetting(&CAppSettings::PlaybackViewMode, 0),
                                   AppSetting(&CAppSettings::ReversePlayBackTime, 0) != 0, qint64(position),
                                   qint64(item->GetDuration())));
    // The slider counts in units of kSeekSliderUnitMs, so the position is divided by it.
    m_seek->SetPos(int(position / kSeekSliderUnitMs));
}

void CPlayerControl::OnTimeDisplayClicked()
{
    CAppSettings* settings = AppSettings();
    // The mode cycles 0, 1, 2 and back to 0; it is stored before the display is updated.
    int mode = AppSetting(&CAppSettings::PlaybackViewMode, 0) + 1;
    if (mode > 2)
        mode = 0;
    if (settings)
        settings->PlaybackViewMode = mode;
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    if (!current.Get()) {
        m_time->SetText(PlayerZeroTimeText(mode));
        return;
    }
    IMediaPlayer* player = m_engine->Player().get();
    // Stopped: the text stays as it is until the next tick or open.
    if (!player || player->GetState() == kPlayerStopped)
        return;
    RefreshTimeDisplay(current.Get());
}

void CPlayerControl::UpdateScreenSaver()
{
    IMediaPlayer* player = m_engine->Player().get();
    // A shutdown counts as not playing, so Shutdown gives the screen saver back.
    const bool playing = !m_closing && player && player->GetState() == kPlayerPlaying;
    if (playing && !m_screenSaverHeld) {
        // Held only when Disable reports success, so Enable runs only for a hold actually taken.
        m_screenSaverHeld = ScreenSaver().Disable();
    } else if (!playing && m_screenSaverHeld) {
        ScreenSaver().Enable();
        m_screenSaverHeld = false;
    }
}

void CPlayerControl::OnPlayerEvent(int code)
{
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    IMediaPlayer* player = m_engine->Player().get();
    switch (code) {
    case kPlayerEventTick:
        // Skipped while the seek slider is dragged, so the target time shown by OnSliderTracking
        // is not overwritten.
        if (current.Get() && player && player->GetState() != kPlayerStopped && !m_seeking)
            RefreshTimeDisplay(current.Get());
        break;
    case kPlayerEventStateChanged:
        SetPlayImages(player && player->GetState() == kPlayerPlaying);
        break;
    case kPlayerEventEndOfMedia:
        SetPlayImages(false);
        // The engine decides what plays next after the end.
        m_engine->OnEndOfMedia();
        break;
    case kPlayerEventItemOpened:
        if (m_window) {
            if (AppSetting(&CAppSettings::OnLoadMoveWindowToCenter, 0))
                m_window->CenterOnScreen();
            if (!m_window->IsFullScreen()) {
                if (AppSetting(&CAppSettings::OnLoadSwitchToFullscreen, 0)) {
                    // OnFullScreen toggles, which is right here because the window is known not to
                    // be full screen.
                    OnFullScreen();
                } else if (AppSetting(&CAppSettings::OnLoadResizeToMovieBound, 1) && current.Get() &&
                           current->SelectedVideoRecord()) {
                    const CPlayListVideoTrack* track = current->SelectedVideoRecord();
                    m_window->ResizeToVideo(track->m_width, track->m_height);
                }
            }
        }
        if (m_window) {
            CVideoView* view = m_window->PaneHost()->View();
            // Audio-only items show "Author - Title", or the title alone without an author.
            if (current.Get() && current->VideoStreamCount() == 0 && current->AudioStreamCount() > 0)
                view->ShowSoundOnly(current->Author().isEmpty()
                                        ? current->Title()
                                        : current->Author() + QStringLiteral(" - ") + current->Title());
            else
                view->HideSoundOnly();
        }
        if (current.Get()) {
            // Read now, an entry of a loaded list shows its length.
            if (m_window)
                m_window->PaneHost()->PlayList()->UpdateItemRow(current.Get());
            m_seek->SetPos(0);
            // A negative duration clamps to 0, giving a 0 to 0 range; GetDuration falls back to
            // the item's duration hint when no track has a length.
            m_seek->SetRange(0, int(std::max(current->GetDuration(), 0.0) / kSeekSliderUnitMs));
            m_seek->setEnabled(true);
            if (m_window) {
                m_window->SetInformationRotation(0);
                m_window->setWindowTitle(current->FileName());
            }
        }
        break;
    // No item: every display goes back to its idle state and the window caption to the product
    // name.
    case kPlayerEventNoItem:
        SetPlayImages(false);
        ResetTimeDisplay();
        if (m_window) {
            m_window->PaneHost()->View()->HideSoundOnly();
            m_window->SetInformationRotation(0);
            m_window->setWindowTitle(CMediaPlayerDlg::ProductCaption());
        }
        break;
    default:
        break;
    }
    // Every event may change the playing state, so the screen saver hold is checked each time.
    UpdateScreenSaver();
}

void CPlayerControl::OnSliderTracking(QWidget* slider)
{
    // The volume slider acts live while dragged.
    if (slider != m_seek) {
        SetVolumeFromSlider();
        return;
    }
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    IMediaPlayer* player = m_engine->Player().get();
    if (!current.Get() || !player || player->GetState() == kPlayerStopped)
        return;
    // Dragging the seek slider only shows the target time; the seek itself waits for the release
    // in OnSliderChanged.
    m_seeking = true;
    m_time->SetText(FormatDuration(qint64(m_seek->GetPos() * kSeekSliderUnitMs), false, false) + QLatin1Char('/') +
                    FormatDuration(qint64(current->GetDuration()), false, false));
}

void CPlayerControl::OnSliderChanged(QWidget* slider)
{
    // The volume slider's change is ignored because its value already took effect while tracking.
    if (slider != m_seek)
        return;
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    IMediaPlayer* player = m_engine->Player().get();
    if (!current.Get() || !player || player->GetState() == kPlayerStopped)
        return;
    player->Seek(m_seek->GetPos() * kSeekSliderUnitMs);
    // Clearing the flag after the seek lets ticks update the time text again.
    m_seeking = false;
}

std::unique_ptr<QMenu> CPlayerControl::BuildContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    const CRefPtr<CPlayListItem> current = m_engine->GetCurrentItem();
    IMediaPlayer* player = m_engine->Player().get();
    // The first entry reads Pause only while an item is actually playing.
    const bool playing = current.Get() && player && player->GetState() == kPlayerPlaying;
    QAction* play = menu->addAction(CProductApp::GetString(playing ? kIdsMenuPause : kIdsMenuPlay));
    play->setData(kCmdMenuPlayPause);
    connect(play, &QAction::triggered, this, &CPlayerControl::OnPlayPause);
    QAction* stop = menu->addAction(CProductApp::GetString(kIdsMenuStop));
    stop->setData(kCmdMenuStop);
    connect(stop, &QAction::triggered, this, &CPlayerControl::OnStop);

    const bool dvd = current.Get() && current->IsDvd();
    // For a DVD the first submenu lists the disc's titles; otherwise it lists the video tracks,
    // and both kinds of entry call OnSelectTitle.
    QMenu* video = menu->addMenu(CProductApp::GetString(dvd ? kIdsTitleSets : kIdsMenuVideoTrack));
    video->menuAction()->setData(kCmdMenuVideoTrack);
    QMenu* audio = menu->addMenu(CProductApp::GetString(kIdsMenuAudioTrack));
    audio->menuAction()->setData(kCmdMenuAudioTrack);
    // Every entry carries its index, so long lists work to the end.
    auto addEntry = [this](QMenu* popup, const QString& text, int command, bool checked, void (CPlayerControl::*op)(int),
                           int index) {
        QAction* action = popup->addAction(text);
        action->setData(command);
        action->setCheckable(true);
        action->setChecked(checked);
        // The index is captured by value, so each action selects its own entry however long the
        // list is.
        connect(action, &QAction::triggered, this, [this, op, index] { (this->*op)(index); });
    };
    if (current.Get()) {
        const int titles = dvd ? current->TitleCount() : int(current->VideoTracks().size());
        const int chosenTitle = dvd ? current->CurrentTitle() : current->SelectedVideoTrack();
        const QString prefix = CProductApp::GetString(dvd ? kIdsTitle : kIdsTrackItem);
        for (int i = 0; i < titles; ++i)
            addEntry(video, prefix + QString::number(i), kCmdFirstTitle + i, i == chosenTitle,
                     &CPlayerControl::OnSelectTitle, i);
        const auto& tracks = current->AudioTracks();
        for (int i = 0; i < int(tracks.size()); ++i)
            addEntry(audio, tracks[std::size_t(i)]->m_name, kCmdFirstAudioTrack + i,
                     i == current->SelectedAudioTrack(), &CPlayerControl::OnSelectAudioTrack, i);
    }
    // An empty submenu gets one disabled placeholder carrying the submenu's first command id.
    for (auto [popup, command] : {std::pair{video, int(kCmdFirstTitle)}, std::pair{audio, int(kCmdFirstAudioTrack)}}) {
        if (!popup->isEmpty())
            continue;
        QAction* empty = popup->addAction(CProductApp::GetString(kIdsEmpty));
        empty->setData(command);
        empty->setEnabled(false);
    }
    QAction* exit = menu->addAction(CProductApp::GetString(kIdsMenuExit));
    exit->setData(kCmdMenuExit);
    connect(exit, &QAction::triggered, this, &CPlayerControl::OnExit);
    return menu;
}

void CPlayerControl::ShowContextMenu(QPoint globalPos)
{
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    // exec blocks until an entry is chosen or the menu is dismissed; handlers run before the
    // unique_ptr destroys the menu and its actions.
    menu->exec(globalPos);
}

void CPlayerControl::ShowOpenError(bool dvd, const QString& path)
{
    // The DVD error text has no path; the file error appends the path on a new line.
    const QString text = dvd ? CProductApp::GetString(kIdsErrorDvd)
                             : CProductApp::GetString(kIdsErrorFile) + QLatin1Char('\n') + path;
    ShowMessageBox(QString(), text, CProductApp::GetString(kIdsErrorTitle), kMbOk | kMbIconError, this);
}

int CPlayerControl::OpenPath(const QString& path, bool dvd, int& position)
{
    // A playlist file is loaded at the position and counts as success; m_closing is passed so the
    // engine can see a shutdown.
    if (CPlayerEngine::IsPlaylistFile(path)) {
        m_engine->LoadPlaylist(position, path, &m_closing);
        return 0;
    }
    const int result = m_engine->AddFile(position, path, true, QString(), -1);
    if (result >= 0) {
        // Keeps files in the chosen order: from position 3 a result of 0 moves it to 4. A result
        // of 1, or appending (-1), leaves it unchanged.
        if (result != 1 && position != -1)
            ++position;
        return result;
    }
    ShowOpenError(dvd, path);
    return result;
}

void CPlayerControl::OpenFiles(bool playlistFilter, bool replace)
{
    // The window is told a modal dialog is up and told again when it closes, on every path out of
    // this method.
    if (m_window)
        m_window->SetModalDialog(true);
    CLargeFileDialog dialog(true, QString(), QString(), kOfnOpenFlags,
                            playlistFilter ? GetPlaylistFileFilter() : GetVideoFileFilter());
    if (dialog.DoModal() == IDOK) {
        // The list is replaced once something new is in it: files that cannot
        // be opened leave the list as it was, the item played playing on.
        std::vector<CRefPtr<CPlayListItem>> before;
        if (replace)
            before = m_engine->Items();
        // -1 appends, so without replace the new files simply join the end of the list.
        int position = -1;
        for (const QString& path : dialog.GetPathNames()) {
            OpenPath(path, false, position);
            // A shutdown during the loop stops it and skips the replacement.
            if (m_closing)
                break;
        }
        if (replace && !m_closing && m_engine->HoldsOtherThan(before)) {
            m_engine->DropReplaced(before);
            m_engine->Next();
        }
    }
    if (m_window)
        m_window->SetModalDialog(false);
}

void CPlayerControl::OpenDvd(const QString& driveName)
{
    // As with files, the list goes only once the disc is in it.
    auto openIfo = [this](const QString& ifo) {
        // Snapshot taken before the open, so the engine can tell whether anything new joined the
        // list.
        const std::vector<CRefPtr<CPlayListItem>> before = m_engine->Items();
        int position = -1;
        const int result = OpenPath(ifo, true, position);
        // A result of 1 is not treated as something new in the list.
        if (result >= 0 && result != 1 && m_engine->HoldsOtherThan(before)) {
            m_engine->DropReplaced(before);
            m_engine->Next();
        }
    };
    if (!driveName.isEmpty()) {
        QString root;
        // The last drive with a matching name gives the mount point.
        for (const CDriveWatcher::Drive& drive : m_drives.Snapshot()) {
            if (drive.name == driveName)
                root = drive.mountPoint;
        }
        // A mounted disc opens by its files; one that nothing has mounted is
        // read from the drive itself, as the engine reads a device.
        const QString found = root.isEmpty() ? QString() : DriveProbe::FindVideoTsIfo(root);
        // Example: a disc mounted at "/media/cd/" with no IFO found opens
        // "/media/cd/VIDEO_TS/VIDEO_TS.IFO".
        openIfo(!found.isEmpty() ? found : root.isEmpty() ? driveName : root + QStringLiteral("VIDEO_TS/VIDEO_TS.IFO"));
        return;
    }
    if (m_window)
        m_window->SetModalDialog(true);
    CAppSettings* settings = AppSettings();
    const QString start = settings ? settings->LastOpenedFolder : QString();
    const QString folder = ChooseFolder(CProductApp::GetString(kIdsSelectDirectory), start, this);
    if (!folder.isEmpty()) {
        // The chosen folder is remembered as the next dialog's start, even when no IFO is found
        // there.
        if (settings)
            settings->LastOpenedFolder = folder;
        const QString ifo = DriveProbe::FindVideoTsIfo(folder);
        // A folder without a VIDEO_TS IFO opens nothing and shows no error.
        if (!ifo.isEmpty())
            openIfo(ifo);
    }
    if (m_window)
        m_window->SetModalDialog(false);
}

void CPlayerControl::OnDriveCommand(int id)
{
    const std::vector<CDriveWatcher::Drive> drives = m_drives.Snapshot();
    // Command ids map to a fresh drive snapshot: kCmdFirstDrive + 2 opens the third drive; ids out
    // of range are ignored.
    const int index = id - kCmdFirstDrive;
    if (index >= 0 && index < int(drives.size()))
        OpenDvd(drives[std::size_t(index)].name);
}

void CPlayerControl::OpenPathOrDvdFolder(const QString& path, int& position)
{
    // A folder holding a DVD structure opens as a disc, with the DVD error text on failure;
    // anything else opens as a file.
    const QString ifo = DriveProbe::FindVideoTsIfo(path);
    if (!ifo.isEmpty())
        OpenPath(ifo, true, position);
    else
        OpenPath(path, false, position);
}

void CPlayerControl::Shutdown()
{
    // Set first, so loops that watch m_closing stop and UpdateScreenSaver below releases the hold.
    m_closing = 1;
    // Detail reading stops before the current item is released.
    m_engine->StopReadingDetails();
    m_engine->ReleaseCurrentItem();
    m_drives.Stop();
    UpdateScreenSaver();
}
