/*
 * Lets a test replace each of the converter page's window hooks with a function. Each override
 * calls its function when one is set. When none is set, the video editor, codec installer,
 * profiles editor, shutdown confirmation and switch-off fall back to the base class, while the
 * preview yields null and audio export, file information and recent-file recording do nothing.
 */
#pragma once

// The converter page's windows as a test answers them: each one the test sets
// runs in place of the window, the others are the page's own defaults.

#include "conversion/ConverterPageWindows.h"

#include <functional>

class CFakePageWindows final : public CConverterPageWindows {
public:
    // These are public so a test assigns only the hooks it needs; an empty one selects its
    // override's fallback.
    std::function<std::unique_ptr<IPagePreview>(CConverterPage&, QWidget*)> makePreview;
    std::function<int(CConverterPage&)> runVideoEditor;
    std::function<void(CConverterPage&, const QString&, COutputJob*)> runAudioExport;
    std::function<void(CConverterPage&, CMediaItem*)> runFileInformation;
    std::function<int(CConverterPage&)> runCodecInstaller;
    std::function<void(CConverterPage&)> runProfilesEditor;
    std::function<int(CConverterPage&)> runShutdownConfirmation;
    std::function<int(CConverterPage&)> runSwitchOff;
    std::function<void(const QString&)> addRecentFile;

    std::unique_ptr<IPagePreview> MakePreview(CConverterPage& page, QWidget* placeholder) override
    {
        // Without a hook no preview is made, so the page receives null.
        return makePreview ? makePreview(page, placeholder) : nullptr;
    }
    int RunVideoEditor(CConverterPage& page) override
    {
        return runVideoEditor ? runVideoEditor(page) : CConverterPageWindows::RunVideoEditor(page);
    }
    void RunAudioExport(CConverterPage& page, const QString& outputName, COutputJob* job) override
    {
        // Without a hook the export is skipped entirely, with no base-class window.
        if (runAudioExport)
            runAudioExport(page, outputName, job);
    }
    void RunFileInformation(CConverterPage& page, CMediaItem* item) override
    {
        if (runFileInformation)
            runFileInformation(page, item);
    }
    int RunCodecInstaller(CConverterPage& page) override
    {
        return runCodecInstaller ? runCodecInstaller(page) : CConverterPageWindows::RunCodecInstaller(page);
    }
    void RunProfilesEditor(CConverterPage& page) override
    {
        if (runProfilesEditor)
            runProfilesEditor(page);
        else
            CConverterPageWindows::RunProfilesEditor(page);
    }
    int RunShutdownConfirmation(CConverterPage& page) override
    {
        return runShutdownConfirmation ? runShutdownConfirmation(page)
                                       : CConverterPageWindows::RunShutdownConfirmation(page);
    }
    int RunSwitchOff(CConverterPage& page) override
    {
        return runSwitchOff ? runSwitchOff(page) : CConverterPageWindows::RunSwitchOff(page);
    }
    // Without a hook the path is dropped instead of being recorded.
    void AddRecentFile(const QString& path) override
    {
        if (addRecentFile)
            addRecentFile(path);
    }
};
