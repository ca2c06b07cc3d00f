#pragma once

#include <QString>

class QPainter;
class QRect;

// Text-drawing flags as the owners give them (the classic values).
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Draws text into the rectangle as the flags place it, with the painter's pen and font.
void DrawFormattedText(QPainter& painter, const QRect& rect, const QString& text, unsigned format);
