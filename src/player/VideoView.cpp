/*
 * Builds the player window's video area. CVideoViewControl splits a CVideoView from a hideable
 * playlist pane, and Setup hands both of them the window and engine. CVideoView paints black and
 * passes repaint, move and size changes to the engine; size reaches it only through a self-posted
 * event handled after the resize. It also keeps a volume label centred at the top and can cover
 * the picture with a sound-only pane. Mouse releases and double clicks become control-bar actions
 * chosen by app settings, but only while the window enables mouse actions.
 */
#include "player/VideoView.h"

#include "controls/StaticText.h"
#include "framework/EventTypes.h"
#include "framework/ProductApp.h"
#include "player/MediaPlayerDlg.h"
#include "player/PlayList.h"
#include "player/PlayerControl.h"
#include "player/PlayerEngine.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Posted by the view to itself so that the player learns the size after the layout.
const QEvent::Type kUpdateLayout = EventType(AppEvent::VideoViewLayout);

// String resource id of the pane caption's title, read through CProductApp::GetString.
constexpr unsigned kIdsPlaylistPane = 40743;
// Caption height in pixels; the close button is 2 pixels smaller so it fits inside the caption.
constexpr int kPaneCaptionHeight = 18;

// A light cross on the pane's dark caption.
QIcon PaneCloseIcon()
{
    // A 12x12 transparent pixmap, matching the icon size the close button sets.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
    painter.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
    return QIcon(pixmap);
}

// What the video view shows while sound plays without a picture.
class CSoundOnlyPane final : public QWidget {
public:
    explicit CSoundOnlyPane(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SoundOnly"));
        // Clicks are the view's: play, pause, full screen.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void SetCaption(const QString& caption)
    {
        m_caption = caption;
        update();
    }
    const QString& Caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setRenderHint(QPainter::Antialiasing);
        // The speaker is a quarter of the shorter side, clamped to 16..160 pixels: a 640x360 pane
        // gives 90.
        const int size = std::clamp(std::min(width(), height()) / 4, 16, 160);
        // Raised by 0.3 of the size to leave room for the caption below.
        const QPointF centre(width() / 2.0, height() / 2.0 - size * 0.3);
        // Every shape coordinate is in eighths of the size, so the whole drawing scales together.
        const double u = size / 8.0;
        const QColor green(0x39, 0xd3, 0x53);
        // A loudspeaker with its waves.
        QPainterPath speaker;
        speaker.moveTo(centre + QPointF(-4 * u, -1.2 * u));
        speaker.lineTo(centre + QPointF(-2.2 * u, -1.2 * u));
        speaker.lineTo(centre + QPointF(0.4 * u, -3.4 * u));
        speaker.lineTo(centre + QPointF(0.4 * u, 3.4 * u));
        speaker.lineTo(centre + QPointF(-2.2 * u, 1.2 * u));
        speaker.lineTo(centre + QPointF(-4 * u, 1.2 * u));
        speaker.closeSubpath();
        painter.fillPath(speaker, green);
        painter.setPen(QPen(green, std::max(1.5, u * 0.6), Qt::SolidLine, Qt::RoundCap));
        for (int wave = 1; wave <= 3; ++wave) {
            const double r = (0.6 + 1.1 * wave) * u;
            // Each arc spans -45 to +45 degrees, since Qt takes sixteenths of a degree. Arcs are
            // centred on the speaker's front edge at 0.4u, with radii 1.7u, 2.8u and 3.9u.
            painter.drawArc(QRectF(centre.x() + 0.4 * u - r, centre.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
        }
        if (m_caption.isEmpty())
            return;
        QFont font = painter.font();
        // Text is a fifth of the speaker size, clamped to 11..28 pixels.
        font.setPixelSize(std::clamp(size / 5, 11, 28));
        painter.setFont(font);
        painter.setPen(QColor(0xc8, 0xc8, 0xc8));
        // The line starts 4.5 units below the centre, beneath the speaker body's 3.4, with an
        // 8-pixel margin each side. Text too wide for it is elided at the right.
        const QRect line(8, int(centre.y() + 4.5 * u), width() - 16, QFontMetrics(font).height() + 4);
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
                         QFontMetrics(font).elidedText(m_caption, Qt::ElideRight, line.width()));
    }

private:
    QString m_caption;
};

} // namespace

CVideoView::CVideoView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_label = new CStaticText(this);
    m_label->setObjectName(QStringLiteral("1022"));
    m_label->SetFont(QStringLiteral("Tahoma"), 18, 700);
    m_label->SetColors(0xFFFFFF, 0, 0xFF000000);
    m_label->SetBorder(0, 0);
    m_label->SetFormat(DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    m_label->SetText(QStringLiteral("Volume: 100%"));
    m_label->hide();
    m_soundOnly = new CSoundOnlyPane(this);
    m_soundOnly->hide();
}

