#include "journeys/JourneyApp.h"

#include "journeys/UserInput.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "controls/CommandIds.h"
#include "controls/RibbonBar.h"
#include "controls/RibbonCommands.h"
#include "conversion/ConverterPage.h"
#include "player/PreviewPage.h"
#include "support/MediaFixtures.h"
#include "web/BrowserView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace journey {
namespace {

// A journey that neither ends nor fails within this time is stuck on
// something no user could get past.
constexpr int kJourneyLimitMs = 8 * 60 * 1000;

void DescribeWindowsAndAbort()
{
    std::fprintf(stderr, "journey stuck; windows shown:\n");
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            std::fprintf(stderr, "  %s \"%s\" %s\n", widget->metaObject()->className(),
                         qPrintable(widget->windowTitle()), qPrintable(widget->objectName()));
    std::abort();
}

CMainDlg* ShownMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CMainDlg*>(widget); window && window->isVisible() && window->IsInitialised())
            return window;
    return nullptr;
}

} // namespace

CJourneyApp::CJourneyApp()
{
    // A fresh user: every folder the program reads or writes lies under the new home.
    const QString home = m_home.path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (home + QStringLiteral("/etc-xdg")).toUtf8());
    // QSettings reads those folders once per process: a later journey would
    // find the settings an earlier one left.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, home + QStringLiteral("/.config"));
        QSettings::setPath(format, QSettings::SystemScope, home + QStringLiteral("/etc-xdg"));
    }
    // The browser as the README says it runs here: no sandbox as root, no GPU.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    InstallBrowserWatch();
}

CJourneyApp::~CJourneyApp()
{
    // What the program wrote down is the first thing to read when a journey fails.
    if (!::testing::Test::HasFailure())
        return;
    QFile log(LocalDataFolder() + QStringLiteral("Pallendo.log"));
    if (log.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "--- the program's log:\n%s\n---\n", log.readAll().constData());
}

QString CJourneyApp::LocalDataFolder() const { return Home() + QStringLiteral("/.local/share/OrvoMedia/Pallendo/"); }

QString CJourneyApp::UserClip(const char* clip, const QString& name) const
{
    const QString folder = Home() + QStringLiteral("/Videos");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    const QString source = CMediaFixtures::Instance().Clip(QLatin1String(clip));
    EXPECT_FALSE(source.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
    EXPECT_TRUE(QFile::copy(source, path));
    return path;
}

bool CJourneyApp::Run(const std::function<void(CMainDlg& window)>& journey)
{
    bool started = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &DescribeWindowsAndAbort);
    watchdog.start(kJourneyLimitMs);
    // The start pumps messages of its own (the splash): the journey begins
    // once the window is up, from the window's own loop.
    QTimer start;
    start.setInterval(50);
    QObject::connect(&start, &QTimer::timeout, [&] {
        CMainDlg* window = ShownMainWindow();
        if (!window)
            return;
        // A first start greets the user with the about box: closed as a user does.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window) {
            if (auto* close = modal->findChild<QPushButton*>(QStringLiteral("1130")); close && close->isVisible())
                Click(close);
            return;
        }
        start.stop();
        started = true;
        Shot(window, QStringLiteral("start"));
        journey(*window);
        // The journey may have quit itself; otherwise leave as a user does.
        if (!m_keepRunning && (window = ShownMainWindow()) != nullptr && !Quit(*window))
            window->done(IDOK);
    });
    start.start();
    {
        CConverterApp application;
        application.InitInstance();
    }
    watchdog.stop();
    return started;
}

bool CJourneyApp::ClickTab(CMainDlg& window, const QString& caption)
{
    CRibbonTab* tab = window.Parts().ribbon->FindTabByCaption(caption);
    if (!tab) {
        ADD_FAILURE() << "no ribbon tab " << caption.toStdString();
        return false;
    }
    return Click(tab->TabButton());
}

QWidget* CJourneyApp::RibbonControl(CMainDlg& window, int command)
{
    for (QWidget* control : window.Parts().ribbon->FindControls(command))
        if (control->isVisible())
            return control;
    if (QAction* action = window.Commands().Find(command))
        if (QWidget* button = window.Parts().toolbar->widgetForAction(action); button && button->isVisible())
            return button;
    return nullptr;
}

bool CJourneyApp::ClickCommand(CMainDlg& window, int command)
{
    QWidget* control = RibbonControl(window, command);
    if (!control) {
        ADD_FAILURE() << "no shown control for command " << command;
        return false;
    }
    return Click(control);
}

bool CJourneyApp::StartConversion(CMainDlg& window)
{
    if (!RibbonControl(window, cmd::kStartConversion))
        ClickTab(window, QStringLiteral("Conversion"));
    return ClickCommand(window, cmd::kStartConversion);
}

bool CJourneyApp::Quit(CMainDlg& window)
{
    CRibbonAppMenu* menu = window.Parts().ribbon->AppMenu();
    if (!Click(window.Parts().ribbon->SystemButton()) || !WaitFor([&] { return menu->isVisible(); }, 5000)) {
        ADD_FAILURE() << "the application menu did not open";
        return false;
    }
    for (QToolButton* button : menu->findChildren<QToolButton*>()) {
        if (button->property("commandId").toInt() != cmd::kCloseApplication)
            continue;
        if (!Click(button))
            return false;
        return WaitFor([&] { return !window.isVisible(); }, 30000);
    }
    ADD_FAILURE() << "no Exit in the application menu";
    return false;
}

CPreviewPage* PreviewOf(CMainDlg& window)
{
    CConverterPage* page = window.ConverterPage();
    return page && page->Preview() ? qobject_cast<CPreviewPage*>(page->Preview()->Widget()) : nullptr;
}

} // namespace journey
