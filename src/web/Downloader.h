#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CProfileManager;
class CVolume;
class CWebTask;
class IAudioOutput;
class IMainWindow;
class QListWidget;

// Text id of the output folder dialog's title.
constexpr unsigned kIdsSelectOutputFolder = 20502;

// Asks for a folder; empty when cancelled. Tests replace it; an empty
// chooser restores the desktop's dialog.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& start)>;
void SetFolderChooser(FolderChooser chooser);

// The downloader page: the queue of video downloads, shown in the main
// window's page rectangle instead of the converter page. For now it keeps
// the queue in memory and downloads nothing.
class CDownloader : public QWidget {
    Q_OBJECT
public:
    explicit CDownloader(QWidget* parent = nullptr);
    ~CDownloader() override;

    // Child of the main window, left hidden; loads the queue.
    virtual void Create(IMainWindow* mainWindow);
    // Once, when the main window starts to close: downloading and waiting
    // tasks stop, the queue is saved and the list emptied.
    virtual void Close();
    // "Download Now!": the address in the ribbon's URL box joins the queue
    // and the box is cleared.
    virtual void AddLinkFromRibbon();
    // "Browse...": the folder downloads go to, saved at once.
    virtual void BrowseOutputFolder();

    // The rows of the download list and the task each carries.
    int RowCount() const;
    CWebTask* TaskAt(int row) const;
    // Takes the caller's reference.
    void AddTask(CWebTask* task);

    CVolume* Volume() const { return m_volume; }
    IAudioOutput* AudioOutput() const { return m_audioOutput; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    IMainWindow* m_mainWnd = nullptr;

private:
    void RemoveAllTasks();

    QListWidget* m_list = nullptr;
    CVolume* m_volume = nullptr;
    IAudioOutput* m_audioOutput = nullptr;
};
