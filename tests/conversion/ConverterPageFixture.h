/*
 * Builds the converter page that the page tests drive. PageFixture extends the profile editor
 * fixture and passes that fixture's manager to a fake main window. It gives the page a
 * CFakePageWindows whose hooks write the name of each window the page asks for into m_opened and
 * do not show it. The preview the page creates writes each call it gets into m_preview. Tests
 * script message boxes and file dialogs ahead of time through Answer and Choose, then read back
 * what was shown through m_shown.
 */
#pragma once

// A converter page over a fake main window, a real profile manager with a
// PSP profile file of scattered groups, answered dialogs and real clips.

#include "conversion/ConverterPage.h"
#include "conversion/FakePageWindows.h"
#include "conversion/OutputName.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/ReportViewEx.h"
#include "framework/ProductApp.h"
#include "profiles/EditorFixture.h"

#include "support/FakeFileDialog.h"
#include "support/FakeMessageBox.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <functional>
#include <vector>

namespace page_test {

class CTestApp final : public CProductApp {
public:
    CTestApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
    // Counts saves, so a test can check that a changed setting was written once.
    void SaveSettings() override { ++m_saved; }
    int m_saved = 0;
};

class CFakeMainWindow final : public IMainWindow {
public:
    // The fake has no manager of its own, so every ProfileManager call goes to the fixture's
    // manager.
    explicit CFakeMainWindow(CProfileManager* manager) : m_manager(manager) {}
    QWidget* Window() override { return &m_window; }
    CProgramState& ProgramState() const override { return m_program; }
    // With no m_closing hook set, the window is never closing down.
    bool IsClosingDown() const override { return m_closing && m_closing(); }
    // A run as the window sees it, for tests that need one going on.
    void SetConverting(bool converting)
    {
        // Begins or ends a run on the shared program state, which the page reads through
        // ProgramState.
        if (converting)
            m_program.BeginRun();
        else
            m_program.EndRun(false);
    }
    // Only the low two bits pick a pane, so pane 5 writes the text of pane 1.
    void SetPaneText(int pane, const QString& text) override { m_panes[pane & 3] = text; }
    QString PaneText(int pane) const { return m_panes[pane & 3]; }
    void ClearPanes() override
    {
        for (auto& pane : m_panes)
            pane.clear();
    }
    CProfileManager* ProfileManager() const override { return m_manager; }
    void UpdateCommandBars() override { ++m_commandBars; }
    void UpdateEditorTab(bool) override {}
    void EnablePageTabs(bool enable) override { m_tabsEnabled = enable; }
    void ResizeForInfoPanel(bool shown) override { m_resized << shown; }
    void SetTrayToolTip(const QString&) override {}
    // The run line is masked the same way, to an index from 0 to 3.
    void SetRunLine(RunLine line, const QString& text) override { m_lines[int(line) & 3] = text; }
    void SetRunProgress(int, int) override {}
    void ShowRunButtons(bool, bool, bool) override {}
    void ShowRunTab() override {}
    void PutBackTabBeforeRun() override {}
    void ShowDeviceFormats(int device) override { m_formatsShown << device; }

    QWidget m_window;
    CProfileManager* m_manager;
    // Mutable because ProgramState is const but hands out a reference the caller can change.
    mutable CProgramState m_program;
    QString m_panes[4];
    int m_commandBars = 0;
    bool m_tabsEnabled = true;
    QList<bool> m_resized;
    QString m_lines[kRunLineCount];
    QList<int> m_formatsShown; // the device of each change of the formats offered
    std::function<bool()> m_closing; // whether the window has been asked to end
};

// The preview as the page drives it, recording every call.
class CFakePreview final : public IPagePreview {
public:
    explicit CFakePreview(QStringList* calls) : m_calls(calls) {}
    QWidget* Widget() override { return nullptr; }
    void Close() override { *m_calls << QStringLiteral("Close"); }
    void Pause() override { *m_calls << QStringLiteral("Pause"); }
    void OnStop() override { *m_calls << QStringLiteral("Stop"); }
    void OnPlayPause() override { *m_calls << QStringLiteral("PlayPause"); }
    // Each opened item is logged with its index, e.g. "Open 0", so tests can tell which row the
    // preview reopened.
    void OpenItem(int index) override { *m_calls << QStringLiteral("Open %1").arg(index); }
    void ApplyOutputProfile() override {}
    // Reports that no item is shown.
    int ShownIndex() const override { return -1; }
    void SetVolume(int) override {}
    QStringList* m_calls;
};

class PageFixture : public EditorFixture {
protected:
    // The base fixture is built before the members, so m_manager already exists when m_main is
    // given it.
    PageFixture() : m_main(m_manager.get())
    {
        m_manager->SetOutputNaming(&COutputName::Instance());
        auto windows = std::make_unique<CFakePageWindows>();
        // The raw pointer is kept before ownership moves into the page; it stays valid as long as
        // m_page lives, and tests use it to replace the hooks.
        m_windows = windows.get();
        windows->makePreview = [this](CConverterPage&, QWidget*) { return std::make_unique<CFakePreview>(&m_preview); };
        windows->runVideoEditor = [this](CConverterPage&) {
            m_opened << QStringLiteral("VideoEditor");
            // Tests set m_editorResult to choose how the editor closes, for example IDOK to reach
            // the apply warning.
            return m_editorResult;
        };
        windows->runFileInformation = [this](CConverterPage&, CMediaItem* item) {
            m_opened << QStringLiteral("FileInfo ") + item->SourcePath();
        };
        windows->runAudioExport = [this](CConverterPage&, const QString&, COutputJob*) {
            m_opened << QStringLiteral("AudioExport");
        };
        windows->runProfilesEditor = [this](CConverterPage&) { m_opened << QStringLiteral("ProfilesEditor"); };
        m_page = std::make_unique<CConverterPage>(std::move(windows));
        // Create takes the fake main window, and the page reads the manager, panes and run lines
        // from it.
        m_page->Create(&m_main);
        m_main.m_window.resize(720, 550);
        m_page->resize(720, 550);
        m_main.m_window.show();
    }
    ~PageFixture() override
    {
        // The page is torn down first, and the manager's media items are deleted only after it.
        m_page.reset();
        m_manager->DeleteMediaItems();
    }

    static QString Clip(const char* name)
    {
        const QString path = CMediaFixtures::Instance().Clip(QString::fromLatin1(name));
        // A missing clip fails the test without stopping it, reports the fixture's last error, and
        // still returns the empty path.
        EXPECT_FALSE(path.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        return path;
    }

    CReportViewEx& List() { return *m_page->FileList(); }
    int Rows() { return List().topLevelItemCount(); }
    // The index is the manager's item order, which the list rows follow.
    CMediaItem* Item(int index) { return MediaItemOf(m_manager->Items()[static_cast<size_t>(index)].get()); }
    template <class T>
    T* Control(int id)
    {
        // qobject_cast gives nullptr if the control with that id is not a T.
        return qobject_cast<T*>(m_page->Control(id));
    }

    CTestApp m_app;
    CFakeMainWindow m_main;
    // The message box fake is built with IDNO; tests change the answer with Answer.
    CFakeMessageBox m_boxes{IDNO};
    CFakeFileDialog m_dialogs;
    QStringList m_preview;
    QStringList m_opened;
    int m_editorResult = 1;
    std::unique_ptr<CConverterPage> m_page;
    CFakePageWindows* m_windows = nullptr; // the page's own
};

} // namespace page_test
