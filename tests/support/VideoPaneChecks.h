#pragma once

// What a user's eye checks on a pane that shows a video: its visible controls
// keep apart, its time text fits, and the picture shows in the video window
// and nowhere else.

#include <QRgb>

#include <functional>

class QLabel;
class QWidget;

// A pixel of the magenta.mp4 clip's picture, as decoded and scaled.
inline bool IsMagenta(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) > 180; }

// Fails the running test for every pair of overlapping visible controls of
// the pane, for a time label narrower than its text, and for picture pixels
// (those isPicture takes for it) of the pane's grab that lie outside the video
// window or under another control. The picture must show somewhere.
void ExpectVideoPaneInOrder(QWidget* pane, QWidget* video, const QLabel* time,
                            const std::function<bool(QRgb)>& isPicture);
