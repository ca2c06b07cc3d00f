#pragma once

#include <QPixmap>
#include <QString>

// An image of the program's resources by name ("play.png"), kept with its
// alpha channel. A name that starts with ':' or '/' is taken as a path.
// A null pixmap when there is no such image.
QPixmap LoadResourceImage(const QString& name);
