#pragma once

#include <QPixmap>
#include <QString>

// An image of the program's resources by name ("play.png"), kept with its
// alpha channel. A name that starts with ':' or '/' is taken as a path.
// A null pixmap when there is no such image.
QPixmap LoadResourceImage(const QString& name);

// Loads the named images into their places; the first is required. False when
// any given image failed; with the first one missing every place stays empty.
// An empty name leaves its place empty.
bool LoadResourceImages(QPixmap* images, int count, const QString* names);