void CVideoView::SetLabelTexts(const QStringList& texts)
{
    // The label's font may stand in for a wider one than the width was chosen for.
    const QFontMetrics metrics(m_label->TextFont());
    // Starts at 129 pixels and widens to the widest text plus two average character widths, so
    // each given text fits.
    int width = 86 * 3 / 2;
    for (const QString& text : texts)
        width = std::max(width, metrics.horizontalAdvance(text) + metrics.averageCharWidth() * 2);
    m_labelWidth = width;
    // Centred at the top; 33 pixels is used while the label has no height of its own.
    m_label->setGeometry((this->width() - m_labelWidth) / 2, 0, m_labelWidth, m_label->height() > 0 ? m_label->height() : 33);
}

void CVideoView::ShowSoundOnly(const QString& caption)
{
    // The cast holds because the constructor always creates m_soundOnly as a CSoundOnlyPane.
    static_cast<CSoundOnlyPane*>(m_soundOnly)->SetCaption(caption);
    // Covers the whole view now; resizeEvent keeps it covering afterwards.
    m_soundOnly->setGeometry(rect());
    m_soundOnly->show();
    // Over the player's picture, under the volume label.
    m_soundOnly->raise();
    m_label->raise();
}

void CVideoView::HideSoundOnly()
{
    m_soundOnly->hide();
}

bool CVideoView::ShowsSoundOnly() const
{
    // isHidden rather than isVisible, so the answer does not depend on whether the view itself is
    // shown.
    return !m_soundOnly->isHidden();
}

void CVideoView::SetOwners(CMediaPlayerDlg* window, CPlayerEngine* engine)
{
    m_window = window;
    m_engine = engine;
}

void CVideoView::paintEvent(QPaintEvent*)
{
    {
        // The inner scope ends this painter before the engine repaints.
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
    }
    // Before SetOwners there is no engine, so only black is painted.
    if (m_engine)
        m_engine->Repaint();
}

void CVideoView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_engine)
        m_engine->OnMove();
}

void CVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The label stays centred at the top.
    m_label->setGeometry((width() - m_labelWidth) / 2, 0, m_labelWidth, m_label->height() > 0 ? m_label->height() : 33);
    m_soundOnly->setGeometry(rect());
    // The engine learns the size only when this posted event reaches event(), after the resize has
    // been handled. Each resize posts its own event, so each one leads to an OnSize call.
    QCoreApplication::postEvent(this, new QEvent(kUpdateLayout));
}

bool CVideoView::event(QEvent* event)
{
    if (event->type() == kUpdateLayout) {
        if (m_engine)
            m_engine->OnSize();
        // Consumed even without an engine, so the base class never sees this custom type.
        return true;
    }
    return QWidget::event(event);
}

void CVideoView::mouseReleaseEvent(QMouseEvent* event)
{
    // With no window, or while mouse actions are off, a pending full-screen toggle is dropped as
    // well.
    if (!m_window || !m_window->MouseActionsEnabled()) {
        m_fullScreenOnRelease = false;
        return;
    }
    CPlayerControl* bar = m_window->ControlBar();
    if (event->button() == Qt::LeftButton) {
        // LeftButton setting, default 0: 0 plays or pauses, 1 mutes, other values do nothing.
        switch (AppSetting(&CAppSettings::LeftButton, 0)) {
        case 0: bar->OnPlayPause(); break;
        case 1: bar->OnMute(); break;
        default: break;
        }
        // Set by a left double click; exchange clears it, so only this one release toggles full
        // screen.
        if (std::exchange(m_fullScreenOnRelease, false)) {
            // Leaving full screen ends the window: this button-up is the last it sees.
            bar->OnFullScreen();
            return;
        }
    } else if (event->button() == Qt::MiddleButton) {
        // MiddleButton setting, default 0: 0 toggles full screen, 1 calls OnMinimizeOrFullScreen,
        // other values do nothing.
        switch (AppSetting(&CAppSettings::MiddleButton, 0)) {
        case 0: bar->OnFullScreen(); break;
        case 1: m_window->OnMinimizeOrFullScreen(); break;
        default: break;
        }
    } else if (event->button() == Qt::RightButton) {
        // Clicks while the menu is up do nothing.
        m_window->SetMouseActionsEnabled(false);
        // Mouse actions are re-enabled once ShowContextMenu returns, and m_window is checked again
        // before that.
        bar->ShowContextMenu(event->globalPosition().toPoint());
        if (m_window)
            m_window->SetMouseActionsEnabled(true);
        return;
    }
    // Left releases that toggled full screen and all right releases return before reaching the
    // base class.
    QWidget::mouseReleaseEvent(event);
}

