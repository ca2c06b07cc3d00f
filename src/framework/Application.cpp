#include "framework/Application.h"

#include "framework/LogFile.h"

#include <atomic>
#include <exception>

namespace {
std::atomic<bool> s_crashed{false};
}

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
    QCoreApplication::exit(1);
    return false;
}

bool CApplication::TakeCrash() { return s_crashed.exchange(false); }
