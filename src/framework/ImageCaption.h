#pragma once

#include <QString>

class QAbstractButton;

// Puts an image and a caption side by side on a button, the caption bold when asked.
// The image is one of the program's own (":/images/<name>.png" or ".svg").
void SetImageCaption(QAbstractButton* button, const QString& imageName, const QString& caption, bool bold);
