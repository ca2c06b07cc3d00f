/*
 * Shows the selected download task on a white panel: its title, its picture, five label and value
 * rows, and its video address as a link along the bottom. SetTask takes a counted reference, picks
 * a thumbnail or a drawn stock picture, and starts a one-second timer whose ticks only call
 * update(), so paintEvent reads the task's numbers anew each second. Init must run before the
 * first paint because it fills the fonts and texts paintEvent uses. Mouse events keep m_hover in
 * step with m_linkRect, and a left release on the link opens the address through the shared
 * opener.
 */
#include "web/WebInfoBrowser.h"

#include "web/ResumableTransfer.h"
#include "web/WebTask.h"

#include "framework/ProductApp.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimerEvent>

namespace {

// The repaint period in milliseconds, so the downloaded amount follows a running transfer.
constexpr int kRepaintMs = 1000;
// Stands in any value row for a zero or unknown number.
const QString kNoValue = QStringLiteral("-------");

// A function-local static, shared by SetWebPageOpener and OpenPage; an empty one sends OpenPage to
// QDesktopServices.
WebPageOpener& InfoPageOpener()
{
    static WebPageOpener opener;
    return opener;
}

// Low byte red, then green, then blue: 0xC80000 gives red 0, green 0, blue 200.
QColor FromColorRef(quint32 color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Height 18 gives pixel size 14 (18 * 4 / 5 = 14.4, truncated); std::max keeps heights below 2 at
// one pixel.
QFont MakeFont(int height, int weight)
{
    QFont font(QStringLiteral("Arial"));
    // The heights are cell heights; the character itself is about a fifth smaller.
    font.setPixelSize(std::max(1, height * 4 / 5));
    // Weights of 700 and above are bold, any lighter weight normal.
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

// A sunken 3D frame in black on both edges: a plain black rectangle.
void DrawFrame(QPainter& painter, const QRect& rect)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one so the one-pixel outline of a QRect stays inside it.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

void DrawElided(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment alignment)
{
    // Elided to the rectangle's width; the rectangle reaches the bottom edge, so only the width
    // cuts the text.
    const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(alignment | Qt::AlignTop | Qt::TextSingleLine), elided);
}

} // namespace

void SetWebPageOpener(WebPageOpener opener) { InfoPageOpener() = std::move(opener); }

CWebInfoBrowser::CWebInfoBrowser(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WebInfoBrowser"));
    // Moves arrive without a pressed button, so hovering the link can underline it.
    setMouseTracking(true);
}

CWebInfoBrowser::~CWebInfoBrowser()
{
    m_timer.stop();
}

void CWebInfoBrowser::Init()
{
    // Cell heights 18, 14 and 12 for title, values and link.
    m_titleFont = MakeFont(18, 700);
    m_textFont = MakeFont(14, 400);
    m_linkFont = MakeFont(12, 400);
    // The widget may already have its size, and no resize may follow.
    UpdateLinkRect();
    m_labels = {CProductApp::GetString(kIdsInfoDuration), CProductApp::GetString(kIdsInfoWidth),
                CProductApp::GetString(kIdsInfoHeight), CProductApp::GetString(kIdsInfoFileSize),
                CProductApp::GetString(kIdsInfoDownloaded)};
    m_hours = CProductApp::GetString(kIdsInfoHours);
    m_minutes = CProductApp::GetString(kIdsInfoMinutes);
    m_seconds = CProductApp::GetString(kIdsInfoSeconds);
}

void CWebInfoBrowser::UpdateLinkRect()
{
    // A strip 13 pixels high along the bottom edge.
    const QRect client = rect();
    // For a 260 by 250 widget: x 1, y 236, width 258, height 13.
    m_linkRect = QRect(client.left() + 1, client.height() - 14, client.width() - 2, 13);
}

void CWebInfoBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLinkRect();
}

void CWebInfoBrowser::SetTask(CWebTask* task)
{
    // Stopped first, so clearing the task leaves no timer running.
    m_timer.stop();
    m_task = CRefPtr<CWebTask>(task);
    if (task) {
        // Both reset, so a failed load leaves no picture from the previous task.
        m_picture = QImage();
        m_stockPicture = 0;
        const QString thumbnail = task->DstThumbnailFileName();
        if (!thumbnail.isEmpty()) {
            // A file that is no picture leaves the picture empty.
            m_picture.load(thumbnail);
        } else {
            // A task whose service equals kServiceEarlyRangeStart gets the site picture, any other
            // the clapperboard.
            m_stockPicture = task->Service() == kServiceEarlyRangeStart ? kPictureSignInSite : kPictureVideo;
            m_picture = MakeStockPicture(m_stockPicture);
        }
        // Restarts a running timer; ticks arrive in timerEvent.
        m_timer.start(kRepaintMs, this);
    }
    // Also on nullptr, so the panel clears to its empty frame.
    update();
}

