/*
 * Fills one ConverterPageHooks with lambdas that build or run the windows the converter page
 * cannot reach itself: the preview page, video editor, audio export, file information and codec
 * installer, plus the downloader's volume and the application's recent-file list. The set is then
 * handed over through SetConverterPageHooks. Output job services are installed first. Each dialog
 * runs modally as a stack object. The main dialog and application are found by dynamic_cast, so a
 * window of another type makes a hook fall back or do nothing.
 */
#include "app/ConverterPageHooks.h"

#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "controls/Volume.h"
#include "conversion/ConverterPage.h"
#include "conversion/FileInfo.h"
#include "conversion/OutputJob.h"
#include "editor/AudioExport.h"
#include "editor/VideoEditor.h"
#include "framework/MessageBox.h"
#include "player/PreviewPage.h"
#include "web/Downloader.h"
#include "web/WMInstaller.h"

namespace {

// Forwards every IPagePreview call to a CPreviewPage that is created as the page's child and shown
// at once.
class CPreviewAdapter final : public IPagePreview {
public:
    CPreviewAdapter(CConverterPage& page, QWidget* placeholder) : m_preview(new CPreviewPage(&page))
    {
        m_preview->Create(&page, page.ProfileManager(), placeholder);
        m_preview->show();
    }
    QWidget* Widget() override { return m_preview; }
    void Close() override { m_preview->Close(); }
    void Pause() override { m_preview->Pause(); }
    void OnStop() override { m_preview->OnStop(); }
    void OnPlayPause() override { m_preview->OnPlayPause(); }
    void OpenItem(int index) override { m_preview->OpenItem(index); }
    void ApplyOutputProfile() override { m_preview->ApplyOutputProfile(); }
    int ShownIndex() const override { return m_preview->ShownIndex(); }
    void SetVolume(int position) override
    {
        // A preview without a volume control drops the position.
        if (m_preview->Volume())
            m_preview->Volume()->SetPos(position);
    }

private:
    // Owned by the page as its child widget.
    CPreviewPage* m_preview;
};

// Null when the page's main window is not a CMainDlg.
CMainDlg* MainDlgOf(CConverterPage& page) { return dynamic_cast<CMainDlg*>(page.MainWindow()); }

} // namespace

void InstallConverterPageHooks()
{
    // Every opened item gets the output job it converts through.
    InstallOutputJobServices();
    ConverterPageHooks hooks;
    hooks.makePreview = [](CConverterPage& page, QWidget* placeholder) -> std::unique_ptr<IPagePreview> {
        return std::make_unique<CPreviewAdapter>(page, placeholder);
    };
    hooks.runVideoEditor = [](CConverterPage& page) {
        CMainDlg* main = MainDlgOf(page);
        // Without a CMainDlg the editor is parented to the page itself.
        CVideoEditor editor(main ? static_cast<QWidget*>(main) : &page);
        editor.SetMainWindow(page.MainWindow());
        editor.SetProfileManager(page.ProfileManager());
        // The main dialog points at the editor only while exec runs, and the pointer is cleared
        // before the stack editor is destroyed.
        if (main)
            main->SetOpenVideoEditor(&editor);
        // Accepted maps to IDOK; any other dialog result maps to IDCANCEL.
        const int result = editor.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        if (main)
            main->SetOpenVideoEditor(nullptr);
        return result;
    };
    hooks.runAudioExport = [](CConverterPage& page, const QString& outputName, COutputJob* job) {
        CAudioExport dialog(&page);
        dialog.SetOutputFileName(outputName);
        dialog.SetOutputJob(job);
        dialog.SetProfileManager(page.ProfileManager());
        dialog.exec();
    };
    hooks.runFileInformation = [](CConverterPage&, CMediaItem* item) {
        CFileInfo dialog(nullptr);
        dialog.SetItem(item);
        dialog.exec();
    };
    hooks.runCodecInstaller = [](CConverterPage& page) {
        CWMInstaller installer(MainDlgOf(page));
        return installer.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    // The bool argument is ignored here.
    hooks.applyDownloaderVolume = [](int position, bool) {
        auto* app = dynamic_cast<CConverterApp*>(CProductApp::Instance());
        CMainDlg* main = app ? dynamic_cast<CMainDlg*>(app->MainWindow()) : nullptr;
        if (main && main->Downloader() && main->Downloader()->Volume())
            main->Downloader()->Volume()->SetPos(position);
    };
    hooks.addRecentFile = [](const QString& path) {
        if (auto* app = dynamic_cast<CConverterApp*>(CProductApp::Instance()))
            app->RecentFiles().Add(path);
    };
    SetConverterPageHooks(std::move(hooks));
}
