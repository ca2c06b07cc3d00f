#include "framework/BuildConfig.h"
#include "app/ConverterApp.h"
#include "framework/Application.h"
#include "framework/FatalSignalReport.h"
#include "framework/LogFile.h"
#include "platform/FileLimit.h"
#include "web/BrowserView.h"
#include "web/WorkerChannel.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    RaiseOpenFileLimit();
    // Names first: the application object's folders and log depend on them.
    QCoreApplication::setOrganizationName(QStringLiteral(PALLENDO_REGISTRY_KEY_WORD));
    QCoreApplication::setApplicationName(QStringLiteral(PALLENDO_APP_NAME));

    // A start made by a fatal signal of the program only offers the report:
    // before the application object, whose log would rewrite the one to send.
    const FatalSignalRequest crash = TakeFatalSignalRequest();
    if (!crash.logPath.isEmpty()) {
        CApplication reportApplication(argc, argv);
        CConverterApp::ReportFatalSignal(crash.logPath, crash.signal);
        return 0;
    }

    // The embedded browser shares its drawing contexts; it must be said before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CConverterApp application;
    CApplication qtApplication(argc, argv);
    InstallBrowserWatch();
    // Only the start that runs the program, from the outset or once the one
    // it found has ended, offers a report of its crash with its own log.
    application.SetOnRunning([&application] {
        if (CLogFile* log = application.Log(); log && log->IsOpen())
            InstallFatalSignalReport(QCoreApplication::applicationFilePath(), log->Path());
    });
    application.InitInstance();
    // A stopped worker that has not ended by now is not waited for: the
    // program ends without it, before anything it might still use goes away.
    if (RetiredWorkerThreadsLeft())
        std::_Exit(0);
    return 0;
}