QString CWebInfoBrowser::PadNumber(int value, int digits)
{
    // Only pads: 5 with 2 digits gives "05", 123 stays "123".
    QString text = QString::number(value);
    while (text.size() < digits)
        text.prepend(QLatin1Char('0'));
    return text;
}

QString CWebInfoBrowser::FormatLength(qint64 milliseconds) const
{
    // A negative length reads as zero.
    const qint64 ms = std::max<qint64>(milliseconds, 0);
    // 3725000 ms gives 1 hour, 2 minutes (125000 / 60000) and 5 seconds (5000 / 1000).
    const int hours = int(ms / 3600000);
    const int minutes = int(ms % 3600000 / 60000);
    const int seconds = int(ms % 3600000 % 60000 / 1000);
    QString text;
    // Minutes and seconds always show, even when zero.
    if (hours != 0)
        text = PadNumber(hours, 2) + QLatin1Char(' ') + m_hours + QLatin1Char(' ');
    return text + PadNumber(minutes, 2) + QLatin1Char(' ') + m_minutes + QLatin1Char(' ') + PadNumber(seconds, 2)
        + QLatin1Char(' ') + m_seconds;
}

QStringList CWebInfoBrowser::ValueTexts() const
{
    // paintEvent then draws empty values, since QStringList::value past the end gives an empty
    // string.
    if (!m_task)
        return {};
    const CWebTask& task = *m_task;
    // A real zero also shows as dashes.
    auto number = [](qint64 value) { return value == 0 ? kNoValue : QString::number(value); };
    QStringList values;
    // Duration counts seconds, hence the times 1000.
    const int duration = task.Duration();
    values << (duration != 0 ? FormatLength(qint64(duration) * 1000)
                             : QStringLiteral("-- ") + m_minutes + QStringLiteral("  -- ") + m_seconds);
    values << number(task.Width()) << number(task.Height()) << number(task.FileSize());
    // The bytes the destination file holds: a file deleted since has none,
    // whatever the download once counted.
    const QString destination = task.DstFileName();
    // A task without a destination name keeps its counted amount.
    const bool gone = !destination.isEmpty() && !QFileInfo::exists(destination);
    const qint64 downloaded = gone ? 0 : task.DownloadedSize();
    const qint64 fileSize = task.FileSize();
    // 512 of 2048 bytes gives "512 - 25.00 %"; an unknown or non-positive size gives the bare
    // count, avoiding a division by zero.
    if (downloaded == 0)
        values << kNoValue;
    else if (fileSize <= 0)
        values << QString::number(downloaded);
    else
        values << QString::asprintf("%lld - %.2f", static_cast<long long>(downloaded), double(downloaded) * 100.0 / double(fileSize))
                + QStringLiteral(" %");
    return values;
}

QUrl CWebInfoBrowser::PageAddress(const QString& videoUrl)
{
    QString text = videoUrl.trimmed();
    if (text.isEmpty())
        return {};
    // A scheme is a letter followed by letters, digits, plus, dot or hyphen, then a colon.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QRegularExpressionMatch match = scheme.match(text);
    // "host:port/..." has no scheme of its own either.
    const bool hasScheme = match.hasMatch()
        && !(match.capturedLength() < text.size() && text.at(match.capturedLength()).isDigit());
    if (!hasScheme)
        text.prepend(QStringLiteral("http://"));
    const QUrl url(text, QUrl::StrictMode);
    const QString name = url.scheme().toLower();
    // A scheme such as "ftp" or an address without a host gives an empty, invalid QUrl.
    if (!url.isValid() || url.host().isEmpty() || (name != QLatin1String("http") && name != QLatin1String("https")))
        return {};
    return url;
}

QImage CWebInfoBrowser::MakeStockPicture(int id)
{
    const bool site = id == kPictureSignInSite;
    // Filled white first, so the picture has no transparent parts.
    QImage image(site ? QSize(151, 96) : QSize(185, 160), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (site) {
        // A browser window playing a video.
        painter.setPen(QPen(QColor(70, 70, 70), 2));
        painter.setBrush(QColor(235, 235, 235));
        painter.drawRoundedRect(QRectF(6, 6, 139, 84), 6, 6);
        painter.setBrush(QColor(70, 70, 70));
        painter.drawRect(QRectF(6, 6, 139, 14));
        painter.setBrush(QColor(200, 40, 40));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(50, 34, 51, 40), 9, 9);
        painter.setBrush(Qt::white);
        painter.drawPolygon(QPolygonF({QPointF(69, 44), QPointF(69, 64), QPointF(86, 54)}));
    } else {
        // A clapperboard.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 40, 40));
        painter.drawRect(QRectF(22, 62, 141, 82));
        // The stick is drawn tilted 14 degrees about (22, 60); restore puts the plain coordinates
        // back for the board's stripes.
        painter.save();
        painter.translate(22, 60);
        painter.rotate(-14);
        painter.drawRect(QRectF(0, -24, 141, 22));
        painter.setBrush(Qt::white);
        // Stripes start at x 8, 42, 76 and 110; 144 passes the bar's width.
        for (int x = 8; x < 141; x += 34)
            painter.drawPolygon(QPolygonF({QPointF(x, -24), QPointF(x + 14, -24), QPointF(x + 4, -2), QPointF(x - 10, -2)}));
        painter.restore();
        painter.setBrush(Qt::white);
        // Stripes start at x 30, 64, 98 and 132.
        for (int x = 30; x < 163; x += 34)
            painter.drawPolygon(QPolygonF({QPointF(x, 62), QPointF(x + 14, 62), QPointF(x + 4, 80), QPointF(x - 10, 80)}));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(34, 104), QPointF(150, 104));
        painter.drawLine(QPointF(34, 124), QPointF(110, 124));
    }
    return image;
}

