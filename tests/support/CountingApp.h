#pragma once

#include "framework/ProductApp.h"

#include <QString>

// The application object of a test that needs one: its settings in memory, no log file unless one
// is named, and a count of its saves.
class CCountingApp : public CProductApp {
public:
    explicit CCountingApp(const QString& logName = QString())
        : CProductApp(QString(), QStringLiteral("Pallendo"), logName)
    {
    }
    void SaveSettings() override { ++m_saves; }
    int m_saves = 0;
};
