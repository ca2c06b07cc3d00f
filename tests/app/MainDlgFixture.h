#pragma once

// A main window over fakes: a converter page that records what reaches it
// and can run a fake conversion that pumps messages like a real one,
// media items on a disc or a hard disk, answered message boxes, hand-stepped
// timers and one fake DVD drive.

#include "support/FakeDrives.h"
#include "support/FakeMessageBox.h"
#include "support/Fakes.h"
#include "support/ManualTimerDriver.h"

#include "app/AboutDlg.h"
#include "app/ConverterApp.h"
#include "app/MainDlg.h"
#include "app/RibbonBuilder.h"
#include "app/TrayIcon.h"
#include "conversion/ConverterPage.h"
#include "conversion/MediaSource.h"
#include "framework/DrivePoller.h"
#include "framework/MessagePump.h"
#include "profiles/ProfileManager.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace maindlg_test {

// An opened input: its source on a disc or not, at a path that may vanish.
class CFakeItem final : public IProfileManagerItem, public IMediaSource {
public:
    CFakeItem(QString path, bool onDisc)
        : m_path(std::move(path))
        , m_onDisc(onDisc)
    {
    }
    void ClearJobSources() override {}
    void AddJobSource(IProfileManagerItem*) override {}
    void RebuildJob() override {}
    QString GetOutputPath() const override { return m_path + QStringLiteral("_New.mp4"); }
    void SetOutputPath(const QString&) override {}
    bool GetSelectedVideoSize(int&, int&) const override { return false; }
    bool IsOnDisc() const override { return m_onDisc; }
    QString GetSourcePath() const override { return m_path; }

    QString m_path;
    bool m_onDisc;
};

// Records every call from the main window. Idle, the start command runs a
// fake conversion: converting bit set, stop request 0, then messages pumped
// (and the test's step run) until the stop request is raised again.
class CFakeConverterPage final : public CConverterPage {
public:
    void Create(IMainWindow* mainWindow) override
    {
        m_calls << QStringLiteral("Create");
        CConverterPage::Create(mainWindow);
    }
    void OpenFiles() override { m_calls << QStringLiteral("OpenFiles"); }
    void AddFiles() override { m_calls << QStringLiteral("AddFiles"); }
    void AddFolderDialog() override { m_calls << QStringLiteral("AddFolderDialog"); }
    void AddFolder(const QString& root) override { m_calls << QStringLiteral("AddFolder ") + root; }
    void AddDvdFolder() override { m_calls << QStringLiteral("AddDvdFolder"); }
    int OpenFile(const QString& path) override
    {
        m_calls << QStringLiteral("OpenFile ") + path;
        return s_openResult;
    }
    static inline int s_openResult = 0; // what every fake page's open answers
    void CloseFile() override
    {
        m_calls << QStringLiteral("CloseFile %1").arg(m_mainWnd->ProfileManager()->GetCurrentIndex());
        if (m_onClose)
            m_onClose();
        CConverterPage::CloseFile();
    }
    void OnCloseAllFiles() override { m_calls << QStringLiteral("OnCloseAllFiles"); }
    void OnFileInformation() override { m_calls << QStringLiteral("OnFileInformation"); }
    void SelectFormat(int formatId) override { m_calls << QStringLiteral("SelectFormat %1").arg(formatId); }
    void OnDeviceChanged() override { m_calls << QStringLiteral("OnDeviceChanged"); }
    void EnableControls(bool enable) override
    {
        m_calls << QStringLiteral("EnableControls %1").arg(enable);
        CConverterPage::EnableControls(enable);
    }
    void OnEditVideo() override { m_calls << QStringLiteral("OnEditVideo"); }
    void UpdateSummary() override
    {
        m_calls << QStringLiteral("UpdateSummary");
        CConverterPage::UpdateSummary();
    }
    void OnStartStop() override
    {
        m_calls << QStringLiteral("OnStartStop");
        if (m_mainWnd->IsConverting()) {
            CConverterPage::OnStartStop();
            return;
        }
        ++m_runs;
        RunController().Begin();
        for (m_step = 0; !m_mainWnd->ProgramState().IsStopping() && m_step < 1000; ++m_step) {
            PumpMessages();
            if (m_duringRun)
                m_duringRun(m_step);
        }
        RunController().Finish(S_OK);
    }
    // Only the calls of one kind.
    int Count(const QString& call) const { return static_cast<int>(m_calls.count(call)); }

