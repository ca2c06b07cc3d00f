/*
 * The player window: CMediaPlayerDlg stacks a top strip (CAddonControl), the video host and the
 * bottom control bar, and turns keys, wheel turns, window-manager state changes and timer ticks
 * into calls on the bar, its engine and the player. A 100 ms timer posts tick events to the window
 * itself; each tick feeds idle tracking, which hides or shows the bars and cursor, counts the
 * volume label down and rotates the information text. Startup waits until the window is exposed,
 * then goes full screen and adopts any handed-in item. Closing, an exit command and leaving full
 * screen all end the window through OnExitRequest, which m_ended lets run once.
 */
#include "player/MediaPlayerDlg.h"

#include "controls/BitmapButtonEx.h"
#include "controls/DisplayWatch.h"
#include "controls/SkinedSlider.h"
#include "controls/StaticText.h"
#include "framework/ProductApp.h"
#include "player/PlayList.h"
#include "player/PlayListItem.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"
#include "player/PlayerMessages.h"
#include "player/VideoView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWheelEvent>

namespace {

constexpr unsigned kIdsCaption = 40707;
constexpr unsigned kIdsProduct = 40708;
// With kVolumeLabelTicks the volume label stays about one second when its countdown starts from 0:
// ten ticks of 100 ms.
constexpr int kTimerPeriodMs = 100;
constexpr int kVolumeLabelTicks = 10;
constexpr int kVolumeLabelHeight = 33;

// Builds the four state images from one stem, e.g. "openfile" gives player/openfile_normal.svg,
// player/openfile_highlighted.svg, player/openfile_pressed.svg and player/openfile_disabled.svg.
void SetImages(CBitmapButtonEx* button, const QString& stem)
{
    const QString name = QStringLiteral("player/") + stem;
    button->SetImages(name + QStringLiteral("_normal.svg"), name + QStringLiteral("_highlighted.svg"),
                      name + QStringLiteral("_pressed.svg"), name + QStringLiteral("_disabled.svg"));
    button->SetBkColor(0xFF000000);
}

QRect ScreenRect(const QWidget* widget)
{
    // Falls back to the primary screen, and to a fixed 1024×768 rectangle when there is no screen
    // at all.
    QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

CAddonControl::CAddonControl(CPlayerControl* bar, CMediaPlayerDlg* window, QWidget* parent)
    : QWidget(parent), m_bar(bar), m_window(window)
{
    // paintEvent fills the whole rectangle black, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_text = new CStaticText(this);
    m_text->setObjectName(QStringLiteral("1015"));
    m_text->SetFont(QStringLiteral("Tahoma"), 12, 400);
    m_text->SetBorder(0, 20);
    m_text->SetColors(0xC8C8C8, 0, 0);
    // Clicks on the text are caught in eventFilter and turned into OnInfoTextClicked.
    m_text->installEventFilter(this);
    m_onTop = new CBitmapButtonEx(this);
    m_onTop->setObjectName(QStringLiteral("1014"));
    m_open = new CBitmapButtonEx(this);
    m_open->setObjectName(QStringLiteral("1003"));
    m_playlist = new CBitmapButtonEx(this);
    m_playlist->setObjectName(QStringLiteral("1004"));
    SetOnTopImages();
    SetImages(m_open, QStringLiteral("openfile"));
    SetImages(m_playlist, QStringLiteral("playlist"));
    connect(m_onTop, &QAbstractButton::clicked, this, &CAddonControl::OnAlwaysOnTop);
    connect(m_open, &QAbstractButton::clicked, this, &CAddonControl::OnOpenFiles);
    connect(m_playlist, &QAbstractButton::clicked, this, &CAddonControl::OnPlaylist);
}

void CAddonControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CAddonControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Always-on-top at the left, open and playlist at the right, the text between.
    constexpr int kButton = 22;
    constexpr int kGap = 6;
    // Centres the 20-pixel-high buttons: a strip 30 pixels high puts them at y = 5.
    const int y = (height() - 20) / 2;
    m_onTop->setGeometry(kGap, y, kButton, 20);
    m_playlist->setGeometry(width() - kGap - kButton, y, kButton, 20);
    m_open->setGeometry(m_playlist->x() - kGap - kButton, y, kButton, 20);
    // geometry().right() is inclusive, hence the +1. For a width of 400: on-top spans 6..27,
    // playlist sits at 372, open at 344, so the text starts at 34 and is 344 - 6 - 34 = 304 wide.
    const int textLeft = m_onTop->geometry().right() + 1 + kGap;
    // Clamped to 0 so a narrow strip never gives the text a negative width.
    m_text->setGeometry(textLeft, 0, std::max(0, m_open->x() - kGap - textLeft), height());
}

bool CAddonControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release on the text counts; returning true keeps the label from handling
    // it too.
    if (watched == m_text && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnInfoTextClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CAddonControl::SetOnTopImages()
{
    SetImages(m_onTop, AppSetting(&CAppSettings::StayOnTop, 0) ? QStringLiteral("ontop_active") : QStringLiteral("ontop"));
}

void CAddonControl::OnAlwaysOnTop()
{
    // The setting is flipped first because ApplyTopmost and SetOnTopImages both read it back.
    if (CAppSettings* settings = AppSettings())
        settings->StayOnTop = settings->StayOnTop ? 0 : 1;
    m_window->ApplyTopmost();
    SetOnTopImages();
}

void CAddonControl::OnPlaylist()
{
    CVideoViewControl* host = m_window->PaneHost();
    // Toggles the pane, lays it out again, then brings the button image in line with the new
    // state.
    host->SetPlaylistShown(!host->PlaylistShown());
    host->UpdatePlaylistPane();
    ShowPlaylistState();
}

void CAddonControl::ShowPlaylistState()
{
    SetImages(m_playlist, m_window->PaneHost()->PlaylistShown() ? QStringLiteral("playlist_active")
                                                                  : QStringLiteral("playlist"));
}

void CAddonControl::OnOpenFiles()
{
    m_bar->OnOpenFiles();
}

void CAddonControl::OnInfoTextClicked()
{
    const CRefPtr<CPlayListItem> current = m_bar->Engine()->GetCurrentItem();
    // With no current item the rotation stays where it is.
    if (!current)
        return;
    m_window->SetInformationRotation(NextInformationSection(m_window->InformationRotation()));
}

CMediaPlayerDlg::CMediaPlayerDlg(std::shared_ptr<IMediaPlayer> player, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(CProductApp::GetString(kIdsCaption));
    setObjectName(QStringLiteral("MediaPlayerDlg"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/ribbon/program.svg")));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // A default size of 594×391 pixels (integer arithmetic: 241 * 13 / 8 = 391).
    resize(396 * 3 / 2, 241 * 13 / 8);
    m_bar = new CPlayerControl(std::move(player), this);
    m_bar->SetPlayerWindow(this);
    // The bar is made first because the top strip keeps it and calls OnOpenFiles and Engine on it.
    m_top = new CAddonControl(m_bar, this, this);
    m_host = new CVideoViewControl(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTimerPeriodMs);
    // The tick is posted, not handled here, so it reaches OnPlayerEvent through event() like other
    // player events.
    connect(m_timer, &QTimer::timeout, this,
            [this] { QCoreApplication::postEvent(this, new CPlayerEventMessage(kPlayerEventTick)); });
    // The window's keys come before the control that has the focus: Space
    // plays and pauses even while a button of the bars holds the focus.
    qApp->installEventFilter(this);
    WatchDisplayChanges(this, [this] { OnDisplayChange(); });
    OnInitDialog();
}

CMediaPlayerDlg::~CMediaPlayerDlg()
{
    qApp->removeEventFilter(this);
    // OnExitRequest has already shut the bar down when m_ended is set.
    if (!m_ended)
        m_bar->Shutdown();
    // Balances any override cursor pushed while the bars were hidden.
    SetCursorHidden(false);
    m_handedIn.Reset();
}

QString CMediaPlayerDlg::ProductCaption()
{
    return CProductApp::GetString(kIdsProduct);
}

void CMediaPlayerDlg::SetHandedInItem(CPlayListItem* item)
{
    // Kept until OnStartStep hands it to the engine.
    m_handedIn = CRefPtr<CPlayListItem>(item);
}

void CMediaPlayerDlg::OnInitDialog()
{
    // Centring is on unless the setting says otherwise (default 1).
    if (AppSetting(&CAppSettings::OnStartMoveWindowToCenter, 1))
        CenterOnScreen();
    setWindowTitle(ProductCaption());
    m_bar->AttachViews(m_host->View(), m_host);
    m_barsHidden = false;
    ApplyLayout();
    m_host->Setup(this, m_bar->Engine());
    // Set only after Setup, so the earlier ApplyLayout does not touch the playlist pane of a host
    // not yet set up.
    m_hostSetUp = true;
    // The setting is cleared and then toggled through OnAlwaysOnTop, which sets it back to 1 and
    // applies topmost and the button image by the same path as a click.
    if (CAppSettings* settings = AppSettings(); settings && settings->StayOnTop) {
        settings->StayOnTop = 0;
        m_top->OnAlwaysOnTop();
    }
    m_timer->start();
    // Starts OnStartStep once the event loop runs.
    QCoreApplication::postEvent(this, new CPlayerEventMessage(kPlayerEventStateChanged));
}

void CMediaPlayerDlg::CenterOnScreen()
{
    const QRect screen = ScreenRect(this);
    // For a 1920×1080 screen at the origin and a 594×391 window this moves to (663, 345).
    move(screen.center() - QPoint(width() / 2, height() / 2));
}

// Caps the size at the screen, keeps the top-left corner and shifts the window back inside;
// moveRight takes the inclusive right edge, hence -1. A 600-wide window at x = 1500 on a 1920-wide
// screen ends at 2099 and moves to x = 1320.
void CMediaPlayerDlg::ResizeToVideo(int width, int height)
{
    const QRect screen = ScreenRect(this);
    width = std::min(width, screen.width());
    height = std::min(height, screen.height());
    QRect rect(geometry().topLeft(), QSize(width, height));
    if (rect.right() + 1 > screen.width())
        rect.moveRight(screen.width() - 1);
    if (rect.bottom() + 1 > screen.height())
        rect.moveBottom(screen.height() - 1);
    setGeometry(rect);
}

bool CMediaPlayerDlg::event(QEvent* event)
{
    if (event->type() == WM_PLAYER_EVENT) {
        OnPlayerEvent(static_cast<CPlayerEventMessage*>(event)->Code());
        return true;
    }
    if (event->type() == WM_PLAYER_EXIT) {
        OnExitRequest();
        return true;
    }
    return QDialog::event(event);
}

void CMediaPlayerDlg::OnPlayerEvent(int code)
{
    if (code == kPlayerEventStateChanged)
        OnStartStep();
    else if (code == kPlayerEventTick)
        OnTick();
}

void CMediaPlayerDlg::OnStartStep()
{
    // Nothing starts once the window has ended.
    if (m_ended)
        return;
    // Until the window system has put the window on the screen, the window
    // manager's own writes of its state still arrive and would read as the
    // user leaving full screen, which ends the window: go full screen once
    // the window is shown.
    if (isVisible() && windowHandle() && !windowHandle()->isExposed()) {
        m_startWhenExposed = true;
        return;
    }
    // A maximise before the start went full screen already.
    if (!m_fullScreen)
        m_bar->OnFullScreen();
    // The handed-in item is adopted only after full screen is requested.
    if (m_handedIn) {
        m_bar->Engine()->AdoptItem(m_handedIn.Get());
        m_bar->OnPlayerEvent(kPlayerEventStateChanged);
        // Paused, no tick comes to show where the preview left it.
        m_bar->OnPlayerEvent(kPlayerEventTick);
        if (m_startPlaying)
            m_bar->OnPlayPause();
    }
    // Mouse actions are allowed only once startup has run.
    m_mouseActions = true;
}

void CMediaPlayerDlg::ApplyIdleChange(CPlayerIdleTracker::Change change)
{
    if (change == CPlayerIdleTracker::kNoChange)
        return;
    // Any change other than kNoChange sets whether the bars are hidden, and the layout follows.
    m_barsHidden = change == CPlayerIdleTracker::kHideBars;
    ApplyLayout();
}

void CMediaPlayerDlg::OnTick()
{
    if (m_ended)
        return;
    // A set m_cursorSource replaces the real cursor position.
    const QPoint cursor = m_cursorSource ? m_cursorSource() : QCursor::pos();
    ApplyIdleChange(m_idle.Tick(cursor, m_fullScreen, m_barsHidden, m_modalDialog));

    CStaticText* label = m_host->View()->Label();
    // -1 means the label is not counting; otherwise each tick shows it and counts up until it
    // reaches kVolumeLabelTicks, which hides it and stops the count.
    if (m_volumeCountdown != -1) {
        if (m_volumeCountdown >= kVolumeLabelTicks) {
            label->hide();
            m_volumeCountdown = -1;
        } else {
            if (label->isHidden()) {
                label->show();
                label->raise(); // over the picture the player draws
            }
            ++m_volumeCountdown;
        }
    }

    const CRefPtr<CPlayListItem> current = m_bar->Engine()->GetCurrentItem();
    const CItemTagsView tags = current ? CItemTagsView::Of(*current) : CItemTagsView();
    QString text;
    bool setText = false;
    // RotateInformation returns the next rotation state; the top text is written only when it asks
    // for it.
    m_infoRotation = RotateInformation(m_infoRotation, current ? &tags : nullptr, &text, &setText);
    if (setText)
        m_top->Text()->SetText(text);
}

void CMediaPlayerDlg::SetCursorHidden(bool hidden)
{
    // The guard keeps each setOverrideCursor matched by exactly one restoreOverrideCursor.
    if (hidden == m_cursorHidden)
        return;
    m_cursorHidden = hidden;
    if (hidden)
        QApplication::setOverrideCursor(Qt::BlankCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMediaPlayerDlg::ApplyLayout()
{
    const int w = width();
    const int h = height();
    CStaticText* label = m_host->View()->Label();
    // The volume label keeps its x and width but is pinned to the top at 33 pixels high.
    label->setGeometry(label->x(), 0, label->width(), kVolumeLabelHeight);
    if (m_barsHidden) {
        SetCursorHidden(true);
        m_host->setGeometry(0, 0, w, h);
        m_top->hide();
        m_bar->hide();
    } else {
        SetCursorHidden(false);
        // With the bars shown the top strip and the bar take fixed heights and the host gets what
        // is left, clamped to 0 on a window shorter than both.
        const int top = CAddonControl::kHeight;
        m_top->setGeometry(0, 0, w, top);
        m_host->setGeometry(0, top, w, std::max(0, h - top - CPlayerControl::kHeight));
        m_bar->setGeometry(0, h - CPlayerControl::kHeight, w, CPlayerControl::kHeight);
        m_top->show();
        m_bar->show();
    }
    if (m_hostSetUp)
        m_host->UpdatePlaylistPane();
}

void CMediaPlayerDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // No layout for the collapsed size of a minimised window.
    if (!isMinimized())
        ApplyLayout();
}

void CMediaPlayerDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    m_bar->Engine()->OnMove();
}

void CMediaPlayerDlg::ApplyTopmost()
{
    // Topmost only when the setting is on and the window is not full screen.
    const bool topmost = AppSetting(&CAppSettings::StayOnTop, 0) != 0 && !m_fullScreen;
    // Unchanged: nothing to do, so the window is not rebuilt needlessly.
    if (topmost == m_topmost)
        return;
    m_topmost = topmost;
    const bool visible = isVisible();
    // New flags make a new window: whatever state it reports is our own doing.
    const bool before = m_ownStateChange;
    m_ownStateChange = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // Changing window flags hides a visible widget in Qt, so it is shown again.
    if (visible)
        show();
    // Restores the previous mark, so a call inside another own state change keeps the outer one.
    m_ownStateChange = before;
}

void CMediaPlayerDlg::ToggleFullScreen()
{
    if (!m_fullScreen) {
        m_idle.Reset();
        m_savedRect = geometry();
        // The flag is set before ApplyTopmost so the stay-on-top hint is dropped while full
        // screen.
        m_fullScreen = true;
        ApplyTopmost();
        setGeometry(ScreenRect(this));
        SetOwnState(Qt::WindowFullScreen);
        show();
        return;
    }
    if (m_barsHidden) {
        m_barsHidden = false;
        ApplyLayout();
    }
    // Leaving full screen restores the bars, the state and the saved geometry, then ends the
    // window.
    SetOwnState(Qt::WindowNoState);
    setGeometry(m_savedRect);
    m_fullScreen = false;
    ApplyTopmost();
    OnExitRequest();
}

void CMediaPlayerDlg::OnExitRequest()
{
    if (m_ended)
        return;
    // Set first so the close event that done() may raise, and any later exit request, return at
    // once.
    m_ended = true;
    m_timer->stop();
    m_bar->Shutdown();
    if (CProductApp* app = CProductApp::Instance())
        app->SaveSettings();
    SetCursorHidden(false);
    done(QDialog::Accepted);
}

void CMediaPlayerDlg::closeEvent(QCloseEvent* event)
{
    OnExitRequest();
    event->accept();
}

void CMediaPlayerDlg::reject()
{
    // Esc: in full screen it leaves (and ends the window); otherwise nothing.
    if (m_fullScreen)
        m_bar->OnFullScreen();
}

void CMediaPlayerDlg::SetOwnState(Qt::WindowStates state)
{
    const bool before = m_ownStateChange;
    // The WindowStateChange that setWindowState raises arrives while the mark is set, so
    // changeEvent ignores it.
    m_ownStateChange = true;
    setWindowState(state);
    m_ownStateChange = before;
}

void CMediaPlayerDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_ownStateChange || m_ended)
        return;
    // The window manager changed the state (its buttons, keys, a double click
    // on the title): the same as the system menu's command.
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    const Qt::WindowStates now = windowState();
    int command = 0;
    if (now & Qt::WindowMinimized) {
        // Minimising counts only on entering the minimised state, and only from full screen.
        if (!(before & Qt::WindowMinimized) && m_fullScreen)
            command = kSysMinimize;
    } else if (now & Qt::WindowMaximized) {
        command = kSysMaximize;
    } else if (m_fullScreen && !(now & Qt::WindowFullScreen)) {
        command = kSysRestore;
    }
    if (command != 0) {
        // Deferred until the state change has finished; m_ended is checked again because the
        // window may have ended meanwhile.
        QTimer::singleShot(0, this, [this, command] {
            if (!m_ended)
                OnSysCommand(command);
        });
    }
}

void CMediaPlayerDlg::OnSysCommand(int command)
{
    // The low four bits of the command are masked off before matching.
    switch (command & 0xFFF0) {
    case kSysMinimize:
        if (m_fullScreen)
            m_bar->OnFullScreen(); // ends the window
        // The full-screen toggle may have ended the window, so minimising is checked again.
        if (!m_ended && !isMinimized())
            SetOwnState(windowState() | Qt::WindowMinimized);
        break;
    case kSysMaximize:
        // Never maximised: full screen in its place.
        if (!m_fullScreen)
            m_bar->OnFullScreen();
        else if (windowState() != Qt::WindowFullScreen)
            SetOwnState(Qt::WindowFullScreen);
        break;
    case kSysRestore:
        if (m_fullScreen)
            m_bar->OnFullScreen(); // ends the window
        else if (windowState() != Qt::WindowNoState)
            SetOwnState(Qt::WindowNoState);
        break;
    default:
        break;
    }
}

void CMediaPlayerDlg::OnDisplayChange()
{
    m_bar->Engine()->OnDisplayChange();
}

void CMediaPlayerDlg::OnMinimizeOrFullScreen()
{
    // Put away, still full screen.
    SetOwnState(windowState() | Qt::WindowMinimized);
}

void CMediaPlayerDlg::OnRestart()
{
    // Stop first, so the following play/pause starts from the stopped state.
    m_bar->OnStop();
    m_bar->OnPlayPause();
}

void CMediaPlayerDlg::OnInformation()
{
    // Information about the playlist's file when the playlist is visible, else about the current
    // item.
    if (m_host->PlayList()->isVisible())
        m_host->PlayList()->OnFileInformation();
    else
        m_bar->ShowCurrentItemInformation();
}

void CMediaPlayerDlg::OnSeekCommand(int command)
{
    CPlayerEngine* engine = m_bar->Engine();
    const CRefPtr<CPlayListItem> current = engine->GetCurrentItem();
    IMediaPlayer* player = engine->Player().get();
    // Nothing happens without a current item, without a player, or with the player stopped.
    if (!current)
        return;
    const double duration = current->GetDuration();
    if (!player)
        return;
    const int state = player->GetState();
    if (state == kPlayerStopped)
        return;
    if (command == kCmdFrameForward || command == kCmdFrameBack) {
        // Frame steps pause a playing player first through the bar, so its button shows the
        // change.
        if (state == kPlayerPlaying)
            m_bar->OnPlayPause();
        if (command == kCmdFrameForward)
            player->StepForward();
        else
            player->StepBackward();
    } else {
        // PlayerSeekTarget works out the target from the command, the current position and the
        // item's duration.
        player->Seek(PlayerSeekTarget(command, player->GetPosition(), duration));
    }
    // Paused, no tick comes: the time and the slider show the new place at once.
    m_bar->OnPlayerEvent(kPlayerEventTick);
}

void CMediaPlayerDlg::OnVolumeUp()
{
    CSkinedSlider* slider = m_bar->VolumeSlider();
    int low = 0;
    int high = 0;
    slider->GetRange(low, high);
    // One step, clamped to the slider's range: at the top of a 0..100 range it stays at 100; the
    // bar then reads the new value.
    slider->SetPos(std::clamp(slider->GetPos() + 1, low, high));
    m_bar->SetVolumeFromSlider();
}

void CMediaPlayerDlg::OnVolumeDown()
{
    CSkinedSlider* slider = m_bar->VolumeSlider();
    int low = 0;
    int high = 0;
    slider->GetRange(low, high);
    slider->SetPos(std::clamp(slider->GetPos() - 1, low, high));
    m_bar->SetVolumeFromSlider();
}

void CMediaPlayerDlg::OnWheel(int delta)
{
    // Setting 0 changes the volume, 1 seeks by a second, any other value ignores the wheel.
    switch (AppSetting(&CAppSettings::WheelButton, 0)) {
    case 0:
        // Up to five one-step volume changes per event whatever the size of delta, e.g. +120 gives
        // five steps up; only the sign sets the direction.
        for (int i = 0; i < 5 && delta != 0; ++i) {
            if (delta > 0)
                OnVolumeUp();
            else
                OnVolumeDown();
        }
        break;
    case 1:
        if (delta != 0)
            OnSeekCommand(delta > 0 ? kCmdSecondForward : kCmdSecondBack);
        break;
    default:
        break;
    }
}

void CMediaPlayerDlg::wheelEvent(QWheelEvent* event)
{
    OnWheel(event->angleDelta().y());
    event->accept();
}

int CMediaPlayerDlg::AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // Only Ctrl, Alt and Shift count, and each key wants an exact combination: Ctrl+Shift+Right
    // gives 0, no command.
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool none = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool alt = mods == Qt::AltModifier;
    const bool shift = mods == Qt::ShiftModifier;
    switch (key) {
    case Qt::Key_Down: return none ? kCmdVolumeDown : 0;
    case Qt::Key_VolumeDown: return kCmdVolumeDown;
    case Qt::Key_Up: return none ? kCmdVolumeUp : 0;
    case Qt::Key_VolumeUp: return kCmdVolumeUp;
    case Qt::Key_I: return ctrl ? kCmdInformation : 0;
    case Qt::Key_Return:
    case Qt::Key_Enter: return alt ? kCmdFullScreen : 0;
    case Qt::Key_Escape: return shift ? kCmdMinimize : 0;
    // Ctrl steps a frame, Alt a second, no modifier a jump.
    case Qt::Key_Right: return ctrl ? kCmdFrameForward : alt ? kCmdSecondForward : none ? kCmdJumpForward : 0;
    case Qt::Key_Left: return ctrl ? kCmdFrameBack : alt ? kCmdSecondBack : none ? kCmdJumpBack : 0;
    case Qt::Key_Backspace: return none ? kCmdRestart : 0;
    case Qt::Key_F10: return none ? kCmdNothingF10 : 0;
    case Qt::Key_P: return none ? kCmdNothingP : ctrl ? kCmdPlayPause : 0;
    case Qt::Key_T: return ctrl ? 1014 : 0;
    case Qt::Key_M: return ctrl ? kCmdMute : 0;
    case Qt::Key_VolumeMute: return ctrl ? kCmdMute : 0;
    case Qt::Key_F:
    case Qt::Key_Period: return ctrl ? 1004 : 0;
    case Qt::Key_O: return ctrl ? 1003 : 0;
    case Qt::Key_Pause: return ctrl ? kCmdPlayPause : 0;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause: return kCmdPlayPause;
    case Qt::Key_Space: return none ? kCmdPlayPause : 0;
    case Qt::Key_B:
    case Qt::Key_Comma: return ctrl ? 1005 : 0;
    case Qt::Key_S: return ctrl ? kCmdStop : 0;
    default: return 0;
    }
}

bool CMediaPlayerDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The start put off in OnStartStep runs on the first expose of this window.
    if (m_startWhenExposed && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_startWhenExposed = false;
        OnStartStep();
    }
    // The filter is on the whole application, so it sees mouse moves on the window handle before
    // any widget does.
    if (event->type() == QEvent::MouseMove && m_barsHidden && watched == windowHandle()) {
        // The bars come back before the widgets see the move: a click that
        // follows at once lands on them, not on the video that covered them.
        ApplyIdleChange(m_idle.Move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(), m_barsHidden));
        // The move is passed on, not consumed.
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress || !isVisible())
        return QDialog::eventFilter(watched, event);
    // Keys of this window's controls only; its own dialogs keep theirs.
    const auto* widget = qobject_cast<QWidget*>(watched);
    // Keys in other windows, this window's own dialogs included, are left alone.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int command = AcceleratorCommand(key->key(), key->modifiers());
    if (command == 0)
        return QDialog::eventFilter(watched, event);
    OnCommand(command);
    // Consumed, so the focused control does not act on the key as well.
    return true;
}

void CMediaPlayerDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // Enter does not close the window
        return;
    }
    QDialog::keyPressEvent(event);
}

void CMediaPlayerDlg::OnCommand(int command)
{
    switch (command) {
    case kCmdPlayPause: m_bar->OnPlayPause(); break;
    case kCmdStop: m_bar->OnStop(); break;
    case kCmdFullScreenButton:
    case kCmdFullScreen: m_bar->OnFullScreen(); break;
    case kCmdMute: m_bar->OnMute(); break;
    case kCmdVolumeUp: OnVolumeUp(); break;
    case kCmdVolumeDown: OnVolumeDown(); break;
    case kCmdMinimize: OnMinimizeOrFullScreen(); break;
    case kCmdInformation: OnInformation(); break;
    case kCmdRestart: OnRestart(); break;
    // Posted so the exit runs after the current event, through event() and OnExitRequest.
    case kCmdExit: QCoreApplication::postEvent(this, new QEvent(WM_PLAYER_EXIT)); break;
    case kCmdFrameForward:
    case kCmdFrameBack:
    case kCmdSecondForward:
    case kCmdSecondBack:
    case kCmdJumpForward:
    case kCmdJumpBack: OnSeekCommand(command); break;
    default: break; // taken and ignored
    }
}
