#pragma once

#include "controls/ColorRules.h"
#include "controls/Fade.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

// A button shown as one of four images (normal, hot, pressed, disabled) that
// fades from one to the next. With a hollow background colour (top byte 0xFF)
// the parent shows around the images.
class CBitmapButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    enum State { StateNormal = 0, StatePressed = 1, StateHot = 2, StateDisabled = 3 };

    explicit CBitmapButtonEx(QWidget* parent = nullptr);

    // The normal image is required; the others may be empty names.
    bool SetImages(const QString& normal, const QString& hot = {}, const QString& pressed = {},
                   const QString& disabled = {});
    void SetBkColor(COLORREF colour);
    COLORREF BkColor() const { return m_background; }
    // Enables the button and repaints it; true when it was disabled before.
    bool EnableWindow(bool enable);
    // Keeps the parent's pixels under the button, once, for a hollow background.
    // parentImage is the parent's client area as the parent painted it.
    void CaptureBackground(const QImage& parentImage);
    bool HasBackgroundCopy() const { return !m_backgroundCopy.isNull(); }

    // Which image a button in these conditions shows, given the images it has.
    static State ChooseState(bool pressed, bool hover, bool disabled, bool hasHot, bool hasPressed,
                             bool hasDisabled);
    State CurrentState() const;
    State LastDrawnState() const { return m_lastState; }
    bool IsFading() const { return m_fade.IsRunning(); }
    const QPixmap& Image(State state) const { return m_images[state]; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RepaintNow();
    void SetHover(bool hover);
    void DrawBackground(QPainter& p) const;

    COLORREF m_background;
    State m_lastState = StateNormal;
    State m_fadeFrom = StateNormal;
    bool m_hover = false;
    QImage m_backgroundCopy;
    // Indexed by State: normal, pressed, hot, disabled.
    QPixmap m_images[4];
    CFadeAnimation m_fade;
};
