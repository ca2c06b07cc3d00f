/*
 * Stands in for the power interface. Each power request is logged by name into m_calls and
 * answered with m_result. The object registers itself on construction and clears the registration
 * on destruction.
 */
#pragma once

#include "platform/Power.h"

#include <QStringList>

// Records power requests instead of making them. Installs itself for its lifetime.
class CFakePower final : public IPower {
public:
    CFakePower() { SetPower(this); }
    ~CFakePower() override { SetPower(nullptr); }
    CFakePower(const CFakePower&) = delete;
    CFakePower& operator=(const CFakePower&) = delete;

    bool PowerOff() override { return Record(QStringLiteral("PowerOff")); }
    bool Suspend() override { return Record(QStringLiteral("Suspend")); }
    bool Hibernate() override { return Record(QStringLiteral("Hibernate")); }

    QStringList m_calls;
    bool m_result = true;

private:
    bool Record(const QString& call);
};
