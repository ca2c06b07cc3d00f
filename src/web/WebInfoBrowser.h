#pragma once

#include "framework/RefPtr.h"

#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class CWebTask;

// Text ids of the view's labels and units.
constexpr unsigned kIdsInfoDuration = 20041;
constexpr unsigned kIdsInfoWidth = 20043;
constexpr unsigned kIdsInfoHeight = 20044;
constexpr unsigned kIdsInfoFileSize = 20070;
constexpr unsigned kIdsInfoHours = 20071;
constexpr unsigned kIdsInfoMinutes = 20072;
constexpr unsigned kIdsInfoSeconds = 20073;
constexpr unsigned kIdsInfoDownloaded = 21203;

// The stock pictures shown for a task without a thumbnail.
constexpr int kPictureSignInSite = 285;
constexpr int kPictureVideo = 321;

// Opens a web address in the desktop's browser; tests replace it. An empty
// opener restores the desktop's.
using WebPageOpener = std::function<bool(const QUrl& url)>;
void SetWebPageOpener(WebPageOpener opener);

// The panel that describes the selected download task: its title, its
// thumbnail (or a stock picture), its numbers and its page as a link along
// the bottom edge. It repaints itself every second while it shows a task,
// so the downloaded amount follows a running download.
class CWebInfoBrowser : public QWidget {
    Q_OBJECT
public:
    explicit CWebInfoBrowser(QWidget* parent = nullptr);
    ~CWebInfoBrowser() override;

    // Fonts, the link strip and the texts; once, after the page placed it.
    void Init();
    // The task to show (a reference is kept), or nullptr for none.
    void SetTask(CWebTask* task);
    CWebTask* Task() const { return m_task.Get(); }

    // "01 hr 02 min 05 sec"; hours only when there are any.
    QString FormatLength(qint64 milliseconds) const;
    static QString PadNumber(int value, int digits);
    // The five value texts drawn for the task: duration, width, height, file
    // size and downloaded amount.
    QStringList ValueTexts() const;
    // The five label texts.
    QStringList LabelTexts() const { return m_labels; }

    // The address a click on the link opens: a page address without a
    // scheme gets "http://"; anything but http and https gives none.
    static QUrl PageAddress(const QString& videoUrl);

    const QImage& Picture() const { return m_picture; }
    // The stock picture shown, or 0 for a thumbnail or none.
    int StockPicture() const { return m_stockPicture; }
    static QImage MakeStockPicture(int id);
    QRect LinkRect() const { return m_linkRect; }
    bool IsHovering() const { return m_hover; }
    bool IsTimerRunning() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return {260, 250}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateLinkRect();
    bool InLink(const QPoint& point) const;
    void OpenPage();

    CRefPtr<CWebTask> m_task;
    QImage m_picture;
    int m_stockPicture = 0;
    QBasicTimer m_timer;
    QFont m_titleFont;
    QFont m_textFont;
    QFont m_linkFont;
    QRect m_linkRect;
    bool m_hover = false;
    QStringList m_labels;
    QString m_hours;
    QString m_minutes;
    QString m_seconds;
};
