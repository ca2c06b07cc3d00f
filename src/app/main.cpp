#include "framework/BuildConfig.h"
#include "app/ConverterApp.h"
#include "framework/Application.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Names first: the application object's folders and log depend on them.
    QCoreApplication::setOrganizationName(QStringLiteral(PALLENDO_REGISTRY_KEY_WORD));
    QCoreApplication::setApplicationName(QStringLiteral(PALLENDO_APP_NAME));

    CConverterApp application;
    CApplication qtApplication(argc, argv);
    application.InitInstance();
    return 0;
}
