#pragma once

#include <QDialog>

class CProfileManager;
class IMainWindow;

// The video editor of the current item, run modally by the converter page.
// It ends with IDOK through its own OK and with IDCANCEL otherwise; its
// decisions go into the item's output job. For now it edits nothing.
class CVideoEditor : public QDialog {
    Q_OBJECT
public:
    explicit CVideoEditor(QWidget* parent = nullptr);

    void SetMainWindow(IMainWindow* mainWindow) { m_mainWnd = mainWindow; }
    void SetProfileManager(CProfileManager* manager) { m_profileManager = manager; }

    // Stops the editor's player (its source is gone).
    virtual void StopPlayer();
    // The editor's own clean-up, then the modal run ends with IDCANCEL.
    virtual void Cancel();

protected:
    IMainWindow* m_mainWnd = nullptr;
    CProfileManager* m_profileManager = nullptr;
};