    QStringList m_calls;
    int m_runs = 0;
    int m_step = 0;
    std::function<void(int step)> m_duringRun;
    std::function<void()> m_onClose;
};

// The main window with the fake page and the splash steps written down.
class CTestMainDlg final : public CMainDlg {
public:
    CFakeConverterPage* Page() const { return static_cast<CFakeConverterPage*>(ConverterPage()); }
    QList<int> m_splash;
    // The screen a first start sizes for; the real one when not set.
    QSize m_screen;

protected:
    QSize ScreenSize() const override { return m_screen.isValid() ? m_screen : CMainDlg::ScreenSize(); }
    QSize RoomOnScreen() const override { return m_screen.isValid() ? m_screen : CMainDlg::RoomOnScreen(); }
    std::unique_ptr<CConverterPage> MakeConverterPage() override { return std::make_unique<CFakeConverterPage>(); }
    void SplashProgress(int percent) override
    {
        m_splash << percent;
        CMainDlg::SplashProgress(percent);
    }
};

// A tray that is never added to a desktop.
class CQuietTrayIcon final : public ITrayIcon {
public:
    bool Create(const QString&, const QIcon&, QMenu*) override { return m_window = true; }
    bool HasWindow() const override { return m_window; }
    bool IsTrayAvailable() const override { return m_window; }
    void Show() override { m_shown = true; }
    void Hide() override { m_shown = false; }
    bool IsShown() const override { return m_shown; }
    void SetToolTip(const QString&) override {}
    bool m_window = false;
    bool m_shown = false;
};

struct MainDlgFixture : ::testing::Test {
    QTemporaryDir root;
    CFakeFolders folders{root.path()};
    CFakeRegistry registry;
    CFakeMessageBox boxes{IDYES};
    CFakeUrlOpener opener;
    CFakeDrives drives{QStringList{QStringLiteral("/dev/sr0")}};
    CManualTimerDriver timers;
    CConverterApp app;
    int aboutBoxes = 0;
    QStringList started;
    std::unique_ptr<CTestMainDlg> dlg;

    MainDlgFixture()
    {
        // Not a first start, unless a test says so.
        app.Settings().RunningCounter = 5;
        SetAboutBoxRunner([this](QWidget*) {
            ++aboutBoxes;
            return 1;
        });
        SetProcessStarter([this](const QString& program, const QStringList& arguments) {
            started << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
            return true;
        });
        SetTrayIconFactory([] { return std::make_unique<CQuietTrayIcon>(); });
    }
    ~MainDlgFixture() override
    {
        dlg.reset();
        SetAboutBoxRunner({});
        SetProcessStarter({});
        SetTrayIconFactory({});
    }

    // Builds and shows the window and runs the start-up message.
    CTestMainDlg& Open(QSize screen = QSize())
    {
        dlg = std::make_unique<CTestMainDlg>();
        dlg->m_screen = screen;
        dlg->show();
        QApplication::processEvents();
        return *dlg;
    }
    CFakeConverterPage& Page() { return *dlg->Page(); }
    CProfileManager& Manager() { return *dlg->ProfileManager(); }
    CFakeItem* AddItem(const QString& path, bool onDisc)
    {
        auto item = std::make_unique<CFakeItem>(path, onDisc);
        CFakeItem* raw = item.get();
        Manager().AddItem(std::move(item));
        return raw;
    }
    QString LogText() const
    {
        QFile file(root.filePath(QStringLiteral("LocalData/Pallendo.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool Ended() const { return dlg->isHidden() && dlg->result() == IDOK; }
    // A run as the window sees it, begun or ended without converting anything.
    void SetConverting(bool converting)
    {
        if (converting)
            dlg->ProgramState().BeginRun();
        else
            dlg->ProgramState().EndRun(false);
    }
};

} // namespace maindlg_test
