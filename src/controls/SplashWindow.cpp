#include "controls/SplashWindow.h"

#include "controls/ProgressBarEx.h"
#include "controls/ResourceImage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace {

// The window's size when there is no picture to size it.
constexpr QSize kDefaultSize{288, 135};
constexpr COLORREF kProgressBackground = 0x534537;
constexpr COLORREF kProgressBar = 0xFFFFFF;
// How long a start waits for the window system to show the splash at all.
constexpr int kSplashOnScreenLimitMs = 1000;

} // namespace

CSplashWindow::CSplashWindow(QWidget* parent, const QString& picture)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_picture(LoadResourceImage(picture))
{
    setObjectName(QStringLiteral("152"));
    m_progress = new CProgressBarEx(this);
    m_progress->setObjectName(QStringLiteral("1097"));
    m_progress->m_gradientStyle = false;
    m_progress->m_border = false;
    m_progress->m_customColors = true;
    m_progress->m_backgroundColor = kProgressBackground;
    m_progress->m_barColor = kProgressBar;
    m_progress->setGeometry(kProgressGeometry);

    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kDefaultSize);
    const QPoint centre(area.x() + area.width() / 2, area.y() + area.height() / 2);
    setGeometry(FitAroundCentre(centre, m_picture.isNull() ? kDefaultSize : m_picture.size()));
}

QRect CSplashWindow::FitAroundCentre(QPoint centre, QSize picture)
{
    const int halfWidth = picture.width() / 2;
    const int halfHeight = picture.height() / 2;
    return QRect(centre.x() - halfWidth, centre.y() - halfHeight, halfWidth * 2, halfHeight * 2);
}

void CSplashWindow::WaitUntilOnScreen()
{
    // Once only: a window system that never shows it must not slow every step.
    if (m_waitedForScreen || !isVisible() || !windowHandle())
        return;
    m_waitedForScreen = true;
    // A window manager maps a new window in its own time; until then nothing
    // painted reaches the screen, and the caller handles no events while it
    // builds the main window. Only the window system's events run here.
    const QDeadlineTimer limit(kSplashOnScreenLimitMs);
    while (!windowHandle()->isExposed() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!windowHandle()->isExposed())
            QThread::msleep(5);
    }
}

void CSplashWindow::SetProgress(int percent)
{
    WaitUntilOnScreen();
    raise();
    m_progress->SetPos(percent);
    if (isVisible())
        repaint();
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_picture.isNull())
        p.fillRect(rect(), palette().color(QPalette::Window));
    else
        p.drawPixmap(0, 0, m_picture);
}
