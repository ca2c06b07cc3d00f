/*
 * Draws text with the classic text-drawing flags by turning them into Qt alignment flags. With
 * DT_SINGLELINE, newlines become spaces; with DT_END_ELLIPSIS, the text is cut to the rectangle's
 * width using the painter's font metrics. The painter's font must therefore be set before this
 * call.
 */
#include "controls/TextFormat.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

void DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text, unsigned format)
{
    int flags = 0;
    // When both DT_CENTER and DT_RIGHT are set, centring wins.
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical placement only applies to a single line.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        flags |= Qt::AlignVCenter;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        flags |= Qt::AlignBottom;
    else
        flags |= Qt::AlignTop;
    QString shown = text;
    if (format & DT_SINGLELINE)
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    else if (format & DT_WORDBREAK)
        flags |= Qt::TextWordWrap;
    if (format & DT_END_ELLIPSIS)
        shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, rect.width());
    painter.drawText(rect, flags, shown);
}
