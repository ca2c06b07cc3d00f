#pragma once

#include <QDialog>

// The installer of the Windows Media runtime, run modally when WMV is chosen
// and no Windows Media codec is known. The encoders come with the program
// here, so there is nothing to install: closing it ends with IDCANCEL.
class CWMInstaller : public QDialog {
    Q_OBJECT
public:
    explicit CWMInstaller(QWidget* parent = nullptr);
};
