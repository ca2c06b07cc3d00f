#include "platform/ScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";

// The freedesktop inhibit: the session keeps the screen saver off while the
// cookie is held, and releases it by itself if the process dies.
class CDBusScreenSaver final : public IScreenSaver {
public:
    bool IsActive() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        return bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
    }

    // Holds nest (the program for its whole run, the player while it plays):
    // the screen saver comes back with the last Enable.
    bool Disable() override
    {
        if (m_cookie != 0) {
            ++m_holds;
            return true;
        }
        QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                             QString::fromLatin1(kService), QDBusConnection::sessionBus());
        if (!saver.isValid())
            return false;
        QDBusReply<uint> reply =
            saver.call(QStringLiteral("Inhibit"), QStringLiteral("Pallendo"), QStringLiteral("Converting video"));
        if (!reply.isValid())
            return false;
        m_cookie = reply.value();
        if (m_cookie != 0)
            m_holds = 1;
        return m_cookie != 0;
    }

    void Enable() override
    {
        if (m_cookie == 0 || --m_holds > 0)
            return;
        QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                             QString::fromLatin1(kService), QDBusConnection::sessionBus());
        if (saver.isValid())
            saver.call(QStringLiteral("UnInhibit"), m_cookie);
        m_cookie = 0;
    }

private:
    uint m_cookie = 0;
    int m_holds = 0;
};

CDBusScreenSaver s_dbusScreenSaver;
IScreenSaver* s_screenSaver = nullptr;

} // namespace

IScreenSaver& ScreenSaver() { return s_screenSaver ? *s_screenSaver : s_dbusScreenSaver; }

void SetScreenSaver(IScreenSaver* screenSaver) { s_screenSaver = screenSaver; }