void CVideoView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_window || !m_window->MouseActionsEnabled())
        return;
    if (event->button() == Qt::LeftButton) {
        // DLeftButton setting, default 1, the deferred full-screen toggle; 0 plays or pauses at
        // once.
        switch (AppSetting(&CAppSettings::DLeftButton, 1)) {
        case 0: m_window->ControlBar()->OnPlayPause(); break;
        // After the button-up that follows: that one still plays or pauses,
        // as the first did, and the window ends only then.
        case 1: m_fullScreenOnRelease = true; break;
        default: break;
        }
    }
    // Reached in every allowed case, including buttons other than left.
    QWidget::mouseDoubleClickEvent(event);
}

CVideoViewControl::CVideoViewControl(QWidget* parent) : QWidget(parent)
{
    // A zero-margin box holds a horizontal splitter with the view on the left and the pane on the
    // right. The view takes the stretch, while the pane stays between kPaneMinimum and
    // kPaneMaximum wide.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    // No child can be dragged down to zero width, so the view and an open pane always keep some
    // width.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(3);
    m_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: #202020; }"));
    layout->addWidget(m_splitter);
    m_view = new CVideoView(m_splitter);

    // The pane: a caption with its name and a close button over the playlist.
    m_pane = new QWidget(m_splitter);
    m_pane->setObjectName(QStringLiteral("413"));
    m_pane->setMinimumWidth(kPaneMinimum);
    m_pane->setMaximumWidth(kPaneMaximum);
    auto* paneLayout = new QVBoxLayout(m_pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* caption = new QWidget(m_pane);
    caption->setObjectName(QStringLiteral("PaneCaption"));
    caption->setFixedHeight(kPaneCaptionHeight);
    caption->setAttribute(Qt::WA_StyledBackground);
    caption->setStyleSheet(QStringLiteral("#PaneCaption { background: #202020; } QLabel { color: #c8c8c8; }"
                                          " QToolButton { border: 0; background: transparent; }"
                                          " QToolButton:hover { background: #404040; }"));
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(4, 0, 1, 0);
    captionLayout->setSpacing(2);
    auto* title = new QLabel(CProductApp::GetString(kIdsPlaylistPane), caption);
    QFont titleFont = title->font();
    titleFont.setPixelSize(11);
    title->setFont(titleFont);
    captionLayout->addWidget(title, 1);
    auto* close = new QToolButton(caption);
    close->setObjectName(QStringLiteral("PaneClose"));
    close->setIcon(PaneCloseIcon());
    close->setIconSize(QSize(12, 12));
    close->setFixedSize(kPaneCaptionHeight - 2, kPaneCaptionHeight - 2);
    close->setFocusPolicy(Qt::NoFocus);
    captionLayout->addWidget(close);
    m_paneClose = close;
    connect(close, &QToolButton::clicked, this, &CVideoViewControl::OnPaneClosedByUser);
    paneLayout->addWidget(caption);
    m_playList = new CPlayList(m_pane);
    m_playList->setObjectName(QStringLiteral("1016"));
    paneLayout->addWidget(m_playList, 1);

    // Adding in this order fixes the view at index 0 and the pane at index 1. The stretch factors,
    // setSizes and sizes().value(1) all rely on that.
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_pane);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    // Stays hidden until Setup and UpdatePlaylistPane decide otherwise.
    m_pane->hide();
}

void CVideoViewControl::Setup(CMediaPlayerDlg* window, CPlayerEngine* engine)
{
    m_window = window;
    m_view->SetOwners(window, engine);
    m_playList->SetOwners(window, engine);
    // The pane gets kPaneWidth and the view gets the rest, but at least 1 pixel even while this
    // control is narrower than that.
    m_splitter->setSizes({std::max(width() - kPaneWidth, 1), kPaneWidth});
    m_pane->hide();
    m_playlistShown = false;
    // UpdatePlaylistPane does nothing until this is set.
    m_setUp = true;
    show();
}

bool CVideoViewControl::IsPaneOpen() const
{
    return !m_pane->isHidden();
}

void CVideoViewControl::UpdatePlaylistPane()
{
    if (!m_setUp)
        return;
    // Hidden bars hide the pane whatever m_playlistShown says. The flag is kept, so the pane comes
    // back once the bars do.
    if (m_window && m_window->BarsHidden()) {
        m_pane->hide();
    } else if (!IsPaneOpen() && m_playlistShown) {
        m_pane->show();
        const QList<int> sizes = m_splitter->sizes();
        // A pane narrower than kPaneMinimum, or missing from the sizes, gets the default split
        // again.
        if (sizes.value(1) < kPaneMinimum)
            m_splitter->setSizes({std::max(width() - kPaneWidth, 1), kPaneWidth});
    } else if (IsPaneOpen() && !m_playlistShown) {
        m_pane->hide();
    }
}

void CVideoViewControl::OnPaneClosedByUser()
{
    // Clearing the flag keeps UpdatePlaylistPane from reopening the pane.
    m_playlistShown = false;
    m_pane->hide();
    // The top bar's playlist button no longer shows the pane as open.
    if (m_window)
        m_window->TopBar()->ShowPlaylistState();
}
