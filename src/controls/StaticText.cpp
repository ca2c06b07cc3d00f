/*
 * Implements a label widget. Each setter stores its setting and repaints at once if the label is
 * visible; SetColors only stores. paintEvent hands its painter to Draw, which paints the
 * background, the optional border and the formatted text.
 */
#include "controls/StaticText.h"

#include <QPainter>

#include <algorithm>

CStaticText::CStaticText(QWidget* parent)
    : QWidget(parent)
{
    SetFont(QStringLiteral("Tahoma"), 13, 400);
}

void CStaticText::RepaintNow()
{
    // A hidden label is not repainted; its next paint uses the stored settings.
    if (isVisible())
        repaint();
}

void CStaticText::SetText(const QString& text)
{
    m_text = text;
    RepaintNow();
}

void CStaticText::SetColors(COLORREF text, COLORREF background, COLORREF border)
{
    m_textColor = text;
    m_backgroundColor = background;
    m_borderColor = border;
}

void CStaticText::SetBorder(int width, int roundness)
{
    m_borderWidth = width;
    m_roundness = roundness;
    RepaintNow();
}

void CStaticText::SetFormat(unsigned format)
{
    m_format = format;
    RepaintNow();
}

void CStaticText::SetFont(const QString& faceName, int height, int weight)
{
    // The font is rebuilt from the face name alone, so earlier size and weight settings do not
    // carry over. A height of 0 keeps the face's default size.
    m_font = QFont(faceName);
    // A positive height is the character cell, as with the window system's fonts.
    if (height > 0)
        m_font.setPixelSize(height);
    else if (height < 0)
        m_font.setPixelSize(-height);
    if (weight > 0)
        m_font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    m_font.setItalic(false);
    RepaintNow();
}

void CStaticText::Draw(QPainter& p) const
{
    // The background and the border use the colours' low 24 bits.
    const QColor background = ToQColor(m_backgroundColor);
    p.setFont(m_font);
    if (m_borderWidth <= 0) {
        p.fillRect(rect(), background);
    } else {
        p.setRenderHint(QPainter::Antialiasing, m_roundness > 0);
        QPen pen(ToQColor(m_borderColor), m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(background);
        // The pen is centred on the outline, so an inset of half the pen width keeps the whole
        // stroke inside the widget. The roundness is halved to give the corner radius.
        const qreal inset = m_borderWidth / 2.0;
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        p.drawRoundedRect(frame, m_roundness / 2.0, m_roundness / 2.0);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    p.setPen(ToQColor(m_textColor));
    // The text uses the full widget rectangle, not the rectangle inset by the border.
    DrawFormattedText(p, rect(), m_text, m_format);
}

void CStaticText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Draw(p);
}
