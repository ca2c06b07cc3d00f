/*
 * Builds the windows and views the converter page opens: a preview adapter over the page, a run
 * view that sends frames to its own media player, and modal dialogs for the video editor, audio
 * export, file information and codec installer. Each dialog lives on the stack for one exec()
 * call. The main window is found by casting the page's MainWindow() or the application's instance.
 * When either cast fails, the step that needs it is skipped.
 */
#include "app/ProgramPageWindows.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "controls/Volume.h"
#include "conversion/ConverterPage.h"
#include "conversion/FileInfo.h"
#include "conversion/OutputJob.h"
#include "conversion/RunFrameView.h"
#include "conversion/SoundExport.h"
#include "editor/AudioExport.h"
#include "editor/VideoEditor.h"
#include "engine/ProfileComponents.h"
#include "framework/MessageBox.h"
#include "player/MediaPlayerInterfaces.h"
#include "player/PreviewPageAdapter.h"
#include "web/Downloader.h"
#include "web/WMInstaller.h"

namespace {

// The run's frames go through a player of their own, shown in the page's frame.
class CPlayerRunFrameView final : public IRunFrameView {
public:
    explicit CPlayerRunFrameView(std::shared_ptr<IMediaPlayer> player) : m_player(std::move(player)) {}
    // The sample is cleared before the window is detached, so the player is left with nothing
    // shown and nothing to draw into.
    ~CPlayerRunFrameView() override
    {
        m_player->ShowSample(nullptr);
        m_player->SetVideoWindow(nullptr);
    }
    bool SetVideoWindow(QWidget* window) override
    {
        // If the first attach fails, the player is switched to render mode 1 and the attach is
        // tried once more. Only that second result is returned.
        if (SUCCEEDED(m_player->SetVideoWindow(window)))
            return true;
        m_player->SetRenderMode(1);
        return SUCCEEDED(m_player->SetVideoWindow(window));
    }
    void SetVideoFormat(const CVideoStreamFormat* format) override
    {
        // Stays empty when format is null or the component can't be made. The player then receives
        // an empty format either way.
        std::shared_ptr<IVideoFormat> video;
        if (format) {
            video = CreateVideoFormatComponent(VideoFormatClass::Video);
            if (video) {
                video->SetWidth(format->width);
                video->SetHeight(format->height);
                video->SetAspectX(format->aspectX);
                video->SetAspectY(format->aspectY);
                video->SetFrameRate(format->frameRate);
            }
        }
        m_player->SetVideoFormat(video);
    }
    void ShowSample(const std::shared_ptr<IMediaSample>& sample) override { m_player->ShowSample(sample); }

private:
    std::shared_ptr<IMediaPlayer> m_player;
};

CMainDlg* MainDlgOf(CConverterPage& page) { return dynamic_cast<CMainDlg*>(page.MainWindow()); }

} // namespace

std::unique_ptr<IPagePreview> CProgramPageWindows::MakePreview(CConverterPage& page, QWidget* placeholder)
{
    // The page is passed twice because it serves as two of the adapter's arguments.
    return std::make_unique<CPreviewPageAdapter>(page, page, page.ProfileManager(), placeholder);
}

std::unique_ptr<IRunFrameView> CProgramPageWindows::MakeRunFrameView(CConverterPage&)
{
    std::shared_ptr<IMediaPlayer> player = CreateMediaPlayer();
    if (!player)
        return nullptr; // no player: the run shows no frames
    return std::make_unique<CPlayerRunFrameView>(std::move(player));
}

int CProgramPageWindows::RunVideoEditor(CConverterPage& page)
{
    CMainDlg* main = MainDlgOf(page);
    // Parented to the main dialog when the cast works, otherwise to the page itself.
    CVideoEditor editor(main ? static_cast<QWidget*>(main) : &page);
    editor.SetMainWindow(page.MainWindow());
    editor.SetProfileManager(page.ProfileManager());
    // The window's closing question ends an editor left open.
    if (main)
        main->SetOpenVideoEditor(&editor);
    // The editor is a local object, so the main dialog's pointer to it must be cleared as soon as
    // exec() returns. Otherwise it would point at a destroyed editor.
    const int result = editor.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    if (main)
        main->SetOpenVideoEditor(nullptr);
    return result;
}

void CProgramPageWindows::RunAudioExport(CConverterPage& page, const QString& outputName, COutputJob* job)
{
    CAudioExport dialog(&page);
    if (page.MainWindow())
        dialog.SetProgramState(&page.MainWindow()->ProgramState());
    dialog.SetOutputFileName(outputName);
    if (job)
        dialog.SetSound(SoundOf(*job));
    dialog.exec();
}

void CProgramPageWindows::RunFileInformation(CConverterPage&, CMediaItem* item)
{
    // No parent widget and no page are used; the item alone decides what is shown.
    CFileInfo dialog(nullptr);
    dialog.SetItem(item);
    dialog.exec();
}

int CProgramPageWindows::RunCodecInstaller(CConverterPage& page)
{
    // The parent is null when the page's main window isn't a CMainDlg.
    CWMInstaller installer(MainDlgOf(page));
    return installer.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The settings hold the volume already: the page takes it on its control and its sound.
void CProgramPageWindows::ApplyDownloaderVolume(int, bool)
{
    // The position and muted arguments are not used. Nothing happens unless the application is a
    // CConverterApp whose main window is a CMainDlg with a downloader.
    auto* app = dynamic_cast<CConverterApp*>(CProductApp::Instance());
    CMainDlg* main = app ? dynamic_cast<CMainDlg*>(app->MainWindow()) : nullptr;
    if (main && main->Downloader())
        main->Downloader()->ApplySharedVolume();
}

void CProgramPageWindows::AddRecentFile(const QString& path)
{
    // Does nothing when the running application isn't a CConverterApp.
    if (auto* app = dynamic_cast<CConverterApp*>(CProductApp::Instance()))
        app->RecentFiles().Add(path);
}
