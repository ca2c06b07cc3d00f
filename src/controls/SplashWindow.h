#pragma once

#include <QPixmap>
#include <QWidget>

class CProgressBarEx;

// The borderless window with the program's picture and a thin progress bar
// that the main window shows while it builds itself.
class CSplashWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QRect kProgressGeometry{84, 52, 318, 4};

    // Centred on the screen at the picture's size (rounded down to even sizes).
    explicit CSplashWindow(QWidget* parent = nullptr, const QString& picture = QStringLiteral("splash.png"));

    // Brings the window to the front and shows the percentage at once, even
    // when the caller goes on working without handling events. The first call
    // after the window is shown waits (a second at most) until the window
    // system has put it on the screen: painted before, nothing would show.
    void SetProgress(int percent);

    CProgressBarEx* ProgressBar() const { return m_progress; }
    const QPixmap& Picture() const { return m_picture; }

    // The window's rectangle for a picture around a centre point.
    static QRect FitAroundCentre(QPoint centre, QSize picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void WaitUntilOnScreen();

    QPixmap m_picture;
    bool m_waitedForScreen = false;
    CProgressBarEx* m_progress = nullptr;
};
