/*
 * Turns a resource name into a short list of candidate paths and returns the first one that exists
 * and decodes. The batch loader calls it for each name and reports whether every name it was given
 * loaded.
 */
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
        // Our own drawing of the same name stands in for a bitmap that is not there.
        if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
            // Example: "Apply.PNG" yields ":/images/Apply.PNG", then ":/images/apply.png", then
            // ":/images/apply.svg"; chopped(4) removes the ".png" in any case.
            const QString drawing = name.chopped(4).toLower() + QStringLiteral(".svg");
            candidates << QStringLiteral(":/images/") + drawing;
        }
    }
    for (const QString& path : candidates) {
        // A missing file, or one that fails to decode, falls through to the next candidate.
        if (!QFile::exists(path))
            continue;
        QPixmap pixmap(path);
        if (!pixmap.isNull())
            return pixmap;
    }
    return {};
}

bool LoadResourceImages(QPixmap* images, int count, const QString* names)
{
    // Every place is cleared first, so no old image survives a failed load. count must be at least
    // 1, because the first place and the first name are used unconditionally.
    for (int i = 0; i < count; ++i)
        images[i] = QPixmap();
    images[0] = LoadResourceImage(names[0]);
    if (images[0].isNull())
        return false;
    bool all = true;
    for (int i = 1; i < count; ++i) {
        // Empty names after the first are skipped and do not make the result false.
        if (names[i].isEmpty())
            continue;
        images[i] = LoadResourceImage(names[i]);
        if (images[i].isNull())
            all = false;
    }
    return all;
}
