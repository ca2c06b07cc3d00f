#include "controls/ResourceImage.h"

#include <QFile>

QPixmap LoadResourceImage(const QString& name)
{
    if (name.isEmpty())
        return {};
    QStringList candidates;
    if (name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('/'))) {
        candidates << name;
    } else {
        // Callers spell resource names in either case ("APPLY.PNG", "apply.png").
        candidates << QStringLiteral(":/images/") + name << QStringLiteral(":/images/") + name.toLower();
    }
    for (const QString& path : candidates) {
        if (!QFile::exists(path))
            continue;
        QPixmap pixmap(path);
        if (!pixmap.isNull())
            return pixmap;
    }
    return {};
}
