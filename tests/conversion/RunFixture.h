/*
 * Converter-page tests get a fake main window that records what a run shows, a profile manager
 * with a join item, and a temporary folder that clips are copied into. Message boxes and the
 * shutdown prompts are answered from scripted values. The manager is made inside m_main's
 * initializer through WithJoinItem, so it exists before the page is created over that window. The
 * page owns the fake windows, whose prompt callbacks add "countdown" or "switchoff" to m_events.
 * Message boxes are added there as "box <content>", and Boxes() reads them back in order.
 */
#pragma once

// A converter page over a main window that records what a run shows, real
// clips copied into a folder of the test's own, and answered dialogs.

#include "conversion/ConverterPage.h"
#include "conversion/FakePageWindows.h"
#include "conversion/OutputName.h"
#include "conversion/MainWindow.h"
#include "conversion/MediaItem.h"
#include "conversion/MediaItemEntry.h"
#include "conversion/OutputJob.h"
#include "conversion/ReportViewEx.h"
#include "framework/ProductApp.h"
#include "profiles/EditorFixture.h"

#include "support/FakeDiskSpace.h"
#include "support/FakeFileDialog.h"
#include "support/FakeMessageBox.h"
#include "support/FakePower.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

namespace run_test {

class CRunApp final : public CProductApp {
public:
    CRunApp() : CProductApp(QString(), QStringLiteral("Pallendo"), QString()) {}
    // Counts calls instead of saving, so a test can read m_saved.
    void SaveSettings() override { ++m_saved; }
    int m_saved = 0;
};

class CRunMainWindow final : public IMainWindow {
public:
    explicit CRunMainWindow(CProfileManager* manager) : m_manager(manager) {}
    QWidget* Window() override { return &m_window; }
    CProgramState& ProgramState() const override { return m_program; }
    bool IsClosingDown() const override { return false; }
    // A run as the window sees it, for tests that need one going on.
    void SetConverting(bool converting)
    {
        if (converting)
            m_program.BeginRun();
        else
            m_program.EndRun(false);
    }
    void SetPaneText(int pane, const QString& text) override
    {
        // Masking with 3 keeps any pane number inside the four slots, so pane 5 writes slot 1.
        m_panes[pane & 3] = text;
        // Only non-empty texts enter the history, so clearing a pane leaves no entry.
        if (!text.isEmpty())
            m_paneHistory[pane & 3] << text;
    }
    QString PaneText(int pane) const { return m_panes[pane & 3]; }
    void ClearPanes() override
    {
        for (auto& pane : m_panes)
            pane.clear();
    }
    CProfileManager* ProfileManager() const override { return m_manager; }
    void UpdateCommandBars() override {}
    void UpdateEditorTab(bool) override {}
    void EnablePageTabs(bool) override {}
    void ResizeForInfoPanel(bool) override {}
    void SetTrayToolTip(const QString& text) override
    {
        m_tray << text;
        // The window title is captured at each tray update, so m_titles lines up index for index
        // with m_tray.
        m_titles << m_window.windowTitle();
        // Lets a test act in the middle of a run, such as pressing Stop from inside it.
        if (m_onTray)
            m_onTray(text);
    }
    // The line index is masked to 0..3 in the same way as the panes.
    void SetRunLine(RunLine line, const QString& text) override { m_lines[int(line) & 3] = text; }
    void SetRunProgress(int total, int file) override
    {
        m_progress[0] = total;
        m_progress[1] = file;
    }
    void ShowRunButtons(bool start, bool stop, bool resume) override
    {
        m_buttonsShown[0] = start;
        m_buttonsShown[1] = stop;
        m_buttonsShown[2] = resume;
    }
    // Tabs as a ribbon numbers them: the Conversion tab is the fifth.
    void ShowRunTab() override
    {
        // The current tab is saved before the switch so PutBackTabBeforeRun can restore it, and
        // every switch is appended to m_tabs.
        m_tabBeforeRun = m_tab;
        m_tab = 4;
        m_tabs << m_tab;
    }
    void PutBackTabBeforeRun() override
    {
        m_tab = m_tabBeforeRun;
        m_tabs << m_tab;
    }
    void ShowDeviceFormats(int) override {}

