#include "app/HelpFile.h"

#include "framework/ProductApp.h"
#include "platform/UrlOpener.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

namespace {

const QString kHelpFileName = QStringLiteral("Tessaro.chm");

} // namespace

QString HelpFilePath()
{
    const CProductApp* app = CProductApp::Instance();
    if (!app)
        return {};
    // Shipped files lie beside the program or in the shared data folder.
    for (const QString& folder : {app->ProgramFolder(), app->DataFolder()}) {
        const QString path = folder + kHelpFileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

bool OpenHelpFile()
{
    const QString path = HelpFilePath();
    if (path.isEmpty())
        return false;
    // A fixed file of ours, so it skips the web-address check of OpenUrl.
    UrlOpener().Open(QUrl::fromLocalFile(path));
    return true;
}

void InstallHelpKey(QWidget* window)
{
    auto* shortcut = new QShortcut(QKeySequence::HelpContents, window);
    shortcut->setObjectName(QStringLiteral("HelpKey"));
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [] { OpenHelpFile(); });
}
