/*
 * Supplies the converter page's windows when the page runs alone. The run-frame view, the profile
 * editor and the two power-action dialogs are real. The preview is null, the video editor and
 * codec installer answer IDCANCEL, and audio export, file information, volume and recent files do
 * nothing.
 */
#include "conversion/ConverterPageWindows.h"

#include "conversion/ConverterPage.h"
#include "conversion/MainWindow.h"
#include "conversion/RunFrameView.h"
#include "conversion/ShutdownConfirmation.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "profiles/ProfilesEditor.h"

std::unique_ptr<IPagePreview> CConverterPageWindows::MakePreview(CConverterPage&, QWidget*) { return nullptr; }

std::unique_ptr<IRunFrameView> CConverterPageWindows::MakeRunFrameView(CConverterPage&)
{
    return std::make_unique<CRunFrameView>();
}

int CConverterPageWindows::RunVideoEditor(CConverterPage&) { return IDCANCEL; }

void CConverterPageWindows::RunAudioExport(CConverterPage&, const QString&, COutputJob*) {}

void CConverterPageWindows::RunFileInformation(CConverterPage&, CMediaItem*) {}

int CConverterPageWindows::RunCodecInstaller(CConverterPage&) { return IDCANCEL; }

// The editors share the manager's one set of groups: a second one would build
// them again under the first. The open one is brought forward instead.
void CConverterPageWindows::RunProfilesEditor(CConverterPage& page)
{
    if (m_profilesEditor) {
        AppLog("profile editor: already open\n");
        m_profilesEditor->raise();
        m_profilesEditor->activateWindow();
        return;
    }
    CProfilesEditor editor(page.MainWindow() ? page.MainWindow()->Window() : &page);
    // The QPointer clears itself when this stack editor is destroyed after exec returns, so a
    // later call opens a new editor instead of raising a dead one.
    m_profilesEditor = &editor;
    editor.SetProfileManager(page.ProfileManager());
    editor.SetUpdateCurrentItem([&page] { page.UpdateCurrentItem(); });
    editor.exec();
}

int CConverterPageWindows::RunShutdownConfirmation(CConverterPage&) { return CShutdownConfirmation::Run(nullptr); }

int CConverterPageWindows::RunSwitchOff(CConverterPage&)
{
    CSwitchOff dialog(nullptr);
    // Any close other than Accepted, the title bar's included, counts as IDCANCEL.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CConverterPageWindows::ApplyDownloaderVolume(int, bool) {}

void CConverterPageWindows::AddRecentFile(const QString&) {}
