/*
 * Connects a callback to the application's screen signals and to every screen's change signals,
 * with context as the receiver so that all these connections end when context is destroyed.
 */
#include "controls/DisplayWatch.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

void WatchScreen(QScreen* screen, QObject* context, const std::function<void()>& changed)
{
    QObject::connect(screen, &QScreen::geometryChanged, context, [changed] { changed(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, context, [changed] { changed(); });
}

} // namespace

void WatchDisplayChanges(QObject* context, std::function<void()> changed)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Nothing is watched outside a GUI application, without a context, or with an empty callback.
    if (!app || !context || !changed)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        WatchScreen(screen, context, changed);
    // A screen added later is watched too before the callback runs.
    QObject::connect(app, &QGuiApplication::screenAdded, context, [context, changed](QScreen* screen) {
        WatchScreen(screen, context, changed);
        changed();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, context, [changed] { changed(); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, context, [changed] { changed(); });
}
