#pragma once

#include <QDialog>

// The main window, run modally by the application object: closing it ends the program.
class CMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CMainDlg(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};
