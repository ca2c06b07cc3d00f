#pragma once

#include "conversion/ConverterPageWindows.h"

// The windows the converter page opens in the program: the preview page, the
// video editor, the audio export, file information and the codec installer,
// with the application's recent-file list and the downloader's volume.
class CProgramPageWindows final : public CConverterPageWindows {
public:
    std::unique_ptr<IPagePreview> MakePreview(CConverterPage& page, QWidget* placeholder) override;
    std::unique_ptr<IRunFrameView> MakeRunFrameView(CConverterPage& page) override;
    int RunVideoEditor(CConverterPage& page) override;
    void RunAudioExport(CConverterPage& page, const QString& outputName, COutputJob* job) override;
    void RunFileInformation(CConverterPage& page, CMediaItem* item) override;
    int RunCodecInstaller(CConverterPage& page) override;
    void ApplyDownloaderVolume(int position, bool muted) override;
    void AddRecentFile(const QString& path) override;
};
