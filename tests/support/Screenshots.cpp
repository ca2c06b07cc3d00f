/*
 * Finds the folder where test pictures go and builds paths inside it.
 */
#include "support/Screenshots.h"

#include <QDir>
#include <QTemporaryDir>

QString ScreenshotFolder()
{
    const QString kept = qEnvironmentVariable("PALLENDO_GRAB_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return kept;
    }
    // Made once per process, and removed when it exits.
    static QTemporaryDir own;
    return own.path();
}

QString ScreenshotPath(const QString& name) { return QDir(ScreenshotFolder()).filePath(name); }
