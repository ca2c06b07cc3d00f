#pragma once

#include <QString>
#include <QWidget>

class IMainWindow;
class QFrame;
class QListWidget;

// The conversion view of the main window: the list of opened inputs, their
// information panel and the run. For now it holds the list and the panel
// and answers the main window's commands in the plainest way; opening
// inputs and running conversions come with the page itself.
class CConverterPage : public QWidget {
    Q_OBJECT
public:
    // The page's own command that the main window posts to start a run.
    static constexpr int kIdStartStop = 1013;
    static constexpr int kInfoPanelHeight = 160;

    explicit CConverterPage(QWidget* parent = nullptr);
    ~CConverterPage() override;

    // Makes the page a child of the main window; keeps the window and its profile manager.
    virtual void Create(IMainWindow* mainWindow);

    // A command of the page's own (kIdStartStop).
    virtual void OnPageCommand(int id);

    // Opening inputs. OpenFile is negative when the path could not be opened.
    virtual void OpenFiles();
    virtual void AddFiles();
    virtual void AddFolderDialog();
    virtual void AddFolder(const QString& root);
    virtual void AddDvdFolder();
    virtual int OpenFile(const QString& path);

    // The current item, or every item, leaves the list.
    virtual void CloseFile();
    virtual void OnCloseAllFiles();
    virtual void OnFileInformation();

    // Idle: starts a run. Converting: clears the pause flag and asks the run to stop.
    virtual void OnStartStop();
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }

    virtual void SelectFormat(int formatId);
    virtual void OnDeviceChanged();
    virtual void EnableControls(bool enable);
    virtual void OnEditVideo();
    virtual void UpdateSummary();

    virtual void SetInfoPanelHidden(bool hidden);
    bool IsInfoPanelHidden() const;
    int InfoPanelHeight() const;

protected:
    IMainWindow* m_mainWnd = nullptr;

private:
    QListWidget* m_list = nullptr;
    QFrame* m_infoPanel = nullptr;
    // Read by the run's progress callback, which waits while it is set.
    bool m_paused = false;
};
