#pragma once

#include <QString>

class CMediaItem;
class CProfileManager;
class QWidget;

// What the downloader page needs of the program around it: the program's
// main window answers, so that the page knows nothing of the converter
// page, the main window's controls or the editor's dialogs.
class IDownloadHost {
public:
    virtual ~IDownloadHost() = default;

    // The window the page lives in, parent of its dialogs.
    virtual QWidget* HostWindow() = 0;
    virtual CProfileManager* HostProfileManager() const = 0;
    virtual bool IsConverting() const = 0;
    // Opens a downloaded file in the converter: below 0 when it could not
    // be opened, 1 when it was there already, else it was added.
    virtual int OpenInConverter(const QString& path) = 0;
    // Brings the converter up after files were added to it.
    virtual void ShowConverter() = 0;
    // The sound of a downloaded file, exported through the audio export dialog.
    virtual void ExportAudio(CMediaItem* item) = 0;
    // The folder downloads go to, as the ribbon shows it.
    virtual void ShowOutputFolder(const QString& folder) = 0;
    virtual void ClearPanes() = 0;
    // The ribbon's URL box: its text (empty while it shows only its prompt),
    // and emptied once a link of it was added.
    virtual QString UrlBoxText() const { return {}; }
    virtual void ClearUrlBox() {}
    // The shared volume (settings Volume and Mute) to the converter page's
    // preview, control and sound, when the downloader page hides.
    virtual void ApplyVolumeToConverterPreview() = 0;
};
