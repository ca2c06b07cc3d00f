#pragma once

#include <QString>

class QAbstractButton;

// Puts the named image of the resources ("play.png") on the button as its
// icon, at the given size or, with 0 x 0, at the image's own size. Returns 1,
// or 0 with the button unchanged when there is no usable image.
int SetButtonIcon(QAbstractButton* button, int width, int height, const QString& resourceName, bool redraw);
