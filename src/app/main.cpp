#include "framework/BuildConfig.h"
#include "app/ConverterApp.h"
#include "framework/Application.h"
#include "web/BrowserView.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // Names first: the application object's folders and log depend on them.
    QCoreApplication::setOrganizationName(QStringLiteral(PALLENDO_REGISTRY_KEY_WORD));
    QCoreApplication::setApplicationName(QStringLiteral(PALLENDO_APP_NAME));

    // The embedded browser shares its drawing contexts; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CConverterApp application;
    CApplication qtApplication(argc, argv);
    InstallBrowserWatch();
    application.InitInstance();
    return 0;
}