void CWebInfoBrowser::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    const int L = client.left();
    const int T = client.top();
    // R and B are one past the last pixel, hence the minus ones in the corners below.
    const int R = client.left() + client.width();
    const int B = client.top() + client.height();
    painter.fillRect(client, Qt::white);
    DrawFrame(painter, client);
    if (!m_task)
        return;

    painter.setPen(FromColorRef(0xC80000));
    painter.setFont(m_titleFont);
    DrawElided(painter, QRect(QPoint(L + 10, T + 4), QPoint(R - 10 - 1, B - 1)), m_task->Title(), Qt::AlignHCenter);

    if (!m_picture.isNull()) {
        // For 260 by 250: from (6, 28) to (153, 148), stretched without keeping the picture's
        // aspect; a narrow widget makes the target invalid and the picture is skipped.
        const QRect target(QPoint(L + 6, T + 28), QPoint(R - L - 106 - 1, B / 2 + T + 24 - 1));
        if (target.isValid()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, m_picture);
            DrawFrame(painter, target);
        }
    }

    painter.setPen(Qt::black);
    painter.setFont(m_textFont);
    const QStringList values = ValueTexts();
    // Rows 16 pixels apart from T + 150; labels at x 8, values at x 90.
    for (int i = 0; i < 5; ++i) {
        const int top = T + 150 + 16 * i;
        DrawElided(painter, QRect(QPoint(L + 8, top), QPoint(R - 8 - 1, B - 1)), m_labels.value(i), Qt::AlignLeft);
        DrawElided(painter, QRect(QPoint(L + 90, top), QPoint(R - 8 - 1, B - 1)), values.value(i), Qt::AlignLeft);
    }

    painter.setPen(FromColorRef(0xAA0000));
    QFont link = m_linkFont;
    link.setUnderline(m_hover);
    painter.setFont(link);
    // The underline follows m_hover, which the mouse handlers keep.
    DrawElided(painter, QRect(QPoint(L + 8, T + 230), QPoint(R - 8 - 1, B - 1)), m_task->VideoURL(), Qt::AlignHCenter);
}

void CWebInfoBrowser::timerEvent(QTimerEvent* event)
{
    // Any other timer goes to the base class.
    if (event->timerId() == m_timer.timerId())
        update();
    else
        QWidget::timerEvent(event);
}

bool CWebInfoBrowser::InLink(const QPoint& point) const
{
    const QRect& link = m_linkRect;
    // Left and top edges are excluded, right and bottom included: for the strip above, x 2 to 259
    // and y 237 to 249 hit.
    return link.x() < point.x() && point.x() <= link.x() + link.width() && link.y() < point.y()
        && point.y() <= link.y() + link.height();
}

void CWebInfoBrowser::mouseMoveEvent(QMouseEvent* event)
{
    m_hover = InLink(event->position().toPoint());
    // The hand only shows when a click would open something.
    if (m_hover && m_task)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

void CWebInfoBrowser::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    unsetCursor();
    update();
}

void CWebInfoBrowser::mousePressEvent(QMouseEvent* event)
{
    // Moves that come without a tracked move still count where they land.
    m_hover = InLink(event->position().toPoint());
    update();
}

void CWebInfoBrowser::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button's release opens, and only where it lands counts, wherever the press
    // was.
    if (event->button() == Qt::LeftButton) {
        m_hover = InLink(event->position().toPoint());
        if (m_hover && m_task)
            OpenPage();
    }
    update();
}

void CWebInfoBrowser::OpenPage()
{
    // An address PageAddress rejects opens nothing; the opener's result is not used.
    const QUrl url = PageAddress(m_task->VideoURL());
    if (!url.isValid())
        return;
    if (InfoPageOpener())
        InfoPageOpener()(url);
    else
        QDesktopServices::openUrl(url);
}
