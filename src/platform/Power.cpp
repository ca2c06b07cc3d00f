/*
 * Sends each power request to logind's Manager on the system bus, unless SetPower has installed a
 * replacement, which Power() then returns instead. A request counts as done when the reply is not
 * an error.
 */
#include "platform/Power.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace {

// Asks logind; interactive is false so that no password prompt can hold the request.
bool CallLogin(const char* method)
{
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    // With no system bus or no logind, the result is false and no call is made.
    if (!manager.isValid())
        return false;
    const QDBusMessage reply = manager.call(QString::fromLatin1(method), false);
    return reply.type() != QDBusMessage::ErrorMessage;
}

class CLoginPower final : public IPower {
public:
    bool PowerOff() override { return CallLogin("PowerOff"); }
    bool Suspend() override { return CallLogin("Suspend"); }
    bool Hibernate() override { return CallLogin("Hibernate"); }
};

IPower* g_power = nullptr;

} // namespace

IPower& Power()
{
    static CLoginPower real;
    return g_power ? *g_power : real;
}

void SetPower(IPower* power) { g_power = power; }
