#include "framework/Application.h"

#include "framework/LogFile.h"
#include "framework/ProductApp.h"

#include <QDialog>

#include <atomic>
#include <exception>

namespace {

std::atomic<bool> s_crashed{false};

// Ends every modal run from the innermost outwards, so that the main window's
// run returns. QCoreApplication::exit would do it too, but it would also make
// every later event loop of the process return at once.
void EndModalRuns()
{
    for (int guard = 0; guard < 64; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
    }
    // The main window is no modal widget, yet its run must end too.
    if (const CProductApp* app = CProductApp::Instance())
        if (QDialog* main = app->MainWindowObject())
            main->done(QDialog::Rejected);
}

} // namespace

CApplication::CApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool CApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        AppLog("unhandled exception: %s\n", e.what());
    } catch (...) {
        AppLog("unhandled exception: unknown\n");
    }
    s_crashed = true;
    EndModalRuns();
    return false;
}

bool CApplication::TakeCrash() { return s_crashed.exchange(false); }
