#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;

// The result of the settings dialog's "Create screenshot" button.
constexpr int kScreenShotCreate = 6;

// The editor's screenshot settings: the folder and the picture format of the
// pictures the editor saves. Ends with kScreenShotCreate after "Create
// screenshot" (both settings saved), with IDOK after "Close" and IDCANCEL on
// Esc (nothing saved).
class CScreenShotManager : public QDialog {
    Q_OBJECT
public:
    explicit CScreenShotManager(QWidget* parent = nullptr);

    // The folder chooser; a chosen folder goes into the edit, not yet into the setting.
    void OnBrowse();
    void OnCreateScreenshot();
    void OnClose();

    QString Folder() const;
    // The format of the checked radio: 0 BMP, 1 JPEG, 2 PNG, 3 GIF.
    int CheckedFormat() const;
    QRadioButton* FormatRadio(int format) const;

protected:
    void reject() override;

private:
    QLineEdit* m_folder = nullptr;
    QRadioButton* m_radios[4] = {};
};

// Runs the dialog modally and returns its result; tests install their own so
// that nothing blocks. An empty runner restores exec().
using ScreenShotManagerRunner = std::function<int(CScreenShotManager&)>;
ScreenShotManagerRunner SetScreenShotManagerRunner(ScreenShotManagerRunner runner);
int RunScreenShotManager(CScreenShotManager& dialog);
