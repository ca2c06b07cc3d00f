/*
 * Paints a QProgressBar itself. It fills the background, draws the bar out to a width scaled from
 * the position, and adds optional text and a frame. It uses system colours unless the owner has
 * chosen custom colours. The range and the stored value stay with QProgressBar; SetPos only clamps
 * the value before handing it over.
 */
#include "controls/ProgressBarEx.h"

#include "controls/PaintHelpers.h"

#include <QPainter>

CProgressBarEx::CProgressBarEx(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

void CProgressBarEx::SetPos(int value)
{
    // With an empty or inverted range, every value collapses to the minimum.
    if (maximum() <= minimum()) {
        setValue(minimum());
        return;
    }
    setValue(Clamp(value, minimum(), maximum()));
}

int CProgressBarEx::BarWidth(int width, int low, int high, int position)
{
    // An empty range fills the whole width. Otherwise the width is scaled by the position's share
    // of the range: width 200, range 0..1000 and position 250 give 200*250/1000 = 50.
    if (high <= low)
        return width;
    // 64 bits: a wide range times a wide control does not fit in 32.
    return static_cast<int>(static_cast<long long>(width) * (static_cast<long long>(position) - low) / (static_cast<long long>(high) - low));
}

QString CProgressBarEx::Text() const
{
    QString text = QString::number(value());
    if (m_percentSign)
        text += QStringLiteral(" %");
    return text;
}

void CProgressBarEx::paintEvent(QPaintEvent*)
{
    const CSystemColors sys = CSystemColors::Of(this);
    const int w = width();
    const int h = height();
    const int bar = BarWidth(w, minimum(), maximum(), value());
    QPainter p(this);
    // The layers go background, bar, text, then border, so the frame and the text always sit on
    // top of the bar.
    paint::FillRect(p, 0, 0, w, h, sys.face);
    if (m_gradientStyle) {
        paint::VerticalGradient(p, {0, 0, w, h}, Lighten(sys.face, 20), Lighten(sys.face, 150));
        if (bar > 0) {
            const COLORREF middle = Darken(sys.highlight, 50);
            // The top half shades from shadow to the darkened highlight and the bottom half shades
            // back again, so the darkened highlight lies along the middle line. With an odd height
            // the lower half is one pixel taller.
            paint::VerticalGradient(p, {0, 0, bar, h / 2}, sys.shadow, middle);
            paint::VerticalGradient(p, {0, h / 2, bar, h}, middle, sys.shadow);
        }
    } else {
        paint::FillRect(p, 0, 0, w, h, m_customColors ? m_backgroundColor : Lighten(sys.face, 150));
        if (bar > 0)
            paint::FillRect(p, 0, 0, bar, h, m_customColors ? m_barColor : Darken(sys.shadow, 30));
    }
    if (m_showText) {
        if (m_fontSet)
            p.setFont(m_font);
        p.setPen(ToQColor(sys.windowText));
        // Single-line is added to whatever alignment the owner chose in m_textFormat.
        DrawFormattedText(p, rect(), Text(), m_textFormat | DT_SINGLELINE);
    }
    if (m_border) {
        const COLORREF frame = Darken(sys.face, 50);
        paint::Frame3d(p, {0, 0, w, h}, frame, frame);
    }
}
