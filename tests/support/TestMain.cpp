// Entry point of every test binary: an offscreen Qt application and private
// per-user folders, so no test touches the developer's own settings or files.
#include "framework/Application.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("OrvoMedia"));
    QCoreApplication::setApplicationName(QStringLiteral("Pallendo"));

    ::testing::InitGoogleTest(&argc, argv);
    CApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