    QWidget m_window;
    CProfileManager* m_manager;
    mutable CProgramState m_program;
    QString m_panes[4];
    QStringList m_paneHistory[4];
    QStringList m_tray;
    QStringList m_titles;
    QList<int> m_tabs;
    int m_tab = 1;
    // Stays -1 until a run tab has been shown.
    int m_tabBeforeRun = -1;
    std::function<void(const QString&)> m_onTray;
    QString m_lines[kRunLineCount];
    int m_progress[2] = {0, 0};
    // Before any run, Start is shown and Stop and Resume are hidden.
    bool m_buttonsShown[3] = {true, false, false};
};

class RunFixture : public EditorFixture {
protected:
    RunFixture() : m_main(WithJoinItem())
    {
        InstallOutputJobServices();
        auto windows = std::make_unique<CFakePageWindows>();
        // The raw pointer is taken before the move, so the fixture can still reach the page's
        // windows.
        m_windows = windows.get();
        windows->runShutdownConfirmation = [this](CConverterPage&) {
            m_events << QStringLiteral("countdown");
            return m_countdownAnswer;
        };
        windows->runSwitchOff = [this](CConverterPage&) {
            m_events << QStringLiteral("switchoff");
            return m_switchOffAnswer;
        };
        m_page = std::make_unique<CConverterPage>(std::move(windows));
        m_page->Create(&m_main);
        m_main.m_window.resize(720, 550);
        m_page->resize(720, 550);
        m_main.m_window.show();
        m_boxes.m_responder = [this](const MessageBoxRequest& request) {
            m_events << QStringLiteral("box ") + request.content;
            MessageBoxAnswer answer;
            // Answers are used up front first, and the box falls back to IDOK once m_answers is
            // empty.
            answer.button = m_answers.isEmpty() ? IDOK : m_answers.takeFirst();
            return answer;
        };
    }
    ~RunFixture() override
    {
        // The page goes first because it was built over m_main and the manager. Only then are the
        // media items deleted and the item services cleared.
        m_page.reset();
        m_manager->DeleteMediaItems();
        SetMediaItemServices({});
    }

    // The program's manager has the item that joins the list.
    CProfileManager* WithJoinItem()
    {
        ProfileManagerSetup setup;
        setup.shippedFolder = m_shipped;
        setup.makeJoinItem = MakeJoinFilesItem;
        m_manager = std::make_unique<CProfileManager>(setup);
        m_manager->SetOutputNaming(&COutputName::Instance());
        m_manager->SetDevice(kDevicePsp);
        m_manager->SetFormatIndex(0);
        return m_manager.get();
    }

    // A copy of a fixture clip in the test's folder, so outputs land beside it.
    QString Copy(const char* clip, const QString& name = QString())
    {
        const QString source = CMediaFixtures::Instance().Clip(QString::fromLatin1(clip));
        EXPECT_FALSE(source.isEmpty()) << CMediaFixtures::Instance().LastError().toStdString();
        // An empty name keeps the clip's own file name. Copying fails if that file already exists
        // in m_dir, which is why tests pass distinct names.
        const QString target = m_dir.filePath(name.isEmpty() ? QString::fromLatin1(clip) : name);
        EXPECT_TRUE(QFile::copy(source, target));
        return target;
    }
    QString Open(const char* clip, const QString& name = QString())
    {
        const QString path = Copy(clip, name);
        // The page must report 0 for the file to count as opened.
        EXPECT_EQ(m_page->OpenFile(path), 0);
        return path;
    }
    QString OutputOf(int index) { return m_manager->GetOutputFileName(index); }
    template <class T>
    T* Control(int id)
    {
        return qobject_cast<T*>(m_page->Control(id));
    }
    QStringList Boxes() const
    {
        QStringList boxes;
        for (const QString& e : m_events) {
            if (e.startsWith(QStringLiteral("box ")))
                boxes << e.mid(4);
        }
        return boxes;
    }

    QTemporaryDir m_dir;
    CRunApp m_app;
    CRunMainWindow m_main;
    CFakeMessageBox m_boxes{IDOK};
    CFakeFileDialog m_dialogs;
    CFakeDiskSpace m_disk;
    CFakePower m_power;
    QList<int> m_answers;
    QStringList m_events;
    int m_countdownAnswer = 1;
    int m_switchOffAnswer = 1;
    std::unique_ptr<CConverterPage> m_page;
    // Not owned; it points into the page's windows and stays valid only while m_page lives.
    CFakePageWindows* m_windows = nullptr; // the page's own
};

} // namespace run_test
