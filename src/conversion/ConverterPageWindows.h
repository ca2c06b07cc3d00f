#pragma once

#include "conversion/PagePreview.h"

#include <QPointer>
#include <QString>

#include <memory>

class CConverterPage;
class CMediaItem;
class CProfilesEditor;
class COutputJob;
class IRunFrameView;
class QWidget;

// The windows the converter page opens, many of which live above this folder
// (preview, video editor, audio export, file information, codec installer),
// and the two things of the program it feeds (the recent-file list, the
// downloader's volume). The page is given one when it is made and owns it.
class IConverterPageWindows {
public:
    virtual ~IConverterPageWindows() = default;

    // The preview laid in the placeholder; null for none.
    virtual std::unique_ptr<IPagePreview> MakePreview(CConverterPage& page, QWidget* placeholder) = 0;
    // The view of the converted frames during a run; null when none can be made.
    virtual std::unique_ptr<IRunFrameView> MakeRunFrameView(CConverterPage& page) = 0;
    // Run modally; IDOK or IDCANCEL where a result is given.
    virtual int RunVideoEditor(CConverterPage& page) = 0;
    virtual void RunAudioExport(CConverterPage& page, const QString& outputName, COutputJob* job) = 0;
    virtual void RunFileInformation(CConverterPage& page, CMediaItem* item) = 0;
    virtual int RunCodecInstaller(CConverterPage& page) = 0;
    virtual void RunProfilesEditor(CConverterPage& page) = 0;
    // The countdown before the power action, and the power action's settings.
    virtual int RunShutdownConfirmation(CConverterPage& page) = 0;
    virtual int RunSwitchOff(CConverterPage& page) = 0;
    // The downloader page takes the volume the video editor left in the settings.
    virtual void ApplyDownloaderVolume(int position, bool muted) = 0;
    virtual void AddRecentFile(const QString& path) = 0;
};

// A page without the program around it: the windows of this folder and below
// (profile editor, power action, the page's own frame view) as they are;
// nothing of those above it (no preview, the editors and installer cancelled).
class CConverterPageWindows : public IConverterPageWindows {
public:
    std::unique_ptr<IPagePreview> MakePreview(CConverterPage& page, QWidget* placeholder) override;
    std::unique_ptr<IRunFrameView> MakeRunFrameView(CConverterPage& page) override;
    int RunVideoEditor(CConverterPage& page) override;
    void RunAudioExport(CConverterPage& page, const QString& outputName, COutputJob* job) override;
    void RunFileInformation(CConverterPage& page, CMediaItem* item) override;
    int RunCodecInstaller(CConverterPage& page) override;
    void RunProfilesEditor(CConverterPage& page) override;
    int RunShutdownConfirmation(CConverterPage& page) override;
    int RunSwitchOff(CConverterPage& page) override;
    void ApplyDownloaderVolume(int position, bool muted) override;
    void AddRecentFile(const QString& path) override;

private:
    QPointer<CProfilesEditor> m_profilesEditor; // the one open, if any
};
