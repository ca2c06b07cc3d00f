#pragma once

#include <QApplication>

// The Qt application. Qt cannot carry an exception through its event loop, so
// one escaping an event handler is caught here, remembered, and every running
// loop is ended: the modal run of the main window then returns as crashed.
class CApplication : public QApplication {
    Q_OBJECT
public:
    CApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Whether an exception escaped since the last call; clears the mark.
    static bool TakeCrash();
};
