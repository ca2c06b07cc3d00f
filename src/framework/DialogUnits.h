#pragma once

#include <QRect>
#include <QSize>

class QFont;

// Dialog layouts are given in dialog units: a quarter of the font's average
// character width across and an eighth of its height down, so that a layout
// grows with the font it is shown in.
QSize DialogBaseUnits(const QFont& font);
QSize DialogUnitsToPixels(QSize units, const QFont& font);
QRect DialogUnitsToPixels(const QRect& units, const QFont& font);
