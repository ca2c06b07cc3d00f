#pragma once

#include "controls/ColorRules.h"
#include "controls/SliderModel.h"

class QPainter;

// Pixel drawing with the window system's rules (lines leave out their end
// point, rectangles leave out their right and bottom edges).
namespace paint {

void FillRect(QPainter& p, const CWinRect& r, COLORREF c);
void FillRect(QPainter& p, int x, int y, int w, int h, COLORREF c);
// A one-pixel frame: top and left lines in one colour, bottom and right in the other.
void Frame3d(QPainter& p, const CWinRect& r, COLORREF topLeft, COLORREF bottomRight);
void Line(QPainter& p, int x0, int y0, int x1, int y1, COLORREF c);
void HorizontalGradient(QPainter& p, const CWinRect& r, COLORREF from, COLORREF to);
void VerticalGradient(QPainter& p, const CWinRect& r, COLORREF from, COLORREF to);

} // namespace paint
